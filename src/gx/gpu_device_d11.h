#pragma once
// The GPU device over the Direct3D 11 kit.
#include "d3d11/d3d11.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/dma_context.h"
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

class GpuDeviceD11 final : public GpuDevice {
public:
    // Takes over the kit's references.
    GpuDeviceD11(Scope& scope, const GpuDeviceConfig& config, ID3D11Device* device, IDXGISwapChain* swapChain,
                 ID3D11DeviceContext* immediate);
    ~GpuDeviceD11();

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

// The engine's feature-level number of a kit level, and back.
u32 EngineFeatureLevel(D3D_FEATURE_LEVEL level);
D3D_FEATURE_LEVEL KitFeatureLevel(u32 level);

}  // namespace gx
}  // namespace tavik
