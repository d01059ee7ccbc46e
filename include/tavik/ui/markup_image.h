#pragma once
// The images markup documents and the script GUI show and the thumbnails the
// video list downloads, decoded from their files (outside data: damaged or
// oversized files are refused with a log line, never trusted).
#include "tavik/core/types.h"

namespace tavik {

// A header alone can claim a huge image (a TGA's is 18 bytes and carries no
// data size): nothing past these sizes (64 MiB as RGBA8) is decoded, and the
// claim is checked before a pixel is allocated.
constexpr u64 kMaxMarkupImagePixels = u64(4096) * 4096;
constexpr u32 kMaxMarkupImageSide = 16384;

// RGBA8 pixels, rows top to bottom, of a PNG, JPEG or TGA file; null when the
// bytes are no such picture, are damaged, or claim a side over maxSide or more
// than kMaxMarkupImagePixels pixels. Free with FreeMarkupImage.
u8* DecodeMarkupImage(const u8* bytes, u64 size, u32* width, u32* height, u32 maxSide = kMaxMarkupImageSide);
void FreeMarkupImage(u8* pixels);
// The size a PNG, JPEG or TGA header claims, without decoding the pixels;
// false when the bytes are no such picture. Logs nothing.
bool MarkupImageSize(const u8* bytes, u64 size, u32* width, u32* height);

}  // namespace tavik
