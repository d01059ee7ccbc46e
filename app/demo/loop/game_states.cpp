// The start-up, play and shutdown states.
#include "loop/game_states.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "gameplay/controller_task.h"
#include "loop/command_line_race.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "menu/hub_script_calls.h"
#include "scene/game_scene.h"
#include "tavik/core/assert.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/timer/timer.h"
#include "tavik/lua/lua.h"

namespace tavik {

namespace {
constexpr const char* kLoopChannel = "GameLoop";
constexpr AssetName kLoadingTexture("rgba=Korvo_loading.tga.rgba.tex");
constexpr u32 kMaxPlayRateReports = 5;

// Worker 0's running frame-rate average: true when a second has gathered.
bool AddFrameTime(double& total, u32& frames, float delta, double& average) {
    total += delta;
    ++frames;
    if (total <= 1.0) return false;
    average = total / frames;
    total = 0.0;
    frames = 0;
    return true;
}

}  // namespace

void FreeGameState(GameState* state) {
    if (!state) return;
    state->~GameState();
    AlignedFree(state);
}

GameScene* NewGameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime& time,
                        GameSceneConfig config) {
    void* memory = AlignedMalloc(sizeof(GameScene), alignof(GameScene), memory_tags::kScene);
    return new (memory) GameScene(t, systems, time, std::move(config));
}

void FreeGameScene(GameScene* scene) {
    if (!scene) return;
    scene->~GameScene();
    AlignedFree(scene);
}

// ---------------------------------------------------------------------------
// Start-up

BaseStartupState::BaseStartupState(const GameSceneConfig* sceneConfig) : m_sceneConfig(sceneConfig) {}

StateData BaseStartupState::PrepareFrame(Scope&, GameSystems& systems, internal::ThreadId&, StateData,
                                         GameState** nextState) {
    // Asked to quit before the loop ran (the window closed while start-up
    // waited), or during the splash before a scene was made: nothing to
    // show; straight to shutdown, once a splash being loaded has its images.
    const bool closeRequested = int(systems.m_windowMessages.Quit()) != 0;
    const SplashScreens* loading = m_splash.load();
    if ((int(systems.m_quit) || closeRequested) && !m_scene.load() && (!loading || int(loading->m_loaded))) {
        *nextState = NewGameState<ShutdownState>(nullptr);
        g_exitOnAssert = true;
        // The last frame here gives the splash's assets back, as the hand-over to play does.
        return loading ? 2 : 0;
    }
    SplashScreens* splash = m_splash.load();
    // Without the services a splash needs, start-up goes on without one.
    const bool canSplash = systems.m_gpuDevice && systems.m_assetScope && systems.m_textureFactory;
    if (!splash && int(m_splashRequested) == 1 && canSplash) {
        splash = m_local->New<SplashScreens>(m_local.Get(), m_splashCfgs.Length(), m_splashCfgs.Data(),
                                             kLoadingTexture, *systems.m_assetScope, *systems.m_textureFactory,
                                             *systems.m_gpuDevice);
        m_splash = splash;
    }
    GameScene* scene = m_scene.load();
    GameState* next = m_nextState.load();
    StateData data = 0;
    const bool splashLoaded = splash ? int(splash->m_loaded) != 0 : !canSplash;
    if (splashLoaded) {
        if (!scene) {
            *nextState = this;
            return 0;
        }
        data = next ? 1 : 0;
    }
    // A scene already loading is played, to end in order, with no wait for
    // the rest of the splash; not before it has loaded, as no frame of a
    // scene still loading may run.
    const bool splashDone =
        splash ? splash->Finished() || (closeRequested && splashLoaded && scene && QuitLoadingDone(systems, *scene))
               : !canSplash;
    if (!scene || !next || !splashDone) {
        *nextState = this;
        return data;
    }
    tqLogInfo(kLoopChannel, "Starting play state: %f", systems.m_timer ? systems.m_timer->Seconds() : 0.0);
    FlushLogFile();
    *nextState = next;
    return 2;
}

bool BaseStartupState::QuitLoadingDone(GameSystems& systems, const GameScene& scene) {
    if (scene.IsLoaded()) return true;
    const double now = systems.m_timer ? systems.m_timer->Seconds() : 0.0;
    if (m_quitSeenAt < 0.0) m_quitSeenAt = now;
    // Once a second: a script may begin to hold the loading later.
    if (now - m_quitSeenAt >= kQuitStopScriptsSeconds * double(m_quitStops + 1)) {
        ++m_quitStops;
        LuaStates().StopRunningCalls();
    }
    return !systems.m_timer || now - m_quitSeenAt >= kQuitLoadingSeconds;
}

