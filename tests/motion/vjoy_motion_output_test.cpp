#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "motion/vjoy_motion_output.h"
#include "support/harness.h"
#include "tavik/core/thread/job_pool.h"
#include "thread/support.h"
#include "vjoy/vjoy_standin.h"

namespace tavik {
namespace {

// Motors a test sets, as a converter reports them.
struct FixedConverter {
    // Two slots more than the six axes, so a count of 8 can show what happens to surplus motors.
    float motors[8] = {};
    s32 count = 2;
    s32 converts = 0;
    s32 pauses = 0;
    // Returns a pointer into this object, so a test can change motors between ticks. The object
    // has to outlive the output bound to it.
    const float* Convert(const MotionOutputVehicleData&, double, s32& n) {
        ++converts;
        n = count;
        return motors;
    }
    const float* Pause(double, s32& n) {
        ++pauses;
        n = count;
        return motors;
    }
};

class VJoyOutput : public ::testing::Test {
protected:
    // Leaves device 1 free with only the X and Y axes present. One test also calls this directly
    // to start each of its cases afresh.
    void SetUp() override {
        VJoyStandinReset();
        VJoyStandinDriver& d = VJoyStandin();
        d.enabled = true;
        d.devices[0].status = VJD_STAT_FREE;
        d.devices[0].axes[0] = d.devices[0].axes[1] = true;
    }
    void TearDown() override { VJoyStandinReset(); }

    static VJoyStandinDevice& Device1() { return VJoyStandin().devices[0]; }
    // Maps an index to the report field in the order the motors fill them: 0 to 2 are X, Y and Z,
    // 3 to 5 their rotations.
    static s32 Axis(s32 i) {
        const JOYSTICK_POSITION_V2& p = Device1().last;
        const LONG axes[] = {p.wAxisX, p.wAxisY, p.wAxisZ, p.wAxisXRot, p.wAxisYRot, p.wAxisZRot};
        return axes[i];
    }
};

TEST_F(VJoyOutput, WhenNotEnabledOnlyThePrintedLineAndTheRemovalCallbackHappen) {
    VJoyStandin().enabled = false;
    FixedConverter conv;
    test::LogCapture log;
    // Capturing has to begin before the output exists, since the line is printed during
    // construction.
    testing::internal::CaptureStdout();
    {
        VJoyMotionOutput out(BindMotorConverter(conv));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "VJoy is NOT enabled\n");
        EXPECT_FALSE(out.m_enabled);
        out.Push(MotionOutputVehicleData(), {}, 1.0);
        out.Pause(2.0);
        // Fired while the output is still alive: the logged line shows that the callback is
        // registered even when the driver is disabled.
        VJoyStandinRemoval(true, false);
    }
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Has("VJoy HAS CHANGED: removedtrue first:false"));
    // Counts cannot go below zero, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(conv.converts + conv.pauses, 0);
    EXPECT_EQ(VJoyStandin().acquires + VJoyStandin().relinquishes + Device1().updates, 0);
    EXPECT_EQ(Device1().status, VJD_STAT_FREE);
}

