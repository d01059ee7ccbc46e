// The per-view frame on the Direct3D 11 stand-in: GameRenderPipe::Render of
// one view whose opaque stage holds 1,000 draw items, on the sample pipeline
// pack; and the probes' frustum test of 100,000 cluster spheres against 4
// cameras, four wide next to a scalar loop. Reports µs per call (the time
// column) and engine heap allocations per call once warm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../headless_gpu.h"
#include "../heap_blocks.h"
#include "../sample_content.h"
#include "gx/gpu_device_d11.h"
#include "records/camera_data.h"
#include "render/dynamic_probes.h"
#include "render/flat_camera_stages.h"
#include "render/game_render_pipe.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

constexpr u32 kFrameItems = 1000;

// One warmed-up view's worth of state, built wholly in the constructor. Construction can stop
// early, so a user has to check both error and pipe before calling Frame.
struct FrameBench : bench::HeadlessGpu {
    FrameBench() : HeadlessGpu("frame bench") {
        // Without a device, error stays empty and pipe null; the benchmark then reports "no
        // pipeline". When the content fails, AcquireContent has already filled error.
        if (!device || !AcquireContent()) return;
        backBuffer = device->CreateTexture(nullptr, {"BackBuffer"}, gx::TextureFlags::RenderTarget |
                                           gx::TextureFlags::GpuRead, 320, 180, 1, 1, gx::TextureFormat::RGBA8);
        frameConstants = device->CreateConstantBuffer({"cb"}, nullptr, 512, gx::UsageFlags::GpuRead | 0x40);
        RenderConfig config;
        pipe = scope.New<GameRenderPipe>(scope, "Primary", *device, config, nullptr,
                                         ArrayView<const TextureId>(&backBuffer, 1), nullptr, frameConstants, 1u, 1u);
        // The pack is set between construction and Init, so it is in place when Init runs and
        // IsReady is asked.
        pipe->m_shaderPack = gx::ShaderPackAsset(&content.storage);
        pipe->Init(scope);
        if (!pipe->IsReady()) {
            error = "pipeline not ready";
            return;
        }
        gx::PipelineStages stages;
        gx::PipelineStagesInitializer init(stages);
        pipe->DeclareStages(init);
        // 1,000 full-screen items in the opaque stage, compiled for its pass.
        const gx::ShaderPackInfo* info = device->GetShaderPackPool().Info(content.packSlot);
        const s32 technique = info ? info->GraphicsTechniqueIndex("fullscreen") : -1;
        if (technique < 0 || !pipe->m_fullscreen) {
            error = "no full-screen technique";
            return;
        }
        const gx::StateGroup* groups[2] = {pipe->m_fullscreen->groups[0], info->GraphicsTechniqueState(u32(technique))};
        gx::DrawItemWriter writer;
        writer.Begin(*device, &scope);
        writer.BeginPass(*pipe->m_opaquePass);
        // The sort keys rise from 0 to 999, so the list is built in key order. The items share the
        // same two state groups and the same triangle, which leaves the item count as the load.
        for (u32 i = 0; i < kFrameItems; ++i)
            keys.push_back({u64(i), writer.Add("bench item", FullscreenTriangle(), 2, groups)});
        writer.EndPass();
        writer.End();
        // The stage holds a pointer to the member vector, not a copy, so keys must stay alive and
        // unchanged while frames render.
        lists.stages[pipe->m_opaqueStage] = &keys;
        camera.projection[0] = Mat4PerspectiveFov(1.0f, 16.0f / 9.0f, 0.5f, 1000.0f);
        // Equal current and previous projections describe a camera whose lens does not change
        // between frames.
        camera.previousProjection[0] = camera.projection[0];
    }
    // Each GPU release is guarded because the constructor may have returned before creating that
    // resource. The pipe lets go first, since it was built with the back buffer and the constants.
    ~FrameBench() {
        if (pipe) pipe->ReleaseGpuResources(*device);
        if (backBuffer.IsValid()) device->ReleaseTexture(backBuffer);
        if (frameConstants.IsValid()) device->ReleaseConstantBuffer(frameConstants);
        content.Release();
    }

