#pragma once
// One fuzz input through the popups' pulse rewrite, used by the libFuzzer
// target and by the corpus regression test. Bytes 0..3 and 4..7 are the
// pulse scale and the wave as floats, byte 8 the attribute's length a; the
// next a bytes are the attribute text, the rest the element's inner markup.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a rewrite touched more than the quoted value it names, wrote
// something other than a number there, or reported a change it did not make.
bool RunPulseInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
