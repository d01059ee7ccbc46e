#pragma once
// One fuzz input through the icon billboards' replicated state: the icon-type
// list with each type's billboard table, as backups and snapshots carry it.
// Used by the libFuzzer target and by the corpus regression test. Byte 0
// picks the use (bit 0: a diff applied to the billboards, else a full image);
// the rest is the stream, as little-endian words.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a read leaves a table broken (a live row outside its capacity,
// a wrong count, an icon type without its table) or the routines disagree
// about an accepted stream: Skip or Validate end elsewhere, the billboards
// do not read back what they write, or a diff between two states does not
// turn one into the other.
bool RunBillboardInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
