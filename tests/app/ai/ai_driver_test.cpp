// The ghost driver on a test-filled pack and the road follower on the square
// fixture track and a test-filled replay grid.
#include <cmath>

#include "ai/ai_controller.h"
#include "app/gameplay/track_fixture.h"
#include "replay_fixture.h"

namespace tavik::test {
namespace {

// Builds a body at p with zero velocity and an orientation given by its axes: transform[0] is
// right, [1] up and [2] forward. Right is the cross product of the other two, so up and fwd should
// be perpendicular unit vectors, or the basis is skewed.
VehiclePhysicsResult AiBody(const TVec3<float>& p, const TVec4<float>& fwd, const TVec4<float>& up, s32 wheels) {
    VehiclePhysicsResult r = ReplayBody(p, {0, 0, 0});
    r.transform[1] = up;
    r.transform[2] = fwd;
    const TVec4<float> right = Cross(up, fwd);
    r.transform[0] = right;
    r.wheelsOnGround = wheels;
    return r;
}

// The pack is made from an empty file list, so nothing is loaded and the tests push samples and
// inputs into its state themselves. The track and the active flag are set by hand for the same
// reason.
class GhostDriverTest : public ReplayFolderTest {
protected:
    GhostDriverTest() {
        m_pack = m_heap.Get().New<VehicleReplayPack>(m_heap.Get(), ArrayView<const char* const>(), m_folder.c_str());
        m_pack->m_replay->track = &m_square.Spatial();
        m_pack->m_replay->state->active = true;
    }
    // Makes a fresh driver on the shared pack; its cursors start at -1, while samples added
    // earlier stay in place.
    AiController2 Driver(s32 mode = 0) {
        bool err = false;
        const char* name = "a";
        return AiController2(m_pack, ArrayView<const char* const>(&name, 1), mode, err);
    }
    ReplayState& State() { return *m_pack->m_replay->state; }
    // Appends straight to the sorted list without sorting, so the order of the calls is the order
    // in which the driver meets the keyframes.
    void AddKey(const TVec3<float>& p, float location, float timeLeft = 100.0f) {
        VehicleSampleKeyframe2 k = ReplayKey(1, 1, 1, p);
        k.location = location;
        k.timeLeft = timeLeft;
        State().m_sortedSamples.push_back(k);
    }

