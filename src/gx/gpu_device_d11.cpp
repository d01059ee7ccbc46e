#include "gx/gpu_device_d11.h"

#include <atomic>

#include "gx/dxgi_common.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/service_life.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/asset_layers.h"

namespace tavik::gx {

static_assert(Format::RGBA16Float == u32(DXGI_FORMAT_R16G16B16A16_FLOAT) &&
              Format::RGB10A2 == u32(DXGI_FORMAT_R10G10B10A2_UNORM) &&
              Format::RGBA8 == u32(DXGI_FORMAT_R8G8B8A8_UNORM) &&
              Format::RGBA8Srgb == u32(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB) &&
              Format::D24S8 == u32(DXGI_FORMAT_D24_UNORM_S8_UINT) && Format::R8 == u32(DXGI_FORMAT_R8_UNORM) &&
              Format::BC1 == u32(DXGI_FORMAT_BC1_UNORM) && Format::BC3 == u32(DXGI_FORMAT_BC3_UNORM) &&
              Format::BGRA8 == u32(DXGI_FORMAT_B8G8R8A8_UNORM));

namespace {

GpuDeviceD11& Impl(GpuDevice* d) { return *static_cast<GpuDeviceD11*>(d); }
const GpuDeviceD11& Impl(const GpuDevice* d) { return *static_cast<const GpuDeviceD11*>(d); }

}  // namespace

GpuDeviceD11::GpuDeviceD11(Scope& scope, const GpuDeviceConfig& config, const GpuDeviceCreation& creation)
    : m_device(creation.device),
      m_swapChain(creation.swapChain),
      m_immediate(*this, creation.immediate, 0, ContextType::Graphics),
      m_caps(creation.caps),
      // GpuDeviceConfig::Validate has brought the capacities within 1..0x3FFF.
      m_textures(scope, config.maxTextures),
      m_buffers(scope, config.maxBuffers),
      m_constantBuffers(scope),
      m_resourceTasks(scope, config.maxDeferredResourceTasks) {
    const std::span<const char* const> layers = AssetLayersForFeatureLevel(m_caps.featureLevel);
    m_assetLayers = ArrayView<const char* const>(layers.data(), u32(layers.size()));
    m_swapChain->GetDesc(&m_swapDesc);
    FinishCreation(config, creation);
    internal::ReportServiceLife("GpuDevice", this, true);
}

GpuDeviceD11::~GpuDeviceD11() {
    internal::ReportServiceLife("GpuDevice", this, false);
    BeginShutdown();
    // Releases still queued run now, each frame's in turn.
    while (!ExecuteResourceTasks()) ++m_frame;
    // Whatever is still held is a leak of its owner; the kit's objects are
    // given back all the same.
    const u32 live = m_textures.Count() + m_buffers.Count() + m_constantBuffers.Count();
    tqAssertMsg(live == 0, "m_live == 0");
    m_textures.ForEachUsed([this](u32 id, NativeTextureStore& t) {
        tqLogError("GpuDevice", "Leak detected with ID %u (%s)\n", id, t.name);
        CountMemory(-s64(t.memorySize));
        if (t.resource) t.resource->Release();
        t.resource = nullptr;
    });
    m_buffers.ForEachUsed([this](u32 id, GxBuffer& b) {
        tqLogError("GpuDevice", "Leak detected with ID %u (%s)\n", id, b.info.name);
        GxBuffer::ImmediateRelease(b, this);
    });
    for (u32 id = 1; id <= m_constantBuffers.Capacity(); ++id) {
        ConstantBufferD11* cb = nullptr;
        if (!m_constantBuffers.Take(id, &cb)) continue;
        tqLogError("GpuDevice", "Leak detected with ID %u (constant buffer)\n", id);
        ReleaseConstantBufferRecord(cb);
    }
    EndShutdown();
}

TextureId GpuDeviceD11::AddTexture(ID3D11Texture2D* resource, const char* name, u32 flags, u32 memorySize) {
    NativeTextureStore* t = m_textures.Alloc({resource, flags, memorySize, name, 0, nullptr});
    if (!t) {
        tqLogError("GpuDevice", "Maximum texture allocations reached - check device creation parameters (%s)\n", name);
        resource->Release();
        return TextureId();
    }
    CountMemory(memorySize);
    return TextureId(static_cast<u16>(m_textures.Index(t) + 1));
}

void GpuDeviceD11::CountMemory(s64 bytes, GpuMemoryTag tag) {
    if (tag && bytes >= 0)
        Internal_AddTagUsage(tag, u64(bytes));
    else if (tag)
        Internal_SubTagUsage(tag, u64(-bytes));
    m_memoryUsage += bytes;
}

TextureId GpuDevice::CreateTexture(const char* name, u32 flags, u32 width, u32 height, u32 depth, u32 mips,
                                   GpuFormat format, ArrayView<const TextureData> data) {
    auto& self = Impl(this);
    const char* shown = name ? name : "";
    if (flags & TextureFlags::BackBuffer) {
        const DXGI_MODE_DESC& mode = self.m_swapDesc.BufferDesc;
        if (width != mode.Width || height != mode.Height || format != mode.Format || depth != 1 || mips != 1 ||
            data.Size() != 0) {
            tqLogError("GpuDevice", "Back buffer %s does not match the swap chain (%ux%u format %u)\n", shown,
                       mode.Width, mode.Height, mode.Format);
            return TextureId();
        }
        void* surface = nullptr;
        const HRESULT hr = self.m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, &surface);
        if (hr != S_OK) {
            tqLogError("GpuDevice", "GetBuffer failed for %s (0x%08lx)\n", shown, static_cast<unsigned long>(hr));
            return TextureId();
        }
        return self.AddTexture(static_cast<ID3D11Texture2D*>(surface), InternName(shown), flags, 0);
    }
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = mips;
    desc.ArraySize = depth;
    desc.Format = DXGI_FORMAT(format);
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = ((flags & TextureFlags::RenderTarget) ? UINT(D3D11_BIND_RENDER_TARGET) : 0u) |
                     ((flags & TextureFlags::ShaderResource) ? UINT(D3D11_BIND_SHADER_RESOURCE) : 0u) |
                     ((flags & TextureFlags::DepthStencil) ? UINT(D3D11_BIND_DEPTH_STENCIL) : 0u);
    // The kit reads one entry per subresource: fewer would be read past.
    if (data.Size() != 0 && (mips == 0 || u64(data.Size()) != u64(mips) * depth)) {
        tqLogError("GpuDevice", "Texture %s: %u data entries for %u mips x %u slices\n", shown, data.Size(), mips,
                   depth);
        return TextureId();
    }
    D3D11_SUBRESOURCE_DATA init[16 * 8];
    if (data.Size() > std::size(init)) {
        tqLogError("GpuDevice", "Texture %s: too many data entries (%u)\n", shown, data.Size());
        return TextureId();
    }
    for (u32 i = 0; i < data.Size(); ++i) init[i] = {data[i].bytes, data[i].rowPitch, 0};
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = self.m_device->CreateTexture2D(&desc, data.Size() ? init : nullptr, &texture);
    if (hr != S_OK) {
        tqLogError("GpuDevice", "CreateTexture2D failed for %s (0x%08lx)\n", shown, static_cast<unsigned long>(hr));
        return TextureId();
    }
    const u32 estimate = EstimateTextureMemory(width, height, depth, mips, BitsPerPixel(desc.Format), false);
    return self.AddTexture(texture, InternName(shown), flags, estimate);
}

