// Pass submission on the Direct3D 11 stand-in: 10,000 draw items whose
// neighbours differ in one constant buffer, through GpuContext::Submit.
// Reports ns per item and the stand-in calls each item costs (the stand-in
// journals every call under a lock, so the time is mostly the stand-in's).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "gx/draw_rig.h"
#include "headless_gpu.h"

namespace tavik {
namespace {

constexpr u32 kSubmitItems = 10000;
// The journal keeps its most recent 4,096 names: count in slices below that.
constexpr u32 kCountSlice = 1000;

struct SubmitBench : bench::HeadlessGpu {
    SubmitBench() : HeadlessGpu("gx submit bench") {
        if (device && rig.Build(*device, scope, 16, error)) keys = rig.Items(*rig.m_pass, kSubmitItems);
        for (const gx::DrawItemKey& k : keys)
            if (!k.item) error = "an item did not compile";
    }
    ~SubmitBench() { rig.Release(); }
    // Entries start at the item pointer of each key.
    gx::DrawList List(u32 first, u32 count) const { return {count, sizeof(gx::DrawItemKey), &keys[first].item}; }

    test::DrawRig rig;
    std::vector<gx::DrawItemKey> keys;
    std::string error;
};

void BM_SubmitDrawItems(benchmark::State& state) {
    SubmitBench b;
    if (!b.device || !b.error.empty() || b.keys.size() != kSubmitItems) {
        state.SkipWithError(b.error.empty() ? "no device" : b.error.c_str());
        return;
    }
    gx::GpuContext& ctx = *b.device->GetImmediateContext();
    const gx::RenderPass& pass = *b.rig.m_pass;

    // Calls per item, in slices the journal holds whole.
    d3d11shim::ClearJournal();
    ctx.Submit(pass, b.List(0, 1));  // targets and program bound once
    u64 calls = 0;
    for (u32 first = 0; first < kSubmitItems; first += kCountSlice) {
        d3d11shim::ClearJournal();
        ctx.Submit(pass, b.List(first, kCountSlice));
        calls += d3d11shim::Journal().size();
    }

    for (auto _ : state) {
        ctx.Submit(pass, b.List(0, kSubmitItems));
        state.PauseTiming();
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSubmitItems);
    // Seconds per item (printed with its unit, e.g. "850n").
    state.counters["time_per_item"] = benchmark::Counter(double(kSubmitItems) * double(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["calls_per_item"] = double(calls) / kSubmitItems;
}
BENCHMARK(BM_SubmitDrawItems)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavik
