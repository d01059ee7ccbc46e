// Reading a recording back by time: the search, the interpolation, the lap
// wrap, the inputs in force and the input blend.
#include <cmath>

#include "ai/replay_read.h"
#include "replay_fixture.h"

namespace tavik::test {
namespace {

// Entry n is the start of lap n, so the list needs a filler in front of lap 1.
void SetLapStarts(ReplayState& s, std::initializer_list<float> times) {
    s.m_lapStartTimes.clear();
    for (float t : times) s.m_lapStartTimes.push_back(t);
}

class ReplayReadTest : public ReplayFolderTest {
protected:
    // Fills the state directly, without Begin or files. Each key's x equals its time, so a
    // position read back tells which keys it came from; the fourth key opens lap 2 at lap time
    // 0.5.
    ReplayReadTest() {
        m_state = Recorder().state;
        for (const auto& k : {ReplayKey(1, 1, 1, {1, 0, 0}), ReplayKey(2, 2, 1, {2, 0, 0}), ReplayKey(3, 3, 1, {3, 0, 0}),
                              ReplayKey(4, 0.5f, 2, {4, 0, 0})})
            m_state->m_samples.Push(k);
        for (int i = 1; i <= 3; ++i) m_state->m_inputs.Push(ReplayInput(float(i), float(i), 1, 0.1f * float(i)));
        SetLapStarts(*m_state, {0.0f, 0.0f});
    }
    ReplayState* m_state;
};

TEST_F(ReplayReadTest, SamplesAndInputsByTime) {
    // Position 9 belongs to no key, which tells the vehicle's own state from a recorded one.
    const VehiclePhysicsResult current = ReplayBody({9, 9, 9}, {0, 0, 0});
    struct Case {
        const char* what;
        float time;
        s32 lap;
        float resultTime;  // the sample's time; -1 the vehicle's own state
        float x;
    };
    const Case cases[] = {
        {"before the first: the first", 0.5f, -1, 1.0f, 1.0f},
        {"on a key: factor 1 to it", 2.0f, -1, 2.0f, 2.0f},
        {"across laps: the later unchanged", 3.9f, -1, 4.0f, 4.0f},
        {"past the end: the vehicle", 5.0f, -1, -1.0f, 9.0f},
        {"lap time between two", 2.5f, 1, 2.5f, 2.5f},
        {"lap time on the next lap", 0.1f, 2, 4.0f, 4.0f},
        {"lap time past the last", 0.9f, 2, -1.0f, 9.0f},
    };
    for (const Case& c : cases) {
        // With lap -1 the time counts over the whole recording, otherwise within the given lap.
        // Keys of different laps are not blended: 3.9 lies between x = 3 and x = 4 and gives 4.
        const VehicleSample s = ReadReplaySample(*m_state, c.time, c.lap, current, 0);
        EXPECT_FLOAT_EQ(s.time, c.resultTime) << c.what;
        EXPECT_FLOAT_EQ(s.position.x, c.x) << c.what;
    }

    struct InputCase {
        float time;
        bool found;
        float accel;
    };
    // The record in force is the last one strictly before the time, so 2.0 still gives the 0.1 of
    // the record at 1. A time before them all takes the first; past the last nothing is found.
    const InputCase inputs[] = {{2.0f, true, 0.1f}, {2.5f, true, 0.2f}, {0.5f, true, 0.1f}, {3.5f, false, -1.0f}};
    for (const InputCase& c : inputs) {
        VehicleUserInput in{};
        // No record holds -1, so it must survive a read that finds nothing.
        in.accel.value = -1.0f;
        EXPECT_EQ(ReadReplayInputs(*m_state, c.time, -1, in), c.found) << c.time;
        EXPECT_FLOAT_EQ(in.accel.value, c.accel) << c.time;
    }
}

TEST_F(ReplayReadTest, TimesWrapIntoTheLastLapAndEndOnTinyPeriods) {
    // The last lap runs from 60 to 125, a period of 65: 200 - 65 - 65 = 70, while 100 is before
    // the end and stays. For 1e6 the remainder is 45, which gives 105.
    SetLapStarts(*m_state, {0.0f, 0.0f, 60.0f, 125.0f});
    EXPECT_FLOAT_EQ(WrapReplayTime(*m_state, 200.0f), 70.0f);
    EXPECT_FLOAT_EQ(WrapReplayTime(*m_state, 100.0f), 100.0f);
    EXPECT_NEAR(WrapReplayTime(*m_state, 1e6f), 125.0f - 65.0f + std::fmod(1e6f - 125.0f, 65.0f), 0.1f);
    // A period of 1e-30 s from a file: ends, and stays within the last lap.
    SetLapStarts(*m_state, {0.0f, 1e-30f});
    const float t = WrapReplayTime(*m_state, 5.0f);
    EXPECT_LE(t, 1e-30f);
    m_state->m_lapStartTimes.clear();
    // Without lap starts there is no period to wrap by, and the time comes back unchanged.
    EXPECT_EQ(WrapReplayTime(*m_state, 5.0f), 5.0f);
}

TEST_F(ReplayReadTest, LapsPastSixteenAreFoundByTheirFullNumber) {
    // Seventeen 10-s laps, a keyframe and an input record half-way round
    // each; keyframes keep only four bits of their lap.
    m_state->m_samples.Resize(0);
    // Drops the records from the constructor, which would otherwise be found along with these
    // laps.
    m_state->m_inputs.Resize(0);
    SetLapStarts(*m_state, {0.0f});
    for (s32 lap = 1; lap <= 17; ++lap) {
        const float start = float(lap - 1) * 10.0f;
        m_state->m_lapStartTimes.push_back(start);
        m_state->m_samples.Push(ReplayKey(start + 5.0f, 5.0f, u32(lap), {float(lap), 0, 0}));
        m_state->m_inputs.Push(ReplayInput(start + 5.0f, 5.0f, lap, 0.01f * float(lap)));
        // A time past the last record finds nothing, so this later record is needed for 5.5 s on
        // lap 17 to succeed.
        m_state->m_inputs.Push(ReplayInput(start + 9.0f, 9.0f, lap, 0.0f));
    }
    const VehiclePhysicsResult current = ReplayBody({99, 0, 0}, {0, 0, 0});
    // Laps 16 and 17 are the ones whose four bits, 0 and 1, differ from their number; 17 would be
    // taken for lap 1 by its bits alone.
    for (const s32 lap : {1, 15, 16, 17}) {
        SCOPED_TRACE(lap);
        const VehicleSampleKeyframe2& k = m_state->m_samples[u32(lap - 1)];
        EXPECT_EQ(KeyframeLap(*m_state, k), lap);
        EXPECT_FLOAT_EQ(ReadReplaySample(*m_state, 5.0f, lap, current, 0).position.x, float(lap));
        VehicleUserInput in{};
        ASSERT_TRUE(ReadReplayInputs(*m_state, 5.5f, KeyframeLap(*m_state, k), in));
        EXPECT_FLOAT_EQ(in.accel.value, 0.01f * float(lap));
    }
    // Without lap start times the stored bits are all there is.
    m_state->m_lapStartTimes.clear();
    // Index 16 holds lap 17, and 17 - 16 = 1 is what the four bits keep.
    EXPECT_EQ(KeyframeLap(*m_state, m_state->m_samples[16]), 1);
}

// Halfway, accel is 0.2 + 0.5 x 0.8 = 0.6, and both buttons round 0.5 up to pressed, whichever
// side held them. The menu button stays 0 even at factor 1, where everything else comes from b.
TEST(ReplayLerpTest, BlendsAnaloguesAndRoundsDigitals) {
    VehicleUserInput a{}, b{};
    a.accel.value = 0.2f;
    b.accel.value = 1.0f;
    a.boost.presses = 0;
    b.boost.presses = 1;
    a.reverseCam.presses = 1;
    b.toMenu.presses = 1;  // not blended
    struct Case {
        float f;
        float accel;
        u8 boost, reverseCam;
    };
    const Case cases[] = {{0.0f, 0.2f, 0, 1}, {1.0f, 1.0f, 1, 0}, {0.5f, 0.6f, 1, 1}};
    for (const Case& c : cases) {
        const VehicleUserInput r = LerpVehicleInputs(a, b, c.f);
        EXPECT_FLOAT_EQ(r.accel.value, c.accel) << c.f;
        EXPECT_EQ(r.boost.presses, c.boost) << c.f;
        EXPECT_EQ(r.reverseCam.presses, c.reverseCam) << c.f;
        EXPECT_EQ(r.toMenu.presses, 0) << c.f;
    }
}

}  // namespace
}  // namespace tavik::test
