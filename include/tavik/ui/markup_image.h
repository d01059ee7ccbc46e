#pragma once
// The images markup documents show, decoded from their files (outside data:
// damaged or oversized files are refused, never trusted).
#include "tavik/core/types.h"

namespace tavik {

// A header alone can claim a huge image (a TGA's is 18 bytes and carries no
// data size): nothing past this many pixels (64 MiB as RGBA8) is decoded.
constexpr u64 kMaxMarkupImagePixels = u64(4096) * 4096;

// RGBA8 pixels, rows top to bottom, of a PNG, TGA or JPEG file; null when the
// bytes are no such image, a side exceeds 16,384 or the image has more than
// kMaxMarkupImagePixels pixels. Free with FreeMarkupImage.
u8* DecodeMarkupImage(const u8* bytes, u64 size, u32* width, u32* height);
void FreeMarkupImage(u8* pixels);
// The size a PNG, TGA or JPEG header claims, without decoding; false when the
// bytes are no such image.
bool MarkupImageSize(const u8* bytes, u64 size, u32* width, u32* height);

}  // namespace tavik
