#pragma once
// The back-off ladder every wait in the engine climbs: pauses, yields, then
// alertable sleeps (or, for workers that may block, the pool's wake
// semaphore). A wait with a worker record runs one of its pool's jobs before
// each rung instead of backing off.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

namespace internal {
// The processor and OS steps of the ladder. Tests replace them on the
// calling thread to watch the ladder; null restores the real ones.
struct BusyWaitOps {
    void (*pause)(void* user);
    void (*yield)(void* user);
    void (*sleepAlertable)(void* user, u32 ms);
    void (*waitForWakeEvent)(void* user, JobPoolImpl* pool);
    void* user;
};
const BusyWaitOps* SetBusyWaitOpsForTest(const BusyWaitOps* ops);
}  // namespace internal

// WillFireWakeEvent = 1: the last rung blocks up to 1 ms on the pool's wake
// semaphore, and each try runs up to 5 jobs; only pool workers may use it.
template <int WillFireWakeEvent>
class BusyWait {
public:
    explicit BusyWait(internal::ThreadId* waiter);
    // One step; limit 0 means 150 (or 1 with WillFireWakeEvent).
    void Wait(u32 limit = 0);

    internal::ThreadId* info;  // null: run no jobs
    // The pool's fired events when the last step ended: an event fired
    // after the caller's check of its condition ends the next sleep at once.
    int firedSeen = -1;
    u32 yieldCount = 0;
    u32 spinCount = 0;
    bool sleepToggle = false;

private:
    void Step(u32 limit);
    void SeeFiredEvents();
    bool TryJobs();
    void LastRung();
};
extern template class BusyWait<0>;
extern template class BusyWait<1>;

// Returns once value reads 0. mayBlock: BusyWait<1> with the caller's record;
// otherwise BusyWait<0>, running jobs only when helpThePool is set.
void BusyWaitUntilZero(const Atomic& value, u32 limit, bool helpThePool, bool mayBlock);

// A reference-counted, process-wide set-up of T (T::Initialize on the first
// holder, T::Shutdown when the last one goes).
template <class T>
class GlobalInitializer {
public:
    GlobalInitializer() {
        BusyWait<0> wait(GetCurrentThreadInfo());
        for (;;) {
            const int c = count;
            if (c == 0 && count.SetIfEqual(-1, 0)) {
                T::Initialize();
                count = 1;
                return;
            }
            if (c >= 1 && count.SetIfEqual(c + 1, c)) return;
            wait.Wait(150);
        }
    }
    ~GlobalInitializer() {
        for (;;) {
            const int c = count;
            // This holder's own reference keeps count above 0, so anything
            // else is an unbalanced release: report it and leave count alone.
            if (!tqVerifyMsg(c > 0, "count > 0")) return;
            if (c > 1 && count.SetIfEqual(c - 1, c)) return;
            if (c == 1 && count.SetIfEqual(-1, 1)) {
                T::Shutdown();
                count = 0;
                return;
            }
        }
    }
    GlobalInitializer(const GlobalInitializer&) = delete;
    GlobalInitializer& operator=(const GlobalInitializer&) = delete;

    // 0: not set up, -1: being set up or shut down, n > 0: n holders.
    static constinit inline Atomic count{0};
};

}  // namespace tavik
