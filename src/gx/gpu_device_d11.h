#pragma once
// The GPU device over the Direct3D 11 kit.
#include "d3d11/d3d11.h"
#include "gpuvendor/amd_ags.h"
#include "gx/gpu_context_d11.h"
#include "gx/gpu_resource_tasks.h"
#include "gx/gpu_shaders_d11.h"
#include "gx/gpu_states_d11.h"
#include "gx/gpu_stream_formats_d11.h"
#include "gx/gpu_timing_d11.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_pool.h"

namespace tavik {

class OsWindow;

namespace gx {

struct ResourceListImpl;
struct StateGroup;
struct PassState;

// A texture's native objects: the resource and the views its flags ask for.
struct NativeTexture {
    ID3D11Resource* resource;  // null for null and middleware textures
    ID3D11ShaderResourceView* srv;
    ID3D11RenderTargetView* rtv;
    ID3D11DepthStencilView* dsv;
    ID3D11UnorderedAccessView* uav;
};

// The texture pool's record (gpu_textures_d11.cpp).
struct NativeTextureStore : NativeTexture {
    static constexpr u32 kNameBytes = 64;  // longer names are cut

    u32 format;  // TextureFormat; all ones once released
    u32 flags;   // TextureFlags as stored
    u16 width, height, depth, mipCount;
    u32 memorySize;  // counted in the info's tag and the usage; 0 for aliases, null and middleware textures
    u16 generation;  // bumped whenever the native objects go
    u16 aliasOf;     // the texture whose resource an alias views
    u32 state;       // 1 initialised, 3 render target, 4 depth target
    u32 spare;
    char name[kNameBytes];
    GpuResourceInfo info;
    u32 releaseQueued;  // set once by ReleaseTexture, so a second release is caught
    u32 job;            // 1 while a background creation owns it, 2 when released meanwhile

    // A fresh record: no native objects, Recyclable, "<Uninitialized>".
    static NativeTextureStore Fresh();
    void Assign(const NativeTexture& native, u16 alias, u32 state, u32 format, u32 flags, u32 width, u32 height,
                u32 depth, u32 mips, u32 memory, const GpuResourceInfo& info);
    void SetName(const char* text);
    // Lets go of the native objects (a middleware record only forgets them).
    void Release();
};

// A context's map of one buffer (contexts index it by their id).
struct BufferContextState {
    void* mapped = nullptr;
    u32 mapReferenceCount = 0;
    s32 mapMode = -1;
};

// The buffer pool's record: a kit buffer with the views its binds ask for,
// or (bindFlags 0) a CPU block that never reaches the GPU; null buffers
// hold neither.
struct GxBuffer {
    void* gpu = nullptr;  // ID3D11Buffer, or the CPU block
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11UnorderedAccessView* uav = nullptr;
    u32 size = 0;
    u32 bindFlags = 0;  // BufferBindFlags as created
    u32 mapFlags = 0;   // UsageFlags after the defaults
    u32 memorySize = 0;
    BufferViewFormat format;
    BufferContextState ctxState[10];
    GpuResourceInfo info = {"", {}};

    ID3D11Buffer* Native() const { return bindFlags ? static_cast<ID3D11Buffer*>(gpu) : nullptr; }
    // Gives back the storage, views and (with a device) the memory count.
    static void ImmediateRelease(GxBuffer& record, GpuDeviceD11* device);
};

// A constant buffer: one 16-byte-aligned block, the CPU copy (the
// authoritative contents) 16 bytes in. Shader packs embed the same layout
// (ConstantBufferNative) marked magicFlag_InPlaceHeader.
struct ConstantBufferD11 {
    ID3D11Buffer* buffer;
    u32 bytes;  // size rounded up to 16
    u32 mapFlags;

    u32 Bytes() const { return bytes; }
    u8* Shadow() { return reinterpret_cast<u8*>(this) + 16; }
};
static_assert(sizeof(ConstantBufferD11) == 16 && sizeof(ConstantBufferNative) == 16);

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

    // The default state group (depth test and write, back-face culling, no
    // blending) and the default pass state made from it; freed at teardown.
    void MakeDefaultStates();
    void FreeDefaultStates();

    // Logs and frees the lists still held at teardown (resource_list_d11.cpp).
    void ReleaseLeakedResourceLists();
    // Gives back what a released constant buffer held.
    void ReleaseConstantBufferRecord(ConstantBufferD11* cb);
    // Counts bytes in a GPU memory tag (none: only the estimate) and the
    // usage estimate; negative when given back.
    void CountMemory(s64 bytes, GpuMemoryTag tag);
    void CountMemory(s64 bytes) { CountMemory(bytes, memory_tags::gpu::kGX); }

    // Any thread. Never runs before the next frame; a full queue is fatal.
    void PushResourceTask(DeferredResourceTask* task);
    // GPU thread: runs the due tasks in queue order; true when none is left.
    bool ExecuteResourceTasks();
    // Frees a texture's memory count, native objects and id (its release task).
    void FreeTexture(TextureId id);
    // Uncounts a record's memory and lets go of its native objects.
    void ReleaseTextureRecord(NativeTextureStore& t);
    // DDS data into a new record or recycle's; 0 when out of memory (a
    // recycled record stays as a null texture), a null texture's id for
    // damaged data.
    TextureId CreateTexture(TextureId* out, const GpuResourceInfo& info, const void* data, u32 size, u32 flags,
                            TextureId recycle);
    using GpuDevice::CreateTexture;
    // The back buffer's record (id 1), attached to the swap chain's buffer.
    void MakeBackBufferRecord();

