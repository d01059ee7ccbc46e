// The vehicle select: its browsing order, the initial pick, browsing with
// wrap, back and league-only, the open and close states, the scanner's
// phases, the display texts of fixed and built vehicles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/menu/hub_vehicle_fixture.h"
#include "gameplay/user_input.h"
#include "menu/vehicle_select_menu.h"
#include "support/harness.h"
#include "tavik/lua/lua.h"

namespace tavik::test {
namespace {

enum MenuKey { kNoKey, kLeft, kRight, kBoth, kAccept, kBack, kCustomise };

// The input is built anew for each frame, so a press lasts exactly one frame.
MenuUserInput SelectKeys(MenuKey key) {
    MenuUserInput in{};
    in.left.presses = key == kLeft || key == kBoth;
    in.right.presses = key == kRight || key == kBoth;
    in.ok.presses = key == kAccept;
    in.cancel.presses = key == kBack;
    in.customise.presses = key == kCustomise;
    return in;
}

// Runs the real menu frame by frame on the hub's vehicles, with time, keys and tuning supplied by
// the test.
class VehicleSelectMenuTest : public HubVehicleTest {
protected:
    void SetUp() override {
        // The base comes first because the menu is built from its scope and vehicle.
        HubVehicleTest::SetUp();
        m_menu = m_scope.Get().New<VehicleSelectMenu>(m_scope.Get(), nullptr, *m_vehicle);
    }
    // The presets and built cars ready, the order built, the first pick made.
    void Open(std::initializer_list<const char*> presets) {
        // The order matters: the menu builds its lists from what Ready supplies, and the pick
        // itself happens in Update, hence the frame without keys.
        Ready(presets);
        m_menu->OnVehiclesReady(Services(), *m_system);
        Frame(kNoKey);
        // A failed assert here returns from Open only; the calling test would go on.
        ASSERT_EQ(m_menu->m_state, VehicleSelectMenu::kIdle);
    }
    void Tuning(const char* numbers) {
        const std::string source = std::string("function GetVehicleSelectMenu() return { ") + numbers +
                                   " } end function GetVehicleSelectDetails() return { 40, 0, -40, 2, 0, 0 } end";
        ASSERT_TRUE(LuaDoString(m_lua, source.c_str(), "test"));
        // From now on Frame passes the Lua state. Without it the menu gets null and runs with zero
        // durations, so call this before Open.
        m_tuned = true;
    }
    void Frame(MenuKey key, float dt = 1.0f / 60.0f) {
        m_time += dt;
        FrameTimeSample t = MenuDt(dt);
        // The sample needs the running time as well as the step, so the fixture adds up its own
        // clock.
        t.time = m_time;
        // The visual points into the frame's memory until the next frame.
        m_frame.Get().Unwind();
        m_menu->Update(m_visual, m_frame.Get(), Services(), Data(), SelectKeys(key), t, nullptr, m_tuned ? &m_lua : nullptr);
    }
    void Browse(MenuKey key) {
        m_menu->Activate(false);
        // The menu takes the opening in a frame of its own, so that the key meets an open menu.
        // Further keys can go straight through Frame.
        Frame(kNoKey);
        Frame(key);
    }
    std::vector<u32> Order() const { return {m_menu->m_vehicleOrder.begin(), m_menu->m_vehicleOrder.end()}; }

