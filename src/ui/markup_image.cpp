#include "tavik/ui/markup_image.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
// Only the formats the UI uses, no file access of its own, and no side longer
// than a texture may be.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
// stb copies empty chunks from a null buffer (memcpy(null, p, 0)): harmless
// in practice but undefined, so its copies skip zero lengths.
#include <string.h>
static inline void* StbiCopy(void* to, const void* from, size_t n) { return n ? memcpy(to, from, n) : to; }
#define memcpy(to, from, n) StbiCopy(to, from, n)
#include <stb/stb_image.h>
#undef memcpy
#pragma GCC diagnostic pop

namespace tavik {

u8* DecodeMarkupImage(const u8* bytes, u64 size, u32* width, u32* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    // stb_image takes an int length.
    if (!bytes || size == 0 || size > 0x7FFFFFFFu) return nullptr;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels) || w <= 0 || h <= 0 ||
        u64(w) * u64(h) > kMaxMarkupImagePixels)
        return nullptr;
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (width) *width = u32(w);
    if (height) *height = u32(h);
    return pixels;
}

void FreeMarkupImage(u8* pixels) { stbi_image_free(pixels); }

bool MarkupImageSize(const u8* bytes, u64 size, u32* width, u32* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!bytes || size == 0 || size > 0x7FFFFFFFu) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels) || w <= 0 || h <= 0) return false;
    if (width) *width = u32(w);
    if (height) *height = u32(h);
    return true;
}

}  // namespace tavik
