#include "tavik/core/thread/busy_wait.h"

#include "core/os/os.h"
#include "core/os/os_thread.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {
thread_local const internal::BusyWaitOps* t_ops = nullptr;

void Pause() {
    const internal::BusyWaitOps* ops = t_ops;
    if (!ops) return CpuPause();
    ops->pause(ops->user);
}
void Yield() {
    const internal::BusyWaitOps* ops = t_ops;
    if (!ops) return os::YieldThread();
    ops->yield(ops->user);
}
void SleepAlertable(u32 ms) {
    const internal::BusyWaitOps* ops = t_ops;
    if (!ops) return os::SleepAlertable(ms);
    ops->sleepAlertable(ops->user, ms);
}
void WaitForWakeEvent(internal::ThreadId& worker, int firedSeen) {
    const internal::BusyWaitOps* ops = t_ops;
    if (!ops) {
        worker.pool->WaitForWakeEvent(worker.index, 1, firedSeen);
        return;
    }
    ops->waitForWakeEvent(ops->user, worker.pool);
}
}  // namespace

namespace internal {
const BusyWaitOps* SetBusyWaitOpsForTest(const BusyWaitOps* ops) {
    const BusyWaitOps* old = t_ops;
    t_ops = ops;
    return old;
}
}  // namespace internal

template <int WillFireWakeEvent>
BusyWait<WillFireWakeEvent>::BusyWait(internal::ThreadId* waiter) : info(waiter) {
    if constexpr (WillFireWakeEvent != 0) {
        tqAssertMsg(info, "!WillFireWakeEvent || info");
        SeeFiredEvents();
    }
}

template <int WillFireWakeEvent>
void BusyWait<WillFireWakeEvent>::SeeFiredEvents() {
    if (info && info->pool) firedSeen = info->pool->FiredWakeEvents();
}

template <int WillFireWakeEvent>
bool BusyWait<WillFireWakeEvent>::TryJobs() {
    if (!info || !info->pool) return false;
    if (!info->pool->RunJob(info)) return false;
    if constexpr (WillFireWakeEvent != 0) {
        for (int more = 0; more < 4 && info->pool->RunJob(info); ++more) {
        }
    }
    return true;
}

template <int WillFireWakeEvent>
void BusyWait<WillFireWakeEvent>::LastRung() {
    // Without a pool there is no semaphore to block on.
    const bool block = WillFireWakeEvent != 0 && sleepToggle && info && info->pool;
    if (block) {
        WaitForWakeEvent(*info, firedSeen);
    } else {
        SleepAlertable(sleepToggle ? 1 : 0);
    }
    sleepToggle = !sleepToggle;
}

template <int WillFireWakeEvent>
void BusyWait<WillFireWakeEvent>::Wait(u32 limit) {
    Step(limit);
    // Before the caller looks at its condition again.
    if constexpr (WillFireWakeEvent != 0) SeeFiredEvents();
}

template <int WillFireWakeEvent>
void BusyWait<WillFireWakeEvent>::Step(u32 limit) {
    const u32 L = limit ? limit : (WillFireWakeEvent ? 1 : 150);
    if (spinCount < L) {
        if (!TryJobs()) {
            Pause();
            ++spinCount;
        }
        return;
    }
    spinCount = 0;
    if (yieldCount++ < L) {
        if (!TryJobs()) Yield();
        return;
    }
    yieldCount = 0;
    if (!TryJobs()) LastRung();
}

template class BusyWait<0>;
template class BusyWait<1>;

int Atomic::WaitUntilSet(bool helpThePool) const {
    int v = *this;
    if (v != 0) return v;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(helpThePool ? GetCurrentThreadInfo() : nullptr);
    while ((v = *this) == 0) wait.Wait(0);
    return v;
}

void BusyWaitUntilZero(const Atomic& value, u32 limit, bool helpThePool, bool mayBlock) {
    if (value == 0) return;
    tqPROFILE_ZONE("Yield");
    if (mayBlock) {
        BusyWait<1> wait(GetCurrentThreadInfo());
        while (value != 0) wait.Wait(limit);
    } else {
        BusyWait<0> wait(helpThePool ? GetCurrentThreadInfo() : nullptr);
        while (value != 0) wait.Wait(limit);
    }
}

}  // namespace tavik
