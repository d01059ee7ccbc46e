// The engine, clutch and gearbox: the torque curve, the engine torque, the
// shift blend, the automatic gearbox and clutch, the limiter and the stall.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;
using EngineTest = VehicleTest;

// Releases the car at scope end so a failed expectation leaks nothing.
struct CarRef {
    PhysCar* car;
    ~CarRef() { car->Release(); }
    PhysCar* operator->() const { return car; }
};

TEST_F(EngineTest, DefaultCurveInterpolatesAndExtrapolates) {
    CarRef car{NewCar()};
    const struct {
        float rpm, torque;
    } cases[] = {{0.0f, 129.5f},    {1000.0f, 129.5f}, {1500.0f, 175.75f}, {2000.0f, 222.0f},
                 {4000.0f, 370.0f}, {8000.0f, 259.0f}, {9000.0f, 231.25f}, {20000.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(car->CurveTorque(c.rpm), c.torque, 0.01f) << c.rpm;
    // The construction's inertias follow from 370 N·m and ratio 1.
    EXPECT_EQ(car->GetPeakTorque(), 370.0f);
    EXPECT_EQ(car->GetPeakTorqueRpm(), 4000.0f);
    EXPECT_EQ(car->Engine().clutchTorque, 500.0f);
}

TEST_F(EngineTest, CurveEdgesAndRefusedSamples) {
    CarRef car{NewCar()};
    car->SetTorqueSampleCount(0);
    EXPECT_EQ(car->CurveTorque(3000.0f), 0.0f);
    car->SetTorqueSampleCount(1);
    car->SetTorqueSample(0, 3000.0f, 200.0f);
    EXPECT_EQ(car->CurveTorque(100.0f), 200.0f);
    // A negative count is none; more than 32 keeps 32.
    car->SetTorqueSampleCount(-4);
    EXPECT_EQ(car->CurveTorque(3000.0f), 0.0f);
    car->SetTorqueSampleCount(40);
    // Negative and out-of-count indices are refused without a write.
    car->SetTorqueSample(-1, 1.0f, 1.0f);
    car->SetTorqueSample(32, 1.0f, 1.0f);
    car->SetTorqueSampleCount(2);
    car->SetTorqueSample(0, 1000.0f, 100.0f);
    car->SetTorqueSample(1, 1000.0f, 300.0f);  // two samples at one rpm: a step
    car->FinishTorqueCurve();
    EXPECT_EQ(car->GetPeakTorque(), 300.0f);
    EXPECT_EQ(car->CurveTorque(1000.0f), 300.0f);
    EXPECT_EQ(car->CurveTorque(999.0f), 100.0f);
}

TEST_F(EngineTest, EngineTorqueAtThePeak) {
    CarRef car{NewCar()};
    car->SetThrottle(1.0f);
    car->Engine().throttleEffective = 1.0f;
    car->Engine().idleThrottle = 0.01f;
    EXPECT_NEAR(car->EngineTorque(4000.0f, car->CurveTorque(4000.0f)), 370.0f, 0.01f);
    // Overridden: the stored value as it is.
    car->SetTorqueOverrideEnabled(1);
    car->SetTorqueOverride(-12.5f);
    EXPECT_EQ(car->EngineTorque(4000.0f, 370.0f), -12.5f);
    EXPECT_EQ(car->GetTorqueOverride(), -12);
}

TEST_F(EngineTest, GearRatiosMapAndRefuseOutOfRange) {
    CarRef car{NewCar()};
    car->SetGearRatio(0, 3.9f);
    EXPECT_EQ(car->GetGearRatio(0), 3.9f);
    car->SetManualShifting(1);  // no blend: the ratio at once
    car->SetGear(-1);
    EXPECT_EQ(car->CurrentGearRatio(), -3.9f);
    car->SetGearRatio(25, 0.5f);  // forward gear 25, index 26: the last
    EXPECT_EQ(car->GetGearRatio(25), 0.5f);
    car->SetGearRatio(26, 9.0f);  // past the table
    EXPECT_EQ(car->GetGearRatio(26), 0.0f);
    EXPECT_EQ(car->GetGearRatio(1000), 0.0f);
}

// Values that would give the engine or driveline no inertia, or divide by
// a zero ratio, are refused at configuration: everything stays as it was
// and the car steps on with finite speeds.
TEST_F(EngineTest, ConfigurationRefusesZeroTorqueRatiosAndInertia) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*apply)(PhysCar*, float nan);
    } cases[] = {
        {"zero peak torque", [](PhysCar* c, float) { c->SetPeakTorque(0.0f, 4000.0f); }},
        {"peak at 0 rpm", [](PhysCar* c, float) { c->SetPeakTorque(300.0f, 0.0f); }},
        {"NaN peak torque", [](PhysCar* c, float n) { c->SetPeakTorque(n, 4000.0f); }},
        {"zero inertia ratio", [](PhysCar* c, float) { c->SetEngineInertiaRatio(0.0f); }},
        {"negative inertia ratio", [](PhysCar* c, float) { c->SetEngineInertiaRatio(-1.0f); }},
        {"zero final drive", [](PhysCar* c, float) { c->SetFinalDrive(0.0f); }},
        {"NaN final drive", [](PhysCar* c, float n) { c->SetFinalDrive(n); }},
        {"zero first gear", [](PhysCar* c, float) { c->SetGearRatio(1, 0.0f); }},
        {"NaN reverse", [](PhysCar* c, float n) { c->SetGearRatio(0, n); }},
        {"curve without torque",
         [](PhysCar* c, float) {
             c->SetTorqueSampleCount(2);
             c->SetTorqueSample(0, 1000.0f, 0.0f);
             c->SetTorqueSample(1, 5000.0f, 0.0f);
             c->FinishTorqueCurve();
         }},
    };
    for (const auto& c : cases) {
        CarRef car{NewFourWheelCar()};
        const float inertia = car->Engine().engineInertia;
        c.apply(car.car, nan);
        EXPECT_EQ(car->GetPeakTorque(), 370.0f) << c.what;
        EXPECT_EQ(car->GetPeakTorqueRpm(), 4000.0f) << c.what;
        EXPECT_EQ(car->Engine().engineInertia, inertia) << c.what;
        EXPECT_EQ(car->GetEngineInertiaRatio(), 1.0f) << c.what;
        EXPECT_EQ(car->GetFinalDrive(), 5.42f) << c.what;
        EXPECT_EQ(car->GetGearRatio(0), 3.9f) << c.what;
        EXPECT_EQ(car->GetGearRatio(1), 5.2f) << c.what;
        car->SetClutch(0.0f);
        car->SetThrottle(1.0f);
        for (int i = 0; i < 3; ++i) car->Integrate(0.01f, 10);
        EXPECT_TRUE(std::isfinite(car->GetEngineRpm())) << c.what;
        EXPECT_TRUE(std::isfinite(car->Wheel(0).GetAngularVelocity())) << c.what;
    }
}

