// The physics step's outside services and developer hooks on a real scene:
// the platform client's poll, the script reload and its hub hot key, and
// the "Quit simulator?" prompt that holds the simulation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "app/scene/scene_rig.h"
#include "gameplay/controller_task.h"
#include "scene/sim_paused_window.h"
#include "gameplay/gameplay_data.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/vehicle_hud.h"
#include "menu/hub_menu.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/lua/lua.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/platform/tarvel.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

// Runs the physics step on the scene's Lua worker, one frame at a time,
// with the scene's gameplay set aside so only the step's own work runs,
// unless the run is asked to step the gameplay too.
class PhysicsStepRun {
public:
    // Takes the scene's gameplay away for as long as this object lives and remembers it in
    // m_savedGameplay. The scene must outlive the run, because the destructor writes the pointer
    // back. With withGameplay set the pointer stays in place and the step advances the race too.
    PhysicsStepRun(GameSystems& systems, internal::ThreadId& t, GameScene& scene, bool withGameplay = false)
        : m_systems(systems), m_lua(LogicalWorker(t, systems.m_luaThread)), m_scene(scene),
          m_savedGameplay(scene.m_gameplay) {
        if (!withGameplay) scene.m_gameplay = nullptr;
    }
    ~PhysicsStepRun() { m_scene.m_gameplay = m_savedGameplay; }
    PhysicsStepRun(const PhysicsStepRun&) = delete;
    PhysicsStepRun& operator=(const PhysicsStepRun&) = delete;

    // One frame; inputs fills the frame's user inputs. Returns whether the
    // frame's visual was held (paused).
    bool Step(const std::function<void(UserInputs&)>& inputs = {}, float delta = 1.0f / 60.0f) {
        // The frame's scope and records are made anew for each call and kept on the heap, so none
        // of this data sits on the calling thread's stack. A new GameVisual also means that the
        // hold flag returned below comes from this frame, not from the one before.
        auto frameScope = std::make_unique<LocalScope<1 << 16>>();
        auto control = std::make_unique<ControllerTask>();
        auto visual = std::make_unique<GameVisual>();
        auto feedback = std::make_unique<ControllerFeedback>();
        // The calling thread acts as the Lua worker until the function returns. No other thread is
        // started for the step, which is why a test can compare the thread that polled with its
        // own.
        AsWorker as(m_lua);
        // The inputs are written as a task of the controller task's input slot, and the list is
        // closed before Physics is called, so the step finds them ready.
        tqTASKLIST_BEGIN(, control->m_inputs.Task(), m_lua)
            UserInputs& frame = control->m_inputs.Write();
            // Set before the callback runs, so a callback finds one user to fill in and may still
            // change the count.
            frame.numUsers = 1;
            if (inputs) inputs(frame);
        tqTASKLIST_END
        m_scene.Physics(frameScope->Get(), m_systems, m_lua, FrameTime{0.0, 0.0, delta, m_frame++}, *control,
                        *visual, *feedback, false, false);
        // The hold flag is how a paused simulation shows itself here: the quit prompt test reads
        // it after each step.
        return visual->hold;
    }

private:
    GameSystems& m_systems;
    internal::ThreadId m_lua;
    GameScene& m_scene;
    GameplayData* m_savedGameplay;
    // Goes up by one per Step, so successive frames carry different numbers: 1, 2, 3 and so on.
    u32 m_frame = 1;
};

// The process's platform table swapped for one that counts polls.
struct FakePlatformClient {
    // The counters are static because the table holds plain function pointers, and Poll therefore
    // has no object to record into. Two of these fakes alive together would share the counts.
    static inline int polls = 0;
    static inline TarvelApiHandle polled = nullptr;
    static inline std::thread::id pollThread;
    static s32 Poll(TarvelApiHandle client) {
        ++polls;
        polled = client;
        pollThread = std::this_thread::get_id();
        return 0;
    }
    static void Shutdown(TarvelApiHandle) {}

