#include "gx/gpu_device_d11.h"

#include <atomic>

#include "gx/dxgi_common.h"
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

std::atomic<const Timer*> s_startupTimer{nullptr};

GpuDeviceD11& Impl(GpuDevice* d) { return *static_cast<GpuDeviceD11*>(d); }
const GpuDeviceD11& Impl(const GpuDevice* d) { return *static_cast<const GpuDeviceD11*>(d); }

}  // namespace

DmaContextD11::~DmaContextD11() {
    if (m_context) m_context->Release();
}

void DmaContext::Finish() {
    auto& self = *static_cast<DmaContextD11*>(this);
    self.m_context->Flush();
    ++self.m_finished;
}

u32 DmaContext::NumFinished() const { return static_cast<const DmaContextD11*>(this)->m_finished; }

GpuDeviceD11::GpuDeviceD11(Scope& scope, const GpuDeviceConfig& config, const GpuDeviceCreation& creation)
    : m_device(creation.device),
      m_swapChain(creation.swapChain),
      m_immediate(creation.immediate),
      m_caps(creation.caps),
      // GpuDeviceConfig::Validate has brought the capacities within 1..0x3FFF.
      m_textures(scope, config.maxTextures),
      m_buffers(scope, config.maxBuffers),
      m_constantBuffers(scope),
      m_resourceTasks(scope, config.maxDeferredResourceTasks) {
    m_pool = config.pool;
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
        ReleaseTextureRecord(t);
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

void GpuDeviceD11::CountMemory(s64 bytes, GpuMemoryTag tag) {
    if (tag && bytes >= 0)
        Internal_AddTagUsage(tag, u64(bytes));
    else if (tag)
        Internal_SubTagUsage(tag, u64(-bytes));
    m_memoryUsage += bytes;
}

void SetStartupTimer(const Timer* timer) { s_startupTimer = timer; }

void GpuDevice::Present(bool* occluded) {
    auto& self = Impl(this);
    const HRESULT hr = self.m_swapChain->Present(0, 0);
    if (FAILED(hr)) tqLogError("GpuDevice", "Present failed (0x%08lx)\n", static_cast<unsigned long>(hr));
    if (occluded) *occluded = hr != S_OK;
    ++self.m_frame;
    self.ExecuteResourceTasks();

    const Timer* timer = s_startupTimer.load();
    if (!timer) {
        self.m_lastPresent = -1.0;
        return;
    }
    const double now = timer->Seconds();
    if (self.m_lastPresent >= 0.0) {
        self.m_presentTime += now - self.m_lastPresent;
        ++self.m_presents;
    }
    self.m_lastPresent = now;
    if (self.m_presentTime >= 1.0 || self.m_presents > 500) {
        const double perPresent = self.m_presentTime / self.m_presents;
        tqLogInfo("GameLoop", "Startup GPU rate: %dFPS / %dms\n", perPresent > 0.0 ? int(1.0 / perPresent + 0.5) : 0,
                  int(perPresent * 1000.0 + 0.5));
        self.m_presentTime = 0.0;
        self.m_presents = 0;
    }
}

bool GpuDevice::Resize(int width, int height) {
    auto& self = Impl(this);
    if (width <= 0 || height <= 0) return false;  // minimised: keep the buffers
    tqLogInfo("GpuDevice", "Resizing window\n");
    // The kit resizes only while nobody holds its buffer: the back buffer's
    // record lets go of it and takes the new one.
    NativeTextureStore& back = self.m_textures[self.m_backBuffer.Value()];
    if (back.rtv) back.rtv->Release();
    if (back.resource) back.resource->Release();
    back.rtv = nullptr;
    back.resource = nullptr;
    const HRESULT hr = self.m_swapChain->ResizeBuffers(0, u32(width), u32(height), DXGI_FORMAT_UNKNOWN, 0);
    if (FAILED(hr)) tqLogError("GpuDevice", "ResizeBuffers failed (0x%08lx)\n", static_cast<unsigned long>(hr));
    self.m_swapChain->GetDesc(&self.m_swapDesc);
    void* surface = nullptr;
    if (self.m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, &surface) == S_OK) {
        back.resource = static_cast<ID3D11Texture2D*>(surface);
        self.m_device->CreateRenderTargetView(back.resource, nullptr, &back.rtv);
    }
    back.width = static_cast<u16>(self.m_swapDesc.BufferDesc.Width);
    back.height = static_cast<u16>(self.m_swapDesc.BufferDesc.Height);
    return SUCCEEDED(hr);
}

bool GpuDevice::OnWindowResize(void* device, int width, int height) {
    if (!tqVerifyMsg(device, "device")) return false;
    static_cast<GpuDevice*>(device)->Resize(width, height);
    return false;
}

DmaContext* GpuDevice::GetImmediateContext() { return &Impl(this).m_immediate; }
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
           u32(int(self.m_queuedTextureReleases)) + u32(int(self.m_backBufferHandedOut));
}

}  // namespace tavik::gx
