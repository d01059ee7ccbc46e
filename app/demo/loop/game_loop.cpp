// The game loop's callbacks, the frame record and its time stamp.
#include "loop/game_loop.h"

#include <new>

#include "config/app_settings.h"
#include "config/game_app_config.h"
#include "loop/game_interrupt.h"
#include "config/game_systems.h"
#include "scene/game_scene.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/timer/timer.h"
#include "tavik/core/os_window.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/web/websocket_host.h"

namespace tavik {

namespace {
constexpr s32 kBlobLoaderWorker = 3;
constexpr s32 kMaxMainWorkers = 4;

void LogSystemsDestroyed(void*) { tqLogInfo("GameLoop", "GameSystems destroyed"); }
}  // namespace

// ---------------------------------------------------------------------------
// Time stamp

double FrameTimer::Now() const { return timer ? timer->Seconds() : 0.0; }

// The stamp taken in frame k serves frame k+1: Execute works with previous, and the next frame's
// constructor copies current into it. With previous.time 10.000, previous.frameIndex 7 and the
// clock at 10.016, current gets delta 0.016 and frameIndex 8.
void FrameTimer::Update(internal::ThreadId& t) {
    tqTASK_BEGIN(Timestamp, stampTask, t)
        const double now = Now();
        current.time = now;
        current.prevTime = previous.time;
        current.delta = float(now - previous.time);
        current.frameIndex = previous.frameIndex + 1;
    tqTASK_END
}

// ---------------------------------------------------------------------------
// Frame

GameFrame::GameFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, GameFrame* prev,
                     GameState* initial)
    : m_timer(systems.m_timingThread, systems.m_timer.Get()) {
    if (prev) {
        // prev may still be executing on the workers; without this wait the copy could take its
        // current before the timing worker has stamped it.
        tqWAIT(PreviousTimestamp, prev->m_timer.stampTask);
        m_timer.previous = prev->m_timer.current;
    } else {
        // Starting from now limits the first measured delta to the time since this preparation,
        // not since the clock's zero.
        m_timer.previous.time = m_timer.Now();
    }

    StateData handed = 0;
    if (prev) {
        m_state = prev->m_nextState;
        const bool stays = prev->m_state == prev->m_nextState;
        // State data means something only to the state that returned it, so a successor gets 0
        // instead of another state's pointer.
        if (stays) handed = prev->m_stateData;
        for (u32 i = 0; i < kRingSize; ++i) m_discontinuedBuffer[i] = prev->m_discontinuedBuffer[i];
        // The cursor names the slot this frame empties; a retiring state goes into the slot prev
        // emptied, which comes round again last. If frame 10 is a state's last and has cursor 0,
        // frame 11 stores the destroyer in slot 0 and takes slot 1, frame 12 takes slot 2, and
        // frame 13 takes slot 0 and runs it.
        m_discontinuedCursor = (prev->m_discontinuedCursor + 1) % kRingSize;
        GameStateDestroyer& slot = m_discontinuedBuffer[prev->m_discontinuedCursor];
        // Emptied by prev itself when it took its own destroyer.
        tqAssertMsg(slot.fn == nullptr, "m_discontinuedBuffer[prev->m_discontinuedCursor].fn == 0");
        if (!stays && prev->m_state) slot = prev->m_state->GetDestroyer();
        m_destroyer = m_discontinuedBuffer[m_discontinuedCursor];
        m_discontinuedBuffer[m_discontinuedCursor] = {};
    } else {
        m_state = initial;
    }

    // PrepareFrame expects null on entry. A frame without a state keeps it null, so once a state
    // has ended the game no later frame gets one.
    m_nextState = nullptr;
    m_stateData = m_state ? m_state->PrepareFrame(frameScope, systems, t, handed, &m_nextState) : 0;

    m_control = frameScope.New<ControllerTask>();
    UserInputs& inputs = m_control->m_inputs.value;
    if (prev && prev->m_control) {
        inputs.~UserInputs();
        new (&inputs) UserInputs(prev->m_control->m_inputs.Read());
        const ControllerFeedback& feedback = prev->m_control->m_controlFeedback.Read();
        memcpy(static_cast<void*>(&m_feedback), &feedback, sizeof(ControllerFeedback));
    } else {
        inputs.numUsers = UserInputs::kDefaultUsers;
    }
    // The memcpy took over only the pointer; this gives the frame its own copy of the inputs, in
    // its own scope.
    if (m_feedback.inputs) m_feedback.inputs = frameScope.New<UserInputs>(frameScope, *m_feedback.inputs);

    // No ExecuteFrame will run to write the feedback that the next frame's constructor reads.
    if (!m_state) WriteNeutralFeedback(*m_control, t);
}

