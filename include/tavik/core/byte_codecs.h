#pragma once
// Hexadecimal and standard Base64 ("=" padded) between bytes and text, into
// buffers the caller owns. They allocate nothing and need nothing of the
// engine but its integer names, so the core's Base64, the platform library's
// codec exports and its test stand-in build on these same loops. Lengths and
// results are signed 32-bit, as the library exports them; a text length of 0
// means the text runs to its NUL. No call reads past the length or writes
// past the capacity.
#include "tavik/core/types.h"

namespace tavik {

// Hexadecimal text (either case, an optional "0x" with a lower-case x) to
// bytes. A null buffer answers the byte count the text's length gives,
// whatever the capacity; otherwise up to capacity bytes are decoded, the first
// pair that is not two digits stopping the decode, and the bytes written are
// returned. 0 for a null text, a negative length or capacity, an odd count.
s32 DecodeBase16(void* out, s32 capacity, const char* text, s32 length);

// Upper-case hexadecimal of the bytes, cut to capacity - 1 characters and
// NUL-terminated; returns the characters written + 1. A null buffer or a
// capacity of 0 or less answers the size the whole text needs (2 * count + 1).
// A negative count counts as 0 and null bytes encode as the empty text; a
// count whose text a signed 32-bit size cannot hold returns 0 and writes only
// the NUL.
s32 EncodeBase16ToBuffer(char* out, s32 capacity, const void* bytes, s32 count);

// The most bytes whose hexadecimal text, with its NUL, a signed 32-bit size holds.
constexpr s32 kMaxBase16Bytes = (0x7FFFFFFF - 1) / 2;

// Base64 text to bytes: 0 on success (the byte count is what a null buffer
// answers), -1 for a text that is not whole groups of four, padding other than
// one or two "=" ending the text, a capacity below the byte count, or a
// character outside the alphabet (the groups before it stay written).
s32 DecodeBase64(void* out, s32 capacity, const char* text, s32 length);

// Base64 of the bytes with its NUL: 0 on success, the size needed (with the
// NUL) for a null buffer, -1 for null bytes, a count of 0 or less, a capacity
// below the size, or a text too long for a signed 32-bit size.
s32 EncodeBase64(char* out, s32 capacity, const void* bytes, s32 count);

}  // namespace tavik