    // Saves the current table pointer before installing its own. With withPoll false the Poll slot
    // stays null, since m_table is value-initialised, which models a client library that lacks
    // that entry. The counters start afresh with each fake.
    explicit FakePlatformClient(bool withPoll = true) : m_saved(g_tarvelApi) {
        if (withPoll) m_table.Poll = &Poll;
        m_table.Shutdown = &Shutdown;
        g_tarvelApi = &m_table;
        polls = 0;
        polled = nullptr;
    }
    // Puts back the table that was current at construction, so fakes must end in the reverse order
    // of their creation.
    ~FakePlatformClient() { g_tarvelApi = m_saved; }
    FakePlatformClient(const FakePlatformClient&) = delete;
    FakePlatformClient& operator=(const FakePlatformClient&) = delete;

    // The global points straight at this member while the fake lives, which is one reason the
    // class can't be copied.
    TarvelApiFunctions m_table{};
    const TarvelApiFunctions* m_saved;
};

// A recognisable non-null handle. The fake's Poll stores and compares it but doesn't dereference
// it, so it need not point at anything.
TarvelApiHandle const kPolledClient = reinterpret_cast<TarvelApiHandle>(0x5eed);

// A poll needs three things at once: the table, its Poll slot and the glue object. Each failing
// case takes away exactly one of them and expects zero calls, and a missing slot must be skipped
// rather than called through a null pointer.
TEST(ScenePhysicsStep, PollsThePlatformClientOnlyWhenThePlatformIsThere) {
    struct Case {
        const char* name;
        bool table;
        bool pollSlot;
        bool glue;
        int polls;
    } cases[] = {
        {"table and glue object", true, true, true, 1},
        {"no table: platform unavailable", false, true, true, 0},
        {"no glue object", true, true, false, 0},
        {"a table without the poll slot", true, false, true, 0},
    };
    for (const Case& c : cases) {
        // Saved here as well as inside the fake, because the case without a table sets the global
        // to null directly and has no fake to restore it.
        const TarvelApiFunctions* saved = g_tarvelApi;
        std::unique_ptr<FakePlatformClient> platform;
        if (c.table)
            platform = std::make_unique<FakePlatformClient>(c.pollSlot);
        else
            g_tarvelApi = nullptr;
        // The fake's constructor resets the count too, but the case without a table builds no fake
        // and would otherwise inherit the previous case's count.
        FakePlatformClient::polls = 0;
        {
            // The inner block ends the glue object's life while the table chosen for this case is
            // still installed.
            std::unique_ptr<Tarvel> glue;
            if (c.glue) {
                glue = std::make_unique<Tarvel>();
                glue->m_client = kPolledClient;
            }
            GameScene::PollPlatformClient();
            // The made-up handle is taken out before the glue object is destroyed, so its
            // destructor doesn't find it.
            if (glue) glue->m_client = nullptr;
        }
        EXPECT_EQ(FakePlatformClient::polls, c.polls) << c.name;
        // The handle is checked where a poll was expected. Elsewhere nothing has recorded one.
        if (c.polls) {
            EXPECT_EQ(FakePlatformClient::polled, kPolledClient) << c.name;
        }
        platform.reset();
        g_tarvelApi = saved;
    }
}

// Here the poll is reached through the whole physics step. Two steps must give exactly two polls,
// both made on the thread that called Step, with the scene's gameplay set aside.
TEST(ScenePhysicsStep, EveryFramePollsThePlatformClientOnceOnTheCallingWorker) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        FakePlatformClient platform;
        Tarvel glue;
        glue.m_client = kPolledClient;
        PhysicsStepRun run(systems, t, scene);
        run.Step();
        run.Step();
        EXPECT_EQ(FakePlatformClient::polls, 2);
        EXPECT_EQ(FakePlatformClient::polled, kPolledClient);
        EXPECT_EQ(FakePlatformClient::pollThread, std::this_thread::get_id());
        glue.m_client = nullptr;
    });
    EXPECT_TRUE(rig.ran);
}

// Registered in the scene's script scope: its destruction is the reload's
// first step.
struct ScriptScopeSpy {
    // Counts destructions across all spies. Since a spy lives in the script scope, one more
    // destruction means that the scope was unwound once with that spy in it.
    static inline int unwound = 0;
    ~ScriptScopeSpy() { ++unwound; }
};

