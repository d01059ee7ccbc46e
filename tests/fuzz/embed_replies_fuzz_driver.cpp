/*
 * Gives the same bytes to the login, inventory, metadata and leaderboard readers in turn. The
 * first three only have to return; the verdict comes from the last. CheckEntries plays the game's
 * callback and reaches its Check through the user pointer, and the input passes when ok is still
 * true after exactly one call.
 */
#include "fuzz/embed_replies_fuzz_driver.h"

#include <vector>

#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/api/embed_documents.h"
#include "tarvel-api/api/embed_login.h"
#include "tarvel/bare_api.h"

namespace tavik::fuzz {
namespace {

struct Check {
    bool ok = true;
    int calls = 0;
};

void CheckEntries(TarvelApiLeaderboard, const TarvelLeaderboardEntry* entries, s32 count, void* user) {
    Check& check = *static_cast<Check*>(user);
    ++check.calls;
    if (!entries) {
        check.ok = check.ok && count == 0;
        return;
    }
    if (count == 0) {
        check.ok = check.ok && entries == kNoLeaderboardEntries;
        return;
    }
    for (s32 i = 0; i < count; ++i) {
        const TarvelLeaderboardEntry& e = entries[i];
        check.ok = check.ok && e.nickname && e.address && e.extra && e.scoreCount >= 0 && e.tagCount >= 0;
        check.ok = check.ok && (e.scores != nullptr) == (e.scoreCount > 0);
        check.ok = check.ok && (e.tags != nullptr) == (e.tagCount > 0);
        // The loop runs only while ok is true, so this plain assignment can't wipe out an earlier
        // failure. The same test stops a null tag list with a positive count from being read,
        // since the line above has already cleared ok.
        for (s32 k = 0; k < e.tagCount && check.ok; ++k) check.ok = e.tags[k].first && e.tags[k].second;
    }
}

}  // namespace

bool RunEmbedRepliesInput(const u8* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);

    // The login reply is read in place, from a zero-ended copy.
    std::vector<char> login(text, text + size);
    login.push_back(0);
    Account::LoginResult result;
    rde::string applicationId;
    ReadLoginReply(login.data(), result, applicationId);

    TarvelApiImpl::Inventory inventory;
    ReadInventoryDocument(text, size, inventory);
    TarvelApiImpl::InventoryMeta meta;
    bool skipped = false;
    ReadMetadataDocument(text, size, meta, skipped);

    test::BareTarvelApi api;
    TarvelApiLeaderboard board = api.FindLeaderboard("board");
    Check check;
    ParseLeaderboardReply(api, board, text, size, &CheckEntries, &check);
    api.Poll();
    // Read after Poll, so a callback made during the parse or during the poll is counted alike;
    // none, or a second one, fails the input.
    return check.ok && check.calls == 1;
}

}  // namespace tavik::fuzz
