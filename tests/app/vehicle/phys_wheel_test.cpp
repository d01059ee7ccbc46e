// Wheels: surface materials, contact under the ray, the suspension's end
// stops, camber in the frames, skid lines and the angle wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "support/harness.h"
#include "vehicle/model/phys_material.h"
#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;
using WheelTest = VehicleTest;

// Exercises single wheels by placing one over ground at a chosen distance, overwriting the state
// of interest and calling the steps by hand. The order matters: the hub frame is built first,
// contact is found from the ray hit, StepSuspension turns it into a load, and StepTyre turns that
// load into tyre forces. What reaches the body is collected in its linearImpulseAccum. RunOnGround
// instead runs a whole car through the manager, playing the part of the physics engine between
// ticks. The step used for direct calls is a tenth of a 1/60 tick.
constexpr float kDt = 1.0f / 600.0f;

TEST(SurfaceMaterial, KindsByNameAndNumberKeepTheGrip) {
    PhysMaterial* m = PhysMaterial::Create();
    EXPECT_STREQ(m->GetSurfaceName(), "Asphalt");
    m->SetGrip(0.7f);
    // Each row gives one kind's number and the values it brings along. The mixed letter case in
    // the names shows that the lookup ignores case.
    const struct {
        const char* name;
        s32 type;
        float rolling, bumpMin, bumpMax, scale, diggable;
    } kinds[] = {{"sNoW", 4, 0.8f, -0.03f, 0.03f, 8, 0},  {"GRASS", 1, 0.1f, -0.03f, 0.03f, 8, 1},
                 {"Sand", 2, 0.13f, -0.03f, 0.03f, 8, 1}, {"earth", 3, 0.06f, -0.03f, 0.03f, 8, 0},
                 {"ice", 5, 0.01f, -0.01f, 0.01f, 8, 0},  {"asphalt", 0, 0.01f, 0, 0, 30, 0}};
    for (const auto& k : kinds) {
        // The friction is spoiled before each change of kind, so reading 0.6 afterwards proves
        // that the change resets it. The grip set once above must survive all of them.
        m->SetStaticFriction(9.0f);
        m->SetSurfaceByName(k.name);
        EXPECT_EQ(m->GetSurfaceType(), k.type) << k.name;
        EXPECT_EQ(m->GetRollingFriction(), k.rolling) << k.name;
        EXPECT_EQ(m->GetBumpMin(), k.bumpMin) << k.name;
        EXPECT_EQ(m->GetBumpMax(), k.bumpMax) << k.name;
        EXPECT_EQ(m->GetBumpScale(), k.scale) << k.name;
        EXPECT_EQ(m->GetDiggable(), k.diggable) << k.name;
        EXPECT_EQ(m->GetStaticFriction(), 0.6f) << k.name;
        EXPECT_EQ(m->GetGrip(), 0.7f) << k.name;
    }
    // Starting from asphalt, a name that matches no kind leaves type 0. A null pointer has to be
    // tolerated like an empty name.
    for (const char* other : {"Gravel", "", "Asphalt ", static_cast<const char*>(nullptr)}) {
        m->SetSurfaceByName(other);
        EXPECT_EQ(m->GetSurfaceType(), 0);
    }
    // Valid kinds run from 0 to 5, so the setter refuses the neighbours on both sides.
    m->SetSurfaceType(6);
    m->SetSurfaceType(-1);
    EXPECT_EQ(m->GetSurfaceType(), 0);
    // Writing the field directly goes around the setter's range check, so the name lookup needs
    // its own answer for a number past its table.
    m->values.surfaceType = 6;
    EXPECT_STREQ(m->GetSurfaceName(), "none");
    m->Release();
}

