#pragma once
// One fuzz input through the track's path index and name patterns, used by
// the libFuzzer target and by the corpus regression test. Byte 0 is the
// number of query values q (0..31); the last 4q bytes are the query floats,
// the bytes between are spline points (16 bytes each, x, y, z, w). The whole
// input is also read as a name by every name pattern.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an answer is out of its range: a location outside 0..N, a
// distance outside 0..E, a non-finite result, a matched name whose numbers
// or types are not the pattern's.
bool RunTrackInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
