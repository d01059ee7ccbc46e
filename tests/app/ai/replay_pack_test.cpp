// The AI pack's preparation on the square fixture track: coverage and the
// sparse-file rule, broken recordings, paths, times and speeds, the ready
// flag, the forwards kept beside the sorted keyframes, and a lap recorded,
// saved, listed, loaded and prepared.
#include <atomic>
#include <cmath>
#include <thread>

#include "ai/ai_controller.h"
#include "ai/replay_groups.h"
#include "app/gameplay/track_fixture.h"
#include "replay_fixture.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/math/random.h"

namespace tavik::test {
namespace {

// Keyframes every 0.1 s on lap 1 at the given path distances, moving at
// speed along +x (the first side of the square).
std::vector<VehicleSampleKeyframe2> KeysAlong(const std::vector<float>& distances, float speed = 0.0f) {
    // Key i is at 0.1 (i + 1) s, so the first is at 0.1 s and not at zero. Time and lap time are
    // equal because everything lies on lap 1. The velocity keeps pointing along +x on the other
    // sides too, so a speed only fits distances on the first side.
    std::vector<VehicleSampleKeyframe2> keys;
    for (size_t i = 0; i < distances.size(); ++i) {
        const TVec4<float> p = SquareTrack::PointAt(distances[i]);
        const float t = 0.1f * float(i + 1);
        keys.push_back(ReplayKey(t, t, 1, {p.x, p.y, p.z}, {speed, 0, 0}));
    }
    return keys;
}

// Prepares packs on the test's own thread: the helpers write or name the files, build the pack and
// call InitTrack directly, so the arrays can be checked as soon as they return.
class ReplayPackTest : public ReplayFolderTest {
protected:
    VehicleReplayPack& PreparedPack(std::vector<const char*> files) {
        VehicleReplayPack* pack = m_heap.Get().New<VehicleReplayPack>(
            m_heap.Get(), ArrayView<const char* const>(files.data(), u32(files.size())), m_folder.c_str());
        VehicleReplay& r = *pack->m_replay;
        // Cleared so that the check below reports on this InitTrack call. The track has to be set
        // before the call too, since InitTrack is handed nothing but the replay and a null
        // pointer.
        r.ready = 0;
        r.track = &m_square.Spatial();
        VehicleReplay::InitTrack(&r, nullptr);
        EXPECT_TRUE(VehicleReplay::IsReady(&r));
        return *pack;
    }
    VehicleReplay& Prepared(std::vector<const char*> files) { return *PreparedPack(std::move(files)).m_replay; }
    // Keyframes straight from a table (no file), prepared.
    ReplayState& PreparedState(const std::vector<VehicleSampleKeyframe2>& keys, bool withInputs) {
        std::vector<VehicleInputs2> inputs;
        // One record far later than the keyframes is enough for inputs to be found at their times,
        // because a time before the first record yields the first. Without it a jump is not marked
        // as a failure.
        if (withInputs) inputs.push_back(ReplayInput(1000.0f, 1000.0f, 1, 1.0f));
        // The lap start table is indexed by lap number: entry 0 is a filler and entry 1 starts lap
        // 1, the same two zeros that Begin leaves.
        Put("keys", ReplayPayload(keys, inputs, {0.0f, 0.0f}));
        return *Prepared({"keys"}).state;
    }