void GpuDevice::ReleaseTexture(TextureId id) {
    auto& self = Impl(this);
    // Command lists in flight may still name it: the id and its objects go
    // once the next frame has started.
    if (!tqVerifyMsg(self.m_textures.IsValidId(id.Value()), "texture id is live")) return;
    u32& queued = self.m_textures[id.Value()].releaseQueued;
    if (!tqVerifyMsg(std::atomic_ref<u32>(queued).exchange(1) == 0, "texture id is live")) return;
    ++self.m_queuedTextureReleases;
    self.PushResourceTask(DeferredTextureRelease::New(id));
}

GpuContext* GpuDevice::GetImmediateContext() { return &Impl(this).m_immediate; }
u32 GpuDevice::GetBackBufferWidth() const { return Impl(this).m_swapDesc.BufferDesc.Width; }
u32 GpuDevice::GetBackBufferHeight() const { return Impl(this).m_swapDesc.BufferDesc.Height; }
GpuFormat GpuDevice::GetSwapChainFormat() const { return Impl(this).m_swapDesc.BufferDesc.Format; }
ArrayView<const char* const> GpuDevice::GetAssetLayers() const { return Impl(this).m_assetLayers; }
const GpuCapabilities& GpuDevice::GetCapabilities() const { return Impl(this).m_caps; }
const char* GpuDevice::GetAdapterDescription() const { return Impl(this).m_adapterName; }
s64 GpuDevice::GetMemoryUsage() const { return Impl(this).m_memoryUsage; }

u32 GpuDevice::NumLiveIds() const {
    const auto& self = Impl(this);
    return self.m_textures.Count() + self.m_buffers.Count() + self.m_constantBuffers.Count() - self.m_ownIds -
           u32(int(self.m_queuedTextureReleases));
}

}  // namespace tavik::gx
