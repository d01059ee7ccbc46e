#pragma once
// The state of profile captures: the loop's frame step and interrupts run
// them, the splash screens ask for one at each new image.
#include <atomic>

#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

struct ProfileCapture {
    static constexpr s32 kFrameBudget = 3000;
    static constexpr double kMaxSeconds = 60.0;

    Atomic active{0};                    // participants still in the capture
    Atomic budget{0};                    // prepared frames left before the capture ends
    std::atomic<double> startTime{0.0};  // seconds on the game systems' timer
    Atomic startupRequest{0};            // set by the splash screens at each new image
};
// Defined by the loop's frame step.
extern constinit ProfileCapture g_profileCapture;

}  // namespace tavik