// Describes one frame of the first user's buttons as press counts. Zeros are written explicitly,
// so a call also clears what the frame may have held before.
void PressHubReload(UserInputs& inputs, bool cheat, bool unlockCell) {
    inputs.users[0].menu.cheat.presses = cheat ? 1 : 0;
    inputs.users[0].menu.unlockCell.presses = unlockCell ? 1 : 0;
}

// Each case runs two frames: one with the request and one after it. A reload needs the developer
// flag, or an open hub with cheat and unlock both pressed in the same frame. Asking in both ways
// at once still unwinds the scope once.
TEST(ScenePhysicsStep, ReloadsTheScriptsOncePerRequest) {
    struct Case {
        const char* name;
        bool flag;
        bool hub;
        bool cheat;
        bool unlockCell;
        int reloads;
    } cases[] = {
        {"developer flag", true, false, false, false, 1},
        {"nothing asked", false, false, false, false, 0},
        {"hub hot key", false, true, true, true, 1},
        {"hub hot key and the flag: one reload", true, true, true, true, 1},
        {"hub, cheat held only", false, true, true, false, 0},
        {"hub, unlock pressed only", false, true, false, true, 0},
        {"hot key outside the hub", false, false, true, true, 0},
    };
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(scene.m_userInputs);
        ASSERT_GE(scene.m_userInputs->numUsers, 1u);
        HubMenu* const savedHub = scene.m_ui.m_hubMenu;
        PhysicsStepRun run(systems, t, scene);
        for (const Case& c : cases) {
            HubMenu hub;
            // A null hub pointer stands for being outside the hub, where the same two buttons must
            // do nothing.
            scene.m_ui.m_hubMenu = c.hub ? &hub : nullptr;
            // The spy goes in before the count is cleared and before the step, so any destruction
            // counted afterwards was caused by that step.
            scene.m_luaScope->New<ScriptScopeSpy>();
            ScriptScopeSpy::unwound = 0;
            dbg_reloadVehicleConfig = c.flag ? 1 : 0;
            run.Step([&](UserInputs& in) { PressHubReload(in, c.cheat, c.unlockCell); });
            EXPECT_EQ(ScriptScopeSpy::unwound, c.reloads) << c.name;
            // Checked for cases that didn't set the flag as well: the step must leave it at zero
            // either way, or the following frame would reload again.
            EXPECT_EQ(int(dbg_reloadVehicleConfig), 0) << c.name << ": the flag is taken";
            // The hot key also switches the hub to showing its hidden items. A fresh hub hides
            // them, and the developer flag alone must leave that setting as it was.
            EXPECT_EQ(hub.m_hideHiddenItems, !(c.hub && c.cheat && c.unlockCell)) << c.name;

            // The next frame, still holding cheat: the press is over.
            scene.m_luaScope->New<ScriptScopeSpy>();
            // After a case without a reload the first spy is still registered, so the scope now
            // holds two. Comparing with the count taken here works for both kinds of case.
            const int before = ScriptScopeSpy::unwound;
            run.Step([&](UserInputs& in) { PressHubReload(in, c.cheat, false); });
            EXPECT_EQ(ScriptScopeSpy::unwound, before) << c.name << ": reloaded again";
            // Destroys the spies left over from this case, so that a reload in the next one isn't
            // counted for them too.
            scene.m_luaScope->Unwind();
        }
        // The pointer must leave the loop's local hub before the rig goes on using the scene.
        scene.m_ui.m_hubMenu = savedHub;
    });
    EXPECT_TRUE(rig.ran);
}

