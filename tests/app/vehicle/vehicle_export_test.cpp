// The vehicle table's frame output: the per-slot records, the dissolve
// visuals, the trails and their samples.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/vehicle/game_vehicle_scene_fixture.h"
#include "gameplay/frame_time_sample.h"
#include "vehicle/vehicle_trail.h"
#include "support/harness.h"
#include "support/heap_block_count.h"
#include "vehicle/copter.h"
#include "vehicle/loadout.h"
#include "vehicle/model/vd_interfaces.h"
#include "vehicle/vehicle_driver_widgets.h"
#include "vehicle/vehicle_export.h"

namespace tavik {
namespace {

// Adds cars to a small scene, edits their rows, physics vehicles and attached components, then
// exports one frame through Post() and checks the VehicleVisuals it returns. Each Post() moves the
// test clock on and unwinds the previous frame's memory, so a record reference is good until the
// next Post(), while trails, rows and published configurations outlive it. The trail tests read
// the sample rings that successive frames build up, and the record tests read one entry per table
// slot, found by the id's index. The closing tests call CockpitViews and UpdateDisintegration
// directly, with no scene.
constexpr float kExportFrame = 1.0f / 60.0f;

// The clock starts at 10 s, so a sample time of 0 means the sample was never written, and start or
// end times a few seconds in the past are still above 0, the value that stands for idle in a
// dissolve.
class VehicleExportTest : public test::GameVehicleSceneTest {
protected:
    void SetUp() override {
        GameVehicleSceneTest::SetUp();
        // Entry k: (k, 0.1 k, 0.5, 1).
        for (u32 k = 0; k < 8; ++k) m_colours[k] = {float(k), 0.1f * float(k), 0.5f, 1.0f};
    }
    void TearDown() override {
        // The frame's records hold pointers into the rows, such as the model, so they go before
        // the base class takes the scene down.
        m_visualScope.Get().Unwind();
        GameVehicleSceneTest::TearDown();
    }

    // One frame: the previous frame's records go first, as the frame scope
    // is unwound.
    VehicleVisuals& Post(float dt = kExportFrame, bool trailsEnabled = true, const ResetSystem* resets = nullptr) {
        // Ends the life of all records handed out by the previous call. A test that compares two
        // frames has to check or copy the first one before posting the second.
        m_visualScope.Get().Unwind();
        // The clock moves before the update, so the frame sees the new time. Tests that need an
        // exact elapsed time therefore set m_time + kExportFrame minus that time before they call
        // Post().
        m_time += dt;
        VehicleVisuals* v = m_system->PostUpdate(m_visualScope, {m_time, dt}, Data(), m_colours, resets, trailsEnabled);
        EXPECT_TRUE(v);
        return *v;
    }
    // A car with a trail that prints.
    GameVehicleId TrailCar() {
        const GameVehicleId id = AddCar();
        // The trail comes from the test's own scope and not from the frame's, so its samples build
        // up over several Post() calls. Both the trail and a non-zero trails setting are needed
        // for the car to be listed.
        Row(id).m_trail = m_scope.Get().New<VehicleTrail>();
        Row(id).m_carConfig.trails = 1;
        return id;
    }
    // Every wheel of the car's physics vehicle touches the ground at x.
    void WheelsAt(GameVehicleId id, float x) {
        // Replaces the contact point and leaves the contact's other values, such as skid, as they
        // were. Between two calls just x differs, so the distance a trail measures is the
        // difference in x.
        for (u32 w = 0; w < 4; ++w) Vd(id)->wheelContacts[w].bottom = {x, 0.0f, float(w), 1.0f};
    }
    VehicleTrail& Trail(GameVehicleId id) { return *Row(id).m_trail; }

