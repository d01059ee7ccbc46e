// The physics task's body: the outside world's callbacks, the network, the
// players' inputs, settling and pausing, the game record's hooks, the fixed
// steps and the controller feedback of the frame.
#include <cmath>
#include <cstdlib>

#include "core/os/os.h"
#include "gameplay/controller_task.h"
#include "gameplay/feedback_effects.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/controller_task.h"
#include "records/frame_time.h"
#include "config/game_script.h"
#include "config/game_systems.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "scene/step_presentation_hooks.h"
#include "steamworks/steam_api.h"
#include "tavik/core/assert.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "tavik/core/profile.h"
#include "tavik/core/timer/timer.h"
#include "tavik/lua/lua.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/platform/tarvel.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

constinit Atomic dbg_reloadVehicleConfig{0};
// Every car's simulated position after the frame's ticks, with the tick:
// what a network race's machines agree on is compared from two logs.
constinit LogSwitch g_vehiclePoseLog("VehiclePose");

namespace {

constexpr u32 kControllerInUse = 1u << 0;
constexpr u32 kControllerMenuMode = 1u << 8;
constexpr u32 kControllerDriving = 1u << 16;
constexpr u32 kControllerRuleControl = 1u << 24;
constexpr float kRecordStepLength = 1.0f / 60.0f;

// Seconds between a race's frames from kRaceFrameRateVariable; 0 when not
// set. Read once.
double RaceFrameInterval() {
    static const double interval = [] {
        const char* text = std::getenv(GameScene::kRaceFrameRateVariable);
        if (!text || !*text) return 0.0;
        char* end = nullptr;
        const double rate = std::strtod(text, &end);
        if (end == text || *end || !(rate >= 1.0 && rate <= 1000.0)) {
            tqLogWarn("GameScene", "%s=\"%s\" is no frame rate from 1 to 1000; races run unheld",
                      GameScene::kRaceFrameRateVariable, text);
            return 0.0;
        }
        tqLogInfo("GameScene", "Races held to %g frames a second by %s", rate, GameScene::kRaceFrameRateVariable);
        return 1.0 / rate;
    }();
    return interval;
}

void LogVehiclePoses(const GameplayData& game) {
    const GameVehicleSystem* vehicles = game.m_vehicles;
    const PhysXScene* physics = game.m_physicsScene;
    if (!vehicles || !physics) return;
    const u32 tick = physics->m_stepper.m_time.totalSteps;
    for (u32 slot = 0; slot < vehicles->Capacity(); ++slot) {
        const PhysicsDynamicActor* body = vehicles->GetDynamicActor(vehicles->GetVehicleId(slot));
        if (!body) continue;
        const TVec4<float> at = body->GetTransform().rows[3];
        tqLogInfoIf(g_vehiclePoseLog, "Vehicle %u at tick %u: %.3f %.3f %.3f", slot, tick, double(at.x),
                    double(at.y), double(at.z));
    }
}

void RunConsoleLines(GameSystems& systems) {
    tqPROFILE_ZONE("DevConnection_ConsoleInput");
    if (!systems.m_devConnection || !systems.m_lua) return;
    rde::basic_string<char> line;
    // A failing line is reported by the Lua call and the frame goes on.
    while (PopConsoleCommand(line)) LuaDoString(*systems.m_lua, line.c_str(), "console");
}

// The developer scale eases toward "normal" over wall time: smoothing up and
// down are the time constants (s) of a rise and a fall, 0 follows at once.
// A slider value that is not a number or below 0 counts as 1.
float FollowTimeScale(GameScene::TimeScale& scale, float dt) {
    const float target = std::isfinite(scale.normal) && scale.normal >= 0.0f ? scale.normal : 1.0f;
    const float tau = target > scale.current ? scale.smoothingUp : scale.smoothingDown;
    if (!std::isfinite(scale.current) || !(tau > 0.0f) || !(dt > 0.0f))
        scale.current = target;
    else
        scale.current += (target - scale.current) * (1.0f - std::exp(-dt / tau));
    return scale.current;
}

bool IsTutorialRunning(const GameplayData& game) {
    if (game.m_tutorialModules.Size() == 0) return true;
    const LessonModuleHooks* first = game.m_tutorialModules[0].Get();
    if (!first) return true;
    return first->GetCurrentIndex() >= 0 && !first->IsFinished();
}

}  // namespace

