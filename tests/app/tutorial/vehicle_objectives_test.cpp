// The objectives that change inputs, the HUD and the car and pass at once,
// those that wait for time, sectors and laps, the respawn at the last zone
// and the wrong-way watcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gameplay/track_fixture.h"
#include "app/tutorial/objective_world.h"
#include "gameplay/ability_config.h"
#include "support/harness.h"
#include "tutorial/objectives_korvo/input_objectives.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"

namespace tavik::test {
namespace {

// Runs lesson objectives a tick at a time against a small world and checks the state they leave
// behind. An objective takes its names, numbers or car in the constructor; Check then lets it act
// and returns Pass or None, and TicksToPass repeats this, giving -1 when the ticks run out first.
// Input objectives are read back from the tutorial module, HUD ones from the module or the HUD's
// models, car ones from the component tables. Steps within a test build on each other, because the
// module, the car's rows and the popup model keep what earlier checks wrote.
class VehicleObjectiveTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so every test starts with its own
    // world.
    LessonWorld w;
};

TEST_F(VehicleObjectiveTest, InputNamesFindTheirFieldsOfTheRightKind) {
    {
        ExpectAssertions expect;
        const char* names[] = {"begin"};
        // "begin" is accepted without a report although it names no field: both pointers of its
        // slot stay null.
        DisableInputObjective begin(ArrayView<const char* const>(names, 1), false);
        EXPECT_EQ(expect.Count(), 0);
        EXPECT_EQ(w.Check(begin), TutorialObjective::Pass);
        EXPECT_EQ(begin.m_actions[0], nullptr);
        EXPECT_EQ(begin.m_ranges[0], nullptr);
    }
    {
        ExpectAssertions expect;
        const char* names[] = {"nosuch"};
        DisableInputObjective wrong(ArrayView<const char* const>(names, 1), false);
        EXPECT_TRUE(expect.Saw("found || 0==strcmp(disabledInputs[0],\"begin\")"));
    }
    {
        ExpectAssertions expect;
        // An empty list is reported once, on construction, yet the objective still passes, so it
        // cannot hold a lesson up.
        DisableInputObjective empty(ArrayView<const char* const>(), false);
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_EQ(w.Check(empty), TutorialObjective::Pass);
    }

    // Results are kept by the name's position in the list, with one action and one range pointer
    // per slot. boost fills only the action of slot 0, accel only the range of slot 1, and nosuch
    // leaves slot 2 null in both without stopping steer from reaching slot 3.
    const char* names[] = {"boost", "accel", "nosuch", "steer"};
    DisableInputObjective off(ArrayView<const char* const>(names, 4), false);
    EXPECT_STREQ(off.GetTypeName(), "DisableInput");
    EXPECT_EQ(off.m_actions[0], &VehicleUserInput::boost);
    EXPECT_EQ(off.m_ranges[0], nullptr);
    EXPECT_EQ(off.m_ranges[1], &VehicleUserInput::accel);
    EXPECT_EQ(off.m_actions[2], nullptr);
    EXPECT_EQ(off.m_ranges[2], nullptr);
    EXPECT_EQ(off.m_ranges[3], &VehicleUserInput::steer);
    EXPECT_EQ(w.Check(off), TutorialObjective::Pass);
    // The module has already been handed the "begin" and empty objectives above, so this total
    // also covers whatever they left in it.
    EXPECT_EQ(w.module->m_disabledRanges.Size(), 2u + 1u);  // accel, steer and the one unset entry
    // Enabling the same four names must take out the unset entry as well, or the range list would
    // end at 1 instead of 0.
    DisableInputObjective on(ArrayView<const char* const>(names, 4), true);
    w.Check(on);
    EXPECT_EQ(w.module->m_disabledRanges.Size(), 0u);
    EXPECT_EQ(w.module->m_disabledActions.Size(), 0u);

    struct Case {
        const char* name;
        bool range;  // the objective's kind
        const char* report;
    };
    // A report is due only when the name exists as the other kind: boost as a range and accel as
    // an action each give one. A name of neither kind is accepted silently, and m_input still has
    // to equal the lookup's result for the kind asked for.
    const Case cases[] = {
        {"accel", true, nullptr},           {"boost", true, "0"},     {"nosuch", true, nullptr},
        {"boost", false, nullptr},          {"accel", false, "0"},    {"nosuch", false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + (k.range ? " as a range" : " as an action"));
        ExpectAssertions expect;
        const VehicleInputLookup f = FindVehicleInput(k.name);
        if (k.range) {
            SetRangeInputObjective o(k.name, 0.5f);
            EXPECT_EQ(o.m_input, f.range);
        } else {
            SetActionInputObjective o(k.name, true);
            EXPECT_EQ(o.m_input, f.action);
        }
        EXPECT_EQ(expect.Count(), k.report ? 1 : 0);
        if (k.report) {
            EXPECT_TRUE(expect.Saw(k.report));
        }
    }
}

TEST_F(VehicleObjectiveTest, ForcedInputsAndTheirRelease) {
    TutorialModule& m = *w.module;
    SetRangeInputObjective half("accel", 0.5f);
    EXPECT_EQ(w.Check(half), TutorialObjective::Pass);
    ASSERT_EQ(m.m_rangeOverrides.Size(), 1u);
    EXPECT_EQ(m.m_rangeOverrides[0].input, &VehicleUserInput::accel);
    EXPECT_FLOAT_EQ(m.m_rangeOverrides[0].value, 0.5f);
    // Zero is the release value of a range: the entry made by 0.5 disappears, so this objective
    // cannot hold an input at 0. For actions, false plays the same part.
    SetRangeInputObjective zero("accel", 0.0f);
    w.Check(zero);
    EXPECT_TRUE(m.m_rangeOverrides.Empty());  // removed, not forced to 0

    SetActionInputObjective press("boost", true);
    w.Check(press);
    ASSERT_EQ(m.m_actionOverrides.Size(), 1u);
    EXPECT_EQ(m.m_actionOverrides[0].input, &VehicleUserInput::boost);
    SetActionInputObjective release("boost", false);
    w.Check(release);
    EXPECT_TRUE(m.m_actionOverrides.Empty());

    // An unknown name hands the module nothing.
    SetRangeInputObjective unknown("nosuch", 0.7f);
    SetActionInputObjective unknownAction("nosuch", true);
    // Both carry values that would force an input (0.7 and true), so the empty lists show that the
    // missing field stopped them, not a release.
    w.Check(unknown);
    w.Check(unknownAction);
    EXPECT_TRUE(m.m_rangeOverrides.Empty());
    EXPECT_TRUE(m.m_actionOverrides.Empty());
}

TEST_F(VehicleObjectiveTest, HudNodesGroupsAndDelayedShows) {
    const rde::string names[] = {rde::string("speedo"), rde::string("map")};
    HideHUDNodesObjective hideNodes(ArrayView<const rde::string>(names, 2), true);
    EXPECT_STREQ(hideNodes.GetTypeName(), "HideHUDNode");
    EXPECT_EQ(w.Check(hideNodes), TutorialObjective::Pass);
    EXPECT_EQ(w.module->m_hiddenNodes.Size(), 2u);
    HideHUDGroupsObjective hideGroups(ArrayView<const rde::string>(names, 1), true);
    w.Check(hideGroups);
    EXPECT_EQ(w.module->m_hiddenGroups.Size(), 1u);
    // Each name gets its own delayed toggle with its own copy of the delay, hence two entries and
    // a look at the second one.
    ShowHUDGroupsObjective show(ArrayView<const rde::string>(names, 2), true, 1.5f);
    w.Check(show);
    ASSERT_EQ(w.module->m_delayedToggles.Size(), 2u);
    EXPECT_FLOAT_EQ(w.module->m_delayedToggles[1].delay, 1.5f);
}

TEST_F(VehicleObjectiveTest, HudSwitchesActOnTheLocalHudOnly) {
    const GameVehicleId local = w.AddCar(0);
    const GameVehicleId remote = w.AddCar(-1);
    const TaskSection any = TaskSection::FromMask(1);
    // The local car's notifications are put into HUD slot 0 by hand, so that there is a model
    // whose switch can be watched.
    w.hud->m_notifications[0] = w.GetScope().New<Notifications>(w.GetScope(), any, any, any, nullptr, nullptr, 0);
    // A reference, not a copy: each expectation below reads the model's current value, as long as
    // slot 0 keeps this object.
    const bool& enabled = w.hud->m_notifications[0]->m_model->m_enabled;
    ExpectAssertions expect;
    // A car that is not local still gets a Pass, but the local HUD's switch must stay as it was.
    EnableNotificationsObjective remoteOff(remote, false);
    EXPECT_EQ(w.Check(remoteOff), TutorialObjective::Pass);
    EXPECT_TRUE(enabled);
    EnableNotificationsObjective off(local, false);
    EXPECT_STREQ(off.GetTypeName(), "EnableNotifications");
    EXPECT_EQ(w.Check(off), TutorialObjective::Pass);
    EXPECT_FALSE(enabled);
    EnableNotificationsObjective on(local, true);
    w.Check(on);
    EXPECT_TRUE(enabled);

    // The race's sector and lap-time widgets are not in this HUD: nothing to switch.
    EnableSectorHUDObjective sector(local, false);
    EXPECT_EQ(w.Check(sector), TutorialObjective::Pass);
    EnableLapTimeHUDObjective lap(GameVehicleId(99), false);
    EXPECT_EQ(w.Check(lap), TutorialObjective::Pass);
    EXPECT_EQ(expect.Count(), 0);
}

TEST_F(VehicleObjectiveTest, CarSettersPassAtOnce) {
    const GameVehicleId car = w.AddCar();
    // The speed is converted in the constructor: 36 * 0.2777778 = 10, which then appears as the z
    // velocity of the newly added car. The camera cut is requested along with it.
    SetSpeedObjective speed(car, 36.0f);
    EXPECT_FLOAT_EQ(speed.m_speed, 36.0f * 0.2777778f);
    EXPECT_EQ(w.Check(speed), TutorialObjective::Pass);
    EXPECT_NEAR(w.Velocity(car).z, 10.0f, 1e-4f);
    EXPECT_TRUE(w.Reset(car).cameraCut);

    // A maximum other than 1 shows that the store is filled to the car's own limit, while plasma
    // below goes to 1.
    w.Energy(car).maxEnergy = 2.5f;
    FillEnergyObjective energy(car);
    w.Check(energy);
    EXPECT_FLOAT_EQ(w.Energy(car).energystore, 2.5f);
    FillPlasmaObjective plasma(car);
    w.Check(plasma);
    EXPECT_FLOAT_EQ(w.Plasma(car).plasma, 1.0f);

    // Type 9 slots stay as they are; the others go to level 3.
    UpgradesComponent& u = w.Upgrades(car);
    const AbilityConfig::AbilityType types[] = {AbilityConfig::TrackAbility, AbilityConfig::SectorPlasma,
                                                AbilityConfig::TrackAbility, AbilityConfig::VehicleBoost};
    // The slots start at level 1 with the two kinds alternating, so stopping at the first slot
    // that is left alone would miss slots 1 and 3.
    for (u32 s = 0; s < 4; ++s) u.installedUpgrades[s] = {types[s], 1, 0.25f};
    FillUpgradesObjective fill(car);
    EXPECT_EQ(w.Check(fill), TutorialObjective::Pass);
    const u32 expected[] = {1, 3, 1, 3};
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(u.installedUpgrades[s].upgradeLevel, expected[s]) << s;

    // A car outside the table: nothing happens, and each passes.
    ExpectAssertions expect;
    const GameVehicleId none(9);
    SetSpeedObjective s2(none, 10);
    FillEnergyObjective e2(none);
    FillPlasmaObjective p2(none);
    FillUpgradesObjective u2(none);
    ResetVehicleObjective r2(none, 10);
    for (TutorialObjective* o : std::vector<TutorialObjective*>{&s2, &e2, &p2, &u2, &r2})
        EXPECT_EQ(w.Check(*o), TutorialObjective::Pass) << o->GetTypeName();
    EXPECT_EQ(expect.Count(), 0);
}

TEST_F(VehicleObjectiveTest, TimeoutsAndLapsCountOnlyWhileChecked) {
    // 0.5 s in steps of 0.25 s runs out on the second tick. The spent timer is not rearmed, so a
    // further check passes immediately.
    TimeoutObjective timeout(0.5f);
    EXPECT_EQ(w.TicksToPass(timeout, 10, 0.25f), 2);
    EXPECT_EQ(w.Check(timeout, 0.25f), TutorialObjective::Pass);  // spent: at once

    const GameVehicleId car = w.AddCar();
    CheckpointResults& results = w.Checkpoint(car).checkpoints_crossed;
    // With 2 as the lap argument the pass comes at exactly three crossings. The same object is
    // checked for every count, and at four it gives None again, so an earlier pass is not
    // remembered.
    FinishLapObjective lap(car, 2, 100.0f);
    for (u32 n = 0; n < 5; ++n) {
        results.resize(n);
        EXPECT_EQ(w.Check(lap), n == 3 ? TutorialObjective::Pass : TutorialObjective::None) << n;
    }
    // No time left is a pass by itself: four crossings are recorded at this point, not the eight
    // that 7 would need.
    FinishLapObjective noTime(car, 7, 0.0f);
    EXPECT_EQ(w.Check(noTime), TutorialObjective::Pass);
    // With time left and no row to count crossings in, the objective keeps waiting.
    FinishLapObjective noRow(GameVehicleId(9), 0, 10.0f);
    EXPECT_EQ(w.Check(noRow), TutorialObjective::None);
}

TEST_F(VehicleObjectiveTest, StartSectorCountsSectorsFromOne) {
    const GameVehicleId car = w.AddCar();
    const std::vector<CheckpointZone> zones = SquareTrack::Zones();
    // The zones have to be in the table first, since the sector and subsector are worked out from
    // the last crossed zone.
    w.tables->checkpoint.SetCheckpointZones(ArrayView<const CheckpointZone>(zones.data(), u32(zones.size())),
                                            nullptr);
    CheckpointResults& results = w.Checkpoint(car).checkpoints_crossed;
    // Zone 3 starts sector 1's second subsector (0-based), i.e. sector 2, subsector 2.
    struct Case {
        u32 checkpoints, sector, subsector;
        std::vector<s32> zones;
        bool passes;
    };
    // Crossing count, sector and subsector must all match. {0, 3} holds two crossings and ends in
    // sector 2, subsector 2, so asking for three crossings or for subsector 1 fails. An unknown
    // last zone (99) or no crossing at all counts as sector 0, subsector 0.
    const Case cases[] = {
        {2, 2, 2, {0, 3}, true},  {3, 2, 2, {0, 3}, false}, {2, 2, 1, {0, 3}, false},
        {1, 0, 0, {99}, true},    {0, 0, 0, {}, true},      {1, 1, 1, {0}, true},
    };
    for (const Case& k : cases) {
        results.clear();
        for (s32 z : k.zones) results.push_back({{}, 0.0, z});
        StartSectorObjective o(car, k.checkpoints, k.sector, k.subsector);
        EXPECT_EQ(w.Check(o) == TutorialObjective::Pass, k.passes) << k.checkpoints << " " << k.sector;
    }
    // This vehicle is created without AddCar. The arguments 0, 0, 0 pass above for a car with no
    // crossings, so the wait here comes from the car itself having no row.
    StartSectorObjective noRow(w.vehicles->CreateVehicle(w.GetScope()), 0, 0, 0);
    EXPECT_EQ(w.TicksToPass(noRow, 5), -1);
}

TEST_F(VehicleObjectiveTest, ResetPutsTheCarAtItsZonesRespawnPointAtSpeed) {
    const GameVehicleId car = w.AddCar();
    const std::vector<CheckpointZone> zones = SquareTrack::Zones({true, true, true, true, true, true, true, true});
    w.tables->checkpoint.SetCheckpointZones(ArrayView<const CheckpointZone>(zones.data(), u32(zones.size())),
                                            nullptr);
    CheckpointComponent& c = w.Checkpoint(car);
    w.tables->checkpoint.AddCheckpointResult(c.checkpoints_crossed, 0, 1.0);
    // The later crossing decides: the car must come back at zone 2, not at zone 0.
    w.tables->checkpoint.AddCheckpointResult(c.checkpoints_crossed, 2, 2.0);

    ResetVehicleObjective reset(car, 72.0f);
    EXPECT_EQ(w.Check(reset), TutorialObjective::Pass);
    const Mat4& respawn = zones[2].spawn;
    const Mat4 pose = w.Pose(car);
    EXPECT_NEAR(pose[3].x, respawn[3].x, 1e-3f);
    EXPECT_NEAR(pose[3].y, respawn[3].y, 1e-3f);
    EXPECT_NEAR(pose[3].z, respawn[3].z, 1e-3f);
    // 72 * 0.2777778 = 20, directed along the spawn matrix's axis 2, so the car leaves in the
    // direction the respawn point faces.
    const TVec3<float> v = w.Velocity(car);
    EXPECT_NEAR(v.x, 20.0f * respawn[2].x, 1e-3f);
    EXPECT_NEAR(v.z, 20.0f * respawn[2].z, 1e-3f);
    EXPECT_TRUE(w.Reset(car).cameraCut);
    // The respawn is also stamped with the world's current time.
    EXPECT_DOUBLE_EQ(c.spawnTime, w.m_time);
}

TEST_F(VehicleObjectiveTest, WrongWayShowsItsPopupWhileInTroubleAndPassesAtTheFinish) {
    const GameVehicleId car = w.AddCar();
    const PopupLine lines[] = {{"turn around", 0, 0, 0}, {"now", 0.25f, 0, 0}};
    // Both times are 0.5 s, two ticks of 0.25 s. The second line's own display delay of 0.25 s
    // adds one tick after the first line.
    WrongWayObjective o(car, 0.5f, 0.5f, ArrayView<const PopupLine>(lines, 2));
    PopupsModel& model = w.PopupModel();
    // Its id tells the two popups apart later, and it makes 1 the count to expect while the
    // objective shows nothing.
    const s32 other = model.Add(false, false, false, 0);  // a popup already showing

    EXPECT_EQ(w.TicksToPass(o, 5, 0.25f), -1);  // no trouble
    EXPECT_EQ(model.m_popups.size(), 1u);

    w.WrongWay(car).wrongWay = true;
    // The tick that notices the trouble only arms the delay; the next two use up 0.25 s each, so
    // the popup appears on the third check.
    w.Check(o, 0.25f);  // the delay starts
    w.Check(o, 0.25f);
    EXPECT_EQ(model.m_popups.size(), 1u);
    w.Check(o, 0.25f);  // the delay is over: a high-priority popup in front
    ASSERT_EQ(model.m_popups.size(), 2u);
    EXPECT_NE(model.m_popups.front().id, other);
    w.Check(o, 0.25f);
    EXPECT_EQ(model.m_popups.front().lines.size(), 1u);
    w.Check(o, 0.25f);
    EXPECT_EQ(model.m_popups.front().lines.size(), 2u);

    // Held in the air it is no trouble: the popup fades out.
    w.held.Start(Mat4Identity(), Mat4Identity(), w.Data(), car, {0, 0, 0});
    // wrongWay is still set here, so being held must override it. The objective lets go of the
    // popup's id and returns to state 0, while the popup itself stays in the model to fade.
    EXPECT_EQ(w.Check(o, 0.25f), TutorialObjective::None);
    EXPECT_EQ(model.m_popups.front().state, PopupsModel::kFadingOut);
    EXPECT_EQ(o.m_popupId, -1);
    EXPECT_EQ(o.m_state, 0);
    // Eight ticks are well past the three that opened the first popup, so a delay still running
    // while held would show up as a third entry.
    for (int i = 0; i < 8; ++i) w.Check(o, 0.25f);
    EXPECT_EQ(model.m_popups.size(), 2u);  // no new popup while held
    w.held.Stop(w.Data(), car);

    // Airborne just after a collision is trouble too; Abort drops the popup at once.
    w.WrongWay(car).wrongWay = false;
    VehiclePhysicsResult& r = w.Row(car).m_physicsResult;
    r.wheelsOnGround = 0;
    r.timeSinceContact = 0.4f;
    // The fading popup is still at the front; removing it by hand brings the count back to 1, so
    // the new popup can be seen as the second.
    model.m_popups.erase(model.m_popups.begin());
    for (int i = 0; i < 3; ++i) w.Check(o, 0.25f);
    ASSERT_EQ(model.m_popups.size(), 2u);
    // Unlike the end of trouble, which leaves a fading entry, Abort takes the popup out of the
    // model in the same call.
    o.Abort(w.Data());
    EXPECT_EQ(model.m_popups.size(), 1u);
    EXPECT_EQ(o.m_popupId, -1);

    // The car is still airborne after its collision at this point, so a finish position ends the
    // objective even during trouble.
    w.Checkpoint(car).finishRacePos = 1;
    EXPECT_EQ(w.Check(o, 0.25f), TutorialObjective::Pass);
}

}  // namespace
}  // namespace tavik::test
