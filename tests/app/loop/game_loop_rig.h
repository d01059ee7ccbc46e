#pragma once
// The game loop on the real task loop over GameSystems on the sample
// content, with the game's own states or scripted ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "config/app_settings.h"
#include "config/game_app_config.h"
#include "core/os/os.h"
#include "scene/gameframedata.h"
#include "loop/game_loop.h"
#include "tavik/core/assert.h"
#include "loop/game_states.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "thread/support.h"
#include "thread/task_support.h"
#include "xinput/xinput.h"

namespace tavik::test {

// A run of the game loop with TaskLoopMainSetup, as MainBody makes it.
// The play state with a test's hand on it: Steer::Frame(systems, t, time,
// frame) runs on the Lua thread's worker in each frame that has a scene and
// its transition record, and Steer::Swapped() counts each scene the play
// state moves on to (in the preparation).
// A steer with Steer::Rendered(systems, frame) also looks at the frame on
// the window thread once the frame's render there is done.
template <class Steer>
class SteeredPlayState final : public GameState {
public:
    explicit SteeredPlayState(GameScene* scene) : m_play(scene), m_seen(scene) {}

    StateData PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, StateData previousData,
                           GameState** nextState) override {
        GameState* inner = nullptr;
        const StateData data = m_play.PrepareFrame(frameScope, systems, t, previousData, &inner);
        *nextState = inner == &m_play ? this : inner;
        if (m_play.m_scene != m_seen) {
            m_seen = m_play.m_scene;
            Steer::Swapped();
        }
        return data;
    }

    void ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      ControllerTask& control, StateData data, bool devTools) override {
        auto* frame = reinterpret_cast<GameFrameData*>(data);
        tqTHREAD_BEGIN(, systems.m_luaThread, t)
            if (frame && frame->scene && frame->sceneTransition) Steer::Frame(systems, t, time, *frame);
        tqTHREAD_END
        m_play.ExecuteFrame(scratch, systems, t, time, control, data, devTools);
        if constexpr (requires(GameSystems& s, GameFrameData& f) { Steer::Rendered(s, f); }) {
            tqTHREAD_BEGIN(, systems.m_windowThread, t)
                if (frame && frame->scene && frame->sceneTransition) Steer::Rendered(systems, *frame);
            tqTHREAD_END
        }
    }

    GameStateDestroyer GetDestroyer() override { return {&SteeredPlayState::Destroy, this}; }
    static void Destroy(void* self, GameSystems&, internal::ThreadId& t) {
        if (t.index == 0) FreeGameState(static_cast<SteeredPlayState*>(self));
    }

private:
    PlayState m_play;
    GameScene* m_seen;  // preparation only
};

// A steered run's end: past its deadline it is asked to quit, once. True
// while it is ending, so the steering does nothing more.
inline bool RunEnding(GameSystems& systems, std::chrono::steady_clock::time_point deadline, bool& timedOut,
                      bool& quitRaised) {
    if (quitRaised) return true;
    if (std::chrono::steady_clock::now() <= deadline) return false;
    timedOut = true;
    systems.m_quit = 1;
    quitRaised = true;
    return true;
}

// A pad on the scripted input source, mapped by the user's controls file,
// in place for the runs of the game loop it outlives; both go with it.
struct ScriptedPad {
    explicit ScriptedPad(const char* controlsJson) : controls(UserFolder() + "userControls.json") {
        written = WriteFile(controls.c_str(), controlsJson);
        xinput_shim::UseSource(&source);
        pad = source.Plug(PadCaps(), "Pad");
    }
    ~ScriptedPad() {
        xinput_shim::UseSource(nullptr);
        std::error_code error;
        std::filesystem::remove(controls, error);
    }
    ScriptedPad(const ScriptedPad&) = delete;
    ScriptedPad& operator=(const ScriptedPad&) = delete;

    const std::string controls;
    bool written = false;
    FakeInputSource source;
    intptr_t pad = 0;
};

struct GameLoopRig {
    s32 workers = 2;
    GameAppConfig config;
    AppSettings settings;
    std::atomic<GameLoop*> gameLoop{nullptr};