    bool AcquireContent() {
        if (content.Acquire(*device, "pipeline.fxp")) return true;
        error = content.error;
        return false;
    }

    void Frame(double time) {
        // The child scope unwinds at the end of each call, so per-frame memory is reused and does
        // not pile up in the long-lived scope over thousands of iterations.
        Scope frame(scope, "frame");
        pipe->PrepareFrame();
        pipe->Render(frame, nullptr, options, hud, ArrayView<const FlatCameraStages>(&lists, 1), camera, 0,
                     1.0f / 60.0f, time, true, nullptr, nullptr, true);
    }

    std::string error;
    bench::SampleContent content;
    TextureId backBuffer;
    ConstantBufferId frameConstants;
    GameRenderPipe* pipe = nullptr;
    rde::vector<gx::DrawItemKey> keys;
    FlatCameraStages lists;
    CameraData camera;
    ViewOptions options;
    ViewHud hud;
};

void BM_FrameRenderOneView(benchmark::State& state) {
    FrameBench b;
    if (!b.error.empty() || !b.pipe) {
        state.SkipWithError(b.error.empty() ? "no pipeline" : b.error.c_str());
        return;
    }
    double time = 0.0;
    // Eight uncounted frames let first-use allocations happen before the count starts. Time moves
    // on before each call, so the first frame sees 0.016 and the eighth 0.128.
    for (u32 i = 0; i < 8; ++i) b.Frame(time += 0.016);
    bench::HeapBlockCount counting;
    constexpr u32 kCounted = 20;
    // Allocations are counted over a fixed 20 frames outside the timed loop, whose length the
    // benchmark library chooses. Forty blocks here would be reported as 2 per call.
    for (u32 i = 0; i < kCounted; ++i) b.Frame(time += 0.016);
    const double heapBlocks = double(counting.Stop());
    for (auto _ : state) b.Frame(time += 0.016);
    state.counters["heap allocs/call"] = heapBlocks / kCounted;
}
BENCHMARK(BM_FrameRenderOneView)->Unit(benchmark::kMicrosecond);

