#pragma once
// Fuzz inputs as messages of the motion telemetry's WebSocket clients. Used
// by the libFuzzer target and the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// Byte 0 bit 0: the message's text flag; the rest is the message. False when
// a binary message changed anything, or a stored configuration text is not
// a string the message could hold.
bool RunMotionMessageInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
