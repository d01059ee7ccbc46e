#pragma once
// The images markup documents show, decoded from their files (outside data:
// damaged or oversized files are refused, never trusted).
#include "tavik/core/types.h"

namespace tavik {

// RGBA8 pixels, rows top to bottom, of a PNG, TGA or JPEG file; null when the
// bytes are no such image or a side exceeds 16,384. Free with FreeMarkupImage.
u8* DecodeMarkupImage(const u8* bytes, u64 size, u32* width, u32* height);
void FreeMarkupImage(u8* pixels);

}  // namespace tavik