    // The pack's replay keeps a pointer to this track's spatial data, so the track has to live as
    // long as the driver is used.
    SquareTrack m_square;
    VehicleReplayPack* m_pack;
};

// A race's drivers draw their timers from the race's generator alone: the
// same seed gives the same times, whichever thread steps them.
TEST_F(GhostDriverTest, TimersDrawFromTheRacesGeneratorAlone) {
    // Each row gives the range of the first event time and of the one after ResetTimers. Mode 0,
    // for example, starts anywhere in 0 to 60 and then draws from 15 to 60, while mode -1 always
    // resets to exactly 15.
    const struct {
        s32 mode;
        float firstMin, firstMax, nextMin, nextMax;
    } cases[] = {{1, 80.0f, 100.0f, 45.0f, 60.0f}, {0, 0.0f, 60.0f, 15.0f, 60.0f}, {-1, 0.0f, 15.0f, 15.0f, 15.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A copy of the generator's whole state. Comparing two mt19937 objects compares their
        // states, so even one stray draw would show up further down.
        const std::mt19937 thread = GetThreadRandom();
        // Equal seeds in separate generators: the twin must get the same times without sharing any
        // state.
        std::mt19937 race(7), again(7);
        bool err = false;
        const char* name = "a";
        AiController2 d(m_pack, ArrayView<const char* const>(&name, 1), c.mode, err, &race);
        AiController2 twin(m_pack, ArrayView<const char* const>(&name, 1), c.mode, err, &again);
        const float first = d.m_eventTime;
        EXPECT_EQ(twin.m_eventTime, first);
        EXPECT_GE(first, c.firstMin);
        EXPECT_LE(first, c.firstMax);

        // A value below every row's minimum, so a ResetTimers that left the time alone would fail
        // the range checks.
        d.m_eventTime = twin.m_eventTime = -1.0f;
        d.ResetTimers();
        twin.ResetTimers();
        EXPECT_EQ(twin.m_eventTime, d.m_eventTime);
        EXPECT_GE(d.m_eventTime, c.nextMin);
        EXPECT_LE(d.m_eventTime, c.nextMax);
        EXPECT_TRUE(GetThreadRandom() == thread) << "a driver drew from the thread's generator";

        // Seeded again, the driver starts as it was built.
        d.m_keyframeCursor = d.m_inputCursor = 5;
        // Cursors and stuck time are dirtied first, so that Restart has something to undo.
        d.m_stuckTime = 2.0f;
        // The earlier draws have advanced the generator. Without a new seed Restart would draw
        // another time than the first.
        race.seed(7);
        d.Restart();
        EXPECT_EQ(d.m_eventTime, first);
        EXPECT_EQ(d.m_keyframeCursor, -1);
        EXPECT_EQ(d.m_inputCursor, -1);
        EXPECT_EQ(d.m_stuckTime, 0.0f);
    }
}

// With ready at 0 both calls return false and leave the timers alone, even though ApplyToSim is
// given a step of 0.1.
TEST_F(GhostDriverTest, NothingMovesWhileThePackIsNotReady) {
    m_pack->m_replay->ready = 0;
    AiController2 d = Driver();
    const float event = d.m_eventTime;
    VehiclePhysicsResult body = ReplayBody({30, 0, 0}, {0, 0, 0});
    VehicleSampleGameplay block;
    VehicleUserInput in{};
    EXPECT_FALSE(d.ApplyToSim(body, block, 0, 0.1f, true, true));
    EXPECT_FALSE(d.ReadInputs({30, 0, 0}, in, 0.0f));
    EXPECT_EQ(d.m_boostTime, -1.0f);
    EXPECT_EQ(d.m_eventTime, event);
    EXPECT_EQ(d.m_keyframeCursor, -1);
    EXPECT_EQ(d.m_inputCursor, -1);
}

TEST_F(GhostDriverTest, StuckDriversPressResetAfterThreeSeconds) {
    struct Case {
        float stuck;
        u8 reset;
        float after;
    };
    // Exactly 3.0 is not yet over the limit. 3.05 presses reset and keeps counting, while 3.2
    // presses it and also clears the timer, so the button is held for a short while before the
    // count starts again.
    const Case cases[] = {{3.0f, 0, 3.0f}, {3.05f, 1, 3.05f}, {3.2f, 1, 0.0f}};
    for (const Case& c : cases) {
        AiController2 d = Driver();
        d.m_stuckTime = c.stuck;
        VehicleUserInput in{};
        // Pressed beforehand, so the first row proves that ReadInputs also releases the button
        // when the driver is not stuck.
        in.reset.presses = 1;
        d.ReadInputs({30, 0, 0}, in, 0.0f);
        EXPECT_EQ(in.reset.presses, c.reset) << c.stuck;
        EXPECT_FLOAT_EQ(d.m_stuckTime, c.after) << c.stuck;
        // A reset press also sets the progress time to 1; otherwise it stays at 0.
        EXPECT_EQ(d.m_progressTime, c.reset ? 1.0f : 0.0f) << c.stuck;
    }
}

TEST_F(GhostDriverTest, TargetsBeyondAHundredUnitsMoveTheCursorInstead) {
    struct Case {
        float z;
        bool applied;
    };
    // The limit itself still counts as in reach: 100.0 moves the body, 100.1 does not.
    for (const Case c : {Case{100.0f, true}, Case{100.1f, false}}) {
        State().m_sortedSamples.clear();
        // A nearer keyframe far along the track loses to the far one on the line.
        AddKey({30, 0, 40}, 100.6f);
        // This keyframe is 100 units or more from the car while the other is 40 away, yet it has
        // to be chosen, because its track location of 0.6 fits the car and 100.6 does not.
        AddKey({30, 0, c.z}, 0.6f);
        AiController2 d = Driver();
        VehiclePhysicsResult body = ReplayBody({30, 0, 0}, {0, 0, 0});
        VehicleSampleGameplay block;
        EXPECT_EQ(d.ApplyToSim(body, block, 0, 0.1f, false, false), c.applied) << c.z;
        EXPECT_EQ(d.m_keyframeCursor, c.applied ? 1 : 0) << c.z;  // 1 + 200 wraps to 0
        if (c.applied) {
            EXPECT_FLOAT_EQ(body.transform[3].z, c.z);
        }
        // A target was found in both cases; only the distance decides whether it is applied.
        EXPECT_EQ(d.m_target.w, 1.0f);
    }
}

TEST_F(GhostDriverTest, ACursorNearTheEndWrapsToTheStart) {
    for (int i = 0; i < 300; ++i) AddKey({30, 500, 0}, 0.6f);  // all beyond 50 units
    AiController2 d = Driver();
    // Nothing is in reach, so the cursor jumps by 200: 250 + 200 = 450 lies past the 300 keyframes
    // and becomes 0.
    d.m_keyframeCursor = 250;
    VehiclePhysicsResult body = ReplayBody({30, 0, 0}, {0, 0, 0});
    VehicleSampleGameplay block;
    EXPECT_FALSE(d.ApplyToSim(body, block, 0, 0.1f, false, false));
    EXPECT_EQ(d.m_keyframeCursor, 0);
    // No keyframe qualified, so the target is still at infinity.
    EXPECT_TRUE(std::isinf(d.m_target.x));
    // A step without a target adds its 0.1 to the stuck time.
    EXPECT_FLOAT_EQ(d.m_stuckTime, 0.1f);
}

TEST_F(GhostDriverTest, PastTheLastKeyframeTheSearchGoesOnFromTheFirst) {
    // Keyframe 0 starts the next lap where the car is; the rest end this lap.
    AddKey({30, 0, 0}, 0.6f);
    // All of these lie 40 units from the car but about a hundred further along the track, so they
    // must lose to keyframe 0.
    for (int i = 1; i < 300; ++i) AddKey({30, 0, 40}, 100.6f);
    AiController2 d = Driver();
    // The last valid index of the 300, so a search that stopped at the end of the list could not
    // reach keyframe 0.
    d.m_keyframeCursor = 299;
    VehiclePhysicsResult body = ReplayBody({30, 0, 0}, {0, 0, 0});
    VehicleSampleGameplay block;
    EXPECT_TRUE(d.ApplyToSim(body, block, 0, 0.1f, false, false));
    EXPECT_EQ(d.m_keyframeCursor, 0);
    // A z of 0 belongs to keyframe 0; any other choice would have put the body at 40.
    EXPECT_FLOAT_EQ(body.transform[3].z, 0.0f);
}

// The recording brakes fully at speed 20 with a throttle of 0.2. A car at 9 drops the brake and
// gets 0.5 throttle; a car at 12 replays the recorded values unchanged.
TEST_F(GhostDriverTest, BrakingIsReleasedWhenTheRecordingWasMuchFaster) {
    VehicleInputs2 r = ReplayInput(1, 1, 1, 0.2f);
    r.brake = 1.0f;
    r.location = 0.6f;
    r.position = {30, 0, 0};
    r.speed = 20.0f;
    State().m_sortedInputs.push_back(r);
    struct Case {
        float speed, brake, accel;
    };
    for (const Case c : {Case{9.0f, 0.0f, 0.5f}, Case{12.0f, 1.0f, 0.2f}}) {
        AiController2 d = Driver();
        VehicleUserInput in{};
        EXPECT_TRUE(d.ReadInputs({30, 0, 0}, in, c.speed));
        EXPECT_EQ(in.brake.value, c.brake) << c.speed;
        EXPECT_EQ(in.accel.value, c.accel) << c.speed;
        EXPECT_EQ(d.m_inputCursor, 0);
    }
}

// No replay is listed, so the inputs come from the track alone.
TEST(AiSplineTest, UprightAirborneAndBackwardsInputs) {
    SquareTrack square;
    HeapScope heap;
    AiController ai(heap.Get(), {-20900, -4080, -29320}, {15040, 14700, 1840});
    ai.SetTrackSpatial(&square.Spatial());
    const TVec4<float> up{0, 1, 0, 0}, fwd{1, 0, 0, 0}, back{-1, 0, 0, 0};
    struct Case {
        const char* what;
        VehiclePhysicsResult body;
        float accel, steer, steerV, auxH;
        u8 boost, downforce;
    };
    // Driving backwards halves the throttle and steers fully. In the air, throttle and steer are 0
    // and the tilt of the up vector feeds steer_v and aux_h. The rolled up vector (0, 0.8, 0.6)
    // keeps unit length, as 0.64 + 0.36 = 1.
    const Case cases[] = {
        {"upright along the track", AiBody({100, 0, 0}, fwd, up, 4), 1.0f, 0.0f, 0.0f, 0.0f, 1, 1},
        {"backwards", AiBody({100, 0, 0}, back, up, 4), 0.5f, 1.0f, 0.0f, 0.0f, 0, 0},
        {"airborne upright", AiBody({100, 0, 0}, fwd, up, 0), 0.0f, 0.0f, -1.0f, 0.0f, 0, 0},
        {"airborne rolled", AiBody({100, 0, 0}, fwd, {0, 0.8f, 0.6f, 0}, 0), 0.0f, 0.0f, -0.9f, 0.1f, 0, 0},
    };
    for (const Case& c : cases) {
        VehicleUserInput in{};
        // Both buttons start pressed, so the zeros in the table show that GetInputs releases them.
        in.boost.presses = 1;
        in.downforce.presses = 1;
        ai.GetInputs(GameVehicleId(1), c.body, in);
        EXPECT_NEAR(in.accel.value, c.accel, 1e-4f) << c.what;
        EXPECT_NEAR(in.steer.value, c.steer, 1e-4f) << c.what;
        EXPECT_NEAR(in.steer_v.value, c.steerV, 1e-4f) << c.what;
        EXPECT_NEAR(in.aux_h.value, c.auxH, 1e-4f) << c.what;
        EXPECT_EQ(in.boost.presses, c.boost) << c.what;
        EXPECT_EQ(in.downforce.presses, c.downforce) << c.what;
    }
}

// Two identical replays and a grid filled by hand, which lets a test decide exactly which segments
// a search can see.
class AiReplayPathTest : public ::testing::Test {
protected:
    AiReplayPathTest() {
        // Keyframes 10 m apart along x at 10 m/s, one second apart.
        for (int i = 0; i < 4; ++i)
            for (ReplayState* s : {&m_a, &m_b}) s->m_samples.Push(ReplayKey(float(i), float(i), 1, {10.0f * float(i), 0, 0}, {10, 0, 0}));
        for (ReplayState* s : {&m_a, &m_b}) {
            s->m_lapStartTimes.push_back(0.0f);
            s->m_lapStartTimes.push_back(0.0f);
            s->active = true;
        }
        // The order sets the indices used in segments: 0 is m_a and 1 is m_b.
        m_ai.m_replayDatabase->m_replays.push_back(&m_a);
        m_ai.m_replayDatabase->m_replays.push_back(&m_b);
    }
    // Files the segment under the cell that contains p, whether or not the segment passes through
    // it. A segment is a replay index followed by the keyframe it starts at.
    void List(const TVec3<float>& p, ReplayDatabase::ReplaySegment s) {
        ReplayDatabase& db = *m_ai.m_replayDatabase;
        s64 x, y, z;
        db.BaseCell(p, x, y, z);
        db.m_cells[ReplayDatabase::CellKey(x, y, z)].push_back(s);
    }
    // The state of vehicle 1, the id passed to GetInputs throughout this fixture.
    AiControllerState::VehicleState& Vehicle() { return m_ai.m_state->m_vehicles[1]; }

    HeapScope m_heap;
    AiController m_ai{m_heap.Get(), {-20900, -4080, -29320}, {15040, 14700, 1840}};
    ReplayState m_a, m_b;
};

TEST_F(AiReplayPathTest, FindClosestMeasuresEachSegmentOnceAndBreaksTiesByIndex) {
    AiControllerState::VehicleState v;
    ReplayKeyframeIterator cur, end;
    // An empty grid gives false and leaves no replay in the vehicle state.
    EXPECT_FALSE(m_ai.m_replayDatabase->FindClosest({5, 0, 0}, cur, end, v));
    EXPECT_EQ(v.replay, nullptr);
    // Replay 1 listed first, then the same segment of replay 0 twice, and one
    // beyond the replay's keyframes.
    List({5, 0, 0}, {1, 0});
    // Same distance as replay 1 but listed after it, so a win for m_a must come from the lower
    // index and not from the order in the cell.
    List({5, 0, 0}, {0, 0});
    List({40, 0, 0}, {0, 0});
    List({5, 0, 0}, {0, 3});
    // The returned range runs from the found segment's first keyframe, 0, to the replay's keyframe
    // count, 4.
    ASSERT_TRUE(m_ai.m_replayDatabase->FindClosest({5, 0, 1}, cur, end, v));
    EXPECT_EQ(v.replay, &m_a);
    EXPECT_EQ(cur.index, 0u);
    EXPECT_EQ(end.index, 4u);
    EXPECT_EQ(cur.replay, &m_a);
}

TEST_F(AiReplayPathTest, PathsAdvancePastNineTenthsAndDropBeyondAHundredUnits) {
    const TVec4<float> up{0, 1, 0, 0}, fwd{1, 0, 0, 0};
    struct Case {
        TVec3<float> p;
        u32 index;  // segment start after the call
        bool kept;
    };
    // Segment 0 runs from x = 0 to 10, so x = 9 is a fraction of 0.9 and stays, while 9.01 gives
    // 0.901 and moves on to index 1.
    const Case cases[] = {
        {{9.0f, 0, 0}, 0, true},      // fraction 0.9
        {{9.01f, 0, 0}, 1, true},     // just past it
        {{5.0f, 0, 100.0f}, 0, true}, // 100 units from the sampled position
        {{5.0f, 0, 100.5f}, 0, false},
    };
    for (const Case& c : cases) {
        // Cells and vehicle states both carry over between calls; a path kept from the previous
        // row would hide the search.
        m_ai.m_replayDatabase->m_cells.clear();
        m_ai.m_state->m_vehicles.clear();
        List(c.p, {0, 0});
        VehicleUserInput in{};
        m_ai.GetInputs(GameVehicleId(1), AiBody(c.p, fwd, up, 4), in);
        AiControllerState::VehicleState& v = Vehicle();
        // A dropped path is marked by its start being equal to its end.
        EXPECT_EQ(v.currentPath != v.currentPathEnd, c.kept) << c.p.x << " " << c.p.z;
        if (c.kept) {
            EXPECT_EQ(v.currentPath.index, c.index) << c.p.x;
        }
        // This fixture sets no track, so the throttle must come out finite even when there is no
        // path to follow.
        EXPECT_TRUE(std::isfinite(in.accel.value));
    }
    // A path on the last segment is dropped and searched again before driving.
    m_ai.m_replayDatabase->m_cells.clear();
    m_ai.m_state->m_vehicles.clear();
    // Segment 2 covers x = 20 to 30, so the car at 25 is halfway along it and stays there.
    List({25, 0, 0}, {0, 2});
    VehicleUserInput in{};
    m_ai.GetInputs(GameVehicleId(1), AiBody({25, 0, 0}, fwd, up, 4), in);
    EXPECT_EQ(Vehicle().currentPath.index, 2u);
    // 29.5 is a fraction of 0.95, which advances the path to keyframe 3, the last one, with
    // nothing after it to drive towards.
    m_ai.GetInputs(GameVehicleId(1), AiBody({29.5f, 0, 0}, fwd, up, 4), in);
    EXPECT_EQ(Vehicle().currentPath.index, 3u);  // advanced past 0.9
    m_ai.GetInputs(GameVehicleId(1), AiBody({25, 0, 0}, fwd, up, 4), in);
    EXPECT_EQ(Vehicle().currentPath.index, 2u);  // dropped, then found again
}

}  // namespace
}  // namespace tavik::test
