#include "tavik/core/thread/job_pool.h"

#include <cstdio>

#include "core/os/os_thread.h"
#include "tavik/core/math/random.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

constexpr u64 kIndexMask = 0x1FFFFF;
constexpr u64 kFinishedUnit = 0x400000;
constexpr u64 kFinishedMask = 0xFFFFFull * kFinishedUnit;
constexpr u32 kTagShift = 44;
constexpr u64 kTagMask = 0xFFFFFull << kTagShift;
constexpr u32 kSemaphoreMax = 0x0FFFFFFF;

constinit Atomic s_nextPoolId{0};

// Tells this list apart from the one that used its queue cell before.
u64 NewListTag() {
    const u64 r = GetThreadRandom()();
    const u64 scaled = (r * 0x3FFFFFull + 0x80000000ull) >> 32;  // rounded
    return (scaled & 0xFFFFF) << kTagShift;
}

void RunListInline(const JobPool::JobList& list, internal::ThreadId* thread) {
    for (s32 i = 0; i < list.numJobs; ++i) list.fn(list.data, static_cast<u32>(i), thread);
    if (list.completion) list.completion(list.data, thread);
}

}  // namespace

JobPoolImpl::JobListInternal& JobPoolImpl::JobListInternal::operator=(const JobListInternal& o) {
    fn = o.fn;
    completion = o.completion;
    data = o.data;
    description = static_cast<s64>(o.description);
    state = static_cast<s64>(o.state);
    return *this;
}

JobPoolImpl::JobPoolImpl(Scope& scope)
    : m_id(s_nextPoolId.value.fetch_add(1)), m_jobs(scope, kQueueCells), m_jobLists(scope, kQueueCells) {
    for (os::Semaphore*& semaphore : m_semaphores) {
        semaphore = os::CreateSemaphore(0, kSemaphoreMax);
        tqAssertMsg(semaphore, "m_semaphore");
    }
}

JobPoolImpl::~JobPoolImpl() {
    // Whatever is still queued would be dropped silently.
    tqAssertMsg(m_jobs.Empty() && m_jobLists.Empty(), "m_jobs.Empty() && m_jobLists.Empty()");
    for (os::Semaphore* semaphore : m_semaphores) os::CloseSemaphore(semaphore);
}

u32 JobPoolImpl::Wake(u32 count) {
    // Takes sleepers' bits before releasing them, each on its own
    // semaphore: a worker that is awake gets no release it would only spin
    // on, and no sleeper can take another's.
    for (;;) {
        const u32 sleeping = u32(int(m_sleeping));
        if (sleeping == 0 || count == 0) return 0;
        u32 taken = 0, n = 0;
        for (u32 rest = sleeping; rest && n < count; rest &= rest - 1, ++n) taken |= rest & (~rest + 1);
        if (!m_sleeping.SetIfEqual(int(sleeping & ~taken), int(sleeping))) continue;
        for (u32 rest = taken; rest; rest &= rest - 1) os::ReleaseSemaphore(m_semaphores[__builtin_ctz(rest)], 1);
        return n;
    }
}

bool JobPoolImpl::HasWork() {
    if (!m_jobs.Empty()) return true;
    u64 position;
    JobListInternal* list = m_jobLists.Peek(position);
    if (!list) return false;
    const u64 description = static_cast<u64>(static_cast<s64>(list->description));
    const u64 state = static_cast<u64>(static_cast<s64>(list->state));
    // A list finished meanwhile may have made room for one behind it.
    if (!m_jobLists.Holds(position) || (state & kTagMask) != (description & kTagMask)) return true;
    return (state & kIndexMask) < (description & kIndexMask);
}

void JobPoolImpl::FireWakeEvent(internal::ThreadId* thread) {
    tqPROFILE_ZONE("FireWakeEvent");
    const s32 threadCount = thread ? thread->poolSize : 0;
    if (!tqVerifyMsg(threadCount, "threadCount")) return;
    ++m_fired;
    Wake(static_cast<u32>(threadCount));
}

bool JobPoolImpl::WaitForWakeEvent(s32 worker, u32 ms, int firedSeen) {
    if (!tqVerifyMsg(worker >= 0 && worker < kMaxPoolWorkers, "worker < kMaxPoolWorkers")) return false;
    const u32 bit = 1u << worker;
    for (;;) {
        const int sleeping = m_sleeping;
        if (m_sleeping.SetIfEqual(int(u32(sleeping) | bit), sleeping)) break;
    }
    os::Semaphore* semaphore = m_semaphores[worker];
    // A push that read the sleepers before this one joined queued its work
    // first, and a fired event counted itself first: the looks here find
    // them, so neither waits out the sleep.
    if (!HasWork() && (firedSeen == kAnyFired || FiredWakeEvents() == firedSeen)) {
        const os::WaitResult result = os::WaitSemaphoreAlertable(semaphore, ms);
        tqAssertMsg(result != os::WaitResult::Failed, "result != ((DWORD)0xFFFFFFFF)");
        if (result == os::WaitResult::Signaled) return true;
    }
    for (;;) {
        const int sleeping = m_sleeping;
        if (!(u32(sleeping) & bit)) break;
        if (m_sleeping.SetIfEqual(int(u32(sleeping) & ~bit), sleeping)) return false;
    }
    // A wake took this worker before it could leave: the release follows at
    // once, on its own semaphore, which nothing else waits on.
    for (;;) {
        const os::WaitResult result = os::WaitSemaphoreAlertable(semaphore, 1);
        if (result == os::WaitResult::Signaled) return true;
        if (result == os::WaitResult::Failed) return false;
    }
}

