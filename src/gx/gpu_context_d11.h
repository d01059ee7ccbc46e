#pragma once
// The device's contexts over the Direct3D 11 kit: the immediate context and
// the pool of deferred graphics, compute and copy contexts.
#include "d3d11/d3d11.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_ids.h"
#include "tavik/rde/vector.h"

namespace tavik::gx {

class GpuDeviceD11;
class FrameProfilerD11;

// Which resources a recording touched and how (written by the recording
// operations). Open addressing; a key of kEmpty or more is a free slot.
struct ResourceUsageTable {
    static constexpr u32 kSize = 256;
    static constexpr u32 kEmpty = 0xFFFFFFFE;
    void Clear();
    // False when the table is full.
    bool Add(u32 resource, u32 access);

    u32 keys[kSize];
    u32 access[kSize];
};

// The submission counters, in the order the device's statistics copy them.
struct GpuContextCounters {
    u32 triCount, lineCount, pointCount, vertCount, drawCount, texturesCount, constantsCount, samplersCount,
        renderTargetsCount, vertexBuffersCount, indexBufferCount, inputAssemblerCount, shaderCount, rasterCount,
        depthTestCount, blendCount, cbUpdateCount;

    GpuContextCounters& operator+=(const GpuContextCounters& o);
};
static_assert(sizeof(GpuContextCounters) == 17 * 4);

// The read-write resource lists a pass (or a compute submission) provides:
// the layout of RenderPass::RwTargets, kept per context.
using RwTargetsCache = RenderPass::RwTargets;

// What the compute stage last bound: the compute context's whole cache, and
// the compute half of a graphics context's. A reset cache means nothing is
// bound. Id arrays are 16-byte aligned for vector compares.
struct ComputeCache {
    static constexpr u32 kCbSlots = 14;
    static constexpr u32 kSrvRegisters = 32;
    static constexpr u32 kUavRegisters = 8;
    static constexpr u32 kSamplerSlots = 8;
    void Reset();
    // Forgets the bound resource lists (their items changed).
    void ForgetResourceLists();

    alignas(16) u16 cbIds[16];
    alignas(16) u16 samplerIds[8];
    alignas(16) u16 resListIds[8];
    alignas(16) u16 rwResListIds[8];
    const ComputeBinding* currentComputeShader;
    ID3D11ComputeShader* shader;
    ID3D11Buffer* cbStaging[kCbSlots];
    ID3D11SamplerState* samplerStaging[kSamplerSlots];
    ID3D11ShaderResourceView* srvStaging[kSrvRegisters];
    ID3D11UnorderedAccessView* uavStaging[kUavRegisters];
    // The compute submission's read-write targets (CopyRwTargets).
    RwTargetsCache rwTargets;
    // A program or binding fault: the next dispatch is skipped.
    bool skipDispatch;
};

// What a graphics context last bound; a reset cache means nothing is bound.
struct GraphicsCache {
    static constexpr u32 kStages = 5;  // ShaderStage order: pixel, vertex, hull, domain, geometry
    static constexpr u32 kCbSlots = 14;
    static constexpr u32 kSrvRegisters = 32;
    static constexpr u32 kUavRegisters = 8;
    static constexpr u32 kSamplerSlots = 8;
    static constexpr u32 kTargets = 8;
    static constexpr u32 kStreams = 16;

    void Reset();
    // Forgets the bound resource lists, graphics and compute.
    void ForgetResourceLists();

    // Id arrays last bound, compact in slot order; 16-byte compares.
    alignas(16) u16 cbIds[16];
    alignas(16) u16 samplerIds[8];
    alignas(16) u16 resListIds[8];
    alignas(16) u16 rwResListIds[8];

    u64 lastHeader;      // DrawStateIndex of the last item
    u16 lastScissor[4];  // left, top, right, bottom
    const ShaderBinding* currentGraphicsShader;
    bool hasTessOrGs;  // the bound program has hull, domain or geometry shaders
    ID3D11PixelShader* ps;
    ID3D11VertexShader* vs;
    ID3D11HullShader* hs;
    ID3D11DomainShader* ds;
    ID3D11GeometryShader* gs;

    ID3D11DepthStencilState* depthStencil;
    u64 depthStencilKey;  // (state address & ~3) << 6 | stencil reference; 0 when forgotten
    float depthBoundsMin, depthBoundsMax;
    ID3D11RasterizerState* raster;
    u32 topology;       // 7 bits; 0 undefined
    u32 inputLayout;    // input-layout id
    u32 layoutBuffers;  // vertex + instance buffers of the bound layout
    u32 indexBuffer;    // id | 32-bit indices << 31
    u32 ibCount;        // indices in the bound index buffer
    struct VertexBufferCache {
        ID3D11Buffer* buffers[kStreams];
        u32 strides[kStreams];
        u32 offsets[kStreams];
        u32 sizes[kStreams];
    } vbCache;
    u8 numVertexStreams, numInstanceStreams;
    u32 numInstances;

