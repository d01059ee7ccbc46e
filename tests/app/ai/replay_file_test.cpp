// Replay files: saving, names, the listing and its draws, loading both forms,
// and damaged files, which are logged, deleted and reported.
#include <zstd.h>

#include <cmath>
#include <set>
#include <string>

#include "ai/replay_groups.h"
#include "online/expo_competition.h"
#include "replay_fixture.h"
#include "tavik/core/math/random.h"

namespace tavik::test {
namespace {

// Wraps a payload in the compressed form: a four-byte tag followed by one zstd frame. The buffer
// is sized for the worst case and then cut to what was written.
std::vector<u8> Compressed(const std::vector<u8>& payload) {
    std::vector<u8> out(4 + ZSTD_compressBound(payload.size()));
    memcpy(out.data(), "ZSTD", 4);
    // The one-shot call stores the content size in the frame header; the "no content size" case
    // below has to switch that off by hand.
    const size_t n = ZSTD_compress(out.data() + 4, out.size() - 4, payload.data(), payload.size(), 3);
    out.resize(4 + n);
    return out;
}

// A small valid payload of two keyframes, one input and two lap start times. x0 shifts the
// positions, so that a test can tell which file a sample came from.
std::vector<u8> TwoKeyPayload(float x0 = 0.0f) {
    return ReplayPayload({ReplayKey(0.5f, 0.5f, 1, {x0, 0, 0}, {10, 0, 0}), ReplayKey(1.0f, 1.0f, 1, {x0 + 5, 0, 0})},
                         {ReplayInput(0.2f, 0.2f, 1, 1.0f)}, {0.0f, 0.0f});
}

// Stands in for the online side and notes each report. The name is copied into a string; the
// replay bytes themselves are ignored.
class CountingCompetition : public ExpoCompetition {
public:
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    void ReportReplay(const char* fileName, const void*, u32 length, u16 vehicle) override {
        names.push_back(fileName);
        lengths.push_back(length);
        vehicles.push_back(vehicle);
    }
    ExpoCompetitionConfig m_config;
    std::vector<std::string> names;
    std::vector<u32> lengths;
    std::vector<u16> vehicles;
};

using ReplayFileTest = ReplayFolderTest;

// 83.4567 seconds is 1 minute, 23 seconds and 456 milliseconds, cut off rather than rounded up to
// 457. NaN, negative and oversized times fall back to all zeros instead of failing.
TEST(ReplayFileNameTest, FinishTimesNameTheFile) {
    struct Case {
        float time;
        const char* name;
    };
    const Case cases[] = {
        {83.4567f, "s__v4_01_23_0456_SUFFIX"},
        {0.0f, "s__v4_00_00_0000_SUFFIX"},
        {NAN, "s__v4_00_00_0000_SUFFIX"},
        {-5.0f, "s__v4_00_00_0000_SUFFIX"},
        {2e6f, "s__v4_00_00_0000_SUFFIX"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_TRUE(FormatReplayFileName(out, sizeof(out), "s_", c.time, "SUFFIX"));
        EXPECT_STREQ(out, c.name) << c.time;
    }
}

// Records a lap, saves it, loads it into a second replay and compares the two states.
TEST_F(ReplayFileTest, ASavedLapLoadsBackAndIsReportedOnce) {
    VehicleReplay& rec = Recorder();
    rec.Begin();
    VehicleUserInput in{};
    in.accel.value = 0.75f;
    // Thirty steps of 0.05 s end at 1.45. The controls change once, at step 15, and since inputs
    // are stored on change just two entries are expected later.
    for (int i = 0; i < 30; ++i) {
        const float t = float(i) * 0.05f;
        in.steer.value = i < 15 ? 0.0f : 0.5f;
        rec.WriteInputs(t, in);
        rec.WriteSample(t, ReplayBody({10 * t, 0, 0}, {10, 0, 0}), VehicleSampleGameplay());
    }
    rec.FinishLap(1.5f, 2);
    CountingCompetition competition;
    SeedRand(1);
    rec.Save(83.4567f, false, &competition, GameVehicleId(3), nullptr);
    // Ignored because the recorder has already saved: one file and one report remain, with the
    // first time in the name.
    rec.Save(90.0f, false, &competition, GameVehicleId(3), nullptr);  // once only
    // Must add nothing after the save, or the recorder would hold more samples than the loaded
    // copy and the count check would fail.
    rec.WriteSample(2.0f, ReplayBody({0, 0, 0}, {0, 0, 0}), VehicleSampleGameplay());

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string& name = files[0];
    EXPECT_EQ(name.rfind("track___v4_01_23_0456_", 0), 0u) << name;
    // The time is followed by 16 letters from A to Z. The check covers their number and range, not
    // their values.
    ASSERT_EQ(name.size(), strlen("track___v4_01_23_0456_") + 16);
    for (size_t i = name.size() - 16; i < name.size(); ++i) EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z') << name;
    ASSERT_EQ(competition.names, std::vector<std::string>{name});
    EXPECT_EQ(competition.vehicles[0], 3);
    // The reported length is that of the file as written to disk.
    EXPECT_EQ(competition.lengths[0], std::filesystem::file_size(Path(name)));

    // Starts as true to prove that a good load clears it.
    bool invalid = true;
    VehicleReplay& back = Load({name.c_str()}, invalid);
    EXPECT_FALSE(invalid);
    EXPECT_EQ(back.loadedCount, 1);
    const ReplayState& a = *rec.state;
    const ReplayState& b = *back.state;
    EXPECT_TRUE(b.active);
    EXPECT_FALSE(b.recording);
    ASSERT_EQ(b.m_samples.Count(), a.m_samples.Count());
    ASSERT_EQ(b.m_inputs.Count(), 2u);
    // Just the leading kReplayKeyframeBytes of each sample are compared; location is checked by
    // itself and has to be -1 after loading.
    for (u32 i = 0; i < a.m_samples.Count(); ++i) {
        EXPECT_EQ(memcmp(&a.m_samples[i], &b.m_samples[i], kReplayKeyframeBytes), 0) << i;
        EXPECT_EQ(b.m_samples[i].location, -1.0f);
    }
    EXPECT_EQ(memcmp(&a.m_inputs[1], &b.m_inputs[1], kReplayInputBytes), 0);
    // Two starts plus the 1.5 passed to FinishLap under index 2.
    ASSERT_EQ(b.m_lapStartTimes.size(), 3u);
    EXPECT_EQ(b.m_lapStartTimes[2], 1.5f);
}

// The game makes its recorders without a folder: the lap still goes to the
// user folder, whatever the working folder is.
TEST(ReplayUserFolderTest, ARecorderGivenNoFolderSavesIntoTheUserFolder) {
    const std::string replays = UserFolder() + "replays/";
    std::filesystem::create_directories(replays);
    // The user folder may hold other replays, so a prefix of its own lets the test find and delete
    // just what it wrote.
    const std::string prefix = "no_folder_recorder_";
    HeapScope heap{1 << 20};
    bool invalid = false;
    VehicleReplay rec(heap.Get(), prefix.c_str(), ArrayView<const char* const>(), invalid);
    rec.Begin();
    VehicleUserInput in{};
    rec.WriteInputs(0.0f, in);
    rec.WriteSample(0.0f, ReplayBody({0, 0, 0}, {10, 0, 0}), VehicleSampleGameplay());
    rec.FinishLap(1.0f, 2);
    rec.Save(1.0f, false, nullptr, GameVehicleId(1), nullptr);

    std::vector<std::string> saved;
    // Paths are collected first and removed afterwards, because it is unspecified whether a
    // directory iterator notices files deleted during the walk.
    for (const auto& e : std::filesystem::directory_iterator(replays))
        if (e.path().filename().string().rfind(prefix, 0) == 0) saved.push_back(e.path().string());
    for (const std::string& path : saved) std::filesystem::remove(path);
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(ReplayFileTest, SkippedSavesAndUnsafeNamesWriteNothing) {
    VehicleReplay& skipped = Recorder();
    skipped.Begin();
    // The second argument asks to skip the save: recording ends, but no file appears.
    skipped.Save(10.0f, true, nullptr, GameVehicleId(1), nullptr);
    EXPECT_FALSE(skipped.state->recording);
    // Without Begin there is nothing to save, and the saved flag stays false.
    VehicleReplay& notBegun = Recorder();
    notBegun.Save(10.0f, false, nullptr, GameVehicleId(1), nullptr);
    EXPECT_FALSE(notBegun.state->saved);
    // Names with a folder part or dots would lead out of the replay folder. The recorder still
    // counts as saved, so a refused name is not tried again.
    for (const char* name : {"../escape_", "sub/dir_", ".."}) {
        VehicleReplay& bad = Recorder(name);
        bad.Begin();
        bad.Save(10.0f, false, nullptr, GameVehicleId(1), nullptr);
        EXPECT_TRUE(bad.state->saved) << name;
    }
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(std::filesystem::exists(m_folder + "escape__v4_00_10_0000"));
}

// Mixes the compressed and the raw form and puts a missing file in between, to show that one load
// takes all of them.
TEST_F(ReplayFileTest, BothFormsLoadAndLaterFilesAppend) {
    Put("a", Compressed(TwoKeyPayload(0.0f)));
    Put("b", TwoKeyPayload(100.0f));
    // One keyframe, no inputs and three lap times, so that it differs from the others in each
    // count.
    std::vector<u8> third = ReplayPayload({ReplayKey(0.1f, 0.1f, 1, {7, 0, 0})}, {}, {0.0f, 0.0f, 9.0f});
    Put("c", third);
    bool invalid = true;
    VehicleReplay& r = Load({"a", "missing", "b", "c"}, invalid);
    // A missing file is passed over: it is neither invalid nor counted, and it uses up no replay
    // index, so "b" gets 1 and "c" gets 2.
    EXPECT_FALSE(invalid);
    EXPECT_EQ(r.loadedCount, 3);
    const ReplayState& s = *r.state;
    // Two keyframes from "a", two from "b" and one from "c".
    ASSERT_EQ(s.m_samples.Count(), 5u);
    EXPECT_EQ(s.m_samples[1].replayIndex, 0);
    EXPECT_EQ(s.m_samples[2].replayIndex, 1);
    EXPECT_EQ(s.m_samples[2].position.x, 100.0f);
    EXPECT_EQ(s.m_inputs[1].replayIndex, 1);
    EXPECT_EQ(s.m_samples[4].replayIndex, 2);
    // The first file's lap times; the list takes the last file's length.
    ASSERT_EQ(s.m_lapStartTimes.size(), 3u);
    // The third slot exists because "c" has three lap times, but its 9.0 is not taken over.
    EXPECT_EQ(s.m_lapStartTimes[2], 0.0f);
    EXPECT_EQ(s.replayCount, 3);
}

// Each case damages one thing in an otherwise valid payload or frame, so a failure points at a
// single check in the loader.
TEST_F(ReplayFileTest, DamagedFilesAreLoggedDeletedAndReported) {
    const std::vector<u8> good = TwoKeyPayload();
    // Works on a copy, so the damage from one case does not reach the next.
    auto patched = [&](size_t offset, u32 value) {
        std::vector<u8> p = good;
        memcpy(p.data() + offset, &value, 4);
        return p;
    };
    auto patchedFloat = [&](size_t offset, float value) {
        std::vector<u8> p = good;
        memcpy(p.data() + offset, &value, 4);
        return p;
    };
    // The lap times are the last two floats of the payload, hence 8 bytes from its end.
    const size_t laps = good.size() - 8;
    std::vector<u8> noContentSize(4 + ZSTD_compressBound(good.size()));
    {
        memcpy(noContentSize.data(), "ZSTD", 4);
        ZSTD_CCtx* c = ZSTD_createCCtx();
        // Leaves the size out of the frame header, so a reader cannot know how much to allocate
        // before decompressing.
        ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
        const size_t n = ZSTD_compress2(c, noContentSize.data() + 4, noContentSize.size() - 4, good.data(), good.size());
        ZSTD_freeCCtx(c);
        noContentSize.resize(4 + n);
    }
    std::vector<u8> badFrame = Compressed(good);
    // Cuts the end off a valid frame, so the header still reads well and the failure comes during
    // decompression.
    badFrame.resize(badFrame.size() - 3);
    std::vector<u8> twoFrames = Compressed(good);
    const std::vector<u8> again = Compressed(good);
    // The second frame is appended without its four-byte tag, so what follows the tag is two
    // complete zstd frames.
    twoFrames.insert(twoFrames.end(), again.begin() + 4, again.end());
    // A single-segment frame header stating 2^40 bytes, then one empty raw block.
    const std::vector<u8> hugeContent = {'Z', 'S', 'T', 'D', 0x28, 0xB5, 0x2F, 0xFD, 0xE0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};

    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    // Payload offsets: keyframes begin at 28 and take 68 bytes each, so the first input is at 28 +
    // 2 * 68 = 164. A count of 0x40000000 times a record size divisible by four is a multiple of
    // 2^32 and would wrap to 0 in 32-bit arithmetic. The falling lap times differ by just 1e-30,
    // so any decrease counts.
    const std::vector<Case> cases = {
        {"magic", patched(0, 0x12345678u)},
        {"tag", Compressed(patched(0, 0x994A4E48u))},
        {"sizes 68 100 8", Compressed(patched(12, 8))},
        {"keyframe size", patched(4, 69)},
        {"short payload", std::vector<u8>(good.begin(), good.end() - 1)},
        {"long payload", [&] { auto p = good; p.push_back(0); return p; }()},
        {"huge counts", patched(16, 0xFFFFFFFFu)},
        {"wrapping counts", patched(20, 0x40000000u)},
        {"no content size", noContentSize},
        {"huge content size", hugeContent},
        {"bad frame", badFrame},
        {"two frames", twoFrames},
        {"NaN position", patchedFloat(28, NAN)},
        {"infinite input", patchedFloat(28 + 2 * 68, INFINITY)},
        {"upgrade level", patched(28 + 40, 4)},
        {"lap times down", [&] { auto p = good; float t[2] = {1e-30f, 0.0f}; memcpy(p.data() + laps, t, 8); return p; }()},
        {"lap time NaN", patchedFloat(laps + 4, NAN)},
        {"empty", {}},
        {"three bytes", {'Z', 'S', 'T'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name can be used for each case because the load before has deleted the file.
        Put("bad", c.bytes);
        LogCapture log;
        bool invalid = false;
        VehicleReplay& r = Load({"bad"}, invalid);
        EXPECT_TRUE(invalid);
        EXPECT_EQ(r.loadedCount, 0);
        EXPECT_FALSE(r.state->active);
        // Nothing from a damaged file may stay behind, not even keyframes that precede the bad
        // value.
        EXPECT_EQ(r.state->m_samples.Count(), 0u);
        EXPECT_TRUE(log.Has("replays/bad is an invalid replay file"));
        EXPECT_FALSE(std::filesystem::exists(Path("bad")));
    }
}

// Prefixes match without regard to case. "TrackA_" itself is left out because nothing follows the
// prefix, and "other_x" does not match at all.
TEST_F(ReplayFileTest, ListingTakesPrefixedNamesAndDrawsEachOnceFirst) {
    for (const char* name : {"tracka__v4_01_02_0003_ABCDEFGHIJKLMNOP", "TrackA_", "other_x", "TRACKA_b", "TrackA_c"})
        Put(name, {});
    ReplayFileList list = ListReplayFiles(m_heap.Get(), "TrackA_", m_folder.c_str());
    std::set<std::string> names(list.names.begin(), list.names.end());
    EXPECT_EQ(names, (std::set<std::string>{"tracka__v4_01_02_0003_ABCDEFGHIJKLMNOP", "TRACKA_b", "TrackA_c"}));
    EXPECT_EQ(list.remaining, 3u);
    SeedRand(99);
    std::set<std::string> drawn;
    // Three draws from three names fill the set only if none comes twice.
    for (int i = 0; i < 3; ++i) drawn.insert(list.TakeRandom());
    EXPECT_EQ(drawn, names);
    // With every name used once, a further draw returns one of them again instead of null.
    EXPECT_NE(names.count(list.TakeRandom()), 0u);

    // A folder that does not exist gives an empty list, and a draw from that is null, so callers
    // have to test for it.
    ReplayFileList empty = ListReplayFiles(m_heap.Get(), "x", "/nonexistent-replay-folder/");
    EXPECT_EQ(empty.TakeRandom(), nullptr);
}

}  // namespace
}  // namespace tavik::test
