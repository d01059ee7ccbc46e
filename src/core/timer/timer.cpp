/*
 * Measures seconds since a timer's construction from the performance counter, and registers each
 * new timer's release with its scope.
 */
#include <new>

#include "core/os/os_timer.h"
#include "core/timer/timer_impl.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

constinit Atomic g_TimerSystemInit{0};

TimerImpl::TimerImpl() : start(0), frequency(0), secondsPerTick(0.0) {
    tqAssertMsg(++g_TimerSystemInit != 0, "g_TimerSystemInit");
    frequency = os::PerformanceFrequency();
    // Stored as a factor so Seconds() just multiplies: at 10,000,000 ticks per second, 25,000,000
    // ticks give 2.5.
    secondsPerTick = 1.0 / static_cast<double>(static_cast<u64>(frequency));
    start = os::ReadPerformanceCounter();
}

double Timer::Seconds() const {
    const auto* impl = static_cast<const TimerImpl*>(this);
    // Unsigned subtraction gives the right distance even if the counter has wrapped.
    const u64 ticks = static_cast<u64>(os::ReadPerformanceCounter()) - static_cast<u64>(impl->start);
    return static_cast<double>(ticks) * impl->secondsPerTick;
}

Timer* Timer::New(Scope& scope) {
    void* block = scope.Alloc(sizeof(TimerImpl), alignof(TimerImpl));
    if (!tqVerify(block)) return nullptr;
    auto* timer = new (block) TimerImpl();
    scope.OnUnwind(timer, &Timer::Instance_Destruct, sizeof(TimerImpl));
    return timer;
}

void Timer::Instance_Destruct(void* p) {
    if (!tqVerifyMsg(p, "p")) return;
    // Never below 0, even when more timers are released than were made.
    for (;;) {
        const int live = g_TimerSystemInit;
        if (!tqVerifyMsg(live > 0, "g_TimerSystemInit")) return;
        // Fails when another thread changed the count since the read; the loop then tries with the
        // new value.
        if (g_TimerSystemInit.SetIfEqual(live - 1, live)) return;
    }
}

}  // namespace tavik
