#pragma once
// Base58 with Bitcoin's alphabet (no 0, O, I or l): the big-endian reading of
// the bytes, each leading zero byte a leading '1'.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

constexpr s32 kBase58InputBytes = 34;  // an address
constexpr s32 kBase58BufferBytes = 35;

// The text of kBase58InputBytes bytes; empty for none.
rde::string EncodeBase58(const u8* bytes);

// The byte count of the text, written into a buffer of kBase58BufferBytes, or
// only counted with none; -1 for no text, a negative length, a character
// outside the alphabet, or, with a buffer, more bytes than it holds; counting
// alone refuses a text over 256 characters. A length of 0 means up to the
// NUL.
s32 DecodeBase58(u8* buffer, const char* text, s32 length);

}  // namespace tavik
