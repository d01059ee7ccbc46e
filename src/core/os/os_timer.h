#pragma once
// The high-resolution clock: monotonic, unaffected by changes of the wall clock.
#include "tavik/core/types.h"

namespace tavik::os {

s64 ReadPerformanceCounter();
// Counter ticks per second.
s64 PerformanceFrequency();

}  // namespace tavik::os
