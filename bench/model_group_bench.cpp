// A frame of a model group in a draw-item scene on the Direct3D 11
// stand-in: 1,000 models of 20 nodes, 10 % of them moved each frame, two
// cameras, a pool of 2 workers. Each iteration runs UpdateData (hierarchy
// and uploads), Collect (bounds on the pool, culling, LOD, keys) and sorts
// every queue. Reports µs per frame next to the 16.7 ms budget and engine
// heap allocations per frame once warm (none expected: the queues keep their
// storage from frame to frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_smoke.h"
#include "gx/draw_rig.h"
#include "gx/model_blob_builder.h"
#include "gx/scene_test_support.h"
#include "headless_gpu.h"
#include "heap_blocks.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/heap.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_interface.h"
#include "tavik/gx/model_group_draw.h"

namespace tavik {
namespace {

constexpr u32 kModels = 1000;
constexpr u32 kNodes = 20;
constexpr u32 kMoving = kModels / 10;
constexpr s32 kWorkers = 2;
constexpr double kFrameBudgetUs = 16667.0;

// Two stages on the rig's target: one of cached keys, one depth-sorted.
class BenchPipeline : public gx::Pipeline {
public:
    BenchPipeline(const gx::RenderPass* opaque, const gx::RenderPass* sorted) : m_passes{opaque, sorted} {}
    gx::StageMask InitStages(gx::PipelineStagesInitializer& init) override {
        gx::StageIndex index;
        init.AddStage(m_passes[0], 0, index);
        init.AddStage(m_passes[1], 2, index);
        return init.m_stages->stageMask;
    }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return ~gx::StageMask(0); }
    gx::StageMask StageSubset(int n) override { return n == 0 ? ~gx::StageMask(0) : 0; }

private:
    const gx::RenderPass* m_passes[2];
};

struct ModelGroupBench : bench::HeadlessGpu {
    ModelGroupBench() : HeadlessGpu("model group bench") {
        if (!device) {
            error = "no device";
            return;
        }
        if (!rig.Build(*device, scope, 1, error)) return;
        BuildModel();
        sortedPass = rig.m_writer.Create("bench sorted", 0, nullptr, rig.m_target, TextureId());
        pipeline = std::make_unique<BenchPipeline>(rig.m_pass, sortedPass);
        gx::Pipeline* p = pipeline.get();
        collection = scope.New<gx::PipelineCollection>(scope, p);
        scene = scope.New<gx::DrawItemScene>(scope, *device, *collection);
        gx::ModelList list(scene->AllocLayer(), kModels);
        for (u32 i = 0; i < kModels; ++i) list.Add(&asset);
        group = scope.New<gx::ModelGroup>(scope, "World", *device, list, &collection->Stages(), 0,
                                          collection->CollectStageMask(0));
        gx::DrawLayer* layer = group;
        scene->AddScenes(1, &layer);
        // A grid in front of both cameras.
        for (u32 i = 0; i < kModels; ++i) Place(i, 0.0f);
        // Camera 0 looks down +z over part of the grid; camera 1 sees all of it.
        planes.resize(12);
        test::BoxFrustum(planes.data(), -60, 60, -20, 20, 0.1f, 400);
        test::BoxFrustum(planes.data() + 6, -200, 200, -20, 20, 0.1f, 1000);
        cameras[0] = {0, 0, 1.0f, 1};
        cameras[1] = {1, 0, 1.2f, 1};
    }
    ~ModelGroupBench() {
        if (group) {
            gx::DrawLayer* layer = group;
            scene->RemoveScenes(0, &layer);
            scene->ReleaseLayer(group->Id());
            group->DisposeGraphics(*device);
        }
        rig.Release();
    }

    // One model of kNodes nodes, each drawing one
    // submesh with the rig's "flat" program.
    void BuildModel() {
        test::MdlSrc src;
        src.pack.clear();
        src.geometries.clear();
        src.materials = {{"paint"}};
        src.nodes.clear();
        // Node 0 the root; chains of five hang from it.
        for (u32 n = 0; n < kNodes; ++n)
            src.nodes.push_back({"node", s16(n == 0 ? 0 : n % 5 == 0 ? -s32(n) : -1), n == 0 ? 0.0f : 0.5f});
        src.lods = {{}};
        for (u32 n = 0; n < kNodes; ++n) {
            test::MdlMeshSrc mesh;
            mesh.name = "mesh";
            mesh.parentNode = n;
            mesh.type = gx::DrawType::Linear;
            src.lods[0].push_back(mesh);
        }
        const std::vector<u8> bytes = test::BuildModel(src);
        blob.resize((bytes.size() + 15) / 16);
        std::memcpy(blob.data(), bytes.data(), bytes.size());
        asset.m_data = blob.data();
        const gx::List<gx::MdlSubmesh>& meshes = *asset.Lods(0)->meshes.Get();
        for (u32 j = 0; j < meshes.count; ++j) {
            auto& mesh = const_cast<gx::MdlSubmesh&>(meshes.Items()[j]);
            mesh.stream.Set(rig.m_streams);
            mesh.material.Set(nullptr);
            mesh.shader.Set(rig.FlatState());
            mesh.passMask = 1;
        }
        const_cast<gx::ModelBlob*>(asset.Blob())->passMask = 1;
    }
    void Place(u32 model, float lift) {
        const float x = float(model % 40) * 8.0f - 156.0f, z = 20.0f + float(model / 40) * 12.0f;
        const gx::NodeId root = gx::EncodeId(0u, gx::EncodeId(model, group->Id()));
        group->SetNodeWorld(root, Mat4Translation(TVec3<float>{x, lift, z}), true);
    }

