#include "tavik/core/thread/busy_wait.h"

#include "core/os/os.h"
#include "core/os/os_thread.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {
thread_local const internal::BusyWaitOps* t_ops = nullptr;

void Pause() {
    if (const internal::BusyWaitOps* ops = t_ops) ops->pause(ops->user);
    else CpuPause();
}
void Yield() {
    if (const internal::BusyWaitOps* ops = t_ops) ops->yield(ops->user);
    else os::YieldThread();
}
void SleepAlertable(u32 ms) {
    if (const internal::BusyWaitOps* ops = t_ops) ops->sleepAlertable(ops->user, ms);
    else os::SleepAlertable(ms);
}
void WaitForWakeEvent(JobPoolImpl* pool) {
    if (const internal::BusyWaitOps* ops = t_ops) ops->waitForWakeEvent(ops->user, pool);
    else pool->WaitForWakeEvent();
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
    if constexpr (WillFireWakeEvent != 0) tqAssertMsg(info, "!WillFireWakeEvent || info");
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
    if constexpr (WillFireWakeEvent != 0) {
        // Without a pool there is no semaphore to block on.
        if (sleepToggle && info && info->pool) WaitForWakeEvent(info->pool);
        else SleepAlertable(sleepToggle ? 1 : 0);
    } else {
        SleepAlertable(sleepToggle ? 1 : 0);
    }
    sleepToggle = !sleepToggle;
}

template <int WillFireWakeEvent>
void BusyWait<WillFireWakeEvent>::Wait(u32 limit) {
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

void Atomic::WaitUntilSet(bool helpThePool) const {
    if (*this != 0) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(helpThePool ? GetCurrentThreadInfo() : nullptr);
    while (*this == 0) wait.Wait(0);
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
