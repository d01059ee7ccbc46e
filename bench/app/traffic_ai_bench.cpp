// The lesson traffic AI's frame, TrafficAi::Update, with 20 and 100 drivers
// standing along the road of the end-to-end test (signalled crossing and
// roundabout, the Lua signal cycling) at 30 and 60 frames per second.
// Counter "us/frame": microseconds per frame, beside the 16.7 ms a frame
// has at 60 per second. Drivers past the frame's four input entries are
// reported once each, before the clock starts.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/tutorial/traffic_world.h"
#include "tavik/core/math/random.h"

namespace tavik {
namespace {

void TrafficAiFrame(benchmark::State& state) {
    const u32 drivers = u32(state.range(0));
    const float dt = 1.0f / float(state.range(1));
    GetThreadRandom().seed(3);
    test::TrafficWorld w(drivers + 1);
    for (u32 i = 0; i < drivers; ++i) w.Place(w.pool[i], -15.0f + 160.0f * float(i) / float(drivers));
    w.Touches();
    w.ai->Update(dt, *w.inputs, w.map.get(), w.lua, &w.signal, nullptr);  // first thinks and reports

    u64 frame = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        w.SetPhase(int(frame / 90 % 3));
        const auto start = std::chrono::steady_clock::now();
        w.ai->Update(dt, *w.inputs, w.map.get(), w.lua, &w.signal, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    state.counters["drivers"] = double(w.ai->m_vehicleState.size());
    state.counters["us/frame"] = seconds * 1e6 / double(frame ? frame : 1);
    state.counters["frame budget us"] = 16667.0;
    w.ai->Clear();
}
BENCHMARK(TrafficAiFrame)->ArgNames({"drivers", "fps"})->ArgsProduct({{20, 100}, {30, 60}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavik
