// Textures over the kit: creation from a description or from DDS data (on
// the device's job pool when there is a callback), null textures, aliases,
// queries and the deferred release. Every creation can rebuild an existing
// id in place, so draw items and resource lists that hold it see the new
// texture.
#include <atomic>
#include <cstring>

#include "ddsloader/dds_texture_loader.h"
#include "gx/dxgi_common.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik::gx {

namespace {

constexpr const char* kTextureRecycleWarning =
    "Recycling a texture without TextureFlags::Recyclable requires recreating affected DrawItems\n";
constexpr const char* kPoolFull = "Maximum texture allocations reached - check device creation parameters\n";
// Either bit makes a texture readable by shaders in Decode; GenerateMips and loading from DDS data
// switch both on.
constexpr u32 kGpuReadBits = TextureFlags::GpuRead | 0x4;
// CreateTexture compares a request's flags with this value for equality, so one extra flag yields
// an ordinary texture instead of the back buffer.
constexpr u32 kBackBufferFlags = TextureFlags::RenderTarget | TextureFlags::BackBuffer;


// Relies on the order of the enum: a depth format must be placed between D24 and D32FS8, and
// nothing else may be.
bool IsDepthFormat(TextureFormat f) {
    return u32(f) >= u32(TextureFormat::D24) && u32(f) <= u32(TextureFormat::D32FS8);
}
// The same kind of range test, from DXT1 to DXT5_Srgb. The row size and row count below depend on
// it.
bool IsBlockFormat(TextureFormat f) {
    return u32(f) >= u32(TextureFormat::DXT1) && u32(f) <= u32(TextureFormat::DXT5_Srgb);
}

u32 SampleCount(u32 flags) {
    // Msaa8x doubles as the mask, so the 2x and 4x values must lie within its bits. No bits set
    // means one sample.
    switch (flags & TextureFlags::Msaa8x) {
        case TextureFlags::Msaa8x:
            return 8;
        case TextureFlags::Msaa4x:
            return 4;
        case TextureFlags::Msaa2x:
            return 2;
        default:
            return 1;
    }
}

// Counts the levels down to a single texel, following the largest side: 1024x512 gives 11, and 5x3
// gives 3 (5, 2, 1). Callers pass a depth of 1 for anything but a volume.
u32 FullChain(u32 width, u32 height, u32 volumeDepth) {
    u32 largest = width > height ? width : height;
    if (volumeDepth > largest) largest = volumeDepth;
    u32 n = 1;
    for (; largest > 1; largest >>= 1) ++n;
    return n;
}

// The flag-derived properties creation and aliases share.
struct Decoded {
    // May hold more bits than the caller passed, so views and records must be made from this copy.
    u32 flags;
    bool gpuRead, gpuWrite, target, depth, uav, readOnly, cpuRead, cpuWrite, cube, array, volume, mipMapped, autoMip;
    u32 samples;
};

// Whether a texture is a depth surface comes from its format, passed in as depth, and not from the
// caller's flags. Decode only derives properties; it reports no contradictions.
Decoded Decode(u32 flags, bool depth) {
    Decoded d{};
    // Mip generation reads the texture through a shader resource view, so asking for it implies
    // shader reads. This has to come before gpuRead is derived.
    if (flags & TextureFlags::GenerateMips) flags |= kGpuReadBits;
    if (depth) flags |= TextureFlags::DepthStencil;
    d.flags = flags;
    d.gpuRead = (flags & kGpuReadBits) != 0;
    d.target = (flags & TextureFlags::RenderTarget) != 0;
    d.depth = depth;
    d.uav = (flags & TextureFlags::UnorderedAccess) != 0;
    d.readOnly = (flags & TextureFlags::ReadOnly) != 0;
    // Covers colour and depth output alone; unordered access is tracked in uav and does not set
    // this.
    d.gpuWrite = !d.readOnly && (d.target || d.depth);
    d.cpuRead = (flags & TextureFlags::CpuRead) != 0;
    d.cpuWrite = (flags & TextureFlags::CpuWrite) != 0;
    d.cube = (flags & TextureFlags::Cube) != 0;
    d.array = (flags & TextureFlags::Array) != 0;
    d.volume = (flags & TextureFlags::Volume) != 0;
    d.mipMapped = (flags & TextureFlags::MipMapped) != 0;
    d.autoMip = (flags & TextureFlags::GenerateMips) != 0;
    d.samples = SampleCount(flags);
    return d;
}

// Reports a broken rule and returns, so creation carries on with the flags as given and Direct3D
// has the last word.
void Check(bool ok, const char* expression, const char* message) {
    if (ok) return;
    tqAssertMsg(false, expression);
    tqLogError("Assert", "%s\n", message);
}

// Reports only. The caller still has to test the result and return null or refuse the texture.
void LogFailure(HRESULT hr, const char* call) {
    tqLogError("GpuDevice", "%s\n", HResultText(hr));
    tqAssertMsg(false, "((HRESULT)0L) == hr");
    tqLogError("Assert", "%s\n", call);
}

// A null resource gives UNKNOWN, which the view functions reject in their default case.
D3D11_RESOURCE_DIMENSION DimensionOf(ID3D11Resource* resource) {
    D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource) resource->GetType(&d);
    return d;
}

// Bytes of one row of texels, or of 4x4 blocks for the block formats.
u32 RowPitch(TextureFormat format, u32 width) {
    const u32 bpp = BitsPerPixel(format);
    // A block covers 16 texels, so it takes 16 * bpp / 8 = 2 * bpp bytes. At 4 bits a texel, a
    // width of 10 rounds up to 3 blocks of 8 bytes, 24 in all; an unpacked 32-bit format needs 40.
    if (IsBlockFormat(format)) return ((width + 3) / 4) * bpp * 2;
    return width * (bpp / 8);
}
// Partial blocks count as whole ones: a height of 10 is 3 rows of blocks.
u32 RowCount(TextureFormat format, u32 height) { return IsBlockFormat(format) ? (height + 3) / 4 : height; }

}  // namespace

// --- The view functions -------------------------------------------------

ID3D11ShaderResourceView* CreateShaderResourceView(ID3D11Device* device, ID3D11Resource* resource,
                                                   D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                                   u32 mip, u32 mips, u32 first, u32 count) {
    // An unknown format means there is no view to make, so null comes back without an error.
    if (format == DXGI_FORMAT_UNKNOWN) return nullptr;
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    d.Format = format;
    const bool array = (flags & TextureFlags::Array) != 0, cube = (flags & TextureFlags::Cube) != 0;
    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            // Uses the array form for plain 1D textures too, as a one-slice array starting at 0.
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
            d.Texture1DArray = {mip, mips, array ? first : 0u, array ? count : 1u};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            // Tested first because multisampled views have their own dimensions, which carry no
            // mip fields. The non-array form needs nothing beyond the dimension.
            if (SampleCount(flags) > 1) {
                d.ViewDimension = array ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
                if (array) d.Texture2DMSArray = {first, count};
            } else if (cube && array) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
                // Here first and count are in cubes, while Direct3D wants the first face: cube 2
                // starts at face 12. The count stays in cubes for this kind of view.
                d.TextureCubeArray = {mip, mips, first * 6, count};
            } else if (cube) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
                d.TextureCube = {mip, mips};
            } else if (array) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                d.Texture2DArray = {mip, mips, first, count};
            } else {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
                d.Texture2D = {mip, mips};
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            // A shader view of a volume covers its full depth, so first and count are not used.
            d.Texture3D = {mip, mips};
            break;
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
    ID3D11ShaderResourceView* view = nullptr;
    const HRESULT hr = device->CreateShaderResourceView(resource, &d, &view);
    // The caller gets null and decides: CreateTexture logs it with the texture's name and keeps
    // the texture.
    if (FAILED(hr)) LogFailure(hr, "device->CreateShaderResourceView(resource, &desc, &shaderResourceView)");
    return SUCCEEDED(hr) ? view : nullptr;
}