// Empties or marks each piece of script-fed data first, then reloads once and checks that it is
// filled again. A consumer that the reload forgets would keep the blank value and fail its check.
TEST(ScenePhysicsStep, AReloadRereadsEveryMenuAndHudOnce) {
    Watchdog watchdog;
    SceneRig rig;
    rig.config.raceRules.winCondition = GameRules::FreeForAll;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(systems.m_lua);
        ASSERT_TRUE(scene.m_ui.m_pauseMenu);
        ASSERT_TRUE(scene.m_ui.m_hudManager);
        ASSERT_TRUE(scene.m_ui.m_playerNameBillboards);
        ASSERT_TRUE(scene.m_gameplay);
        ASSERT_FALSE(scene.m_gameplay->m_luaUiData.Empty());
        HudManager& hud = *scene.m_ui.m_hudManager;
        ASSERT_GE(hud.m_numLocalPlayers, 1u);
        // Answers the reload's fresh scripts replace.
        ASSERT_TRUE(LuaDoString(*systems.m_lua,
                                "uidata.ResetHudStateTimes = function() return 2.5, 0.5 end "
                                "uidata.PauseMenuData = function() return {9,0,0,0}, {9,0,0,0}, {9,0,0,0}, "
                                "{9,0,0,0} end",
                                "t"));
        // The hub and the cockpit HUD are locals put into the scene's slots, so their state before
        // the reload is known. The old pointers go back at the end, before the locals are
        // destroyed.
        HubMenu* const savedHub = scene.m_ui.m_hubMenu;
        HubMenu hub;
        scene.m_ui.m_hubMenu = &hub;
        VehicleHud cockpit(VehicleHud::COCKPIT, 0);
        VehicleHuds huds;
        huds.m_huds[0] = &cockpit;
        VehicleHuds* const savedHuds = scene.m_ui.m_vehicleHud[0];
        scene.m_ui.m_vehicleHud[0] = &huds;
        // The billboards belong to the scene and may have loaded already, so their count is
        // compared with this one. The local hub starts fresh and is expected to reach exactly 1.
        const u32 namesBefore = scene.m_ui.m_playerNameBillboards->m_luaLoads;
        // What the reload must read again.
        for (u32 h = 0; h < hud.m_numLocalPlayers; ++h) {
            ASSERT_TRUE(hud.m_popups[h] && hud.m_notifications[h]);
            // With the list freed, the two entries expected below can only come from the reload.
            hud.m_popups[h]->m_model->m_popupData.Free();
            ASSERT_TRUE(hud.m_popups[h]->m_view->m_quads[1]);
            hud.m_popups[h]->m_view->m_quads[1]->m_reloadRequested = false;
            hud.m_notifications[h]->notificationData = NotificationData();
            hud.m_notifications[h]->notificationFlash2Data = NotificationFlashData();
            hud.m_teamSelect[h].m_data = TeamSelectData();
            hud.m_vehicleSelect[h].m_teamNames.Free();
        }

        // The reload the step runs, with the race's gameplay in place.
        {
            // ReloadScripts is called directly because a default PhysicsStepRun would set the
            // gameplay aside, and this test needs it in place.
            internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
            AsWorker as(lua);
            scene.ReloadScripts(systems);
        }

        // The sample's HUD tuning, groups and all.
        EXPECT_FLOAT_EQ(cockpit.m_vehicleHudData.arrowFadeInTime, 0.1f);
        EXPECT_EQ(cockpit.m_vehicleHudData.groups.Length(), 2u);
        EXPECT_TRUE(cockpit.m_reloadMarkup);
        EXPECT_EQ(hub.m_luaLoads, 1u);
        EXPECT_TRUE(hub.m_reloadMarkup);
        EXPECT_EQ(hub.m_vrDevice, bool(systems.m_hmd));
        for (u32 h = 0; h < hud.m_numLocalPlayers; ++h) {
            SCOPED_TRACE(h);
            const PopupsModel& popups = *hud.m_popups[h]->m_model;
            // Fatal on a mismatch, since the next line indexes entry 1.
            ASSERT_EQ(popups.m_popupData.Length(), 2u);
            EXPECT_STREQ(popups.m_popupData[1].rml.c_str(), "popup_large.rml");
            EXPECT_TRUE(hud.m_popups[h]->m_view->m_quads[1]->m_reloadRequested);
            EXPECT_FLOAT_EQ(hud.m_notifications[h]->notificationData.fadeOutTime, 0.5f);
            EXPECT_FLOAT_EQ(hud.m_notifications[h]->notificationFlash2Data.flashMax, 4.0f);
            EXPECT_EQ(hud.m_teamSelect[h].m_data.width, 512u);
            EXPECT_EQ(hud.m_vehicleSelect[h].m_teamNames.Length(), 8u);
            EXPECT_TRUE(hud.m_resetHud[h].m_quad.m_reloadRequested);
        }
        for (u32 h = hud.m_numLocalPlayers; h < HudManager::kMaxLocalControllers; ++h)
            EXPECT_FALSE(hud.m_popups[h] || hud.m_notifications[h]) << "no HUD " << h;
        EXPECT_EQ(scene.m_ui.m_playerNameBillboards->m_luaLoads, namesBefore + 1);
        EXPECT_TRUE(scene.m_ui.m_playerNameBillboards->m_reload);
        // The scripts came back with the reload: the sample's answers replace
        // the ones the test put into uidata.
        const PauseMenuV& view = *scene.m_ui.m_pauseMenu->m_view;
        // The function planted above returned 9 as the first number of each pause menu row, and
        // reset times of 2.5 and 0.5. Finding 1.2 here, and 1.0 and 0.25 below, shows that the
        // reload ran the sample's scripts before it asked them.
        EXPECT_EQ(view.Layouts().layouts[PauseMenuV::kPause].items[0].placement.y, 1.2f);
        EXPECT_EQ(view.m_selectedGlow, 1.0f);
        EXPECT_EQ(hud.m_resetHud[0].m_delay, 1.0f);
        EXPECT_EQ(hud.m_resetHud[0].m_slideTime, 0.25f);

        scene.m_ui.m_vehicleHud[0] = savedHuds;
        scene.m_ui.m_hubMenu = savedHub;
    });
    EXPECT_TRUE(rig.ran);
}

