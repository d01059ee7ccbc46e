#pragma once
// One fuzz input as the bytes of an item ROM record, used by the libFuzzer
// target and by the corpus regression test.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a decoded record breaks the layout's rules: a version above 2
// or a type outside 2, 3, 4, 5 and 7 accepted, a record shorter than its
// fixed part accepted, a payload size its type does not allow, or a timed
// window outside version 2's type 5.
bool RunItemRomInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