TEST_F(WheelTest, ContactOnlyWithinReachAndOnTheDefaultSurface) {
    PhysCar* car = NewCar();
    {
        PhysWheel& w = WheelOverGround(car, 0.51f);  // reach: 0.2 + 0.3
        EXPECT_FALSE(w.IsInContact());
        // Without contact the loaded radius falls back to the free radius, so callers that divide
        // by it still get a usable value.
        EXPECT_EQ(w.GetLoadedRadius(), 0.3f);
        EXPECT_EQ(w.GetSurface(), nullptr);
        s32 user = 0;
        EXPECT_FALSE(w.GetHitUserValue(&user));
    }
    {
        PhysWheel& w = WheelOverGround(car, 0.49f);
        EXPECT_TRUE(w.IsInContact());
        // The hit named no material, and a wheel in contact then gets the shared default, not
        // null. Null is what a wheel without contact returns.
        EXPECT_EQ(w.GetSurface(), &DefaultSurfaceMaterial());
        s32 user = 0;
        EXPECT_TRUE(w.GetHitUserValue(&user));
        EXPECT_EQ(user, -5);
    }
    // Asking for a new ray drops the old result.
    PhysWheel& w = car->Wheel(0);
    VdVec3 start, end;
    w.GetSuspensionRay(&start, &end);
    // No SetRayHit follows the request, so there is nothing to detect although the ground has not
    // moved. A caller must supply a hit after each request.
    w.DetectContact(kDt);
    EXPECT_FALSE(w.IsInContact());
    car->Release();
}

TEST_F(WheelTest, SoftGroundRayReachesFurtherThanContact) {
    PhysMaterial* sand = PhysMaterial::Create();
    sand->SetSurfaceType(2);
    // Closing the bump range removes the height variation of sand, leaving the surface kind as the
    // thing under test.
    sand->SetBumpMin(0.0f);
    sand->SetBumpMax(0.0f);
    PhysCar* car = NewCar();
    PhysWheel& w = WheelOverGround(car, 0.3f, sand);
    ASSERT_TRUE(w.IsInContact());
    VdVec3 start, end;
    w.GetSuspensionRay(&start, &end);
    // The reach for contact is 0.2 of spring travel plus the 0.3 radius. After touching soft
    // ground the ray goes 0.15 past that, 0.65 in total.
    EXPECT_NEAR(Length(end - start), 0.2f + 0.3f + 0.15f, 1e-6f);
    car->Release();
    sand->Release();
}

TEST_F(WheelTest, AtFullExtensionOnlyTheExtraDownForceReachesTheBody) {
    PhysCar* car = NewCar();
    car->Body().linearVelocity = {0.0f, -0.5f, 0.0f};
    PhysWheel& w = WheelOverGround(car, 0.49f);
    ASSERT_TRUE(w.IsInContact());
    // Set by hand so that the step begins exactly at the end stop.
    w.m_springLength = w.GetMaxSpringLength();
    w.SetExtraDownForce(8000.0f);
    w.StepSuspension(kDt);
    EXPECT_EQ(w.m_springLength, w.GetMaxSpringLength());
    // At the stop the wheel hangs from the body and takes over its vertical velocity.
    EXPECT_EQ(w.m_verticalVelocity, -0.5f);
    EXPECT_EQ(Length(w.m_tyreNormalImpulse), 0.0f);
    // One step of 1/600 turns 8000 N into an impulse of 13.33 downward. The spring and the tyre
    // add nothing.
    EXPECT_NEAR(car->Body().linearImpulseAccum.y, -8000.0f * kDt, 1e-4f);
    car->Release();
}

