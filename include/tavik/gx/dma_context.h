#pragma once
// Command contexts of the GPU device. The immediate context belongs to the
// GPU thread (the one that created the device); deferred graphics contexts
// are acquired by workers, recorded, finished, and handed to the GPU thread
// to submit (GpuDevice::AcquireDeferredContext, Submit, AbortContext).
#include "tavik/core/types.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik::gx {

class GpuDevice;

enum class ContextType : u16 { Dma = 0, Compute = 1, Graphics = 2 };

struct RenderPass;
struct ClearCommand;

// Compiled draw items to submit, in order: count entries, stride bytes
// apart, each starting with a pointer to a DrawItem (null entries are
// skipped). Usually a sorted DrawItemKey array: entries = &keys[0].item,
// stride 16.
struct DrawList {
    u32 count = 0;
    u32 stride = 0;
    const void* entries = nullptr;
};

// The same for compiled DispatchItems.
struct DispatchList {
    u32 count = 0;
    u32 stride = 0;
    const void* entries = nullptr;
};

// The "GpuContext" channel's INFO lines, one per submitted pass; off at
// start, since a line per pass and frame is I/O on the frame's path.
bool SubmitLoggingEnabled();
void SetSubmitLoggingEnabled(bool enabled);

// What a submission may wait on; this device never waits, so only the empty
// fence is handed around.
struct GpuFence {
    u64 value = 0;
    bool IsEmpty() const { return value == 0; }
};

// The caller's hold on one mapping. Clear (by the matching Unmap) before
// it is destroyed.
struct ResourceLock {
    ResourceLock() = default;
    ~ResourceLock();
    ResourceLock(const ResourceLock&) = delete;
    ResourceLock& operator=(const ResourceLock&) = delete;

    void* data = nullptr;  // first mapped byte; null when not mapped
    u32 size = 0;
    u32 offset = 0;  // always 0 here
    MapMode mode = MapMode::Read;
    s32 dbg = 0;  // 1 for a constant-buffer lock
    bool mapped = false;
    GpuResourceInfo info;  // buffer mappings
};

// A texel position and an area of a texture, for region copies.
struct CopyPoint {
    u32 x, y, z;
};
struct CopyArea {
    CopyPoint min, max;
};

class DmaContext {
public:
    // Ends recording: a deferred graphics context makes its command list;
    // the immediate context checks that something was drawn. Graphics
    // contexts only.
    void Finish();

    // CPU transfers, graphics contexts only, on the context's owner thread.
    // A buffer mapped several times on one context is mapped natively once,
    // all in one mode; size 0 maps the whole buffer. lock.data stays null
    // when the mapping fails.
    void Map(ResourceLock& lock, MapMode mode, BufferId id, u32 size = 0);
    void Unmap(ResourceLock& lock, BufferId id);
    // Constant buffers are mapped as their CPU copy; Unmap, Update and
    // Synchronize upload the whole copy.
    void Map(ResourceLock& lock, MapMode mode, ConstantBufferId id);
    void Unmap(ResourceLock& lock, ConstantBufferId id);
    void Update(ConstantBufferId id, const void* data, u32 size);
    void Synchronize(ConstantBufferId id);
    // Reads back a texture made with CpuRead; null data and zeros otherwise.
    void Map(ResourceLock& lock, TextureId id, void** data, u32* width, u32* height, u32* rowPitch);
    void Unmap(ResourceLock& lock, TextureId id);
    // Whole resources (a multisampled texture is resolved), one source
    // subresource into the destination's first, or an area (null: all of
    // subresource 0) to an origin, clipped to both textures.
    void Copy(ResourceId dst, ResourceId src);
    void Copy(ResourceId dst, ResourceId src, u32 srcSubresource);
    void Copy(ResourceId dst, const CopyPoint& dstOrigin, ResourceId src, const CopyArea* srcArea);
    // The hidden counter of an append or counter buffer into byte 0 of dst.
    void CopyCounter(BufferId dst, BufferId src);

protected:
    DmaContext() = default;
    ~DmaContext() = default;
    DmaContext(const DmaContext&) = delete;
    DmaContext& operator=(const DmaContext&) = delete;
};

class ComputeContext : public DmaContext {
public:
    // Graphics contexts only (reported and skipped on others). The bits of
    // each channel through the unordered-access view; a texture without one
    // is reported and left alone.
    void ClearTexture(TextureId id, const u32 (&values)[4]);
    // Through the unordered-access view, else the render-target view, else
    // the depth-stencil view (values[0] as depth, stencil 0); a texture
    // with none is left alone.
    void ClearTexture(TextureId id, const float (&values)[4]);
    // Through the buffer's unordered-access view (reported when it has none).
    void ClearBuffer(BufferId id, const u32 (&values)[4]);

protected:
    ComputeContext() = default;
    ~ComputeContext() = default;
};

class GpuContext : public ComputeContext {
public:
    using DmaContext::Update;
    // Rewrites the first items of a live list (a count other than the
    // list's is logged) and forgets the context's bound lists.
    void Update(ResourceListId id, u32 count, const ResourceId* ids);

    // Pass submission, on the context's owner thread. Binds the pass's
    // targets, clears them as clear says (null: keep everything) and draws
    // the items in order. Items compiled for another pass state are logged
    // and drawn; with an empty list and no clear nothing is bound.
    void Submit(const RenderPass& pass, DrawList list, const ClearCommand* clear = nullptr);
    // Binds and clears the pass's targets only.
    void SubmitClear(const RenderPass& pass, const ClearCommand& clear);
    // Runs the dispatch items with the pass's read-write targets; a pass
    // without them is reported and nothing runs.
    void SubmitCompute(const RenderPass& pass, DispatchList list);
    // Unbinds every render target, then fills the mip chains of the
    // textures made MipMapped (others are skipped silently) from their
    // first mip. The compute path (compute true, flag non-zero) is not
    // supported on this device: reported, nothing generated.
    void GenerateMips(TextureId id, bool compute = false);
    void GenerateMips(u32 count, const TextureId* ids, u32 flag);

    // The device that made this context, for objects created while recording.
    GpuDevice& Device();

protected:
    GpuContext() = default;
    ~GpuContext() = default;
};

}  // namespace tavik::gx
