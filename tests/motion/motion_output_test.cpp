/*
 * Checks how MotionOutputImpl builds, drives and releases the outputs chosen by a mode and a web
 * switch. Push and Pause go to the device output and the web output, and either may be absent.
 * Each test creates the object in a heap scope together with a job pool, and leaving the scope
 * releases everything in reverse order. Some tests look past the interface at the shared memory
 * record or at the converter the vJoy output calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "motion/motion_rig.h"
#include "motion/vjoy_motion_output.h"
#include "support/harness.h"
#include "support/service_journal.h"
#include "tavik/core/shared_memory.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/motion/motion_output.h"
#include "tavik/motion/motion_sample.h"
#include "thread/support.h"

namespace tavik {
namespace {

// A plus line marks a service being made and a minus line its release. MotionOutput is made last
// and released first, so the outputs it uses exist for its whole life.
TEST(MotionOutput, OutputsAreMadeWebFirstAndReleasedInReverse) {
    const struct {
        s32 mode;
        bool withWeb;
        std::vector<std::string> lines;
    } cases[] = {
        {MotionMode::None, false, {"+MotionOutput", "-MotionOutput"}},
        {MotionMode::None, true, {"+MotionOutputWeb", "+MotionOutput", "-MotionOutput", "-MotionOutputWeb"}},
        {MotionMode::SharedMemory,
         true,
         {"+MotionOutputWeb", "+SharedMemoryMotionOutput", "+MotionOutput", "-MotionOutput",
          "-SharedMemoryMotionOutput", "-MotionOutputWeb"}},
        {MotionMode::Motum_SharedMemory, false, {"+MotumOutput", "+MotionOutput", "-MotionOutput", "-MotumOutput"}},
        {MotionMode::ForceSeat, false, {"+ForceSeat", "+MotionOutput", "-MotionOutput", "-ForceSeat"}},
        {MotionMode::vJoy_2DOF,
         true,
         {"+MotionOutputWeb", "+VJoyMotionOutput", "+MotionOutput", "-MotionOutput", "-VJoyMotionOutput",
          "-MotionOutputWeb"}},
    };
    for (const auto& c : cases) {
        // A new journal for each case keeps its lines apart. It is declared outside the inner
        // block because the release lines are written only when that block ends.
        test::ServiceJournal journal;
        ::testing::internal::CaptureStdout();
        {
            test::HeapScope scope;
            JobPoolImpl pool(scope);
            auto* out = scope.Get().New<MotionOutputImpl>(scope, c.mode, pool, c.withWeb);
            EXPECT_EQ(out->GetWebOutput() != nullptr, c.withWeb);
            // The web output does not count here: m_output is empty in mode None even when the web
            // switch is on.
            EXPECT_EQ(out->m_output.Get() != nullptr, c.mode != MotionMode::None);
        }
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(journal.Lines(), c.lines) << c.mode;
    }
}

// With both outputs absent, Push and Pause must simply return.
TEST(MotionOutput, WithoutOutputsEveryCallDoesNothing) {
    test::HeapScope scope;
    JobPoolImpl pool(scope);
    MotionOutput* out = scope.Get().New<MotionOutputImpl>(scope, MotionMode::None, pool, false);
    test::MotionRig rig;
    out->Push(rig.Data(), {}, 1.0);
    out->Pause(2.0);
    EXPECT_EQ(out->GetWebOutput(), nullptr);
}

// The web output depends on its own switch and not on the mode, so it receives both calls although
// no device output exists.
TEST(MotionOutput, AWebPortWithoutAPlatformGivesOnlyTheTelemetry) {
    test::HeapScope scope;
    JobPoolImpl pool(scope);
    MotionOutput* out = scope.Get().New<MotionOutputImpl>(scope, MotionMode::None, pool, true);
    test::MotionRig rig;
    out->Push(rig.Data(), {}, 1.0);
    ASSERT_NE(out->GetWebOutput(), nullptr);
    EXPECT_EQ(out->GetWebOutput()->m_pushes, 1u);
    out->Pause(2.0);
    EXPECT_TRUE(out->GetWebOutput()->m_paused);
}

TEST(MotionOutput, TheDefaultModePublishesTheSharedRecord) {
    test::HeapScope scope;
    JobPoolImpl pool(scope);
    scope.Get().New<MotionOutputImpl>(scope, MotionMode::SharedMemory, pool, false);
    // The reader opens the block by name through its own scope while the writer's scope is still
    // alive, as another process would. The size and tag are there without any Push.
    test::HeapScope readerScope;
    SharedMemory* reader = SharedMemory::New(readerScope, "mervane_motion", MotionSample::kSize);
    ASSERT_TRUE(reader && reader->view);
    const auto* s = static_cast<const MotionSample*>(reader->view);
    EXPECT_EQ(s->size, 224u);
    EXPECT_EQ(memcmp(s->tag, "KOv1", 4), 0);
}

// The vJoy output reaches the converter through an object pointer and plain function pointers. The
// test calls those directly, so the conversion is checked although the driver is not enabled.
TEST(MotionOutput, TheVJoyOutputCallsTheServicesOwnConverter) {
    test::HeapScope scope;
    JobPoolImpl pool(scope);
    ::testing::internal::CaptureStdout();
    auto* out = scope.Get().New<MotionOutputImpl>(scope, MotionMode::vJoy_2DOF, pool, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "VJoy is NOT enabled\n");
    // The cast is valid only because the mode above selects the vJoy output.
    auto* vjoy = static_cast<VJoyMotionOutput*>(out->m_output.Get());
    ASSERT_NE(vjoy, nullptr);
    EXPECT_FALSE(vjoy->m_enabled);
    ASSERT_NE(out->m_converter.Get(), nullptr);
    EXPECT_EQ(vjoy->m_converter.converter, out->m_converter.Get());
    test::MotionRig rig;
    rig.readout.pose = Mat4Identity();
    rig.readout.steerAngle = 0.8f;
    s32 count = 0;
    const float* motors = vjoy->m_converter.convert(vjoy->m_converter.converter, rig.Data(), 1.0, count);
    ASSERT_EQ(count, 2);
    // The steering part is 0.8 * 0.125 = 0.1 and the second part about 0.00094, so the motor is at
    // about 0.10094.
    EXPECT_NEAR(motors[0], 0.8f * 0.125f + 0.75f * 0.5f * 0.5f * 0.004999995f, 1e-6f);
    // Copied out as a value, because the pointer may lead to storage that the pause call below
    // writes again.
    const float first = motors[0];
    motors = vjoy->m_converter.pause(vjoy->m_converter.converter, 2.0, count);
    EXPECT_FLOAT_EQ(motors[0], first * 0.995f);  // the state carried from the Convert
}

// Mode 7 matches no output. The assertion catcher has to exist before the construction that
// triggers it; afterwards m_output is empty but the web output is made and counts the push.
TEST(MotionOutput, AnUnknownModeIsReportedAndTheWebOutputStillWorks) {
    test::HeapScope scope;
    JobPoolImpl pool(scope);
    test::ExpectAssertions expect;
    MotionOutputImpl* out = scope.Get().New<MotionOutputImpl>(scope, 7, pool, true);
    EXPECT_TRUE(expect.Saw("false"));
    EXPECT_EQ(out->m_output.Get(), nullptr);
    ASSERT_NE(out->GetWebOutput(), nullptr);
    test::MotionRig rig;
    out->Push(rig.Data(), {}, 1.0);
    EXPECT_EQ(out->GetWebOutput()->m_pushes, 1u);
}

}  // namespace
}  // namespace tavik