TEST_F(WheelTest, BumpStopCarriesTheTyreLoadLessTwiceTheExtraForce) {
    for (float extra : {0.0f, 1500.0f}) {
        PhysCar* car = NewCar();
        PhysWheel& w = WheelOverGround(car, 0.25f);
        ASSERT_TRUE(w.IsInContact());
        // A spring length of zero puts the wheel on the bump stop, so the load has to pass
        // straight to the body.
        w.m_springLength = 0.0f;
        w.SetExtraDownForce(extra);
        w.StepSuspension(kDt);
        // This is the tyre's stiffness in force per length. The 0.05 below is how far it is
        // squeezed: the 0.3 radius less the 0.25 distance to the ground.
        const float k = w.GetWidth() * 0.5f * w.m_effectivePressure / w.m_sidewallDepth;
        const float tyre = k * 0.05f;
        EXPECT_NEAR(w.m_tyreNormalImpulse.y * (1.0f / kDt), tyre, tyre * 1e-4f);
        // The extra force counts twice here: 1500 N lowers the upward force on the body by 3000 N,
        // an impulse of 5 in this step. The tyre's own load stays the same.
        EXPECT_NEAR(car->Body().linearImpulseAccum.y, (tyre - 2.0f * extra) * kDt, tyre * kDt * 1e-4f) << extra;
        EXPECT_EQ(w.m_verticalVelocity, 0.0f);
        EXPECT_EQ(w.m_springLength, 0.0f);
        car->Release();
    }
}

TEST_F(WheelTest, CamberFollowsTheSpringOnlyInTheExtendedModel) {
    // The expected angles fit a spring part that runs linearly from -3° at length 0 to 5° at 0.2,
    // with the set camber of 1° added. That gives 6° extended, -2° compressed and, halfway, 1° +
    // 1° = 2°. The sign is dropped because the check measures the tilt from vertical. The basic
    // model ignores the set camber too.
    const struct {
        u8 extended;
        float springLength;
        float camberDeg;
    } cases[] = {{1, 0.2f, 5.0f + 1.0f}, {1, 0.0f, 3.0f - 1.0f}, {1, 0.1f, 1.0f + 1.0f}, {0, 0.2f, 0.0f}};
    for (const auto& c : cases) {
        m_manager.SetExtendedModel(c.extended);
        PhysCar* car = NewCar();
        PhysWheel& w = car->Wheel(0);
        w.SetEnabled(true);
        w.SetCamber(1.0f);
        w.m_springLength = c.springLength;
        w.UpdateHubFrame();
        w.UpdateDisplayFrame();
        VdMat4 display;
        w.GetDisplayMatrix(&display);
        // The cast gives both list entries the type const VdMat4*, without which the loop's
        // initializer list cannot be deduced.
        for (const VdMat4* frame : {&w.HubFrame(), static_cast<const VdMat4*>(&display)}) {
            const VdVec3 up = TransformDirection(g_vdWorld.up, *frame);
            // Rounding can lift the dot product of two unit vectors just above 1, where acos
            // returns NaN, so it is capped first.
            const float angle = std::acos(std::fmin(Dot(up, g_vdWorld.up), 1.0f)) * 57.29578f;
            EXPECT_NEAR(angle, std::fabs(c.camberDeg), 1e-3f) << int(c.extended) << " " << c.springLength;
        }
        car->Release();
    }
}

// The tyre's heading comes from the hub, which does not turn with the spin:
// a wheel driving faster than the ground pushes forward at any spin angle
// (a hub turned half a revolution once pushed backward).
TEST_F(WheelTest, DrivingWheelPushesForwardAtAnySpinAngle) {
    // The angles cover a full revolution, including half a turn, where a heading that followed the
    // spin would point exactly backward.
    for (const float spin : {0.0f, 1.0f, 2.0f, 3.1415927f, 4.0f, 5.5f}) {
        PhysCar* car = NewCar();
        car->Body().linearVelocity = {0.0f, 0.0f, 10.0f};
        PhysWheel& w = WheelOverGround(car, 0.25f);  // the tyre pressed in
        ASSERT_TRUE(w.IsInContact());
        w.SetSpinAngle(spin);
        w.UpdateHubFrame();
        w.StepSuspension(kDt);
        ASSERT_TRUE(w.IsInContact());
        // The rim speed is based on the loaded radius because the tyre is squeezed. A loaded
        // radius of 0.25, for instance, gives 48 rad/s, which is 12 m/s at the rim over ground
        // passing at 10. The speed is set after StepSuspension so that StepTyre sees exactly this
        // slip.
        w.m_angularVelocity = 1.2f * 10.0f / w.GetLoadedRadius();  // 20 % faster than the ground
        w.StepTyre(kDt);
        EXPECT_FALSE(w.IsLowSpeedMode());
        EXPECT_GT(w.m_longitudinalForceSum.z, 100.0f) << spin;
        // The drawn wheel does turn.
        w.SetSpinAngle(spin);
        w.UpdateDisplayFrame();
        VdMat4 display;
        w.GetDisplayMatrix(&display);
        // Row 1 is the wheel's up axis, so its height is the cosine of the spin angle: 1 at rest
        // and -1 after half a turn.
        EXPECT_NEAR(display.Row(1).y, std::cos(spin), 1e-4f) << spin;
        car->Release();
    }
}

