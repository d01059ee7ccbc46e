#pragma once
// The stand-in's resource and view records, shared by its source files.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"

namespace d3d11shim::detail {

// What a buffer or texture description may ask for: the kit's eight bind
// flags, and its largest resource.
constexpr UINT kAllBindFlags = 0xFF;
constexpr std::uint64_t kMaxResourceBytes = std::uint64_t(D3D11_REQ_RESOURCE_SIZE_IN_MEGABYTES_EXPRESSION_A_TERM) << 20;

// The size of mip level mip of an edge of size texels.
inline UINT MipSize(UINT size, UINT mip) { return (size >> mip) ? (size >> mip) : 1; }

// The usage rules buffers and textures share (d3d11.cpp).
bool UsageAllowed(D3D11_USAGE usage, UINT bindFlags, UINT cpuFlags, bool hasData);
// Hands a failed call's result to the device's debug queue, when it has one.
void Note(ID3D11Device* device, const char* call, HRESULT hr);

// Writes to a resource (d3d11shim::WriteGeneration); a moved record starts
// again from zero, as it is a new resource.
struct WriteCounter {
    WriteCounter() = default;
    WriteCounter(const WriteCounter&) {}
    WriteCounter& operator=(const WriteCounter&) { return *this; }
    std::atomic<std::uint64_t> n{0};
};

// A number no region or buffer has had before (d3d11_texture.cpp).
std::uint64_t NewStamp();

class BufferImpl final : public ID3D11Buffer {
public:
    explicit BufferImpl(const D3D11_BUFFER_DESC& d) : ID3D11Buffer(ObjectType::Buffer), desc(d) {}
    D3D11_BUFFER_DESC desc;
    std::unique_ptr<unsigned char[]> bytes;
    std::atomic<bool> mapped{false};
    WriteCounter writes;
    // Changes whenever writable bytes are handed out, so a GPU copy knows
    // whether it is still the same.
    std::uint64_t stamp = NewStamp();
    void Touch() { stamp = NewStamp(); }
};

// One sample of one subresource. Render targets of hundreds of MiB stay
// cheap: nothing is stored until real bytes arrive.
struct Region {
    // Changes with every write (Materialise hands out writable bytes), so a
    // GPU copy knows whether it is still the same.
    std::uint64_t stamp = NewStamp();
    void Touch() { stamp = NewStamp(); }
    RegionKind kind = RegionKind::Undefined;
    unsigned char value[16] = {};  // one texel (or block), when Cleared
    std::unique_ptr<unsigned char[]> bytes;
    bool mapped = false;
    // Its newest texels are in a GPU copy (the GL back end), read back
    // only when the CPU next needs them: most targets never are.
    bool onGpu = false;

    // The bytes of this region (size bytes), made real from a clear or from
    // nothing; null when out of memory.
    unsigned char* Materialise(std::uint64_t size, UINT texelBytes);
};

// What every texture keeps, whatever its dimension.
struct TextureStorage {
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    UINT width = 0, height = 1, depth = 1;  // depth: volumes only
    UINT arraySize = 1;
    UINT mipLevels = 0;  // 0 until created: the full chain
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT samples = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0, cpuFlags = 0, miscFlags = 0;
    const FormatInfo* info = nullptr;
    // (slice * mips + mip) * samples + sample; a volume mip is one region.
    std::vector<Region> regions;
    std::uint64_t size = 0;  // bytes of every subresource, one sample each
    WriteCounter writes;
    UINT onGpu = 0;  // regions whose newest texels are in a GPU copy

