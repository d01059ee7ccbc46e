// The script GUI's renderer on the stand-in: 4 contexts of 50 windows with 20
// shapes and labels each, converted into the frame's shared buffers
// (BuildDrawables, with the frame's Reset and AddContext calls) and uploaded
// (StreamVertexData). Reports µs per frame beside the 16.7 ms frame of a 60 Hz
// display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scope.h"
#include "contentpack/content_writer.h"
#include "core/os/os.h"
#include "headless_gpu.h"
#include "sample_content.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/gui_renderer.h"

namespace tavik {
namespace {

// GuiRendererBench sets up a device, a font pack on disk, a loader with its own worker thread, the
// GUI device and renderer, and draws the contexts once. Build then converts those same contexts
// anew on every call, so frames carry equal work. One benchmark times Build; the other calls it
// once and times only the upload. RunGuiFrames does the timing and the counters for both.
constexpr u32 kGuiContexts = 4, kGuiWindows = 50, kGuiPrimitives = 20;
constexpr u32 kGuiTargetW = 1920, kGuiTargetH = 1080;
constexpr double kGuiFrameBudgetUs = 1e6 / 60.0;

std::vector<u8> FileBytes(const char* path) {
    std::vector<u8> bytes;
    std::string error;
    content::ReadBytes(path, bytes, error);
    return bytes;
}

// The loader's reads run as jobs of this pool; the bench thread prepares.
int RunGuiBenchJobs(void* user, internal::ThreadId& thread, u32) {
    const Atomic& stop = *static_cast<const Atomic*>(user);
    // The flag is looked at only between drains, so jobs already queued run before the thread
    // leaves. The sleep keeps an idle worker from spinning.
    while (!int(stop)) {
        while (thread.pool->RunJob(&thread)) {
        }
        os::SleepMs(1);
    }
    return 0;
}

// The constructor returns at the first step that fails and leaves the later pointers null. Ready
// reports that, and the destructor tests what it releases, so a half-built object can still be
// destroyed.
struct GuiRendererBench : bench::HeadlessGpu {
    GuiRendererBench() : HeadlessGpu("gui renderer bench") {
        if (!device || !content.Acquire(*device, "pipeline.fxp")) return;
        // The UI pack with one face, baked into the global atlas at 20 px.
        folder = std::filesystem::temp_directory_path() / ("tavik_gui_bench_" + std::to_string(os::CurrentProcessId()));
        std::filesystem::create_directories(folder);
        content::Content packs;
        packs.packs.push_back({"uidata", {{"font/sans.ttf", FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}}});
        const std::string root = folder.string() + "/";
        if (!content::WriteArchive(packs, root, "data", content.error)) return;
        pool = CreateBackgroundPool(poolScope.scope, &RunGuiBenchJobs, &stopPool, 1);
        BlobLoaderConfig config;
        config.rootPath = root.c_str();
        config.archive = true;
        config.backgroundPool = pool;
        blobs = BlobLoader::New(scope, config, nullptr, {});
        AssetRoot* assetRoot = AssetRoot::New(scope, nullptr, 64, 4);
        assets = scope.New<AssetScope>(scope, TaskSection::FromMask(1), *assetRoot, "gui bench");
        GuiFontName face;
        face.name = "font/sans.ttf";
        face.sizes.push_back(20.0f);
        gui = scope.New<GuiDevice>(scope, *device->GetImmediateContext(), *assets, *blobs,
                                   ArrayView<const GuiFontName>(&face, 1));
        gui->ResolveShaders();
        // The technique of the sample pipeline pack in place of the game's.
        const gx::ShaderPackInfo* info = device->GetShaderPackPool().Info(content.packSlot);
        const s32 technique = info ? info->GraphicsTechniqueIndex("rocket") : -1;
        // All three are needed before a renderer is made: the technique's index, a stream format
        // from ResolveShaders and a loaded default font. A missing pack info counts as a missing
        // technique (-1).
        if (technique < 0 || !gui->m_streamFormat || !gui->m_fonts.DefaultFont()) return;
        gui->m_shaderState = info->GraphicsTechniqueState(u32(technique));
        renderer = scope.New<GuiRenderer>(scope, *gui, *device);
        target = device->CreateTexture(nullptr, {"gui bench"}, gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead,
                                       kGuiTargetW, kGuiTargetH, 1, 1, gx::TextureFormat::RGBA8);
        for (GuiContext*& context : contexts) {
            context = scope.New<GuiContext>(scope, *gui);
            Draw(*context);
        }
    }
    ~GuiRendererBench() {
        if (renderer) renderer->DisposeGraphics(*device);
        if (target.IsValid()) device->ReleaseTexture(target);
        if (gui) gui->DisposeGraphics(*device);
        content.Release();
        if (assets) {
            // Release wants a worker's identity and this thread has none, so it poses as worker 0
            // of a pool of one. Its mask is the 1 that the asset scope's task section was made
            // with.
            internal::ThreadId worker0{};
            worker0.mask = 1;
            worker0.poolSize = 1;
            worker0.poolMask = 1;
            assets->Release(worker0);
        }
        // Must be set before the members are destroyed: poolScope joins the worker, which would
        // otherwise loop forever.
        stopPool = 1;
        std::error_code ignored;
        // The error_code overload doesn't throw on a file system error, which matters in a
        // destructor.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    // The target is created after the renderer and nothing returns early after it, so true also
    // means that the contexts are drawn.
    bool Ready() const { return renderer && target.IsValid(); }

    // One frame's GUI of a context: windows in a 10 x 5 grid, each with
    // filled and stroked shapes and labels, as a HUD draws them.
    void Draw(GuiContext& context) {
        context.BeginFrame(0, 0, s32(kGuiTargetW), s32(kGuiTargetH), float(kGuiTargetW));
        const nk_user_font* font = &gui->m_fonts.DefaultFont()->handle;
        for (u32 w = 0; w < kGuiWindows; ++w) {
            // Window 23 is column 3, row 2: x = 570, y = 420. The last one ends at 1890 x 1040,
            // inside the target.
            const float x = float(w % 10) * 190.0f, y = float(w / 10) * 210.0f;
            const std::string name = "window " + std::to_string(w);
            if (!context.Window(name.c_str(), nullptr, x, y, 180.0f, 200.0f, 0)) continue;
            GuiCanvas* c = context.GetCanvas();
            for (u32 p = 0; p < kGuiPrimitives; ++p) {
                const float o = float(p) * 8.0f;
                // The largest product, 19 * 0x0A1B2C, stays below 2^24, so the top byte remains
                // 0xFF while the lower three vary.
                const u32 colour = 0xFF000000u | (p * 0x0A1B2Cu);
                // 20 primitives over five kinds make four of each a window, 4,000 primitives a
                // frame over the four contexts.
                switch (p % 5) {
                    case 0: gui_canvas::FillRect(c, o, o, 40, 20, 0, colour); break;
                    case 1: gui_canvas::StrokeLine(c, 0, o, 150, o + 10, 2, colour); break;
                    case 2: gui_canvas::FillCircle(c, o, 30, 24, 24, colour); break;
                    case 3: gui_canvas::FillTriangle(c, o, 100, o + 30, 100, o + 15, 80, colour); break;
                    default: gui_canvas::DrawText(c, 4, o, 170, 20, "Lap 2/3", font, colour); break;
                }
            }
            context.End();
        }
    }

    // The frame's preparation up to the upload.
    void Build() {
        // Order matters: Reset starts the frame, two groups make index 1 usable, and the contexts
        // must be added before BuildDrawables converts them. RunGuiFrames reads its draws from the
        // same group 1.
        renderer->Reset();
        renderer->EnsureDrawGroups(2);
        for (GuiContext* context : contexts)
            renderer->AddContext(1, *device, *context, target, nullptr, nullptr, true);
        renderer->BuildDrawables(*device);
    }

    bench::SampleContent content;
    Atomic stopPool{0};  // outlives the pool's threads, which poolScope joins
    bench::BenchScope poolScope{1u << 20};
    JobPoolImpl* pool = nullptr;
    std::filesystem::path folder;
    // These objects come from the base's scope, so nothing here deletes them; the destructor only
    // releases what they hold.
    BlobLoader* blobs = nullptr;
    AssetScope* assets = nullptr;
    GuiDevice* gui = nullptr;
    GuiRenderer* renderer = nullptr;
    TextureId target;
    GuiContext* contexts[kGuiContexts] = {};
};

// Frames timed on the wall clock: µs per frame and its share of the budget.
template <class Frame>
void RunGuiFrames(benchmark::State& state, const GuiRendererBench& b, Frame&& frame) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 1,000 iterations in 0.5 s give 500 µs a frame, 3% of the budget. Zero iterations report 0
    // instead of dividing by zero.
    const double frameUs = state.iterations() ? seconds * 1e6 / double(state.iterations()) : 0.0;
    state.counters["us/frame"] = frameUs;
    state.counters["% of 16.7 ms"] = 100.0 * frameUs / kGuiFrameBudgetUs;
    // Read after the loop, so the vertex and draw counts are the renderer's final state, not sums
    // over the frames.
    state.counters["vertices"] = double(b.renderer->StagedVertexBytes() / GuiRenderer::kVertexSize);
    u32 draws = 0;
    for (const GuiRenderer::DrawList& list : b.renderer->DrawGroup(1)) draws += list.numDraws;
    state.counters["draws"] = draws;
}

void BM_GuiBuildDrawables(benchmark::State& state) {
    GuiRendererBench b;
    if (!b.Ready()) {
        state.SkipWithError(b.content.error.empty() ? "no GUI renderer" : b.content.error.c_str());
        return;
    }
    RunGuiFrames(state, b, [&b] { b.Build(); });
}
BENCHMARK(BM_GuiBuildDrawables)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GuiStreamVertexData(benchmark::State& state) {
    GuiRendererBench b;
    if (!b.Ready()) {
        state.SkipWithError(b.content.error.empty() ? "no GUI renderer" : b.content.error.c_str());
        return;
    }
    // Fills the staged vertices once, outside the timing, so the loop has data to upload and
    // measures no conversion.
    b.Build();
    gx::GpuContext& context = *b.device->GetImmediateContext();
    RunGuiFrames(state, b, [&] { b.renderer->StreamVertexData(context); });
}
BENCHMARK(BM_GuiStreamVertexData)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavik
