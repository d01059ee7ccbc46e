#pragma once
// A GPU buffer the CPU fills as a ring, one frame's allocations after the
// other. The byte ranges of the last three frames stay untouched, since the
// GPU may still read them; a request that would reach into them fails.
//
// Threads: one frame at a time, on the thread of the context that maps it.
#include "tavik/core/owner.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik {

namespace gx {
class GpuDevice;
class GpuContext;
}  // namespace gx

class RingBuffer {
public:
    // Buffer kinds: the bind flags of a vertex or a 16-bit index buffer.
    static constexpr u32 kVertexKind = 1;
    static constexpr u32 kIndexKind = 2;
    // GPU read and frequent CPU writes through mapping.
    static constexpr u32 kUsage = 20;

    struct Allocation {
        void* data = nullptr;  // null on failure
        u32 offset = 0;
        u32 size = 0;
    };
    // end is inclusive: end = begin - 1 for a frame that wrote nothing.
    struct Range {
        u32 begin = 0;
        u32 end = 0;
    };

    RingBuffer(gx::GpuDevice& device, const gx::GpuResourceInfo& info, u32 size, u32 kind);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Maps the whole buffer without overwrite for the frame.
    void BeginFrame(gx::GpuContext& context);
    // Same context as BeginFrame; unmaps and remembers the frame's range.
    void EndFrame(gx::GpuContext& context);
    // required bytes at a multiple of align (0: any offset). Fails (all
    // zero) when the ring holds no such space outside the protected frames;
    // a request of the ring's size or more is a programmer error and fails.
    Allocation Alloc(u32 required, u32 align);
    // Gives the buffer back to the device; the ring is unusable afterwards.
    void Release(gx::GpuDevice& device);

    BufferId Buffer() const { return m_buffer.Get(); }
    u32 Size() const { return m_size; }

    Range m_frameRanges[3];  // oldest first
    gx::ResourceLock m_lock;
    u32 m_size = 0;
    u32 m_frameBeginCursor = 0;
    u32 m_limit = 0;
    u32 m_cursor = 0;
    OwnId<BufferId> m_buffer;
    gx::GpuContext* m_dbgBegun = nullptr;
    // The protected frames lie between the cursor and the end: the space
    // ahead of the cursor ends at the limit.
    bool m_behindLimit = false;
};

}  // namespace tavik
