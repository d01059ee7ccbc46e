#pragma once
#include "tavik/core/timer/timer.h"

namespace tavik {

class TimerImpl : public Timer {
public:
    TimerImpl();

    s64 start;      // counter at construction
    s64 frequency;  // counter ticks per second
    double secondsPerTick;
};

}  // namespace tavik
