#pragma once
// The competition server's replies, read apart from the transfers (outside
// data: checked, never trusted).
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// One competition result of a track: the player and the time in seconds.
struct ExpoLeaderboardEntry {
    rde::string name;
    float time = 0.0f;
};

// A player object naming pin's holder: true with name; a refusal ("error"),
// another PIN or a reply without both texts is false.
bool ParseExpoPlayerInfo(const char* body, u64 size, const char* pin, rde::string& name);

// A leaderboard array into out (emptied first); an element without a string
// "name" and a numeric "time" (hundredths) is "?" at 9000 s. False, out
// untouched, when the reply is no array.
bool ParseExpoLeaderboard(const char* body, u64 size, rde::vector<ExpoLeaderboardEntry>& out);

}  // namespace tavik