ArrayData<SplashConfig> ReadStartupSplashConfigs(LuaState& lua) {
    LuaTableReference uidata;
    TryGetGlobal(uidata, lua.L, LuaGlobalKey("uidata", true));
    ArrayData<SplashConfig> configs = LuaCallArray<SplashConfig, 0>(lua, LuaTableFunction(&uidata, "SplashScreens"));
    if (!uidata.Empty()) uidata.Release(lua.L);
    return configs;
}

void BaseStartupState::ReadSplashConfigs(GameSystems& systems) {
    if (systems.m_lua) m_splashCfgs = ReadStartupSplashConfigs(*systems.m_lua);
    // An empty sequence counts as finished instead of holding start-up.
    tqAssertMsg(0 < m_splashCfgs.Length(), "0 < m_splashCfgs.Size()");
    m_splashRequested = 1;
}

void BaseStartupState::ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                                    ControllerTask& control, StateData data, bool) {
    if (t.index == 0) {
        double average = 0.0;
        if (AddFrameTime(m_rateTotal, m_rateFrames, time.delta, average)) {
            tqLogInfo(kLoopChannel, "Startup frame rate: %dFPS / %dms", int(std::lround(1.0 / average)),
                      int(std::lround(average * 1000.0)));
        }
        FlushLogFile();
    }
    WriteNeutralFeedback(control, t);

    bool loaded = false;
    GameScene* scene = m_scene.load();
    if (data != 0 && scene) {
        loaded = scene->UpdateLoading_SPMD(scratch, systems, t, control.m_inputs.Read());
    }

    if (!scene) {
        tqTHREAD_BEGIN(, systems.m_luaThread, t)
            if (int(m_splashRequested) == 0) ReadSplashConfigs(systems);
            if (int(systems.m_loaded) && m_sceneConfig && !int(systems.m_quit) &&
                !int(systems.m_windowMessages.Quit())) {
                GameSceneConfig config = *m_sceneConfig;
                ApplyCommandLineRaceTable(systems.m_lua.Get(), config);
                GameScene* made = NewGameScene(t, systems, time, std::move(config));
                // The play state is published before the scene, so a
                // preparation that sees the scene sees its successor too.
                m_nextState = CreateNextState(made, systems);
                m_scene = made;
            }
        tqTHREAD_END
    }

    SplashScreens* splash = m_splash.load();
    if (splash) splash->Assets().Update(t);
    if (splash && systems.m_gpuDevice) {
        tqTHREAD_BEGIN(, systems.m_windowThread, t)
            tqPROFILE_ZONE("DrawLoadingScreen");
            gx::GpuDevice& device = *systems.m_gpuDevice;
            if (gx::GpuContext* context = device.GetImmediateContext())
                splash->Draw(scratch, *context, systems.m_backBuffer, loaded, time.delta);
        tqTHREAD_END
    }

    if (data == 2) {
        // Each worker gives its share back; the hand-over waited for the
        // images, so no load is in flight.
        if (splash) tqAssertMsg(splash->Assets().Release(t), "splash->Assets().Release(t)");
        if (t.index == 0) tqLogInfo(kLoopChannel, "Releasing splash screen");
    }
}

GameStateDestroyer BaseStartupState::GetDestroyer() { return {&BaseStartupState::Destroy, this}; }

void BaseStartupState::Destroy(void* self, GameSystems& systems, internal::ThreadId& t) {
    if (t.index != 0) return;
    auto* state = static_cast<BaseStartupState*>(self);
    // The splash's ids go back before its destructor checks them.
    if (SplashScreens* splash = state->m_splash.load(); splash && systems.m_gpuDevice)
        splash->ReleaseGpuResources(*systems.m_gpuDevice);
    state->m_splashCfgs.Free();
    FreeGameState(state);
}

// ---------------------------------------------------------------------------
// Play

StateData PlayState::PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId&, StateData previousData,
                                  GameState** nextState) {
    tqPROFILE_ZONE("PrepareFrameData");
    *nextState = this;
    auto* prev = reinterpret_cast<GameFrameData*>(previousData);
    if (!prev) {
        tqLogInfo(kLoopChannel, "Play state started");
    } else if (prev->quitRequest.Read() != 0) {
        FlushLogFile();
        *nextState = NewGameState<ShutdownState>(m_scene);
        // From here a failed assertion ends the process.
        g_exitOnAssert = true;
        // This last play frame still runs the scene. Its switch record
        // follows the previous frame's, so a scene being left is still
        // destroyed only after two preparations in a row found it shut down.
    } else if (prev->allowSceneSwitch.Read() && prev->sceneTransition &&
               SceneTransition::CanSwitch(*prev->sceneTransition)) {
        m_scene = SceneTransition::Switch(*m_scene, *prev->sceneTransition);
    }
    return reinterpret_cast<StateData>(frameScope.New<GameFrameData>(frameScope, systems, *m_scene, prev));
}

