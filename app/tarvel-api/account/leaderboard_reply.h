#pragma once
// A board's last entries reply and the records made from it for the game.
// Every pointer in the entries points into these contents (the kept reply
// document, the score and tag lists, the interned tag texts) and stays valid
// until the next reply for the same board is parsed.
//
// Threads: the parse runs on the pool worker that received the reply, into
// contents of its own, which then replace the board's under its lock; the
// game's callback runs on the thread running Poll with no lock held, on the
// contents it took out under the lock.
#include <rapidjson/document.h>

#include <set>
#include <string>

#include "tavik/platform/tarvel_api.h"
#include "tavik/rde/vector.h"

namespace tavik {

class TarvelApiImpl;

// Larger entries replies are refused unread.
inline constexpr u64 kLeaderboardReplyMaxBytes = 16ull << 20;
// The entries pointer of a reply without entries: not null, never read.
inline const TarvelLeaderboardEntry* const kNoLeaderboardEntries =
    reinterpret_cast<const TarvelLeaderboardEntry*>(uintptr_t(1));

struct LeaderboardContents {
    rapidjson::Document reply;
    rde::vector<TarvelLeaderboardEntry> entries;
    // Reserved for the whole reply before the first is made, so no inner
    // list moves once an entry points at it.
    rde::vector<rde::vector<s32>> scoreStorage;
    rde::vector<rde::vector<TarvelApiTextPair>> tagStorage;
    std::set<std::string> tagTexts;
};

// Reads length bytes of an entries reply (null: none) into the contents of
// board, a handle of api, then queues on api the callback with the entries,
// or with null and 0 for a failed reply. The board lock must not be held.
void ParseLeaderboardReply(TarvelApiImpl& api, TarvelApiLeaderboard board, const char* text, u64 length,
                           TarvelApiLeaderboardCallback callback, void* user);

}  // namespace tavik
