// The frame pre-update: the phases, the AI drivers' timers, race-start
// energy, cheats, indicators and purchases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_controller.h"
#include "app/vehicle/vd_vehicle_fixture.h"
#include "app/gameplay/frame_hook_fixture.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/reset_system.h"
#include "gameplay/upgrades_system.h"
#include "hud/ability_upgrade_menu.h"
#include "vehicle/loadout.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik::test {
namespace {

// A ghost follower whose replay always gives a light throttle, or with
// givesInputs false none at all, as while its pack has no track.
class RecordingFollower : public AiController2 {
public:
    // The base class is constructed before any non-static member, which is why the flag handed to
    // it is a static one.
    explicit RecordingFollower(bool givesInputs = true)
        : AiController2(nullptr, {}, 0, s_err), m_givesInputs(givesInputs) {}
    bool ReadInputs(const TVec3<float>&, VehicleUserInput& input, float) override {
        // Counted before the early return, so reads tells how often the frame asked for inputs,
        // even when none were given.
        ++reads;
        if (!m_givesInputs) return false;
        // 0.3 differs from both a released pedal (0) and full throttle (1), so a test can tell
        // from the value alone whether the replay's input reached the record.
        input.accel.value = 0.3f;
        return true;
    }
    void ResetTimers() override { ++restarts; }

    u32 reads = 0;
    u32 restarts = 0;

private:
    // Fixed for the follower's lifetime; a test that needs both behaviours uses two followers.
    bool m_givesInputs;
    static inline bool s_err = false;
};

// Shared set-up for the tests that drive whole pre-update frames. The count given to AddPlayers is
// the number of AI drivers on top of the one local driver, so vehicle 0 is the local car and the
// AI cars start at 1.
class PreUpdateTest : public FrameHookTest {
protected:
    void SetUp() override {
        FrameHookTest::SetUp();
        // These frames run the pre-update alone: no post-update would hand
        // the cells lock on to a frame record.
        Data().m_sectorCellsSystem = nullptr;
    }
    // One local driver and one AI driver that follows m_follower.
    void WithAiDriver() {
        AddPlayers(1);
        // One entry per vehicle slot, looked up by the vehicle's index; a null entry means that
        // the vehicle has no follower. The view below points straight into this vector, so the
        // vector has to reach its full size first and must not be resized while the view is in
        // use. Changing an entry in place is fine and takes effect in the next frame.
        m_ghosts.assign(m_vehicles->Capacity(), nullptr);
        m_ghosts[VehicleOf(1).Index()] = &m_follower;
        Data().m_ghostReplay = ArrayView<AiController2*>(m_ghosts.data(), u32(m_ghosts.size()));
        StartedRace();
    }
    // One local driver and one AI driver that the spline controller drives.
    void WithSplineDriver() {
        AddPlayers(1);
        // With every entry null no vehicle has a replay to follow, which leaves the AI car to the
        // spline controller.
        m_ghosts.assign(m_vehicles->Capacity(), nullptr);
        Data().m_ghostReplay = ArrayView<AiController2*>(m_ghosts.data(), u32(m_ghosts.size()));
        if (!Data().m_aiController)
            Data().m_aiController = m_scope.New<AiController>(m_scope, TVec3<float>{-1000.0f, -1000.0f, -1000.0f},
                                                              TVec3<float>{1000.0f, 1000.0f, 1000.0f});
        StartedRace();
    }
    // A frame of the race at elapsed seconds; the inputs start released.
    UserInputs::UserInput& AiFrame(double elapsed, float dt) {
        // Clearing everything here also drops held buttons, so a press seen in the returned record
        // was made by this very frame. The result refers to the shared input record, which the
        // next call clears again: read it before then. The two times are independent arguments, so
        // a loop has to pass a dt that matches its step in elapsed for the timers to add up.
        Inputs(m_numUsers).ResetAll();
        Scope frame(m_scope, "frame");
        GameVisual visual;
        PreUpdate(frame, visual, elapsed, dt);
        return Inputs(m_numUsers).users[1];
    }