void PlayState::ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                             ControllerTask& control, StateData data, bool devTools) {
    if (t.index == 0 && m_rateReports < kMaxPlayRateReports) {
        double average = 0.0;
        if (AddFrameTime(m_rateTotal, m_rateFrames, time.delta, average)) {
            ++m_rateReports;
            tqLogInfo(kLoopChannel, "PlayState frame rate: %dFPS / %dms", int(std::lround(1.0 / average)),
                      int(std::lround(average * 1000.0)));
        }
    }
    auto* frame = reinterpret_cast<GameFrameData*>(data);
    if (!tqVerifyMsg(frame && frame->scene, "frame")) return;
    // The scene the frame was prepared for: the next frame's preparation may
    // already have switched m_scene while this frame's workers run.
    frame->scene->Update_SPMD(scratch, systems, t, time, control, *frame, devTools);
}

void PlayState::Destroy(void* self, GameSystems&, internal::ThreadId& t) {
    if (t.index == 0) FreeGameState(static_cast<PlayState*>(self));
}

// ---------------------------------------------------------------------------
// Shutdown

StateData ShutdownState::PrepareFrame(Scope& frameScope, GameSystems&, internal::ThreadId&, StateData,
                                      GameState** nextState) {
    // Once: the state waits here for the scenes and the records over many frames.
    if (m_preparations == 0) tqLogInfo(kLoopChannel, "Prepare Shutdown");
    if (m_preparations < 2) {
        ++m_preparations;
        TakeSwitchScenes();
    }
    auto* frame = frameScope.New<Frame>();
    if (StepSwitchScene(m_leaving)) frame->leaving = m_leaving.foundDone ? nullptr : m_leaving.scene;
    if (m_entering.scene && !m_entering.shuttingDown) {
        // Its loading stages must not run under its unwinding scopes.
        if (m_entering.scene->IsLoaded())
            m_entering.shuttingDown = true;
        else
            frame->enteringLoads = true;
    }
    if (m_entering.shuttingDown) {
        if (StepSwitchScene(m_entering) && !m_entering.foundDone) frame->entering = m_entering.scene;
    } else {
        frame->entering = m_entering.scene;
    }

    const bool sceneDone = !m_scene || m_scene->IsShutdownDone();
    // Its record is written now, while the loop still waits for the job.
    if (sceneDone && m_scene) m_scene->SaveRecordingInBackground();
    const bool over = sceneDone && !m_leaving.scene && !m_entering.scene && GameScene::PendingRecordSaves() == 0;
    *nextState = over ? nullptr : this;
    return reinterpret_cast<StateData>(frame);
}

void ShutdownState::TakeSwitchScenes() {
    if (!m_scene || !m_scene->m_transition) return;
    SceneTransition& transition = *m_scene->m_transition;
    if (!m_leaving.scene && transition.m_prevScene) {
        m_leaving.scene = transition.m_prevScene;
        m_leaving.shuttingDown = true;
        transition.m_prevScene = nullptr;
    }
    GameScene* next = transition.m_nextSceneRequest.load();
    if (!m_entering.scene && next) m_entering.scene = next;
}

bool ShutdownState::StepSwitchScene(SwitchScene& s) {
    if (!s.scene) return false;
    const bool done = s.scene->IsShutdownDone();
    if (done && s.foundDone) {
        FreeGameScene(s.scene);
        s = SwitchScene{};
        return false;
    }
    s.foundDone = done;
    return true;
}

void ShutdownState::ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                                 ControllerTask& control, StateData data, bool) {
    if (t.index == 0 && !m_executeLogged) {
        m_executeLogged = true;
        tqLogInfo(kLoopChannel, "Execute Shutdown");
    }
    WriteNeutralFeedback(control, t);
    if (m_scene) m_scene->ShutdownScene_SPMD(systems, t, time.frameIndex);
    const auto* frame = reinterpret_cast<const Frame*>(data);
    if (!frame) return;
    if (frame->leaving) frame->leaving->ShutdownScene_SPMD(systems, t, time.frameIndex);
    if (!frame->entering) return;
    if (frame->enteringLoads)
        frame->entering->UpdateLoading_SPMD(scratch, systems, t, control.m_inputs.Read());
    else
        frame->entering->ShutdownScene_SPMD(systems, t, time.frameIndex);
}

void ShutdownState::Destroy(void* self, GameSystems&, internal::ThreadId& t) {
    if (t.index != 0) return;
    auto* state = static_cast<ShutdownState*>(self);
    // Scenes of a loop cut short die with their scopes unwound here.
    FreeGameScene(state->m_entering.scene);
    FreeGameScene(state->m_leaving.scene);
    FreeGameScene(state->m_scene);
    state->m_scene = nullptr;
    FreeGameState(state);
}

}  // namespace tavik
