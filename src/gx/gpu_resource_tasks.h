#pragma once
// Resource tasks: work the GPU thread runs once a frame, after the frame in
// which it was queued, so command lists still in flight never lose the
// objects they name. Any thread pushes; the GPU thread runs the due ones
// (GpuDeviceD11::ExecuteResourceTasks).
#include "d3d11/d3d11.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik::gx {

class GpuDeviceD11;

// The header every task starts with. Records come from the engine heap and
// are freed by their own function.
struct DeferredResourceTask {
    void (*fn)(DeferredResourceTask* task, GpuDeviceD11& device);
    u32 frame;  // first device frame in which the task may run
};

// Releases up to 8 native objects, one reference each.
struct DeferredResourceRelease : DeferredResourceTask {
    u32 resourceCount;
    IUnknown* release[8];
    // A ninth object goes to a record chained behind this one, run with it.
    DeferredResourceRelease* next;

    static DeferredResourceRelease* New();
    void AddResourceToFree(IUnknown* object);
    static void Run(DeferredResourceTask* task, GpuDeviceD11& device);
};

// Releases one texture id with its native objects and memory.
struct DeferredTextureRelease : DeferredResourceTask {
    TextureId release;

    static DeferredTextureRelease* New(TextureId id);
    static void Run(DeferredResourceTask* task, GpuDeviceD11& device);
};

}  // namespace tavik::gx
