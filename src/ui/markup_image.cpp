/*
 * Recognises a picture by its first bytes, has the matching reader decode it and logs why a
 * picture was refused. DecodeMarkupImage and MarkupImageSize both build a Request and go through
 * ReadPicture, which picks the reader with FindFormat. The reader fills a Picture and asks
 * PassesGate about the claimed size before it allocates pixels. Decoded pixels belong to the
 * caller, who returns them through FreeMarkupImage.
 */
#include "tavik/ui/markup_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "ui/markup_image_formats.h"

namespace tavik {
namespace markup_image {

const char* FaultText(Fault fault) {
    static constexpr const char* kTexts[] = {
#define TQ_FAULT_TEXT(name, text) text,
        TQ_MARKUP_IMAGE_FAULTS(TQ_FAULT_TEXT)
#undef TQ_FAULT_TEXT
    };
    // The table and the enum grow from the same macro list, so a fault's value is its index:
    // TooLong is 1 and picks the second text. Values past the end give an empty string.
    return u32(fault) < std::size(kTexts) ? kTexts[u32(fault)] : "";
}

bool Refuse(Picture& picture, const char* reason) {
    std::snprintf(picture.reason, sizeof(picture.reason), "%s", reason ? reason : "");
    return false;
}

bool PassesGate(const Request& request, Picture& picture) {
    // A zero side is refused with a reason and leaves overGate false, so the log prints that
    // reason and not the limits.
    if (picture.width == 0 || picture.height == 0) return Refuse(picture, Fault::NoPixels);
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. No
    // reason is written here, because LogRefusal prints the sizes when overGate is set.
    picture.overGate = picture.width > request.maxSide || picture.height > request.maxSide ||
                       u64(picture.width) * picture.height > request.maxPixels;
    return !picture.overGate;
}

namespace {

struct Format {
    const char* name;
    bool (*read)(const Request&, Picture&);
};

// Null when the bytes start as none of the formats.
const Format* FindFormat(const u8* bytes, u64 size) {
    static constexpr u8 kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr Format kPng = {"PNG", &ReadPng};
    static constexpr Format kJpeg = {"JPEG", &ReadJpeg};
    static constexpr Format kTga = {"TGA", &ReadTga};
    // The tests cannot overlap: byte 1 is 'P' in a PNG and 0xD8 in a JPEG, and LooksLikeTga wants
    // at most 1 there.
    if (size >= sizeof(kPngSignature) && !std::memcmp(bytes, kPngSignature, sizeof(kPngSignature))) return &kPng;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return &kJpeg;
    if (LooksLikeTga(bytes, size)) return &kTga;
    return nullptr;
}

// Every refusal is one of these lines.
void LogRefusal(const Format* format, const Request& request, const Picture& picture) {
    // A null format means that no reader ran, so there is no format name to print.
    if (!format)
        tqLogWarn("MarkupImage", "Refused picture (%llu bytes): %s", static_cast<unsigned long long>(request.size),
                  picture.reason);
    else if (picture.overGate)
        tqLogWarn("MarkupImage", "Refused %s picture of %u x %u pixels: over %u a side or %llu pixels", format->name,
                  picture.width, picture.height, request.maxSide, static_cast<unsigned long long>(request.maxPixels));
    else
        tqLogWarn("MarkupImage", "Refused %s picture (%llu bytes): %s", format->name,
                  static_cast<unsigned long long>(request.size), picture.reason);
}

// The readers take the length as size_t and unsigned long; nothing near
// either limit is a picture we show.
constexpr u64 kMaxPictureFileBytes = 0x7FFFFFFFu;

bool ReadPicture(const Request& request, Picture& picture, bool log) {
    // Stays null when the input is empty, too long or unrecognised, which LogRefusal relies on.
    const Format* format = nullptr;
    bool ok = false;
    if (!request.bytes || request.size == 0)
        Refuse(picture, Fault::NotAPicture);
    else if (request.size > kMaxPictureFileBytes)
        Refuse(picture, Fault::TooLong);
    else if (!(format = FindFormat(request.bytes, request.size)))
        Refuse(picture, Fault::NotAPicture);
    else
        ok = format->read(request, picture);
    if (!ok && log) LogRefusal(format, request, picture);
    return ok;
}

}  // namespace
}  // namespace markup_image

u8* DecodeMarkupImage(const u8* bytes, u64 size, u32* width, u32* height, u32 maxSide) {
    // Cleared first, so a refused picture reports 0 x 0. Either pointer may be null.
    if (width) *width = 0;
    if (height) *height = 0;
    const markup_image::Request request = {bytes, size, maxSide, kMaxMarkupImagePixels, false};
    markup_image::Picture picture{};
    if (!markup_image::ReadPicture(request, picture, true) || !tqVerify(picture.pixels)) return nullptr;
    if (width) *width = picture.width;
    if (height) *height = picture.height;
    return picture.pixels;
}

// Matches the readers' std::malloc; null is allowed.
void FreeMarkupImage(u8* pixels) { std::free(pixels); }

bool MarkupImageSize(const u8* bytes, u64 size, u32* width, u32* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    // The gate is wide open: only the claim is wanted.
    const markup_image::Request request = {bytes, size, ~0u, ~u64(0), true};
    markup_image::Picture picture{};
    if (!markup_image::ReadPicture(request, picture, false)) return false;
    if (width) *width = picture.width;
    if (height) *height = picture.height;
    return true;
}

}  // namespace tavik
