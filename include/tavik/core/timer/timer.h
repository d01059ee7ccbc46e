#pragma once
// A clock reporting seconds since it was created. Immutable after
// construction, so any thread may read it. Every main worker and the profiler
// own one, created in their scope.
#include "tavik/core/assert.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {

class Scope;

// Live timers: 0 before the first and after the last.
extern Atomic g_TimerSystemInit;

class Timer {
public:
    // A timer in scope; the scope's unwind releases it through Instance_Destruct.
    static Timer* New(Scope& scope);
    // The destructor callback registered with the scope.
    static void Instance_Destruct(void* p);

    double Seconds() const;

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

protected:
    Timer() = default;
    // Timers end only through Instance_Destruct.
    ~Timer() { tqAssertMsg(false, "false"); }
};

}  // namespace tavik
