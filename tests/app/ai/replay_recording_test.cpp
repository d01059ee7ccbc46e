// Recording: quantisation, the lap bookkeeping, input deduplication and the
// keyframe thinning.
#include <cmath>

#include "replay_fixture.h"
#include "tavik/core/math/quat.h"

namespace tavik::test {
namespace {

// Values out of range stop at 32767 on either side, and NaN or infinity become 0. The fraction is
// cut off, not rounded: full range is 277.78 m/s, so 10 m/s is 1179.6 steps and stored as 1179.
TEST(ReplayRecordTest, QuantisationClampsAndDropsNonFiniteValues) {
    struct Case {
        float v, scale;
        s16 q;
    };
    const Case cases[] = {
        {300.0f, kReplayVelocityScale, 32767},  {-300.0f, kReplayVelocityScale, -32767},
        {NAN, kReplayVelocityScale, 0},         {INFINITY, kReplayAngularScale, 0},
        {10.0f, kReplayVelocityScale, 1179},    {-1.0f, kReplayAngularScale, -1877},
    };
    for (const Case& c : cases) EXPECT_EQ(QuantizeReplayValue(c.v, c.scale), c.q) << c.v;
    const s16 top[3] = {32767, 0, 0};
    EXPECT_NEAR(DecodeReplayVelocity(top).x, 277.78f, 0.01f);

    // (0, 0, 0, -1): the dropped component is w, the others 0.5 x 1023 -> 512.
    const u32 packed = CompressQuaternion({0.0f, 0.0f, 0.0f, -1.0f});
    // The top two bits name the component left out, 3 for w; the other three fill ten bits each
    // below them.
    EXPECT_EQ(packed >> 30, 3u);
    for (u32 f = 0; f < 3; ++f) EXPECT_EQ((packed >> (10 * f)) & 0x3FFu, 512u);
    const TVec4<float> q = DecompressQuaternion(packed);
    // Only the size of w is compared, since q and -q are the same rotation and the sign need not
    // survive.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
}

TEST(ReplayRecordTest, PackedKeyframesKeepTheTransformsRotation) {
    // A quarter turn about up: forward (row 2) points along +x.
    VehiclePhysicsResult r = ReplayBody({1, 2, 3}, {0, 0, 0});
    // Rows 0 and 2 have to turn together to stay a rotation; row 1, up, keeps its identity value.
    r.transform[0] = {0, 0, -1, 0};
    r.transform[2] = {1, 0, 0, 0};
    const VehicleSample s = UnpackKeyframe(PackKeyframe(r, VehicleSampleGameplay(), 1.0f, 1.0f, 17));
    const Mat4 back = Mat4::FromQuat(s.rotation);
    EXPECT_NEAR(back[2].x, 1.0f, 0.01f);
    EXPECT_NEAR(back[0].z, -1.0f, 0.01f);
    // The lap is cut to four bits: 17 becomes 1.
    EXPECT_EQ(PackKeyframe(r, VehicleSampleGameplay(), 1.0f, 1.0f, 17).lap, 1u);
}

class ReplayRecorderTest : public ReplayFolderTest {};

// Follows the recorder's bookkeeping: nothing is stored until Begin opens lap 1, and from then on
// the lap start table has one entry per lap number.
TEST_F(ReplayRecorderTest, BeginStartsLapOneAndWritesBeforeItAreDropped) {
    VehicleReplay& rec = Recorder();
    VehicleUserInput in{};
    rec.WriteSample(0.5f, ReplayBody({0, 0, 0}, {1, 0, 0}), VehicleSampleGameplay());
    rec.WriteInputs(0.5f, in);
    EXPECT_EQ(rec.state->m_samples.Count(), 0u);
    EXPECT_EQ(rec.state->m_inputs.Count(), 0u);

    rec.Begin();
    ReplayState& s = *rec.state;
    ASSERT_EQ(s.m_lapStartTimes.size(), 2u);
    EXPECT_EQ(s.m_lapStartTimes[0], 0.0f);
    EXPECT_EQ(s.m_lapStartTimes[1], 0.0f);
    EXPECT_EQ(s.lap, 1);
    EXPECT_EQ(s.lapFirstSample, -1);
    rec.WriteSample(0.25f, ReplayBody({0, 0, 0}, {1, 0, 0}), VehicleSampleGameplay());
    EXPECT_EQ(s.m_samples[0].lapTime, 0.25f);

    rec.FinishLap(5.0f, 1);  // not above the current lap
    EXPECT_EQ(s.m_lapStartTimes.size(), 2u);
    // Laps 2 and 3 both get 5.0, so the table can still be indexed by lap number although lap 2
    // was never driven.
    rec.FinishLap(5.0f, 3);  // a skipped lap starts at the same time
    ASSERT_EQ(s.m_lapStartTimes.size(), 4u);
    EXPECT_EQ(s.m_lapStartTimes[2], 5.0f);
    EXPECT_EQ(s.m_lapStartTimes[3], 5.0f);
    EXPECT_EQ(s.lap, 3);
}

// A block equal to the last one is dropped only within a lap, so each lap that is written to has a
// record of its own to start from.
TEST_F(ReplayRecorderTest, IdenticalInputsAreStoredOncePerLap) {
    VehicleReplay& rec = Recorder();
    rec.Begin();
    VehicleUserInput in{};
    in.accel.value = 1.0f;
    rec.WriteInputs(0.1f, in);
    rec.WriteInputs(0.2f, in);
    EXPECT_EQ(rec.state->m_inputs.Count(), 1u);
    rec.FinishLap(0.25f, 2);
    rec.WriteInputs(0.3f, in);  // same block, new lap
    ASSERT_EQ(rec.state->m_inputs.Count(), 2u);
    EXPECT_EQ(rec.state->m_inputs[1].lap, 2);
    // Lap time counts from the new lap's start: 0.3 - 0.25 = 0.05.
    EXPECT_FLOAT_EQ(rec.state->m_inputs[1].lapTime, 0.05f);
    in.steer.value = 0.5f;
    rec.WriteInputs(0.4f, in);
    EXPECT_EQ(rec.state->m_inputs.Count(), 3u);
    EXPECT_EQ(rec.state->m_inputs[2].one, 1.0f);
}

// Positions that agree with a constant velocity can be rebuilt by interpolation, so 121 samples
// over two seconds shrink to roughly one per 1/6 s, about 12.
TEST_F(ReplayRecorderTest, SteadyDrivingKeepsAKeyframePerSixthOfASecondAndEachLapsFirst) {
    VehicleReplay& rec = Recorder();
    rec.Begin();
    const float dt = 1.0f / 60.0f;
    const float speed = 20.0f;
    for (int i = 0; i <= 120; ++i) {
        const float t = float(i) * dt;
        // The lap must change before the sample of the same time is written, or that sample would
        // still count for lap 1 and the first key of lap 2 would come one step later.
        if (i == 60) rec.FinishLap(t, 2);
        rec.WriteSample(t, ReplayBody({speed * t, 0, 0}, {speed, 0, 0}), VehicleSampleGameplay());
    }
    const ReplayState& s = *rec.state;
    const u32 n = s.m_samples.Count();
    // Two seconds at one per 1/6 s, the lap's first and the newest not yet thinned.
    EXPECT_GE(n, 10u);
    EXPECT_LE(n, 20u);
    bool sawLapTwoStart = false;
    for (u32 i = 1; i < n; ++i) {
        const VehicleSampleKeyframe2& a = s.m_samples[i - 1];
        const VehicleSampleKeyframe2& b = s.m_samples[i];
        if (a.lap != b.lap) {
            sawLapTwoStart = true;
            EXPECT_FLOAT_EQ(b.time, 60 * dt);
            // Lap time starts again here, so the gap between the two keys says nothing about the
            // thinning.
            continue;
        }
        // Samples come only every 1/60 s, so a gap may exceed 1/6 s by up to one step.
        EXPECT_LE(b.lapTime - a.lapTime, 0.16666667f + dt) << i;
    }
    EXPECT_TRUE(sawLapTwoStart);

    // A turn is not reproduced by the straight interpolation: kept densely.
    VehicleReplay& turn = Recorder("turn__");
    turn.Begin();
    for (int i = 0; i <= 30; ++i) {
        const float t = float(i) * dt;
        // Half a second at 3 radians a second on a 20 m circle, an arc of 1.5 radians. At the
        // steady spacing about four keys would be left, so more than 12 shows that the curve held
        // the thinning back.
        const float a = t * 3.0f;
        turn.WriteSample(t, ReplayBody({20 * std::sin(a), 0, 20 * std::cos(a)}, {0, 0, 0}), VehicleSampleGameplay());
    }
    EXPECT_GT(turn.state->m_samples.Count(), 12u);
}

}  // namespace
}  // namespace tavik::test
