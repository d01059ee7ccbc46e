#pragma once
// The device's contexts over the Direct3D 11 kit: the immediate context and
// the pool of deferred graphics, compute and copy contexts.
#include "d3d11/d3d11.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_ids.h"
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

// What a graphics context last bound; a reset cache means nothing is bound.
struct GraphicsCache {
    static constexpr u32 kStages = 5;
    static constexpr u32 kTextures = 32;
    static constexpr u32 kSamplers = 16;
    static constexpr u32 kConstants = 14;
    static constexpr u32 kTargets = 8;

    void Reset();

    const void* shaders[kStages];
    const void* inputLayout;
    const void* vertexBuffers[8];
    u32 vertexStrides[8];
    const void* indexBuffer;
    const void* constants[kStages][kConstants];
    const void* textures[kStages][kTextures];
    const void* samplers[kStages][kSamplers];
    const void* targets[kTargets];
    const void* depthTarget;
    float viewport[6];
    s32 scissor[4];
    u16 blendId, depthStencilId, rasterId;
    u8 stencilRef;
    u8 flags;
    float blendFactor;  // -1 after a reset: any factor is new
    // Resource lists last bound, compact; zeroed when a list's items change.
    u16 resourceLists[8];
    u16 computeResourceLists[8];
};

// What the compute clears and dispatches last bound.
struct ComputeCache {
    static constexpr u32 kViews = 8;
    void Reset();

    const void* shader;
    const void* constants[14];
    const void* textures[32];
    const void* uavs[kViews];
    u16 resourceLists[8];  // as GraphicsCache::computeResourceLists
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
    // Recording operations call this when they emit GPU work.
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
    // Resources the recorded work still uses; their owner queues them here
    // rather than releasing them at once. Owner thread only.
    rde::vector<ResourceId> m_pendingReleases;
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

// Resolves the render targets bound on a context and unbinds them (draw
// submission grows it with multisampled targets).
void Submit_Resolve(BaseContextD11& ctx);

}  // namespace tavik::gx