// A car's integration holds what its wheels derive from the hub and the
// contact; past it, a wheel steered and stepped on its own pushes sideways
// along its hub as it is now, not as it was when the car held it.
TEST_F(WheelTest, AWheelSteppedAfterTheCarsIntegrationReadsItsNewHub) {
    PhysCar* car = NewCar();
    // The 2 m/s to the side gives the tyre a slip angle, and with it a lateral force whose
    // direction can be checked.
    car->Body().linearVelocity = {2.0f, 0.0f, 10.0f};
    PhysWheel& w = WheelOverGround(car, 0.25f);
    ASSERT_TRUE(w.IsInContact());
    car->Integrate(kDt, 2);
    // Steering changes the direction of the hub, and the new angle takes effect once
    // UpdateHubFrame has run.
    w.SetSteerAngle(0.3f);
    w.UpdateHubFrame();
    // The ray hit given by WheelOverGround still holds because no new ray has been requested
    // since.
    w.DetectContact(1.0f / 60.0f);
    // The sum grows with each step and still contains forces along the earlier hub direction,
    // which would tilt the result checked below.
    w.m_lateralForceSum = {};
    w.StepSuspension(kDt);
    ASSERT_TRUE(w.IsInContact());
    w.StepTyre(kDt);
    const VdVec3 force = w.m_lateralForceSum;
    const VdVec3 right = w.HubFrame().Row(0);
    ASSERT_GT(Length(force), 1.0f);
    // The cross product of two unit vectors is the sine of the angle between them, so a value near
    // zero means the force lies along the hub's side axis, in either direction. The check before
    // it also keeps the division away from zero.
    EXPECT_LT(Length(Cross(force * (1.0f / Length(force)), right)), 1e-3f);
    car->Release();
}

TEST_F(WheelTest, PressureCountsOnlyInTheExtendedModel) {
    // Indexed by the model flag: 0 is the basic model, 1 the extended one.
    float pressures[2];
    for (u8 extended : {0, 1}) {
        m_manager.SetExtendedModel(extended);
        PhysCar* car = NewCar();
        PhysWheel& w = WheelOverGround(car, 0.3f);
        w.SetTyrePressure(300000.0f);
        w.StepSuspension(kDt);
        ASSERT_TRUE(w.IsInContact());
        pressures[extended] = w.m_effectivePressure;
        car->Release();
    }
    // If the extended model uses the 300000 as set, the ratio of 1.5 means that the basic model
    // works with 200000 whatever was set.
    EXPECT_NEAR(pressures[1] / pressures[0], 1.5f, 1e-5f);
}

