#pragma once
// Command contexts of the GPU device. The immediate context belongs to the
// GPU thread (the one that created the device); deferred graphics contexts
// are acquired by workers, recorded, finished, and handed to the GPU thread
// to submit (GpuDevice::AcquireDeferredContext, Submit, AbortContext).
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik::gx {

enum class ContextType : u16 { Dma = 0, Compute = 1, Graphics = 2 };

// What a submission may wait on; this device never waits, so only the empty
// fence is handed around.
struct GpuFence {
    u64 value = 0;
    bool IsEmpty() const { return value == 0; }
};

class DmaContext {
public:
    // Ends recording: a deferred graphics context makes its command list;
    // the immediate context checks that something was drawn. Graphics
    // contexts only.
    void Finish();

protected:
    DmaContext() = default;
    ~DmaContext() = default;
    DmaContext(const DmaContext&) = delete;
    DmaContext& operator=(const DmaContext&) = delete;
};

class ComputeContext : public DmaContext {
protected:
    ComputeContext() = default;
    ~ComputeContext() = default;
};

class GpuContext : public ComputeContext {
public:
    // Rewrites the first items of a live list (a count other than the
    // list's is logged) and forgets the context's bound lists.
    void Update(ResourceListId id, u32 count, const ResourceId* ids);

protected:
    GpuContext() = default;
    ~GpuContext() = default;
};

}  // namespace tavik::gx
