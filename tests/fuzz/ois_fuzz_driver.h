#pragma once
// One fuzz input as the byte stream of an OIS device, used by the libFuzzer
// target and by the corpus regression test. Byte 0 picks the port (bit 0:
// WebSocket frames, else a serial line) and with byte 1 seeds the sizes of
// the pieces the rest arrives in; the game updates the device and writes its
// inputs between pieces.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the device was left in a state outside its protocol's bounds.
bool RunOisStreamInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
