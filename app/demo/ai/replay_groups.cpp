#include "ai/replay_groups.h"

#include <cctype>
#include <cstdio>
#include <random>

#include "core/os/os_folder.h"

namespace tavik {

namespace {

u32 ReplayThreadDraw(void*) {
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<u32>(engine());
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (!*text) return false;
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

struct ReplayListing {
    const char* prefix;
    rde::vector<rde::string>* out;
};

void VisitReplayEntry(void* user, const char* name, os::FolderEntryKind kind) {
    auto* listing = static_cast<ReplayListing*>(user);
    if (kind == os::FolderEntryKind::File && StartsWithNoCase(name, listing->prefix)) listing->out->push_back(name);
}

}  // namespace

u32 ReplayRandom::Next() const { return draw ? draw(user) : ReplayThreadDraw(nullptr); }

void ListSceneReplays(const char* userFolder, const char* prefix, rde::vector<rde::string>& out) {
    char path[512];
    const int n = snprintf(path, sizeof(path), "%sreplays/", userFolder ? userFolder : "");
    if (n < 0 || n >= int(sizeof(path))) return;
    ReplayListing listing{prefix ? prefix : "", &out};
    s32 error = 0;
    os::ListFolderSorted(path, &VisitReplayEntry, &listing, &error);
}

const rde::string* ReplayShuffleBag::Draw(const ReplayRandom& random) {
    if (m_names.empty()) return nullptr;
    if (m_remaining == 0) Refill();
    const u32 pick = static_cast<u32>((u64(random.Next()) * m_remaining) >> 32);
    rde::string drawn = m_names[pick];
    m_names.erase(m_names.begin() + pick);
    m_names.push_back(drawn);
    --m_remaining;
    return &m_names.back();
}

void DrawReplayGroup(ReplayShuffleBag& bag, const ReplayRandom& random, rde::vector<rde::string>& group,
                     rde::vector<rde::string>& shared) {
    group.clear();
    bag.Refill();
    const u32 count = bag.Size() < kReplayGroupSize ? bag.Size() : kReplayGroupSize;
    for (u32 i = 0; i < count; ++i) {
        const rde::string* name = bag.Draw(random);
        if (!name) break;
        group.push_back(*name);
        if (shared.size() >= kReplayPackMax) continue;
        bool known = false;
        for (const rde::string& s : shared) known = known || s == *name;
        if (!known) shared.push_back(*name);
    }
}

SkillSplit::SkillSplit(u32 numAi) {
    if (numAi > 20) {
        m_plus = 100;
    } else if (numAi >= 5) {
        m_plus = 2;
        m_minus = 2;
    } else if (numAi >= 3) {
        m_plus = 2;
    } else {
        m_plus = 1;
    }
}

s32 SkillSplit::NextOffset() {
    if (m_plus) {
        --m_plus;
        return 1;
    }
    if (m_minus) {
        --m_minus;
        return -1;
    }
    return 0;
}

}  // namespace tavik
