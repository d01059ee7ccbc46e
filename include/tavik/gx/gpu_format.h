#pragma once
// The engine's texture formats and CPU map modes. The device turns them into
// the kit's formats and map types (ToD3D / FromD3D, src/gx/dxgi_common.h).
#include "tavik/core/types.h"

namespace tavik {
namespace gx {

// name, value, bits per pixel; the names are the ones the engine prints.
#define TQ_TEXTURE_FORMATS(X) \
    X(RGBA8, 0, 32)           \
    X(RGBA8S, 1, 32)          \
    X(RGBA8_Srgb, 2, 32)      \
    X(BGRA8, 3, 32)           \
    X(BGRA8_Srgb, 4, 32)      \
    X(R16F, 5, 16)            \
    X(R16UI, 6, 16)           \
    X(RG8SI, 7, 16)           \
    X(RG8SN, 8, 16)           \
    X(RG8UI, 9, 16)           \
    X(RG8UN, 10, 16)          \
    X(RG16SI, 11, 32)         \
    X(RG16F, 12, 32)          \
    X(RG32F, 13, 64)          \
    X(RG32SI, 14, 64)         \
    X(RGBA16, 15, 64)         \
    X(RGBA16F, 16, 64)        \
    X(RGB32F, 17, 96)         \
    X(RGBA32F, 18, 128)       \
    X(RGBA32SI, 19, 128)      \
    X(RG11B10F, 20, 32)       \
    X(D24, 21, 32)            \
    X(D24S8, 22, 32)          \
    X(D24FS8, 23, 32)         \
    X(D_PCF, 24, 32)          \
    X(D16, 25, 16)            \
    X(D32F, 26, 32)           \
    X(D32FS8, 27, 64)         \
    X(BGR10A2, 28, 32)        \
    X(RGB10A2, 29, 32)        \
    X(A8, 30, 8)              \
    X(R8, 31, 8)              \
    X(DXT1, 32, 4)            \
    X(DXT1_Srgb, 33, 4)       \
    X(DXT3, 34, 8)            \
    X(DXT3_Srgb, 35, 8)       \
    X(DXT5, 36, 8)            \
    X(DXT5_Srgb, 37, 8)       \
    X(R32F, 38, 32)           \
    X(R32UI, 39, 32)          \
    X(RG32UI, 40, 64)         \
    X(RGBA4, 41, 16)

enum class TextureFormat : u32 {
#define TQ_TEXTURE_FORMAT_ENUM(name, value, bits) name = value,
    TQ_TEXTURE_FORMATS(TQ_TEXTURE_FORMAT_ENUM)
#undef TQ_TEXTURE_FORMAT_ENUM
        Count,
    Invalid = 255,
};

// "RGBA8", ..., "Invalid"; "<unknown>" for any other value.
const char* TextureFormatName(TextureFormat format);
// Bits per pixel (4 for DXT1). Past the last format: reported, 32.
u32 BitsPerPixel(TextureFormat format);

// How a context maps a resource for the CPU.
enum class MapMode : u32 { Read, Write, ReadWrite, WriteDiscard, WriteNoOverwrite };

}  // namespace gx
}  // namespace tavik
