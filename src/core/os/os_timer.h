#pragma once
// The high-resolution clock: monotonic, unaffected by changes of the wall clock.
#include "tavik/core/types.h"

namespace tavik::os {

s64 ReadPerformanceCounter();
// Counter ticks per second.
s64 PerformanceFrequency();

// The process clock in 100-nanosecond ticks. A test may hold it at a value
// of its own; 0 returns it to the real clock.
u64 ReadProcessClock();
void SetProcessClock(u64 ticks);

}  // namespace tavik::os
