#pragma once
// The tests' one short pass of every benchmark sets TAVIK_BENCH_SMOKE: it
// only checks that each one runs, so the fixed lengths some benchmarks ask
// for steady figures shrink to the least that still runs their whole loop.
#include <cstdlib>

namespace tavik::bench {

inline bool SmokeRun() {
    static const bool on = std::getenv("TAVIK_BENCH_SMOKE") != nullptr;
    return on;
}

// A benchmark's own minimum time, which would override the smoke pass's.
inline double MinTimeOr(double seconds) { return SmokeRun() ? 0.001 : seconds; }

}  // namespace tavik::bench
