// GameSystems while the game runs: the service step at the start of every
// frame, the interrupts between frames and the release in the last frames.
#include <new>

#include "online/leaderboards.h"
#include "loop/game_interrupt.h"
#include "config/game_systems.h"
#include "online/expo_competition.h"
#include "online/inventory.h"
#include "render/game_render_pipe.h"
#include "render/pass_timing.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/profiler.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/timer/timer.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {

// Shared by the workers: ChooseInterruptKind reads and counts down its budget, and the start and
// end interrupts below keep its count of participants in active.
constinit ProfileCapture g_profileCapture;

namespace {

// The window's events per poll, read once per frame from the ring.
constinit Atomic s_eventsPerPoll{0};

// workersDone holds one bit per worker and t.mask is the bit of this one: with workersDone 5
// (binary 101), the worker with mask 4 is in and the one with mask 2 is not.
bool WorkerIn(const TaskSection& section, const internal::ThreadId& t) {
    return (u32(int(section.workersDone)) & t.mask) != 0;
}

// A job that joins or leaves the capture on a background thread; the
// pushing worker waits for it.
struct ProfileJob {
    // Starts at 1, so the wait in RunOnBackground cannot pass before the job has run. Clearing it
    // must stay the job's last step, because the object lives on the waiting worker's stack.
    Atomic pending{1};
    static void Begin(void* p, internal::ThreadId*) {
        auto* job = static_cast<ProfileJob*>(p);
        ProfileBegin();
        job->pending = 0;
    }
    static void End(void* p, internal::ThreadId*) {
        auto* job = static_cast<ProfileJob*>(p);
        {
            LocalScope<256> scope("ProfileEnd");
            ProfileEnd(scope);
        }
        // Taken off before pending is cleared, so the background thread's share of active is
        // already gone when the waiting worker goes on.
        --g_profileCapture.active;
        job->pending = 0;
    }
};

// The pool gets a pointer to the caller's job, so returning before pending reaches zero would
// leave the background thread with a dead object.
void RunOnBackground(JobPool& pool, void (*fn)(void*, internal::ThreadId*), ProfileJob& job) {
    pool.PushJob(JobPool::Job{fn, &job});
    BusyWaitUntilZero(job.pending, 0, true, false);
}
}  // namespace

// ---------------------------------------------------------------------------
// Frame step

void GameSystems::BeginFrame(FrameBegin& result, internal::ThreadId& t, const FrameTiming& timing) {
    // Cleared first, so imgui stays null in a frame that skips the GUI, which the window block
    // below tests.
    result = {};
    tqAssertMsg(&t == GetCurrentThreadInfo(), "threadId == GetCurrentThreadInfo()");

    // A share given back in the last frames is not stepped any more.
    if (m_assetScope && !WorkerIn(m_shutdownTask, t)) {
        if (m_assetScope->Update(t) == AssetScope::kLoaded) {
            // Nothing renders through the pipeline before its passes exist,
            // and no scene is made while another worker still resolves the
            // GUI's shaders in its loaded callback.
            m_loaded = m_renderPipe && m_renderPipe->IsReady() && m_assetScope->LoadedCallbacksRun() ? 1 : 0;
            // Adds this worker's bit without losing one set at the same moment. With seen 1 and
            // mask 2 it tries to store 3; if another worker has made it 5 meanwhile, the exchange
            // fails and the next round stores 7.
            for (int seen = m_assetsLoadedWorkers; !(u32(seen) & t.mask); seen = m_assetsLoadedWorkers) {
                if (m_assetsLoadedWorkers.SetIfEqual(int(u32(seen) | t.mask), seen)) break;
            }
        }
    }

    tqTHREAD_BEGIN(MainTasks, m_luaThread, t)
        if (m_expoCompetition) m_expoCompetition->Update(timing.elapsed);
        if (m_inventory) m_inventory->Poll();
        if (m_leaderboards) StepLeaderboards(*m_leaderboards, timing.elapsed);
    tqTHREAD_END

    if (!int(m_quit) && m_imgui) result.imgui = m_imgui->BeginFrame(t, timing.elapsed);

    // Comes after the ImGui frame has begun, since the developer tools draw into it.
    tqTHREAD_BEGIN(PollOsWindow, m_windowThread, t)
        if (result.imgui && m_devTools && m_gpuDevice) {
            auto* tools = static_cast<ImGuiDevToolsImpl*>(m_devTools.Get());
            tools->Draw(timing.elapsed, *m_gpuDevice);
            if (tools->QuitRequested()) m_windowMessages.Quit() = 1;
        }
        s_eventsPerPoll = s32(m_windowMessages.EventsPerPoll());
        if (m_window) {
            tqPROFILE_ZONE_SAMPLE("PollEvents", "PollEvents");
            const bool cursor = LayeredInputHandler::Query(m_windowInputLayers);
            // The window is told only when the layers' answer changes; m_cursorShown remembers
            // what it was told last.
            if (cursor != m_cursorShown) {
                m_window->ShowMouseCursor(cursor);
                m_cursorShown = cursor;
            }
            // Either a true result from the poll or a closed window asks for the quit.
            if (m_window->PollEvents(u32(int(s_eventsPerPoll)), m_timer.Get()) || !m_window->IsWindowOpen()) {
                m_windowMessages.Quit() = 1;
            }
        }
        FlushLogFile();
    tqTHREAD_END

    if (m_blobs) m_blobs->Update(t);
    result.debugDraw = GetDebugDrawContext(t, timing.frame);
}

