// The cost of a profiler zone: without the profiler, with the profiler and
// its kit running but no capture, and while capturing.
#include <benchmark/benchmark.h>

#include <memory>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"

namespace tavik {
namespace {

// Holds a 4 MiB block, a stack allocator over it, a scope on that and the profiler started from
// the scope. Each member uses the ones before it, so their order matters, and the profiler goes
// first on the way out.
class ProfilerForBench {
public:
    ProfilerForBench() : m_block(new u8[kSize]), m_alloc(m_block.get(), kSize), m_scope(m_alloc, "bench") {
        m_init = std::make_unique<ProfilerInitializer>(m_scope);
    }
    ~ProfilerForBench() { m_init.reset(); }
    Scope& Get() { return m_scope; }

private:
    static constexpr u64 kSize = 4u << 20;
    std::unique_ptr<u8[]> m_block;
    StackAlloc m_alloc;
    Scope m_scope;
    std::unique_ptr<ProfilerInitializer> m_init;
};

void BM_ProfileZoneWithoutProfiler(benchmark::State& state) {
    for (auto _ : state) {
        tqPROFILE_ZONE("Bench");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProfileZoneWithoutProfiler);

void BM_ProfileZoneNotCapturing(benchmark::State& state) {
    ProfilerForBench profiler;
    for (auto _ : state) {
        tqPROFILE_ZONE("Bench");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProfileZoneNotCapturing);

void BM_ProfileZoneCapturing(benchmark::State& state) {
    ProfilerForBench profiler;
    // Drained without writing a file.
    ProfilerOutput::event = nullptr;
    ProfilerOutput::begin = nullptr;
    ProfilerOutput::end = nullptr;
    ProfileBegin();
    u32 recorded = 0;
    for (auto _ : state) {
        // Swaps captures before the event buffer fills, with the clock paused so that draining is
        // not timed. The current zone falls into the new capture, hence the restart at 1: a
        // capacity of 1,000 would give 998 zones a capture.
        if (++recorded == Profiler::kEventCapacity - 1) {
            state.PauseTiming();
            ProfileEnd(profiler.Get());
            ProfileBegin();
            recorded = 1;
            state.ResumeTiming();
        }
        tqPROFILE_ZONE("Bench");
        benchmark::ClobberMemory();
    }
    ProfileEnd(profiler.Get());
    // The outputs are shared by the whole program, so they are put back, and after the last
    // ProfileEnd so that it writes no file either.
    ProfilerOutput::begin = &BeginTraceFile;
    ProfilerOutput::end = &EndTraceFile;
    ProfilerOutput::event = &RecordEvent;
}
BENCHMARK(BM_ProfileZoneCapturing);

}  // namespace
}  // namespace tavik