TEST_F(WheelTest, SkidLinesNarrowWhenSliding) {
    // The half widths are fractions of the tyre width. Rolling straight leaves a line of the full
    // width, sliding sideways one of 0.3 widths. A wheel at rest has no direction of travel and
    // gets the full width.
    const struct {
        VdVec3 velocity;
        float halfWidths;
    } cases[] = {{{0, 0, 10}, 0.5f}, {{10, 0, 0}, 0.15f}, {{0, 0, 0}, 0.5f}};
    for (const auto& c : cases) {
        PhysCar* car = NewCar();
        PhysWheel& w = WheelOverGround(car, 0.45f);
        // The velocity is changed after the contact was found, so the line has to be worked out
        // from the body's motion at the time of the call.
        car->Body().linearVelocity = c.velocity;
        VdVec3 left, right, bottom, normal;
        ASSERT_TRUE(w.GetSkidLine(&left, &right, &bottom, &normal));
        EXPECT_NEAR(Length(right - left), 2.0f * c.halfWidths * w.GetWidth(), 1e-5f);
        EXPECT_EQ(normal.y, 1.0f);
        ASSERT_TRUE(w.GetRawSkidLine(&left, &right, &bottom, &normal));
        EXPECT_NEAR(Length(right - left), 2.0f * c.halfWidths * w.GetWidth(), 1e-5f);
        car->Release();
    }
}

// Four wheels on ground whose height is -0.45 - slope * z, the body moved by
// its own velocity each tick as the physics engine would (no rotation) and
// tilted with the ground.
void RunOnGround(CarManager& manager, PhysCar* car, float slope, int ticks) {
    // Even wheels sit at +0.8 and odd ones at -0.8, with 0 and 1 in front and 2 and 3 behind,
    // which matches the axle pairs assigned below.
    for (s32 i = 0; i < 4; ++i) {
        PhysWheel& w = car->Wheel(i);
        w.SetEnabled(true);
        w.SetRadius(0.3f);
        w.SetMountPosition({i % 2 ? -0.8f : 0.8f, 0.0f, i < 2 ? 1.2f : -1.2f});
    }
    car->SetFrontAxle(0, 1);
    car->SetRearAxle(2, 3);
    // Parked: every wheel braked, the handbrake pressing the clutch so the
    // idling engine does not creep the car.
    car->SetBrake(1.0f);
    car->SetHandbrake(1.0f);
    // For a height of -0.45 - slope · z the upward normal is proportional to (0, 1, slope). At a
    // slope of 0.1 the ground under the front wheels is 0.12 lower than under the origin.
    const VdVec3 normal = NormalizeOrKeep({0.0f, 1.0f, slope});
    // The body sits parallel to the ground.
    CarBodyState start{};
    start.mass = car->Body().mass;
    start.inertia[0] = start.inertia[3] = start.inertia[5] = 1000.0f;
    start.transform.SetRow(1, normal);
    // Crossing the x axis with the normal gives (0, -slope, 1) before scaling, a forward axis that
    // runs down the slope and is square to the normal.
    start.transform.SetRow(2, Cross(VdVec3{1.0f, 0.0f, 0.0f}, normal));
    car->SetBodyState(&start);
    for (int tick = 0; tick < ticks; ++tick) {
        for (s32 i = 0; i < 4; ++i) {
            PhysWheel& w = car->Wheel(i);
            VdVec3 start, end;
            // The request has to come before SetRayHit, since it discards the result held so far.
            // The hit is placed vertically below the ray's start.
            w.GetSuspensionRay(&start, &end);
            WheelRayHit hit;
            hit.point = {start.x, -0.45f - slope * start.z, start.z};
            hit.normal = normal;
            w.SetRayHit(false, &hit);
        }
        manager.Step(1.0f / 60.0f);
        CarBodyState s{};
        // A fresh state has zero mass and inertia, which the body would refuse, so both are filled
        // in for each tick.
        s.mass = car->Body().mass;
        s.inertia[0] = s.inertia[3] = s.inertia[5] = 1000.0f;
        s.transform = car->Body().transform;
        car->GetLinearVelocity(&s.linearVelocity);
        car->GetAngularVelocity(&s.angularVelocity);
        // Step changes the velocities but the position is moved here: a velocity of 0.6 shifts the
        // body by 0.01 per tick.
        s.transform.SetRow(3, s.transform.Translation() + s.linearVelocity * (1.0f / 60.0f));
        car->SetBodyState(&s);
    }
}