    // One frame in frame memory: move, update, collect, sort. The keys collected.
    u32 Frame(u32 number, std::vector<gx::DrawItemKey>& scratch) {
        for (u32 i = 0; i < kMoving; ++i) Place((number * kMoving + i) % kModels, 0.01f * float(number % 7));
        Scope frame(frameAlloc, "frame");
        scene->UpdateData(frame, *device->GetImmediateContext());
        const gx::FrustumSet frustra{2, {planes.data(), u32(planes.size())}};
        u32 count = 0;
        const gx::SceneQueues* queues = scene->Collect(frame, {cameras, 2}, frustra, &count);
        for (u32 k = 0; k < queues->numCameras; ++k) {
            const gx::SceneQueues::CameraStages& cs = queues->cameras[k];
            for (u32 s = 0; s < cs.numStages; ++s) {
                rde::vector<gx::DrawItemKey>& q = cs.queues[s];
                if (scratch.size() < q.size()) return 0;
                gx::SortDrawItemKeys(q.data(), scratch.data(), u32(q.size()));
            }
        }
        return count;
    }

    std::vector<u8> frameBuffer = std::vector<u8>(16u << 20);
    StackAlloc frameAlloc{frameBuffer.data(), frameBuffer.size()};
    test::DrawRig rig;
    gx::RenderPass* sortedPass = nullptr;
    std::vector<TVec4<float>> blob;  // 16-byte aligned model bytes
    gx::ModelAsset asset;
    std::unique_ptr<BenchPipeline> pipeline;
    gx::PipelineCollection* collection = nullptr;
    gx::DrawItemScene* scene = nullptr;
    gx::ModelGroup* group = nullptr;
    std::vector<TVec4<float>> planes;
    gx::SceneCamera cameras[2];
    std::string error;
};

struct Run {
    benchmark::State* state;
    ModelGroupBench* bench;
    u64 keys = 0;
    s64 heapBlocks = 0;
    u64 counted = 0;
    double seconds = 0;  // the timed frames, wall clock
};

int GroupPoolEntry(void* user, internal::ThreadId& thread, u32) {
    auto* run = static_cast<Run*>(user);
    if (thread.index != 0) {
        BusyWait<1> wait(&thread);
        while (*thread.exit == 0) wait.Wait(1);
        return 0;
    }
    ModelGroupBench& b = *run->bench;
    std::vector<gx::DrawItemKey> scratch(4 * kModels * kNodes);
    u32 frame = 0;
    // Warm: the queues' storage, the worker scratch scopes, the first uploads.
    // The smoke pass takes one frame of each (a frame is most of a second
    // under the sanitizers).
    const u32 warm = bench::SmokeRun() ? 1 : 20;
    for (u32 i = 0; i < warm; ++i) b.Frame(frame++, scratch);
    // Allocations per frame, counted apart from the timed loop.
    bench::HeapBlockCount counting;
    const u32 counted = bench::SmokeRun() ? 1 : 20;
    for (u32 i = 0; i < counted; ++i) b.Frame(frame++, scratch);
    run->heapBlocks = counting.Stop();
    run->counted = counted;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : *run->state) run->keys += b.Frame(frame++, scratch);
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 0;
}

void BM_ModelGroupFrame(benchmark::State& state) {
    ModelGroupBench b;
    if (!b.error.empty() || !b.group) {
        state.SkipWithError(b.error.empty() ? "no group" : b.error.c_str());
        return;
    }
    std::vector<u8> poolBlock(1 << 20);
    StackAlloc poolAlloc(poolBlock.data(), poolBlock.size());
    Run run{&state, &b};
    {
        Scope poolScope(poolAlloc, "bench pool");
        RunMainPool(poolScope, &GroupPoolEntry, &run, kWorkers);
    }
    const double frames = double(state.iterations());
    state.counters["keys/frame"] = frames ? double(run.keys) / frames : 0;
    state.counters["heap allocs/frame"] = double(run.heapBlocks) / double(run.counted);
    const double frameUs = frames ? run.seconds * 1e6 / frames : 0;
    state.counters["us/frame"] = frameUs;
    state.counters["% of 16.7 ms"] = 100.0 * frameUs / kFrameBudgetUs;
}
BENCHMARK(BM_ModelGroupFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavik
