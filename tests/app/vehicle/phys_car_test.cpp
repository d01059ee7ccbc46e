// The car body: mass and balance, the tick's impulses, the saved state and
// the records it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;
using CarTest = VehicleTest;

// Checks the car body from two sides: setters such as SetMassAndSize and SetBodyState are called
// directly and read back, while the gravity and disabled-car tests add the car to the fixture's
// m_manager and let Step drive it. State travels through CarState, which GetState fills and
// SetState validates before taking it over. A car from NewCar starts with its wheels disabled, so
// a test has to enable the ones it needs before they count. The tests hold the car by pointer and
// give it back with Release at the end.
TEST_F(CarTest, MassAndSizeStretchTheLengthOverTheWheelbase) {
    const struct {
        float wheelZ;  // wheels 0 and 1 at -z and +z along forward
        float length;
        // With the length fixed at 4, wheelbases of 1.5, 2.5 and 4 give 4, 4.0625 and 5. A short
        // wheelbase leaves the length alone, and beyond that the growth is not linear: 2.5 adds
        // 0.0625, 4 adds a whole 1.
        float effectiveLength;
    } cases[] = {{0.75f, 4.0f, 4.0f}, {1.25f, 4.0f, 4.0625f}, {2.0f, 4.0f, 5.0f}};
    for (const auto& c : cases) {
        PhysCar* car = NewCar();
        car->Wheel(0).SetEnabled(true);
        car->Wheel(0).SetMountPosition({0.8f, 0.0f, -c.wheelZ});
        car->Wheel(1).SetEnabled(true);
        car->Wheel(1).SetMountPosition({-0.8f, 0.0f, c.wheelZ});
        float inertia[6];
        const float iyy = car->SetMassAndSize(1200.0f, 2.0f, 1.5f, c.length, inertia);
        // The inertia is that of a solid box, (b² + c²) · m / 12, over a box slightly smaller than
        // the car. For the first case the sides are 1.8, 1.2 and 3.6 and k is 100, so the three
        // moments are 1440, 1620 and 468.
        const float bx = 0.9f * 2.0f, by = 0.8f * 1.5f, bz = 0.9f * c.effectiveLength;
        const float k = 1200.0f * 0.083333336f;
        EXPECT_NEAR(inertia[0], (by * by + bz * bz) * k, 1e-2f) << c.wheelZ;
        EXPECT_NEAR(inertia[3], (bx * bx + bz * bz) * k, 1e-2f) << c.wheelZ;
        EXPECT_NEAR(inertia[5], (bx * bx + by * by) * k, 1e-2f) << c.wheelZ;
        EXPECT_EQ(iyy, inertia[3]);
        // The six values are the upper triangle of the symmetric tensor, so 0, 3 and 5 are the
        // diagonal and 1, 2 and 4 the products of inertia, which are zero for a box aligned with
        // the axes.
        EXPECT_EQ(inertia[1] + inertia[2] + inertia[4], 0.0f);
        car->Release();
    }
}