s32 JobPoolImpl::SleepingWorkers() const { return __builtin_popcount(u32(int(m_sleeping))); }

bool JobPool::TryPushJob(const Job& job) {
    auto* self = static_cast<JobPoolImpl*>(this);
    if (!self->m_jobs.TryPush(job)) return false;
    self->Wake(1);
    return true;
}

void JobPool::PushJob(const Job& job) {
    auto* self = static_cast<JobPoolImpl*>(this);
    if (TryPushJob(job)) return;
    // Full: never lose the job.
    internal::ThreadId* thread = GetCurrentThreadInfo();
    job.fn(job.data, thread);
    self->RunJob(thread);
}

void JobPool::PushJob(const JobList& list, internal::ThreadId* thread) {
    auto* self = static_cast<JobPoolImpl*>(this);
    if (list.numJobs == 0) {
        if (list.completion) list.completion(list.data, thread);
        return;
    }
    if (!tqVerifyMsg(list.numJobs > 0 && list.numJobs <= kMaxListJobs, "o.numJobs > 0 && o.numJobs <= 0xFFFFF")) {
        // Too big for the state word: the caller still gets every index and
        // its completion, on this thread.
        RunListInline(list, thread);
        return;
    }
    const u64 tag = NewListTag();
    JobPoolImpl::JobListInternal o;
    o.fn = list.fn;
    o.completion = list.completion;
    o.data = list.data;
    o.description = static_cast<s64>(tag | static_cast<u64>(list.numJobs));
    o.state = static_cast<s64>(tag);
    while (!self->m_jobLists.TryPush(o)) {
        fputs("job queue filled up!\n", stdout);
        if (thread) self->RunJob(thread);
    }
    // At most one worker a job, and never more than the pool has.
    if (thread) {
        const s32 wake = list.numJobs < thread->poolSize ? list.numJobs : thread->poolSize;
        if (wake > 0) self->Wake(static_cast<u32>(wake));
    }
}

bool JobPoolImpl::RunJob(internal::ThreadId* thread) {
    Job job;
    if (m_jobs.TryPop(job)) {
        tqPROFILE_ZONE("Job");
        job.fn(job.data, thread);
        return true;
    }

    u64 position;
    JobListInternal* list = m_jobLists.Peek(position);
    if (!list) return false;
    const u64 description = static_cast<u64>(static_cast<s64>(list->description));
    // The description must belong to the list at the head, not to a later
    // one that took over the cell meanwhile.
    if (!m_jobLists.Holds(position)) return false;

    tqPROFILE_ZONE("JobL");
    const u64 tag = description & kTagMask;
    const u64 numJobs = description & kIndexMask;
    u64 pending = 0;
    bool ran = false;
    for (;;) {
        const u64 state = static_cast<u64>(static_cast<s64>(list->state));
        if ((state & kTagMask) != tag) break;  // finished; the cell is reused
        const u64 index = state & kIndexMask;
        // No index to take and no finish to report: the swap would store the
        // value read, and only take the line from the workers still finishing.
        if (index >= numJobs && pending == 0) break;
        const u64 newFinished = (state & kFinishedMask) + pending;
        tqAssertMsg(newFinished / kFinishedUnit <= numJobs, "newCompleted/0x400000 <= numJobs");
        const u64 newIndex = index < numJobs ? index + 1 : index;
        if (!list->state.SetIfEqual(static_cast<s64>(newIndex | newFinished | tag), static_cast<s64>(state))) continue;
        if (index < numJobs) {
            // Our unfinished index keeps the list at the head while it runs.
            list->fn(list->data, static_cast<u32>(index), thread);
            pending = kFinishedUnit;
            ran = true;
            continue;
        }
        if (pending && newFinished == numJobs * kFinishedUnit) {
            // This worker finished the last job: only it takes the list off.
            JobListInternal done;
            if (tqVerify(m_jobLists.TryPop(done)) && done.completion) done.completion(done.data, thread);
        }
        break;
    }
    return ran;
}

}  // namespace tavik