    RecordingFollower m_follower;
    // Backing store of the scene's replay view; it has to outlive each frame that reads the view.
    std::vector<AiController2*> m_ghosts;
};

// Each case runs a single frame from a given phase, which shows that a race moves one phase per
// frame: the intro ends in waiting and does not fall through to the race, even with nobody in a
// menu.
TEST_F(PreUpdateTest, PhasesMoveFromIntroThroughWaitingToARaceSevenSecondsLater) {
    struct Case {
        const char* name;
        GameRules rules;
        GameSceneState before;
        bool repredict;
        GameSceneState after;
        double startTime;  // 0: none scheduled
    };
    const Case cases[] = {
        {"no game type goes straight to the race", GameRules::MainMenu, GameSceneState::Intro, false,
         GameSceneState::Gameplay, 0.0},
        {"a race waits for its drivers", GameRules::FreeForAll, GameSceneState::Intro, false, GameSceneState::Waiting,
         0.0},
        {"a re-predicted frame keeps the intro", GameRules::FreeForAll, GameSceneState::Intro, true,
         GameSceneState::Intro, 0.0},
        {"nobody in a menu: the race starts 7 s on", GameRules::FreeForAll, GameSceneState::Waiting, false,
         GameSceneState::Gameplay, 12.0},
    };
    // The AI driver added here is the one whose readiness is checked after the loop.
    AddPlayers(1);
    m_tables->checkpoint.SetCheckpointZones({}, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data().m_raceRules.winCondition = c.rules;
        Data().m_state = c.before;
        // The cases share one race, so a start time scheduled by an earlier case has to be cleared
        // or it would show up in the next.
        m_race->m_raceStartTime = 0.0;
        Scope frame(m_scope, "frame");
        GameVisual visual;
        // The frame is at 5 s, so the case that schedules a start expects 5 + 7 = 12 s.
        PreUpdate(frame, visual, 5.0, 1.0f / 60.0f, c.repredict);
        EXPECT_EQ(Data().m_state, c.after);
        EXPECT_EQ(m_race->m_raceStartTime, c.startTime);
    }
    // AI drivers are ready once the waiting has run.
    EXPECT_TRUE(m_players->IsReady(1));
}

// The vehicle set-up leaves every car hidden; a race's intro shows and
// starts them all, a scene without a game type leaves them to its hub.
TEST_F(PreUpdateTest, ARaceIntroActivatesEveryVehicle) {
    struct Case {
        const char* name;
        GameRules rules;
        bool repredict;
        bool active;
    };
    const Case cases[] = {
        {"a race", GameRules::FreeForAll, false, true},
        {"a time trial", GameRules::TimeTrial, false, true},
        {"no game type", GameRules::MainMenu, false, false},
        {"a re-predicted frame", GameRules::FreeForAll, true, false},
    };
    AddPlayers(2);
    m_tables->checkpoint.SetCheckpointZones({}, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with all three cars hidden again; otherwise the cars shown by the first
        // case would still be visible in the cases that expect none.
        for (u32 i = 0; i < 3; ++i) m_vehicles->SetVehicleActive(VehicleOf(i), false, false);
        Data().m_raceRules.winCondition = c.rules;
        Data().m_state = GameSceneState::Intro;
        Scope frame(m_scope, "frame");
        GameVisual visual;
        PreUpdate(frame, visual, 1.0, 1.0f / 60.0f, c.repredict);
        for (u32 i = 0; i < 3; ++i) {
            const GameVehicleId id = VehicleOf(i);
            // Visibility and physics are checked separately, since a car could be shown without
            // being simulated or the other way round.
            EXPECT_EQ(m_vehicles->GetVisibleVehicle(id.Index()) == id, c.active) << i;
            EXPECT_EQ(m_vehicles->GetPhysicsResult(id) != nullptr, c.active) << i;
        }
    }
}

// More racers than grid places: each place takes one car, the rest sit the
// race out hidden with their physics off, and one line says so.
TEST_F(PreUpdateTest, RacersPastTheGridsLastPlaceSitTheRaceOutWithOneWarning) {
    // Two AI drivers and the local one make three racers for the two places allocated below, so 3
    // - 2 = 1 car is left over.
    AddPlayers(2);
    m_tables->checkpoint.SetCheckpointZones({}, nullptr);
    m_tables->checkpoint.m_spawnPoints.Allocate(2, MemoryTag());
    // The last row of each spawn matrix holds the position, so the two places lie at x = 10 and x
    // = 20 and do not overlap.
    for (u32 i = 0; i < 2; ++i) m_tables->checkpoint.m_spawnPoints[i][3] = {10.0f * float(i + 1), 0, -10, 1};
    Data().m_state = GameSceneState::Intro;
    // The capture has to exist before the frame runs, as the warning is logged during it.
    LogCapture log;
    Scope frame(m_scope, "frame");
    GameVisual visual;
    PreUpdate(frame, visual, 1.0);
    EXPECT_EQ(log.Count("3 racers for a grid of 2 places: 1 left out"), 1);
    for (u32 i = 0; i < 3; ++i) {
        const GameVehicleId id = VehicleOf(i);
        // Places go out in player order, so cars 0 and 1 get one and car 2 does not. The player's
        // active flag has to agree with the car's visibility and physics.
        const bool placed = i < 2;
        EXPECT_EQ(m_vehicles->GetVisibleVehicle(id.Index()) == id, placed) << i;
        EXPECT_EQ(m_vehicles->GetPhysicsResult(id) != nullptr, placed) << i;
        EXPECT_EQ(m_players->IsActive(int(i)), placed) << i;
    }
}

TEST_F(PreUpdateTest, TheRaceStartGivesEveryVehicleItsStartEnergy) {
    AddPlayers(2);
    m_tables->checkpoint.SetCheckpointZones({}, nullptr);
    // The expected 0.5 belongs to this pair of values, tier 1 and a bonus of 25; change either and
    // the expected energy has to be worked out again.
    Data().m_raceRules.vehicleTier = 1;
    Data().m_raceRules.energyBonus.raceStart = 25;
    Data().m_state = GameSceneState::Intro;
    Scope frame(m_scope, "frame");
    GameVisual visual;
    PreUpdate(frame, visual, 1.0);
    for (u32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Energy(VehicleOf(i)).energystore, 0.5f) << i;
}

TEST_F(PreUpdateTest, AiDriversGoFullThrottleForFourSecondsThenFollowTheirReplay) {
    WithAiDriver();
    // A moving car keeps the stuck timer out of this test, so no reset press can mix with the
    // throttle.
    SetForwardSpeed(VehicleOf(1), 40.0f);
    struct Case {
        double elapsed;
        float throttle;
        u8 accelerate;
    };
    // The samples at 3.9 s and 4.1 s enclose the four-second limit. Before it the throttle is 1
    // and the button is pressed; after it the follower's 0.3 comes through and the button stays
    // up.
    for (const Case c : {Case{0.5, 1.0f, 1}, Case{3.9, 1.0f, 1}, Case{4.1, 0.3f, 0}}) {
        const UserInputs::UserInput& in = AiFrame(c.elapsed, 0.1f);
        EXPECT_FLOAT_EQ(in.vehicle.accel.value, c.throttle) << c.elapsed;
        EXPECT_EQ(in.vehicle.slot12.presses, c.accelerate) << c.elapsed;
    }
    // One read per frame, the full-throttle ones included: the replay is consulted from the start
    // and only its throttle is overridden.
    EXPECT_EQ(m_follower.reads, 3u);
    // The local driver's record is left alone.
    EXPECT_EQ(Inputs(m_numUsers).users[0].vehicle.accel.value, 0.0f);
}

TEST_F(PreUpdateTest, AStuckAiDriverResetsOnceAfterThreeSecondsPastTheFirstFive) {
    WithAiDriver();
    SetForwardSpeed(VehicleOf(1), 0.0f);
    std::vector<double> resets;
    // Seven standing frames, 5.5 s to 8.5 s, lead to the reset. The next seven would give another
    // at 12 s, so the loop stops at 11.5 s to see exactly one.
    for (double t = 3.0; t <= 11.5; t += 0.5)
        if (AiFrame(t, 0.5f).vehicle.reset.presses) resets.push_back(t);
    // The timer runs from 5.5 s and passes 3 s at 8.5 s.
    EXPECT_EQ(resets, std::vector<double>{8.5});
    // The follower's own timers are expected to restart a single time over the whole run, in step
    // with the single reset.
    EXPECT_EQ(m_follower.restarts, 1u);
}

TEST_F(PreUpdateTest, ASplineDrivenAiCarThatStandsStillResetsAndOneThatMovesDoesNot) {
    WithSplineDriver();
    struct Case {
        float speed;
        std::vector<double> resets;
    };
    // Standing: the timer runs from 5.5 s and passes 3 s at 8.5 s, then again.
    for (const Case& c : {Case{0.0f, {8.5, 12.0}}, Case{10.0f, {}}}) {
        SCOPED_TRACE(c.speed);
        // The AI timers carry over from frame to frame, so without this the moving car would
        // inherit the time that the standing car built up.
        g_gameplayClocks.Reset();
        SetForwardSpeed(VehicleOf(1), c.speed);
        std::vector<double> resets;
        // This runs to 12 s inclusive, half a second further than the follower's test, in order to
        // catch the second reset.
        for (double t = 3.0; t <= 12.0; t += 0.5)
            if (AiFrame(t, 0.5f).vehicle.reset.presses) resets.push_back(t);
        EXPECT_EQ(resets, c.resets);
    }
}

// Between frames the scene clears only the inputs' edges, and reset is a
// held control in a record only the AI writes: a stuck AI driver's press has
// to be let go of, or the hold becomes a lap restart and blocks every later
// reset. So for the spline drivers and for a follower with no inputs to give.
TEST_F(PreUpdateTest, AStuckAiDriversResetIsReleasedSoEachOneRespawnsWithoutALapRestart) {
    WithSplineDriver();
    ResetSystem& resets = m_tables->reset;
    resets.m_players = m_players;
    // Lap restarts have to be allowed with a short hold for this test to mean anything: a press at
    // 8.5 s that was never released would reach the one-second hold about two frames later and be
    // recorded as a restart.
    resets.m_restartLapAllowed = true;
    resets.m_restartLapHoldTime = 1.0f;
    GameVehicle& car = Vehicle(VehicleOf(1));
    car.m_reset = resets.Allocate();
    // This reference is kept for the whole test, so no further reset component may be allocated
    // while it is in use.
    ResetComponent& row = *resets.Find(car.m_reset.Get());
    SetForwardSpeed(VehicleOf(1), 0.0f);
    RecordingFollower silent(false);
    struct Case {
        const char* driver;
        AiController2* follower;
    };
    for (const Case& c : {Case{"spline", nullptr}, Case{"follower without inputs", &silent}}) {
        SCOPED_TRACE(c.driver);
        // Written through the vector that backs the replay view, so the next frame already sees
        // the new follower, or none.
        m_ghosts[VehicleOf(1).Index()] = c.follower;
        g_gameplayClocks.Reset();
        // Everything is cleared only here, at the start of a case. The loop does not use AiFrame,
        // because its full clear before each frame would release the button by itself and hide a
        // press that is never let go.
        Inputs(m_numUsers).ResetAll();
        // Wiping the component also wipes its link to the car, which is why the vehicle is set
        // again right after.
        row = ResetComponent{};
        row.vehicle = VehicleOf(1);
        std::vector<double> respawns, restarts;
        for (double t = 3.0; t <= 13.0; t += 0.5) {
            {
                Scope frame(m_scope, "frame");
                GameVisual visual;
                PreUpdate(frame, visual, t, 0.5f);
            }
            // Two ticks of 0.25 s cover the 0.5 s frame, so hold time in the reset system runs at
            // the same pace as the AI timers. A request that showed in both ticks would put the
            // same time in the list twice and fail the comparison.
            for (int tick = 0; tick < 2; ++tick) {
                resets.PreTick(NextTick(0.25f));
                if (row.resetJustRequested) respawns.push_back(t);
                if (row.rollbackRequested) restarts.push_back(t);
            }
            // Stands in for the scene's clean-up between frames: held state survives it, so the
            // release has to come from the pre-update.
            for (u32 i = 0; i < Inputs(m_numUsers).Count(); ++i) Inputs(m_numUsers).ResetUserInput(i);
        }
        // Pressed at 8.5 s and 12 s, each a reset on its release a frame later.
        EXPECT_EQ(respawns, (std::vector<double>{9.0, 12.5}));
        EXPECT_EQ(restarts, std::vector<double>{});
    }
}

// An AI car touching something in the air steers hard one way or the other
// each second, by the race's generator: a race seeded alike steers alike.
TEST_F(PreUpdateTest, ContactSteeringInTheAirDrawsFromTheRacesGenerator) {
    WithAiDriver();
    SetForwardSpeed(VehicleOf(1), 40.0f);
    CollisionTimer touching{0.0f, 0.0f, 1.0f};
    // The car points at a local object, so the pointer is taken back at the end of the test,
    // before that object goes away.
    Vehicle(VehicleOf(1)).m_collisionTimer = &touching;
    auto run = [&]() {
        // Both the clocks and the seed are put back, so the second run starts from the same state
        // as the first and any difference in steering comes from another source of randomness.
        g_gameplayClocks.Reset();
        Data().SeedRandom(11);
        // A copy of the generator's whole state. Drawing even one number from the thread's
        // generator would change it and make the comparison after the loop fail.
        const std::mt19937 thread = GetThreadRandom();
        std::vector<float> steers;
        // From 5 s to 40 s in half-second steps is 71 frames, enough one-second stretches for both
        // directions to turn up with this seed.
        for (double t = 5.0; t <= 40.0; t += 0.5) steers.push_back(AiFrame(t, 0.5f).vehicle.steer.value);
        EXPECT_TRUE(GetThreadRandom() == thread) << "the pre-update drew from the thread's generator";
        return steers;
    };
    const std::vector<float> first = run();
    u32 left = 0, right = 0;
    for (float s : first) {
        // Only full lock counts, as the comparison adds 1 or 0; a frame with any other steering
        // value adds to neither side.
        left += s == -1.0f;
        right += s == 1.0f;
    }
    EXPECT_GT(left, 0u);
    EXPECT_GT(right, 0u);
    EXPECT_EQ(run(), first);
    Vehicle(VehicleOf(1)).m_collisionTimer = nullptr;
}

TEST_F(PreUpdateTest, AnAiDriverPressesTheNextAbilityButtonEveryFiveSeconds) {
    WithAiDriver();
    SetForwardSpeed(VehicleOf(1), 40.0f);
    std::vector<std::string> pressed;
    for (int t = 1; t <= 20; ++t) {
        const UserInputs::UserInput& in = AiFrame(double(t), 1.0f);
        // The buttons are gathered in order, so the index in the recorded text is zero-based:
        // "5:1" means that upgrade2 was pressed at 5 s. The index goes up by one with each press
        // and wraps after 3, which makes the fourth press, at 20 s, button 0.
        const InputSlot* buttons[4] = {&in.vehicle.upgrade1, &in.vehicle.upgrade2, &in.vehicle.upgrade3,
                                       &in.vehicle.upgrade4};
        for (u32 b = 0; b < 4; ++b)
            if (buttons[b]->presses) pressed.push_back(std::to_string(t) + ":" + std::to_string(b));
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"5:1", "10:2", "15:3", "20:0"}));
}

