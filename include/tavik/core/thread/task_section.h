#pragma once
// Task sections: every main worker runs the same frame code, and a section
// decides which of them runs a block of it and lets the others wait until the
// block is finished.
//
// - Counting section: the workers of a mask run the block once each (per
//   reset); it is done when all of them have left it.
// - Mask section: the workers of a mask run the block on every call; it is
//   never left, reset or waited for. Logical threads are mask sections.
// - Task list: the first workers to arrive take its slots, one at a time; it
//   is done when every slot has been taken and left.
//
// Blocks are written with the macros at the end of this file; their profiler
// zone texts are built from the task name and the section expression.
#include <exception>

#include "tavik/core/profile.h"
#include "tavik/core/thread/thread.h"

namespace tavik {

// A worker's share of a block.
struct TaskDistribution {
    s32 thisWorker;  // rank among the block's workers, or the slot of a task list; -1: not running it
    s32 numWorkers;  // workers of the block, or slots of the list
    s32 threadIndex;
    s32 poolSize;
};

struct TaskSection {
    static constexpr u32 kWorkerBits = 0x3FFFFFFF;
    static constexpr u32 kIsMask = 1u << 30;
    static constexpr u32 kIsTaskList = 1u << 31;
    static constexpr u32 kMaxSlots = 0xFFFF;

    TaskSection() = default;
    TaskSection(u32 workerBits, bool isTaskList, bool isMask)
        : workers((workerBits & kWorkerBits) | (isTaskList ? kIsTaskList : 0) | (isMask ? kIsMask : 0)) {}
    // A copy is a counting section over the same workers, not yet entered:
    // per-frame sections are made this way from the logical threads.
    TaskSection(const TaskSection& o) : workers(o.workers & kWorkerBits) {}
    TaskSection& operator=(const TaskSection&) = delete;

    // Sets section up as a counting section over every worker of the
    // calling worker's pool.
    static void Init(TaskSection& section);
    static TaskSection FromMask(u32 mask) { return TaskSection(mask, false, true); }
    // A mask section over the calling worker's pool (worker 0 outside one).
    static TaskSection AllWorkers();
    static TaskSection FromIndex(s32 index);
    static TaskSection ForCurrentWorker();

    // Whether the calling worker (worker 0 outside the pools) is one of the
    // section's workers.
    bool IsCurrent() const;
    bool IsMask() const { return (workers & kIsMask) != 0; }
    bool IsTaskList() const { return (workers & kIsTaskList) != 0; }
    u32 WorkersUsed() const { return workers & kWorkerBits; }

    // Counting: mask of the workers done. Task list: slots taken in bits
    // 0-15, holders still inside in 16-31. Mask: always 0.
    Atomic workersDone{0};
    u32 workers = 0;
};

// The task-list form: slot count in the worker bits.
struct TaskList : TaskSection {
    explicit TaskList(u32 slots = 1) : TaskSection(slots, true, false) {}
    TaskList(const TaskList& o) : TaskSection(o.WorkersUsed(), true, false) {}
};

// Thrown by a wait on a section once the pool has begun to exit: the
// workers that would finish the section may be gone.
class task_section_wait_after_pool_exit : public std::exception {
public:
    const char* what() const noexcept override { return "waiting on task after pool-therads have terminated"; }
};

// mask & the calling worker's pool mask, or 1 when that leaves nothing.
u32 ValidateThreadMask(u32 mask);
// The worker bit of a logical-thread index: worker index mod pool size;
// worker 0 for index <= 0.
u32 ValidateThreadMaskFromIndex(s32 index);

// Worker workerIndex's share [begin, end) of items: per = items / numWorkers
// each, the last worker taking the remainder; with fewer items than workers
// the first ones take one each. A worker index out of range gets [0, 0).
void DistributeTask(u32 workerIndex, u32 numWorkers, u32 items, u32& begin, u32& end);

// Returns once the section is done; waits on the pool's wake event and runs
// its jobs meanwhile. Only for workers of the pool that runs the section;
// throws task_section_wait_after_pool_exit once the pool has begun to exit.
void BusyWaitUntilSectionDone(const TaskSection& section);

namespace internal {

TaskDistribution EnterTaskSection_Impl(u32 workersUsed, ThreadId& thread);

TaskDistribution EnterTaskSection(TaskSection& task, ThreadId& thread, bool& entered);
void ExitTaskSection(TaskSection& task, const TaskDistribution& work, ThreadId& thread);
TaskDistribution EnterTaskSectionMask(const TaskSection& task, ThreadId& thread);
TaskDistribution EnterTaskSectionTaskList(TaskSection& task, ThreadId& thread, bool& locked);
void ExitTaskSectionTaskList(TaskSection& task, const TaskDistribution& work, ThreadId& thread);

bool IsTaskSectionDone(const TaskSection& task);
// Only a finished or untouched section may be reset.
void ResetTaskSection(TaskSection& task);

// An entered counting section, left by Exit.
class TaskSectionNoLock {
public:
    TaskSectionNoLock(TaskSection& task, ThreadId& thread) : m_task(task), m_thread(thread) {
        work = EnterTaskSection(task, thread, entered);
    }
    ~TaskSectionNoLock();
    TaskSectionNoLock(const TaskSectionNoLock&) = delete;
    TaskSectionNoLock& operator=(const TaskSectionNoLock&) = delete;
    void Exit();

