#pragma once
// What the HTTP tests share: a background pool to run requests on, and the
// log switches of the web area turned on for one test.
#include "tavik/core/log_switch.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"

namespace tavik::test {

// A background pool of `workers` threads; whatever is still queued when it
// ends runs on the ending thread, so nothing is dropped.
class TestPool {
public:
    explicit TestPool(s32 workers = 2) { m_pool = CreateBackgroundPool(m_scope, &Entry, this, workers); }
    ~TestPool() {
        while (m_pool->RunJob(nullptr)) {
        }
        m_stop = 1;
    }
    TestPool(const TestPool&) = delete;
    TestPool& operator=(const TestPool&) = delete;

    JobPoolImpl& Get() { return *m_pool; }
    operator JobPool&() { return *m_pool; }

private:
    static int Entry(void* user, internal::ThreadId& thread, u32) {
        auto* self = static_cast<TestPool*>(user);
        BusyWait<1> wait(&thread);
        while (self->m_stop == 0) wait.Wait(1);
        return 0;
    }

    Atomic m_stop{0};
    HeapScope m_scope;
    JobPoolImpl* m_pool = nullptr;
};

// Switches a log channel on while it lives.
class SwitchOn {
public:
    explicit SwitchOn(LogSwitch& s) : m_switch(s) { m_switch.Set(true); }
    ~SwitchOn() { m_switch.Set(false); }
    SwitchOn(const SwitchOn&) = delete;
    SwitchOn& operator=(const SwitchOn&) = delete;

private:
    LogSwitch& m_switch;
};

// Waits (bounded) until the handle is done.
template <class H>
bool WaitDone(const H& handle, u32 timeoutMs = 30000) {
    for (u32 waited = 0; waited < timeoutMs && !handle.IsDone(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return handle.IsDone();
}

}  // namespace tavik::test