TEST_F(WheelTest, CarSettlesOnItsSpringsAndHoldsOnASlope) {
    for (float slope : {0.0f, 0.1f}) {
        PhysCar* car = NewCar(400.0f);
        m_manager.AddCar(car);
        // 180 ticks are three seconds, time for the springs to swing out before the velocities are
        // checked.
        RunOnGround(m_manager, car, slope, 180);
        VdVec3 v;
        car->GetLinearVelocity(&v);
        EXPECT_NEAR(v.y, 0.0f, 0.05f) << slope;
        EXPECT_NEAR(v.x, 0.0f, 1e-3f) << slope;
        EXPECT_NEAR(v.z, 0.0f, 0.01f) << slope;
        // Resting on the springs, not through the ground, and not sliding down.
        const VdVec3 p = car->Body().transform.Translation();
        EXPECT_GT(p.y, -0.45f) << slope;
        EXPECT_NEAR(p.z, 0.0f, 0.05f) << slope;
        for (s32 i = 0; i < 4; ++i) {
            EXPECT_TRUE(car->Wheel(i).IsInContact()) << i;
            EXPECT_TRUE(car->Wheel(i).IsLowSpeedMode()) << i;
        }
        // The manager is shared by both passes, so the car is taken out before its release and the
        // next pass does not step it again.
        m_manager.RemoveCar(car);
        car->Release();
    }
}

// The bump sampling takes its parameters as arguments, so wheels on
// surfaces of different bump ranges detect contact on two threads at once
// and get what one thread gets.
TEST_F(WheelTest, ContactDetectionRunsOnTwoThreads) {
    PhysMaterial* surfaces[2] = {PhysMaterial::Create(), PhysMaterial::Create()};
    surfaces[0]->SetSurfaceByName("Snow");
    surfaces[1]->SetSurfaceByName("Ice");
    surfaces[1]->SetBumpScale(3.0f);
    PhysCar* cars[2];
    VdVec3 points[2], normals[2];
    for (int i = 0; i < 2; ++i) {
        cars[i] = NewCar();
        PhysWheel& w = WheelOverGround(cars[i], 0.4f, surfaces[i]);
        ASSERT_TRUE(w.IsInContact());
        // The reference values are taken on the main thread before either worker starts.
        points[i] = w.m_contactPoint;
        normals[i] = w.m_contactNormal;
    }
    // If both surfaces gave the same height, a mix-up of their bump parameters between the threads
    // would go unnoticed.
    ASSERT_NE(points[0].y, points[1].y);
    int mismatches[2] = {0, 0};
    const auto run = [&](int i) {
        // The floating-point mode belongs to a thread, so a new one has to set it itself for its
        // results to match the reference bit for bit.
        test::SetGameFloatingPointMode();
        PhysWheel& w = cars[i]->Wheel(0);
        for (int n = 0; n < 2000; ++n) {
            w.DetectContact(kDt);
            // Exact comparison is intended, as the same hit and surface must give the same bits.
            // Each thread counts in its own slot, and the sum is read after both joins.
            if (w.m_contactPoint.y != points[i].y || w.m_contactNormal.x != normals[i].x) ++mismatches[i];
        }
    };
    std::thread first(run, 0), second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0] + mismatches[1], 0);
    for (int i = 0; i < 2; ++i) {
        cars[i]->Release();
        surfaces[i]->Release();
    }
}

TEST_F(WheelTest, SteeringTurnsTheMountAboutAnInboardPivot) {
    PhysCar* car = NewCar();
    PhysWheel& w = car->Wheel(0);
    w.SetEnabled(true);
    w.SetMountPosition({0.8f, 0.0f, 1.2f});
    // The pivot lies m_pivotOffset towards the car's centre line from a point 0.3 tyre widths
    // outside the mount. Steering moves the mount frame along a circle around it, so the distance
    // stays m_pivotOffset at any angle.
    const VdVec3 pivot = VdVec3{0.8f, 0.0f, 1.2f} + VdVec3{0.3f * w.GetWidth() - w.m_pivotOffset, 0.0f, 0.0f};
    for (float steer : {0.0f, 0.3f, -0.5f, 1.2f}) {
        w.SetSteerAngle(steer);
        w.UpdateMountFrame();
        EXPECT_NEAR(Length(w.MountFrame().Translation() - pivot), w.m_pivotOffset, 1e-6f) << steer;
    }
    car->Release();
}

