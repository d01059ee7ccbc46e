#pragma once
// Ids of GPU objects: 16 bits, a slot of the device's resource table plus 1,
// so 0 is no object.
#include "tavik/core/primitive_wrap.h"

namespace tavik {

struct tag_TextureId;
struct tag_BufferId;
struct tag_ConstantBufferId;

using TextureId = PrimitiveWrap<unsigned short, tag_TextureId, 1>;
using BufferId = PrimitiveWrap<unsigned short, tag_BufferId, 1>;
using ConstantBufferId = PrimitiveWrap<unsigned short, tag_ConstantBufferId, 1>;

namespace gx {

// Pixel formats are the kit's DXGI_FORMAT values.
using GpuFormat = u32;
namespace Format {
enum : GpuFormat {
    Unknown = 0,
    RGBA16Float = 10,
    RGB10A2 = 24,
    RGBA8 = 28,
    RGBA8Srgb = 29,
    D24S8 = 45,
    R8 = 61,
    BC1 = 71,
    BC3 = 77,
    BGRA8 = 87,
};
}

// CreateTexture flags.
namespace TextureFlags {
enum : u32 {
    RenderTarget = 0x1,
    ShaderResource = 0x2,
    DepthStencil = 0x4,
    BackBuffer = 0x8,  // the swap chain's buffer, not a texture of its own
};
}

// CreateBuffer and CreateConstantBuffer usage flags.
namespace BufferUsage {
enum : u32 {
    Vertex = 0x1,
    Index = 0x2,
    Constant = 0x4,
    Immutable = 0x10,
    Dynamic = 0x40,  // written by the CPU every frame
};
}

// One subresource of a texture's initial data.
struct TextureData {
    const void* bytes;
    u32 rowPitch;
};

}  // namespace gx
}  // namespace tavik
