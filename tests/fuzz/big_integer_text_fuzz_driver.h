#pragma once
// One fuzz input as decimal text for the platform library's big integers,
// used by the libFuzzer target and by the corpus regression test. The input
// up to its first NUL is the text.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when the parse breaks its rules: a result out of canonical form, a
// refused text that is not zero, a verdict that disagrees with the grammar
// (line breaks at the ends, an optional "-", digits), an accepted text
// without leading zeros or line breaks that does not print back as itself,
// or bytes whose count is not the magnitude's.
bool RunBigIntegerTextInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
