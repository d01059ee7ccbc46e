#include <time.h>

#include "core/os/os_timer.h"

namespace tavik::os {

s64 ReadPerformanceCounter() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<s64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

s64 PerformanceFrequency() { return 1000000000; }

}  // namespace tavik::os
