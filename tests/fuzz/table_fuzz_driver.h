#pragma once
// One fuzz input through the table stream readers, used by the libFuzzer
// target and by the corpus regression test. Byte 0 picks the use (bit 0: a
// diff applied to the table, else a full image) and the receiving table's
// capacity (bits 1-2: 8, 64, 65 or 320 slots, every third slot free); the
// rest is the stream, as little-endian words.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a read leaves the table broken (rows built outside the enabled
// set, a wrong size) or the routines disagree about an accepted stream:
// Skip or Validate end elsewhere, the table does not write the image back,
// or a diff between two states does not turn one into the other.
bool RunTableInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