// 100,000 spheres in a 2 km box, four cameras looking along the axes.
struct ClusterField {
    static constexpr u32 kClusters = 100000;
    ClusterField() : xs(kClusters), ys(kClusters), zs(kClusters), rs(kClusters), visible(kClusters) {
        // The fixed seed gives both culling benchmarks the same spheres, although each builds its
        // own field, so their times compare like with like.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-1000.0f, 1000.0f), radius(0.5f, 20.0f);
        for (u32 i = 0; i < kClusters; ++i) {
            xs[i] = position(random);
            // The factor flattens the box to 50 units above and below zero, while x and z reach
            // 1000 either way.
            ys[i] = position(random) * 0.05f;
            zs[i] = position(random);
            rs[i] = radius(random);
        }
        const Mat4 projection = Mat4PerspectiveFov(1.2f, 16.0f / 9.0f, 0.5f, 1500.0f);
        for (u32 c = 0; c < 4; ++c) {
            const float a = 1.5707964f * float(c);
            // The camera's pose is a quarter turn per step at height 2; its inverse takes world
            // points into view space.
            const Mat4 view = InverseRigid(MulMat4(Mat4Translation(TVec3<float>{0.0f, 2.0f, 0.0f}), Mat4RotationY(a)));
            const Mat4 m = MulMat4(projection, view);
            // Planes of view x projection, outward: x < -w, x > w, y < -w, y > w, z < 0, z > w.
            auto column = [&](u32 k) {
                // Gathers component k of all four rows. The dot product of column 0 with (x, y, z,
                // 1) is therefore the point's clip-space x, and column 3 gives its w.
                return TVec4<float>{k == 0 ? m.rows[0].x : k == 1 ? m.rows[0].y : k == 2 ? m.rows[0].z : m.rows[0].w,
                                    k == 0 ? m.rows[1].x : k == 1 ? m.rows[1].y : k == 2 ? m.rows[1].z : m.rows[1].w,
                                    k == 0 ? m.rows[2].x : k == 1 ? m.rows[2].y : k == 2 ? m.rows[2].z : m.rows[2].w,
                                    k == 0 ? m.rows[3].x : k == 1 ? m.rows[3].y : k == 2 ? m.rows[3].z : m.rows[3].w};
            };
            const TVec4<float> X = column(0), Y = column(1), Z = column(2), W = column(3);
            auto out = [](TVec4<float> p) {
                const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                // Unit normals turn the plane value into a distance that can be compared with a
                // radius. The offset is scaled too: (0, 0, 2, 6) becomes (0, 0, 1, 3). A plane
                // without a normal is kept as it is, to avoid dividing by zero.
                return l > 0.0f ? TVec4<float>{p.x / l, p.y / l, p.z / l, p.w / l} : p;
            };
            auto neg = [](TVec4<float> p) { return TVec4<float>{-p.x, -p.y, -p.z, -p.w}; };
            auto add = [](TVec4<float> a, TVec4<float> b) { return TVec4<float>{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
            auto sub = [](TVec4<float> a, TVec4<float> b) { return TVec4<float>{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; };
            // Each expression is positive outside its plane. With x = 3 and w = 2, X - W gives 1,
            // beyond the right side; with x = 1 it gives -1, inside.
            const TVec4<float> planes6[6] = {out(neg(add(W, X))), out(sub(X, W)), out(neg(add(W, Y))),
                                             out(sub(Y, W)),      out(neg(Z)),    out(sub(Z, W))};
            // Six planes per camera lie together, so camera 2 owns 12 to 17, and the tests pass
            // the address of its first.
            for (u32 p = 0; p < 6; ++p) planes[c * 6 + p] = planes6[p];
        }
    }

    std::vector<float> xs, ys, zs, rs;
    std::vector<u8> visible;
    TVec4<float> planes[24];
};

void BM_FrustumCullSse(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the field is built once, before the timed loop.
    static ClusterField field;
    u64 seen = 0;
    for (auto _ : state)
        for (u32 c = 0; c < 4; ++c) {
            FrustumTestClusters(field.xs.data(), field.ys.data(), field.zs.data(), field.rs.data(),
                                ClusterField::kClusters, &field.planes[c * 6], field.visible.data());
            // One flag per camera is folded into seen to make the results used. It is no count of
            // visible spheres.
            seen += field.visible[c];
        }
    benchmark::DoNotOptimize(seen);
    state.counters["heap allocs/call"] = 0;
}
BENCHMARK(BM_FrustumCullSse)->Unit(benchmark::kMicrosecond);

void BM_FrustumCullScalar(benchmark::State& state) {
    static ClusterField field;
    u64 seen = 0;
    for (auto _ : state)
        for (u32 c = 0; c < 4; ++c) {
            const TVec4<float>* pl = &field.planes[c * 6];
            for (u32 i = 0; i < ClusterField::kClusters; ++i) {
                // A negative radius marks a sphere as not visible before any plane is tried.
                bool inside = field.rs[i] >= 0.0f;
                // Stops at the first plane that rejects the sphere. Distance 5 with radius 3 is
                // out, distance 2 is in, and a sphere just touching from outside is out because
                // the comparison is strict.
                for (u32 p = 0; p < 6 && inside; ++p)
                    inside = pl[p].x * field.xs[i] + pl[p].y * field.ys[i] + pl[p].z * field.zs[i] + pl[p].w <
                             field.rs[i];
                field.visible[i] = inside;
            }
            seen += field.visible[c];
        }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_FrustumCullScalar)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
