#pragma once
// A headless window and the stand-in GPU device, in a 64 MiB scope of their
// own, for the GPU benchmarks.
#include <vector>

#include "tavik/core/alloc/stack.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_interface.h"

namespace tavik::bench {

struct HeadlessGpu {
    explicit HeadlessGpu(const char* name) : buffer(64u << 20), alloc(buffer.data(), buffer.size()), scope(alloc, name) {
        OsWindowParams params;
        params.width = 640;
        params.height = 360;
        params.title = name;
        params.system = WindowSystemKind::Headless;
        window = OsWindow::New(scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks());
        gpu = gx::GpuInterface::New(scope, *window, false);
        device = gpu ? gpu->CreateDevice(scope, *window, {}) : nullptr;
    }

    std::vector<u8> buffer;
    StackAlloc alloc;
    Scope scope;
    OsWindow* window = nullptr;
    gx::GpuInterface* gpu = nullptr;
    gx::GpuDevice* device = nullptr;
};

}  // namespace tavik::bench
