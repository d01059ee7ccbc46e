#include "tavik/core/thread/task_loop.h"

#include "core/os/os_thread.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {

void CheckRecord(internal::ThreadId& thread) {
    internal::ThreadId* own = internal::_tq_thread_id;
    tqAssertMsg(own == &thread, "&*_tq_thread_id");
    if (!own) return;
    tqAssertMsg(thread.index == own->index, "t.ThreadIndex() == internal::_tq_thread_id->index");
    tqAssertMsg(thread.poolSize == own->poolSize, "t.NumThreadsInPool() == internal::_tq_thread_id->poolSize");
}

void ThrowIfPoolExits(internal::ThreadId& thread) {
    if (thread.exit && *thread.exit != 0) throw task_section_wait_after_pool_exit();
}

// Spins (running the pool's jobs) until ready() holds. The pool beginning to
// exit first means whoever would make it hold may be gone.
template <class Ready>
void WaitUntil(Ready ready, internal::ThreadId& thread, u32 limit) {
    if (ready()) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(&thread);
    while (!ready()) {
        ThrowIfPoolExits(thread);
        wait.Wait(limit);
    }
}

}  // namespace

TaskLoop::TaskLoop(Scope& scope, Setup setup, void* setupData, ConcurrentFrames frames, u32 memSize, u32 scratchSize)
    : m_config{setup, setupData, nullptr, nullptr, nullptr, nullptr},
      m_memSize(memSize),
      m_scratchSize(scratchSize),
      m_numAllocs(static_cast<u32>(frames)) {
    if (memSize) m_mem = static_cast<u8*>(scope.Alloc(memSize, 16));
    if (scratchSize) m_scratchMem = static_cast<u8*>(scope.Alloc(scratchSize, 16));
    tqAssertMsg(m_mem && m_memSize, "m_mem && m_memSize");
    tqAssertMsg(m_scratchMem && m_scratchSize, "m_scratchMem && m_scratchSize");
    if (!tqVerifyMsg(m_numAllocs >= 1 && m_numAllocs <= 3, "m_numAllocs >= 1 && m_numAllocs <= 3")) {
        m_numAllocs = static_cast<u32>(ConcurrentFrames::TwoFrames);
    }
    m_tasks = static_cast<FrameTasks*>(scope.Alloc(sizeof(FrameTasks) * m_numAllocs, alignof(FrameTasks)));
    for (u32 i = 0; i < m_numAllocs; ++i) new (&m_tasks[i]) FrameTasks();
}

Scope& TaskLoop::GetScratch(u32 allocId, s32 worker) {
    if (!tqVerifyMsg(allocId < m_numAllocs, "allocId < m_numAllocs")) allocId %= m_numAllocs;
    if (!tqVerifyMsg(worker >= 0 && worker < m_poolSize, "worker < poolSize")) worker = 0;
    // Only worker 0's entry into the loop builds the scratch scopes.
    if (!m_scratch) tqFatalError("The task loop's scratch scopes are used before the loop was entered");
    return *m_scratch[allocId + static_cast<u32>(worker) * m_numAllocs];
}

u32 TaskLoop::WorkerFrame(s32 worker) const {
    if (!tqVerifyMsg(worker >= 0 && worker < kMaxPoolWorkers, "worker < kMaxPoolWorkers")) return 0;
    return m_workerFrames[worker];
}

void TaskLoop::ResetFrameTasks(FrameTasks& tasks) {
    internal::ResetTaskSection(tasks.frameTask);
    internal::ResetTaskSection(tasks.startedThisFrame);
    if (m_numAllocs != 1) internal::ResetTaskSection(tasks.prepareNextFrame);
    tasks.interrupt = nullptr;
    internal::ResetTaskSection(tasks.completedInterrupt);
}