TEST_F(WheelTest, DisplayPoseIsTheDisplayRotationAsAQuaternion) {
    // The quaternion is stored as x, y, z, w. Spin is a turn about the x axis, so x is sin(angle /
    // 2) and w is cos(angle / 2): a quarter turn gives 0.7071 for both.
    const struct {
        float spin;
        float expected[4];
    } cases[] = {{0.0f, {0, 0, 0, 1}}, {3.14159265f, {1, 0, 0, 0}}, {1.5707964f, {0.70710678f, 0, 0, 0.70710678f}}};
    for (const auto& c : cases) {
        // The basic model adds no camber, which would otherwise mix a second rotation into the
        // expected values.
        m_manager.SetExtendedModel(0);
        PhysCar* car = NewCar();
        PhysWheel& w = car->Wheel(0);
        w.SetEnabled(true);
        w.SetSpinAngle(c.spin);
        w.UpdateDisplayFrame();
        float q[4];
        VdVec3 position;
        w.GetDisplayPose(q, &position);
        // q and -q are the same rotation.
        const float sign = q[0] * c.expected[0] + q[3] * c.expected[3] < 0.0f ? -1.0f : 1.0f;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * q[i], c.expected[i], 1e-5f) << c.spin << " " << i;
        car->Release();
    }
}

TEST(WheelAngles, WrapKeepsTheDifferenceAndResetsNonFinitePairs) {
    const float turn = static_cast<float>(20.0 * 3.141592653589793);
    const float inf = std::numeric_limits<float>::infinity();
    // The wrap is ten full turns, about 62.83, and moves both angles together so that their
    // difference survives: 64 and 63 become 1.17 and 0.17, while -1 and -2 become 61.83 and 60.83.
    // The pair 70 and 1 stays, since just one of them is past the limit. One infinite or NaN angle
    // clears both.
    const struct {
        float a, b, wrappedA, wrappedB;
    } cases[] = {{64.0f, 63.0f, 64.0f - turn, 63.0f - turn},
                 {-1.0f, -2.0f, -1.0f + turn, -2.0f + turn},
                 {70.0f, 1.0f, 70.0f, 1.0f},
                 {inf, 1.0f, 0.0f, 0.0f},
                 {2.0f, NAN, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        float a = c.a, b = c.b;
        PhysWheel::WrapAnglePair(&a, &b);
        EXPECT_NEAR(a, c.wrappedA, 1e-4f) << c.a;
        EXPECT_NEAR(b, c.wrappedB, 1e-4f) << c.b;
    }
}

TEST_F(WheelTest, SettersRefuseValuesThatWouldDivideByZero) {
    PhysCar* car = NewCar();
    PhysWheel& w = car->Wheel(0);
    EXPECT_FALSE(w.SetMass(0.0f));
    EXPECT_FALSE(w.SetMass(NAN));
    EXPECT_EQ(w.GetMass(), 20.0f);
    EXPECT_FALSE(w.SetMaxSpringLength(0.0f));
    EXPECT_EQ(w.GetMaxSpringLength(), 0.2f);
    // The radius is raised to 0.001 instead of being refused, and the return value is the wheel's
    // inertia, 0.7 · m · r², here 1.4e-5.
    EXPECT_NEAR(w.SetRadius(0.0f), 0.7f * 20.0f * 0.001f * 0.001f, 1e-9f);
    EXPECT_EQ(w.GetRadius(), 0.001f);
    w.SetSteerAngle(0.2f);
    w.SetSteerAngle(NAN);
    // A NaN angle is ignored and the last valid one stays in force.
    EXPECT_EQ(w.GetSteerAngle(), 0.2f);
    car->Release();
}

}  // namespace
}  // namespace tavik