// Replaces Lua's require with a function that raises an error, so the reload fails partway. The
// step must log the message and return normally, and a later request must still work.
TEST(ScenePhysicsStep, AFailingScriptIsLoggedAndTheFrameGoesOn) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(systems.m_lua);
        LuaState& lua = *systems.m_lua;
        ASSERT_TRUE(LuaDoString(lua, "savedRequire = require; require = function() error('reload boom') end", "t"));
        PhysicsStepRun run(systems, t, scene);
        LogCapture log;
        dbg_reloadVehicleConfig = 1;
        run.Step();
        EXPECT_TRUE(log.Has("reload boom"));
        // The flag is cleared even though the reload failed, so a broken script doesn't cause a
        // new attempt on each frame.
        EXPECT_EQ(int(dbg_reloadVehicleConfig), 0);
        // The original function was kept in a Lua global. Restoring it has to come before the
        // second request, which would otherwise fail in the same way.
        ASSERT_TRUE(LuaDoString(lua, "require = savedRequire; savedRequire = nil", "t"));
        // The next request reloads for real.
        dbg_reloadVehicleConfig = 1;
        LogCapture clean;
        run.Step();
        EXPECT_FALSE(clean.Has("Lua: "));
    });
    EXPECT_TRUE(rig.ran);
}