void TaskLoop::Run(internal::ThreadId& thread) {
    CheckRecord(thread);
    if (!tqVerifyMsg(m_mem, "m_mem") || !m_scratchMem ||
        !tqVerify(thread.index >= 0 && thread.index < kMaxPoolWorkers)) {
        LeftRun(thread);
        return;
    }

    if (thread.index == 0) {
        m_poolSize = thread.poolSize;
        for (u32 i = 0; i < m_numAllocs; ++i) {
            FrameTasks& tasks = m_tasks[i];
            TaskSection::Init(tasks.frameTask);
            TaskSection::Init(tasks.startedThisFrame);
            TaskSection::Init(tasks.completedInterrupt);
            tasks.prepareNextFrame.workers = TaskList(1).workers;
            tasks.prepareNextFrame.workersDone = 0;
            tasks.gate = 0;
        }
    }

    u32 begin, end;
    DistributeTask(u32(thread.index), u32(thread.poolSize), static_cast<u32>(m_memSize / 16), begin, end);
    StackAlloc alloc(m_mem + static_cast<u64>(begin) * 16, static_cast<u64>(end - begin) * 16);
    Scope threadScope(alloc, "TaskLoop Thread");

    m_workerFrames[thread.index] = 0;
    try {
        void* setupResult = m_config.setup ? m_config.setup(threadScope, thread, *this, m_config) : nullptr;
        EnterLoop(threadScope, setupResult, thread);
        RunFrames(threadScope, setupResult, thread);
    } catch (...) {
        LeaveAfterError(thread);
        throw;
    }

    --m_activeWorkers;
    BusyWaitUntilZero(m_activeWorkers, 5, false, false);
    // Work queued in the last frames (a final save) still runs.
    try {
        while (thread.pool && thread.pool->RunJob(&thread)) {
        }
    } catch (...) {
        LeftRun(thread);
        throw;
    }
    LeftRun(thread);
}

void TaskLoop::LeaveAfterError(internal::ThreadId& thread) {
    // This worker will finish no section any more: make every wait of the
    // pool throw rather than hang.
    if (thread.exit) *thread.exit = 1;
    --m_activeWorkers;
    // Worker 0's thread scope holds the scratch scopes the others use until
    // they leave the frames.
    if (thread.index == 0 && m_entered != 0) BusyWaitUntilZero(m_activeWorkers, 5, false, false);
    LeftRun(thread);
}

void TaskLoop::LeftRun(internal::ThreadId& thread) {
    if (++m_leftRun == thread.poolSize) m_finished = 1;
}

void TaskLoop::EnterLoop(Scope& threadScope, void* setupResult, internal::ThreadId& thread) {
    CheckRecord(thread);
    bool initial = false;
    tqTHREAD_BEGIN(, m_initialTask, thread)
        initial = true;
        const u32 count = m_numAllocs * static_cast<u32>(m_poolSize);
        m_scratch = static_cast<Scope**>(threadScope.Alloc(sizeof(Scope*) * count, alignof(Scope*)));
        const u64 size = static_cast<u64>(m_scratchSize / 4 / count) * 4;
        for (u32 i = 0; i < count; ++i) {
            StackAlloc* scratchAlloc = threadScope.New<StackAlloc>(m_scratchMem + i * size, size);
            m_scratch[i] = threadScope.New<Scope>(*scratchAlloc, "Scratch");
        }

        FrameTasks& first = m_tasks[0];
        ResetFrameTasks(first);
        first.frameData = m_config.userPrepare ? m_config.userPrepare(GetScratch(0, 0), m_config.userData, setupResult,
                                                                      nullptr, thread, &first.interrupt)
                                               : nullptr;
        m_activeWorkers += m_poolSize;
        m_entered = 1;
    tqTHREAD_END
    if (initial) return;

    WaitUntil([this] { return m_entered != 0; }, thread, 0);
    // Entered, but the loop already failed on another worker.
    ThrowIfPoolExits(thread);
}

void TaskLoop::RunFrames(Scope& threadScope, void* setupResult, internal::ThreadId& thread) {
    const bool callbacks =
        tqVerifyMsg(m_config.userTask && m_config.userPrepare, "m_config.userTask && m_config.userPrepare");
    u32& frame = m_workerFrames[thread.index];
    while (callbacks && TasksOf(frame).frameData) {
        FrameTasks& tasks = TasksOf(frame);

        tqTASK_BEGIN(, tasks.startedThisFrame, thread)
        tqTASK_END

        // Between two barriers: no frame work of this frame runs anywhere.
        if (tasks.interrupt) {
            tqAssertMsg(m_config.userInterrupt, "m_config.userInterrupt");
            tqWAIT(, tasks.startedThisFrame);
            if (m_config.userInterrupt) m_config.userInterrupt(threadScope, tasks.interrupt, m_config.userData, thread);
            tqTASK_BEGIN(, tasks.completedInterrupt, thread)
            tqTASK_END
            tqWAIT(, tasks.completedInterrupt);
        }

        tqTASK_BEGIN(Frame, tasks.frameTask, thread)
            m_config.userTask(GetScratch(frame % m_numAllocs, thread.index), m_config.userData, setupResult,
                              tasks.frameData, thread);
        tqTASK_END

        // Frame N + 1 reuses the record and scratch of frame N + 1 - allocations,
        // which every worker must have left.
        switch (m_numAllocs) {
            case 1:
                PrepareNextFrameGate(tasks, frame, setupResult, thread);
                break;
            case 2:
                tqWAIT(OtherThreads, tasks.startedThisFrame);
                PrepareNextFrameConcurrent(tasks, frame, setupResult, thread);
                break;
            case 3:
                // Only the preparer waits (for frame N - 1): by the time a slower
                // worker looked, frame N + 2 may have taken that record over.
                PrepareNextFrameConcurrent(tasks, frame, setupResult, thread);
                break;
            default:
                tqAssertMsg(false, "false");
                break;
        }
        if (m_numAllocs > 1) tqWAIT(PrepareNextFrame, tasks.prepareNextFrame);
        ++frame;
    }
}

