#pragma once
// One fuzz input through the model or geometry check and the accessors of
// a blob it accepts, used by the libFuzzer target and by the corpus
// regression test. The first byte chooses: even a model (the rest is its
// blob), odd a geometry (the rest is two nested two-blob splits: blob 0,
// then blob 1 and the patch blob).
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an accepted blob reads differently once every byte its
// loading rewrites is overwritten, or an accessor strays from it.
bool RunMeshInput(const u8* data, size_t size);
// The assertions an accepted blob may rightly trip (a cluster of
// non-consecutive ids).
bool IsExpectedMeshAssertion(const char* expression);

}  // namespace tavik::fuzz
