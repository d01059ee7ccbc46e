// Markup frames on the stand-in: a 200-item menu document laid out again
// after one text change and recorded into a frame's draw list, and the same
// recording alone. Reports µs per frame and its share of the 16.7 ms frame of
// a 60 Hz display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "markup_kit.h"
#include "tavik/ui/markup_context.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_system.h"

namespace tavik {
namespace {

// Measures a menu page's frame cost twice: once with a text change, layout and recording, and once
// with recording alone. The fixture loads the document and runs a first Update before any timing,
// then both benchmarks share its Record step. Subtracting the second result from the first gives
// roughly the cost of the change and its layout.
constexpr u32 kMarkupMenuItems = 200;
constexpr u32 kMarkupPageW = 640, kMarkupPageH = 360;
constexpr double kMarkupFrameBudgetUs = 1e6 / 60.0;

struct MarkupBench : bench::HeadlessGpu {
    // Each early return leaves context and changed null, which the benchmarks test before they
    // run. The page has to be in the kit's file table before LoadDocument asks for it by name.
    MarkupBench() : HeadlessGpu("markup bench") {
        if (!kit.Prepare(*this)) return;
        std::string page =
            "<rml><head><style>body { font-family: DejaVu Sans; font-size: 14px; color: #e0e0e0; }"
            ".item { display: block; padding: 2px 6px; background-color: #20202080; }</style></head><body>";
        for (u32 i = 0; i < kMarkupMenuItems; ++i) page += "<div class='item' id='i" + std::to_string(i) + "'>Item " + std::to_string(i) + "</div>";
        kit.files.files["menu.rml"] = page + "</body></rml>";
        if (!kit.Start()) return;
        target = device->CreateTexture(nullptr, {"menu"}, gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead,
                                       kMarkupPageW, kMarkupPageH, 1, 1, gx::TextureFormat::RGBA8);
        context = MarkupDeferredContext::New(scope, kMarkupPageW, kMarkupPageH, "MarkupBench");
        document = context->LoadDocument("menu.rml");
        if (document) context->Update();
        changed = MarkupDocument::GetElementById(document, "i100");
    }
    // Undoes the setup in reverse: the document and context go while the library is still running,
    // then Stop shuts it down, then the texture and pack are released. The context is deleted by
    // hand because the base class's scope ends only after this body.
    ~MarkupBench() {
        if (context) {
            if (document) context->UnloadDocument(document);
            context->Update();
            scope.Delete(context);
        }
        kit.Stop(scope);
        if (target.IsValid()) device->ReleaseTexture(target);
        kit.content.Release();
    }
    // One frame's recording into a list of its own, in a fresh scratch.
    u32 Record() {
        // The list lives in this scope, so its item count is read before return and the next frame
        // reuses the same 4 MiB.
        Scope scratch(frame, "Scratch");
        MarkupDrawList* list = scratch.New<MarkupDrawList>(device);
        context->Render(scratch, *list, target, kMarkupPageW, kMarkupPageH, true);
        return list->NumDrawData() ? list->DrawData(0)->numItems : 0;
    }

    bench::MarkupKit kit;
    TextureId target;
    MarkupDeferredContext* context = nullptr;
    MarkupDocument* document = nullptr;
    MarkupElement* changed = nullptr;
    std::vector<u8> frameMemory = std::vector<u8>(4u << 20);
    // Declared after frameMemory because it takes that buffer's pointer and size when it is
    // initialised.
    StackAlloc frame{frameMemory.data(), frameMemory.size()};
};

void ReportMarkupFrame(benchmark::State& state, u32 items) {
    // The rate divides by elapsed seconds and the inversion flips it: 2,000 frames in 1 s give
    // 0.002, which inverts to 500 µs per frame.
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_budget_us"] = kMarkupFrameBudgetUs;
    state.counters["draw_items"] = items;
}

void BM_MarkupTextChangeFrame(benchmark::State& state) {
    MarkupBench b;
    if (!b.context || !b.changed) {
        state.SkipWithError(b.kit.content.error.empty() ? "no markup document" : b.kit.content.error.c_str());
        return;
    }
    u32 items = 0;
    u32 n = 0;
    for (auto _ : state) {
        // Odd passes add "(on)" and even ones restore the loaded text, so the string differs from
        // the previous frame's every time, the first included.
        b.changed->SetInnerRML((++n & 1) ? "Item 100 (on)" : "Item 100");
        b.context->Update();
        items = b.Record();
    }
    ReportMarkupFrame(state, items);
}
BENCHMARK(BM_MarkupTextChangeFrame)->Unit(benchmark::kMicrosecond);

void BM_MarkupRecordOnly(benchmark::State& state) {
    MarkupBench b;
    if (!b.context || !b.changed) {
        state.SkipWithError(b.kit.content.error.empty() ? "no markup document" : b.kit.content.error.c_str());
        return;
    }
    u32 items = 0;
    // No Update here: every pass records the layout left by the constructor.
    for (auto _ : state) items = b.Record();
    ReportMarkupFrame(state, items);
}
BENCHMARK(BM_MarkupRecordOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