    VehicleSelectMenu* m_menu = nullptr;
    VehicleSelectMenuVisual m_visual;
    HeapScope m_frame{1 << 18};
    double m_time = 0.0;
    bool m_tuned = false;
};

TEST_F(VehicleSelectMenuTest, TheOrderPutsReadyBuildsFirstThenTheRestByPartCount) {
    m_rig->OwnVehicle(1, "Fixed", "100,200");
    m_rig->OwnBuilt(1000, "Few parts", false);  // wings and four corners: 21 parts
    m_rig->OwnBuilt(2000, "Ready", true);
    m_rig->Own(HubPartsRig::kChassis, 3000, 0, "Bare", "l");  // no parts
    m_rig->Own(HubPartsRig::kChassis, 4000);                  // shelved, unnamed
    m_rig->OwnBuilt(5000, "Most parts", false);
    // One part more than "Few parts", so the part count alone decides between these two unready
    // builds.
    m_rig->Own(HubPartsRig::kFirstRacePart, 5090, 5000);  // 22 parts
    Open({"korvo_ost_a", "plain_b", "ost_c"});
    // N = 3 presets, F = 1 fixed; built vehicles follow in storage order.
    const u32 n = 3, f = 1;
    // Indices run through presets, fixed and then built vehicles. The position of a build is
    // looked up here rather than assumed from the order of the calls above.
    const VehicleParts::VehicleList& built = *m_rig->parts->Vehicles();
    auto at = [&](const char* name) {
        for (u32 b = 0; b < built.size(); ++b)
            if (built[b]->m_name == rde::string(name)) return n + f + b;
        // No vehicle has this index, so a missing name shows up as a failed comparison.
        return 999u;
    };
    // Presets and the fixed vehicle keep their places; the sorting touches the builds. The unnamed
    // chassis 4000 is left out, which gives eight entries.
    EXPECT_EQ(Order(), (std::vector<u32>{0, 1, 2, 3, at("Ready"), at("Most parts"), at("Few parts"), at("Bare")}));
    // The league order holds the presets with "ost" in their names, here 0 and 2, and none of the
    // fixed or built vehicles.
    EXPECT_EQ(std::vector<u32>(m_menu->m_leagueOrder.begin(), m_menu->m_leagueOrder.end()),
              (std::vector<u32>{0, 2}));
}

TEST_F(VehicleSelectMenuTest, BrowsingWrapsAtBothEndsAndBothKeysSelectNothing) {
    Open({"a", "b", "c"});
    Browse(kLeft);
    EXPECT_EQ(m_menu->m_selectedIdx, 2u) << "left from the first: the last";
    Frame(kRight);
    EXPECT_EQ(m_menu->m_selectedIdx, 0u) << "right from the last: the first";
    Frame(kRight);
    EXPECT_EQ(m_menu->m_selectedIdx, 1u);
    // 30 frames of 1/60 s make 0.5 s of idle time, enough for the 0.4 s asserted next.
    for (int i = 0; i < 30; ++i) Frame(kNoKey);
    ASSERT_GT(m_menu->m_idleTime, 0.4f);
    Frame(kBoth);
    EXPECT_EQ(m_menu->m_selectedIdx, 1u);
    // One frame is about 0.017 s, so the limit proves that the idle time was reset in this very
    // frame, although the selection stayed.
    EXPECT_LT(m_menu->m_idleTime, 0.02f) << "the idle time starts again";
    EXPECT_TRUE(m_system->IsVehicleVisible(GameVehicleId::FromIndex(1)));
    // The texts follow the vehicle; the previous ones are the vehicle before.
    EXPECT_EQ(m_menu->m_texts[1], rde::string("b"));
    EXPECT_EQ(m_menu->m_previousTexts[1], rde::string("a"));
    EXPECT_STREQ(m_visual.current.model, "b");
}

TEST_F(VehicleSelectMenuTest, BackRestoresTheOpeningVehicleAndAcceptKeepsTheNewOne) {
    const struct {
        const char* name;
        // Pressed one per frame after the menu has opened on vehicle 0. The first case goes 0, 1,
        // 2 and back to 0.
        std::vector<MenuKey> keys;
        u32 selected;
    } cases[] = {
        {"back after browsing", {kRight, kRight, kBack}, 0},
        {"back without browsing", {kBack}, 0},
        {"accept", {kRight, kAccept}, 1},
    };
    for (const auto& c : cases) {
        // Each case starts on a new hub and menu. The first pass drops the one the framework made,
        // and the framework tears down the last one.
        HubVehicleTest::TearDown();
        SetUp();
        Open({"a", "b", "c"});
        m_menu->Activate(false);
        Frame(kNoKey);
        EXPECT_TRUE(m_menu->IsOpen());
        // Taken once the menu is open, so that a later difference can only come from the keys.
        const u32 scans = m_menu->m_scanState;
        for (MenuKey k : c.keys) Frame(k);
        EXPECT_EQ(m_menu->m_selectedIdx, c.selected) << c.name;
        EXPECT_FALSE(m_menu->IsOpen()) << c.name;
        // Picks out the case with the back key alone: restoring the vehicle that is already
        // selected must not start the scanner.
        if (c.keys.size() == 1) {
            EXPECT_EQ(m_menu->m_scanState, scans) << c.name << ": no selection change";
        }
        for (int i = 0; i < 10; ++i) Frame(kNoKey);  // no durations: closing ends at once
        EXPECT_EQ(m_menu->m_state, VehicleSelectMenu::kIdle) << c.name;
    }
}

TEST_F(VehicleSelectMenuTest, LeagueOnlyBrowsingJumpsToTheFirstLeagueVehicle) {
    // The league vehicles are 2 and 3, while the menu opens on 0.
    Open({"plain_a", "plain_b", "korvo_ost_c", "ost_d"});
    m_menu->Activate(true);
    EXPECT_TRUE(m_menu->IsShown());
    EXPECT_TRUE(m_menu->IsLeagueOnly());
    Frame(kNoKey);
    Frame(kLeft);
    // Vehicle 0 has no place in the league order, so there is nothing to step from and the
    // direction of the key does not matter.
    EXPECT_EQ(m_menu->m_selectedIdx, 2u) << "not a league vehicle: the first league one";
    Frame(kLeft);
    // Left from 2, the first league vehicle, goes round to 3, the last.
    EXPECT_EQ(m_menu->m_selectedIdx, 3u) << "then it wraps over the league vehicles";

    // Without league vehicles nothing is selected.
    HubVehicleTest::TearDown();
    SetUp();
    Open({"plain_a", "plain_b"});
    m_menu->Activate(true);
    Frame(kNoKey);
    // Captures from here on, so the message must come from the key press.
    LogCapture log;
    Frame(kRight);
    // With an empty league order the browse is refused and the old selection stays.
    EXPECT_EQ(m_menu->m_selectedIdx, 0u);
    EXPECT_TRUE(log.Has("No vehicle to browse to"));
}

// A built name goes before a fixed one, and a fixed one before a preset.
TEST_F(VehicleSelectMenuTest, TheInitialPickTakesTheFirstRequestedNameOnly) {
    const struct {
        const char* name;
        const char* preset;
        const char* fixed;
        const char* built;
        // With two presets, one fixed and one built vehicle the indices are 0 and 1, 2, and 3. The
        // unknown built name gives 0, not the fixed or preset name that was also asked for.
        u32 picked;
    } cases[] = {
        {"built wins over a preset", "b", "", "Mine", 3},
        {"an unknown built name picks the first", "b", "Fixed", "Nobody", 0},
        {"fixed", "b", "Fixed", "", 2},
        {"preset", "b", "", "", 1},
        {"nothing asked", "", "", "", 0},
    };
    for (const auto& c : cases) {
        HubVehicleTest::TearDown();
        SetUp();
        m_rig->OwnVehicle(1, "Fixed", "100,200");
        m_rig->OwnBuilt(1000, "Mine", true);
        m_menu->SetInitialVehicles(c.preset, c.fixed, c.built);
        Ready({"a", "b"});
        // Without presets the pick waits.
        Frame(kNoKey);
        // Ready alone does not tell the menu, so the pick is still open after a frame.
        EXPECT_EQ(m_menu->m_state, VehicleSelectMenu::kNotStarted) << c.name;
        m_menu->OnVehiclesReady(Services(), *m_system);
        Frame(kNoKey);
        EXPECT_EQ(m_menu->m_state, VehicleSelectMenu::kIdle) << c.name;
        EXPECT_EQ(m_menu->m_selectedIdx, c.picked) << c.name;
        EXPECT_EQ(m_vehicle->m_vehicleIndex, c.picked) << c.name;
        // The pick uses the names up, the ones it passed over included, so a later frame cannot
        // pick by them again.
        EXPECT_TRUE(m_menu->m_initialBuiltVehicle.empty() && m_menu->m_initialFixedVehicle.empty() &&
                    m_menu->m_initialPredefinedVehicle.empty())
            << c.name;
    }
}

TEST_F(VehicleSelectMenuTest, TheScannerLoopsWhileBrowsingAndFinishesAfterTheIdleTime) {
    // accept, back, open, scan start, period, finish, idle
    Tuning("0.2, 0.2, 0.2, 0.5, 1.0, 0.5, 2.0");
    Open({"a", "b", "c"});
    m_menu->Activate(false);
    Frame(kNoKey, 0.1f);
    EXPECT_EQ(m_menu->m_scanState, VehicleSelectMenu::kScanIdle);
    Frame(kRight, 0.1f);
    EXPECT_EQ(m_menu->m_scanState, VehicleSelectMenu::kScanStart);
    // 0.6 s, past the 0.5 s of the start phase.
    for (int i = 0; i < 6; ++i) Frame(kNoKey, 0.1f);
    EXPECT_EQ(m_menu->m_scanState, VehicleSelectMenu::kScanLoop);
    // Browsing every second keeps it looping.
    for (int s = 0; s < 5; ++s) {
        // A round lasts 1 s in total, half the idle time of 2 s, so the loop never gets to end.
        Frame(kRight, 0.1f);
        for (int i = 0; i < 9; ++i) Frame(kNoKey, 0.1f);
        EXPECT_EQ(m_menu->m_scanState, VehicleSelectMenu::kScanLoop) << s;
    }
    // Idle: the loop ends with the first period after 2 s, then the finish.
    for (int i = 0; i < 25; ++i) Frame(kNoKey, 0.1f);
    // The idle time is now about 3.4 s, counting the 0.9 s of the last round. The loop may run one
    // more 1 s period after the 2 s, so it has ended by 3 s. Finish and idle are both allowed
    // here.
    EXPECT_NE(m_menu->m_scanState, VehicleSelectMenu::kScanLoop);
    // Another second covers what is left of the 0.5 s finish.
    for (int i = 0; i < 10; ++i) Frame(kNoKey, 0.1f);
    EXPECT_EQ(m_menu->m_scanState, VehicleSelectMenu::kScanIdle);
    EXPECT_EQ(m_visual.scanTime, 0.0f);
    Frame(kRight, 0.1f);
    EXPECT_EQ(m_menu->m_scanState, VehicleSelectMenu::kScanStart) << "a change starts it again";
    EXPECT_FLOAT_EQ(m_visual.scanPeriod, 1.0f);
}

TEST(VehicleSelectScanner, TurnAndDeploymentJoinWithoutAJumpBetweenPhases) {
    const float start = 0.5f, period = 2.0f, finish = 0.75f, e = 1e-3f;
    // The states are plain numbers here: 0 idle, 1 start, 2 loop and 3 finish. The time counts
    // from the beginning of the phase.
    auto pose = [&](u32 state, float t) { return ScannerPoseAt(state, t, start, period, finish); };
    // Start into loop: same turn, same speed (one turn per period), deployed.
    EXPECT_NEAR(pose(1, start).turn, pose(2, 0.0f).turn, 1e-6f);
    EXPECT_NEAR(pose(1, start).deploy, 1.0f, 1e-6f);
    // The speed is measured as a difference over the last 0.001 s of the phase; one turn per 2 s
    // period is 0.5 turns per second.
    EXPECT_NEAR((pose(1, start).turn - pose(1, start - e).turn) / e, 1.0f / period, 1e-3f);
    // Loop into finish: the same place within a whole turn, the same speed.
    const float loopEnd = pose(2, period - e).turn, finishStart = pose(3, 0.0f).turn;
    // The loop is sampled just before its end and carried on by the missing e / period = 0.0005
    // turn. Whole turns are dropped on both sides, because only the place on the circle must
    // agree.
    EXPECT_NEAR(std::fmod(loopEnd + e / period, 1.0f), std::fmod(finishStart, 1.0f), 1e-4f);
    EXPECT_NEAR((pose(3, e).turn - pose(3, 0.0f).turn) / e, 1.0f / period, 1e-3f);
    EXPECT_NEAR(pose(3, 0.0f).deploy, 1.0f, 1e-6f);
    EXPECT_NEAR(pose(3, finish).deploy, 0.0f, 1e-6f);
    // Idle stays at zero however much time has passed.
    EXPECT_EQ(pose(0, 3.0f).turn, 0.0f);
    // The deployment curve: 0 and 1 at its ends, flat there, half way at 0.5.
    EXPECT_EQ(ScannerDeployCurve(0.0f), 0.0f);
    EXPECT_NEAR(ScannerDeployCurve(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(ScannerDeployCurve(0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(ScannerDeployCurve(1.0f) - ScannerDeployCurve(1.0f - e), 0.0f, 1e-5f) << "a slope would give about e";
    ExpectAssertions expect;
    // An unknown state asserts and still returns a pose with nothing deployed.
    EXPECT_EQ(pose(9, 1.0f).deploy, 0.0f);
    EXPECT_TRUE(expect.Saw("false"));
}

TEST_F(VehicleSelectMenuTest, FixedAndBuiltVehiclesShowTheirChassisTypeNameAndLoadout) {
    m_rig->OwnBuilt(1000, "Two", true, HubPartsRig::kTwoWordChassis);
    m_rig->OwnBuilt(2000, "Three", true, HubPartsRig::kThreeWordChassis);
    // One preset and no fixed vehicle, so the two builds have the indices 1 and 2.
    Open({"a"});
    const struct {
        u32 index;
        const char* make;
        const char* model;
        const char* name;
    } cases[] = {{1, "Korvo", "Racer", "Two"}, {2, "Korvo", "Racer (Mk II)", "Three"}};
    for (const auto& c : cases) {
        CarConfig config;
        // The race name is not the vehicle's to give: StompConfig replaces the four texts below
        // and must leave this one.
        config.raceName = "kept";
        m_menu->StompConfig(Services(), c.index, config);
        EXPECT_EQ(config.make, rde::string(c.make)) << c.index;
        EXPECT_EQ(config.model, rde::string(c.model)) << c.index;
        EXPECT_EQ(config.name, rde::string(c.name)) << c.index;
        EXPECT_EQ(config.loadout, rde::string("loadout")) << c.index;
        EXPECT_EQ(config.raceName, rde::string("kept")) << c.index;
    }
    CarConfig preset;
    preset.make = "Mine";
    {
        ExpectAssertions expect;
        // Index 0 is a preset, which brings its own config. The call asserts and leaves the config
        // as it was.
        m_menu->StompConfig(Services(), 0, preset);
        EXPECT_TRUE(expect.Saw("vehicleIdx >= m_allVehicles.Size()"));
    }
    EXPECT_EQ(preset.make, rde::string("Mine"));

    // Selecting a built vehicle takes its texts; Reselect hands its tree on.
    m_menu->SelectVehicle(Services(), Data(), 2, At(1.0));
    // Text 1 is the model, the same string StompConfig gave for this vehicle.
    EXPECT_EQ(m_menu->m_texts[1], rde::string("Racer (Mk II)"));
    // Index 2 less the one preset is build 1 in storage order.
    EXPECT_EQ(m_menu->Reselect(Services(), Data(), At(1.1)), m_rig->parts->GetChassis(1u));
}

TEST_F(VehicleSelectMenuTest, SelectionByPresetNameAndTheEditorsHandOver) {
    m_rig->OwnBuilt(1000, "Mine", true);
    Open({"a", "b"});
    m_menu->SelectPredefined(Services(), Data(), At(1.0), "b");
    EXPECT_EQ(m_menu->m_selectedIdx, 1u);
    EXPECT_EQ(m_menu->m_selectedPredefinedVehicle, rde::string("b"));
    LogCapture log;
    // An unknown name is logged and the earlier selection stays.
    m_menu->SelectPredefined(Services(), Data(), At(1.0), "zz");
    EXPECT_EQ(m_menu->m_selectedIdx, 1u);
    EXPECT_TRUE(log.Has("Couldn't find predefined vehicle"));

    // The editor built a vehicle: it becomes the selection, without animation.
    m_menu->UpdateBuiltSelection(Services(), Data(), m_rig->parts->GetChassis(0u), At(2.0));
    // After the two presets the first build has index 2. The opening index below moves along with
    // the selection.
    EXPECT_EQ(m_menu->m_selectedIdx, 2u);
    EXPECT_EQ(m_menu->m_openIdx, 2u);
    EXPECT_EQ(m_menu->m_texts[2], rde::string("Mine"));
    // Dismantled: the selection falls back to the last preset.
    m_rig->parts->GetChassis(0u)->m_name = "";
    // Null means the editor hands back no vehicle. The emptied name above takes the build out of
    // the choice, so index 2 no longer stands for a vehicle.
    m_menu->UpdateBuiltSelection(Services(), Data(), nullptr, At(3.0));
    EXPECT_EQ(m_menu->m_selectedIdx, 1u);

    // Customise: the menu closes into the wait for the editor.
    m_menu->Activate(false);
    Frame(kNoKey);
    Frame(kCustomise);
    // In the frame of the press the menu still counts as open; the wait begins with the next
    // frame.
    EXPECT_TRUE(m_menu->IsOpen());
    Frame(kNoKey);
    EXPECT_TRUE(m_menu->WaitingForCustomise());
    m_menu->ClearCustomise();
    EXPECT_EQ(m_menu->m_state, VehicleSelectMenu::kIdle);
    ExpectAssertions expect;
    // The wait is already over, so a second clear asserts.
    m_menu->ClearCustomise();
    EXPECT_TRUE(expect.Saw("WaitingForCustomise()"));
}

TEST_F(VehicleSelectMenuTest, AShortTuningListReadsZeroAndZeroDurationsFinishAtOnce) {
    Tuning("0.5, 0.5");
    // Set up before Open, so that asserts raised while the menu reads the short list in its first
    // frame are caught too.
    ExpectAssertions expect;
    Open({"a", "b"});
    m_menu->Activate(false);
    Frame(kNoKey);
    Frame(kNoKey);
    // A zero duration must give exactly 1 rather than the result of dividing by zero.
    EXPECT_EQ(m_menu->m_progress, 1.0f) << "open time 0: open at once";
    Frame(kAccept);
    // 20 frames are 0.33 s, short of the 0.5 s for accept; the 20 after them bring it to 0.67 s.
    for (int i = 0; i < 20; ++i) Frame(kNoKey);
    EXPECT_EQ(m_menu->m_state, VehicleSelectMenu::kConfirming) << "accept takes its 0.5 s";
    for (int i = 0; i < 20; ++i) Frame(kNoKey);
    EXPECT_EQ(m_menu->m_state, VehicleSelectMenu::kIdle);
    EXPECT_TRUE(expect.Saw("i<length"));
}

}  // namespace
}  // namespace tavik::test
