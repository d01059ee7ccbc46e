#pragma once
// One fuzz input through the replies of the online services, used by the
// libFuzzer target and by the corpus regression test. Byte 0 picks the
// reader (modulo 4): 0 the video list, 1 a thumbnail picture, 2 a
// competition player object (byte 1 the PIN's length, then the PIN), 3 a
// competition leaderboard; the rest is that reader's input.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a result breaks its rules: a video without title or url text, a
// thumbnail address still holding a placeholder, a picture past the size
// gate, a player accepted for another PIN, or board rows out of order with
// the reply.
bool RunOnlineRepliesInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