TEST_F(VJoyOutput, ConstructionReportsTheDriverAndTheDevice) {
    VJoyStandinDriver& d = VJoyStandin();
    d.version = 0x219;
    d.manufacturer = L"Maker";
    d.product = L"vJoy Stand-in";
    d.serial = L"2.1.9";
    d.ffb = true;
    d.devices[0].buttons = 8;
    d.devices[0].axes[1] = false;
    // A busy device still counts as enabled: together with device 1 it makes the "enabled:2"
    // expected below.
    d.devices[3].status = VJD_STAT_BUSY;
    for (bool match : {true, false}) {
        d.libraryVersion = 0x219;
        d.driverVersion = match ? 0x219 : 0x218;
        test::LogCapture log;
        testing::internal::CaptureStdout();
        FixedConverter conv;
        VJoyMotionOutput out(BindMotorConverter(conv));
        // The log's lines follow on the standard output.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("VJoy is enabled\n", 0), 0u);
        // The version is logged in decimal here, 0x219 = 537, but as four hex digits in the match
        // line.
        EXPECT_TRUE(log.Has("Version: 537\n Vendor: Maker\nProduct :vJoy Stand-in\nVersion Number:2.1.9"));
        if (match)
            EXPECT_TRUE(log.Has("OK - vJoy Driver and vJoyInterface DLL match. vJoyInterface DLL (version 0219)"));
        else
            EXPECT_TRUE(
                log.Has("Failed\r\nvJoy Driver (version 0218) does not match vJoyInterface DLL (version 0219)"));
        EXPECT_TRUE(log.Has("VJoy is FFB capable:enabled\n maxcnt:16 enabled:2"));
        EXPECT_TRUE(log.Has("vJoy Device 1 capabilities"));
        EXPECT_TRUE(log.Has("Button count\t\t8"));
        EXPECT_TRUE(log.Has("Axis X\t\tYes"));
        EXPECT_TRUE(log.Has("Axis Y\t\tNo"));
        EXPECT_TRUE(log.Has("Acquired: vJoy device number 1."));
    }
    // Each output let its device go.
    EXPECT_EQ(d.relinquishes, 2);
}

