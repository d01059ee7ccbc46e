/*
 * Shares one piece of work among the workers of a thread pool and lets others wait until it is
 * finished. Progress sits in one atomic word, workersDone: a plain section sets a bit there per
 * finished worker, while a task list counts taken slots in the low half and holders still to leave
 * in the high half. Both forms end with that word equal to WorkersUsed(), which IsTaskSectionDone
 * tests. A worker enters, does its share if it was given one, and exits; the exit that completes
 * the word fires the wake event. ResetTaskSection clears the word for another round.
 */
#include "tavik/core/thread/task_section.h"

#include <exception>

#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {

u32 CountBitsSet(u32 v) { return static_cast<u32>(__builtin_popcount(v)); }

// One holder in the upper half of a task list's word; subtracting it leaves the taken slots in the
// lower half alone.
constexpr u32 kHolder = 0x10000;

// The record passed in must be the calling thread's own, because its mask and index decide whose
// share and done bit are used.
void CheckCaller(internal::ThreadId* thread) {
    tqAssertMsg(internal::_tq_thread_id == thread, "*_tq_thread_id == thread");
}

void FireWakeEvent(internal::ThreadId& thread) {
    if (thread.pool) thread.pool->FireWakeEvent(&thread);
}

// The calling worker's record; null outside the pools.
internal::ThreadId* CurrentWorker() { return internal::_tq_thread_id; }

}  // namespace

// Covers the caller's whole pool: in a pool of four, workers becomes 0xF. Outside a pool the
// assert fires and the section falls back to mask 1, worker 0 alone.
void TaskSection::Init(TaskSection& section) {
    internal::ThreadId* t = CurrentWorker();
    const u32 poolMask = t ? t->poolMask : 0;
    tqAssertMsg(poolMask, "poolMask");
    const u32 usableMask = poolMask ? poolMask : 1;
    const u32 usableCount = CountBitsSet(usableMask);
    const u32 numThreads = t ? static_cast<u32>(t->poolSize) : 1;
    tqAssertMsg(CountBitsSet(usableMask) == usableCount && usableCount == numThreads && numThreads,
                "CountBitsSet(usableMask)==usableCount && usableCount==numThreads && numThreads");
    section.workers = usableMask;
    section.workersDone = 0;
}

TaskSection TaskSection::AllWorkers() {
    internal::ThreadId* t = CurrentWorker();
    const u32 mask = t ? t->poolMask : 0;
    return FromMask(mask ? mask : 1);
}

// A thread outside the pools counts as worker 0, matching the mask 1 that AllWorkers gives it.
bool TaskSection::IsCurrent() const {
    internal::ThreadId* t = CurrentWorker();
    const u32 bit = t ? (1u << t->index) : 1u;
    return (WorkersUsed() & bit) != 0;
}

TaskSection TaskSection::FromIndex(s32 index) { return FromMask(ValidateThreadMaskFromIndex(index)); }

TaskSection TaskSection::ForCurrentWorker() {
    internal::ThreadId* t = CurrentWorker();
    return FromIndex(t ? t->index : 0);
}

// Drops bits the pool doesn't have, and never returns an empty mask. In a pool of four, 0x12
// becomes 2, while 0x30 has nothing left and becomes 1.
u32 ValidateThreadMask(u32 mask) {
    internal::ThreadId* t = CurrentWorker();
    const u32 valid = mask & (t ? t->poolMask : 1u);
    return valid ? valid : 1u;
}

u32 ValidateThreadMaskFromIndex(s32 index) {
    if (index <= 0) return 1;
    internal::ThreadId* t = CurrentWorker();
    // Outside the pools every logical thread is worker 0.
    if (!tqVerifyMsg(t && t->poolSize > 0, "_tq_thread_id")) return 1;
    // Indices wrap around the pool: index 6 in a pool of four is worker 2, mask 4.
    const u32 worker = static_cast<u32>(index % t->poolSize);
    const u32 mask = 1u << worker;
    tqAssertMsg(ValidateThreadMask(mask) == mask, "ValidateThreadMask( 1<<index ) == 1<<index");
    return ValidateThreadMask(mask);
}

void DistributeTask(u32 workerIndex, u32 numWorkers, u32 items, u32& begin, u32& end) {
    // Past the workers (or with none) there is no share, and no division.
    if (!tqVerifyMsg(workerIndex < numWorkers, "workerIndex < numWorkers")) {
        begin = end = 0;
        return;
    }
    // The last worker also takes the remainder: 10 items for 4 workers give 0-2, 2-4, 4-6 and
    // 6-10, ends excluded.
    const u32 per = items / numWorkers;
    if (per > 0) {
        begin = workerIndex * per;
        end = workerIndex == numWorkers - 1 ? items : begin + per;
    } else {
        // Fewer items than workers: the first ones get one item each, the rest an empty range at
        // the end. With 3 items, worker 1 gets 1-2 and worker 4 gets 3-3.
        begin = workerIndex < items ? workerIndex : items;
        end = workerIndex + 1 < items ? workerIndex + 1 : items;
    }
    tqAssertMsg(end >= begin && end <= items, "begin >= 0 && end >= begin && end <= items");
}