TEST_F(EngineTest, AutomaticShiftBlendsUntilTheRampDecays) {
    CarRef car{NewCar()};
    car->SetEngineRpm(3000.0f);
    car->SetClutch(0.0f);
    EXPECT_EQ(car->ShiftUp(), 3);  // second gear
    EXPECT_EQ(car->CurrentGearRatio(), 5.2f);
    EXPECT_TRUE(car->IsShifting());
    car->PostStep(1.0f / 12.0f);  // ramp 1 -> 0.5 at 6/s
    EXPECT_NEAR(car->CurrentGearRatio(), 0.5f * 5.2f + 0.5f * 3.9f, 1e-5f);
    car->PostStep(1.0f / 12.0f);
    EXPECT_EQ(car->CurrentGearRatio(), 3.9f);

    // Without the automatic clutch the ramp stays.
    car->SetAutoClutchRate(0.0f);
    car->ShiftUp();
    for (int i = 0; i < 10; ++i) car->PostStep(0.1f);
    EXPECT_EQ(car->CurrentGearRatio(), 3.9f);

    // Manual shifts take effect at once.
    CarRef manual{NewCar()};
    manual->SetManualShifting(1);
    manual->ShiftUp();
    EXPECT_EQ(manual->CurrentGearRatio(), 3.9f);
    EXPECT_EQ(manual->GetClutch(), 1.0f);
}

TEST_F(EngineTest, GearRequestsOutsideTheBoxChangeNothing) {
    CarRef car{NewCar()};
    car->SetGear(6);
    EXPECT_EQ(car->GetGear(), 6);
    EXPECT_EQ(car->ShiftUp(), 7);  // top gear: unchanged index
    EXPECT_EQ(car->GetGear(), 6);
    car->SetGear(7);
    car->SetGear(-2);
    EXPECT_EQ(car->GetGear(), 6);
    car->SetGear(-1);
    EXPECT_EQ(car->ShiftDown(), 0);
    EXPECT_EQ(car->GetGear(), -1);
}

