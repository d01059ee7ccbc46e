#pragma once
// The frame loop. Every worker of the main pool runs Run at once; there is no
// master thread. A prepare callback builds each frame and every worker then
// runs the frame callback on it. The first worker done with frame N prepares
// frame N + 1 into the next frame allocation, so frames overlap by up to one.
// The loop ends on every worker in the same frame, when preparation returns
// no frame.
//
// Memory and ownership:
// - Thread memory is split among the main workers; each gets a "TaskLoop
//   Thread" scope that lives for the whole Run (its set-up result lives there,
//   and worker 0's keeps the loop's tables and scratch scopes).
// - Scratch memory is split into one "Scratch" scope per frame allocation and
//   worker. What frame N allocates from scratch stays valid until frame
//   N + the number of allocations is prepared.
// - A frame record's sections, frame and interrupt pointers are written by the
//   worker that prepares it and read by the others after waiting for that.
//
// Background-pool workers run RunBackgroundWorker until the main workers have
// left the loop and drained their pool.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/task_section.h"

namespace tavik {

enum class ConcurrentFrames : u32 { OneFrame = 1, TwoFrames = 2, ThreeFrames = 3 };

class TaskLoop {
public:
    static constexpr u32 kDefaultMemSize = 0x1000000;     // 16 MiB
    static constexpr u32 kDefaultScratchSize = 0x400000;  // 4 MiB

    struct Config;
    // Run by every main worker before its first frame; returns the worker's
    // set-up result. Worker 0 must fill userData and the three user callbacks.
    using Setup = void* (*)(Scope& threadScope, internal::ThreadId& thread, TaskLoop& loop, Config& config);
    // The new frame, or null to end the loop. May set *interrupt for the
    // frame. previousFrame is null before the first frame and with one frame
    // allocation, whose scratch the new frame reuses.
    using Prepare = void* (*)(Scope& scratch, void* userData, void* setupResult, void* previousFrame,
                              internal::ThreadId& thread, void** interrupt);
    using Task = void (*)(Scope& scratch, void* userData, void* setupResult, void* frame, internal::ThreadId& thread);
    using Interrupt = void (*)(Scope& threadScope, void* interrupt, void* userData, internal::ThreadId& thread);

    struct Config {
        Setup setup;
        void* setupData;
        void* userData;
        Prepare userPrepare;
        Task userTask;
        Interrupt userInterrupt;
    };

    // The record of one frame allocation; frame N uses record N mod the
    // number of allocations.
    struct FrameTasks {
        TaskSection frameTask;         // all workers: running the frame
        TaskSection startedThisFrame;  // all workers: having started it
        TaskList prepareNextFrame;     // one slot: preparing the following frame
        Atomic gate{0};                // one allocation only: the frame F that may start; -F while F is prepared
        void* frameData = nullptr;     // null ends the loop
        void* interrupt = nullptr;
        TaskSection completedInterrupt;  // all workers: having run the interrupt
    };

    // Takes the thread and scratch memory and the frame records from scope.
    TaskLoop(Scope& scope, Setup setup, void* setupData, ConcurrentFrames frames = ConcurrentFrames::TwoFrames,
             u32 memSize = kDefaultMemSize, u32 scratchSize = kDefaultScratchSize);
    TaskLoop(const TaskLoop&) = delete;
    TaskLoop& operator=(const TaskLoop&) = delete;

    // The body of every main worker (thread: its own record). Returns once
    // the loop has ended for every main worker. A loop runs once.
    void Run(internal::ThreadId& thread);
    // The body of every background-pool worker.
    void RunBackgroundWorker();
    // Pool entries (RunMainPool, CreateBackgroundPool) whose user data is the loop.
    static int MainPoolEntry(void* loop, internal::ThreadId& thread, u32 osThreadId);
    static int BackgroundPoolEntry(void* loop, internal::ThreadId& thread, u32 osThreadId);

    Scope& GetScratch(u32 allocId, s32 worker);
    // The frame a main worker is in; only that worker reads its own entry.
    u32 WorkerFrame(s32 worker) const;
    ConcurrentFrames Frames() const { return static_cast<ConcurrentFrames>(m_numAllocs); }
    bool Finished() const { return m_finished != 0; }

private:
    void EnterLoop(Scope& threadScope, void* setupResult, internal::ThreadId& thread);
    void RunFrames(Scope& threadScope, void* setupResult, internal::ThreadId& thread);
    void PrepareNextFrameGate(FrameTasks& tasks, u32 frame, void* setupResult, internal::ThreadId& thread);
    void PrepareNextFrameConcurrent(FrameTasks& tasks, u32 frame, void* setupResult, internal::ThreadId& thread);
    void PrepareFrameAndUnwind(u32 nextFrame, void* setupResult, void* previousFrame, internal::ThreadId& thread);
    void PrepareFrame(u32 nextFrame, void* setupResult, void* previousFrame, internal::ThreadId& thread);
    void ResetFrameTasks(FrameTasks& tasks);
    void LeaveAfterError(internal::ThreadId& thread);
    void LeftRun(internal::ThreadId& thread);
    FrameTasks& TasksOf(u32 frame) { return m_tasks[frame % m_numAllocs]; }

    Config m_config;
    u32 m_memSize;
    u32 m_scratchSize;
    u8* m_mem = nullptr;
    u8* m_scratchMem = nullptr;
    u32 m_numAllocs;
    FrameTasks* m_tasks = nullptr;
    Scope** m_scratch = nullptr;  // allocId + worker * m_numAllocs
    s32 m_poolSize = 0;
    TaskSection m_initialTask = TaskSection::FromMask(1);
    // Set once worker 0 has prepared the first frame and built the tables.
    Atomic m_entered{0};
    // Worker 0 adds the pool size when it lets the others in; every worker
    // subtracts 1 as it leaves the frames, however it leaves.
    Atomic m_activeWorkers{0};
    Atomic m_leftRun{0};
    Atomic m_finished{0};
    // Each main worker's frame number, written and read by that worker.
    u32 m_workerFrames[kMaxPoolWorkers] = {};
};

}  // namespace tavik