TEST_F(PreUpdateTest, AiDriversOutsideTheFrameInputsAreSkipped) {
    WithAiDriver();
    // The race still has two drivers while the inputs have room for one, so using index 1 would
    // reach past the end of the record.
    m_numUsers = 1;  // the AI driver's input index 1 is not in this frame
    Inputs(1);
    Scope frame(m_scope, "frame");
    GameVisual visual;
    PreUpdate(frame, visual, 1.0);
    EXPECT_EQ(m_follower.reads, 0u);
}

TEST_F(PreUpdateTest, CheatsApplyOnlyWhenTheRaceRulesAllowThem) {
    struct Case {
        const char* name;
        bool allowed;
        // A pointer to member lets each case name the button it presses, so one loop body serves
        // them all.
        InputSlot DevUserInput::*button;
        float energy;
        float plasma;
        bool suppressed;
    };
    // The first two cases press the same button and differ only in the rule, so the rule alone
    // decides between 0 and 0.25 energy. The minimum case still expects full energy: only the
    // plasma stays at zero.
    const Case cases[] = {
        {"not allowed: a client's cheat input does nothing", false, &DevUserInput::addboost, 0.0f, 0.0f, false},
        {"add energy", true, &DevUserInput::addboost, 0.25f, 0.0f, true},
        {"maximum", true, &DevUserInput::maxUpgrades, 1.0f, 1.0f, true},
        {"minimum", true, &DevUserInput::minUpgrades, 1.0f, 0.0f, true},
    };
    AddPlayers(0);
    Data().m_state = GameSceneState::Gameplay;
    const GameVehicleId id = VehicleOf(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data().m_raceRules.cheats = c.allowed;
        // The flag, the energy and the plasma all start from zero in each case, because an applied
        // cheat leaves them changed for the next.
        Data().m_suppressReplaySave = 0;
        Energy(id).energystore = 0.0f;
        Plasma(id).plasma = 0.0f;
        Inputs(m_numUsers).ResetAll();
        (Inputs(m_numUsers).users[0].dev.*c.button).presses = 1;
        Scope frame(m_scope, "frame");
        GameVisual visual;
        PreUpdate(frame, visual, 1.0);
        EXPECT_FLOAT_EQ(Energy(id).energystore, c.energy);
        EXPECT_FLOAT_EQ(Plasma(id).plasma, c.plasma);
        EXPECT_EQ(Data().m_suppressReplaySave != 0, c.suppressed);
    }
}