void GameScene::PollPlatformClient() {
    tqPROFILE_ZONE("TarvelAPI_RunCallbacks");
    // No table, or no glue object: no platform this run.
    if (!TarvelApiAvailable() || !s_TarvelApi || !g_tarvelApi->Poll) return;
    // The completions run here and may call into the game.
    g_tarvelApi->Poll(s_TarvelApi->m_client);
}

bool GameScene::TakeReloadRequest() {
    bool requested = dbg_reloadVehicleConfig.Swap(0) != 0;
    if (m_userInputs && Presentation().TakeHubReloadKey(*m_userInputs)) requested = true;
    return requested;
}

void GameScene::ReloadScripts(GameSystems& systems) {
    tqPROFILE_ZONE("dbg_reloadVehicleConfig");
    m_luaScope->Unwind();
    LuaState* lua = systems.m_lua.Get();
    if (lua) {
        StepPresentationHooks& present = Presentation();
        lua->UnloadAll();
        // A failure is logged by the call; whatever did load is read below.
        LuaRequire(*lua, kGameScriptName);
        present.ReloadRenderScripts(systems, *lua);
        if (m_gameplay) m_gameplay->ReloadLua(systems, 0);
        present.ReloadUiScripts(systems, *lua);
        present.LoadResultsLayouts(kMaxLocalPlayers);
    }
}

u32 GameScene::GetSettleTicks(double fixedStep) {
    const float step = float(fixedStep);
    if (!(step > 0.0f) || !std::isfinite(step)) return 0;
    const float n = std::trunc(1.0f / step);
    return n > 0.0f && n < 4294967296.0f ? u32(n) : 0;
}

bool GameScene::ResolvePause(bool wanted, bool hasPlayerSystem, u32 numHumans, u32 numLocals, bool hostPause) {
    bool paused = wanted;
    // Someone on another machine keeps playing: nobody may stop the clock.
    if (paused && hasPlayerSystem && (numHumans == 0 || numHumans != numLocals)) paused = false;
    return paused || hostPause;
}

u32 GameScene::GetControllerState(const ControllerStateInput& in) {
    const bool inMenu = in.inMenu && !in.racing;
    const bool activelyRacing = in.hasGameType && !inMenu && in.racing && !in.pauseMenuOpen;
    const bool menuMode = !activelyRacing && !in.switchRequested;
    const bool driving =
        in.hasVehicle && in.hasGameType && !in.pauseMenuOpen && !in.vehicleFinished && !inMenu;
    const bool ruleControl = in.hasGameType && in.ruleControlHeld;
    return kControllerInUse | (menuMode ? kControllerMenuMode : 0) | (driving ? kControllerDriving : 0) |
           (ruleControl ? kControllerRuleControl : 0);
}

