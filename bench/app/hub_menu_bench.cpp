// The hub's three frame steps on the stand-ins: the game-side update, the
// markup pass over "hubmenu.rml" (six rows of a sample-sized menu tree) and
// the render-side scene step, idle and with a right press every frame.
// Reports µs per frame beside the 16.7 ms frame of a 60 Hz display. The
// scene step runs without a hub model: its page steps and depth spring.
#include <benchmark/benchmark.h>

#include <string>

#include "app/menu/hub_menu_tree.h"
#include "../markup_kit.h"
#include "gameplay/user_input.h"
#include "gameplay/gameplay_data.h"
#include "menu/hub_menu.h"
#include "records/camera_data.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_context.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/ui/markup_system.h"

namespace tavik {
namespace {

constexpr double kHubFrameBudgetUs = 1e6 / 60.0;

struct HubBench : bench::HeadlessGpu {
    HubBench() : HeadlessGpu("hub bench") {
        if (!kit.Prepare(*this)) return;
        kit.files.files["hubmenu.rml"] =
            "<rml><head><style>body { font-family: DejaVu Sans; font-size: 40px; color: #e0e0e0; width: 8192px; }"
            ".menudiv { display: block; height: 60px; } .menu_item { padding: 0 20px; }</style></head>"
            "<body></body></rml>";
        if (!kit.Start()) return;

        const char* top[] = {"Race", "Vehicle", "Home", "Settings", "Controls", "Quit"};
        const char* below[] = {"One", "Two", "Three"};
        for (const char* t : top) {
            HubMenu::MenuItem& item = test::AddHubMenuItem(hub.m_rootItem, t);
            for (const char* b : below) {
                std::string name = std::string(t) + b;  // ids are unique across the tree
                test::AddHubMenuItem(item, name.c_str());
            }
        }
        hub.m_menuStack.push_back(&hub.m_rootItem);
        hub.m_menuStack.push_back(&hub.m_rootItem.children[3]);
        hub.m_markup.context = MarkupDeferredContext::New(scope, HubMenu::kMarkupWidth, HubMenu::kMarkupHeight, "HubMenu");
        hub.m_markup.Load("hubmenu.rml");
        hub.m_menuTexture = device->CreateTexture(nullptr, {"HubMenu"}, gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead,
                                                  1024, 512, 1, 1, gx::TextureFormat::RGBA8);
        ctx = device->GetImmediateContext();
        ready = hub.m_markup.document && ctx;
    }
    ~HubBench() {
        if (hub.m_markup.context) {
            MarkupView::Unload(hub.m_markup.context, hub.m_markup.document);
            hub.m_markup.context->Update();
            scope.Delete(hub.m_markup.context);
            hub.m_markup.context = nullptr;
        }
        kit.Stop(scope);
        const TextureId t = hub.m_menuTexture.Get();
        hub.m_menuTexture = TextureId();
        if (t.IsValid()) device->ReleaseTexture(t);
        kit.content.Release();
    }
    // The hub's three steps of one frame, in a fresh frame scope.
    void Frame(bool navigate) {
        Scope frameScope(frame, "Scratch");
        UserInputRecord in{};
        if (navigate) in.menu.right.presses = 1;
        time.time += 1.0 / 60.0;
        time.dt = 1.0f / 60.0f;
        const HubMenuVisual* v = hub.Update(frameScope, game, in, time);
        if (!v) return;
        MarkupDrawList* list = frameScope.New<MarkupDrawList>(device);
        hub.RenderUi(frameScope, *list, *v);
        RenderTime rt;
        rt.time = time.time;
        rt.deltaTime = time.dt;
        hub.UpdateScene(frameScope, *ctx, *v, view, nullptr, nullptr, rt, nullptr);
        frameScope.Delete(list);
    }

    bench::MarkupKit kit;
    gx::GpuContext* ctx = nullptr;
    GameplayData game;
    HubMenu hub;
    CameraData view;
    FrameTimeSample time;
    bool ready = false;
    std::vector<u8> frameMemory = std::vector<u8>(8u << 20);
    StackAlloc frame{frameMemory.data(), frameMemory.size()};
};

void RunHubFrames(benchmark::State& state, bool navigate) {
    HubBench b;
    if (!b.ready) {
        state.SkipWithError(b.kit.content.error.empty() ? "no hub document" : b.kit.content.error.c_str());
        return;
    }
    b.Frame(false);  // the rows are created and laid out once
    for (auto _ : state) b.Frame(navigate);
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_budget_us"] = kHubFrameBudgetUs;
}

void BM_HubFrameIdle(benchmark::State& state) { RunHubFrames(state, false); }
BENCHMARK(BM_HubFrameIdle)->Unit(benchmark::kMicrosecond);

void BM_HubFrameNavigating(benchmark::State& state) { RunHubFrames(state, true); }
BENCHMARK(BM_HubFrameNavigating)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