    bool entered = false;
    TaskDistribution work;

private:
    TaskSection& m_task;
    ThreadId& m_thread;
};

// A taken task-list slot, left by Exit.
class TaskSectionLock {
public:
    TaskSectionLock(TaskSection& task, ThreadId& thread) : m_task(task), m_thread(thread) {
        work = EnterTaskSectionTaskList(task, thread, locked);
    }
    ~TaskSectionLock();
    TaskSectionLock(const TaskSectionLock&) = delete;
    TaskSectionLock& operator=(const TaskSectionLock&) = delete;
    void Exit();

    bool locked = false;
    TaskDistribution work;

private:
    TaskSection& m_task;
    ThreadId& m_thread;
};

}  // namespace internal
}  // namespace tavik

// Zone texts of the block kinds: the kind, the task name, and the section
// expression as written at the block.
#define tqTASK_ZONE_TEXT(name, section) "Task: " #name " (" #section ")"
#define tqTASKLIST_ZONE_TEXT(name, section) "TaskList: " #name " (" #section ")"
#define tqTHREAD_ZONE_TEXT(name, section) "Thread: " #name " (" #section ")"
#define tqWAIT_ZONE_TEXT(name, section) "Wait: " #name "(" #section ")"
// The profiler kit's sample names: "Task_" and the task name for the blocks,
// the task name alone for a wait.
#define tqTASK_SAMPLE_TEXT(name) "Task_" #name
#define tqWAIT_SAMPLE_TEXT(name) #name

// Blocks. Each BEGIN pairs with its END in the same scope; the body sees
// its share as _tq_task_distribution_value and must not jump out of the
// block (return, break, goto), which would skip leaving the section.
//
//   tqTASK_BEGIN(Physics, frame.physicsTask, thread)
//       ...
//   tqTASK_END
//
// Counting section: runs once on each of its workers.
#define tqTASK_BEGIN(name, section, thread)                                                                       \
    {                                                                                                             \
        ::tavik::internal::TaskSectionNoLock _tq_section_guard(section, thread);                                  \
        if (_tq_section_guard.entered) {                                                                          \
            {                                                                                                     \
                tqAssertMsg(_tq_section_guard.work.numWorkers > 0, "_tq_task_distribution_value.numWorkers > 0"); \
                tqPROFILE_ZONE_SAMPLE(tqTASK_ZONE_TEXT(name, section), tqTASK_SAMPLE_TEXT(name));                 \
                const ::tavik::TaskDistribution& _tq_task_distribution_value = _tq_section_guard.work;            \
                (void)_tq_task_distribution_value;                                                                \
                {
#define tqTASK_END            \
    }                         \
    }                         \
    _tq_section_guard.Exit(); \
    }                         \
    }

// Mask section: runs on its workers on every call; nothing to leave.
#define tqTHREAD_BEGIN(name, section, thread)                                                                     \
    {                                                                                                             \
        const ::tavik::TaskDistribution _tq_mask_work = ::tavik::internal::EnterTaskSectionMask(section, thread); \
        if (_tq_mask_work.thisWorker >= 0) {                                                                      \
            tqPROFILE_ZONE_SAMPLE(tqTHREAD_ZONE_TEXT(name, section), tqTASK_SAMPLE_TEXT(name));                   \
            const ::tavik::TaskDistribution& _tq_task_distribution_value = _tq_mask_work;                         \
            (void)_tq_task_distribution_value;                                                                    \
            {
#define tqTHREAD_END \
    }                \
    }                \
    }

// Task list: the worker runs the body once for every slot it takes.
#define tqTASKLIST_BEGIN(name, section, thread)                                                    \
    for (;;) {                                                                                     \
        ::tavik::internal::TaskSectionLock _tq_section_guard(section, thread);                     \
        if (!_tq_section_guard.locked) break;                                                      \
        {                                                                                          \
            tqPROFILE_ZONE_SAMPLE(tqTASKLIST_ZONE_TEXT(name, section), tqTASK_SAMPLE_TEXT(name));  \
            const ::tavik::TaskDistribution& _tq_task_distribution_value = _tq_section_guard.work; \
            (void)_tq_task_distribution_value;                                                     \
            {
#define tqTASKLIST_END        \
    }                         \
    }                         \
    _tq_section_guard.Exit(); \
    }

// Waits until the section is done.
#define tqWAIT(name, section)                                                             \
    do {                                                                                  \
        tqPROFILE_ZONE_SAMPLE(tqWAIT_ZONE_TEXT(name, section), tqWAIT_SAMPLE_TEXT(name)); \
        ::tavik::BusyWaitUntilSectionDone(section);                                       \
    } while (0)
