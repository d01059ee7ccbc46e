#pragma once
// One fuzz input as the rows of a leaderboard reply (or a competition's
// results) shown by the hub's best-times board and leaderboard page, used by
// the libFuzzer target and by the corpus regression test. Byte 0: bit 0 the
// competition instead of the platform, bit 1 a failed reply, bits 2-4 the
// season (0..7, 7 the current one); byte 1: rows shown (2..17); byte 2: row
// spacing; byte 3: the reply's row count (signed). Per row: the name (a
// length byte and its bytes, 0xFF for null), a 4-byte score (or, with the
// competition, a 4-byte float time), a 4-byte rank. Input that runs out ends
// the rows early.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a page shows what the reply did not give: an element the
// documents never had (a name became markup), a row past those shown, a
// time text that is not a race time.
bool RunLeaderboardInput(const u8* data, size_t size);
// The reports a damaged reply may rightly raise.
bool LeaderboardExpectedAssertion(const char* expression);

}  // namespace tavik::fuzz
