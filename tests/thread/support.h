#pragma once
// Shared pieces of the concurrency tests: a watchdog that ends a hung test
// process, a scope over a heap block, and a pool run with a body on worker 0.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik::test {

// Ends the process when the test takes longer than its budget.
class Watchdog {
public:
    explicit Watchdog(int seconds = 120) {
        m_thread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                fprintf(stderr, "watchdog: %s hung for %d s\n",
                        ::testing::UnitTest::GetInstance()->current_test_info()->name(), seconds);
                fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class HeapScope {
public:
    explicit HeapScope(u64 size = 1 << 20)
        : m_block(new u8[size]), m_alloc(m_block.get(), size), m_scope(m_alloc, "test") {}
    Scope& Get() { return m_scope; }
    operator Scope&() { return m_scope; }

private:
    std::unique_ptr<u8[]> m_block;
    StackAlloc m_alloc;
    Scope m_scope;
};

// A worker record for a pool without threads, as a pool worker would have.
inline internal::ThreadId FakeWorker(JobPoolImpl* pool, s32 index, s32 poolSize, Atomic* exit = nullptr) {
    internal::ThreadId t{};
    t.mask = 1u << index;
    t.index = index;
    t.poolSize = poolSize;
    t.poolMask = static_cast<u32>((1ull << poolSize) - 1);
    t.exit = exit;
    t.pool = pool;
    t.poolId = pool ? pool->Id() : -1;
    return t;
}

// Threads asleep on a pool's wake event as idle workers are, each sleep
// long enough never to end on its own: every wake they count was given.
class PoolSleepers {
public:
    PoolSleepers(JobPoolImpl& pool, s32 count) : m_pool(pool), m_count(count) {
        // Workers 1 and up: worker 0 is the test's own.
        for (s32 i = 1; i <= count; ++i)
            m_threads.emplace_back([this, i] {
                while (!m_stop)
                    if (m_pool.WaitForWakeEvent(i, kSleepMs) && !m_stop) ++m_woken;
                ++m_left;
            });
        AllAsleep();
    }
    ~PoolSleepers() {
        m_stop = true;
        internal::ThreadId waker = FakeWorker(&m_pool, 0, m_count + 1);
        while (m_left != m_count) {
            m_pool.FireWakeEvent(&waker);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread& t : m_threads) t.join();
    }
    PoolSleepers(const PoolSleepers&) = delete;
    PoolSleepers& operator=(const PoolSleepers&) = delete;

    // Once every sleeper is back asleep: the wakes they took.
    int Woken() {
        AllAsleep();
        return m_woken;
    }

private:
    static constexpr u32 kSleepMs = 600000;
    void AllAsleep() {
        while (m_pool.SleepingWorkers() != m_count) std::this_thread::yield();
    }

    Watchdog m_watchdog;
    JobPoolImpl& m_pool;
    const s32 m_count;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_woken{0};
    std::atomic<int> m_left{0};
    std::vector<std::thread> m_threads;
};

// Runs body on worker 0 of a main pool of `workers`; the other workers run
// jobs (BusyWait<1>) until worker 0 has returned. Joins before returning.
inline void RunWithPool(s32 workers, const std::function<void(internal::ThreadId&)>& body) {
    HeapScope scope;
    struct Context {
        const std::function<void(internal::ThreadId&)>* body;
    } context{&body};
    RunMainPool(
        scope,
        [](void* user, internal::ThreadId& thread, u32) -> int {
            if (thread.index == 0) {
                (*static_cast<Context*>(user)->body)(thread);
                return 0;
            }
            BusyWait<1> wait(&thread);
            while (*thread.exit == 0) wait.Wait(1);
            return 0;
        },
        &context, workers);
}

}  // namespace tavik::test
