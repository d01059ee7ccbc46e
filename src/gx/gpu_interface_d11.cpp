#include "d3d11/d3d11.h"
#include "gx/dxgi_common.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/service_life.h"
#include "tavik/gx/gpu_interface.h"

namespace tavik::gx {

class GpuInterfaceD11 final : public GpuInterface {
public:
    explicit GpuInterfaceD11(bool extensions) {
        // No vendor driver library exists for the headless kit.
        if (extensions) tqLogInfo("GpuDevice", "GPU vendor extensions are not available\n");
        internal::ReportServiceLife("GpuInterface", this, true);
    }
    ~GpuInterfaceD11() { internal::ReportServiceLife("GpuInterface", this, false); }

    bool m_extensions = false;
};

namespace {

// The first limit the configuration breaks, or null.
const char* CheckConfig(const GpuDeviceConfig& c) {
    if (c.maxShaderPacks > 4) return "maxShaderPacks";
    if (c.maxStreamFormatPacks > 7) return "maxStreamFormatPacks";
    if (c.frameLatency > 3) return "frameLatency";
    if (c.multiGpuFrameLatency > 3) return "multiGpuFrameLatency";
    if (c.numDeferredContexts > 7) return "numDeferredContexts";
    if (c.numComputeContexts > 1) return "numComputeContexts";
    if (c.minFeatureLevel > c.maxFeatureLevel) return "minFeatureLevel";
    return nullptr;
}

}  // namespace

GpuInterface* GpuInterface::New(Scope& scope, OsWindow&, bool extensions) {
    return scope.New<GpuInterfaceD11>(extensions);
}

bool GpuInterface::HasVendorExtensions() const { return static_cast<const GpuInterfaceD11*>(this)->m_extensions; }

GpuDevice* GpuInterface::CreateDevice(Scope& scope, OsWindow& window, const GpuDeviceConfig& config) {
    if (const char* broken = CheckConfig(config)) {
        tqLogError("GpuDevice", "Invalid GPU device configuration: %s\n", broken);
        return nullptr;
    }
    // The levels to try, best first.
    D3D_FEATURE_LEVEL levels[8];
    UINT numLevels = 0;
    for (u32 level = config.maxFeatureLevel + 1; level-- > config.minFeatureLevel && numLevels < 8;)
        if (const D3D_FEATURE_LEVEL kit = KitFeatureLevel(level)) levels[numLevels++] = kit;
    if (numLevels == 0) {
        tqLogError("GpuDevice", "No feature level between 0x%x and 0x%x\n", config.minFeatureLevel,
                   config.maxFeatureLevel);
        return nullptr;
    }
    // No adapter (no factory): the kit's default hardware adapter.
    s32 adapterIndex = -1;
    IDXGIAdapter1* adapter = config.reference ? nullptr : SelectAdapter(&window, config, &adapterIndex);

    DXGI_SWAP_CHAIN_DESC sc{};
    sc.BufferDesc.Width = u32(window.GetWidth() > 0 ? window.GetWidth() : 0);
    sc.BufferDesc.Height = u32(window.GetHeight() > 0 ? window.GetHeight() : 0);
    sc.BufferDesc.RefreshRate = {0, 1};
    sc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sc.SampleDesc = {1, 0};
    sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sc.BufferCount = 2;
    sc.OutputWindow = &window;
    sc.Windowed = config.fullScreenWindow == nullptr;
    sc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;

    const UINT flags = config.debug ? UINT(D3D11_CREATE_DEVICE_DEBUG) : 0u;
    const D3D_DRIVER_TYPE driver = config.reference ? D3D_DRIVER_TYPE_REFERENCE : D3D_DRIVER_TYPE_HARDWARE;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* immediate = nullptr;
    D3D_FEATURE_LEVEL chosen{};
    const HRESULT hr =
        D3D11CreateDeviceAndSwapChain(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : driver, nullptr, flags, levels,
                                      numLevels, D3D11_SDK_VERSION, &sc, &swapChain, &device, &chosen, &immediate);
    if (adapter) adapter->Release();
    if (hr != S_OK) {
        tqLogError("GpuDevice", "D3D11CreateDeviceAndSwapChain failed (0x%08lx), window %ux%u\n",
                   static_cast<unsigned long>(hr), sc.BufferDesc.Width, sc.BufferDesc.Height);
        return nullptr;
    }
    tqLogInfo("GpuDevice", "Device created: feature level %x, %ux%u\n", u32(chosen), sc.BufferDesc.Width,
              sc.BufferDesc.Height);
    return scope.New<GpuDeviceD11>(scope, config, device, swapChain, immediate);
}

}  // namespace tavik::gx
