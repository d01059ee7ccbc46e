#pragma once
// One fuzz input through the inventory's readers, used by the libFuzzer
// target and by the corpus regression test. Byte 0 picks the reader (modulo
// 3): 0 the cache file, 1 an item definition text, 2 a RAM record; the rest
// is that reader's input.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a result breaks its rules: a cache list that does not read back
// as written, a definition that gives parts texts to a non-vehicle, a parts
// text whose ids are not its tokens, or a RAM record that does not survive
// encoding again.
bool RunInventoryInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
