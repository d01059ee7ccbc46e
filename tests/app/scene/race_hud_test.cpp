// A three-car race on the sample track "ring" on the real game loop with a
// scripted pad: before the race clock runs, Start opens the pause menu and
// B closes it again; once it runs, Start pauses the race again and B goes
// back to racing; the local driver's vehicle HUD, the race HUD and the
// other drivers' name tags are drawn into their textures along the way.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <atomic>
#include <chrono>
#include <string>

#include "app/loop/game_loop_rig.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/simple_vehicle_hud.h"
#include "hud/vehicle_hud.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Frames the race gets after its start before the counts are read.
constexpr u32 kHudFramesRacing = 150;
constexpr int kHudRaceDeadline = 240;

// Written on the Lua thread's worker, read after the run.
struct HudPlan {
    FakeInputSource* source = nullptr;
    intptr_t pad = 0;
    std::chrono::steady_clock::time_point deadline;
    u32 frames = 0;
    u32 framesBeforeClock = 0;      // frames of the race scene before its clock ran
    bool opened = false;            // the pause menu opened from the pad
    u32 startsWhileRacing = 0;      // Start pressed with the clock running, menu never opened
    bool closed = false;            // the menu closed from the pad
    bool reopened = false;          // Start opened it again with the clock running
    bool reclosed = false;          // and B closed it again
    u32 framesRacing = 0;
    u32 vehicleHudRenders = 0;      // the local driver's vehicle HUD documents drawn
    u32 raceHudRecorded = 0;        // the race HUD's slots with commands
    u32 tagRenders = 0;             // the name tag document drawn
    bool timedOut = false;
    bool quitRaised = false;
};
HudPlan* s_hudPlan = nullptr;

// Start opens the pause menu; B leaves it.
void SendButtons(HudPlan& plan, bool start, bool back) {
    Send(*plan.source, plan.pad, {{EV_KEY, BTN_START, start ? 1 : 0}, {EV_KEY, BTN_EAST, back ? 1 : 0}});
}

struct HudSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        HudPlan& plan = *s_hudPlan;
        if (RunEnding(systems, plan.deadline, plan.timedOut, plan.quitRaised)) return;
        GameScene& scene = *frame.scene;
        const GameplayData* game = scene.m_gameplay;
        const PauseMenu* pause = scene.m_ui.m_pauseMenu;
        if (!game || !game->m_gameplay || !pause || !pause->m_model) return;
        const bool open = pause->m_model->IsOpen();
        ++plan.frames;

        const bool racing = scene.IsRaceClockRunning();
        // A press is an edge: the button goes down on one frame and up on the next.
        const bool press = (plan.frames & 1) != 0;
        plan.opened = plan.opened || open;
        plan.closed = plan.closed || (plan.opened && !open);
        plan.reopened = plan.reopened || (plan.closed && racing && open);
        plan.reclosed = plan.reclosed || (plan.reopened && !open);
        if (!racing) ++plan.framesBeforeClock;
        if (!plan.opened) {
            // Only a menu asked for before the race clock runs opens.
            SendButtons(plan, press, false);
            if (racing) ++plan.startsWhileRacing;
            if (plan.startsWhileRacing > 20) plan.quitRaised = true;
        } else if (!plan.closed) {
            // An open menu takes input whether the clock runs or not.
            SendButtons(plan, false, press);
        } else if (racing && !plan.reopened && plan.framesRacing < 60) {
            // The running race pauses too.
            SendButtons(plan, press, false);
        } else if (plan.reopened && !plan.reclosed) {
            SendButtons(plan, false, press);
        } else {
            SendButtons(plan, false, false);
        }
        if (plan.quitRaised) {
            systems.m_quit = 1;
            return;
        }
        if (!racing || !plan.closed || ++plan.framesRacing < kHudFramesRacing) return;

        // Counts the HUD task wrote in earlier frames.
        const GameSceneUi& ui = scene.m_ui;
        if (const VehicleHuds* huds = ui.m_vehicleHud[0])
            for (const VehicleHud* hud : huds->m_huds) plan.vehicleHudRenders += hud ? hud->m_markupRenders : 0;
        if (const SimpleVehicleHud* simple = ui.m_simpleVehicleHud[0]) plan.raceHudRecorded = simple->m_recorded;
        if (const PlayerNameBillboards* tags = ui.m_playerNameBillboards) plan.tagRenders = tags->m_markupRenders;
        systems.m_quit = 1;
        plan.quitRaised = true;
    }
};

constexpr const char* kPausePadControls = R"({"version": 1, "configName": "Pause pad",
    "gamepad": {"Vehicle": [{"action": "toMenu", "button": "Start"}],
                "Menu": [{"action": "ok", "button": "A"}, {"action": "cancel", "button": "B"}]}})";

TEST(RaceHud, PauseOpensAndClosesFromThePadAndTheHudsAreDrawn) {
    Watchdog watchdog(kHudRaceDeadline + 120);
    LogCapture log;
    ScriptedPad pad(kPausePadControls);
    ASSERT_TRUE(pad.written);

    HudPlan plan;
    plan.source = &pad.source;
    plan.pad = pad.pad;
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHudRaceDeadline);
    s_hudPlan = &plan;
    GameLoopRig rig;
    rig.RaceOnRing();
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<HudSteer>>(done);
    s_hudPlan = nullptr;

    EXPECT_TRUE(done);
    EXPECT_FALSE(plan.timedOut);
    EXPECT_TRUE(plan.opened) << "Start opens the pause menu before the race clock runs; "
                             << plan.framesBeforeClock << " frames before it ran, " << plan.startsWhileRacing
                             << " presses after";
    EXPECT_TRUE(plan.closed) << "B closes it";
    EXPECT_TRUE(plan.reopened) << "Start pauses the running race";
    EXPECT_TRUE(plan.reclosed) << "B goes back to racing";
    ASSERT_GE(plan.framesRacing, kHudFramesRacing) << "the race never started";
    EXPECT_GT(plan.vehicleHudRenders, 0u);
    EXPECT_GT(plan.raceHudRecorded, 0u) << "the wait prompt";
    EXPECT_GT(plan.tagRenders, 0u) << "the AI drivers' names";
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count(" : ERROR : "), 0);
}

}  // namespace
}  // namespace tavik::test
