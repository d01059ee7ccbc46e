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
    m_semaphore = os::CreateSemaphore(0, kSemaphoreMax);
    tqAssertMsg(m_semaphore, "m_semaphore");
}

JobPoolImpl::~JobPoolImpl() {
    // Whatever is still queued would be dropped silently.
    tqAssertMsg(m_jobs.Empty() && m_jobLists.Empty(), "m_jobs.Empty() && m_jobLists.Empty()");
    os::CloseSemaphore(m_semaphore);
}

void JobPoolImpl::Wake(u32 count) { os::ReleaseSemaphore(m_semaphore, count); }

void JobPoolImpl::FireWakeEvent(internal::ThreadId* thread) {
    tqPROFILE_ZONE("FireWakeEvent");
    const s32 threadCount = thread ? thread->poolSize : 0;
    if (!tqVerifyMsg(threadCount, "threadCount")) return;
    Wake(static_cast<u32>(threadCount));
}

bool JobPoolImpl::WaitForWakeEvent() {
    const os::WaitResult result = os::WaitSemaphoreAlertable(m_semaphore, 1);
    tqAssertMsg(result != os::WaitResult::Failed, "result != ((DWORD)0xFFFFFFFF)");
    return result == os::WaitResult::Signaled;
}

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
