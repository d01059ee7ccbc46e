#pragma once
// The GPU device over the Direct3D 11 kit.
#include "d3d11/d3d11.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/dma_context.h"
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
    u32 memorySize;             // bytes counted in the GPU memory tag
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

class GpuDeviceD11 final : public GpuDevice {
public:
    // Takes over the kit's references.
    GpuDeviceD11(Scope& scope, const GpuDeviceConfig& config, ID3D11Device* device, IDXGISwapChain* swapChain,
                 ID3D11DeviceContext* immediate);
    ~GpuDeviceD11();

    // The id of a new texture record holding resource (its reference taken
    // over); 0 when the pool is full (logged, the reference released).
    TextureId AddTexture(ID3D11Texture2D* resource, const char* name, u32 flags, u32 memorySize);
    // Gives back what a released constant buffer held.
    void ReleaseConstantBufferRecord(ConstantBufferD11* cb);

    ID3D11Device* m_device;
    IDXGISwapChain* m_swapChain;
    DmaContextD11 m_immediate;
    GpuCapabilities m_caps;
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

// The engine's feature-level number of a kit level, and back.
u32 EngineFeatureLevel(D3D_FEATURE_LEVEL level);
D3D_FEATURE_LEVEL KitFeatureLevel(u32 level);

}  // namespace gx
}  // namespace tavik
