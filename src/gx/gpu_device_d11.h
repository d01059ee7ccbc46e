#pragma once
// The GPU device over the Direct3D 11 kit.
#include "d3d11/d3d11.h"
#include "gpuvendor/amd_ags.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_pool.h"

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

// The texture pool's record.
struct NativeTextureStore {
    ID3D11Texture2D* resource;  // with TextureFlags::BackBuffer, the swap chain's buffer
    u32 flags;                  // TextureFlags
    u32 memorySize;             // estimated bytes, counted in the GPU memory tag and the usage
    const char* name;           // interned
};

// The buffer pool's record.
struct GxBuffer {
    ID3D11Buffer* gpu;
    u32 size;
    u32 memorySize;
    const char* name;  // interned
};

// A constant buffer; the pool's entries point at these, from the engine heap.
struct ConstantBufferD11 {
    ID3D11Buffer* buffer;
    u32 bytes;
    u32 mapFlags;      // usage as created
    const char* name;  // interned
};

using TexturePool = RecordPool<NativeTextureStore>;
using BufferPool = RecordPool<GxBuffer>;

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

    // The id of a new texture record holding resource (its reference taken
    // over); 0 when the pool is full (logged, the reference released).
    TextureId AddTexture(ID3D11Texture2D* resource, const char* name, u32 flags, u32 memorySize);
    // Gives back what a released constant buffer held.
    void ReleaseConstantBufferRecord(ConstantBufferD11* cb);
    // Counts bytes in the GPU memory tag and the usage estimate; negative
    // when given back.
    void CountMemory(s64 bytes);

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

    // Each pool has its own lock; lookups take none (gpu_pool.h).
    TexturePool m_textures;
    BufferPool m_buffers;
    LockedPool<ConstantBufferD11*> m_constantBuffers;
};

// The GpuFeatureLevel of a kit level: 11_1 and above count as 0x52.
u32 ToGpuFeatureLevel(D3D_FEATURE_LEVEL level);

}  // namespace gx
}  // namespace tavik