// Takes the prompt from hidden to shown to answered, once for each button. Both answers close it
// and let the simulation run; they differ in whether QuitRequested is set afterwards.
TEST(ScenePhysicsStep, TheQuitPromptHoldsTheSimulationUntilAnswered) {
    struct Case {
        const char* answer;
        bool quit;
    } cases[] = {{"Quit", true}, {"Cancel", false}};
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        PhysicsStepRun run(systems, t, scene);
        auto escape = [](UserInputs& in) { in.escapePressed = 1; };
        EXPECT_FALSE(run.Step(escape)) << "no prompt: Esc pauses nothing";
        for (const Case& c : cases) {
            // A new prompt per answer, so a quit requested in the first case can't carry over into
            // the second.
            SimPausedWindow prompt;
            scene.m_simPausedWindow = &prompt;
            ImGuiHeadless gui;

            // Without a developer GUI nobody could answer: it never shows.
            EXPECT_FALSE(run.Step(escape)) << c.answer;
            // The Esc press was dropped, not stored: the prompt doesn't wait to appear at the next
            // GUI frame.
            EXPECT_EQ(prompt.m_state, SimPausedWindow::kHidden) << c.answer;

            bool held = false;
            // The step runs inside the GUI frame because the prompt is drawn from within it. The
            // hold flag leaves the callback through the captured variable.
            gui.Frame([&] { held = run.Step(escape); });
            EXPECT_TRUE(held) << c.answer;
            EXPECT_EQ(prompt.m_state, SimPausedWindow::kShown) << c.answer;
            // No Esc this time, so the hold comes from the prompt's own state and not from the
            // key.
            gui.Frame([&] { held = run.Step(); });
            EXPECT_TRUE(held) << c.answer << ": still shown a frame later";

            // The button is looked up by window title and label. An id of zero means it wasn't
            // found, and pressing on would test nothing.
            const ImGuiID button = gui.Id(SimPausedWindow::kTitle, {c.answer});
            ASSERT_NE(button, 0u) << c.answer;
            gui.Press(button, [&] { run.Step(); });
            EXPECT_EQ(prompt.m_state, SimPausedWindow::kHidden) << c.answer;
            EXPECT_EQ(prompt.QuitRequested(), c.quit) << c.answer;
            gui.Frame([&] { held = run.Step(); });
            EXPECT_FALSE(held) << c.answer << ": the race goes on";
        }
        // The prompts were locals of the loop, so the scene must not keep a pointer to the last
        // one.
        scene.m_simPausedWindow = nullptr;
    });
    EXPECT_TRUE(rig.ran);
}

// The developer time scale: once eased in, each wall second runs "normal"
// seconds of simulation, at the lowest frame rate too.
TEST(ScenePhysicsStep, TheTimeScaleSetsTheSimulatedTimePerWallSecond) {
    Watchdog watchdog;
    SceneRig rig;
    rig.config.scene = "ring";
    rig.config.raceRules.winCondition = GameRules::FreeForAll;
    rig.config.raceRules.numRacers = 1;
    // The first callback has nothing to do. The measurements are made in the second, which first
    // checks that the scene was loaded.
    rig.RunLoaded([](GameSystems&, internal::ThreadId&, GameScene&) {},
                  [&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(rig.loaded);
        ASSERT_TRUE(scene.m_gameplay && scene.m_gameplay->m_physicsScene);
        // A reference, so each read below gives the stepper's present time without fetching it
        // again.
        const FixedTimeStepper::Time& clock = scene.m_gameplay->m_physicsScene->m_stepper.m_time;
        // The gameplay must be stepped here, as the clock being measured belongs to its physics
        // scene.
        PhysicsStepRun run(systems, t, scene, true);
        for (float normal : {1.0f, 0.5f, 2.0f}) {
            SCOPED_TRACE(normal);
            scene.m_timeScale.normal = normal;
            for (int i = 0; i < 60; ++i) run.Step();  // a second to ease in
            EXPECT_NEAR(scene.m_timeScale.current, normal, 1e-3f);
            const double before = clock.simulatedTime;
            for (int i = 0; i < 60; ++i) run.Step();
            // Sixty frames of 1/60 s make one wall second, so a scale of 0.5 should add 0.5 s and
            // a scale of 2 should add 2 s. The simulation advances in whole fixed steps, hence a
            // tolerance of two of them.
            EXPECT_NEAR(clock.simulatedTime - before, normal, 2.0 * clock.fixedStep);
        }
        // At the lowest frame rate the steps keep up with (10 a second), a
        // clock run fast, as a network client behind its server runs it,
        // still gains: the frame's step limit follows the scale.
        scene.m_timeScale.normal = 1.1f;
        // Ten frames of 0.1 s give the new scale one second to ease in before anything is
        // measured.
        for (int i = 0; i < 10; ++i) run.Step({}, 0.1f);
        const double before = clock.simulatedTime;
        for (int i = 0; i < 10; ++i) run.Step({}, 0.1f);
        // Ten frames of 0.1 s at scale 1.1 are 1.1 s of simulation. A step limit sized for the
        // unscaled frame would stop at 1.0 s.
        EXPECT_NEAR(clock.simulatedTime - before, 1.1, 2.0 * clock.fixedStep);
        // Puts the default scale back, so the rest of the rig's run isn't sped up.
        scene.m_timeScale = GameScene::TimeScale();
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
