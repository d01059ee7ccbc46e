#pragma once
// One fuzz input through the bit-stream readers and the diff applier, used by
// the libFuzzer target and by the corpus regression test. Byte 0 picks the
// record (bit 0: the reference record, else one with every kind of member),
// the use (bit 1: a diff applied to an object, else a full image) and whether
// the object's pointer member has a target (bit 2); the rest is the stream,
// as little-endian words.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the routines disagree: an image read without error that Skip
// or Validate see differently, or a diff between two readable images that
// does not turn one into the other.
bool RunReplicationInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