TEST_F(VJoyOutput, OnlyAFreeDeviceIsAcquired) {
    struct Case {
        s32 status;
        const char* text;
    };
    const Case cases[] = {
        {0, "vJoy Device 1 is already owned by this feeder"},
        {1, "vJoy Device 1 is free"},
        {2, "vJoy Device 1 is already owned by another feeder\nCannot continue"},
        {3, "vJoy Device 1 is not installed or disabled\nCannot continue"},
        {4, "vJoy Device 1 general error\nCannot continue"},
        {7, "vJoy Device 1 general error\nCannot continue"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        // Clears the counters of the previous case. The status has to be set afterwards, because
        // this call sets it to free.
        SetUp();
        Device1().status = VjdStat(k.status);
        FixedConverter conv;
        test::LogCapture log;
        testing::internal::CaptureStdout();
        {
            VJoyMotionOutput out(BindMotorConverter(conv));
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(log.Has(k.text));
            // A device already owned (status 0) is not acquired a second time, yet it takes
            // updates, as the last check of the loop shows.
            const bool acquired = k.status == 1;
            EXPECT_EQ(log.Has("Acquired: vJoy device number 1."), acquired);
            EXPECT_EQ(log.Has("Failed to acquire vJoy device number 1."), !acquired);
            EXPECT_EQ(VJoyStandin().acquires, acquired ? 1 : 0);
            // Every tick still goes to the driver; only an owned device takes it.
            out.Push(MotionOutputVehicleData(), {}, 1.0);
            EXPECT_EQ(conv.converts, 1);
            EXPECT_EQ(Device1().updates, k.status <= 1 ? 1 : 0);
        }
    }
}

TEST_F(VJoyOutput, MotorValuesBecomeAxisValues) {
    // The range -1 to 1 maps to 1 to 32768 with 0 at 16384, so 0.5 lands halfway up: (16384 +
    // 32768) / 2 = 24576. Values outside are clamped, so -2 gives 1, and NaN gives the centre.
    const std::pair<float, s32> cases[] = {
        {0.0f, 16384}, {-1.0f, 1}, {1.0f, 32768}, {-2.0f, 1}, {2.0f, 32768}, {0.5f, 24576}, {NAN, 16384},
    };
    for (const auto& [m, value] : cases) EXPECT_EQ(VJoyMotionOutput::AxisValue(m), value) << m;
}

TEST_F(VJoyOutput, MotorsFillTheAxesInOrderAndPauseWithoutACallableCentres) {
    FixedConverter conv;
    conv.motors[0] = 1.0f;
    conv.motors[1] = -1.0f;
    testing::internal::CaptureStdout();
    VJoyMotionOutput out(BindMotorConverter(conv));
    testing::internal::GetCapturedStdout();

    out.Push(MotionOutputVehicleData(), {}, 1.0);
    EXPECT_EQ(Device1().last.bDevice, 1);
    EXPECT_EQ(Axis(0), 32768);
    EXPECT_EQ(Axis(1), 1);
    // Axes without a motor report 0, which no motor value can produce, since converted values
    // start at 1.
    for (s32 i = 2; i < 6; ++i) EXPECT_EQ(Axis(i), 0) << i;

    // More motors than axes: the first six.
    conv.count = 8;
    for (float& m : conv.motors) m = 0.0f;
    out.Pause(2.0);
    EXPECT_EQ(conv.pauses, 1);
    for (s32 i = 0; i < 6; ++i) EXPECT_EQ(Axis(i), 16384) << i;
    // The seventh and eighth motors are dropped and do not run on into the slider.
    EXPECT_EQ(Device1().last.wSlider, 0);

    out.m_converter.pause = nullptr;
    // With one motor, axis 1 falls from 16384 back to 0: each report is built anew and keeps
    // nothing of the last one.
    conv.count = 1;
    out.Push(MotionOutputVehicleData(), {}, 3.0);
    EXPECT_EQ(Axis(1), 0);
    // Without a pause callable the output centres all six axes itself, whatever the motor count.
    out.Pause(4.0);
    for (s32 i = 0; i < 6; ++i) EXPECT_EQ(Axis(i), 16384) << i;
    EXPECT_EQ(Device1().updates, 4);
}

TEST_F(VJoyOutput, APushWithoutAConverterIsReportedAndSendsNothing) {
    testing::internal::CaptureStdout();
    VJoyMotionOutput out{MotorConverter()};
    testing::internal::GetCapturedStdout();
    test::ExpectAssertions expect;
    out.Push(MotionOutputVehicleData(), {}, 1.0);
    EXPECT_TRUE(expect.Saw("converter"));
    EXPECT_EQ(Device1().updates, 0);
    // Pausing needs no converter, so it still sends a centred report.
    out.Pause(2.0);
    EXPECT_EQ(Axis(0), 16384);
}

TEST_F(VJoyOutput, Mode6DrivesTheDeviceEveryTickWithTheVehicleEffects) {
    MotionVehicleReadout vehicle;
    vehicle.pose = Mat4({0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    vehicle.speed = 300.0f;
    vehicle.steerAngle = -0.3f;
    MotionOutputVehicleData data;
    data.readout = &vehicle;
    // Gets the same data and times in the same order as the converter behind the output, so
    // anything it carries from tick to tick stays in step.
    Telemetry2Motor_2DOF_KorvoVehicleEffects expected;
    testing::internal::CaptureStdout();
    {
        test::HeapScope scope;
        JobPoolImpl pool(scope);
        MotionOutput* motion = scope.Get().New<MotionOutputImpl>(scope, MotionMode::vJoy_2DOF, pool, false);
        // rfind with position 0 returns 0 only when the text starts with the line; log output may
        // follow it.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("VJoy is enabled\n", 0), 0u);
        EXPECT_EQ(Device1().status, VJD_STAT_OWN);
        s32 n = 0;
        for (s32 tick = 1; tick <= 3; ++tick) {
            // The data holds a pointer to the vehicle, so this change reaches both converters
            // without setting the data again.
            vehicle.linearVelocity.z = 10.0f * float(tick);
            motion->Push(data, {}, tick / 60.0);
            const float* m = expected.Convert(data, tick / 60.0, n);
            EXPECT_EQ(Device1().updates, tick);
            EXPECT_EQ(Axis(0), VJoyMotionOutput::AxisValue(m[0]));
            EXPECT_EQ(Axis(1), VJoyMotionOutput::AxisValue(m[1]));
            EXPECT_EQ(Axis(2), 0);
        }
        motion->Pause(1.0);
        EXPECT_EQ(Axis(1), VJoyMotionOutput::AxisValue(expected.Pause(1.0, n)[1]));
        EXPECT_EQ(Device1().updates, 4);
    }
    EXPECT_EQ(Device1().status, VJD_STAT_FREE);
    EXPECT_EQ(VJoyStandin().relinquishes, 1);
}

}  // namespace
}  // namespace tavik
