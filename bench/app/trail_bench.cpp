// The tyre-print trails of a full grid on the Direct3D 11 stand-in: 320
// trails whose rear wheels hold full rings (60 vertices, 56 triangles each)
// rewritten through UpdateBuffers, recompiled by CacheDrawItems and
// collected for two cameras every frame. Reports µs per frame and engine
// heap allocations per frame once warm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../headless_gpu.h"
#include "../heap_blocks.h"
#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "gx/gpu_device_d11.h"
#include "render/vehicle_trail_renderer.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/render_pass.h"

namespace tavik {
namespace {

// Builds 320 filled tyre trails on a headless device once, then runs the same frame over them
// again and again to find its cost. The constructor loads the content, sets up two stages and the
// renderer and fills the trails. Frame takes them through the renderer's three calls and returns
// the number of keys collected, and the benchmark uses it to warm up, to count heap blocks and to
// take the time. Setup can stop halfway, so error has to be checked before Frame runs, and the
// destructor releases only what was created.
constexpr u32 kTrails = 320;
constexpr u32 kCameras = 2;

struct TrailBench : bench::HeadlessGpu {
    TrailBench() : HeadlessGpu("trail bench") {
        // Leaving here keeps renderer null and error filled, which the benchmark checks. A text
        // that LoadContent wrote is kept.
        if (!device || !LoadContent()) {
            if (error.empty()) error = "no device";
            return;
        }
        target = device->CreateTexture(nullptr, {"bench target"}, gx::TextureFlags::RenderTarget, 8, 8, 1, 1,
                                       gx::TextureFormat::RGBA8);
        passWriter.Begin(*device, scope);
        // The trails' stage and one they do not draw in.
        for (u32 pass = 0; pass < 2; ++pass) {
            // The stage's index is also its mask bit: pass 0 sets bit 0 and pass 1 sets bit 1, so
            // both masks end as 0b11, matching the cameras' stageMask below.
            pipe.stages.push_back({pass, passWriter.Create("bench stage", pass, nullptr, target, TextureId()), 0});
            pipe.stageMask |= gx::StageMask(1) << pass;
            pipe.passMask |= 1u << pass;
        }
        cameraConstants = device->CreateConstantBuffer({"bench camera"}, nullptr, 256, gx::UsageFlags::GpuRead);
        renderer = scope.New<VehicleTrailRenderer>(kTrails, 0u, kTrails);
        renderer->m_shaderPack = gx::ShaderPackAsset(&packStorage);
        renderer->Initialize(scope, *device, cameraConstants);
        for (u32 t = 0; t < kTrails; ++t) {
            VehicleTrail* trail = scope.New<VehicleTrail>();
            for (u32 k = 0; k < 20; ++k) {
                WheelContact contacts[VehicleTrail::NUM_WHEELS];
                for (u32 w = 0; w < VehicleTrail::NUM_WHEELS; ++w) {
                    // Neighbouring wheels are 1 apart in z and each print is 0.4 wide: trail 3,
                    // wheel 1 gets z = 13 with its edges at 12.8 and 13.2.
                    const float x = float(k), z = float(t * 4 + w);
                    contacts[w].bottom = {x, 0, z, 1};
                    contacts[w].trailEdgeA = {x, 0, z - 0.2f, 1};
                    contacts[w].trailEdgeB = {x, 0, z + 0.2f, 1};
                }
                // The 20 samples are stamped 1.0 to 1.95, so all of them lie before the first
                // frame's time of 2.016.
                trail->Push(contacts, 120.0f, 1.0 + 0.05 * k, false);
            }
            trails.push_back(trail);
        }
        for (u32 c = 0; c < kCameras; ++c) {
            // The camera refers to this object's own queues, so a TrailBench must stay where it
            // was built; a copy's cameras would still fill the first one's queues.
            cameras[c].queues = queues[c];
            cameras[c].numStages = 2;
            cameras[c].stageMask = 0b11;
            cameras[c].visibilityMask = 1;
        }
    }
    // Also runs after a setup that stopped early, hence a check before each release. The renderer
    // lets go of its graphics first, while the camera constants it was given still exist.
    ~TrailBench() {
        if (renderer) renderer->DisposeGraphics(*device);
        if (device) {
            if (cameraConstants.IsValid()) device->ReleaseConstantBuffer(cameraConstants);
            if (target.IsValid()) device->ReleaseTexture(target);
            if (passWriter.m_gpu) passWriter.End();
            if (packSlot >= 0) device->GetShaderPackPool().Release(packSlot);
            if (formatSlot >= 0) static_cast<gx::GpuDeviceD11*>(device)->m_streams.Release(formatSlot);
        }
    }

