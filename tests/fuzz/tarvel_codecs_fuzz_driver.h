#pragma once
// One fuzz input through the platform library's codecs, used by the libFuzzer
// target and by the corpus regression test. The whole input is the text for
// the hexadecimal, Base64, Base58 and address decoders; byte 0 splits the
// rest into two little-endian signed numbers for the big-integer checks.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a decoder's result breaks its rules: a count that disagrees with
// its size query or with the bytes a wrapper returns, a decoded value that
// does not encode back to its canonical text, a parsed address whose text is
// not the one parsed, or numbers whose division or signed bytes do not give
// them back. Every output buffer is exactly the size its decoder asked for.
bool RunTarvelCodecsInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