    GameLoopRig() {
        config.window.system = WindowSystemKind::Headless;
        config.window.width = 320;
        config.window.height = 200;
        config.blobLoader.rootPath = TAVIK_SAMPLE_DATA "/";
        config.blobLoader.archive = true;
        settings.ip = "";
    }

    // A one-lap race on the sample track "ring": one local driver and two AI
    // drivers, each for himself. The local driver keeps the sample car: no
    // car choice holds the start (the selects' race test opens it).
    void RaceOnRing() {
        config.sceneConfig.scene = "ring";
        config.sceneConfig.raceRules.winCondition = GameRules::FreeForAll;
        config.sceneConfig.raceRules.numLaps = 1;
        config.sceneConfig.raceRules.numRacers = 3;
        config.sceneConfig.raceRules.inGameVehicleSelect = false;
    }

    // The game's own states from start-up, in the test's user folder: the
    // splash sequence starts a profile capture, written into the working
    // folder. done is set once the loop has ended.
    template <class Play = PlayState>
    void RunGameStates(std::atomic<bool>& done) {
        char cwd[4096];
        ASSERT_TRUE(os::GetCurrentFolder(cwd, sizeof(cwd)));
        ASSERT_TRUE(os::SetCurrentFolder(UserFolder().c_str(), nullptr));
        Run(NewGameState<StartupState<Play>>(&config.sceneConfig));
        done = true;
        EXPECT_TRUE(os::SetCurrentFolder(cwd, nullptr));
    }

    // A game's quit makes a failed assertion end the process: the process
    // goes on after the loop (later tests and benchmarks), so it is undone.
    void Run(GameState* start) {
        const bool exitOnAssert = g_exitOnAssert;
        config.startState = start;
        LoopRig rig;
        rig.workers = workers;
        rig.backgroundWorkers = 1;
        rig.memSize = 1 << 20;
        rig.scratchSize = 4 << 20;
        rig.arenaSize = 8 << 20;
        m_rig = &rig;
        rig.Run(&Setup, this);
        m_rig = nullptr;
        g_exitOnAssert = exitOnAssert;
    }

private:
    static void* Setup(Scope& threadScope, internal::ThreadId& t, TaskLoop& loop, TaskLoop::Config& config) {
        auto* self = static_cast<GameLoopRig*>(config.setupData);
        // The other workers make their timers only and read nothing here.
        if (t.index != 0) return TaskLoopMainSetup(threadScope, t, loop, config);
        self->config.blobLoader.backgroundPool = self->m_rig->background;
        self->m_data = {&self->m_mainScope, &self->config, &self->settings};
        TaskLoop::Config inner = config;
        inner.setupData = &self->m_data;
        void* result = TaskLoopMainSetup(threadScope, t, loop, inner);
        config.userData = inner.userData;
        config.userPrepare = inner.userPrepare;
        config.userTask = inner.userTask;
        config.userInterrupt = inner.userInterrupt;
        self->gameLoop = static_cast<GameLoop*>(inner.userData);
        return result;
    }

    static constexpr u32 kMainBlock = 16 << 20;
    std::unique_ptr<u8[]> m_block{new u8[kMainBlock]};
    StackAlloc m_alloc{m_block.get(), kMainBlock};
    Scope m_mainScope{m_alloc, "main"};
    MainLoopData m_data{};
    LoopRig* m_rig = nullptr;
};

// A steered race on the sample track "ring" (RaceOnRing, then rules(the
// race rules)): the loop ends and logs no assertion failure and no ERROR line.
template <class Steer, class SetRules>
void RunSteeredRaceOnRing(SetRules rules, int watchdogSeconds = 240) {
    Watchdog watchdog(watchdogSeconds);
    LogCapture log;
    GameLoopRig rig;
    rig.RaceOnRing();
    rules(rig.config.sceneConfig.raceRules);
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<Steer>>(done);
    EXPECT_TRUE(done);
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count(" : ERROR : "), 0);
}

}  // namespace tavik::test
