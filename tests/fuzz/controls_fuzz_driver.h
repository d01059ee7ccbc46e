#pragma once
// One fuzz input as a controls file, used by the libFuzzer target and by the
// corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a refused file touched the configuration, or an accepted one
// holds an item without its texts, of no device class, or of a device the
// configuration does not list.
bool RunControlsInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