bool GameFrame::RingEmpty() const {
    for (const GameStateDestroyer& d : m_discontinuedBuffer) {
        if (d.fn) return false;
    }
    return true;
}

// A destroyer already moved to m_destroyer no longer counts, so the frame that runs the last one
// can itself be closing; Execute runs it before Frame calls Shutdown.
bool GameFrame::IsClosing() const { return !m_nextState && RingEmpty(); }

void GameFrame::Execute(Scope& scratch, GameSystems& systems, internal::ThreadId& t) {
    m_timer.Update(t);
    // Every worker calls the destroyer, so its function must pick the one that frees, as the
    // states do with t.index 0.
    if (m_destroyer.fn) m_destroyer.fn(m_destroyer.object, systems, t);

    // previous was fixed during preparation and reads the same on every worker, while the timing
    // worker may still be writing current.
    const FrameTime& time = m_timer.previous;
    GameSystems::FrameBegin begin;
    systems.BeginFrame(begin, t, {time.delta, time.frameIndex});

    ControllerTask& control = *m_control;
    control.UpdateControllers(scratch, systems, m_feedback, begin.debugDraw, time.delta, t);

    if (m_state) m_state->ExecuteFrame(scratch, systems, t, time, control, m_stateData, begin.imgui);

    if (systems.m_websocketHost) systems.m_websocketHost->Poll(t);
    if (begin.imgui && systems.m_imgui) systems.m_imgui->EndFrame(t);
    systems.PresentFrame(t);

    BusyWaitUntilZero(control.m_inputs.value.useCount, 0, true, true);
}

// ---------------------------------------------------------------------------
// Loop

GameLoop* GameLoop::Create(Scope& scope, GameAppConfig& config, const AppSettings& settings, TaskLoop& loop,
                           internal::ThreadId& t) {
    // Must precede GameSystems::Create, which is handed this blobLoader config. The modulo keeps
    // the worker inside the pool: worker 3 in a pool of 4, worker 1 in a pool of 2.
    config.blobLoader.updateTask.~TaskSection();
    new (&config.blobLoader.updateTask)
        TaskSection(ValidateThreadMaskFromIndex(kBlobLoaderWorker % t.poolSize), false, true);

    auto* gameLoop = static_cast<GameLoop*>(scope.Alloc(sizeof(GameLoop), alignof(GameLoop)));
    new (gameLoop) GameLoop();
    // The systems keep the window settings for the run.
    OsWindowParams* window = scope.New<OsWindowParams>(config.window);
    // Unwound after every service and GameSystems itself.
    scope.OnUnwind(gameLoop, &LogSystemsDestroyed, 0);
    gameLoop->m_systems =
        GameSystems::Create(scope, loop, t, config.blobLoader, *window, config.gpu, config.render, config.vr, settings);
    tqLogInfo("GameLoop", "GameSystems created");
    if (const OsWindow* shown = gameLoop->m_systems->m_window.Get())
        SetUnwatchedDrawInterval(settings.drawEvery, !shown->IsHeadless());
    // Registered after the systems, so it unwinds ahead of them.
    scope.OnUnwind(gameLoop, &Scope::DestructorCallback<GameLoop>, sizeof(GameLoop));
    gameLoop->m_startState = config.startState;
    return gameLoop;
}

