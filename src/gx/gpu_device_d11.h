#pragma once
// The GPU device over the Direct3D 11 kit.
#include "d3d11/d3d11.h"
#include "gpuvendor/amd_ags.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class OsWindow;

namespace gx {

class DmaContextD11 final : public DmaContext {
public:
    explicit DmaContextD11(ID3D11DeviceContext* context) : m_context(context) {}
    ~DmaContextD11();

    ID3D11DeviceContext* m_context;
    u32 m_finished = 0;
};

// What GpuInterface::CreateDevice hands the device it made.
struct GpuDeviceCreation {
    ID3D11Device* device;  // the kit's references, taken over
    ID3D11DeviceContext* immediate;
    IDXGISwapChain* swapChain;
    GpuCapabilities caps;
    u32 latency;  // frames the CPU may run ahead
    ArrayView<DisplayInfo> displays;
    AdapterInfo* adapter;  // the selected adapter's record (zeroed when none)
    u32 hdrMode;
    DisplayInfo* hdrDisplay;
    AGSContext* amd;  // set when the device was made through the AMD library
    bool nvidiaRegistered;
    u32 videoMemory[4];  // MiB: dedicated, budget, available for reservation, 0
    const char* adapterName;
};

class GpuDeviceD11 final : public GpuDevice {
public:
    GpuDeviceD11(Scope& scope, const GpuDeviceConfig& config, const GpuDeviceCreation& creation);
    ~GpuDeviceD11();

    // The parts of construction and teardown over the kit's device, swap
    // chain, debug layer and HDR display (gpu_device_create_d11.cpp).
    void FinishCreation(const GpuDeviceConfig& config, const GpuDeviceCreation& creation);
    void BeginShutdown();
    void EndShutdown();

    enum class Kind : u8 { Free, Texture, BackBuffer, Buffer, ConstantBuffer };
    struct Resource {
        IUnknown* object;
        const char* name;
        u64 gpuBytes;
        Kind kind;
        u32 nextFree;  // while free: the next free slot, or kNoSlot
    };
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;

    // The slot's id value (slot + 1); 0 when the table is full (logged).
    u32 AddResource(IUnknown* object, const char* name, u64 gpuBytes, Kind kind);
    void ReleaseResource(u32 idValue, Kind kind, const char* what);
    bool IsKind(const Resource& r, Kind kind) const {
        return r.kind == kind || (kind == Kind::Texture && r.kind == Kind::BackBuffer);
    }

    ID3D11Device* m_device;
    IDXGISwapChain* m_swapChain;
    DmaContextD11 m_immediate;
    GpuCapabilities m_caps;
    u32 m_latency = 1;
    ArrayView<DisplayInfo> m_displays;
    AdapterInfo* m_adapter = nullptr;
    u32 m_hdrMode = DisplayFlags::Sdr;
    DisplayInfo* m_hdrDisplay = nullptr;
    AGSContext* m_amd = nullptr;
    bool m_nvidiaRegistered = false;
    bool m_fullscreen = false;
    bool m_shuttingDown = false;
    bool m_hdrOutput = false;  // the HDR display took the mode
    ID3D11Debug* m_debug = nullptr;
    ID3D11InfoQueue* m_infoQueue = nullptr;
    TextureId m_missing, m_missing2;  // "Error/Missing", "Error/Missing2"
    u32 m_ownIds = 0;                 // ids the device holds itself
    Atomic64 m_memoryUsage;           // bytes, estimated
    u32 m_videoMemory[4] = {};
    const char* m_adapterName = nullptr;
    ArrayView<const char* const> m_assetLayers;
    DXGI_SWAP_CHAIN_DESC m_swapDesc;

    // Start-up rate, on the window thread.
    double m_lastPresent = -1.0;
    double m_presentTime = 0.0;
    u32 m_presents = 0;

    mutable Futex m_lock;  // the resource table
    Resource* m_resources;
    u32 m_capacity;
    u32 m_firstFree = kNoSlot;
    u32 m_used = 0;  // slots ever handed out
    u32 m_live = 0;
};

// The adapter to make the device on, with one reference for the caller, and
// its index; null and -1 when there is none.
IDXGIAdapter1* SelectAdapter(const GpuDeviceConfig& config, s32* index);

// The GpuFeatureLevel of a kit level: 11_1 and above count as 0x52.
u32 ToGpuFeatureLevel(D3D_FEATURE_LEVEL level);
// Bits per pixel of the formats the device creates textures in; 0 for others.
u32 BitsPerPixel(DXGI_FORMAT format);

}  // namespace gx
}  // namespace tavik
