// PNG pictures through libpng's simplified interface, which catches its own
// faults inside libpng and returns them as a result and a message.
#include <cstdlib>

#include <png.h>

#include "ui/markup_image_formats.h"

namespace tavik::markup_image {

bool ReadPng(const Request& request, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, request.bytes, size_t(request.size)))
        return Refuse(picture, image.message);
    picture.width = image.width;
    picture.height = image.height;
    const bool passes = PassesGate(request, picture);
    if (!passes || request.headerOnly) {
        png_image_free(&image);
        return passes;
    }
    // 8-bit sRGB with straight alpha; libpng converts every other layout.
    image.format = PNG_FORMAT_RGBA;
    const size_t stride = size_t(picture.width) * 4;
    picture.pixels = static_cast<u8*>(std::malloc(stride * picture.height));
    if (!picture.pixels) {
        png_image_free(&image);
        return Refuse(picture, Fault::NoMemory);
    }
    // Frees what it read, done or not.
    if (!png_image_finish_read(&image, nullptr, picture.pixels, png_int_32(stride), nullptr)) {
        std::free(picture.pixels);
        picture.pixels = nullptr;
        return Refuse(picture, image.message);
    }
    return true;
}

}  // namespace tavik::markup_image