namespace {

// The slice part of render-target, depth-stencil and unordered-access views
// of 2D textures: a D3D11_TEX1D_ARRAY_VIEW-shaped {mip, first, count}.
struct TargetSlices {
    // When false, the plain 2D view form is used, and first and count are ignored.
    bool array;
    u32 first, count;
};
TargetSlices SlicesOf(u32 flags, u32 first, u32 count) {
    const bool array = (flags & TextureFlags::Array) != 0, cube = (flags & TextureFlags::Cube) != 0;
    // Output views have no cube form, so a cube is written as an array of its faces. In a cube
    // array, first 2 and count 3 become first face 12 and 18 faces; a single cube spans 6 faces
    // whatever count says.
    if (cube) return {true, first * 6, array ? count * 6 : 6u};
    return {array, first, count};
}

}  // namespace

ID3D11RenderTargetView* CreateRenderTargetView(ID3D11Device* device, ID3D11Resource* resource,
                                               D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                               u32 mip, u32 first, u32 count) {
    if (format == DXGI_FORMAT_UNKNOWN) return nullptr;
    D3D11_RENDER_TARGET_VIEW_DESC d{};
    d.Format = format;
    const bool array = (flags & TextureFlags::Array) != 0;
    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            d.ViewDimension = array ? D3D11_RTV_DIMENSION_TEXTURE1DARRAY : D3D11_RTV_DIMENSION_TEXTURE1D;
            // The plain 1D form has just a mip, which sits at the same place in the union, so
            // filling the array form serves both.
            d.Texture1DArray = {mip, first, count};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            if (SampleCount(flags) > 1) {
                d.ViewDimension = array ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DMS;
                // Multisampled targets skip the cube handling of SlicesOf and take first and count
                // as they are.
                if (array) d.Texture2DMSArray = {first, count};
            } else if (const TargetSlices s = SlicesOf(flags, first, count); s.array) {
                d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                d.Texture2DArray = {mip, s.first, s.count};
            } else {
                d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
                d.Texture2D = {mip};
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            // For a volume, first and count select depth slices of the chosen mip.
            d.Texture3D = {mip, first, count};
            break;
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
    ID3D11RenderTargetView* view = nullptr;
    const HRESULT hr = device->CreateRenderTargetView(resource, &d, &view);
    if (FAILED(hr)) LogFailure(hr, "device->CreateRenderTargetView(resource, &desc, &renderTargetView)");
    return SUCCEEDED(hr) ? view : nullptr;
}

ID3D11DepthStencilView* CreateDepthStencilView(ID3D11Device* device, ID3D11Resource* resource,
                                               D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                               u32 mip, u32 first, u32 count, bool readOnly) {
    if (format == DXGI_FORMAT_UNKNOWN) return nullptr;
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    d.Format = format;
    // A read-only view lets the same surface be bound for depth testing and sampled by shaders at
    // once. The stencil flag is added for the two formats that have a stencil part, as Direct3D
    // refuses it on the others.
    if (readOnly) {
        d.Flags = D3D11_DSV_READ_ONLY_DEPTH;
        if (format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT)
            d.Flags |= D3D11_DSV_READ_ONLY_STENCIL;
    }
    const bool array = (flags & TextureFlags::Array) != 0;
    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE1DARRAY;
            // Without the Array flag the view is fixed to slice 0, whatever the caller passed.
            d.Texture1DArray = {mip, array ? first : 0u, array ? count : 1u};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            if (SampleCount(flags) > 1) {
                d.ViewDimension = array ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DMS;
                if (array) d.Texture2DMSArray = {first, count};
            } else if (const TargetSlices s = SlicesOf(flags, first, count); s.array) {
                d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
                d.Texture2DArray = {mip, s.first, s.count};
            } else {
                d.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
                d.Texture2D = {mip};
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            return nullptr;  // volumes have no depth views
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
    ID3D11DepthStencilView* view = nullptr;
    const HRESULT hr = device->CreateDepthStencilView(resource, &d, &view);
    if (FAILED(hr)) LogFailure(hr, "device->CreateDepthStencilView(resource, &desc, &depthStencilView)");
    return SUCCEEDED(hr) ? view : nullptr;
}

ID3D11UnorderedAccessView* CreateUnorderedAccessView(ID3D11Device* device, ID3D11Resource* resource,
                                                     D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                                     u32 mip, u32 first, u32 count) {
    D3D11_UNORDERED_ACCESS_VIEW_DESC d{};
    d.Format = format;
    const bool array = (flags & TextureFlags::Array) != 0;
    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            d.ViewDimension = array ? D3D11_UAV_DIMENSION_TEXTURE1DARRAY : D3D11_UAV_DIMENSION_TEXTURE1D;
            d.Texture1DArray = {mip, first, count};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            // There is no multisampled branch as in the other view functions: Direct3D 11 has no
            // multisampled unordered-access views.
            if (const TargetSlices s = SlicesOf(flags, first, count); s.array) {
                d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
                d.Texture2DArray = {mip, s.first, s.count};
            } else {
                d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
                d.Texture2D = {mip};
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            d.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
            d.Texture3D = {mip, first, count};
            break;
        default:
            tqAssertMsg(false, "false");
            return nullptr;
    }
    ID3D11UnorderedAccessView* view = nullptr;
    const HRESULT hr = device->CreateUnorderedAccessView(resource, &d, &view);
    if (FAILED(hr)) LogFailure(hr, "device->CreateUnorderedAccessView(resource, &desc, &unorderedAccessView)");
    return SUCCEEDED(hr) ? view : nullptr;
}

// --- Records ------------------------------------------------------------

NativeTextureStore NativeTextureStore::Fresh() {
    // The starting value of a new pool slot. It is marked Recyclable so that its first rebuild
    // does not log the recycle warning.
    NativeTextureStore t{};
    t.flags = TextureFlags::Recyclable;
    t.SetName("<Uninitialized>");
    t.info = {"Uninitialized!", {}};
    return t;
}

void NativeTextureStore::SetName(const char* text) {
    // Null and empty names get the same placeholder, so messages that print the name have
    // something to show.
    if (!text || !text[0]) text = "<unnamed>";
    std::strncpy(name, text, kNameBytes - 1);
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    name[kNameBytes - 1] = 0;
}

void NativeTextureStore::Assign(const NativeTexture& native, u16 alias, u32 newState, u32 newFormat, u32 newFlags,
                                u32 w, u32 h, u32 d, u32 mips, u32 memory, const GpuResourceInfo& newInfo) {
    // The record must have been emptied before. The assignment below overwrites the pointers
    // without releasing them, so anything still held would leak.
    tqAssertMsg(!resource, "!resource");
    tqAssertMsg(!srv, "!srv");
    tqAssertMsg(!rtv, "!rtv");
    // Replaces just the Direct3D pointers of the base part. The references in native pass to this
    // record without an AddRef, and the release state and generation are left alone.
    static_cast<NativeTexture&>(*this) = native;
    aliasOf = alias;
    state = newState;
    format = newFormat;
    flags = newFlags;
    // Sizes are kept in 16 bits, which is enough for the 16384 texels a side that Direct3D 11
    // allows.
    width = static_cast<u16>(w);
    height = static_cast<u16>(h);
    depth = static_cast<u16>(d);
    mipCount = static_cast<u16>(mips);
    memorySize = memory;
    SetName(newInfo.name);
    info = newInfo;
}

// Drops the objects and turns the record into an empty, recyclable one. It clears memorySize
// without adjusting the device's total, so a record with counted memory has to go through
// ReleaseTextureRecord.
void NativeTextureStore::Release() {
    // The record does not release the objects of a MiddlewareGlue texture; it just forgets the
    // pointers below.
    if (!(flags & TextureFlags::MiddlewareGlue)) {
        for (IUnknown* view : {static_cast<IUnknown*>(uav), static_cast<IUnknown*>(srv), static_cast<IUnknown*>(rtv),
                               static_cast<IUnknown*>(dsv), static_cast<IUnknown*>(resource)})
            if (view) view->Release();
    }
    static_cast<NativeTexture&>(*this) = NativeTexture{};
    ++generation;
    width = height = depth = mipCount = 0;
    memorySize = 0;
    flags = TextureFlags::Recyclable;
    format = ~0u;
    SetName("<Released>");
}

void GpuDeviceD11::ReleaseTextureRecord(NativeTextureStore& t) {
    // The amount must be subtracted before Release zeroes it. Aliases and null textures store 0
    // and so never touch the total.
    if (t.memorySize != 0) {
        // Widened before the minus sign: negating the unsigned 4096 would give 4294963200 instead
        // of -4096. The tag must be the one the memory was counted under.
        CountMemory(-s64(t.memorySize), t.info.tag);
        tqAssertMsg(s64(m_memoryUsage) >= 0, "self.m_memoryUsage >= 0");
        t.memorySize = 0;
    }
    t.Release();
}

// Takes the record out of the pool first and releases the objects from the local copy. If the id
// has no record, Take fails and nothing is released or counted.
void GpuDeviceD11::FreeTexture(TextureId id) {
    NativeTextureStore t;
    if (!m_textures.Take(id.Value(), &t)) return;
    // Balances the increment in ReleaseTexture. A null texture is freed there without being
    // queued, so the flag has to be tested.
    if (t.releaseQueued) --m_queuedTextureReleases;
    ReleaseTextureRecord(t);
}

void GpuDeviceD11::MakeBackBufferRecord() {
    NativeTextureStore* t = m_textures.Alloc(NativeTextureStore::Fresh());
    if (!t) {
        tqFatalError("Maximum texture allocations reached - check device creation parameters");
        return;
    }
    // Size and format are placeholders until AttachBackBuffer reads the real ones from the swap
    // chain.
    t->Assign(NativeTexture{}, 0, 3, ~0u, kBackBufferFlags, 0, 0, 1, 1, 0,
              GpuResourceInfo("Backbuffer", memory_tags::gpu::kGX));
    // Ids are the pool index plus one, which keeps 0 free to mean no texture. The id must be
    // stored before the next call, because AttachBackBuffer stops early without it.
    m_backBuffer = TextureId(static_cast<u16>(m_textures.Index(t) + 1));
    AttachBackBuffer();
}

// Fills the existing back buffer record from the swap chain. The id stays the same, so its holders
// see the new surface after a detach and attach.
void GpuDeviceD11::AttachBackBuffer() {
    // Read before the early return, so the description is refreshed even when there is no back
    // buffer record yet.
    m_swapChain->GetDesc(&m_swapDesc);
    if (!m_backBuffer.IsValid()) return;
    NativeTextureStore& back = m_textures[m_backBuffer.Value()];
    void* surface = nullptr;
    // GetBuffer adds a reference, which the record holds until DetachBackBuffer gives it back.
    HRESULT hr = m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, &surface);
    if (FAILED(hr) || !surface) {
        tqLogError("GpuDevice", "GetBuffer failed (%s)\n", HResultText(hr));
        tqFatalError("c.swapChain->GetBuffer( 0, __uuidof( ID3D11Texture2D ), (void**)&defaultColorBuffer )");
        return;
    }
    auto* buffer = static_cast<ID3D11Texture2D*>(surface);
    ID3D11RenderTargetView* rtv = nullptr;
    // A null description gives a view of the whole buffer in the buffer's own format.
    hr = m_device->CreateRenderTargetView(buffer, nullptr, &rtv);
    if (FAILED(hr)) {
        tqLogError("GpuDevice", "CreateRenderTargetView failed (%s)\n", HResultText(hr));
        // The record has not taken the buffer yet, so the reference from GetBuffer must be given
        // back here.
        buffer->Release();
        tqFatalError("m_device->CreateRenderTargetView( defaultColorBuffer, NULL, &defaultColorView )");
        return;
    }
    const DXGI_MODE_DESC& mode = m_swapDesc.BufferDesc;
    back.resource = buffer;
    back.rtv = rtv;
    back.format = u32(FromD3D(mode.Format));
    back.width = static_cast<u16>(mode.Width);
    back.height = static_cast<u16>(mode.Height);
    back.memorySize =
        EstimateTextureMemory(mode.Width, mode.Height, 1, m_swapDesc.BufferCount, BitsPerPixel(mode.Format), true);
    CountMemory(back.memorySize, back.info.tag);
}

// Gives up the view and the buffer but keeps the record and its id. DXGI refuses to resize a swap
// chain while references to its buffers remain, so this has to run before a resize.
void GpuDeviceD11::DetachBackBuffer() {
    if (!m_backBuffer.IsValid()) return;
    NativeTextureStore& back = m_textures[m_backBuffer.Value()];
    for (IUnknown* held : {static_cast<IUnknown*>(back.rtv), static_cast<IUnknown*>(back.resource)})
        if (held) held->Release();
    back.rtv = nullptr;
    back.resource = nullptr;
    CountMemory(-s64(back.memorySize), back.info.tag);
    // With the pointers null and the size 0, a second detach releases nothing and subtracts
    // nothing.
    back.memorySize = 0;
}

// --- Creation from a description -----------------------------------------

namespace {

// A record for a new texture: recycle's, emptied, or a fresh slot; null
// when there is none (reported with poolMessage, when given).
NativeTextureStore* TakeRecord(GpuDeviceD11& self, TextureId recycle, const char* poolMessage) {
    // A recycled id is checked before anything is touched, so a refused request leaves the old
    // texture intact.
    if (recycle.IsValid()) {
        if (!tqVerifyMsg(self.m_textures.IsValidId(recycle.Value()), "self.m_textures.IsValidId(recycle)"))
            return nullptr;
        // The swap chain's buffer is the device's: never rebuilt by a caller.
        if (!tqVerifyMsg(recycle != self.m_backBuffer, "recycle != back buffer")) return nullptr;
        NativeTextureStore& t = self.m_textures[recycle.Value()];
        // Only a warning: the rebuild goes ahead.
        if (!(t.flags & TextureFlags::Recyclable)) tqLogWarn("GpuDevice", "%s", kTextureRecycleWarning);
        // Empties the record before the new texture exists, so a later failure cannot bring the
        // old one back; Refuse then leaves a null texture. A record without objects is used as it
        // stands.
        if (t.resource || t.srv || t.rtv || t.dsv || t.uav) self.ReleaseTextureRecord(t);
        return &t;
    }
    NativeTextureStore* t = self.m_textures.Alloc(NativeTextureStore::Fresh());
    // Loading from DDS data passes no message, so a full pool shows there only as an invalid id.
    if (!t && poolMessage) {
        tqAssertMsg(false, "false");
        tqLogError("GpuDevice", "%s", poolMessage);
    }
    return t;
}

// A creation that fails leaves a recycled id as a null texture (its holders
// keep a valid id) and gives a fresh slot back.
TextureId Refuse(GpuDeviceD11& self, NativeTextureStore* t, bool recycled, TextureId* out) {
    if (recycled) {
        self.ReleaseTextureRecord(*t);
    } else {
        self.m_textures.Release(t);
    }
    // The caller gets an invalid id in both cases, even though a recycled one is still live as a
    // null texture.
    if (out) *out = TextureId();
    return TextureId();
}

TextureInfo InfoOf(const NativeTextureStore& t) {
    TextureInfo info{};
    info.width = t.width;
    info.height = t.height;
    info.depth = t.depth;
    info.mipCount = t.mipCount;
    info.format = t.format;
    info.flags = t.flags;
    info.name = t.name;
    return info;
}

// Must run after Assign, since the callback is given a description read from the finished record.
// The callback runs on the calling thread before the id is returned.
TextureId Finish(GpuDeviceD11& self, NativeTextureStore* t, TextureId* out, const TextureCreatedCallback* callback) {
    const TextureId id(static_cast<u16>(self.m_textures.Index(t) + 1));
    // Set before the callback, which can then already find the id in the caller's variable.
    if (out) *out = id;
    if (callback && callback->function) {
        const TextureInfo info = InfoOf(*t);
        callback->function(callback->userData, &info, id);
    }
    return id;
}

}  // namespace

// Order matters: requests that cannot work are turned away first, then a record is taken, and from
// there on every failure has to leave through Refuse so the slot is given back or left as a null
// texture. The record is filled at the very end.
TextureId GpuDevice::CreateTexture(TextureId* out, const GpuResourceInfo& info, u32 flags, u32 width, u32 height,
                                   u32 depth, u32 mipLevels, TextureFormat format, const void* data, TextureId recycle,
                                   const TextureCreatedCallback* callback, void* vram, u32 vramSize) {
    tqPROFILE_ZONE("GpuDevice_CreateTexture");
    auto& self = Impl(this);
    tqAssertMsg(!vram && !vramSize, "!vram && !vramSize");
    // The caller's variable reads as no texture until creation has succeeded.
    if (out) *out = TextureId();
    const char* shown = info.name ? info.name : "<unnamed>";

    // The back buffer goes to the first request that matches it exactly.
    if (self.m_backBuffer.IsValid()) {
        const NativeTextureStore& back = self.m_textures[self.m_backBuffer.Value()];
        // The swap comes last in the condition, so the mark is set only when everything else
        // matches. While it is held, a second identical request falls through and gets a texture
        // of its own.
        if (flags == kBackBufferFlags && u32(format) == back.format && width == back.width && height == back.height &&
            depth == 1 && self.m_backBufferHandedOut.SetIfEqual(1, 0)) {
            // The caller receives the back buffer's id, so the texture it offered for reuse is no
            // longer needed.
            if (recycle.IsValid()) ReleaseTexture(recycle);
            if (out) *out = self.m_backBuffer;
            return self.m_backBuffer;
        }
    }
    // A depth of 0 is corrected below; no width or height cannot be.
    if (!tqVerifyMsg(width && height && depth, "w && h && d") && (!width || !height)) {
        tqLogError("GpuDevice", "Texture %s: a size of 0 (%ux%ux%u)\n", shown, width, height, depth);
        return TextureId();
    }
    const bool isDepth = IsDepthFormat(format);
    if (!isDepth && (flags & TextureFlags::DepthStencil)) {
        tqLogError("GpuDevice", "This texture format cannot be bound as a DepthStencil surface\n");
        // TakeRecord has not run yet, so its tests on the id are made here before the old texture
        // is emptied.
        if (recycle.IsValid() && recycle != self.m_backBuffer && self.m_textures.IsValidId(recycle.Value()))
            Refuse(self, &self.m_textures[recycle.Value()], true, out);
        return TextureId();
    }
    NativeTextureStore* t = TakeRecord(self, recycle, kPoolFull);
    if (!t) return TextureId();
    const bool recycled = recycle.IsValid();

    Decoded f = Decode(flags, isDepth);
    // The rules below are reported, not enforced. The first one covers writable surfaces: colour
    // and depth output exclude each other.
    Check(!f.gpuWrite || f.target != f.depth, "!gpuWrite || isTarget != isDepth",
          "Can't be a color target and a depth target!");
    Check(!f.depth || !f.mipMapped, "!isDepth || !mipMapped", "Depth textures can't be mipmapped");
    Check(!f.cpuRead || !f.gpuRead, "!cpuRead || !gpuRead", "if CpuReadable, then it's not GpuReadable");
    Check(!f.cpuRead || !f.gpuWrite, "!cpuRead || !gpuWrite", "if CpuReadable, then it's not GpuWritable");
    Check(!f.cpuWrite || !f.gpuWrite, "!cpuWrite || !gpuWrite", "GPU can't write to dynamic resources");
    Check(!f.target || !f.readOnly, "!isTarget || !readOnly", "Render targets can't be read only");
    Check(!f.autoMip || f.mipMapped, "!autoMip || mipMapped", "Don't you ask for auto-mipping if it's not mipmapped!");
    // A MiddlewareGlue texture is a record alone: no Direct3D object is created for it here and no
    // memory is counted.
    const bool glue = (flags & TextureFlags::MiddlewareGlue) != 0;
    if (glue)
        tqAssertMsg(
            !f.cube && !f.cpuWrite && !f.cpuRead && !f.target && !f.mipMapped && !f.array && !f.volume && !f.depth,
            "!isCube && !cpuWrite && !cpuRead && !isTarget && !mipMapped && !isArray && !isVolume && !isDepth");

    // Depth has a meaning for arrays and volumes; for the rest it is forced to 1, so a passed 0 or
    // 4 is logged and creation continues.
    if ((glue || !(f.array || f.volume)) && depth != 1) {
        tqLogError("GpuDevice", depth == 0 ? "Zero is an invalid texture z-axis depth value. Use 1.\n"
                                           : "Texture z-axis depth value was greater than 1, but the Volume or Array "
                                             "flags were not set. Ignoring!\n");
        depth = 1;
    }
    u32 mips = 1;
    if (f.mipMapped) {
        // Array slices do not shrink from one level to the next, so depth takes part for volumes
        // alone. A 256x64 texture has 9 levels: a request for 0 gives 9, for 5 gives 5, and for 12
        // gives 9 with an error.
        const u32 n = FullChain(width, height, f.volume ? depth : 1);
        if (mipLevels == 0) {
            mips = n;
        } else if (mipLevels == 1) {
            tqLogWarn("GpuDevice",
                      "MipMapped flag is enabled, but only 1 mipLevel requested (meaning: it's not MipMapped!)\n");
        } else if (mipLevels > n) {
            tqLogError("GpuDevice", "Requested more mipLevels than can actually exist\n");
            mips = n;
        } else {
            mips = mipLevels;
        }
    } else if (mipLevels > 1) {
        tqLogError("GpuDevice", "Requested mipLevels, but didn't specify mipMapped flag\n");
    }
    // Counts array layers as Direct3D does, six for a cube: a cube array of depth 2 has 12. A
    // volume is one subresource a mip, however deep.
    const u32 slices = f.volume ? 1 : (f.array ? depth : 1) * (f.cube ? 6 : 1);
    // The kit reads one entry per subresource: data for the first alone
    // cannot make more.
    if (data && (mips > 1 || slices > 1)) {
        tqLogError("GpuDevice", "Texture %s: initial data for one subresource of %u mips x %u slices\n", shown, mips,
                   slices);
        return Refuse(self, t, recycled, out);
    }

    NativeTexture native{};
    // One engine format is translated three ways: for the storage, for shader and colour views,
    // and for the depth view. A depth surface that shaders also read needs different formats for
    // these.
    const DXGI_FORMAT resourceFormat = ToD3D(format, false, false);
    const DXGI_FORMAT viewFormat = ToD3D(format, true, false);
    const DXGI_FORMAT depthFormat = isDepth ? ToD3D(format, false, true) : DXGI_FORMAT_UNKNOWN;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    if (!glue) {
        D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
        // The first match wins. CPU reads, or no GPU use at all, call for staging; CPU writes for
        // dynamic; initial data that is not later rendered to for immutable. The rest, such as a
        // render target, uses default.
        if (f.cpuRead || (!f.gpuRead && !f.gpuWrite))
            usage = D3D11_USAGE_STAGING;
        else if (f.cpuWrite)
            usage = D3D11_USAGE_DYNAMIC;
        else if (data && !f.gpuWrite)
            usage = D3D11_USAGE_IMMUTABLE;
        UINT binds = 0;
        if (f.gpuRead) binds |= D3D11_BIND_SHADER_RESOURCE;
        if (f.target) binds |= D3D11_BIND_RENDER_TARGET;
        if (f.depth) binds |= D3D11_BIND_DEPTH_STENCIL;
        if (f.uav) binds |= D3D11_BIND_UNORDERED_ACCESS;
        const UINT cpu =
            (f.cpuRead ? UINT(D3D11_CPU_ACCESS_READ) : 0u) | (f.cpuWrite ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u);
        UINT misc = 0;
        // Direct3D accepts this option only together with both the shader resource and the render
        // target binding, so all the conditions are tested.
        if (f.gpuRead && f.target && mips > 1 && f.autoMip) misc |= D3D11_RESOURCE_MISC_GENERATE_MIPS;
        const u32 pitch = RowPitch(format, width);
        // The last value is the size of one depth slice. A 10x10 texture in a 4-bit block format
        // has a pitch of 24 and 3 rows, so 72 bytes.
        const D3D11_SUBRESOURCE_DATA init = {data, pitch, pitch * RowCount(format, height)};
        HRESULT hr;
        if (f.volume) {
            tqAssertMsg(!f.array && !f.cube && f.samples == 1, "!isArray && !isCube && !isMsaa");
            dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
            const D3D11_TEXTURE3D_DESC desc = {width, height, depth, mips, resourceFormat, usage, binds, cpu, misc};
            ID3D11Texture3D* texture = nullptr;
            hr = self.m_device->CreateTexture3D(&desc, data ? &init : nullptr, &texture);
            native.resource = texture;
            if (FAILED(hr)) LogFailure(hr, "device.CreateTexture3D( &desc, initialData, &resource3d )");
        } else {
            // The views can treat the six layers as a cube only if the texture was created with
            // this option.
            if (f.cube) misc |= D3D11_RESOURCE_MISC_TEXTURECUBE;
            const D3D11_TEXTURE2D_DESC desc = {width,          height, mips,  slices, resourceFormat,
                                               {f.samples, 0}, usage,  binds, cpu,    misc};
            ID3D11Texture2D* texture = nullptr;
            hr = self.m_device->CreateTexture2D(&desc, data ? &init : nullptr, &texture);
            native.resource = texture;
            if (FAILED(hr)) LogFailure(hr, "device.CreateTexture2D(&desc, initialData, &resource2d)");
        }
        // Creation returns 0 on failure: an id without a resource would read as a texture.
        if (FAILED(hr)) {
            tqLogError("GpuDevice", "Texture %s could not be created\n", shown);
            // The record has not received anything yet, so there are no half-made objects to
            // release.
            return Refuse(self, t, recycled, out);
        }
        // Counted in cubes for cube arrays, not faces; the view functions multiply by six where
        // the view needs it.
        const u32 viewSlices = f.volume || f.array ? depth : 1;
        if (f.gpuRead) {
            native.srv = CreateShaderResourceView(self.m_device, native.resource, dimension, f.flags, viewFormat, 0,
                                                  mips, 0, viewSlices);
            // Not fatal: the texture is kept without a shader view, and users of its srv must
            // expect null.
            if (!native.srv) tqLogInfo("GpuDevice", "CreateShaderResourceView failure for %s\n", shown);
        }
        if (f.depth) {
            // Read-only depth views need feature level 11. Both the flag and the bool are cleared,
            // so the view and the stored record agree that the surface is writable.
            if (self.m_caps.featureLevel < u32(GpuFeatureLevel::Model5_0) && f.readOnly) {
                tqLogError("GpuDevice", "Read-only DS is not supported on this feature level, ignoring request!\n");
                f.flags &= ~u32(TextureFlags::ReadOnly);
                f.readOnly = false;
            }
            tqAssertMsg(!f.volume, "!isVolume");
            native.dsv = CreateDepthStencilView(self.m_device, native.resource, dimension, f.flags, depthFormat, 0, 0,
                                                viewSlices, f.readOnly);
        }
        // Depth, colour and unordered-access views cover mip 0 alone, whereas the shader view
        // spans the chain.
        if (f.target)
            native.rtv = CreateRenderTargetView(self.m_device, native.resource, dimension, f.flags, viewFormat, 0, 0,
                                                viewSlices);
        if (f.uav)
            native.uav = CreateUnorderedAccessView(self.m_device, native.resource, dimension, f.flags, viewFormat, 0, 0,
                                                   viewSlices);
    }
    // Initial contents decide first: a render target created with data starts in state 1, not 3.
    const u32 state = (data || (flags & TextureFlags::Initialised)) ? 1u : f.target ? 3u : f.depth ? 4u : 1u;
    u32 memory = 0;
    if (!glue) {
        memory = EstimateTextureMemory(width, height, depth, mips, BitsPerPixel(format), f.uav || f.target || f.depth);
        // The same amount and tag go into the record below, so releasing the texture takes off
        // what was added here.
        self.CountMemory(memory, info.tag);
        tqAssertMsg(s64(self.m_memoryUsage) >= 0, "self.m_memoryUsage >= 0");
    }
    t->Assign(native, 0, state, u32(format), f.flags, width, height, depth, mips, memory, info);
    return Finish(self, t, out, callback);
}

// --- Creation from DDS data ---------------------------------------------

TextureId GpuDeviceD11::CreateTexture(TextureId* out, const GpuResourceInfo& infoIn, const void* data, u32 size,
                                      u32 flags, TextureId recycle) {
    tqPROFILE_ZONE("GpuDevice_CreateTextureDDS");
    GpuResourceInfo info = infoIn;
    if (!info.name) info.name = "Unknown";
    if (out) *out = TextureId();
    if (!tqVerifyMsg(data && size, "vram && size")) {
        tqLogError("GpuDevice", "Texture %s: no data\n", info.name);
        return TextureId();
    }
    const bool recycled = recycle.IsValid();
    // A recycled texture given a name without characters keeps its old name and tag. A null name
    // has become "Unknown" above and does not inherit.
    if (recycled && m_textures.IsValidId(recycle.Value()) && !info.name[0]) info = m_textures[recycle.Value()].info;
    NativeTextureStore* t = TakeRecord(*this, recycle, nullptr);
    if (!t) return TextureId();

    ID3D11Resource* resource = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    const std::size_t limit = GetMaxTextureSize();
    // Wrapped so that both attempts differ in the size limit alone; each writes to the same
    // resource and view.
    const auto load = [&](std::size_t maxSize) {
        return DirectX::CreateDDSTextureFromMemoryEx(m_device, static_cast<const u8*>(data), size, maxSize,
                                                     D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0, false,
                                                     &resource, &view);
    };
    HRESULT hr = load(limit);
    // A second try without our own limit, for files that cannot be loaded under it. It is skipped
    // when the first try already had none.
    if (FAILED(hr) && limit != 0) hr = load(0);
    // Running out of memory is a failed creation and returns an invalid id. Other errors go on
    // below and produce a valid id with a null texture.
    if (hr == E_OUTOFMEMORY) {
        tqLogError("GpuDevice", "E_OUTOFMEMORY\n");
        return Refuse(*this, t, recycled, out);
    }
    NativeTexture native{};
    u32 width = 0, height = 0, depth = 0, mips = 0;
    // Stays in force when the load failed or the file's format has no engine counterpart.
    TextureFormat format = FromD3D(DXGI_FORMAT_B8G8R8A8_UNORM);
    flags |= kGpuReadBits;
    if (FAILED(hr)) {
        // Damaged files are outside data: reported, and the id stays as a
        // null texture so its users draw the placeholder.
        tqLogWarn("GpuDevice", "Failed to create texture - corrupt texture data for '%s' ?\n",
                  infoIn.name ? infoIn.name : "<null>");
        tqLogWarn("GpuDevice", "%s\n", HResultText(hr));
    } else {
        // The references made by the loader pass to the record through Assign; nothing here
        // releases them.
        native.resource = resource;
        native.srv = view;
        D3D11_SHADER_RESOURCE_VIEW_DESC v{};
        view->GetDesc(&v);
        // A cube array matches this test and the next one, so it gets both flags.
        if (v.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBE ||
            v.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
            flags |= TextureFlags::Cube;
        if (v.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE1DARRAY ||
            v.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DARRAY ||
            v.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY ||
            v.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
            flags |= TextureFlags::Array;
        DXGI_FORMAT kit = DXGI_FORMAT_UNKNOWN;
        // Sizes are read from the resource and not from the file, because the loader drops the top
        // mips to meet the limit: a 4096 texture under a limit of 2048 is recorded as 2048.
        switch (DimensionOf(resource)) {
            case D3D11_RESOURCE_DIMENSION_TEXTURE1D: {
                D3D11_TEXTURE1D_DESC d{};
                static_cast<ID3D11Texture1D*>(resource)->GetDesc(&d);
                width = d.Width, height = 1, depth = d.ArraySize, mips = d.MipLevels, kit = d.Format;
                break;
            }
            case D3D11_RESOURCE_DIMENSION_TEXTURE2D: {
                D3D11_TEXTURE2D_DESC d{};
                static_cast<ID3D11Texture2D*>(resource)->GetDesc(&d);
                // For a 2D texture depth is the raw array size, which counts faces: a single cube
                // is recorded with 6.
                width = d.Width, height = d.Height, depth = d.ArraySize, mips = d.MipLevels, kit = d.Format;
                break;
            }
            // The loader creates 1D, 2D or 3D textures, so what is left here is a volume.
            default: {
                D3D11_TEXTURE3D_DESC d{};
                static_cast<ID3D11Texture3D*>(resource)->GetDesc(&d);
                width = d.Width, height = d.Height, depth = d.Depth, mips = d.MipLevels, kit = d.Format;
                flags |= TextureFlags::Volume;
                break;
            }
        }
        if (mips >= 2) flags |= TextureFlags::MipMapped;
        if (!TryFromD3D(kit, &format))
            tqLogError("GpuDevice", "Texture %s: the file's format %u has no engine format; BGRA8 assumed\n", info.name,
                       u32(kit));
    }
    u32 memory = 0;
    // A failed load has no resource, so it adds nothing to the memory total and its record stores
    // 0.
    if (native.resource) {
        memory = EstimateTextureMemory(width, height, depth, mips, BitsPerPixel(format), false);
        CountMemory(memory, info.tag);
        tqAssertMsg(s64(m_memoryUsage) >= 0, "self.m_memoryUsage >= 0");
    }
    // Reached after a failed load too: the record then has a name and flags but no objects and a
    // size of 0, and IsTextureNull returns true for it.
    t->Assign(native, 0, 1, u32(format), flags, width, height, depth, mips, memory, info);
    // No callback is passed on; the two callers that have one call it themselves.
    return Finish(*this, t, out, nullptr);
}

namespace {

// A background creation: what it needs, on the engine heap until it has run.
struct DdsJob {
    GpuDeviceD11* device;
    GpuResourceInfo info;
    // Only the pointer is kept, so the caller's data must stay readable until the job has run.
    const void* data;
    u32 size;
    u32 flags;
    TextureId id;
    TextureCreatedCallback callback;
};

// Runs on the pool. It rebuilds the reserved id in place, tells the caller, and then settles any
// release that came in meanwhile, in that order.
void RunDdsJob(void* data, ::tavik::internal::ThreadId*) {
    tqPROFILE_ZONE("GpuDevice_CreateTexture_DDS_Job");
    auto* job = static_cast<DdsJob*>(data);
    GpuDeviceD11& device = *job->device;
    tqAssertMsg(job->id.IsValid(), "a.id");
    const TextureId id2 = device.CreateTexture(nullptr, job->info, job->data, job->size, job->flags, job->id);
    // Out of memory leaves the id a null texture: the caller is told all the same.
    tqAssertMsg(!id2.IsValid() || id2 == job->id, "id2 == a.id");
    {
        tqPROFILE_ZONE("UserCallback");
        // Read back by id, so the callback sees what the record really holds, including an empty
        // one after a failure.
        const TextureInfo info = device.GetTextureInfo(job->id);
        job->callback.function(job->callback.userData, &info, job->id);
    }
    // Released while the job ran: the release the caller asked for happens now.
    u32& state = device.m_textures[job->id.Value()].job;
    // The mark is 0 for no job, 1 for a pending job and 2 for a release asked for meanwhile. One
    // atomic exchange reads the request and ends the job's claim, so no release can slip in
    // between. Coming after the callback, it also catches a release made inside it.
    if (std::atomic_ref<u32>(state).exchange(0) == 2) device.ReleaseTexture(job->id);
    AlignedFree(job);
}

}  // namespace

// Picks one of three routes: without a callback the texture is made at once; with a callback but
// no pool it is made at once and then reported; with both, a job does the work and the id is
// returned early.
TextureId GpuDevice::CreateTexture(TextureId* out, const GpuResourceInfo& info, const void*, const void* data, u32 size,
                                   bool, u32 flags, TextureId recycle, const TextureCreatedCallback* callback) {
    auto& self = Impl(this);
    if (!callback || !callback->function) return self.CreateTexture(out, info, data, size, flags, recycle);
    if (!self.m_pool) {
        const TextureId id = self.CreateTexture(out, info, data, size, flags, recycle);
        tqPROFILE_ZONE("UserCallback");
        const TextureInfo texture = GetTextureInfo(id);
        // Called even when creation failed; the id is then invalid and the description empty.
        callback->function(callback->userData, &texture, id);
        return id;
    }
    // A new id starts as a null texture, so the caller can already hand it to draw items. A
    // recycled id keeps its present contents until the job rebuilds it.
    const TextureId id = recycle.IsValid() ? recycle : CreateNullTexture();
    if (out) *out = id;
    if (!tqVerifyMsg(id.IsValid(), "id")) return TextureId();
    // The id stays reserved for the job: a release meanwhile waits for it.
    std::atomic_ref<u32>(self.m_textures[id.Value()].job).store(1);
    auto* job = static_cast<DdsJob*>(AlignedMalloc(sizeof(DdsJob), 8, memory_tags::kGX));
    *job = {&self, info, data, size, flags, id, *callback};
    // Must be the last step: a worker can start at once, so the job's fields and the pending mark
    // have to be in place first.
    self.m_pool->PushJob({&RunDdsJob, job});
    return id;
}

// --- Null textures and aliases -------------------------------------------

TextureId GpuDevice::CreateNullTexture(TextureId recycle) {
    // Gives an id that is valid but has no resource, which is what a background load reserves
    // before its job runs.
    auto& self = Impl(this);
    NativeTextureStore* t = nullptr;
    if (recycle.IsValid()) {
        if (!tqVerifyMsg(self.m_textures.IsValidId(recycle.Value()), "self.m_textures.IsValidId(recycle)") ||
            !tqVerifyMsg(recycle != self.m_backBuffer, "recycle != back buffer"))
            return TextureId();
        t = &self.m_textures[recycle.Value()];
    } else {
        t = self.m_textures.Alloc(NativeTextureStore::Fresh());
        if (!t) {
            tqAssertMsg(false, "false");
            tqLogError("GpuDevice", "Maximum texture allocations reached\n");
            return TextureId();
        }
    }
    t->flags = TextureFlags::Recyclable;
    // The same index-plus-one rule as in Finish.
    return TextureId(static_cast<u16>(self.m_textures.Index(t) + 1));
}

// Makes a second texture over the source's storage, with its own views, format, and range of mips
// and slices. No texels are copied, so writes through one are seen through the other.
TextureId GpuDevice::CreateTextureAlias(TextureId* out, const GpuResourceInfo& infoIn, TextureId source, u32 firstSlice,
                                        u32 firstMip, u32 flags, u32 width, u32 height, u32 sliceCount, u32 mipCount,
                                        TextureFormat format, TextureId recycle) {
    auto& self = Impl(this);
    if (out) *out = TextureId();
    if (!tqVerifyMsg(self.m_textures.IsValidId(source.Value()), "self.m_textures.IsValidId(source)"))
        return TextureId();
    // A copy of the record's fields, which carries no reference of its own to the objects.
    const NativeTextureStore src = self.m_textures[source.Value()];
    if (!src.resource) {
        tqLogError("GpuDevice", "Alias %s of a texture without a resource\n", infoIn.name ? infoIn.name : "<unnamed>");
        return TextureId();
    }
    GpuResourceInfo info = infoIn;
    NativeTextureStore* t = nullptr;
    if (recycle.IsValid() &&
        tqVerifyMsg(self.m_textures.IsValidId(recycle.Value()), "self.m_textures.IsValidId(recycle)") &&
        tqVerifyMsg(recycle != self.m_backBuffer, "recycle != back buffer")) {
        NativeTextureStore& old = self.m_textures[recycle.Value()];
        // An alias without a name takes over the name and tag of the record it replaces. This must
        // happen before that record is released.
        if (!(info.name && info.name[0])) info = old.info;
        if (!(old.flags & TextureFlags::Recyclable)) tqLogWarn("GpuDevice", "%s", kTextureRecycleWarning);
        if (old.resource) {
            tqAssertMsg(old.flags & TextureFlags::Alias, "native->flags & TextureFlags::Alias");
            self.ReleaseTextureRecord(old);
            t = &old;
        }
    }
    if (!t) {
        t = self.m_textures.Alloc(NativeTextureStore::Fresh());
        if (!t) {
            tqAssertMsg(false, "false");
            tqLogError("GpuDevice", "%s", kPoolFull);
            return TextureId();
        }
    }
    // The alias owns this reference and drops it on release, so source and alias can be released
    // in either order.
    src.resource->AddRef();
    NativeTexture native{};
    native.resource = src.resource;

    const bool isDepth = IsDepthFormat(format);
    Decoded f = Decode(flags, isDepth);
    Check(!f.target || !f.readOnly, "!isTarget || !readOnly", "Render targets can't be read only");
    // Zero means one here, for mips and slices alike, not the full chain that CreateTexture gives
    // for 0.
    if (mipCount == 0) mipCount = 1;
    if (sliceCount == 0) sliceCount = 1;
    // Keeps the range inside the source's chain. With 8 source mips, first 6 and count 4 become 6
    // and 2, while first 9 becomes 7 with a count of 1.
    if (firstMip + mipCount > src.mipCount) {
        if (firstMip >= src.mipCount) {
            tqLogError("GpuDevice", "startMip >= source mip count\n");
            // The test for 0 keeps the subtraction from going below zero.
            firstMip = src.mipCount ? src.mipCount - 1u : 0u;
            mipCount = 1;
        } else {
            tqLogError("GpuDevice", "startMip + mipLevels > source mip count\n");
            mipCount = src.mipCount - firstMip;
        }
    }
    // Starts from the alias's own flags and adds what the source's layout demands. A cube opened
    // without the Cube flag becomes an array of faces, so firstSlice 3 with sliceCount 1 addresses
    // its fourth face.
    u32 viewFlags = f.flags;
    if ((src.flags & TextureFlags::Array) || ((src.flags & TextureFlags::Cube) && !f.cube))
        viewFlags |= TextureFlags::Array;
    else if (src.flags & TextureFlags::Volume)
        viewFlags |= TextureFlags::Volume;
    // Multisampled views follow the source's samples.
    viewFlags = (viewFlags & ~u32(TextureFlags::Msaa8x)) | (src.flags & TextureFlags::Msaa8x);
    // Taken from the real resource, since a view must match the dimension the texture was created
    // with.
    const D3D11_RESOURCE_DIMENSION dimension = DimensionOf(src.resource);
    const DXGI_FORMAT viewFormat = ToD3D(format, true, false);
    if (f.gpuRead)
        native.srv = CreateShaderResourceView(self.m_device, native.resource, dimension, viewFlags, viewFormat,
                                              firstMip, mipCount, firstSlice, sliceCount);
    if (isDepth) {
        if (self.m_caps.featureLevel < u32(GpuFeatureLevel::Model5_0) && f.readOnly) {
            tqLogError("GpuDevice", "Read-only DS is not supported on this feature level, ignoring request!\n");
            // Both places are changed: the record is filled from viewFlags, while the depth view
            // is made from f.readOnly.
            viewFlags &= ~u32(TextureFlags::ReadOnly);
            f.readOnly = false;
        }
        tqAssertMsg(!(viewFlags & TextureFlags::Volume), "!isVolume");
        native.dsv = CreateDepthStencilView(self.m_device, native.resource, dimension, viewFlags,
                                            ToD3D(format, false, true), firstMip, firstSlice, sliceCount, f.readOnly);
    }
    if (f.target)
        native.rtv = CreateRenderTargetView(self.m_device, native.resource, dimension, viewFlags, viewFormat, firstMip,
                                            firstSlice, sliceCount);
    if (f.uav)
        native.uav = CreateUnorderedAccessView(self.m_device, native.resource, dimension, viewFlags, viewFormat,
                                               firstMip, firstSlice, sliceCount);
    // The caller passes the size at mip 0; the record keeps the size at the alias's first mip, at
    // least 1. With 256x4 and firstMip 3 that is 32x1.
    const u32 w = (width >> firstMip) ? (width >> firstMip) : 1;
    const u32 h = (height >> firstMip) ? (height >> firstMip) : 1;
    u32 d = sliceCount;
    // A volume loses depth with each mip as well, while array slices keep their count.
    if (viewFlags & TextureFlags::Volume) d = (sliceCount >> firstMip) ? (sliceCount >> firstMip) : 1;
    // Memory is given as 0 because the storage is already counted under the source; counting it
    // again would inflate the total.
    t->Assign(native, source.Value(), src.state, u32(format), viewFlags | TextureFlags::Alias, w, h, d, mipCount, 0,
              info);
    return Finish(self, t, out, nullptr);
}

// --- Release and queries --------------------------------------------------

void GpuDevice::ReleaseTexture(TextureId id) {
    // An invalid id is ignored without a message, so callers need not test for one first.
    if (!id.IsValid()) return;
    auto& self = Impl(this);
    // Catches an id whose record is already gone, which is how a second release shows up once the
    // first has finished.
    if (!self.m_textures.IsValidId(id.Value())) {
        tqAssertMsg(false, "self.m_textures.IsValidId(release)");
        tqLogError("Assert", "ReleaseTexture passed invalid texture ID. Double release?\n");
        return;
    }
    if (id == self.m_backBuffer) {
        // The device keeps the back buffer; its holder only hands it back.
        tqVerifyMsg(self.m_backBufferHandedOut.SetIfEqual(0, 1), "texture id is live");
        return;
    }
    NativeTextureStore& t = self.m_textures[id.Value()];
    // A background creation still owns it: the job releases it when done.
    u32 owned = 1;
    // Succeeds only while a job is pending. It leaves a note for the job, which then calls this
    // function again; if the mark is 0, the exchange fails and the release goes on here.
    if (std::atomic_ref<u32>(t.job).compare_exchange_strong(owned, 2)) return;
    // Without a resource there is nothing the GPU could still be using, so the id is given back at
    // once.
    if (!t.resource) {
        self.FreeTexture(id);
        return;
    }
    // Command lists in flight may still name it: the id and its objects go
    // once the next frame has started.
    if (!tqVerifyMsg(std::atomic_ref<u32>(t.releaseQueued).exchange(1) == 0, "texture id is live")) return;
    // Counts releases still waiting; FreeTexture takes one off when the queued task reaches it.
    ++self.m_queuedTextureReleases;
    self.PushResourceTask(DeferredTextureRelease::New(id));
}

// An id without a record is reported and answered as null, so callers treat it like a texture they
// cannot sample.
bool GpuDevice::IsTextureNull(TextureId id) {
    auto& self = Impl(this);
    if (!self.m_textures.IsValidId(id.Value())) {
        tqAssertMsg(false, "self.m_textures.IsValidId(id)");
        tqLogError("Assert", "IsTextureNull passed invalid texture ID\n");
        return true;
    }
    return self.m_textures[id.Value()].resource == nullptr;
}

TextureInfo GpuDevice::GetTextureInfo(TextureId id) {
    auto& self = Impl(this);
    // Unlike IsTextureNull, this gives no error for a bad id. Creation without a pool relies on
    // that when it describes a failed texture to the callback.
    if (!id.IsValid() || !self.m_textures.IsValidId(id.Value())) return TextureInfo{};
    return InfoOf(self.m_textures[id.Value()]);
}

}  // namespace tavik::gx
