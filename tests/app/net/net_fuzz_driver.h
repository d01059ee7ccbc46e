#pragma once
// One input through the network messages' readers: its first byte picks a
// message type (read by the kit's read stream), the user-input walker or
// the scene configuration reader; the rest is the bytes read. Shared by the
// libFuzzer target and the corpus test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// True when the input was read or refused without a fault.
bool RunNetMessagesInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