TEST_F(PreUpdateTest, PaidPurchasesMoveToTheFrontAndOnlyTheyAreUpgraded) {
    AddPlayers(0);
    Data().m_state = GameSceneState::Gameplay;
    const GameVehicleId id = VehicleOf(0);
    // The budget is 1.0. The engine costs 0.3 and leaves 0.7, the tyres at 5.0 are refused, and
    // the boost costs 0.3 and leaves the 0.4 expected below.
    Energy(id).energystore = 1.0f;
    Loadout loadout;
    loadout.slots[0].abilityType = AbilityConfig::VehicleEngine;
    loadout.slots[1].abilityType = AbilityConfig::VehicleWheels;
    loadout.slots[2].abilityType = AbilityConfig::VehicleBoost;
    Vehicle(id).m_loadout = &loadout;
    UpgradableComponents links;
    links.vehicle = id;
    links.energy = Vehicle(id).m_energy.Get();
    Vehicle(id).m_upgrades = m_tables->upgrades.Allocate(&loadout, UpgradeTargetSystems{}, links);
    const UpgradesComponentId row = Vehicle(id).m_upgrades.Get();
    m_tables->upgrades.Find(row)->SetLoadout(loadout);
    // The tyres are a level further on, at a price the energy cannot pay.
    m_tables->upgrades.Find(row)->installedUpgrades[1].upgradeLevel = 1;
    // Prices are looked up by the current level: the slots at level 0 pay the first entry, the
    // tyres at level 1 the second.
    m_tables->upgrades.m_upgradeCost[0] = 0.3f;
    m_tables->upgrades.m_upgradeCost[1] = 5.0f;
    AbilityUpgradeMenu menu(m_scope, false, false, true, 1);
    Data().m_abilityUpgradeMenu = &menu;
    Inputs(m_numUsers).ResetAll();
    UserInputs::UserInput& user = Inputs(m_numUsers).users[0];
    // All three are pressed in the same frame, with the refused one in the middle, so the boost is
    // bought only if a refusal does not end the list.
    user.vehicle.upgrade1.presses = user.vehicle.upgrade2.presses = user.vehicle.upgrade3.presses = 1;
    Scope frame(m_scope, "frame");
    GameVisual visual;
    PreUpdate(frame, visual, 1.0);
    const UpgradesComponent& u = *m_tables->upgrades.Find(row);
    EXPECT_EQ(u.installedUpgrades[0].upgradeLevel, 1u);
    // The tyres stay at the level they were given above, so this 1 means not upgraded, while for
    // the other two slots it means one level gained.
    EXPECT_EQ(u.installedUpgrades[1].upgradeLevel, 1u);
    EXPECT_EQ(u.installedUpgrades[2].upgradeLevel, 1u);
    EXPECT_NEAR(Energy(id).energystore, 0.4f, 1e-6f);
    EXPECT_EQ(Events(), "upgradeEngine menuCancel upgradeBoost");
    // The menu and the loadout are locals of this test, so the scene and the car must let go of
    // them before they are destroyed.
    Data().m_abilityUpgradeMenu = nullptr;
    Vehicle(id).m_loadout = nullptr;
}

