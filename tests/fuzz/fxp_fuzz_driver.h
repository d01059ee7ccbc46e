#pragma once
// One fuzz input through the shader-pack check and the lookups of a pack it
// accepts, used by the libFuzzer target and by the corpus regression test.
// The input is a u32 (little-endian) size of the reflection blob, then that
// blob, then the code blob.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an accepted pack behaves unlike what it describes: a name that
// does not lead back to its entry, a permutation of a missing program set,
// or lookups that change once every byte the load rewrites is overwritten.
bool RunShaderPackInput(const u8* data, size_t size);
// The assertion a pack's names may rightly trip (upper-case technique names).
bool IsExpectedShaderPackAssertion(const char* expression);

}  // namespace tavik::fuzz
