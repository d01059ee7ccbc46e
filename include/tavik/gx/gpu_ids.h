#pragma once
// Ids of GPU objects: 16 bits, a slot of the device's resource table plus 1,
// so 0 is no object.
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/primitive_wrap.h"

namespace tavik {

struct tag_TextureId;
struct tag_BufferId;
struct tag_ConstantBufferId;
struct tag_ResourceListId;

using TextureId = PrimitiveWrap<unsigned short, tag_TextureId, 1>;
using BufferId = PrimitiveWrap<unsigned short, tag_BufferId, 1>;
using ConstantBufferId = PrimitiveWrap<unsigned short, tag_ConstantBufferId, 1>;
using ResourceListId = PrimitiveWrap<unsigned short, tag_ResourceListId, 1>;

// A texture or a buffer in one word: bit 15 set for a buffer, bit 14 unused,
// the id in the low 14 bits. 0 is no resource.
class ResourceId {
public:
    static constexpr unsigned short kBuffer = 0x8000;
    static constexpr unsigned short kReserved = 0xC000;

    constexpr ResourceId() = default;
    // An id above 0x3FFF cannot be expressed: reported, and no resource.
    ResourceId(TextureId id) : m_value(Checked(id.Value(), 0)) {}
    ResourceId(BufferId id) : m_value(Checked(id.Value(), kBuffer)) {}

    bool IsTexture() const { return (m_value & kBuffer) == 0; }
    bool IsBuffer() const { return (m_value & kBuffer) != 0; }
    // The wrong kind is reported and gives id 0.
    explicit operator TextureId() const { return tqVerify(IsTexture()) ? TextureId(m_value) : TextureId(); }
    explicit operator BufferId() const {
        return tqVerify(IsBuffer()) ? BufferId(static_cast<unsigned short>(m_value & ~kBuffer)) : BufferId();
    }
    unsigned short Value() const { return m_value; }
    friend bool operator==(ResourceId a, ResourceId b) { return a.m_value == b.m_value; }

private:
    static unsigned short Checked(unsigned short id, unsigned short kind) {
        if (!tqVerifyMsg((id & kReserved) == 0, "(((Type)id) & reserved)==0")) return 0;
        return static_cast<unsigned short>(id | kind);
    }

    unsigned short m_value = 0;
};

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

// Texture flags, stored in the texture's record as given (after the
// device's corrections).
namespace TextureFlags {
enum : u32 {
    RenderTarget = 0x1,  // render-target bind and view
    GpuRead = 0x2,       // shader-resource bind and view; 0x4 counts the same
    BackBuffer = 0x8,    // no effect of its own: with RenderTarget (9) it asks for the back buffer
    CpuWrite = 0x10,     // dynamic usage
    Cube = 0x20,         // 6 slices per cube
    MipMapped = 0x40,
    Volume = 0x100,
    DepthStencil = 0x200,     // set by the device for depth formats
    Array = 0x400,            // depth is the slice count (for cubes, the cube count)
    CpuRead = 0x800,          // staging usage
    Alias = 0x4000,           // a view onto another texture's resource
    MiddlewareGlue = 0x8000,  // no native objects; the render-target view is patched in later
    UnorderedAccess = 0x10000,
    Recyclable = 0x20000,     // may be recreated in place without rebuilding draw items
    Initialised = 0x40000,    // recorded state 1 even without initial data
    ReadOnly = 0x80000,       // read-only depth-stencil view
    GenerateMips = 0x100000,  // implies 0x2 and 0x4
    Msaa2x = 0x10000000,
    Msaa4x = 0x20000000,
    Msaa8x = 0x30000000,
};
}

// What GetTextureInfo tells of a texture.
struct TextureInfo {
    u32 width, height, depth, mipCount;
    u32 format;        // TextureFormat
    u32 flags;         // TextureFlags
    u64 reserved;      // always 0 on this device
    const char* name;  // valid while the texture lives
};

struct TextureCreatedCallback {
    void (*function)(void* userData, const TextureInfo* info, TextureId id) = nullptr;
    void* userData = nullptr;
};

// How a buffer is bound (CreateBuffer).
namespace BufferBindFlags {
enum : u32 {
    VertexBuffer = 0x1,
    IndexBuffer16 = 0x2,  // the two index bits are treated alike
    IndexBuffer32 = 0x4,
    IndexBufferAny = 0x6,
    ShaderResource = 0x8,
    StreamOutput = 0x10,
    UnorderedAccess = 0x20,
    Structured = 0x40,                // element stride from the view format
    Raw = 0x80,                       // byte-address views
    AppendConsume = 0x120,            // with UnorderedAccess
    StructuredBufferCounter = 0x260,  // with UnorderedAccess and Structured
    IndirectArgs = 0x400,
    Unbound = 0x80000000u,  // set on a GPU buffer made without bind flags
};
}

// Who reads and writes a buffer or constant buffer.
namespace UsageFlags {
enum : u32 {
    CpuRead = 0x1,
    GpuWrite = 0x2,
    GpuRead = 0x4,
    CpuWriteRarely = 0x8,
    CpuWriteFrequently = 0x40,              // any bit outside 0x2F is a frequent-write hint
    Recyclable = 0x20,                      // recreated in place without rebuilding draw items
    magicFlag_InPlaceHeader = 0x40000000u,  // a constant buffer inside a loaded shader pack

    IsCpuWriteFrequent = ~0x2Fu,
    IsCpuWriteAny = ~0x27u,
    IsCpu = ~0x26u,
};
}

// The element format of a buffer's views.
struct BufferViewFormat {
    u32 kind = 0;    // 0 none, 1 a TextureFormat, 2 an explicit stride
    u32 format = 0;  // TextureFormat, with kind 1
    u32 stride = 0;  // bytes, with kind 2
};

// What a resource is called and which GPU memory tag counts it.
struct GpuResourceInfo {
    constexpr GpuResourceInfo(const char* n = nullptr, GpuMemoryTag t = GpuMemoryTag()) : name(n), tag(t) {}
    const char* name;
    GpuMemoryTag tag;
};

struct BufferCreatedCallback {
    void (*function)(void* userData, BufferId id) = nullptr;
    void* userData = nullptr;
};

}  // namespace gx
}  // namespace tavik