void GameSystems::PresentFrame(internal::ThreadId& t) {
    // A frame that was already presented elsewhere sets m_framePresented, which skips one present
    // here and is then cleared for the next frame.
    tqTHREAD_BEGIN(PresentFrame, m_windowThread, t)
        if (m_gpuDevice && !m_framePresented) m_gpuDevice->Present();
        m_framePresented = false;
        // Begun after a present, so the whole next frame is timed.
        if (m_passTiming && m_gpuDevice && m_timer) m_passTiming->MaybeBegin(*m_gpuDevice, m_timer->Seconds());
    tqTHREAD_END
}

// One context per worker and buffered frame, laid out frame by frame. With 3 frames and 8 workers,
// worker 2 in frame 7 gets (7 % 3) * 8 + 2 = 10, and gets the same context again in frame 10.
DebugDrawContext* GameSystems::GetDebugDrawContext(internal::ThreadId& t, u32 frame) const {
    if (!m_debugDrawContexts) return nullptr;
    const u32 frames = u32(m_loop.Frames());
    return m_debugDrawContexts[(frame % frames) * u32(t.poolSize) + u32(t.index)];
}

void StepLeaderboards(LeaderboardsUpload& boards, float elapsed) { boards.Update(elapsed); }

// ---------------------------------------------------------------------------
// Interrupts

InterruptKind ChooseInterruptKind(ProfileCapture& capture, bool frameDebugRequested, bool& profileRequested,
                                  double now) {
    // Frame debugging goes first and leaves a profile request standing, so a later call can still
    // serve it.
    if (frameDebugRequested) return InterruptKind::FrameDebug;
    const bool requested = int(capture.startupRequest) != 0 || profileRequested;
    // Both kinds of request are cleared together and give one capture. A request made while a
    // capture runs waits until active and budget are both back at zero.
    if (requested && int(capture.active) == 0 && int(capture.budget) == 0) {
        capture.startupRequest = 0;
        profileRequested = false;
        return InterruptKind::StartProfile;
    }
    // Counts one frame off per call: a budget of 3 gives None, None, EndProfile. At zero this
    // branch is closed, so the end is not chosen again while workers are still leaving and active
    // is above zero.
    if (int(capture.active) != 0 && int(capture.budget) != 0) {
        const int left = int(capture.budget) - 1;
        capture.budget = left;
        if (left == 0 || now - capture.startTime.load() > ProfileCapture::kMaxSeconds) {
            capture.budget = 0;
            return InterruptKind::EndProfile;
        }
    }
    return InterruptKind::None;
}