    // Bytes of one row (of blocks, when compressed), rows and depth slices of a mip.
    void Layout(UINT mip, std::uint64_t* rowBytes, UINT* rows, UINT* slices) const;
    std::uint64_t MipBytes(UINT mip) const;
    Region& At(UINT mip, UINT slice, UINT sample) {
        return regions[(std::size_t(slice) * mipLevels + mip) * samples + sample];
    }
};

// Texels a GPU copy drew that the bytes do not hold yet (d3d11_gl.cpp):
// read back into them, or dropped for a texture going away or a region
// about to be wholly overwritten (only null: every region).
void PullFromGpu(TextureStorage& t);
// A 2D texture's top level of 8-bit colour, drawn on the GL back end and not
// read back, as 0xAARRGGBB words (rows of stride) straight from its GPU copy;
// false, with nothing written, for anything else.
bool GlFrameInto(TextureStorage& t, std::uint32_t* pixels, int stride);
void ForgetGpu(TextureStorage& t, const Region* only = nullptr);
// A region's texels of one mip as bytes (zeros where undefined); no sync.
void RegionBytes(const TextureStorage& t, const Region& region, UINT mip, std::vector<unsigned char>* out);
// What code reading or writing a texture's bytes calls first.
inline void SyncBytes(TextureStorage& t) {
    if (t.onGpu) PullFromGpu(t);
}

template <class Base, class Desc, ObjectType Type>
class TextureImplT final : public Base, public TextureStorage {
public:
    explicit TextureImplT(const Desc& d) : Base(Type), desc(d) {}
    ~TextureImplT() override {
        if (onGpu) ForgetGpu(*this);
    }
    Desc desc;
};
using TextureImpl = TextureImplT<ID3D11Texture2D, D3D11_TEXTURE2D_DESC, ObjectType::Texture2D>;
using Texture1DImpl = TextureImplT<ID3D11Texture1D, D3D11_TEXTURE1D_DESC, ObjectType::Texture1D>;
using Texture3DImpl = TextureImplT<ID3D11Texture3D, D3D11_TEXTURE3D_DESC, ObjectType::Texture3D>;

// The texture behind a resource; null for buffers and null. Its shape and
// records only: code touching its bytes asks Texels.
TextureStorage* Storage(ID3D11Resource* resource);
const TextureStorage* Storage(const ID3D11Resource* resource);
// The texture behind a resource with its bytes up to date.
TextureStorage* Texels(const ID3D11Resource* resource);

// A 2D texture (the swap chain's buffers too); out null only validates.
HRESULT MakeTexture2D(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initialData, TextureImpl** out);

// The subresources a view covers.
struct ViewRange {
    UINT firstMip = 0, mips = 1;
    UINT firstSlice = 0, slices = 1;
    UINT firstW = 0, wSize = 0;  // volume render-target and UAV views; 0: every slice
};

// Every view: its resource (one reference) and what it covers.
struct ViewRecord {
    ID3D11Resource* resource = nullptr;
    ViewRange range;
    std::atomic<UINT> counter{0};  // append and counter views: the hidden count
};

template <class Base, class Desc>
class ViewImpl final : public Base, public ViewRecord {
public:
    ViewImpl(ID3D11Resource* r, const Desc& d, const ViewRange& covers) : Base(ObjectType::View), desc(d) {
        this->m_record = this;
        resource = r;
        range = covers;
        resource->AddRef();
    }
    ~ViewImpl() override { resource->Release(); }
    Desc desc;
};
using ShaderResourceViewImpl = ViewImpl<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using UnorderedAccessViewImpl = ViewImpl<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;
using RenderTargetViewImpl = ViewImpl<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilViewImpl = ViewImpl<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

// The records behind an object by its kind (ViewImpl alone makes views,
// BufferImpl buffers, TextureImplT textures); null for null and for an
// object of another kind, as a dynamic_cast gives.
inline ViewRecord* RecordOf(IUnknown* object) {
    return object && object->ShimType() == ObjectType::View ? static_cast<ID3D11View*>(object)->ShimRecord() : nullptr;
}
inline const ViewRecord* RecordOf(const IUnknown* object) { return RecordOf(const_cast<IUnknown*>(object)); }
inline BufferImpl* BufferOf(ID3D11Resource* resource) {
    return resource && resource->ShimType() == ObjectType::Buffer ? static_cast<BufferImpl*>(resource) : nullptr;
}
inline const BufferImpl* BufferOf(const ID3D11Resource* resource) {
    return BufferOf(const_cast<ID3D11Resource*>(resource));
}

// Texture views (d3d11_texture.cpp); the device's view calls pass textures on.
HRESULT TextureShaderResourceView(TextureStorage& t, ID3D11Resource* resource,
                                  const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view);
HRESULT TextureUnorderedAccessView(TextureStorage& t, ID3D11Resource* resource,
                                   const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc, ID3D11UnorderedAccessView** view);

// A layout's element as the draws read it (offsets resolved).
struct LayoutElement {
    std::string SemanticName;
    UINT SemanticIndex = 0;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    UINT InputSlot = 0;
    UINT AlignedByteOffset = 0;
    D3D11_INPUT_CLASSIFICATION InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
    UINT InstanceDataStepRate = 0;
    UINT bytes = 0;
};
// Shaders and layouts (d3d11_shader.cpp): null for other objects.
const Bytecode* ShaderCode(const IUnknown* shader);
// A shader's number, never reused in the process; 0 for other objects.
std::uint64_t ShaderId(const IUnknown* shader);
// What the shader's program is, as its maker named it; null when unnamed.
const char* ShaderName(const IUnknown* shader);
// A shader as log lines name it: its name in quotes, else its number.
std::string ProgramName(const IUnknown* shader);
const std::vector<LayoutElement>* LayoutElements(const ID3D11InputLayout* layout);
// Whether the layout feeds every input the vertex shader declares.
bool LayoutFeeds(const ID3D11InputLayout* layout, const Bytecode& vs);

// Channel arithmetic shared by resolves and mip generation
// (d3d11_transfer.cpp): a plain channel's value as a double, and back.
enum class Channel { U8, S8, U16, S16, F16, U32, S32, F32, None };
Channel ChannelOf(const FormatInfo& f);
double ReadChannel(const unsigned char* p, Channel c);
void WriteChannel(unsigned char* p, Channel c, double v);
// An IEEE half's value: infinities and NaN as such.
float HalfToFloat(std::uint16_t h);

}  // namespace d3d11shim::detail
