// The traffic braking model: curve evaluation at and beyond its ends in both
// directions, the measured answers of the brake and approach lookups, and the
// look-ahead interpolation.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "tutorial/trafficbraking.h"

namespace tavik {
namespace {

// Checks the braking model as plain functions of numbers, with no world or vehicles. Tables of
// inputs and expected answers go through curve evaluation first, then through the brake, approach
// and stopping-distance lookups, and last through the look-ahead positions. Between two points the
// answers are linear: on the rising curve, 15 lies halfway from 10 to 20 and gives 7 + 0.5 * (17 -
// 7) = 12. Empty input is expected to raise an assertion and still return a default.
TEST(TrafficBraking, CurvesClampToTheirEndsAndPickTheirSegment) {
    const float up[] = {0, 10, 20};
    const float upY[] = {5, 7, 17};
    // The x values of a descending curve are stored from high to low, so its first point answers
    // for everything at or above 30.
    const float down[] = {30, 20, 10};
    const float downY[] = {1, 2, 4};
    const BrakeCurve rising(3, up, upY, true);
    const BrakeCurve falling(3, down, downY, false);
    struct Case {
        const BrakeCurve* curve;
        float x, y;
    };
    const Case cases[] = {
        {&rising, -5, 5},   {&rising, 0, 5},    {&rising, 5, 6},    {&rising, 10, 7},
        {&rising, 15, 12},  {&rising, 20, 17},  {&rising, 99, 17},  {&falling, 40, 1},
        {&falling, 30, 1},  {&falling, 25, 1.5f}, {&falling, 20, 2}, {&falling, 15, 3},
        {&falling, 10, 4},  {&falling, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.curve->ascending ? "ascending " : "descending ") << c.x);
        EXPECT_FLOAT_EQ(c.curve->Evaluate(c.x), c.y);
    }
    // Equal x values give the first y rather than dividing by zero.
    const float flat[] = {3, 3};
    const float flatY[] = {8, 9};
    EXPECT_EQ(BrakeCurve(2, flat, flatY, true).Evaluate(3), 9.0f);  // at the end: last point
    EXPECT_EQ(BrakeCurve(2, flat, flatY, false).Evaluate(3), 8.0f);

    // A curve with no points reports its count and answers 0 without reading the arrays.
    test::ExpectAssertions expect;
    EXPECT_EQ(BrakeCurve(0, up, upY, true).Evaluate(1), 0.0f);
    EXPECT_TRUE(expect.Saw("count"));
}

TEST(TrafficBraking, BrakeAndApproachAnswersMatchTheMeasuredTables) {
    struct Case {
        const char* name;
        float v, cap, target, distance;
        float brake, approach;
        float tolerance;
    };
    // A -1 in the brake or approach column means that lookup is not checked for the row. A
    // tolerance of 0 asks for the exact value. In the last row the cap of 12 wins over the target
    // of 30.7.
    const Case cases[] = {
        {"10 m from 50: full brake", 50, 100, 0, 10, 1.0f, -1, 1e-4f},
        {"40 m from 30: not yet", 30, 100, 0, 40, 0.0f, -1, 0},
        {"30 m from 80: the distance as a speed", 80, 80, 0, 30, -1, 30.0f, 1e-3f},
        {"10 m from 80: the gentle-brake speed", 80, 80, 0, 10, -1, 11.618f, 2e-3f},
        {"3 m from 50: within the last 5 m", 50, 50, 0, 3, -1, 3.837f, 2e-3f},
        {"target above the speed", 20, 60, 30, 50, 0.0f, 30.0f, 0},
        {"target floored and capped", 10, 12, 30.7f, 50, 0.0f, 12.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.brake >= 0) {
            EXPECT_NEAR(SuggestedBrake(c.v, c.cap, c.target, c.distance), c.brake, c.tolerance);
        }
        if (c.approach >= 0) {
            EXPECT_NEAR(ApproachSpeed(c.v, c.cap, c.target, c.distance), c.approach, c.tolerance);
        }
    }
    // The stopping distances planning uses.
    EXPECT_NEAR(HalfBrakeStoppingDistance(60), 31.5855f, 1e-4f);
    EXPECT_NEAR(HalfBrakeStoppingDistance(30), 7.6916f, 1e-4f);
    // 55 falls midway between two table points, so the expected value is the mean of their
    // distances, about 29.778.
    EXPECT_NEAR(FullBrakeStoppingDistance(55), (24.3665f + 35.1891f) / 2, 1e-4f);

    BrakeCurvesAtDistanceResult curves;
    BrakeCurvesAtDistance(30, curves);
    EXPECT_EQ(curves.speeds[0], 100.0f);
    EXPECT_NEAR(curves.speeds[1], 27.6465f, 1e-3f);
    // The harder levels stop sooner, so their speeds would rise: held just below.
    EXPECT_NEAR(curves.speeds[4], curves.speeds[1] - 0.003f, 1e-4f);
    // Equal neighbours fail too: the speeds have to fall strictly from level to level.
    for (u32 i = 1; i < 5; ++i) EXPECT_LT(curves.speeds[i], curves.speeds[i - 1]);
}

TEST(TrafficBraking, LookAheadInterpolationGivesAFreshWaypoint) {
    TrafficAiState state;
    state.numLookAhead = 3;
    const float distances[] = {0, 10, 30};
    for (u32 i = 0; i < 3; ++i) {
        state.lookAhead[i].distance = distances[i];
        state.lookAhead[i].position = {0, 0, distances[i], 1};
        state.lookAhead[i].lane = RoadLaneId(4);
        state.lookAhead[i].speed = 50;
    }
    // Moves the middle point sideways, so that x and z interpolate differently and a mixed-up axis
    // shows.
    state.lookAhead[1].position.x = 10;
    // 20 is halfway between the points at 10 and 30, so x is (10 + 0) / 2 = 5 and z is 20. The
    // neighbours' speed of 50 and lane 4 must not leak into the result, which keeps its defaults
    // apart from the position.
    const TrafficAiState::Waypoint w = LookAheadAt(state, 20);
    EXPECT_FLOAT_EQ(w.position.x, 5);
    EXPECT_FLOAT_EQ(w.position.z, 20);
    EXPECT_EQ(w.speed, -1.0f);
    EXPECT_EQ(w.distance, -1.0f);
    EXPECT_EQ(w.checkCheckpoint, -1);
    EXPECT_EQ(w.lane, RoadLaneId());
    // Past the last point the position stays at that point and is not extrapolated.
    EXPECT_FLOAT_EQ(LookAheadAt(state, 99).position.z, 30);

    // The entries are still filled in; the count alone must stop them from being read.
    state.numLookAhead = 0;
    test::ExpectAssertions expect;
    EXPECT_EQ(LookAheadAt(state, 5).lane, RoadLaneId());
    EXPECT_TRUE(expect.Saw("count"));
}

}  // namespace
}  // namespace tavik