    bool LoadContent() {
        content::StreamFormatPack formats;
        if (!content::BuildStreamFormatPack(content::SampleStreamFormats(), formats, error)) return false;
        // The group bytes are copied into a member and so outlive this call, while formats.temp is
        // gone when the function returns.
        formatBlob = formats.groups;
        void* formatBlobs[2] = {formatBlob.data(), formats.temp.data()};
        const u32 formatSizes[2] = {u32(formatBlob.size()), u32(formats.temp.size())};
        formatSlot =
            static_cast<gx::GpuDeviceD11*>(device)->m_streams.Acquire(2, formatBlobs, formatSizes, "test.sfmt");
        for (const content::ShaderPackSource& source : content::SampleShaderPacks())
            if (source.name == "pipeline.fxp" && !content::BuildShaderPack(source, pack, error)) return false;
        void* blobs[2] = {pack.reflection.data(), pack.code.data()};
        const u32 sizes[2] = {u32(pack.reflection.size()), u32(pack.code.size())};
        packSlot = device->GetShaderPackPool().Acquire(2, blobs, sizes, "pipeline.fxp");
        // The handle holds the slot plus one, so slot 0 becomes 1 and differs from null, and a
        // refused slot of -1 becomes null.
        packStorage.m_data = reinterpret_cast<void*>(uintptr_t(packSlot + 1));
        // A refusal shows only as a negative slot, so the text is added here; an empty error is
        // what counts as success.
        if (formatSlot < 0 || packSlot < 0) error = "content refused";
        return error.empty();
    }

    // One frame; the keys collected.
    u32 Frame(double time) {
        renderer->UpdateBuffers(*device->GetImmediateContext(),
                                ArrayView<const VehicleTrail* const>(trails.data(), u32(trails.size())), time);
        renderer->CacheDrawItems(*device, pipe, 0);
        // Emptied before Collect so that one frame's keys do not mix with the last one's.
        for (auto& camera : queues)
            for (rde::vector<gx::DrawItemKey>& q : camera) q.clear();
        // The last value has one bit per camera: (1 << 2) - 1 = 3 takes in both.
        gx::SceneQueues scene{cameras, kCameras, (u64(1) << kCameras) - 1};
        return renderer->Collect(scene, gx::BoundsVisibility{}, pipe, pipe.stageMask, nullptr);
    }

    std::vector<u8> formatBlob;
    content::ShaderPackBlobs pack;
    s32 formatSlot = -1, packSlot = -1;
    AssetStorage packStorage;
    TextureId target;
    gx::RenderPassWriter passWriter;
    gx::PipelineStages pipe;
    ConstantBufferId cameraConstants;
    VehicleTrailRenderer* renderer = nullptr;
    // The trails belong to the scope; this list only points at them.
    std::vector<VehicleTrail*> trails;
    rde::vector<gx::DrawItemKey> queues[kCameras][2];
    gx::SceneQueues::CameraStages cameras[kCameras];
    std::string error;
};

void BM_VehicleTrailsFrame(benchmark::State& state) {
    TrailBench b;
    // The draw list must already have room for every trail. A smaller one stops the run just as a
    // missing renderer does.
    if (!b.error.empty() || !b.renderer || b.renderer->m_draws.capacity() < kTrails) {
        state.SkipWithError(b.error.empty() ? "no renderer" : b.error.c_str());
        return;
    }
    double time = 2.0;
    u64 keys = 0;
    // These frames take the clock from 2.0 to 2.16 and are left out of all the figures.
    for (u32 i = 0; i < 10; ++i) b.Frame(time += 0.016);
    bench::HeapBlockCount counting;
    constexpr u32 kCounted = 20;
    for (u32 i = 0; i < kCounted; ++i) b.Frame(time += 0.016);
    // Counting ends before the clock starts, so it does not weigh on the timed frames. 30 blocks
    // over the 20 frames would read 1.5.
    const s64 heapBlocks = counting.Stop();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) keys += b.Frame(time += 0.016);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = double(state.iterations());
    state.counters["keys/frame"] = frames ? double(keys) / frames : 0;
    state.counters["heap allocs/frame"] = double(heapBlocks) / kCounted;
    state.counters["us/frame"] = frames ? seconds * 1e6 / frames : 0;
}
BENCHMARK(BM_VehicleTrailsFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavik
