// The shared motion record as a second process sees it: read through a
// mapping of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "motion/motion_rig.h"
#include "motion/shared_memory_motion_output.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/shared_memory.h"
#include "tavik/input/controller_feedback.h"
#include "thread/support.h"

namespace tavik {
namespace {

// A mapping name of this process's own, so parallel runs and the game do
// not meet in one block.
std::string TestMappingName() { return "mervane_motion_test_" + std::to_string(getpid()); }

class SharedMotionRecord : public ::testing::Test {
protected:
    void SetUp() override { m_out = m_scope.Get().New<SharedMemoryMotionOutput>(m_scope, m_name.c_str()); }
    // A second mapping of the block, as another program opens it.
    SharedMemory& Reader() {
        if (!m_reader) m_reader = SharedMemory::New(m_readerScope, m_name.c_str(), MotionSample::kSize);
        return *m_reader;
    }
    MotionSample Read() {
        MotionSample s;
        memset(&s, 0xCD, sizeof(s));
        if (Reader().view) memcpy(&s, Reader().view, sizeof(s));
        return s;
    }

    std::string m_name = TestMappingName();
    test::HeapScope m_scope;
    test::HeapScope m_readerScope;  // unwound first: the reader lets go before the owner
    SharedMemory* m_reader = nullptr;
    SharedMemoryMotionOutput* m_out = nullptr;
    test::MotionRig m_rig;
};

bool IsPausedHeader(const MotionSample& s) {
    MotionSample expected;
    memset(&expected, 0, sizeof(expected));
    expected.size = 224;
    memcpy(expected.tag, "KOv1", 4);
    expected.flags = 0x20;
    expected.xAxis[0] = expected.yAxis[1] = expected.zAxis[2] = 1.0f;
    return memcmp(&s, &expected, sizeof(s)) == 0;
}

TEST_F(SharedMotionRecord, AReaderSeesThePausedHeaderFirstAlsoFromAnotherProcess) {
    EXPECT_TRUE(IsPausedHeader(Read()));
    EXPECT_EXIT(
        {
            test::HeapScope scope;
            SharedMemory* reader = SharedMemory::New(scope, m_name.c_str(), MotionSample::kSize);
            const bool ok = reader && reader->view && IsPausedHeader(*static_cast<const MotionSample*>(reader->view));
            // The child ran the whole test again, its own block made under
            // its own pid: _exit skips the unwind that removes the name.
            scope.Get().Unwind();
            m_readerScope.Get().Unwind();
            m_scope.Get().Unwind();
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SharedMotionRecord, OnePushWritesEveryField) {
    const MotionOutputRaceData race = test::MotionRig::Race();
    const VehicleFeedbackEffects feedback = test::MotionRig::Feedback();
    MotionOutputVehicleData data = m_rig.Data();
    data.race = &race;
    data.feedback = &feedback;
    data.boost = 1.0f;
    data.air = 0.0f;
    m_out->Push(data, {1, 2, 13}, 10.25);

    const MotionSample s = Read();
    EXPECT_EQ(s.size, 224u);
    EXPECT_EQ(s.timeMs, 10250u);
    // Shift light (7000 > 0.9 x 7500), ABS, ESP (1 - traction), both drives, race data.
    EXPECT_EQ(s.flags, 0x01u | 0x02u | 0x04u | 0x08u | 0x10u | 0x40u);
    // The pose turns 90 degrees about y: the world x velocity is the vehicle's z.
    EXPECT_NEAR(s.localLinearVelocity[0], 0.0f, 1e-5f);
    EXPECT_NEAR(s.localLinearVelocity[2], 20.0f, 1e-5f);
    EXPECT_NEAR(s.localLinearVelocity[1], 1.0f, 1e-5f);
    EXPECT_NEAR(s.localAngularVelocity[1], 0.5f, 1e-5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.localLinearAcceleration[i], 0.0f);  // first Push: no step yet
        EXPECT_EQ(s.localAngularAcceleration[i], 0.0f);
    }
    EXPECT_NEAR(s.localCenterOfMass[1], -0.25f, 1e-6f);
    // Camera 3 m in front along world z from the car at (1, 2, 10): the vehicle's -x.
    EXPECT_NEAR(s.localCameraPosition[0], -3.0f, 1e-5f);
    EXPECT_NEAR(s.localCameraPosition[2], 0.0f, 1e-5f);
    EXPECT_NEAR(s.xAxis[2], -1.0f, 1e-6f);
    EXPECT_NEAR(s.zAxis[0], 1.0f, 1e-6f);
    EXPECT_EQ(s.position[0], 1.0f);
    EXPECT_EQ(s.position[2], 10.0f);
    EXPECT_EQ(s.rpm, 7000.0f);
    EXPECT_EQ(s.maxRpm, 7500.0f);
    EXPECT_EQ(s.kmh, 72.0f);
    EXPECT_EQ(s.throttle, 50);
    EXPECT_EQ(s.brake, 100);  // 1.2 clamped
    EXPECT_EQ(s.clutch, 0);
    EXPECT_EQ(s.gear, 3);
    EXPECT_EQ(s.leftGround, u8(GroundType::Grass));         // tarmac front, grass rear
    EXPECT_EQ(s.rightGround, u8(GroundType::RumbleStrip));  // rumble strip front, dirt rear
    EXPECT_EQ(s.racePosition, 1);
    EXPECT_EQ(s.numCompetitors, 1);
    EXPECT_EQ(s.currentLap, 2);
    EXPECT_EQ(s.numLaps, 3);
    EXPECT_EQ(s.downforceReduction, 0);
    EXPECT_EQ(s.rocketBooster, 100);
    EXPECT_EQ(s.currentLapTimeMs, 12346);
    EXPECT_EQ(s.bestLapTimeMs, 40000);
    EXPECT_EQ(s.lastLapTimeMs, 41500);
    EXPECT_EQ(s.timeAfterResumeMs, 0);  // the first Push is the time base
    EXPECT_EQ(s.timeFlyingMs, 0);
    EXPECT_EQ(s.timeSinceLandingMs, 10250);  // never took off
    const u8 skids[4] = {25, 255, 0, 127};   // raw targets on the first Push
    EXPECT_EQ(memcmp(s.skid, skids, 4), 0);
    EXPECT_NEAR(s.wheelBase, 2.5f, 1e-6f);
    EXPECT_NEAR(s.maxSteerAngle, 0.5235988f, 1e-6f);
    EXPECT_EQ(s.steerAngle, 0.1f);
    EXPECT_EQ(s.steerInput, -0.4f);
    EXPECT_EQ(s.smallVibration, 0.25f);
    EXPECT_EQ(s.bigVibration, 0.75f);
    EXPECT_EQ(s.steeringForce, -50);
    EXPECT_EQ(s.steeringDamping, 30);
    EXPECT_EQ(s.steeringSlip, 255);
    EXPECT_EQ(s.steeringBumpy, 50);
    EXPECT_EQ(s.steeringSquareWaveMagnitude, 25);
    EXPECT_EQ(s.steeringSquareWavePeriod, 80);
    EXPECT_EQ(s.reserved[0] | s.reserved[1], 0);
}

TEST_F(SharedMotionRecord, OneRecordPerMillisecondAndARepeatedPauseWritesOnce) {
    m_out->Push(m_rig.Data(), {}, 2.0);
    m_rig.readout.rpm = 100.0f;
    m_out->Push(m_rig.Data(), {}, 2.0004);  // same millisecond
    EXPECT_EQ(Read().rpm, 7000.0f);

    m_out->Pause(3.0);
    MotionSample s = Read();
    EXPECT_EQ(s.timeMs, 3000u);
    EXPECT_EQ(s.flags & 0x20u, 0x20u);
    EXPECT_EQ(s.localLinearVelocity[2], 0.0f);
    EXPECT_EQ(s.throttle, 0);
    EXPECT_EQ(s.rpm, 7000.0f);  // the rest stays
    // A reader's mark survives a second Pause at the same time.
    auto* view = static_cast<MotionSample*>(Reader().view);
    ASSERT_NE(view, nullptr);
    view->rpm = -1.0f;
    m_out->Pause(3.0);
    EXPECT_EQ(view->rpm, -1.0f);
    m_out->Pause(3.5);
    EXPECT_EQ(view->rpm, 7000.0f);
}

TEST_F(SharedMotionRecord, WithoutRaceDataOnlyTheRaceFlagClears) {
    MotionOutputRaceData race;
    race.lap = 4;
    race.bestLapTime = 30.0f;
    MotionOutputVehicleData data = m_rig.Data();
    data.race = &race;
    m_out->Push(data, {}, 1.0);
    data.race = nullptr;
    m_out->Push(data, {}, 1.01);
    const MotionSample s = Read();
    EXPECT_EQ(s.flags & 0x40u, 0u);
    EXPECT_EQ(s.currentLap, 4);
    EXPECT_EQ(s.bestLapTimeMs, 30000);
}

TEST_F(SharedMotionRecord, LaterPushesSmoothTowardsTheStep) {
    m_out->Push(m_rig.Data(), {}, 1.0);
    m_rig.readout.linearVelocity.x = 21.0f;  // +1 m/s over 0.1 s along the vehicle's z
    m_rig.readout.slip[0][0] = 0.0f;
    m_rig.readout.slip[0][1] = 0.0f;
    m_out->Push(m_rig.Data(), {}, 1.1);
    const MotionSample s = Read();
    // rate 1: halfway from 0 to 10 m/s^2; the skid halfway from 25.5 to 0.
    EXPECT_NEAR(s.localLinearAcceleration[2], 5.0f, 1e-3f);
    EXPECT_EQ(s.skid[0], 12);
}

TEST_F(SharedMotionRecord, SteeringForceAndVibrationsAreClamped) {
    VehicleFeedbackEffects feedback;
    feedback.outputs.constantForce = 200.0f;
    feedback.outputs.dirtMagnitude = 0.8f;
    feedback.outputs.surfaceMagnitude = 0.5f;
    MotionOutputVehicleData data = m_rig.Data();
    data.feedback = &feedback;
    m_out->Push(data, {}, 1.0);
    MotionSample s = Read();
    EXPECT_EQ(s.steeringForce, 127);
    EXPECT_EQ(s.bigVibration, 1.0f);
    feedback.outputs.constantForce = -200.0f;
    m_out->Push(data, {}, 1.5);
    EXPECT_EQ(Read().steeringForce, -127);
}

TEST(GroundTypes, SurfacesAndNames) {
    const struct {
        s32 surface;
        GroundType type;
    } cases[] = {{0, GroundType::Unknown},      {1, GroundType::Tarmac},   {2, GroundType::Tarmac},
                 {3, GroundType::Grass},        {4, GroundType::Dirt},     {5, GroundType::Gravel},
                 {7, GroundType::Gravel},       {8, GroundType::Tarmac},   {9, GroundType::Tarmac},
                 {10, GroundType::RumbleStrip}, {11, GroundType::Unknown}, {-1, GroundType::Unknown}};
    for (const auto& c : cases) EXPECT_EQ(GroundTypeFromSurface(c.surface), c.type) << c.surface;
    EXPECT_STREQ(GroundTypeName(GroundType::Tarmac, GroundType::Gravel), "Gravel");
    EXPECT_STREQ(GroundTypeName(GroundType::RumbleStrip, GroundType::Unknown), "RumbleStrip");
    EXPECT_STREQ(GroundTypeName(GroundType::Unknown, GroundType::Unknown), "Unknown");
}

TEST(SharedMotionRecordFailure, AFailedMappingPrintsTheLineAndWritesNothing) {
    // A block too small for the record is refused.
    const std::string name = TestMappingName() + "_small";
    test::HeapScope blockerScope;
    SharedMemory* blocker = SharedMemory::New(blockerScope, name.c_str(), 16);
    ASSERT_TRUE(blocker && blocker->view);
    memset(blocker->view, 0x5A, 16);
    test::HeapScope scope;
    ::testing::internal::CaptureStdout();
    SharedMemoryMotionOutput* out = scope.Get().New<SharedMemoryMotionOutput>(scope, name.c_str());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The block's own log line comes first.
    const std::string line = "\nCould not create file mapping object (22).\n";
    ASSERT_GE(printed.size(), line.size());
    EXPECT_EQ(printed.substr(printed.size() - line.size()), line);
    test::MotionRig rig;
    out->Push(rig.Data(), {}, 1.0);
    out->Pause(2.0);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(static_cast<const u8*>(blocker->view)[i], 0x5A);
}

}  // namespace
}  // namespace tavik
