#pragma once
// The engine's texture formats and CPU map modes. The device turns them into
// the kit's formats and map types (ToD3D / FromD3D, src/gx/dxgi_common.h).
#include "tavik/core/types.h"

namespace tavik {
namespace gx {

// name, value; the names are the ones the engine prints.
#define TQ_TEXTURE_FORMATS(X) \
    X(RGBA8, 0)               \
    X(RGBA8S, 1)              \
    X(RGBA8_Srgb, 2)          \
    X(BGRA8, 3)               \
    X(BGRA8_Srgb, 4)          \
    X(R16F, 5)                \
    X(R16UI, 6)               \
    X(RG8SI, 7)               \
    X(RG8SN, 8)               \
    X(RG8UI, 9)               \
    X(RG8UN, 10)              \
    X(RG16SI, 11)             \
    X(RG16F, 12)              \
    X(RG32F, 13)              \
    X(RG32SI, 14)             \
    X(RGBA16, 15)             \
    X(RGBA16F, 16)            \
    X(RGB32F, 17)             \
    X(RGBA32F, 18)            \
    X(RGBA32SI, 19)           \
    X(RG11B10F, 20)           \
    X(D24, 21)                \
    X(D24S8, 22)              \
    X(D24FS8, 23)             \
    X(D_PCF, 24)              \
    X(D16, 25)                \
    X(D32F, 26)               \
    X(D32FS8, 27)             \
    X(BGR10A2, 28)            \
    X(RGB10A2, 29)            \
    X(A8, 30)                 \
    X(R8, 31)                 \
    X(DXT1, 32)               \
    X(DXT1_Srgb, 33)          \
    X(DXT3, 34)               \
    X(DXT3_Srgb, 35)          \
    X(DXT5, 36)               \
    X(DXT5_Srgb, 37)          \
    X(R32F, 38)               \
    X(R32UI, 39)              \
    X(RG32UI, 40)             \
    X(RGBA4, 41)

enum class TextureFormat : u32 {
#define TQ_TEXTURE_FORMAT_ENUM(name, value) name = value,
    TQ_TEXTURE_FORMATS(TQ_TEXTURE_FORMAT_ENUM)
#undef TQ_TEXTURE_FORMAT_ENUM
        Count,
    Invalid = 255,
};

// "RGBA8", ..., "Invalid"; "<unknown>" for any other value.
const char* TextureFormatName(TextureFormat format);

// How a context maps a resource for the CPU.
enum class MapMode : u32 { Read, Write, ReadWrite, WriteDiscard, WriteNoOverwrite };

}  // namespace gx
}  // namespace tavik