TEST_F(EngineTest, ThresholdUpshiftNeedsMoreThanATenthAbove) {
    CarRef car{NewCar()};
    car->SetClutch(0.0f);
    car->SetAutoClutchRate(0.0f);
    const float dt = 0.03f;
    int ticks = 0;
    while (car->GetGear() == 1 && ticks < 100) {
        car->SetEngineRpm(4000.0f);
        car->PostStep(dt);
        ++ticks;
    }
    EXPECT_EQ(car->GetGear(), 2);
    // More than 0.1 s at 0.03 s a tick: the fourth tick.
    EXPECT_EQ(ticks, 4);

    // Below the down limit: the shift waits for the timers only.
    car->SetEngineRpm(1000.0f);
    ticks = 0;
    while (car->GetGear() == 2 && ticks < 100) {
        car->PostStep(0.125f);
        ++ticks;
    }
    EXPECT_EQ(car->GetGear(), 1);
    EXPECT_EQ(ticks, 4);  // the lock timer of 0.5 s runs out on the fourth
}

TEST_F(EngineTest, AutomaticClutchMovesAtItsRate) {
    CarRef car{NewCar()};
    car->SetClutch(1.0f);
    car->SetThrottle(1.0f);
    const float dt = 1.0f / 60.0f;
    const float rpms[] = {100.0f, 550.0f, 3000.0f, 300.0f, 590.0f};
    for (float rpm : rpms) {
        for (int i = 0; i < 5; ++i) {
            car->SetEngineRpm(rpm);
            const float before = car->GetClutch();
            car->PostStep(dt);
            EXPECT_LE(std::fabs(car->GetClutch() - before), 6.0f * dt + 1e-6f) << rpm;
            EXPECT_GE(car->GetClutch(), 0.0f);
            EXPECT_LE(car->GetClutch(), 1.0f);
        }
    }
}

// Without throttle near standstill the automatic clutch opens, whatever
// the engine's speed: the idle throttle cannot push the car. Drive, or
// speed, lets it close as before.
TEST_F(EngineTest, AutomaticClutchOpensWithoutThrottleAtRest) {
    const float dt = 1.0f / 60.0f;
    struct Case {
        float throttle, speed;  // m/s
        bool opens;
    };
    const Case cases[] = {{0.0f, 0.0f, true}, {0.0f, 2.5f, true}, {0.3f, 0.0f, false}, {0.0f, 4.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throttle + c.speed);
        CarRef car{NewCar()};
        CarBodyState moving{};
        moving.mass = 1100.0f;
        moving.inertia[0] = moving.inertia[3] = moving.inertia[5] = 1000.0f;
        moving.linearVelocity = {0.0f, 0.0f, c.speed};
        car->SetBodyState(&moving);
        car->SetClutch(0.0f);
        for (int i = 0; i < 20; ++i) {
            car->SetThrottle(c.throttle);
            car->SetEngineRpm(3000.0f);
            car->PreStep(dt, 1, {0.0f, 0.0f, 0.0f});  // takes the car's speed
            car->PostStep(dt);
        }
        EXPECT_EQ(car->GetClutch() == 1.0f, c.opens) << car->GetClutch();
    }
}

TEST_F(EngineTest, RevLimiterCutsFuelAndRefusesAZeroPenalty) {
    CarRef car{NewCar()};
    car->SetRevLimiter(6000.0f, 0.0f);  // refused: the penalty stays 0.02
    car->SetRevLimiter(6000.0f, -1.0f);
    car->SetThrottle(1.0f);
    car->SetEngineRpm(7000.0f);
    // Above the limiter the fuel is cut for the penalty, then it returns.
    EXPECT_EQ(car->LimiterFuelFactor(0.01f, 0.0f), 0.0f);
    car->SetEngineRpm(5000.0f);
    EXPECT_NEAR(car->LimiterFuelFactor(0.01f, 0.0f), 0.5f, 1e-5f);
    EXPECT_EQ(car->LimiterFuelFactor(0.01f, 0.0f), 1.0f);
}

TEST_F(EngineTest, StallsBelowTheCutAndRestartsWithTheStarter) {
    CarRef car{NewCar()};
    car->SetEngineRpm(200.0f);
    car->PostStep(0.1f);
    EXPECT_FALSE(car->IsEngineRunning());
    car->SetStarter(1.0f);
    car->SetEngineRpm(600.0f);
    for (int i = 0; i < 8; ++i) car->PostStep(0.125f);
    EXPECT_FALSE(car->IsEngineRunning());  // one second of starter is not enough
    car->PostStep(0.125f);
    EXPECT_TRUE(car->IsEngineRunning());
}

}  // namespace
}  // namespace tavik