    // Staging: the kit object last set per slot or register.
    ID3D11Buffer* cbStaging[kCbSlots];
    ID3D11SamplerState* samplerStaging[kSamplerSlots];
    ID3D11ShaderResourceView* srvStaging[kSrvRegisters];
    ID3D11UnorderedAccessView* uavStaging[kUavRegisters];

    // Render targets (Submit_RenderTargets).
    ID3D11RenderTargetView* renderTargets[kTargets];
    u32 numRenderTargets;
    ID3D11Resource* depthResource;
    ID3D11DepthStencilView* depthView;
    bool readOnlyDepth;
    u8 clearFlags;  // the clear command's flag byte at the last binding
    RwTargetsCache rwTargets;

    // Compute submission on this context bound compute views; the next
    // render-target binding unbinds them.
    bool computeBindingsActive;
    ComputeCache compute;
};

// The part every context shares. The Direct3D context is held here for all
// three kinds.
class BaseContextD11 : public GpuContext {
public:
    BaseContextD11(GpuDeviceD11& owner, ID3D11DeviceContext* context, u16 id, ContextType type);
    ~BaseContextD11();

    // Reports (IsGpuThreadCurrent()) when the calling worker is not the owner.
    void ValidateThread() const;
    bool IsThreadCurrent() const;
    void SetOwnerToCurrentThread();
    // Recording operations call this when they emit GPU work (the has-work
    // flag of draws, dispatches and clears).
    void MarkWork() { workRecorded = true; }
    // Releases what m_pendingReleases holds, in order, and empties it
    // (keeping its capacity). Called once the context's work is submitted
    // or thrown away: at present and when the context is aborted.
    void ReleasePendingResources();

    u32 m_ownerMask;  // one worker bit: the only thread that may use the context
    GpuDeviceD11* m_owner;
    u16 id;
    u16 ctxType;  // ContextType
    u32 recordingCount = 0;
    ResourceUsageTable usage;
    ID3D11CommandList* finishedCmdList = nullptr;
    bool finished = false;
    bool workRecorded = false;
    bool emptyFrameLogged = false;  // the immediate context's last frame was empty and said so
    bool anyFrameRendered = false;  // start-up's frames before the first draw are empty by design
    bool frameSkipped = false;      // this frame is left undrawn on purpose (GpuDevice::SkipFrame)
    // Resources the recorded work still uses; their owner queues them here
    // rather than releasing them at once. Owner thread only.
    rde::vector<ResourceId> m_pendingReleases;
    // The name of the last debug marker, for submission messages; stays
    // across cache resets until the next marker.
    const char* lastMarker = nullptr;
    const char* LastMarker() const { return lastMarker ? lastMarker : ""; }
    // Faults submission has reported, so content that repeats one every
    // frame logs it once (keys, oldest overwritten first).
    struct Reports {
        static constexpr u32 kSize = 64;
        u64 keys[kSize] = {};
        u32 next = 0;
    } reports;
    FrameProfilerD11* activeProfiler = nullptr;
    FrameProfilerD11* pendingProfiler = nullptr;
    ID3D11DeviceContext* context;
};

class GpuContextD11 final : public BaseContextD11 {
public:
    using BaseContextD11::BaseContextD11;
    // Forgets every binding, clears the Direct3D state.
    void ResetCache();
    // Recording counter + 1, cache reset, counters zeroed.
    void StartRecording();

    GraphicsCache cache;
    GpuContextCounters counters{};
};

class ComputeContextD11 final : public BaseContextD11 {
public:
    using BaseContextD11::BaseContextD11;
    void ResetCache();

    ComputeCache cache;
};

class DmaContextD11 final : public BaseContextD11 {
public:
    using BaseContextD11::BaseContextD11;
};

// The pools of deferred contexts; index i of a pool is slot i of its array.
class DeferredContexts {
public:
    static constexpr u32 kMaxGraphics = 8;

    DeferredContexts(GpuDeviceD11& owner, u32 graphics, u32 dma, u32 compute);
    ~DeferredContexts();
    DeferredContexts(const DeferredContexts&) = delete;
    DeferredContexts& operator=(const DeferredContexts&) = delete;

    // A free graphics slot; -1 when none.
    s32 TakeGraphics();
    // The slot of ctx in its kind's array and gives it back; false when the
    // context is not one of the pool's.
    bool Return(BaseContextD11& ctx);

    struct IdPool {
        u8 free[kMaxGraphics];
        u32 freeCount = 0;
        u32 capacity = 0;
    };

    Futex m_lock;  // guards the id pools only
    IdPool m_deferredGraphicsIds, m_deferredDmaIds, m_deferredComputeIds;
    GpuContextD11* m_graphics[kMaxGraphics] = {};
    DmaContextD11* m_dma[1] = {};
    ComputeContextD11* m_compute[1] = {};
    u32 m_memory = 0;  // bytes counted in the device's usage

private:
    GpuDeviceD11& m_device;
};

}  // namespace tavik::gx
