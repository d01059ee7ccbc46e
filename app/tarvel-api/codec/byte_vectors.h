#pragma once
// The codecs for the rest of the library, over engine containers: every
// failure is an empty result. A text length of 0 means up to the NUL.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// Upper-case hexadecimal, two digits a byte; empty for null bytes or a count
// of 0 or less.
rde::string EncodeBase16(const void* bytes, s32 count);

// The bytes of hexadecimal text (an optional "0x"); empty for "0x" alone, an
// odd digit count or a character that is not a digit.
rde::vector<u8> DecodeHexToBytes(const char* text, s32 length);

// The bytes of Base64 text; empty unless the text is whole groups of four with
// at most two "=" ending it. A character outside the alphabet leaves zeros from
// its group on.
rde::vector<u8> DecodeBase64ToBytes(const char* text, s32 length);

// Base64 of the bytes; empty for none.
rde::string EncodeBytesToBase64(const void* bytes, s32 count);

// The text's characters and its NUL; empty for a null or empty text.
rde::vector<char> CopyTextToChars(const char* text);

}  // namespace tavik
