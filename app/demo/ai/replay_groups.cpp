#include "ai/replay_groups.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/os/os_folder.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"

namespace tavik {

namespace {

bool ReplayNameStartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (!*text) return false;
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

struct ReplayListing {
    Scope* scope;
    const char* prefix;
    size_t prefixLength;
    ReplayFileList* out;
};

void VisitReplayEntry(void* user, const char* name, os::FolderEntryKind) {
    auto* listing = static_cast<ReplayListing*>(user);
    const size_t length = strlen(name);
    if (length <= listing->prefixLength || !ReplayNameStartsWithNoCase(name, listing->prefix)) return;
    char* copy = listing->scope->Alloc<char>(u32(length + 1));
    memcpy(copy, name, length + 1);
    listing->out->names.push_back(copy);
}

}  // namespace

ReplayFileList ListReplayFiles(Scope& scope, const char* prefix, const char* userFolder) {
    ReplayFileList list;
    char folder[kUserFolderMax] = {};
    if (userFolder) {
        snprintf(folder, sizeof(folder), "%s", userFolder);
    } else {
        GetUserFolder(folder);
    }
    char path[kUserFolderMax + 16];
    const int n = snprintf(path, sizeof(path), "%sreplays/", folder);
    if (n > 0 && n < int(sizeof(path))) {
        ReplayListing listing{&scope, prefix ? prefix : "", strlen(prefix ? prefix : ""), &list};
        s32 error = 0;
        os::ListFolderSorted(path, &VisitReplayEntry, &listing, &error);
    }
    list.remaining = list.Size();
    return list;
}

const char* ReplayFileList::TakeRandom() {
    if (names.empty()) return nullptr;
    u32 count = Size();
    if (remaining > 0) count = remaining--;
    const u32 i = u32(Rand()) % count;
    const char* result = names[i];
    names[i] = names[count - 1];
    names[count - 1] = result;
    return result;
}

void DrawReplayGroup(ReplayFileList& list, rde::vector<const char*>& group, rde::vector<const char*>& shared) {
    group.clear();
    list.Refill();
    const u32 count = list.Size() < kReplayGroupSize ? list.Size() : kReplayGroupSize;
    for (u32 i = 0; i < count; ++i) {
        const char* name = list.TakeRandom();
        if (!name) break;
        group.push_back(name);
        if (shared.size() >= kReplayPackMax) continue;
        bool known = false;
        for (const char* s : shared) known = known || !strcmp(s, name);
        if (!known) shared.push_back(name);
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
