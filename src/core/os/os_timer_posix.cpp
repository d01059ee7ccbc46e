/*
 * Reads the monotonic clock in nanoseconds and derives the process clock from it by dividing by
 * 100, unless an atomic held value other than 0 takes its place for all threads.
 */
#include <time.h>

#include <atomic>

#include "core/os/os_timer.h"

namespace tavik::os {

s64 ReadPerformanceCounter() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<s64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

s64 PerformanceFrequency() { return 1000000000; }

namespace {
std::atomic<u64> s_heldProcessClock{0};
}  // namespace

u64 ReadProcessClock() {
    const u64 held = s_heldProcessClock.load();
    if (held) return held;
    return static_cast<u64>(ReadPerformanceCounter()) / 100;
}

void SetProcessClock(u64 ticks) { s_heldProcessClock.store(ticks); }

}  // namespace tavik::os
