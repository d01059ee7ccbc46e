/*
 * Spreads the indices of a range between the calling thread and pool workers. They claim them from
 * one shared counter until it runs out. Run returns once the calls are done and no helper is
 * inside, though its job list may still be queued.
 */
#include "tavik/core/thread/index_batch.h"

#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

namespace {

void TakeIndices(IndexBatch& batch) {
    for (;;) {
        const int i = ++batch.next - 1;
        if (i >= int(batch.count)) return;
        batch.body(batch.data, u32(i));
        ++batch.done;
    }
}

void Helper(void* data, u32, internal::ThreadId*) {
    IndexBatch& batch = *static_cast<IndexBatch*>(data);
    // Counted before open is read: Run clears open and then waits for this count, so a helper
    // either sees the batch closed or is waited for.
    ++batch.helpers;
    if (batch.open != 0) TakeIndices(batch);
    --batch.helpers;
}

void HelpersDone(void* data, internal::ThreadId*) { --static_cast<IndexBatch*>(data)->listsInFlight; }

}  // namespace

// A queued list still points at this batch after Run.
IndexBatch::~IndexBatch() { WaitForHelpers(); }

void IndexBatch::WaitForHelpers() const {
    BusyWait<0> wait(GetCurrentThreadInfo());
    while (listsInFlight != 0) wait.Wait();
}

void IndexBatch::Run(u32 n, u32 maxHelpers, void (*fn)(void* data, u32 index), void* user) {
    body = fn;
    data = user;
    count = n;
    next = 0;
    done = 0;
    // Set last, because a helper left over from an earlier Run may start on the new fields at
    // once.
    open = 1;
    internal::ThreadId* t = GetCurrentThreadInfo();
    if (t && t->pool && t->poolSize > 1 && maxHelpers > 0 && n > 1) {
        const u32 others = u32(t->poolSize - 1);
        const u32 wanted = maxHelpers < others ? maxHelpers : others;
        ++listsInFlight;
        t->pool->PushJob(JobPool::JobList{&Helper, &HelpersDone, this, s32(wanted)}, t);
    }
    TakeIndices(*this);
    {
        BusyWait<0> wait(nullptr);
        while (done != int(n)) wait.Wait();
    }
    open = 0;
    BusyWait<0> wait(nullptr);
    while (helpers != 0) wait.Wait();
}

}  // namespace tavik