void TaskLoop::PrepareNextFrameGate(FrameTasks& tasks, u32 frame, void* setupResult, internal::ThreadId& thread) {
    os::SleepAlertable(0);
    const s32 thisFrame = static_cast<s32>(frame);
    const s32 nextFrame = static_cast<s32>(frame + 1);
    // While frame F is prepared the gate reads -F, so a worker that is still
    // looking for F = N + 1 also recognises the preparation of N + 2 (a lone
    // -1 for every frame would leave it waiting for a value already gone).
    const s32 preparing = -nextFrame;
    const s32 gateValue = tasks.gate;
    tqAssertMsg(m_numAllocs == 1, "m_numAllocs == 1");
    tqAssertMsg(
        gateValue == thisFrame || gateValue == nextFrame || gateValue == preparing || gateValue == preparing - 1,
        "gateValue == (s32)thisFrame || gateValue == (s32)nextFrame || gateValue == -1");
    if (tasks.gate.SetIfEqual(preparing, thisFrame)) {
        // The only record is this frame's own: everybody must be done with it.
        TaskSection& frameTask = tasks.frameTask;
        tqWAIT(OtherThreads, frameTask);
        // This frame's scratch is emptied for the next one, so its frame
        // object is gone by the time preparation could read it.
        PrepareFrameAndUnwind(frame + 1, setupResult, nullptr, thread);
        tasks.gate = nextFrame;
        return;
    }
    WaitUntil(
        [&tasks, nextFrame, preparing] {
            const s32 g = tasks.gate;
            return g >= nextFrame || g < preparing;
        },
        thread, 150);
}

void TaskLoop::PrepareNextFrameConcurrent(FrameTasks& tasks, u32 frame, void* setupResult, internal::ThreadId& thread) {
    tqAssertMsg(m_numAllocs != 1, "m_numAllocs != 1");
    TaskSection& s = tasks.prepareNextFrame;
    tqTASKLIST_BEGIN(, s, thread)
        if (m_numAllocs == 3 && frame > 0) {
            // Frame 1 goes into a record no frame has used yet.
            FrameTasks& prevTasks = TasksOf(frame + 2);
            tqWAIT(OtherThreads, prevTasks.startedThisFrame);
        }
        PrepareFrameAndUnwind(frame + 1, setupResult, tasks.frameData, thread);
    tqTASKLIST_END
}

void TaskLoop::PrepareFrameAndUnwind(u32 nextFrame, void* setupResult, void* previousFrame,
                                     internal::ThreadId& thread) {
    tqPROFILE_ZONE("PrepareFrameAndUnwind");
    for (s32 w = 0; w < m_poolSize; ++w) GetScratch(nextFrame % m_numAllocs, w).Unwind();
    PrepareFrame(nextFrame, setupResult, previousFrame, thread);
}

void TaskLoop::PrepareFrame(u32 nextFrame, void* setupResult, void* previousFrame, internal::ThreadId& thread) {
    FrameTasks& next = TasksOf(nextFrame);
    ResetFrameTasks(next);
    next.frameData = m_config.userPrepare(GetScratch(nextFrame % m_numAllocs, thread.index), m_config.userData,
                                          setupResult, previousFrame, thread, &next.interrupt);
}

int TaskLoop::MainPoolEntry(void* loop, internal::ThreadId& thread, u32) {
    static_cast<TaskLoop*>(loop)->Run(thread);
    return 0;
}

int TaskLoop::BackgroundPoolEntry(void* loop, internal::ThreadId&, u32) {
    static_cast<TaskLoop*>(loop)->RunBackgroundWorker();
    return 0;
}

void TaskLoop::RunBackgroundWorker() {
    internal::ThreadId* info = GetCurrentThreadInfo();
    BusyWait<1> wait(info);
    while (m_finished == 0) {
        // Completion routines of reads issued on this thread run here.
        os::SleepAlertable(0);
        wait.Wait(1);
    }
    while (info && info->pool && info->pool->RunJob(info)) {
    }
}

}  // namespace tavik
