#pragma once
// The game loop: the task loop's three callbacks over chained game frames.
//
// Two frames are in flight: while the workers execute frame k, one of them
// prepares frame k+1 in the other frame allocation. A frame carries its time
// stamp, the state it executes and the state data that state prepared, the
// controller task that hands inputs and feedback to the next frame, and a
// ring of three destroyers: a retired state is freed three frames after the
// last frame that executed it, when no frame in flight can refer to it.
#include "gameplay/controller_task.h"
#include "loop/game_state.h"
#include "records/frame_time.h"
#include "config/game_systems.h"
#include "tavik/core/bind.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik {

struct GameAppConfig;
struct AppSettings;
class GameSystems;
class Timer;

struct FrameTimer {
    FrameTimer(const TaskSection& timing, const Timer* clock) : stampTask(timing), timer(clock) {}

    // First step of every frame on every worker; the timing worker stamps.
    void Update(internal::ThreadId& t);
    double Now() const;

    TaskSection stampTask;
    const Timer* timer;
    FrameTime previous;  // the times this frame works with
    FrameTime current;   // measured at the start of this frame's execution
};

class GameFrame {
public:
    static constexpr u32 kRingSize = 3;

    // On the preparing worker; prev is null for the first frame, initial
    // is used by the first frame only.
    GameFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, GameFrame* prev, GameState* initial);
    GameFrame(const GameFrame&) = delete;
    GameFrame& operator=(const GameFrame&) = delete;

    // Every main worker.
    void Execute(Scope& scratch, GameSystems& systems, internal::ThreadId& t);
    // No next state and no destroyer pending: the game is over.
    bool IsClosing() const;
    bool RingEmpty() const;

    Ptr<ControllerTask> m_control;
    ControllerFeedback m_feedback;
    FrameTimer m_timer;
    GameState* m_state = nullptr;
    GameState* m_nextState = nullptr;
    StateData m_stateData = 0;
    GameStateDestroyer m_discontinuedBuffer[kRingSize];
    GameStateDestroyer m_destroyer;  // run at the start of this frame's execution
    u32 m_discontinuedCursor = 0;
};

class GameLoop {
public:
    GameLoop() = default;
    GameLoop(const GameLoop&) = default;

    // Worker 0 before the first frame: builds GameSystems in scope.
    static GameLoop* Create(Scope& scope, GameAppConfig& config, const AppSettings& settings, TaskLoop& loop,
                            internal::ThreadId& t);

    // The task loop's callbacks (user data: the game loop).
    static void* Prepare(Scope& frameScope, void* loop, void* setupResult, void* previousFrame, internal::ThreadId& t,
                         void** interrupt);
    static void Frame(Scope& scratch, void* loop, void* setupResult, void* frame, internal::ThreadId& t);
    static void HandleInterrupt(Scope& scratch, void* interrupt, void* loop, internal::ThreadId& t);

    GameSystems* m_systems = nullptr;
    GameState* m_startState = nullptr;
};

// What every main worker keeps for the run, in its own scope.
struct WorkerContext {
    Timer* timer;
    Scope* scope;
};

// The task loop's set-up data: MainBody's scope and start-up choices.
struct MainLoopData {
    Scope* mainScope;
    GameAppConfig* config;
    const AppSettings* settings;
};

// The task loop's set-up callback (setup data: MainLoopData). Worker 0 opens
// "TaskLoop Main" under the main scope and creates the game loop there.
void* TaskLoopMainSetup(Scope& threadScope, internal::ThreadId& t, TaskLoop& loop, TaskLoop::Config& config);

// Main workers between 1 and 4 from the physical core count.
s32 MainWorkerCount(u32 physicalCores);

}  // namespace tavik

// Built by the game loop only: reflection neither builds nor copies it.
tqREFLECT(tavik::GameLoop, "GameLoop", tqFIELD(m_systems), bind::NotConstructible());
