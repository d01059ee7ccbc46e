#pragma once
// Job pools: worker threads sharing a queue of single jobs and a queue of job
// lists whose indices the workers take one at a time. Jobs run wherever a
// worker of the pool waits.
//
// Threads: any thread may push; only the pool's workers (and busy waits that
// carry their record) run jobs. A pool lives as long as its Scope, which
// joins its threads and then closes the wake semaphore.
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

namespace os {
struct Semaphore;
}

class JobPool {
public:
    struct Job {
        void (*fn)(void* data, internal::ThreadId* thread);
        void* data;
    };
    struct JobList {
        void (*fn)(void* data, u32 index, internal::ThreadId* thread);
        void (*completion)(void* data, internal::ThreadId* thread);  // may be null
        void* data;
        s32 numJobs;
    };
    static constexpr s32 kMaxListJobs = 0xFFFFF;  // the finished count has 20 bits

    // Wakes one sleeping worker; a full queue runs the job on the calling
    // thread.
    void PushJob(const Job& job);
    // As PushJob, but a full queue refuses the job (false) rather than run
    // it here: for jobs that may block on a peer.
    bool TryPushJob(const Job& job);
    // thread: the caller's own record, or null when it is not a pool worker
    // (then no worker is woken). Wakes as many sleeping workers as the list
    // has jobs, at most the pool's size.
    void PushJob(const JobList& list, internal::ThreadId* thread);

protected:
    JobPool() = default;
};

class JobPoolImpl : public JobPool {
public:
    // The queued form of a job list. description: numJobs in bits 0-20, the
    // tag in 44-63. state: next index in bits 0-20, finished jobs (units of
    // 0x400000) in 22-41, the tag in 44-63. The tag tells successive lists in
    // one cell apart.
    struct JobListInternal {
        JobListInternal() = default;
        JobListInternal(const JobListInternal& o) { *this = o; }
        JobListInternal& operator=(const JobListInternal& o);

        void (*fn)(void* data, u32 index, internal::ThreadId* thread) = nullptr;
        void (*completion)(void* data, internal::ThreadId* thread) = nullptr;
        void* data = nullptr;
        Atomic64 description{0};
        Atomic64 state{0};
    };
    static constexpr u32 kQueueCells = 1024;

    explicit JobPoolImpl(Scope& scope);
    ~JobPoolImpl();
    JobPoolImpl(const JobPoolImpl&) = delete;
    JobPoolImpl& operator=(const JobPoolImpl&) = delete;

    // At most one single job, or any number of indices of the head list.
    // True when anything ran.
    bool RunJob(internal::ThreadId* thread);
    // Wakes every sleeping worker, at most as many as the record's pool has.
    void FireWakeEvent(internal::ThreadId* thread);
    // Up to ms on the worker's wake semaphore, alertably, unless work is
    // queued or an event fired since FiredWakeEvents() read firedSeen; true
    // when a wake took this worker. worker: the sleeper's index in the pool,
    // its own while it sleeps; it counts as sleeping meanwhile.
    static constexpr int kAnyFired = -1;
    bool WaitForWakeEvent(s32 worker, u32 ms = 1, int firedSeen = kAnyFired);
    // FireWakeEvent calls so far, modulo 2^31.
    int FiredWakeEvents() const { return m_fired & 0x7FFFFFFF; }
    // Workers inside WaitForWakeEvent that no wake has taken yet.
    s32 SleepingWorkers() const;

    s32 Id() const { return m_id; }

private:
    friend class JobPool;
    // Wakes up to count sleeping workers; returns how many.
    u32 Wake(u32 count);
    // A single job, or an index of the head list, is there to take.
    bool HasWork();

    s32 m_id;
    // One a worker: a wake releases only the semaphore of a sleeper it took
    // off m_sleeping (a bit a worker index), so releases never outnumber
    // sleepers and none is taken by a worker it was not meant for.
    os::Semaphore* m_semaphores[kMaxPoolWorkers];
    Atomic m_sleeping{0};
    Atomic m_fired{0};
    FifoMpmc<Job> m_jobs;
    FifoMpmc<JobListInternal> m_jobLists;
};

// (user data, the worker's record, OS thread id; 0 for worker 0 of the main
// pool) -> the worker's result.
using PoolWorkerEntry = int (*)(void* userData, internal::ThreadId& thread, u32 osThreadId);

struct PoolWorkerRecord {
    PoolWorkerEntry entry;
    Atomic* exit;
    JobPoolImpl* pool;
    s32 index;
    s32 count;
    void* userData;
};

// The main pool "Pool": workers 1 .. count - 1 on new threads, worker 0 on
// the calling thread; returns worker 0's result. count < 1: physical cores
// - 1, at least 1. Unwinding scope joins the threads.
int RunMainPool(Scope& scope, PoolWorkerEntry entry, void* userData, s32 count);
// A pool of count new threads with the given thread name; returns at once.
JobPoolImpl* CreateBackgroundPool(Scope& scope, PoolWorkerEntry entry, void* userData, s32 count,
                                  const char* name = "BackgroundPool");
// The body of every pool worker.
int PoolWorkerMain(PoolWorkerRecord& record, u32 osThreadId);

}  // namespace tavik