    // Present, frame start and resizing (gpu_present_d11.cpp).
    void NextFrame();
    // Resizes the swap chain's buffers with the back buffer let go of
    // everywhere, and takes the new buffer back; false when the kit refuses
    // (logged; the old size stays).
    bool ResizeSwapChain(u32 bufferCount, u32 width, u32 height, DXGI_FORMAT format, u32 flags);
    // Takes buffer 0 of the swap chain into the back buffer's record, makes
    // its render-target view and counts its memory; Detach lets go of them.
    void AttachBackBuffer();
    void DetachBackBuffer();
    // Exchanges the resources and views of two textures of the same
    // description; false (nothing exchanged) when they differ.
    bool SwapTextures(TextureId a, TextureId b);

    // State-object ids (gpu_states_d11.cpp): any thread, no lock. 0 when a
    // table is full or the kit refused the object.
    u32 GetBlendId(const GxD3D11_BLEND_DESC& desc);
    u32 GetDepthStencilId(const GxD3D11_DEPTH_STENCIL_DESC& desc);
    u32 GetRasterId(const RasterDesc& desc);
    u16 GetSamplerId(const SamplerDesc& desc);
    // The entries of ids; null (reported) for 0 and ids no entry has.
    const NativeBlend* GetBlend(u32 id) const;
    const NativeDepthStencil* GetDepthStencil(u32 id) const;
    const NativeRaster* GetRaster(u32 id) const;
    ID3D11SamplerState* GetSampler(u32 id) const;

    ID3D11Device* m_device;
    IDXGISwapChain* m_swapChain;
    GpuContextD11 m_immediate;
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
    TextureId m_backBuffer;           // the swap chain's buffer, id 1
    Atomic m_backBufferHandedOut;     // CreateTexture has given out m_backBuffer
    TextureId m_missing, m_missing2;  // "Error/Missing", "Error/Missing2"
    JobPool* m_pool = nullptr;        // background texture creation
    u32 m_ownIds = 0;                 // ids the device holds itself
    Atomic64 m_memoryUsage;           // bytes, estimated
    u32 m_videoMemory[4] = {};
    const char* m_adapterName = nullptr;
    ArrayView<const char* const> m_assetLayers;
    DXGI_SWAP_CHAIN_DESC m_swapDesc;

    // Time spent in the kit's Present while the start-up timer is set.
    double m_presentTime = 0.0;
    u32 m_presents = 0;

    DeferredContexts* m_deferred = nullptr;
    GpuEventPool* m_events = nullptr;
    FrameProfilerD11* m_profiler = nullptr;
    GpuContextCounters m_stats{};  // the immediate context's, copied at each present

    // Each pool has its own lock; lookups take none (gpu_pool.h).
    TexturePool m_textures;
    BufferPool m_buffers;
    LockedPool<ConstantBufferD11*> m_constantBuffers;
    LockedPool<ResourceListImpl*> m_resourceLists;

    // What passes and pass states fall back on; null until the state
    // caches make the default group.
    const StateGroup* m_defaultStateGroup = nullptr;
    const PassState* m_defaultPassState = nullptr;

    // Advanced by every present; resource tasks wait on it.
    Atomic m_frame;
    Atomic m_queuedTextureReleases;  // released by their holders, freed next frame
    FifoMpmc<DeferredResourceTask*> m_resourceTasks;
    StateCachesD11 m_states;
    StreamAssemblerPoolD11 m_streams;
    ShaderPackPool m_shaderPacks;
};

// Views of a texture resource of the given dimension, chosen by the Cube,
// Array and MSAA bits of flags (first and count are slices, of cubes for
// cube arrays); null when the format is UNKNOWN (not for unordered access)
// or the kit refuses (logged).
ID3D11ShaderResourceView* CreateShaderResourceView(ID3D11Device* device, ID3D11Resource* resource,
                                                   D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                                   u32 mip, u32 mips, u32 first, u32 count);
ID3D11RenderTargetView* CreateRenderTargetView(ID3D11Device* device, ID3D11Resource* resource,
                                               D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                               u32 mip, u32 first, u32 count);
ID3D11DepthStencilView* CreateDepthStencilView(ID3D11Device* device, ID3D11Resource* resource,
                                               D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                               u32 mip, u32 first, u32 count, bool readOnly);
ID3D11UnorderedAccessView* CreateUnorderedAccessView(ID3D11Device* device, ID3D11Resource* resource,
                                                     D3D11_RESOURCE_DIMENSION dimension, u32 flags, DXGI_FORMAT format,
                                                     u32 mip, u32 first, u32 count);

// The GpuFeatureLevel of a kit level: 11_1 and above count as 0x52.
u32 ToGpuFeatureLevel(D3D_FEATURE_LEVEL level);

// Every GpuDevice of this build is a GpuDeviceD11.
inline GpuDeviceD11& Impl(GpuDevice* d) { return *static_cast<GpuDeviceD11*>(d); }
inline const GpuDeviceD11& Impl(const GpuDevice* d) { return *static_cast<const GpuDeviceD11*>(d); }

}  // namespace gx
}  // namespace tavik