// With nothing to do, *interrupt keeps the value the caller gave it. The interrupt is made in the
// caller's scope and must not be used after that scope ends.
void GameSystems::ChooseInterrupt(Scope& scope, GameInterrupt** interrupt) {
    if (!tqVerifyMsg(interrupt, "interrupt")) return;
    const bool frameDebug = m_devConnection && int(m_devConnection->m_interrupt) != 0;
    // Without a timer both this and the capture's startTime are 0, so only the frame budget ends
    // the capture.
    const double now = m_timer ? m_timer->Seconds() : 0.0;
    switch (ChooseInterruptKind(g_profileCapture, frameDebug, m_profileRequested, now)) {
        case InterruptKind::FrameDebug:
            *interrupt = scope.New<DevFrameDebugInterrupt>();
            break;
        case InterruptKind::StartProfile:
            *interrupt = scope.New<StartProfileInterrupt>();
            break;
        case InterruptKind::EndProfile:
            *interrupt = scope.New<EndProfileInterrupt>();
            break;
        case InterruptKind::None:
            break;
    }
}

void DevFrameDebugInterrupt::Execute(Scope&, GameSystems& systems, internal::ThreadId& t) {
    if (systems.m_devConnection) systems.m_devConnection->PerformFrameDebugOperation(t);
}

void StartProfileInterrupt::Execute(Scope&, GameSystems& systems, internal::ThreadId& t) {
    if (!Profiler::m_events || !Profiler::m_timer) return;  // no profiler: the capture is declined
    ProfileBegin();
    // Each worker that runs the interrupt counts itself, and worker 0 adds one for the background
    // thread: 4 workers bring active to 5. EndProfileInterrupt takes off the same shares.
    ++g_profileCapture.active;
    // The GPU thread times the next frame's GPU work into the same trace.
    if (systems.m_gpuProfile && systems.m_gpuDevice && systems.m_windowThread.IsCurrent()) {
        const gx::GpuProfileOutput output = {ProfilerOutput::begin, ProfilerOutput::end, ProfilerOutput::event,
                                             ProfilerOutput::user};
        systems.m_gpuDevice->BeginGpuProfile(output);
    }
    // The capture's clock, budget and background job are set up once, by worker 0.
    if (t.index != 0) return;
    // Set before the budget, because ChooseInterruptKind compares against startTime as soon as the
    // budget is not zero.
    g_profileCapture.startTime = systems.m_timer ? systems.m_timer->Seconds() : 0.0;
    g_profileCapture.budget = ProfileCapture::kFrameBudget;
    ++g_profileCapture.active;
    ProfileJob job;
    RunOnBackground(systems.m_backgroundJobs, &ProfileJob::Begin, job);
    tqLogInfo("Profile", "Profile started");
}

void EndProfileInterrupt::Execute(Scope& scope, GameSystems& systems, internal::ThreadId& t) {
    // Worker 0 has the background thread leave the capture and waits for it before leaving itself.
    if (t.index == 0) {
        ProfileJob job;
        RunOnBackground(systems.m_backgroundJobs, &ProfileJob::End, job);
        tqLogInfo("Profile", "Profile finished");
    }
    ProfileEnd(scope);
    --g_profileCapture.active;
}

// ---------------------------------------------------------------------------
// Last frames

bool GameSystems::AssetsLoadedOn(const internal::ThreadId& t) const {
    // Without an asset scope there is nothing to wait for, so the answer is yes. Otherwise it is
    // this worker's own bit, set in BeginFrame once its update has reported the assets loaded.
    return !m_assetScope || (u32(int(m_assetsLoadedWorkers)) & t.mask) != 0;
}

bool GameSystems::ShutdownDone() const { return internal::IsTaskSectionDone(m_shutdownTask); }

}  // namespace tavik