    test::HeapScope m_visualScope{4u << 20};
    TVec4<float> m_colours[8];
    double m_time = 10.0;
};

// --- Trails --------------------------------------------------------------------------

TEST_F(VehicleExportTest, TrailSamplesFollowTheWheelsFrameByFrame) {
    struct Case {
        const char* name;
        std::vector<float> xs;  // the wheels' x per frame
        // A frame writes samples[current] and moves current on when that sample is final. After
        // {5, 5.3} slot 0 is final and slot 1 is still open, so the head is 1.
        u32 head;               // of every wheel afterwards
        u32 slot;               // a sample to check
        // The coordinate grows by the squared distance from the last final sample, not by the
        // distance: 5 to 5.6 adds 0.36.
        float x, texCoord;
    };
    // From rest at the origin the first frame always commits its sample.
    const Case cases[] = {
        // 0.3 m from the last final sample (0.09 squared) is rewritten in
        // place; 0.6 m from it (0.36) commits.
        {"within sqrt(0.1) the same sample is rewritten", {5.0f, 5.3f}, 1, 1, 5.3f, 0.09f},
        {"distances count from the last final sample", {5.0f, 5.3f, 5.6f}, 2, 1, 5.6f, 0.36f},
        {"a reading just past sqrt(0.1) commits", {5.0f, 5.0f + 0.3163f}, 2, 1, 5.3163f, 0.3163f * 0.3163f},
        // Steps of 1 m: sixteen final samples bring the head back to 0; the
        // slot written as the head wraps restarts the coordinate.
        {"sixteen final samples wrap the ring",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         0,
         15,
         16.0f,
         15.0f},
        {"the coordinate restarts at slot 0",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         1,
         0,
         17.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new car for each case gives an empty ring with the head at 0, which the expected slots
        // count from.
        const GameVehicleId id = TrailCar();
        for (float x : c.xs) {
            WheelsAt(id, x);
            Post();
        }
        // WheelsAt moves the four wheels by the same x, so their rings advance together and one
        // expected head serves them all.
        for (const VehicleTrail::Wheel& wheel : Trail(id).wheels) EXPECT_EQ(wheel.current, c.head);
        const VehicleTrail::Sample& s = Trail(id).wheels[2].samples[c.slot];
        EXPECT_FLOAT_EQ(s.contact.bottom.x, c.x);
        EXPECT_NEAR(s.texCoord, c.texCoord, 1e-4f);
        // In each case the checked slot is the one the last frame wrote, so it carries the current
        // time even where it was rewritten in place.
        EXPECT_EQ(s.time, m_time);
        Remove(id);
    }
}

// A coordinate above 1000 turns the direction to -1, and later steps are subtracted. With steps of
// 400 the fourth sample reaches 1200 and the next two come down to 800 and 400.
TEST_F(VehicleExportTest, TheCoordinateTurnsBackDownAboveAThousand) {
    const GameVehicleId id = TrailCar();
    // Steps of 20 m add 400 a slot: 0, 400, 800, 1200, then down again.
    float x = 0.0f;
    std::vector<float> coords;
    for (u32 k = 0; k < 6; ++k) {
        WheelsAt(id, x += 20.0f);
        Post();
        // Each 20 m step is far past the commit distance, so frame k fills slot k. Six frames stay
        // inside the sixteen slots, and no wrap restarts the coordinate.
        coords.push_back(Trail(id).wheels[0].samples[k].texCoord);
    }
    // Exact comparison is fine here: the positions, their squared differences and the sums are
    // whole numbers that a float holds exactly.
    EXPECT_EQ(coords, (std::vector<float>{0.0f, 400.0f, 800.0f, 1200.0f, 800.0f, 400.0f}));
    // The direction is still down at 400, as it does not turn again within these frames.
    EXPECT_EQ(Trail(id).direction, -1.0f);
}

TEST_F(VehicleExportTest, EachPushCarriesColourSpeedIntensityAndTheResetFlag) {
    const GameVehicleId id = TrailCar();
    Row(id).m_teamId = 9;  // team & 7: entry 1
    VdVehicle& pv = *Vd(id);
    pv.speed = 120.0f;
    // Set before WheelsAt, which replaces just the contact point, so the skid values are still
    // there when the frame is posted.
    for (WheelContact& c : pv.wheelContacts) c.skidLong = c.skidLat = 0.25f;
    WheelsAt(id, 5.0f);
    Post(kExportFrame, true, &m_tables->reset);  // the row has no reset component: not resetting
    // The trail lives in the test's scope, so this reference stays good over the later Post()
    // calls, unlike a reference to a record.
    const VehicleTrail& trail = Trail(id);
    EXPECT_EQ(trail.colour.x, 1.0f);
    EXPECT_FLOAT_EQ(trail.colour.y, 0.1f);
    // The table's fourth component is 1, so 0.75 shows that the export writes its own value there
    // and takes the rest from the team's entry.
    EXPECT_EQ(trail.colour.w, 0.75f);
    const VehicleTrail::Sample& s = trail.wheels[3].samples[0];
    EXPECT_EQ(s.speed, 120.0f);
    // The sample holds a worked-out intensity, not the wheel's own 0.25: 0.75 * 120 / 600 = 0.15.
    EXPECT_FLOAT_EQ(s.contact.skidLong, 0.75f * 120.0f / 600.0f);
    EXPECT_FALSE(s.resetting);

    // A reset in progress commits its sample even standing still.
    Row(id).m_reset = m_tables->reset.Allocate();
    // The flag sits in the reset table and the row holds just a handle, so the export needs the
    // table passed to Post() to see it.
    m_tables->reset.Find(Row(id).m_reset)->reset = true;
    Post(kExportFrame, true, &m_tables->reset);
    EXPECT_TRUE(trail.wheels[3].samples[1].resetting);
    // The wheels have not moved since slot 0 was written, so distance alone would have left the
    // head at 1. The reset made slot 1 final.
    EXPECT_EQ(trail.wheels[3].current, 2u);
    // Without the table nobody is resetting.
    Post(kExportFrame, true, nullptr);
    // The row's component is still flagged here, so the false comes from the missing table. With
    // no reset and no movement slot 2 is written but stays open, and the head remains 2.
    EXPECT_FALSE(trail.wheels[3].samples[2].resetting);
    EXPECT_EQ(trail.wheels[3].current, 2u);
}

TEST_F(VehicleExportTest, WhichTrailsAreListedAndPushed) {
    struct Case {
        const char* name;
        float dt;
        bool trailsEnabled, trailEnabled, physics, configTrails;
        // Listed means the trail is in the frame's trails array. Pushed means that a wheel sample
        // was written in this frame.
        bool listed, pushed;
    };
    // Each case after the first changes a single condition of the printing car, so a failure
    // points at that condition.
    const Case cases[] = {
        {"a printing car", kExportFrame, true, true, true, true, true, true},
        {"time step 0 pushes nothing but lists the trail", 0.0f, true, true, true, true, true, false},
        {"no physics vehicle: listed, nothing to print", kExportFrame, true, true, false, true, true, false},
        {"trails off for the frame", kExportFrame, false, true, true, true, false, false},
        {"the trail switched off", kExportFrame, true, false, true, true, false, false},
        {"a configuration without trails", kExportFrame, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameVehicleId id = TrailCar();
        WheelsAt(id, 5.0f);
        Trail(id).enabled = c.trailEnabled;
        // The printing cases use 2 where TrailCar sets 1: both values count as having trails.
        Row(id).m_carConfig.trails = c.configTrails ? 2 : 0;
        if (!c.physics) Row(id).m_physicsVehicle = nullptr;
        const VehicleVisuals& v = Post(c.dt, c.trailsEnabled);
        // Stops the test on a wrong size, as the next check indexes the array. The car of the case
        // before has been removed, so at most one trail can be here.
        ASSERT_EQ(v.trails.Size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(v.trails[0], &Trail(id));
        }
        // A fresh sample has time 0 and the clock is past 10, so a non-zero time proves the push.
        EXPECT_EQ(Trail(id).wheels[0].samples[0].time != 0.0, c.pushed);
        // The colour is written for a listed trail whenever time advances, even with no physics
        // vehicle to print from. With a time step of 0 it keeps its initial 0.
        EXPECT_EQ(Trail(id).colour.w != 0.0f, c.listed && c.dt != 0.0f);
        Remove(id);
    }
}

// --- Records -------------------------------------------------------------------------

TEST_F(VehicleExportTest, AnInactiveRowGetsItsRecordButNoDissolveAndNoTrail) {
    const GameVehicleId shown = TrailCar();
    const GameVehicleId hidden = TrailCar();
    VehicleDisintegrationEffect effects[2];
    Row(shown).m_disintegration = &effects[0];
    Row(hidden).m_disintegration = &effects[1];
    const double dissolveStart = m_time;
    // The next frame falls 1/60 s into the two-second dissolve, so an active row would be well
    // inside it. That makes the missing visual below a result of the inactive row.
    effects[1].endTime = dissolveStart;  // would be dissolving
    Row(hidden).m_activeVisual = false;
    WheelsAt(shown, 5.0f);
    WheelsAt(hidden, 5.0f);

    const VehicleVisuals& v = Post();
    // The array has one entry per table slot, used or not, and is indexed by the id's index.
    // Consumers therefore have to expect default entries.
    ASSERT_EQ(v.vehicles.Size(), m_capacity);
    const VehicleData& h = v.vehicles[hidden.Index()];
    EXPECT_EQ(h.id, hidden);
    EXPECT_FALSE(h.activeVisual);
    // -1 means that the record refers to no entry of the disintegrations array.
    EXPECT_EQ(h.disintegrationEffect, -1);
    EXPECT_EQ(h.model.Get(), &Row(hidden).m_model);
    EXPECT_EQ(Trail(hidden).wheels[0].samples[0].time, 0.0);
    EXPECT_EQ(effects[1].endTime, dissolveStart);  // not advanced

    const VehicleData& s = v.vehicles[shown.Index()];
    EXPECT_TRUE(s.activeVisual);
    // This row's effect is idle, with both times 0, and still gets an entry. The index is the
    // position among the listed visuals, not the row's slot.
    EXPECT_EQ(s.disintegrationEffect, 0);
    ASSERT_EQ(v.disintegrations.Size(), 1u);
    ASSERT_EQ(v.trails.Size(), 1u);
    EXPECT_EQ(v.trails[0], &Trail(shown));

    // Slots without a row keep the defaults.
    const VehicleData& empty = v.vehicles[m_capacity - 1];
    EXPECT_EQ(empty.id, GameVehicleId());
    EXPECT_EQ(empty.viewport, -1);
    EXPECT_EQ(empty.disintegrationEffect, -1);
    EXPECT_FALSE(empty.model);
}

TEST_F(VehicleExportTest, AFinishedDissolveSwitchesTheRowOffForGood) {
    const GameVehicleId id = TrailCar();
    VehicleDisintegrationEffect effect;
    Row(id).m_disintegration = &effect;
    VdVehicle& pv = *Vd(id);
    // The actor has to be on at the start, or finding it off after the dissolve would prove
    // nothing.
    ASSERT_TRUE(pv.actor->IsEnabled());

    // Half way through: the visual is listed with its plane and blend.
    effect.endTime = m_time + kExportFrame - 1.0;
    const VehicleVisuals& running = Post();
    ASSERT_EQ(running.disintegrations.Size(), 1u);
    EXPECT_EQ(running.vehicles[id.Index()].disintegrationEffect, 0);
    EXPECT_EQ(running.disintegrations[0].clippingPlanes.numPlanes, 1u);
    EXPECT_FLOAT_EQ(running.disintegrations[0].clippingPlanes.viewFade[0], 0.5f);
    EXPECT_TRUE(Row(id).m_activeVisual);

    // Past its two seconds it has finished: no visual, no trail, the row off.
    effect.endTime = m_time + kExportFrame - 2.5;
    const VehicleVisuals& done = Post();
    EXPECT_EQ(done.disintegrations.Size(), 0u);
    EXPECT_EQ(done.trails.Size(), 0u);
    EXPECT_EQ(done.vehicles[id.Index()].disintegrationEffect, -1);
    // The record of the finishing frame already says inactive, so the car is not shown whole for
    // one frame after its dissolve ends.
    EXPECT_FALSE(done.vehicles[id.Index()].activeVisual);
    EXPECT_FALSE(Row(id).m_activeVisual);
    EXPECT_FALSE(Row(id).m_activePhysics);
    EXPECT_FALSE(pv.actor->IsEnabled());
    EXPECT_FALSE(pv.car->IsEnabled());
    // Neither time is negative here, so a sum of 0 means that both are cleared and the effect is
    // idle again.
    EXPECT_EQ(effect.startTime + effect.endTime, 0.0);

    // Later frames leave it off.
    const VehicleVisuals& later = Post();
    // The idle effect has nothing left to finish, so the row stays off because its own flags do.
    EXPECT_FALSE(later.vehicles[id.Index()].activeVisual);
    EXPECT_FALSE(pv.actor->IsEnabled());
}

TEST_F(VehicleExportTest, ResetCutReachesExactlyOneFrame) {
    const GameVehicleId id = AddCar();
    // The export reads its bits into the record and clears them, leaving bit 0 to its other user.
    // The second frame shows that bit 0 alone does not raise resetCut.
    Row(id).m_resetFlags = GameVehicle::kResetAll;
    EXPECT_TRUE(Post().vehicles[id.Index()].resetCut);
    EXPECT_EQ(Row(id).m_resetFlags, 1u);  // gameplay's bit stays
    EXPECT_FALSE(Post().vehicles[id.Index()].resetCut);
}

TEST_F(VehicleExportTest, AxleRatiosDefaultToOneWhereNothingIsDrawn) {
    struct Case {
        const char* name;
        u32 axles;
        float visualWidth, visualRadius, visualRim;
        float front[3];  // rim, radius, width
    };
    // Tyre 0.3 m wide, radius 0.4 m, profile 0.25: the rim reaches 0.3 m.
    const Case cases[] = {
        {"one axle: the rear stays 1", 1, 0.6f, 0.8f, 0.6f, {0.5f, 0.5f, 0.5f}},
        {"no drawn sizes", 2, 0.0f, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}},
        {"no axles", 0, 0.6f, 0.8f, 0.6f, {1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleConfig config = DefaultVehicleConfig();
        config.numAxles = c.axles;
        // Fills the entries beyond numAxles as well, so a rear ratio of 1 in the one-axle case
        // comes from the axle count and not from empty sizes.
        for (AxleConfig& a : config.axles) {
            a.tyreWidth = 0.3f;
            a.tyreRadius = 0.4f;
            a.tyreProfile = 0.25f;
            a.visualTyreWidth = c.visualWidth;
            a.visualTyreRadius = c.visualRadius;
            a.visualRimRadius = c.visualRim;
        }
        const GameVehicleId id = AddVehicle(config);
        const VehicleData& d = Post().vehicles[id.Index()];
        for (u32 r = 0; r < 3; ++r) {
            EXPECT_FLOAT_EQ(d.axleRatios[r][0], c.front[r]) << r;
            // The second index is the axle. The rear is 1 in all three cases: there is no second
            // axle, or no drawn size to divide by.
            EXPECT_EQ(d.axleRatios[r][1], 1.0f) << r;
        }
        Remove(id);
    }
}

TEST_F(VehicleExportTest, TheRecordCarriesTheRowsStateAndTheBodysMotion) {
    // Turned a quarter about y: the body's x axis points along world -z.
    const Mat4 pose = MulMat4(Mat4Translation(TVec3<float>{3.0f, 0.8f, -2.0f}), Mat4RotationY(1.5707964f));
    const GameVehicleId id = AddCar(pose);
    GameVehicle& row = Row(id);
    physx::PxRigidDynamic* body = row.m_body->KitActor()->isRigidDynamic();
    body->setLinearVelocity(physx::PxVec3(1.0f, 2.0f, 3.0f));
    body->setAngularVelocity(physx::PxVec3(0.0f, 0.0f, 1.0f));
    VdVehicle& pv = *Vd(id);
    pv.speed = 72.0f;
    // Negative on purpose: the record carries the magnitude, 3000.
    pv.rpm = -3000.0f;
    pv.gear = -1;
    pv.tractionControlOn = false;
    // The configuration holds degrees and the record radians: 30 becomes 0.5235988, and the wheel
    // range of 90 below becomes 1.5707964.
    pv.config.maxSteering = 30.0f;
    row.m_vehicleConfig.physicalWheelRange = 90.0f;
    VehicleDriverWidgets widgets;
    widgets.indicator = -1;
    widgets.mode = 2;
    widgets.heldButton = 1;
    DriverHeadPan pan{0.25f};
    widgets.headPan = &pan;
    // The row keeps plain pointers to this test's locals, here and for the timer and the loadout,
    // so they are cleared again before the test returns.
    row.m_driverWidgets = &widgets;
    CollisionTimer timer{0.0f, 0.0f, 1.0f};
    row.m_collisionTimer = &timer;
    row.m_teamId = 3;
    row.m_carConfig.name = "racer";
    row.m_wings.push_back(VehicleWing{id, {}, 1.5f, {}, 0.5f, {}});
    Loadout loadout;
    loadout.slots[2].abilityType = AbilityConfig::VehicleBoost;
    row.m_loadout = &loadout;
    // Put straight into the pending list, which the export copies into the frame and then empties.
    m_system->m_activityChanged.push_back(id);
    const Mat4 shown = Mat4Translation(TVec3<float>{7.0f, 8.0f, 9.0f});
    // Gives the display transform a position unlike the body's (3, 0.8, -2), so the check can tell
    // which of the two the export reads.
    m_scene->m_transforms.m_transforms[2][row.m_body->TransformSlot()] = shown;

    const VehicleVisuals& v = Post();
    const VehicleData& d = v.vehicles[id.Index()];
    // The display pose, not the simulated one.
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_EQ(d.bodyTransform[r].x, shown[r].x) << r;
        EXPECT_EQ(d.bodyTransform[r].w, shown[r].w) << r;
    }
    EXPECT_EQ(d.linearVelocity.x, 1.0f);
    EXPECT_EQ(d.linearVelocity.y, 2.0f);
    EXPECT_EQ(d.linearVelocity.z, 3.0f);
    EXPECT_EQ(d.linearVelocity.w, 0.0f);
    // World z lies along the body's x axis: the spin is about body x.
    ASSERT_NEAR(std::fabs(pose[0].z), 1.0f, 1e-5f);
    // The spin is brought into body space by projecting it on the body's axes. The world spin (0,
    // 0, 1) on body x gives pose[0].z.
    EXPECT_NEAR(d.localAngularVelocity.x, pose[0].z, 1e-5f);
    EXPECT_NEAR(d.localAngularVelocity.z, 0.0f, 1e-5f);
    EXPECT_EQ(d.localAngularVelocity.w, 0.0f);
    EXPECT_EQ(d.speed, 72.0f);
    EXPECT_EQ(d.engineRpm, 3000.0f);
    EXPECT_EQ(d.gear, -1);
    EXPECT_TRUE(d.tractionControlOff);
    EXPECT_FLOAT_EQ(d.maxSteeringAngle, 0.5235988f);
    EXPECT_FLOAT_EQ(d.steeringWheelRange, 1.5707964f);
    EXPECT_EQ(d.indicator, -1);
    EXPECT_EQ(d.widgetMode, 2);
    EXPECT_EQ(d.heldButton, 1);
    EXPECT_EQ(d.headPan, 0.25f);
    EXPECT_TRUE(d.collisionTimerFull);
    EXPECT_EQ(d.team, 3);
    ASSERT_TRUE(d.carConfig);
    EXPECT_EQ(d.carConfig->name, "racer");
    ASSERT_EQ(d.wings.Size(), 1u);
    EXPECT_EQ(d.wings[0].span, 1.5f);
    EXPECT_EQ(d.abilityType[2], AbilityConfig::VehicleBoost);
    EXPECT_EQ(d.abilityType[0], AbilityConfig::None);
    ASSERT_EQ(v.activityChanged.Size(), 1u);
    EXPECT_EQ(v.activityChanged[0], id);
    EXPECT_TRUE(m_system->m_activityChanged.empty());

    // Just under a second of contact is not scraping; an unconfigured row
    // writes nothing but its id.
    timer.contactTime = 0.99f;
    row.m_configLoaded = false;
    // The physics vehicle still reads 72, so a speed of 0 shows that the record was left at its
    // defaults after the id.
    const VehicleData& bare = Post().vehicles[id.Index()];
    EXPECT_EQ(bare.id, id);
    EXPECT_FALSE(bare.collisionTimerFull);
    EXPECT_EQ(bare.speed, 0.0f);
    EXPECT_FALSE(bare.model);
    // An activity change reaches a single frame and is not repeated in later ones.
    EXPECT_EQ(Post().activityChanged.Size(), 0u);
    // Restores the row and drops its pointers to the widgets, the timer and the loadout, which end
    // with this function.
    row.m_configLoaded = true;
    row.m_driverWidgets = nullptr;
    row.m_collisionTimer = nullptr;
    row.m_loadout = nullptr;
}

// The configuration reaches the record as a published copy, made when it
// changes and kept past the frames in flight; the wings are copied into the
// frame. A warm frame of trail cars with wings takes no heap block.
TEST_F(VehicleExportTest, TheConfigurationIsPublishedOnceAndWarmFramesTakeNoHeap) {
    const GameVehicleId id = TrailCar();
    GameVehicle& row = Row(id);
    row.m_carConfig.name = "first";
    // Gives the configuration a vector with contents, so copying it again in a warm frame could
    // show up in the block count below.
    row.m_carConfig.bodyAssets.push_back({CarConfig::Exterior, AssetName()});
    row.m_wings.push_back(VehicleWing{id, {}, 1.5f, {}, 0.5f, {}});
    row.m_wings.push_back(VehicleWing{id, {}, 2.5f, {}, 0.5f, {}});
    WheelsAt(id, 1.0f);
    // This pointer may be kept over later Post() calls because the copy does not live in the
    // frame's memory.
    const CarConfig* first = Post().vehicles[id.Index()].carConfig;
    ASSERT_TRUE(first);
    EXPECT_NE(first, &row.m_carConfig) << "a copy the row's next change cannot reach";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Post().vehicles[id.Index()].carConfig, first) << "unchanged: no new copy";

    // Three changes in a row: each record keeps its own name, and only the
    // fourth change comes back to the first copy.
    std::vector<const CarConfig*> copies{first};
    // With copies A, B and C, "first" is in A, "second" goes to B, "third" to C and "fourth" back
    // to A. A record's pointer thus keeps its contents through two further changes, and the third
    // one overwrites them.
    for (const char* name : {"second", "third", "fourth"}) {
        row.m_carConfig.name = name;
        const CarConfig* c = Post().vehicles[id.Index()].carConfig;
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name, name);
        copies.push_back(c);
    }
    EXPECT_NE(copies[1], copies[0]);
    EXPECT_NE(copies[2], copies[1]);
    EXPECT_NE(copies[2], copies[0]);
    EXPECT_EQ(copies[3], copies[0]) << "a ring of three copies";

    const VehicleData& d = Post().vehicles[id.Index()];
    ASSERT_EQ(d.wings.Size(), 2u);
    EXPECT_EQ(d.wings[1].span, 2.5f);
    EXPECT_NE(d.wings.Data(), row.m_wings.data()) << "the frame's own copy";

    // Counting starts here, after the frames above have published the configuration and warmed up
    // the export. Moving it earlier would count first-time work.
    test::HeapBlockCount count;
    for (int i = 0; i < 5; ++i) {
        // The wheels move on by 1 m each frame, so every counted frame commits new trail samples
        // and does not just rewrite an open one.
        WheelsAt(id, 2.0f + float(i));
        Post();
    }
    EXPECT_EQ(count.Stop(), 0);
}

// The range comes from the row's vehicle configuration, so it is written without physics: 180
// degrees gives pi. The speed comes from the physics vehicle and keeps its default of 0.
TEST_F(VehicleExportTest, WithoutAPhysicsVehicleTheWheelRangeIsStillWritten) {
    const GameVehicleId id = AddVehicle();
    Row(id).m_vehicleConfig.physicalWheelRange = 180.0f;
    const VehicleData& d = Post().vehicles[id.Index()];
    EXPECT_FLOAT_EQ(d.steeringWheelRange, 3.1415927f);
    EXPECT_EQ(d.speed, 0.0f);
    EXPECT_TRUE(d.activeVisual);
}

TEST_F(VehicleExportTest, ADroneTakesRpmAndLoadFromItsCopterRecord) {
    const GameVehicleId id = AddCar();
    VdVehicle& pv = *Vd(id);
    pv.rpm = 3000.0f;
    pv.engineLoad = 0.8f;
    // The copter records are the process's: this test's edits go back.
    CopterState& copter = *FindCopterState(id);
    // A full copy, put back at the end, as changes to this shared record would otherwise reach
    // later tests.
    const CopterState saved = copter;
    copter.inputT = 0.5f;
    // The engine load of a drone is the mean of its four outputs: (0.1 + 0.2 + 0.3 + 0.4) / 4 =
    // 0.25.
    const float outputs[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::copy(outputs, outputs + 4, copter.effectiveOutputs);

    // The copter record is already filled in, yet the car keeps its own rpm and load: the drone
    // flag makes the choice, not the presence of a record.
    const VehicleData& car = Post().vehicles[id.Index()];
    EXPECT_FALSE(car.tableDriven);
    EXPECT_EQ(car.engineRpm, 3000.0f);
    EXPECT_EQ(car.engineLoad, 0.8f);

    Row(id).m_vehicleConfig.drone = true;
    const VehicleData& drone = Post().vehicles[id.Index()];
    EXPECT_TRUE(drone.tableDriven);
    // Comes from the copter's inputT of 0.5 and not from the physics vehicle's 3000.
    EXPECT_EQ(drone.engineRpm, 7000.0f);
    EXPECT_FLOAT_EQ(drone.engineLoad, 0.25f);
    copter = saved;
}

TEST_F(VehicleExportTest, AbilitySlotsGiveKindCostAndReadinessOnTheSurface) {
    const GameVehicleId id = AddCar();
    TrackAbilityComponent effect;
    effect.desc.energyCost = 40.0f;
    effect.desc.cooldown = 10.0f;
    // Makes readiness depend on ground contact: a surface mask of 0 gives 0, however far the
    // cooldown has run.
    effect.desc.requireWheelsDown = true;
    Loadout loadout;
    loadout.slots[1].abilityType = AbilityConfig::TrackAbility;
    loadout.slots[1].trackAbility = &effect;
    Row(id).m_loadout = &loadout;
    TrackAbilitySystem& abilities = m_tables->trackAbility;
    // The slot describes the ability, while the created component holds its last use. Cost comes
    // from the first and the cooldown's progress from the second.
    Row(id).m_trackAbilities[1] = abilities.Create(id, effect.desc);

    struct Case {
        u32 surfaceMask;
        float readiness;
    };
    for (const Case c : {Case{1, 0.5f}, Case{0, 0.0f}}) {
        Row(id).m_physicsResult.surfaceMask = c.surfaceMask;
        // Half way through its cooldown at the next frame's time.
        abilities.Find(Row(id).m_trackAbilities[1])->lastUseTime = m_time + kExportFrame - 5.0;
        const VehicleData& d = Post().vehicles[id.Index()];
        EXPECT_EQ(d.abilityType[1], AbilityConfig::TrackAbility);
        EXPECT_EQ(d.abilityEnergyCost[1], 40.0f);
        EXPECT_EQ(d.abilityEnergyCost[0], 0.0f);
        EXPECT_NEAR(d.abilityReadiness[1], c.readiness, 1e-5f) << c.surfaceMask;
        // Slot 0 has no ability, and its readiness is 0, not 1.
        EXPECT_EQ(d.abilityReadiness[0], 0.0f);
    }
    // The loadout is a local of this test, so the row must not keep pointing at it.
    Row(id).m_loadout = nullptr;
}

// Masks are not combined: vehicle a has 1 and later 4, and the answer is 4, not 5. A vehicle
// without an entry, or an empty list, gives 0.
TEST(VehicleCockpitViews, TheLastMaskNamingTheVehicleCounts) {
    const GameVehicleId a(1), b(2);
    const CockpitViewMask masks[] = {{a, 1}, {b, 2}, {a, 4}, {GameVehicleId(), 8}};
    EXPECT_EQ(CockpitViews(masks, a), 4);
    EXPECT_EQ(CockpitViews(masks, b), 2);
    EXPECT_EQ(CockpitViews(masks, GameVehicleId(3)), 0);
    EXPECT_EQ(CockpitViews({}, a), 0);
}

// --- Dissolve ------------------------------------------------------------------------

TEST(VehicleDisintegrationUpdate, PlanesBlendAndTheEndOfTheSweep) {
    struct Case {
        const char* name;
        double start, end, now;
        u32 planes;
        float blend;
        // Tells the caller to switch the row off. It stays false when a dissolve ends while the
        // car is still materialising, as the visual is still needed.
        bool finished;
        // The update writes to the effect as well: a sweep that is over has its time set to 0, so
        // the next frame finds it idle.
        double startAfter, endAfter;
    };
    // A sweep lasts 2 s and now is 5, so a time of 4 is half way and a time of 2 is over. The
    // frame that ends a sweep still outputs its plane. The blend follows the dissolve alone: (5 -
    // 4) / 2 = 0.5, held at 1 past the end.
    const Case cases[] = {
        {"idle", 0, 0, 5, 0, 0.0f, false, 0, 0},
        {"materialising half way", 4, 0, 5, 1, 0.0f, false, 4, 0},
        {"materialised", 2, 0, 5, 1, 0.0f, false, 0, 0},
        {"dissolving half way", 0, 4, 5, 1, 0.5f, false, 0, 4},
        {"dissolved", 0, 2, 5, 1, 1.0f, true, 0, 0},
        {"dissolved while still materialising", 4, 2, 5, 2, 1.0f, false, 4, 0},
        // Outside its two seconds, so over at once.
        {"before its start", 0, 6, 5, 1, 0.0f, true, 0, 0},
    };
    // Facing x, standing at x = 10.
    const Mat4 transform{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleDisintegrationEffect effect;
        effect.startTime = c.start;
        effect.endTime = c.end;
        effect.constantBuffer = ConstantBufferId(7);
        VehicleDisintegrationEffectVisual out;
        // The output may hold an earlier frame's count, so the update has to set it even when the
        // effect is idle.
        out.clippingPlanes.numPlanes = 5;  // stale
        UpdateDisintegration(effect, out, transform, c.now);
        EXPECT_EQ(out.clippingPlanes.numPlanes, c.planes);
        EXPECT_FLOAT_EQ(out.clippingPlanes.viewFade[0], c.blend);
        EXPECT_EQ(out.finished, c.finished);
        EXPECT_EQ(out.constantBuffer, ConstantBufferId(7));
        EXPECT_EQ(out.clippingPlanes.disintegrate_end, 3.0f);  // the defaults
        EXPECT_EQ(effect.startTime, c.startAfter);
        EXPECT_EQ(effect.endTime, c.endAfter);
    }
}

TEST(VehicleDisintegrationUpdate, TheSweepCrossesTheCarAlongItsAxis) {
    // Row 2, the axis the sweep runs along, points to world +x and row 3 puts the car at x = 10.
    // Planes thus have just x and w to check.
    const Mat4 transform{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 0, 0, 1}};
    struct Case {
        double start, end;
        // The first three values are the normal and the fourth is the normal dotted with a point
        // on the plane: a normal of -x through x = 12.3 gives -12.3. Half way through, the plane
        // passes the car's own position at x = 10.
        float plane[4];
    };
    const Case cases[] = {
        // Materialising starts with the kept side behind the car (-x, 12.3
        // reaches 2.3 in front) and ends with it all kept.
        {5.0, 0.0, {-1, 0, 0, -12.3f}},
        {4.0, 0.0, {-1, 0, 0, -10.0f}},
        // Dissolving goes the other way.
        {0.0, 5.0, {1, 0, 0, 12.3f}},
        {0.0, 4.0, {1, 0, 0, 10.0f}},
    };
    for (const Case& c : cases) {
        VehicleDisintegrationEffect effect;
        effect.startTime = c.start;
        effect.endTime = c.end;
        VehicleDisintegrationEffectVisual out;
        UpdateDisintegration(effect, out, transform, 5.0);
        for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out.clippingPlanes.planes[0][i], c.plane[i]) << c.start << " " << i;
    }
}

}  // namespace
}  // namespace tavik
