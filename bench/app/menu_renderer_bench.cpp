// A frame of menu quads on the Direct3D 11 stand-in: 1,000 flat quads (25
// canvas calls and 25 plane calls of 20 quads) and 20 curved quads (4 calls
// of 5, bevelled: 70 cells each) written through the menu renderer
// into the primitive ring buffer, with one hologram constant set and the
// edit flushed. Reports µs per frame (the time column) and engine heap
// allocations per frame once warm.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../headless_gpu.h"
#include "../heap_blocks.h"
#include "../sample_content.h"
#include "gx/gpu_device_d11.h"
#include "render/menu_renderer.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

constexpr u32 kFlatCalls = 50;
constexpr u32 kQuadsPerCall = 20;
constexpr u32 kCurvedCalls = 4;
constexpr u32 kCurvedPerCall = 5;

// Setup runs once in the constructor and Frame then replays the same quads. An early return leaves
// menu null, so callers must check both error and menu before calling Frame.
struct MenuBench : bench::HeadlessGpu {
    MenuBench() : HeadlessGpu("menu bench") {
        if (!device || !AcquireContent()) return;
        ctx = device->GetImmediateContext();
        ring = scope.New<PrimitiveRingBuffer>();
        ring->Initialize(scope, *device);
        ring->SetLayerId(1);
        menu = scope.New<MenuRenderer>(ring);
        menu->Quads().shaders = gx::ShaderPackAsset(&content.storage);
        menu->InitializeGraphics(*device);
        gx::StateGroupWriter w;
        w.Begin(*device, &scope);
        w.SetBlend(gx::BlendDesc());
        material = menu->AddMaterial(*device, TextureId(), "hologram_menu_solid", w.End());
        // The constructor still runs to its end here. The benchmark has to stop on error, because
        // Frame casts material to u32 and -1 would become index 4294967295.
        if (material < 0) error = "no menu material";

        for (u32 i = 0; i < kQuadsPerCall; ++i) {
            const float x = float(90 * i);
            // Quads are 80 wide on a 90 step, so neighbours keep a gap of 10; the last (i = 19)
            // spans 1710 to 1790.
            flat.push_back({x, 100, x + 80, 180, 0, 0, 1, 1, 0xFFFFFFFFu});
        }
        for (u32 i = 0; i < kCurvedPerCall; ++i) {
            const float x = 1.2f * float(i);
            curved.push_back({x, 0, x + 1, 0.5f, 0, 0, 1, 1, 0xFFFFFFFFu});
        }
        camera.fovY = 1.0f;
        camera.aspect = 16.0f / 9.0f;
        // Points into flat's storage, so flat must not grow after this; a reallocation would leave
        // the pointer dangling. The same holds for curved below.
        plane.quads = {flat.data(), u32(flat.size())};
        plane.forward = {0, 0, 1, 0};
        plane.up = {0, 1, 0, 0};
        circle.quads = {curved.data(), u32(curved.size())};
        circle.radiusBase = 3;
        circle.radiusSecondary = 3;
    }
    ~MenuBench() {
        // The menu goes before the ring it was built on, and the content its shaders refer to goes
        // last. A non-null menu or ring implies a valid device, since the constructor returns
        // before creating them without one.
        if (menu) menu->DisposeGraphics(*device);
        if (ring) ring->DisposeGraphics(*device);
        content.Release();
    }

    bool AcquireContent() {
        if (content.Acquire(*device, "material.fxp")) return true;
        error = content.error;
        return false;
    }

    // Quads written this frame.
    u64 Frame(float time) {
        ring->BeginFrame(*ctx);
        menu->Materials().BeginEdit(*ctx);
        menu->Materials().AnimateEmissive(u32(material), time, 0, 1, 0.5f, 1, 0.5f, 1);
        for (u32 i = 0; i < kFlatCalls; ++i) {
            // Odd calls take the plane path and even ones the canvas path. On even i, i % 9 runs
            // 0, 2, 4, 6, 8, 1, 3, 5, 7 and repeats, so all nine values occur.
            if (i % 2)
                menu->AddQuad3D(material, plane, 0xFF);
            else
                menu->AddQuad2D(camera, material, {flat.data(), u32(flat.size())}, i % 9, 0xFF);
        }
        for (u32 i = 0; i < kCurvedCalls; ++i) menu->AddQuadsCurved3D(material, circle, 0.1f, 0.02f, 0.02f);
        u64 primitives = 0;
        for (const PrimitiveRingBuffer::Batch& b : ring->m_batches) primitives += b.primitiveCount;
        menu->FlushMaterials(*ctx);
        ring->EndFrame(*ctx);
        // Two triangles make one quad. A curved quad counts once per cell, so a full frame gives
        // 1000 + 20 * 70 = 2400, not 1020.
        return primitives / 2;
    }

    std::string error;
    bench::SampleContent content;
    gx::GpuContext* ctx = nullptr;
    PrimitiveRingBuffer* ring = nullptr;
    MenuRenderer* menu = nullptr;
    s32 material = -1;
    std::vector<MenuRendererQuad> flat;
    std::vector<MenuRendererQuad> curved;
    CameraData camera;
    MenuRenderer::Placement3D plane;
    MenuRenderer::CurvedPlacement circle;
};

void BM_MenuRendererFrame(benchmark::State& state) {
    MenuBench b;
    if (!b.error.empty() || !b.menu) {
        state.SkipWithError(b.error.empty() ? "no menu renderer" : b.error.c_str());
        return;
    }
    // Runs on through the warm, counted and timed loops, so the emissive animation gets a new time
    // each frame.
    float time = 0;
    // Warm: the batch list's storage, the material's first edit.
    for (u32 i = 0; i < 8; ++i) b.Frame(time += 0.016f);
    bench::HeapBlockCount counting;
    // Allocations are counted over a fixed number of frames outside the timed loop, so the figure
    // doesn't depend on the iteration count. A single allocation in the 20 frames shows as 0.05.
    constexpr u32 kCounted = 20;
    for (u32 i = 0; i < kCounted; ++i) b.Frame(time += 0.016f);
    const double heapBlocks = double(counting.Stop());

    u64 cells = 0;
    for (auto _ : state) cells += b.Frame(time += 0.016f);
    const double frames = double(state.iterations());
    state.counters["cells/frame"] = frames ? double(cells) / frames : 0;
    state.counters["heap allocs/frame"] = heapBlocks / kCounted;
}
BENCHMARK(BM_MenuRendererFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