FixedTime GameScene::Physics(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                             ControllerTask& control, GameVisual& visual, ControllerFeedback& feedback,
                             bool hostPause, bool transitionPending) {
    {
        tqPROFILE_ZONE("SteamAPI_RunCallbacks");
        SteamAPI_RunCallbacks();
    }
    PollPlatformClient();
    RunConsoleLines(systems);

    tqPROFILE_ZONE("GameScene_Physics");
    HoldRaceFrameRate(systems);
    FixedTime fixedTime;
    const bool switchRequested = m_transition && m_transition->IsLoading();
    // Written before any other task of the frame reads the contents.
    UserInputs& frameInputs = const_cast<UserInputs&>(control.m_inputs.Read());
    if (switchRequested)
        for (u32 i = 0; i < frameInputs.Capacity(); ++i) frameInputs.users[i] = UserInputRecord{};

    bool serverMatches = false;
    UpdateNetwork(frameScope, systems, t, time, frameInputs, visual, feedback, serverMatches);

    GameplayData* game = m_gameplay;
    PlayerSystem* players = game ? game->m_playerSystem : nullptr;
    if (m_userInputs) MapUserInputs(*m_userInputs, frameInputs, players, m_reportedInputSlot);

    if (GameServer* server = systems.m_server) {
        tqPROFILE_ZONE("GameScene_Network2");
        if (m_userInputs)
            server->Send(time.time, *m_userInputs,
                         game && game->m_physicsScene ? &game->m_physicsScene->m_stepper : nullptr, game,
                         serverMatches);
    }

    if (TakeReloadRequest()) ReloadScripts(systems);
    // The results views follow their layout scripts every frame.
    StepPresentationHooks& present = Presentation();
    present.LoadResultsLayouts(players ? players->m_numLocalPlayers : 1);

    PhysXScene* physics = game ? game->m_physicsScene : nullptr;
    if (game && game->m_settleRequested) {
        game->m_settleRequested = false;
        if (physics) {
            tqPROFILE_ZONE("SettlePhysics");
            const u32 n = GetSettleTicks(physics->m_stepper.m_time.fixedStep);
            const float step = float(physics->m_stepper.m_time.fixedStep);
            RunPhysics(*physics, frameScope, float(n) * step, PhysicsStepCallbacks{}, n != 0, -1);
        }
    }

    const bool pauseMenuOpen = present.IsPauseMenuOpen();
    const bool promptShown = present.UpdateSimPausedWindow(frameInputs.escapePressed != 0);
    const bool paused = ResolvePause(m_paused || promptShown || pauseMenuOpen, players != nullptr,
                                     game ? game->GetNumHumanPlayers() : 0, game ? game->GetNumLocalPlayers() : 0,
                                     hostPause);
    const bool tutorialRunning = game ? IsTutorialRunning(*game) : true;
    visual.hold = paused;
    visual.tutorialRunning = tutorialRunning;
    visual.transitionPending = transitionPending;

    float timeScale = FollowTimeScale(m_timeScale, time.delta);
    if (paused)
        timeScale = 0.0f;
    else if (systems.m_client)
        timeScale *= systems.m_client->GetTimeScale();

    const bool noRecord = !m_playbackRecord && !m_recording;
    float stepLength = timeScale * time.delta;
    s32 forcedSteps = -1;
    bool loaded = false;
    if (m_playbackRecord && physics && game && m_userInputs) {
        float loadedStep = 0.0f;
        u32 loadedSteps = 0;
        loaded = m_playbackRecord->BeginLoadFrame(*physics, *m_userInputs, *game, frameScope, &loadedStep,
                                                  &loadedSteps);
        if (loaded) {
            if (loadedStep != 0.0f) stepLength = loadedStep;
            forcedSteps = s32(loadedSteps);
        }
    }
    if (m_recording && physics && game && m_userInputs) {
        stepLength = kRecordStepLength;
        m_recording->BeginSaveFrame(*physics, *m_userInputs, *game, frameScope);
    }

    // A recorded frame's updates count the frame's step as its time: the
    // wall clock's frame time is neither kept in the record nor the same
    // when it plays back.
    FrameTime updateTime = time;
    if (loaded || m_recording) {
        updateTime.delta = stepLength;
        updateTime.prevTime = time.time - double(stepLength);
    }
    u32 steps = 0;
    if (game && m_userInputs) {
        const bool repredicting = false;
        SimTickCallbacks callbacks;
        GetSimTickCallbacks(frameScope, systems, t, callbacks, stepLength, fixedTime, updateTime, visual, feedback,
                            repredicting);
        if (paused) forcedSteps = 0;
        visual.stepLength = stepLength;
        if (physics) {
            // A client behind the server runs its clock fast to catch up:
            // the steps of a frame at the lowest frame rate follow suit.
            physics->m_stepper.SetRate(timeScale);
            const int run = RunPhysics(*physics, frameScope, stepLength, callbacks.Views(), noRecord, forcedSteps);
            steps = run < 0 ? 0u : u32(run);
        } else {
            // No physics scene yet: the update runs without steps.
            callbacks.preUpdate(fixedTime.time, stepLength, 0);
            callbacks.postUpdate(fixedTime.time, stepLength, 0);
        }
    }
    if (game && g_vehiclePoseLog.On()) LogVehiclePoses(*game);
    if (m_recording && physics) m_recording->EndSaveFrame(steps, *physics);
    if (loaded && physics) m_playbackRecord->EndLoadFrame(*physics);

    visual.stepCount = steps;
    {
        tqPROFILE_ZONE("ControllerFeedback");
        BuildControllerFeedback(feedback, time, paused || !tutorialRunning, switchRequested);
    }
    if (m_userInputs)
        for (u32 i = 0; i < m_userInputs->Count(); ++i) m_userInputs->ResetUserInput(i);
    return fixedTime;
}