namespace internal {

TaskDistribution EnterTaskSection_Impl(u32 workersUsed, ThreadId& thread) {
    CheckCaller(&thread);
    tqAssertMsg((workersUsed & ~thread.poolMask) == 0, "(workersUsed & ~thread.poolMask) == 0");
    tqAssertMsg(thread.poolSize > thread.index, "thread.poolSize > thread.index");
    tqAssertMsg(thread.poolMask == (1u << thread.poolSize) - 1, "thread.poolMask == (1U<<thread.poolSize)-1");
    tqAssertMsg(thread.mask == 1u << thread.index, "thread.mask == 1U<<thread.index");
    tqAssertMsg(CountBitsSet(workersUsed) <= static_cast<u32>(thread.poolSize),
                "CountBitsSet(workersUsed) <= (uint)thread.poolSize");
    TaskDistribution d;
    d.numWorkers = static_cast<s32>(CountBitsSet(workersUsed));
    // The rank among the participating workers, not the pool index, so shares stay contiguous.
    // With workersUsed 1011 in binary, worker 3 has two set bits below its own and becomes number
    // 2; worker 2 isn't taking part and gets -1.
    d.thisWorker = (workersUsed & thread.mask) ? static_cast<s32>(CountBitsSet(workersUsed & (thread.mask - 1))) : -1;
    d.threadIndex = thread.index;
    d.poolSize = thread.poolSize;
    return d;
}

TaskDistribution EnterTaskSection(TaskSection& task, ThreadId& thread, bool& entered) {
    // A list or mask would have its word corrupted by the done bits.
    if (!tqVerifyMsg(task.IsTaskList() == false && task.IsMask() == false,
                     "task.IsTaskList() == false && task.IsMask() == false")) {
        entered = false;
        return TaskDistribution{-1, 0, thread.index, thread.poolSize};
    }
    tqAssertMsg(0 == (thread.mask & static_cast<u32>(static_cast<int>(task.workersDone))),
                "0 == (thread.mask & task.workersDone)");
    const TaskDistribution d = EnterTaskSection_Impl(task.WorkersUsed(), thread);
    entered = d.thisWorker != -1;
    return d;
}

void ExitTaskSection(TaskSection& task, const TaskDistribution& work, ThreadId& thread) {
    CheckCaller(&thread);
    tqAssertMsg(!task.IsTaskList() && !task.IsMask(), "!task.IsTaskList() && !task.IsMask()");
    tqAssertMsg(work.thisWorker >= 0, "work.thisWorker >= 0");
    tqAssertMsg(work.numWorkers > 0, "work.numWorkers > 0");
    const u32 used = task.WorkersUsed();
    for (;;) {
        const int done = task.workersDone;
        const int newDone = static_cast<int>(static_cast<u32>(done) | thread.mask);
        // SetIfEqual fails when another worker's bit got in between; the loop then rereads the
        // word so that no bit is lost.
        if (!task.workersDone.SetIfEqual(newDone, done)) continue;
        // Only the worker that completes the section wakes the sleepers.
        if (static_cast<u32>(newDone) == used && static_cast<u32>(done) != used) FireWakeEvent(thread);
        return;
    }
}

// Works out the share as for a plain section, but takes the task const: entering a mask section
// leaves no mark in it.
TaskDistribution EnterTaskSectionMask(const TaskSection& task, ThreadId& thread) {
    CheckCaller(&thread);
    tqAssertMsg(task.IsMask() == true, "task.IsMask() == true");
    tqAssertMsg(0 == (thread.mask & static_cast<u32>(static_cast<int>(task.workersDone))),
                "0 == (thread.mask & task.workersDone)");
    const u32 taskWorkers = task.WorkersUsed();
    tqAssertMsg(CountBitsSet(taskWorkers), "CountBitsSet(taskWorkers)");
    // The full fence on entry is the sequentially consistent read of
    // workersDone above (ThreadSanitizer does not model a bare fence).
    return EnterTaskSection_Impl(taskWorkers, thread);
}

// Hands out slots first come, first served, whichever worker asks. With 3 slots and nobody leaving
// yet, the word goes 0, 0x30001, 0x30002, 0x30003; the slot number is the low half before the
// step, so 0, 1, 2. Once they are gone, thisWorker stays -1 and locked false.
TaskDistribution EnterTaskSectionTaskList(TaskSection& task, ThreadId& thread, bool& locked) {
    CheckCaller(&thread);
    locked = false;
    tqAssertMsg(task.IsTaskList() == true && task.IsMask() == false,
                "task.IsTaskList() == true && task.IsMask() == false");
    TaskDistribution work{-1, static_cast<s32>(task.WorkersUsed()), thread.index, thread.poolSize};
    // The low half counts taken slots; more would overflow into the holders.
    if (!tqVerifyMsg(work.numWorkers <= static_cast<s32>(TaskSection::kMaxSlots), "work.numWorkers <= 0xFFFF")) {
        return work;
    }
    const u32 slots = static_cast<u32>(work.numWorkers);
    for (;;) {
        const u32 value = static_cast<u32>(static_cast<int>(task.workersDone));
        if ((value & 0xFFFF) >= slots) return work;
        // The first taker also counts every slot as a holder still to leave.
        const u32 newValue = value == 0 ? (slots << 16 | 1) : value + 1;
        if (!task.workersDone.SetIfEqual(static_cast<int>(newValue), static_cast<int>(value))) continue;
        work.thisWorker = static_cast<s32>(value & 0xFFFF);
        tqAssertMsg(work.thisWorker < work.numWorkers, "value < work.numWorkers");
        locked = true;
        return work;
    }
}

void ExitTaskSectionTaskList(TaskSection& task, const TaskDistribution& work, ThreadId& thread) {
    CheckCaller(&thread);
    tqAssertMsg(task.IsTaskList() && !task.IsMask(), "task.IsTaskList() && !task.IsMask()");
    tqAssertMsg(work.thisWorker >= 0, "work.thisWorker >= 0");
    tqAssertMsg(work.numWorkers > 0, "work.numWorkers > 0");
    tqAssertMsg(work.thisWorker < work.numWorkers, "work.thisWorker < work.numWorkers");
    const u32 slots = task.WorkersUsed();
    for (;;) {
        const u32 value = static_cast<u32>(static_cast<int>(task.workersDone));
        const u32 counter = value >> 16;
        const u32 newValue = value - kHolder;
        // Without a holder left the subtraction would wrap into the slots.
        if (!tqVerifyMsg(counter && newValue < value && (newValue & 0xffff) == (value & 0xffff),
                         "counter && newValue < value && (newValue&0xffff)==(value&0xffff)"))
            return;
        if (!task.workersDone.SetIfEqual(static_cast<int>(newValue), static_cast<int>(value))) continue;
        // Holders start at the full slot count, so they reach zero only after the last slot was
        // taken and left: with 3 slots the word is then 0x00003, equal to slots.
        if (newValue == slots) FireWakeEvent(thread);
        return;
    }
}

bool IsTaskSectionDone(const TaskSection& task) {
    ThreadId* t = _tq_thread_id;
    // Read before workersDone. In the other order a section could finish, and the pool exit,
    // between the two reads, and a finished section would throw.
    const bool poolExits = tqVerifyMsg(t && t->exit, "_tq_thread_id->exit") && *t->exit != 0;
    // A mask section is never done; waiting on one would never end.
    if (!tqVerifyMsg(!task.IsMask(), "!task.IsMask()")) return true;
    if (static_cast<u32>(static_cast<int>(task.workersDone)) == task.WorkersUsed()) return true;
    // Whoever would finish it may be gone.
    if (poolExits) {
        tqAssertMsg(false, "!\"waiting on task after pool-therads have terminated\"");
        throw task_section_wait_after_pool_exit();
    }
    return false;
}

// Call it before any worker enters or after the last has left: an exit that arrives later would
// count towards the new round.
void ResetTaskSection(TaskSection& task) {
    if (!tqVerifyMsg(!task.IsMask(), "!task.IsMask()")) return;
    const u32 done = static_cast<u32>(static_cast<int>(task.workersDone));
    tqAssertMsg(task.WorkersUsed() == done || done == 0,
                "task.WorkersUsed() == task.workersDone || task.workersDone == 0");
    task.workersDone = 0;
}

TaskSectionNoLock::~TaskSectionNoLock() {
    // A block abandoned by an exception leaves its section unfinished on purpose.
    if (std::uncaught_exceptions() == 0) tqAssertMsg(!entered, "!entered");
}

// Clearing entered satisfies the destructor's check and makes a second Exit stop at the test.
void TaskSectionNoLock::Exit() {
    if (!tqVerifyMsg(entered, "entered")) return;
    ExitTaskSection(m_task, work, m_thread);
    entered = false;
}

TaskSectionLock::~TaskSectionLock() {
    if (std::uncaught_exceptions() == 0) tqAssertMsg(!locked, "!locked");
}

void TaskSectionLock::Exit() {
    if (!tqVerifyMsg(locked, "locked")) return;
    ExitTaskSectionTaskList(m_task, work, m_thread);
    locked = false;
}

}  // namespace internal

// Throws task_section_wait_after_pool_exit if the pool ends first. The check before the zone keeps
// a finished section out of the profile.
void BusyWaitUntilSectionDone(const TaskSection& section) {
    if (internal::IsTaskSectionDone(section)) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<1> wait(GetCurrentThreadInfo());
    while (!internal::IsTaskSectionDone(section)) wait.Wait(0);
}

}  // namespace tavik