void* GameLoop::Prepare(Scope& frameScope, void* loop, void*, void* previousFrame, internal::ThreadId& t,
                        void** interrupt) {
    tqPROFILE_ZONE("GameLoop_Prepare");
    auto* self = static_cast<GameLoop*>(loop);
    GameSystems& systems = *self->m_systems;
    auto* prev = static_cast<GameFrame*>(previousFrame);
    GameState* initial = self->m_startState;
    // The ended state's destroyer may still sit in prev or in the ring, so frames without a state
    // follow until it has been taken. If the state's last frame is 10, frame 13 takes the
    // destroyer, and frame 14 is the first that need not be built, provided the systems have shut
    // down by then.
    if (prev && !prev->m_nextState) {
        const GameStateDestroyer last = prev->m_state ? prev->m_state->GetDestroyer() : GameStateDestroyer{};
        // A worker whose release was refused still needs frames to retry.
        if (!last.fn && prev->RingEmpty() && systems.ShutdownDone()) {
            if (int(g_profileCapture.active) == 0) {
                systems.ChooseInterrupt(frameScope, reinterpret_cast<GameInterrupt**>(interrupt));
                return nullptr;
            }
            // A capture still running is written before the loop ends: its
            // end interrupt comes with the next frame.
            if (int(g_profileCapture.budget) > 1) g_profileCapture.budget = 1;
        }
        initial = nullptr;
    }
    GameFrame* frame = frameScope.New<GameFrame>(frameScope, systems, t, prev, initial);
    systems.ChooseInterrupt(frameScope, reinterpret_cast<GameInterrupt**>(interrupt));
    return frame;
}

void GameLoop::Frame(Scope& scratch, void* loop, void*, void* framePtr, internal::ThreadId& t) {
    GameSystems& systems = *static_cast<GameLoop*>(loop)->m_systems;
    auto* frame = static_cast<GameFrame*>(framePtr);
    // Closing frames repeat until ShutdownDone, so one worker may call Shutdown in several frames.
    frame->Execute(scratch, systems, t);
    // A game over in its first frames waits until this worker's share of
    // the systems' assets has loaded before giving it back.
    if (frame->IsClosing() && systems.AssetsLoadedOn(t)) systems.Shutdown(t);
}

void GameLoop::HandleInterrupt(Scope& scratch, void* interrupt, void* loop, internal::ThreadId& t) {
    if (!tqVerifyMsg(interrupt, "interrupt")) return;
    static_cast<GameInterrupt*>(interrupt)->Execute(scratch, *static_cast<GameLoop*>(loop)->m_systems, t);
}

// ---------------------------------------------------------------------------
// Task-loop set-up

void* TaskLoopMainSetup(Scope& threadScope, internal::ThreadId& t, TaskLoop& loop, TaskLoop::Config& config) {
    auto* data = static_cast<MainLoopData*>(config.setupData);
    if (t.index == 0) {
        Scope* main = new (threadScope.Alloc(sizeof(Scope), alignof(Scope))) Scope(*data->mainScope, "TaskLoop Main");
        // The scope object lives in worker 0's threadScope, so unwinding that scope destroys it,
        // and with it the game loop and the systems.
        threadScope.OnUnwind(main, &Scope::DestructorCallback<Scope>, sizeof(Scope));
        config.userData = GameLoop::Create(*main, *data->config, *data->settings, loop, t);
        config.userPrepare = &GameLoop::Prepare;
        config.userTask = &GameLoop::Frame;
        config.userInterrupt = &GameLoop::HandleInterrupt;
    }
    Timer* timer = Timer::New(threadScope);
    return threadScope.New<WorkerContext>(WorkerContext{timer, &threadScope});
}

// The comparison is unsigned and comes before the cast, so a huge count cannot turn negative: 0
// cores give 1 worker, 2 give 2 and 16 give 4.
s32 MainWorkerCount(u32 physicalCores) {
    if (physicalCores == 0) return 1;
    return physicalCores > u32(kMaxMainWorkers) ? kMaxMainWorkers : s32(physicalCores);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::GameLoop);
