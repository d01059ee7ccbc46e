// TGA pictures, read here: no library made for untrusted files reads them.
// Only what UI art is saved as: uncompressed or run-length true colour (24
// or 32 bits) and grey (8 bits), either row order.
#include <cstdlib>

#include "ui/markup_image_formats.h"

namespace tavik::markup_image {
namespace {

constexpr u64 kTgaHeaderBytes = 18;

enum TgaType : u8 { kTgaColourMapped = 1, kTgaColour = 2, kTgaGrey = 3, kTgaRunLength = 8 };
constexpr u8 kTgaTopFirst = 0x20;

u16 ReadU16(const u8* at) { return u16(at[0] | (at[1] << 8)); }

}  // namespace

bool LooksLikeTga(const u8* bytes, u64 size) {
    if (size < kTgaHeaderBytes || bytes[1] > 1) return false;
    const u8 type = bytes[2] & ~kTgaRunLength;
    return type == kTgaColourMapped || type == kTgaColour || type == kTgaGrey;
}

bool ReadTga(const Request& request, Picture& picture) {
    const u8* bytes = request.bytes;
    if (!LooksLikeTga(bytes, request.size)) return Refuse(picture, Fault::NotAPicture);
    const u8 idBytes = bytes[0];
    const bool hasMap = bytes[1] == 1;
    const u8 type = bytes[2] & ~kTgaRunLength;
    const bool runLength = bytes[2] & kTgaRunLength;
    const u64 mapBytes = hasMap ? u64(ReadU16(bytes + 5)) * ((bytes[7] + 7u) / 8u) : 0;
    const u8 depth = bytes[16];
    const bool topFirst = bytes[17] & kTgaTopFirst;
    const u32 pixelBytes = depth / 8;
    if (type == kTgaColourMapped || (type == kTgaGrey ? depth != 8 : depth != 24 && depth != 32))
        return Refuse(picture, Fault::TgaDepth);
    u64 at = kTgaHeaderBytes + idBytes + mapBytes;
    if (at > request.size) return Refuse(picture, Fault::TgaHeader);
    picture.width = ReadU16(bytes + 12);
    picture.height = ReadU16(bytes + 14);
    const bool passes = PassesGate(request, picture);
    if (!passes || request.headerOnly) return passes;

    const u64 count = u64(picture.width) * picture.height;
    // The data must hold the pixels before room is made for them: a run
    // covers at most 128 pixels for its packet byte and one pixel's bytes.
    const u64 least = runLength ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
    if (least > request.size - at) return Refuse(picture, Fault::TgaPixels);
    u8* pixels = static_cast<u8*>(std::malloc(count * 4));
    if (!pixels) return Refuse(picture, Fault::NoMemory);
    const auto refuse = [&](Fault fault) {
        std::free(pixels);
        return Refuse(picture, fault);
    };
    // Pixel i of the file, as RGBA8 at its row from the top.
    const auto put = [&](u64 i, const u8* source) {
        const u64 row = i / picture.width, column = i % picture.width;
        u8* to = pixels + ((topFirst ? row : picture.height - 1 - row) * picture.width + column) * 4;
        if (pixelBytes == 1) {
            to[0] = to[1] = to[2] = source[0];
            to[3] = 0xFF;
        } else {
            to[0] = source[2];
            to[1] = source[1];
            to[2] = source[0];
            to[3] = pixelBytes == 4 ? source[3] : 0xFF;
        }
    };
    for (u64 i = 0; i < count;) {
        u64 run = 1;
        bool repeat = false;
        if (runLength) {
            if (at >= request.size) return refuse(Fault::TgaPixels);
            const u8 packet = bytes[at++];
            run = (packet & 0x7Fu) + 1u;
            repeat = packet & 0x80u;
            if (run > count - i) return refuse(Fault::TgaRun);
        }
        const u64 sourceBytes = (repeat ? 1 : run) * pixelBytes;
        if (sourceBytes > request.size - at) return refuse(Fault::TgaPixels);
        for (u64 k = 0; k < run; ++k, ++i) put(i, bytes + at + (repeat ? 0 : k * pixelBytes));
        at += sourceBytes;
    }
    picture.pixels = pixels;
    return true;
}

}  // namespace tavik::markup_image