    SquareTrack m_square;
};

// The lap has 1600 / 16 = 100 buckets, so the cases sit on both sides of the limit: 90 filled
// leaves 10 empty and the file goes, 91 leaves 9 and it stays. The rule holds only when a single
// file was loaded, however many were asked for.
TEST_F(ReplayPackTest, ALoneSparseFileIsDeletedAfterPreparation) {
    // Bucket b holds distance 16 b (one bucket per 16 m of the 1600 m lap).
    auto covering = [](int buckets) {
        std::vector<float> d;
        for (int b = 0; b < buckets; ++b) d.push_back(16.0f * float(b));
        return ReplayPayload(KeysAlong(d), {}, {0.0f, 0.0f});
    };
    struct Case {
        int buckets;
        std::vector<const char*> files;
        s32 loaded;
        bool deleted;
    };
    const Case cases[] = {
        {90, {"a"}, 1, true},          // 10 empty
        {91, {"a"}, 1, false},         // 9 empty
        {90, {"a", "b"}, 2, false},    // two files loaded
        {90, {"a", "gone"}, 1, true},  // the file that loaded, not the last one tried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buckets);
        // Written anew for each case, because the case before may have had it deleted.
        Put("a", covering(c.buckets));
        if (c.loaded == 2) Put("b", covering(c.buckets));
        VehicleReplay& r = Prepared(c.files);
        EXPECT_EQ(r.loadedCount, c.loaded);
        EXPECT_EQ(std::filesystem::exists(Path("a")), !c.deleted);
        // The keyframes stay in memory even when their file is deleted: 90 for the first case, 90
        // x 2 = 180 for the two files.
        EXPECT_EQ(r.state->m_sortedSamples.size(), size_t(c.buckets) * size_t(c.loaded));
        // Removing a file that is already gone only returns false, so this works for deleted and
        // kept files alike.
        std::filesystem::remove(Path("a"));
        std::filesystem::remove(Path("b"));
    }
}

// Two keyframes per case, judged by whether the step between them fits the recorded velocity. At
// 20 m/s, 0.01 s allows 0.2 m: 10 m is too far, -0.2 m goes the wrong way, and 0.2 m in no time at
// all cannot be driven.
TEST_F(ReplayPackTest, JumpsAgainstTheRecordedVelocitiesMarkFailures) {
    struct Case {
        const char* what;
        float dx, dt, speed;
        bool inputs, failure;
    };
    const Case cases[] = {
        {"10 m in 0.01 s at 20 m/s", 10.0f, 0.01f, 20.0f, true, true},
        {"as recorded", 0.2f, 0.01f, 20.0f, true, false},
        {"no inputs at that time", 10.0f, 0.01f, 20.0f, false, false},
        {"backwards", -0.2f, 0.01f, 20.0f, true, true},
        {"same time", 0.2f, 0.0f, 20.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<VehicleSampleKeyframe2> keys = {ReplayKey(1.0f, 1.0f, 1, {100, 0, 0}, {c.speed, 0, 0}),
                                                    ReplayKey(1.0f + c.dt, 1.0f + c.dt, 1, {100 + c.dx, 0, 0}, {c.speed, 0, 0})};
        ReplayState& s = PreparedState(keys, c.inputs);
        // The mark goes on the keyframe before the jump; the last one has no successor to be
        // compared with and stays unmarked.
        EXPECT_EQ(s.m_samples[0].failure, c.failure);
        EXPECT_FALSE(s.m_samples[1].failure);
        // Time is counted back from 1.0 at the last keyframe, so an unbroken pair gives 1.0 + dt.
        // A failure restarts the count at 0 and opens a new path, hence index 1.
        EXPECT_EQ(s.m_samples[0].timeLeft, c.failure ? 0.0f : 1.0f + c.dt);
        EXPECT_EQ(s.m_samples[0].pathIndex, c.failure ? 1 : 0);
    }
}

TEST_F(ReplayPackTest, PathsTimesAndSpeedsFromTheEnd) {
    // Ten keyframes 0.1 s apart at 10 m/s, 1 m apart; the fourth jumps 30 m
    // to the fifth; the last three are on lap 2.
    std::vector<VehicleSampleKeyframe2> keys;
    for (int i = 0; i < 10; ++i) {
        const float x = float(i) + (i >= 4 ? 30.0f : 0.0f);
        const float t = 0.1f * float(i + 1);
        keys.push_back(ReplayKey(t, t, i >= 7 ? 2 : 1, {x, 0, 0}, {10, 0, 0}));
    }
    const ReplayState& s = PreparedState(keys, true);
    // Numbered from the end: lap 2 is path 0, the change of lap opens path 1, and the failure at
    // index 3 opens path 2, to which the failing keyframe itself belongs.
    const s16 paths[10] = {2, 2, 2, 2, 1, 1, 1, 0, 0, 0};
    // The change of lap does not restart the time: index 7 has 1.2 and index 6 goes on with 1.3.
    // Only the failure does, so index 3 has 0 and index 0 has three steps of 0.1 s, 0.3.
    const float left[10] = {0.3f, 0.2f, 0.1f, 0.0f, 1.5f, 1.4f, 1.3f, 1.2f, 1.1f, 1.0f};
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(s.m_samples[i].pathIndex, paths[i]) << i;
        EXPECT_NEAR(s.m_samples[i].timeLeft, left[i], 1e-4f) << i;
        EXPECT_EQ(s.m_samples[i].failure, i == 3) << i;
        // A window holding a failure of its own path gives 0.
        EXPECT_NEAR(s.m_samples[i].avgSpeed, i <= 3 ? 0.0f : 10.0f, 0.01f) << i;
        EXPECT_NEAR(s.m_samples[i].speed, 10.0f, 0.01f);
    }
    // Sorted by location, inputs placed where the recording was.
    for (size_t i = 1; i < s.m_sortedSamples.size(); ++i)
        EXPECT_LE(s.m_sortedSamples[i - 1].location, s.m_sortedSamples[i].location);
    // The record's time of 1000 s is far past the last keyframe at 1.0 s, and it must still get a
    // place.
    ASSERT_EQ(s.m_sortedInputs.size(), 1u);
}

TEST_F(ReplayPackTest, EachSortedKeyframeKeepsTheForwardOfItsOwnRotation) {
    // Recorded against the track's order, from two files, each keyframe
    // turned by a yaw of its own (a tenth of its distance in degrees): the
    // sort and the merge must carry the forwards along.
    auto yawAt = [](float distance) { return distance * 0.1f * 0.017453292f; };
    auto turned = [&](const std::vector<float>& d) {
        std::vector<VehicleSampleKeyframe2> keys = KeysAlong(d);
        for (size_t i = 0; i < keys.size(); ++i) {
            const float half = yawAt(d[i]) / 2;
            // A quaternion for a turn about y holds the sine and cosine of half the angle.
            keys[i].rotation = CompressQuaternion({0.0f, std::sin(half), 0.0f, std::cos(half)});
        }
        return keys;
    };
    // The first file runs backwards and the second fills its gaps, so sorting and merging both
    // have to move entries. The result is 0, 50, 100 up to 300, which is why index i stands for 50
    // i metres below.
    Put("a", ReplayPayload(turned({300, 200, 100, 0}), {}, {0.0f, 0.0f}));
    Put("b", ReplayPayload(turned({250, 150, 50}), {}, {0.0f, 0.0f}));
    const ReplayState& s = *Prepared({"a", "b"}).state;
    ASSERT_EQ(s.m_sortedSamples.size(), 7u);
    ASSERT_EQ(s.m_sortedForwards.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        const VehicleSampleKeyframe2& k = s.m_sortedSamples[i];
        const TVec3<float>& f = s.m_sortedForwards[i];
        const TVec3<float> again = KeyframeForward(k);
        // Compared exactly: the same function on the same stored rotation must give the same bits.
        // The checks against the yaw allow 0.01 for the compressed rotation, well below the step
        // between neighbours, which are 5 degrees apart, so a swapped pair would show.
        EXPECT_TRUE(f.x == again.x && f.y == again.y && f.z == again.z) << i;
        const float yaw = yawAt(50.0f * float(i));
        EXPECT_NEAR(f.x, std::sin(yaw), 0.01f) << i;
        EXPECT_NEAR(f.z, std::cos(yaw), 0.01f) << i;
    }
}

// A reader spins on the flag while a worker prepares the pack. The flag must become visible only
// after the arrays are filled; the watchdog is there because the reader would spin for good if it
// were never set.
TEST_F(ReplayPackTest, ReadyIsPublishedAfterTheArraysWithTwoWorkers) {
    Watchdog watchdog(60);
    std::vector<float> d;
    // One keyframe every 4 m up to 1596 m fills every bucket, so the lone file is not deleted as
    // sparse and each round can load it again.
    for (int i = 0; i < 400; ++i) d.push_back(4.0f * float(i));
    Put("long", ReplayPayload(KeysAlong(d, 20.0f), {ReplayInput(1000, 1000, 1, 1)}, {0.0f, 0.0f}));
    // Whether the reader catches a flag set too early depends on timing, so the race is run
    // several times, each with a new pack.
    for (int round = 0; round < 4; ++round) {
        VehicleReplayPack* pack = m_heap.Get().New<VehicleReplayPack>(
            m_heap.Get(), ArrayView<const char* const>({"long"}), m_folder.c_str());
        VehicleReplay* r = pack->m_replay;
        // Both fields are set before either thread starts, so the reader cannot see an old flag
        // and the worker finds its track.
        r->ready = 0;
        r->track = &m_square.Spatial();
        std::atomic<bool> sawEmpty{false};
        std::thread reader([r, &sawEmpty] {
            while (!VehicleReplay::IsReady(r)) std::this_thread::yield();
            // Read straight after the flag and without waiting for the worker; joining first would
            // hide a wrong order.
            sawEmpty = r->state->m_sortedSamples.size() != 400 || r->state->m_sortedInputs.size() != 1;
        });
        std::thread worker([r] { VehicleReplay::InitTrack(r, nullptr); });
        worker.join();
        reader.join();
        EXPECT_FALSE(sawEmpty) << round;
    }
}

// Takes one lap through the whole chain, from the recorder to a driver that follows it. At 40 m/s
// and 30 steps a second the body moves 1.33 m a step and needs 40 s for the 1600 m.
TEST_F(ReplayPackTest, ALapOnTheFixtureTrackSavesListsLoadsAndPrepares) {
    VehicleReplay& rec = Recorder("square_");
    rec.Begin();
    const float speed = 40.0f, dt = 1.0f / 30.0f;
    const float lap = 4.0f * SquareTrack::kSide;
    VehicleUserInput in{};
    in.accel.value = 1.0f;
    float t = 0.0f;
    for (float d = 0.0f; d < lap; d += speed * dt, t += dt) {
        const TVec4<float> p = SquareTrack::PointAt(d);
        const TVec4<float> dir = SquareTrack::DirectionAt(d);
        VehiclePhysicsResult body = ReplayBody({p.x, p.y, p.z}, {dir.x * speed, 0, dir.z * speed});
        // The rows must follow the side being driven, as the rotation is stored with the keyframe.
        // For a direction of +x, right becomes (0, 0, -1).
        body.transform[2] = dir;                                // forward
        body.transform[0] = {dir.z, 0.0f, -dir.x, 0.0f};        // right
        // Steering only on the first 10 m of each side makes the inputs change along the lap; a
        // constant block would be stored just once.
        in.steer.value = std::fmod(d, SquareTrack::kSide) < 10.0f ? 0.5f : 0.0f;
        rec.WriteInputs(t, in);
        rec.WriteSample(t, body, VehicleSampleGameplay());
    }
    // Gives lap 2 its start time, which closes lap 1 before the state is saved.
    rec.FinishLap(t, 2);
    rec.Save(t, false, nullptr, GameVehicleId(1), nullptr);

    ReplayFileList list = ListReplayFiles(m_heap.Get(), "square_", m_folder.c_str());
    ASSERT_EQ(list.Size(), 1u);
    // With a single entry in the list the random draw can only return the lap just saved.
    const char* drawn = list.TakeRandom();
    VehicleReplayPack& holder = PreparedPack({drawn});
    VehicleReplay& pack = *holder.m_replay;
    EXPECT_EQ(pack.loadedCount, 1);
    const ReplayState& s = *pack.state;
    // Equal counts show that saving, loading and sorting neither lose nor double a record.
    EXPECT_EQ(s.m_sortedSamples.size(), rec.state->m_samples.Count());
    EXPECT_EQ(s.m_sortedInputs.size(), rec.state->m_inputs.Count());
    for (size_t i = 1; i < s.m_sortedSamples.size(); ++i)
        ASSERT_LE(s.m_sortedSamples[i - 1].location, s.m_sortedSamples[i].location);
    // The velocity turns by 90 degrees at the corners, and that must not count as a jump.
    for (u32 i = 0; i < s.m_samples.Count(); ++i) EXPECT_FALSE(s.m_samples[i].failure) << i;
    EXPECT_TRUE(std::filesystem::exists(Path(drawn))) << "a whole lap covers the track";

    // A ghost driver placed on the recorded line takes the recorded state.
    bool err = false;
    AiController2 ghost(&holder, ArrayView<const char* const>(&drawn, 1), 0, err);
    EXPECT_FALSE(err);
    // Starts 1 m beside the recorded line, so the z of 0 expected below can only come from the
    // recording.
    VehiclePhysicsResult body = ReplayBody({30.0f, 0.0f, 1.0f}, {speed, 0, 0});
    VehicleSampleGameplay block;
    ASSERT_TRUE(ghost.ApplyToSim(body, block, 0, dt, false, false));
    EXPECT_NEAR(body.transform[3].z, 0.0f, 0.01f);
    EXPECT_NEAR(body.velocity.x, speed, 0.1f);
    EXPECT_EQ(ghost.m_target.w, 1.0f);
    VehicleUserInput played{};
    // The throttle was held at 1 for the whole lap, so any place on it must play back 1.
    EXPECT_TRUE(ghost.ReadInputs({30.0f, 0.0f, 0.0f}, played, speed));
    EXPECT_EQ(played.accel.value, 1.0f);
}

}  // namespace
}  // namespace tavik::test
