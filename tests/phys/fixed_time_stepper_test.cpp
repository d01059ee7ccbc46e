// The fixed time stepper: step counts, the accumulator and the offset over
// frame sequences, quantisation and smoothing, bad frame times and restores.
#include "tavik/phys/fixed_time_stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/harness.h"

namespace tavik {
namespace {

// Runs steps as the physics scene's step function does and keeps what it was
// offered.
struct StepRecorder {
    std::vector<u32> limits;
    std::vector<double> accumulators;
    u32 operator()(double /*time*/, double acc, u32 limit, double step, s32 force) {
        limits.push_back(limit);
        accumulators.push_back(acc);
        u32 steps = force >= 0 ? static_cast<u32>(force) : static_cast<u32>(std::floor(std::fmax(acc, 0.0) / step));
        if (limit != 0 && steps > limit) steps = limit;
        return steps;
    }
};

struct Frame {
    double deltaTime;
    s32 forceSteps;
};

struct StepperCase {
    const char* name;
    std::vector<Frame> frames;
    s32 maxSteps;
    bool adjust;
    double rate;  // ticks per second
    // Expected:
    std::vector<u32> steps;
    std::vector<u32> limits;
    double accumulator;
    double simulatedTime;
    double realTime;
};

TEST(FixedTimeStepper, StepsAccumulatorOffsetAndTimes) {
    const StepperCase cases[] = {
        // A long frame is offered whole but runs 4 steps; the owed rest is dropped.
        {"FourStepCap", {{2.51, -1}}, 4, false, 60, {4}, {4}, 2.51 - 150.0 / 60, 4.0 / 60, 2.51},
        {"ZeroDelta", {{0.025, -1}, {0, -1}}, 4, false, 60, {1, 0}, {4, 4}, 0.025 - 1.0 / 60, 1.0 / 60, 0.025},
        // Forced steps with no frame time leave the accumulator where it was.
        {"ForcedZeroDelta",
         {{0.025, -1}, {0, 3}},
         4,
         false,
         60,
         {1, 3},
         {4, 3},
         0.025 - 1.0 / 60,
         4.0 / 60,
         0.025 + 3.0 / 60},
        {"ForcedPaused", {{0.005, -1}, {0, 0}}, 4, false, 60, {0, 0}, {4, 0}, 0.005, 0, 0.005},
        {"ForcedWithTime", {{0.11, 2}}, 4, false, 60, {2}, {2}, 0.11 - 6.0 / 60, 2.0 / 60, 0.11},
        {"ExactMultiple", {{0.03125, -1}, {0.015625, -1}}, 4, false, 64, {2, 1}, {4, 4}, 0, 3.0 / 64, 0.046875},
        // With no bound of the caller's, a stall costs at most a second of steps.
        {"NoLimitOneSecond", {{10.005, -1}}, 0, false, 60, {60}, {60}, 10.005 - 600.0 / 60, 1.0, 10.005},
        {"AdjustWithoutQuantisation", {{0.02, -1}}, 4, true, 64, {0}, {4}, 0.01, 0, 0.01},
    };
    for (const StepperCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedTimeStepper stepper(1.0 / c.rate, c.maxSteps, 0);
        StepRecorder recorder;
        std::vector<u32> steps;
        for (const Frame& f : c.frames) steps.push_back(stepper.Update(f.deltaTime, recorder, c.adjust, f.forceSteps));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(recorder.limits, c.limits);
        const FixedTimeStepper::Time& t = stepper.m_time;
        EXPECT_NEAR(t.accumulator, c.accumulator, 1e-12);
        EXPECT_GE(t.accumulator, 0);
        EXPECT_EQ(t.interpolationOffset, static_cast<float>(t.accumulator - t.fixedStep));
        EXPECT_NEAR(t.simulatedTime, c.simulatedTime, 1e-12);
        EXPECT_NEAR(t.realTime, c.realTime, 1e-12);
        EXPECT_EQ(t.lastStepTime, c.steps.back() * t.fixedStep);
        u32 total = 0;
        for (u32 s : c.steps) total += s;
        EXPECT_EQ(t.totalSteps, total);
    }
}

TEST(FixedTimeStepper, ExactMultipleLeavesOffsetAtMinusOneStep) {
    FixedTimeStepper stepper(1.0 / 64, 4, 0);
    EXPECT_EQ(stepper.Update(0.046875, StepRecorder{}, false, -1), 3u);
    EXPECT_EQ(stepper.m_time.accumulator, 0.0);
    EXPECT_EQ(stepper.m_time.interpolationOffset, -1.0 / 64);
}

TEST(FixedTimeStepper, QuantisesTwentyMillisecondFramesToSixtieths) {
    FixedTimeStepper stepper(1.0 / 60, 4, 60);
    stepper.SetSmoothing(false);
    StepRecorder recorder;
    const double expected[] = {1, 1, 2, 1, 1};
    for (double sixtieths : expected) {
        const double before = stepper.m_time.realTime;
        stepper.Update(0.02, recorder, true, -1);
        EXPECT_NEAR(stepper.m_time.realTime - before, sixtieths / 60, 1e-12);
        EXPECT_GE(stepper.m_time.quantizeRemainder, -1.0 / 120 - 1e-12);
        EXPECT_LT(stepper.m_time.quantizeRemainder, 1.0 / 120);
    }
    // Every frame time handed out or still held.
    EXPECT_NEAR(stepper.m_time.realTime + stepper.m_time.quantizeRemainder, 0.1, 1e-12);
}

TEST(FixedTimeStepper, SmoothingConservesTime) {
    FixedTimeStepper stepper(1.0 / 300, 100, 0);
    StepRecorder recorder;
    double frames = 0;
    double previousReal = 0;
    double lastTwo[2] = {};
    for (int i = 0; i < 40; ++i) {
        const double dt = i % 2 ? 0.03 : 0.01;
        frames += dt;
        stepper.Update(dt, recorder, true, -1);
        const double effective = stepper.m_time.realTime - previousReal;
        previousReal = stepper.m_time.realTime;
        // The previous delta starts at 0: the first frame pays out half.
        if (i == 0) {
            EXPECT_NEAR(effective, 0.005, 1e-12);
        }
        EXPECT_NEAR(stepper.m_time.realTime + stepper.m_time.smoothingCarry, frames, 1e-12) << i;
        lastTwo[i % 2] = effective;
    }
    // Smoothed times lag: a short frame pays out the long one before it.
    EXPECT_NEAR(lastTwo[0], 0.07 / 3, 5e-4);
    EXPECT_NEAR(lastTwo[1], 0.05 / 3, 5e-4);
}

TEST(FixedTimeStepper, FrameAfterALongFrameIsNotAveraged) {
    FixedTimeStepper stepper(1.0 / 300, 100, 0);
    StepRecorder recorder;
    stepper.Update(0.12, recorder, true, -1);
    const double carry = stepper.m_time.smoothingCarry;
    const double before = stepper.m_time.realTime;
    stepper.Update(0.25, recorder, true, -1);
    EXPECT_NEAR(stepper.m_time.realTime - before, 0.25 + carry, 1e-12);
    EXPECT_EQ(stepper.m_time.smoothingCarry, 0);
}

TEST(FixedTimeStepper, CarryIsPaidOutWhenSmoothingStops) {
    FixedTimeStepper stepper(1.0 / 64, 100, 0);
    StepRecorder recorder;
    EXPECT_EQ(stepper.Update(0.0625, recorder, true, -1), 2u);
    EXPECT_EQ(stepper.m_time.smoothingCarry, 0.03125);
    stepper.SetSmoothing(false);
    EXPECT_EQ(stepper.Update(0, recorder, true, -1), 2u);
    EXPECT_EQ(stepper.m_time.smoothingCarry, 0);
    EXPECT_EQ(stepper.m_time.accumulator, 0);
}

// 300 ticks a second kept up with down to 10 frames a second: a clock run
// fast gets as many more steps a frame, never fewer, and a stall is still
// cut to the limit.
TEST(FixedTimeStepper, AFastClockKeepsUpAtTheLowestFrameRate) {
    struct Case {
        double rate;
        double frame;  // seconds of real time
        u32 steps;
    };
    const Case cases[] = {
        {1.0, 0.1, 30},  {1.1, 0.1, 33}, {1.1, 1.0, 33}, {1.05, 0.1, 31},
        {0.5, 0.1, 15},  {0.5, 1.0, 30}, {0.0, 0.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        FixedTimeStepper stepper(1.0 / 300, 30, 0);
        stepper.SetRate(c.rate);
        StepRecorder recorder;
        // The frame as the caller hands it: scaled by the rate, plus a
        // sliver so rounding never costs a step.
        EXPECT_EQ(stepper.Update(c.frame * c.rate + 1e-9, recorder, false, -1), c.steps);
        EXPECT_LT(stepper.m_time.accumulator, stepper.m_time.fixedStep);
    }
}

TEST(FixedTimeStepper, BadFrameTimesCountAsZeroAndAreLoggedOnce) {
    FixedTimeStepper stepper(1.0 / 60, 4, 0);
    StepRecorder recorder;
    stepper.Update(0.025, recorder, false, -1);
    const FixedTimeStepper::Time before = stepper.m_time;
    test::LogCapture log;
    test::ExpectAssertions asserts;
    for (double bad : {-0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(stepper.Update(bad, recorder, false, -1), 0u) << bad;
        EXPECT_EQ(recorder.accumulators.back(), before.accumulator) << bad;
    }
    EXPECT_EQ(log.Count("counted as 0"), 1);
    // The infinite and the not-a-number time are reported as well.
    EXPECT_EQ(asserts.Count(), 2);
    EXPECT_TRUE(asserts.Saw("deltaTime < std::numeric_limits<float>::infinity()"));
    EXPECT_EQ(stepper.m_time.realTime, before.realTime);
    EXPECT_EQ(stepper.m_time.simulatedTime, before.simulatedTime);
    // A bad time with forced steps runs them as a zero-time forced update.
    EXPECT_EQ(stepper.Update(-1, recorder, false, 2), 2u);
    EXPECT_NEAR(stepper.m_time.accumulator, before.accumulator, 1e-12);
}

TEST(FixedTimeStepper, NonFiniteAccumulatorResets) {
    for (double acc : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        FixedTimeStepper stepper(1.0 / 60, 4, 0);
        test::ExpectAssertions asserts;
        stepper.m_time.accumulator = acc;
        EXPECT_EQ(stepper.Update(0.025, StepRecorder{}, false, -1), 1u);
        EXPECT_NEAR(stepper.m_time.accumulator, 0.025 - 1.0 / 60, 1e-12);
        EXPECT_EQ(asserts.Saw("m_time.accumulator < std::numeric_limits<float>::infinity()"), acc > 0 || acc != acc);
    }
}

TEST(FixedTimeStepper, RefusesAnUnusableFixedStep) {
    for (double step :
         {0.0, -1.0 / 60, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        test::LogCapture log;
        FixedTimeStepper stepper(step, 4, 0);
        EXPECT_EQ(stepper.m_time.fixedStep, FixedTimeStepper::kDefaultFixedStep) << step;
        EXPECT_TRUE(log.Has("Fixed time step")) << step;
        EXPECT_EQ(stepper.Update(0.011, StepRecorder{}, false, -1), 3u);
    }
    test::LogCapture log;
    FixedTimeStepper stepper(1.0 / 60, -3, -60);
    EXPECT_EQ(stepper.m_maxSteps, 0);
    EXPECT_EQ(stepper.m_quantizeRate, 0);
    EXPECT_TRUE(log.Has("Maximum step count -3"));
    EXPECT_TRUE(log.Has("quantisation rate -60"));
}

TEST(FixedTimeStepper, RestoreRewritesTheClock) {
    FixedTimeStepper stepper(1.0 / 60, 4, 60);
    StepRecorder recorder;
    for (int i = 0; i < 5; ++i) stepper.Update(0.021, recorder, true, -1);
    ASSERT_NE(stepper.m_time.smoothingCarry, 0);
    const double realTime = stepper.m_time.realTime;
    ASSERT_TRUE(stepper.Restore(2.0 + 0.4 / 60));
    EXPECT_EQ(stepper.m_time.accumulator, 0);
    EXPECT_EQ(stepper.m_time.quantizeRemainder, 0);
    EXPECT_EQ(stepper.m_time.smoothingCarry, 0);
    EXPECT_EQ(stepper.m_time.simulatedTime, 2.0 + 0.4 / 60);
    EXPECT_EQ(stepper.m_time.totalSteps, 120u);
    EXPECT_EQ(stepper.m_time.realTime, realTime);

    const FixedTimeStepper::Time kept = stepper.m_time;
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12}) {
        test::LogCapture log;
        EXPECT_FALSE(stepper.Restore(bad)) << bad;
        EXPECT_TRUE(log.Has("Restored simulation time")) << bad;
        EXPECT_EQ(stepper.m_time.simulatedTime, kept.simulatedTime);
        EXPECT_EQ(stepper.m_time.totalSteps, kept.totalSteps);
    }
}

}  // namespace
}  // namespace tavik
