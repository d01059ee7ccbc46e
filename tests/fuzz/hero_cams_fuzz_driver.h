#pragma once
// One fuzz input as a hero-shot file, used by the libFuzzer target and by the
// corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when an accepted list could hurt the cameras: no shots, a
// non-finite number, or a shot that lasts no time.
bool RunHeroCamsInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
