#pragma once
// One fuzz input through the DDS loader over the Direct3D 11 stand-in, used
// by the libFuzzer target and by the corpus regression test. The input is
// the file; it is loaded without a size limit and with a limit of 8.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the loader accepted the file but made something it does not
// describe (no view, a view of another texture, subresources that cannot
// be read back).
bool RunDdsInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