// Indicators read the steering of a real physics vehicle.
class IndicatorTest : public VdVehicleTest {
protected:
    void SetUp() override {
        VdVehicleTest::SetUp();
        Scope& scope = m_scope.Get();
        m_vehicles = scope.New<GameVehicleSystem>(scope, 2, nullptr, nullptr, false);
        GameSceneConfig cfg;
        // Both players are local, on controllers 0 and 1, which fills the two racer places and
        // leaves none for an AI driver.
        cfg.clients[0].numPlayers = 2;
        cfg.clients[0].players[1].localController = 1;
        cfg.raceRules.numRacers = 2;
        cfg.raceRules.winCondition = GameRules::FreeForAll;
        m_data.m_raceRules.winCondition = GameRules::FreeForAll;
        m_data.m_vehicles = m_vehicles;
        m_players = scope.New<PlayerSystem>(scope, m_data, cfg, m_noClient, *m_vehicles);
        m_data.m_playerSystem = m_players;
        m_physics = Vehicle();
        for (u32 i = 0; i < 2; ++i) {
            GameVehicle& v = *m_vehicles->Find(m_players->GetVehicle(int(i)));
            v.m_configLoaded = true;
            // Both cars share one physics vehicle, so a single steering angle set in Frame reaches
            // both players at once.
            v.m_physicsVehicle = m_physics;
            v.m_driverWidgets = scope.New<VehicleDriverWidgets>();
        }
        m_services.audio = m_recorder.audio.get();
    }
    void TearDown() override {
        // The cars only borrow the physics vehicle; the pointers are cleared before the base
        // fixture tears down, so that no car still refers to it then.
        for (GameVehicle& v : *m_vehicles) v.m_physicsVehicle = nullptr;
        VdVehicleTest::TearDown();
    }
    VehicleDriverWidgets& Widgets(u32 player) { return *m_vehicles->GetDriverWidgets(m_players->GetVehicle(int(player))); }
    // A frame with both players' indicator axes at axis and the steering at degrees.
    void Frame(float axis, float degrees) {
        m_inputs.ResetAll();
        for (u32 i = 0; i < 2; ++i) m_inputs.users[i].vehicle.slot19.value = axis;
        // The factor is pi / 180: 13 degrees become about 0.227 radians.
        m_physics->steerAngle = degrees * 0.017453292f;
        Scope frame(m_scope.Get(), "frame");
        GameVisual visual;
        FrameTimeSample t;
        t.time = 1.0;
        t.dt = 1.0f / 60.0f;
        m_data.OnPreUpdate(frame, m_services, t, t, 0, m_inputs, visual, nullptr, false);
    }