void GameScene::HoldRaceFrameRate(GameSystems& systems) {
    const double interval = RaceFrameInterval();
    const GameplayData* game = m_gameplay;
    if (!(interval > 0.0) || !systems.m_timer || !game || game->m_raceRules.HasNoGameType()) return;
    // On a grid of the interval, as a display's refresh paces frames: a
    // frame that came late is followed by a shorter one, so the rate holds
    // on average. One more than an interval late starts the grid afresh.
    const Timer& timer = *systems.m_timer;
    const double now = timer.Seconds();
    if (now > m_heldFrameNext + interval) {
        m_heldFrameNext = now + interval;
        return;
    }
    for (double left; (left = m_heldFrameNext - timer.Seconds()) > 0.0;) os::SleepMs(u32(left * 1000.0) + 1);
    m_heldFrameNext += interval;
}

void GameScene::MapUserInputs(UserInputs& inputs, const UserInputs& frameInputs, const PlayerSystem* players,
                              bool& reported) {
    inputs.quitRequested = frameInputs.quitRequested;
    inputs.escapePressed = frameInputs.escapePressed;
    const u32 frameUsers = frameInputs.Count();
    const u32 sceneUsers = inputs.Count();
    if (!players) {
        const u32 n = frameUsers < sceneUsers ? frameUsers : sceneUsers;
        for (u32 i = 0; i < n; ++i) inputs.users[i] = frameInputs.users[i];
        return;
    }
    for (u32 i = 0; i < players->Capacity(); ++i) {
        const Player* p = players->Enabled(i) ? players->At(i) : nullptr;
        if (!p || p->inputIndex < 0 || p->localController < 0 || !players->IsLocalHumanOrSpectator(int(i))) continue;
        if (u32(p->localController) >= frameUsers || u32(p->inputIndex) >= sceneUsers) {
            if (!reported)
                tqLogError("GameScene", "Player %u: controller %d or input slot %d has no record; skipped", i,
                           p->localController, p->inputIndex);
            reported = true;
            continue;
        }
        inputs.users[p->inputIndex] = frameInputs.users[p->localController];
    }
}

void GameScene::BuildControllerFeedback(ControllerFeedback& feedback, const FrameTime& time, bool suspended,
                                        bool switchRequested) {
    for (u32& flags : feedback.flags) flags = 0;
    const GameplayData* game = m_gameplay;
    const PlayerSystem* players = game ? game->m_playerSystem : nullptr;
    if (!players) return;
    if (game->GetNumHumanPlayers() == 0) {
        for (u32 c = 0; c < 4; ++c) feedback.flags[c] = kControllerInUse | kControllerMenuMode | kControllerDriving;
        return;
    }
    ControllerStateInput in;
    in.hasGameType = !game->m_raceRules.HasNoGameType();
    in.racing = game->IsRaceStarted() && !game->HasRaceEnded();
    in.pauseMenuOpen = Presentation().IsPauseMenuOpen();
    in.switchRequested = switchRequested;
    for (u32 i = 0; i < players->Capacity(); ++i) {
        const Player* p = players->Enabled(i) ? players->At(i) : nullptr;
        if (!p || p->localController < 0) continue;
        const u32 c = u32(p->localController);
        if (c >= ControllerFeedback::kEntries || c >= m_feedbackInputs.Size()) {
            if (!m_reportedInputSlot)
                tqLogError("GameScene", "Player %u: controller %u has no feedback record; skipped", i, c);
            m_reportedInputSlot = true;
            continue;
        }
        in.inMenu = IsPlayerInMenu(int(i));
        in.hasVehicle = p->vehicle.IsValid();
        in.vehicleFinished = in.hasVehicle && game->IsRaceFinished(p->vehicle);
        feedback.flags[c] = GetControllerState(in);

        VehicleFeedbackEffects& source = m_feedbackInputs[c];
        VehicleFeedbackEffects& effects = feedback.effects[c];
        effects = source;
        ComputeFeedbackEffects(source.outputs, effects, time.delta, suspended);
        effects.outputs = source.outputs;
    }
}

int GameScene::RunPhysics(PhysicsScene& physics, Scope& frameScope, float frameDelta,
                          const PhysicsStepCallbacks& callbacks, bool adjustDelta, int forcedSteps) {
    static_assert(kPhysicsScratchBlockSize >= PhysXScene::kScratchSize + 16);
    // An update inside another (a step run from a tick) finds the block in
    // use and takes its scratch from the frame's scope.
    if (m_physicsScratchAlloc.Owner())
        return UpdatePhysics(physics, frameScope, frameDelta, callbacks, adjustDelta, forcedSteps);
    Scope scratch(m_physicsScratchAlloc, "PhysicsScratch");
    return UpdatePhysics(physics, scratch, frameDelta, callbacks, adjustDelta, forcedSteps);
}

}  // namespace tavik