TEST_F(CarTest, MassBalancePlacesTheCentreBetweenTheBoxFaces) {
    PhysCar* car = NewCar();
    const VdVec3 lo{-1.0f, -0.5f, -2.0f}, hi{1.0f, 0.5f, 2.0f};
    // Balances are percentages from the low face to the high face, in the order right, up,
    // forward. In the last case 0 gives x = -1, 100 gives y = 0.5, and 25 gives z = -2 + 0.25 · 4
    // = -1.
    const struct {
        float right, up, forward;
        VdVec3 expected;
    } cases[] = {{50, 50, 50, {0, 0, 0}}, {50, 50, 100, {0, 0, 2}}, {0, 100, 25, {-1, 0.5f, -1}}};
    for (const auto& c : cases) {
        VdVec3 com;
        car->SetMassBalance(c.right, false, c.up, false, c.forward, &lo, &hi, &com);
        EXPECT_NEAR(com.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(com.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(com.z, c.expected.z, 1e-6f);
    }
    car->Release();
}

TEST_F(CarTest, GravityEntersAsTenImpulsesOfTheTick) {
    PhysCar* car = NewCar(1200.0f);
    m_manager.AddCar(car);
    m_manager.Step(1.0f / 60.0f);
    VdVec3 linear, angular;
    // No wheel is enabled, so gravity is the sole load. Over the whole tick it adds up to 1200 ·
    // 9.8 / 60 = 196 downward, which changes the velocity by 0.163.
    car->GetStepImpulse(&linear, &angular);
    EXPECT_NEAR(linear.y, -1200.0f * 9.8f / 60.0f, 1e-3f);
    EXPECT_EQ(linear.x, 0.0f);
    EXPECT_EQ(Length(angular), 0.0f);
    VdVec3 v;
    car->GetLinearVelocity(&v);
    EXPECT_NEAR(v.y, -9.8f / 60.0f, 1e-6f);
    EXPECT_NEAR(car->GetVerticalAcceleration(), -9.8f, 1e-3f);
    car->Release();
}

TEST_F(CarTest, BodyKeepsItsLastValidMassAndInertia) {
    PhysCar* car = NewCar(1200.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // Mass and inertia are accepted or refused together. The last two rows carry a usable mass of
    // 1000 next to a bad moment, and the body must still stay at 1200.
    const struct {
        float mass, ixx;
    } bad[] = {{0.0f, 1000.0f}, {-5.0f, 1000.0f}, {NAN, 1000.0f}, {inf, 1000.0f}, {1000.0f, 0.0f}, {1000.0f, inf}};
    for (const auto& b : bad) {
        CarBodyState s{};
        s.mass = b.mass;
        s.inertia[0] = b.ixx;
        s.inertia[3] = s.inertia[5] = 1000.0f;
        s.linearVelocity = {1.0f, 2.0f, 3.0f};
        car->SetBodyState(&s);
        EXPECT_EQ(car->Body().mass, 1200.0f) << b.mass << " " << b.ixx;
        EXPECT_EQ(car->Body().inverseMass, 1.0f / 1200.0f);
        EXPECT_EQ(car->Body().inverseInertiaLocal.m[0][0], 1.0f / 1000.0f);
        // The refusal covers mass and inertia alone: the velocity from the same record is taken
        // over.
        EXPECT_EQ(car->Body().linearVelocity.z, 3.0f);
    }
    car->Release();
}

TEST_F(CarTest, DisabledCarStaysUnchanged) {
    PhysCar* car = NewCar();
    // A wheel in contact is set up first so that there are spring and tyre forces which the
    // disabled car has to leave out.
    WheelOverGround(car, 0.4f);
    car->Body().linearVelocity = {1.0f, 0.0f, 5.0f};
    car->SetEnabled(0);
    m_manager.AddCar(car);
    CarState before, after;
    car->GetState(&before, nullptr);
    for (int i = 0; i < 5; ++i) m_manager.Step(1.0f / 60.0f);
    car->GetState(&after, nullptr);
    // The comparison covers every byte of the struct, and neither copy is initialised here, so it
    // relies on GetState writing the wheel entries past num_wheels as well.
    EXPECT_EQ(memcmp(&before, &after, sizeof(CarState)), 0);
    VdVec3 v;
    car->GetLinearVelocity(&v);
    EXPECT_EQ(v.z, 5.0f);
    VdVec3 linear, angular;
    car->GetStepImpulse(&linear, &angular);
    // Not even gravity is accumulated while the car is disabled, yet the velocity it was given can
    // still be read.
    EXPECT_EQ(Length(linear), 0.0f);
    car->Release();
}

TEST_F(CarTest, StatePacksTheEnabledWheelsAndRestoresThem) {
    PhysCar* from = NewCar();
    // The gaps in the indices matter: entries are packed in wheel order, so wheels 1, 3, 5 and 6
    // land in entries 0, 1, 2 and 3.
    for (s32 i : {1, 3, 5, 6}) {
        from->Wheel(i).SetEnabled(true);
        from->Wheel(i).m_angularVelocity = static_cast<float>(i);
    }
    from->SetEngineRpm(3000.0f);
    CarState state;
    CarSimTelemetry telemetry;
    from->GetState(&state, &telemetry);
    ASSERT_EQ(state.num_wheels, 4);
    EXPECT_EQ(state.wheels[0].w, 1.0f);
    EXPECT_EQ(state.wheels[3].w, 6.0f);
    EXPECT_EQ(telemetry.wheels[0].lowSpeedMode, 1);

    PhysCar* to = NewCar();
    // Starting with all wheels enabled shows that SetState also switches off the wheels beyond
    // num_wheels.
    for (s32 i = 0; i < kCarWheelCount; ++i) to->Wheel(i).SetEnabled(true);
    EXPECT_TRUE(to->SetState(&state));
    for (s32 i = 0; i < kCarWheelCount; ++i) EXPECT_EQ(to->Wheel(i).IsEnabled(), i < 4) << i;
    // The original indices are not stored. Entry 2 came from wheel 5 and is restored to wheel 2,
    // which therefore turns at 5.
    EXPECT_EQ(to->Wheel(2).GetAngularVelocity(), 5.0f);
    EXPECT_NEAR(to->GetEngineRpm(), 3000.0f, 0.01f);
    from->Release();
    to->Release();
}

TEST_F(CarTest, OutOfRangeStatesAreRefusedWithTheCarUnchanged) {
    PhysCar* car = NewCar();
    // With three wheels enabled, entry 2 is the last one in use, which is why the infinite wheel
    // speed below is placed there.
    for (s32 i = 0; i < 3; ++i) car->Wheel(i).SetEnabled(true);
    CarState good;
    car->GetState(&good, nullptr);
    const auto damaged = [&](auto change) {
        CarState s = good;
        change(s);
        return s;
    };
    const CarState bad[] = {
        damaged([](CarState& s) { s.num_wheels = 9; }),
        damaged([](CarState& s) { s.num_wheels = -1; }),
        damaged([](CarState& s) { s.num_wheels = std::numeric_limits<s32>::min(); }),
        damaged([](CarState& s) { s.wEngine = NAN; }),
        damaged([](CarState& s) { s.wheels[2].w = std::numeric_limits<float>::infinity(); }),
    };
    for (const CarState& s : bad) {
        EXPECT_FALSE(car->SetState(&s));
        CarState now;
        car->GetState(&now, nullptr);
        // A refused record must leave no trace, so a caller can carry on with the car after
        // SetState returns false.
        EXPECT_EQ(memcmp(&now, &good, sizeof(CarState)), 0);
    }
    EXPECT_FALSE(car->SetState(nullptr));
    // A non-finite value in an entry beyond num_wheels is not read.
    CarState tail = good;
    // Entry 7 lies past the three in use, so this value is harmless where the infinity in entry 2
    // led to a refusal.
    tail.wheels[7].w = NAN;
    EXPECT_TRUE(car->SetState(&tail));
    car->Release();
}

TEST_F(CarTest, WheelIndicesOutsideTheCarGiveNull) {
    PhysCar* car = NewCar();
    for (s32 i : {-1, 8, std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max()})
        EXPECT_EQ(car->GetWheel(i), nullptr) << i;
    EXPECT_EQ(car->GetWheel(7), &car->Wheel(7));
    car->Release();
}

TEST_F(CarTest, SpeedPicksTheLowestGearUnderTheShiftRpm) {
    PhysCar* car = NewCar();
    // The radius has to be set before SetSpeedKmh, which turns road speed into wheel speed by
    // dividing by it: 30 km/h is 8.33 m/s, or 27.8 rad/s at 0.3.
    for (s32 i = 0; i < 4; ++i) {
        car->Wheel(i).SetEnabled(true);
        car->Wheel(i).SetRadius(0.3f);
    }
    // The gear follows directly from the speed instead of stepping up one at a time: going from 10
    // to 20 km/h jumps from 1 to 3. At 400 km/h the choice stays at 6.
    const struct {
        float kmh;
        s32 gear;
    } cases[] = {{0.0f, 1}, {10.0f, 1}, {20.0f, 3}, {30.0f, 4}, {400.0f, 6}};
    for (const auto& c : cases) {
        car->SetSpeedKmh(c.kmh);
        EXPECT_EQ(car->GetGear(), c.gear) << c.kmh;
        EXPECT_NEAR(car->Wheel(0).GetAngularVelocity(), c.kmh * 0.2777778f / 0.3f, 1e-4f);
    }
    car->Release();
}

}  // namespace
}  // namespace tavik