    GameplayData m_data;
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
    GameClient* m_noClient = nullptr;
    VdVehicle* m_physics = nullptr;
    UserInputs m_inputs{2};
    AudioEventRecorder m_recorder;
    GameplayData::Services m_services;
};

// Both players get the same input and end in the same state, yet one unlatch sound is expected
// instead of two, which is what shows that only the first vehicle plays it.
TEST_F(IndicatorTest, ALeftIndicatorSwitchesItselfOffAfterARightTurnAndUnlatchesForTheFirstVehicleOnly) {
    struct Step {
        float axis;
        float degrees;
        s32 indicator;
        s32 armed;
    };
    // The steps build on each other and cannot be reordered. The arming angle lies between 10 and
    // 13 degrees; once armed, the indicator stays on while the wheel comes back through 5 degrees
    // and goes off, with the arming cleared, at 0.
    const Step steps[] = {
        {-1.0f, 0.0f, -1, 0},   // switched on
        {-1.0f, 0.0f, -1, 0},   // held: no second step
        {0.0f, 10.0f, -1, 0},   // not far enough
        {0.0f, 13.0f, -1, -1},  // armed by the turn against it
        {0.0f, 5.0f, -1, -1},   // still turning
        {0.0f, 0.0f, 0, 0},     // straight again: off
    };
    for (const Step& s : steps) {
        Frame(s.axis, s.degrees);
        for (u32 p = 0; p < 2; ++p) {
            EXPECT_EQ(Widgets(p).indicator, s.indicator) << s.degrees << " player " << p;
            EXPECT_EQ(Widgets(p).armedIndicator, s.armed) << s.degrees << " player " << p;
        }
    }
    EXPECT_EQ(m_recorder.Events(), "unlatch");
}

TEST_F(IndicatorTest, TheModeButtonCyclesOnPressesOnly) {
    std::vector<s32> modes;
    // A press repeated in the next frame counts as the same press, so the second 1 changes
    // nothing. After a frame with 0 the next 1 steps again: the mode goes 0, 1, 2 and then back to
    // 0.
    for (u8 press : {1, 1, 0, 1, 0, 1}) {
        m_inputs.ResetAll();
        m_inputs.users[0].vehicle.slot21.presses = press;
        Scope frame(m_scope.Get(), "frame");
        GameVisual visual;
        FrameTimeSample t;
        m_data.OnPreUpdate(frame, m_services, t, t, 0, m_inputs, visual, nullptr, false);
        modes.push_back(Widgets(0).mode);
    }
    EXPECT_EQ(modes, (std::vector<s32>{1, 1, 1, 2, 2, 0}));
}

}  // namespace
}  // namespace tavik::test
