#pragma once
// A background job pool for tests.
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

}  // namespace tavik::test
