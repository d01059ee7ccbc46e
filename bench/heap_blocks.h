#pragma once
// Counts the engine heap blocks handed out while a benchmark's warm frames
// run, apart from the timed loop: the hooks cost a counter per allocation.
#include <benchmark/benchmark.h>

#include <chrono>

#include "support/heap_block_count.h"

namespace tavik::bench {

using test::HeapBlockCount;

// Warms frame, counts its heap blocks over 120 frames, then times it in the
// benchmark loop: "heap allocs/frame" and perUnit (µs per unit per frame).
template <class Frame>
void MeasureFrames(benchmark::State& state, Frame& frame, const char* perUnit, u32 units) {
    for (u32 i = 0; i < 10; ++i) frame();
    HeapBlockCount counting;
    constexpr u32 kCounted = 120;
    for (u32 i = 0; i < kCounted; ++i) frame();
    const double heapBlocks = double(counting.Stop()) / kCounted;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = double(state.iterations());
    state.counters[perUnit] = frames ? seconds * 1e6 / frames / units : 0;
    state.counters["heap allocs/frame"] = heapBlocks;
}

}  // namespace tavik::bench
