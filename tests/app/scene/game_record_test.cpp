// The game record over a headless race and a physics scene on the stand-in:
// recording into chunks, the record file's bytes, playback of the frames in
// order with the tick check, the chunk search and the file's names.
#include "scene/game_record.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gameplay/oversized_icons.h"
#include "app/gameplay/race_fixture.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/gameplay_reflect.h"
#include "support/harness.h"
#include "tavik/core/math/random.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

namespace fs = std::filesystem;

u32 FileU32(const std::string& bytes, size_t at) {
    u32 v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::vector<std::string> RecordNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(UserFolder() + "records/")) names.push_back(e.path().filename());
    return names;
}

// The gameplay object as a frame writes it.
std::vector<u64> GameplayImage(const GameplayData& data) {
    std::vector<u64> words(GameRecord::kFrameBufferWords);
    BitStream<1> out(words.data(), u32(words.size()));
    SerializeObjectFramed(out, &data, bind::TypeOf<GameplayData>());
    words.resize(RecordWordsBegun(out));
    return words;
}

// What a refused frame must leave as it was: the gameplay image, every
// user's inputs and the stepper's clock.
struct RaceImage {
    std::vector<u64> gameplay;
    std::vector<u64> inputs;
    double simTime = 0.0;
    double accumulator = 0.0;
    u32 steps = 0;
    bool operator==(const RaceImage&) const = default;
};
RaceImage ImageOf(const GameplayData& data, const UserInputs& users, const PhysXScene& physics) {
    RaceImage image;
    image.gameplay = GameplayImage(data);
    image.inputs.resize(users.Count() * 4 + 1);
    BitStream<1> out(image.inputs.data(), u32(image.inputs.size()));
    for (u32 i = 0; i < users.Count(); ++i) SerializeUserInput(users.users[i], out);
    const FixedTimeStepper::Time& clock = physics.m_stepper.m_time;
    image.simTime = clock.simulatedTime;
    image.accumulator = clock.accumulator;
    image.steps = clock.totalSteps;
    return image;
}

class GameRecordTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        m_vehicles->m_gameplay = &Data();  // the restore's row check reads the tables' sizes here
        for (s32 c = 0; c < 3; ++c) m_ids.push_back(AddVehicle(c));
        Inputs(1);
        m_api = m_physicsScope.Get().New<PhysXApi>(nullptr, false);
        m_physics = NewPhysics();
        fs::remove_all(Folder());
        fs::create_directories(Folder());
    }
    void TearDown() override {
        GameRecord::Destroy(m_record);
        GameRecord::Destroy(m_playback);
        fs::remove_all(Folder());
        RaceTest::TearDown();
    }
    static std::string Folder() { return UserFolder() + "records/"; }
    PhysXScene* NewPhysics() {
        return m_physicsScope.Get().New<PhysXScene>(m_physicsScope.Get(), *m_api, nullptr, 1.0 / 300.0, 0, 0.0, 1);
    }

    GameRecord& Recording() {
        if (!m_record) {
            GameSceneConfig config;
            config.scene = "testtrack";
            m_record = GameRecord::Create(&config);
        }
        return *m_record;
    }

    // What frame i of the race holds: the first vehicle's energy and the
    // user's throttle follow the frame.
    void SetFrameState(u32 i) {
        Energy(m_ids[0]).energystore = 0.25f * float(i % 16);
        Users().users[0].vehicle.accel.value = float(i % 5) * 0.25f;
    }
    UserInputs& Users() { return *m_inputs; }

    // n frames as the scene's physics step records them: open, a 1/60 s
    // step, close.
    void RecordFrames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            SetFrameState(m_recorded++);
            Recording().BeginSaveFrame(*m_physics, Users(), Data(), m_frame.Get());
            const int steps = UpdatePhysics(*m_physics, m_frame.Get(), GameRecord::kRecordStep, {}, false, -1);
            Recording().EndSaveFrame(u32(steps), *m_physics);
            m_frame.Get().Unwind();
        }
    }

    // Saves and returns the new file's name; empty when none was written.
    std::string Save() {
        const std::vector<std::string> before = RecordNames();
        if (!Recording().SaveRecordToFile()) return "";
        for (const std::string& name : RecordNames())
            if (std::find(before.begin(), before.end(), name) == before.end()) return name;
        return "";
    }

    GameRecord& Load(const std::string& name) {
        m_playback = GameRecord::Create();
        EXPECT_TRUE(m_playback->LoadRecordFromFile(name.c_str()));
        return *m_playback;
    }

    // Plays every frame into a fresh physics scene, stepping as the scene
    // does; checks each frame's state. The number of frames played.
    u32 PlayBack(GameRecord& record, u32 limit = 100000) {
        PhysXScene* physics = NewPhysics();
        u32 played = 0;
        float delta = -1.0f;
        u32 steps = 0;
        while (played < limit && record.BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), &delta, &steps)) {
            EXPECT_EQ(delta, GameRecord::kRecordStep);
            EXPECT_NEAR(Energy(m_ids[0]).energystore, 0.25f * float(played % 16), 0.01f) << played;  // quantised
            EXPECT_NEAR(Users().users[0].vehicle.accel.value, float(played % 5) * 0.25f, 0.01f) << played;
            UpdatePhysics(*physics, m_frame.Get(), delta, {}, false, s32(steps));
            record.EndLoadFrame(*physics);
            m_frame.Get().Unwind();
            ++played;
        }
        return played;
    }

    // Plays frames until the record gives none; the frames played, and in
    // before the race as it stood ahead of the frame that gave none.
    u32 PlayUntilRefused(GameRecord& record, PhysXScene& physics, RaceImage& before) {
        u32 played = 0;
        float delta = 0.0f;
        u32 steps = 0;
        for (;;) {
            before = ImageOf(Data(), Users(), physics);
            if (!record.BeginLoadFrame(physics, Users(), Data(), m_frame.Get(), &delta, &steps)) break;
            UpdatePhysics(physics, m_frame.Get(), delta, {}, false, s32(steps));
            record.EndLoadFrame(physics);
            m_frame.Get().Unwind();
            ++played;
        }
        m_frame.Get().Unwind();
        return played;
    }

    std::vector<GameVehicleId> m_ids;
    HeapScope m_physicsScope{16u << 20};
    HeapScope m_frame{4u << 20};
    PhysXApi* m_api = nullptr;
    PhysXScene* m_physics = nullptr;
    GameRecord* m_record = nullptr;
    GameRecord* m_playback = nullptr;
    u32 m_recorded = 0;
};

TEST_F(GameRecordTest, FramesFillChunksOfThreeHundredAndTheLastIsCompactedOnSave) {
    RecordFrames(650);
    GameRecord& r = Recording();
    ASSERT_EQ(r.NumChunks(), 2u);
    EXPECT_EQ(r.WorkingFrameCount(), 50u);
    // Frame times advance by the forced 1/60 s step.
    EXPECT_NEAR(r.Chunk(1).startTime - r.Chunk(0).startTime, 300.0 / 60.0, 1e-9);
    EXPECT_NEAR(r.EndTime() - r.StartTime(), 649.0 / 60.0, 1e-9);

    const std::string name = Save();
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(r.NumChunks(), 3u);
    EXPECT_EQ(r.WorkingFrameCount(), 0u);

    const std::string file = ReadFile(Folder() + name);
    ASSERT_GE(file.size(), GameRecord::kHeaderBytes);
    const u8 tag[] = {0x8E, 0xBA, 0x23, 0xC9, 0x2D, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(file.data(), tag, sizeof tag), 0);
    EXPECT_EQ(FileU32(file, 12), 3u);
    EXPECT_EQ(FileU32(file, 16), GameRecord::StreamLayoutHash());
    EXPECT_EQ(FileU32(file, 20), GameRecord::HeaderChecksum(reinterpret_cast<const u8*>(file.data()),
                                                            file.data() + GameRecord::kHeaderBytes, FileU32(file, 8)));
    size_t at = GameRecord::kHeaderBytes + FileU32(file, 8);
    const u32 counts[] = {300, 300, 50};
    for (u32 c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        ASSERT_LE(at + 24, file.size());
        const u32 uncompressed = FileU32(file, at + 16), compressed = FileU32(file, at + 20);
        const char* data = file.data() + at + 24;
        ASSERT_LE(at + 24 + compressed, file.size());
        EXPECT_EQ(ZSTD_getFrameContentSize(data, compressed), uncompressed);
        EXPECT_EQ(ZSTD_findFrameCompressedSize(data, compressed), compressed);
        std::vector<u8> chunk(uncompressed);
        ASSERT_EQ(ZSTD_decompress(chunk.data(), chunk.size(), data, compressed), uncompressed);
        GameRecord::CompressedChunkHeader header;
        std::memcpy(&header, chunk.data(), sizeof header);
        EXPECT_EQ(header.count, counts[c]);
        u64 sum = 0;
        for (u32 i = 0; i < header.count; ++i) sum += header.frameBytes[i];
        EXPECT_EQ(sum, header.bytes);
        EXPECT_EQ(uncompressed, 10808u + header.bytes);
        at += 24 + compressed;
    }
    EXPECT_EQ(at, file.size());
}

TEST_F(GameRecordTest, ShortRecordingsMakeOneChunkOnlyWhenSaved) {
    // Nothing recorded: a file with the header, the configuration and no chunk.
    const std::string empty = Save();
    ASSERT_FALSE(empty.empty());
    const std::string file = ReadFile(Folder() + empty);
    EXPECT_EQ(FileU32(file, 12), 0u);
    EXPECT_EQ(file.size(), GameRecord::kHeaderBytes + FileU32(file, 8));

    RecordFrames(299);
    EXPECT_EQ(Recording().NumChunks(), 0u);
    const std::string name = Save();
    EXPECT_EQ(Recording().NumChunks(), 1u);
    EXPECT_EQ(PlayBack(Load(name)), 299u);
}

TEST_F(GameRecordTest, AFrameWithoutNewTimeOpensNothing) {
    RecordFrames(3);
    GameRecord& r = Recording();
    // A paused frame: recorded, but the simulation stays where it was.
    r.BeginSaveFrame(*m_physics, Users(), Data(), m_frame.Get());
    r.EndSaveFrame(0, *m_physics);
    // So the next one opens nothing, and closing it does nothing.
    r.BeginSaveFrame(*m_physics, Users(), Data(), m_frame.Get());
    r.EndSaveFrame(7, *m_physics);
    EXPECT_EQ(r.WorkingFrameCount(), 4u);
    EXPECT_EQ(r.WorkingFrame(3).steps, 0u);
}

TEST_F(GameRecordTest, TheThreeHundredAndFirstFrameWaitsForTheCompressionJob) {
    // A pool no thread runs: only a wait of its worker runs the job. The
    // physics steps outside it, so that its own work runs as usual.
    HeapScope poolScope;
    auto* pool = poolScope.Get().New<JobPoolImpl>(poolScope.Get());
    internal::ThreadId worker = FakeWorker(pool, 0, 1);
    GameRecord& r = Recording();

    RecordFrames(299);
    r.BeginSaveFrame(*m_physics, Users(), Data(), m_frame.Get());
    const int steps = UpdatePhysics(*m_physics, m_frame.Get(), GameRecord::kRecordStep, {}, false, -1);
    {
        AsWorker as(worker);
        r.EndSaveFrame(u32(steps), *m_physics);
        // Queued, not run.
        EXPECT_EQ(r.NumChunks(), 0u);
        EXPECT_EQ(r.WorkingFrameCount(), 300u);
        r.BeginSaveFrame(*m_physics, Users(), Data(), m_frame.Get());
    }
    // The wait ran it: frame 301 went to slot 0 of an empty chunk.
    ASSERT_EQ(r.NumChunks(), 1u);
    EXPECT_EQ(r.WorkingFrameCount(), 1u);
    EXPECT_NEAR(r.WorkingFrame(0).simTime - r.Chunk(0).endTime, 1.0 / 60.0, 1e-9);
    r.EndSaveFrame(u32(UpdatePhysics(*m_physics, m_frame.Get(), GameRecord::kRecordStep, {}, false, -1)), *m_physics);
}

TEST_F(GameRecordTest, PlaybackRestoresEveryFrameInOrderAndEndsWithTheRecord) {
    RecordFrames(700);
    GameRecord& r = Load(Save());
    EXPECT_EQ(r.NumChunks(), 3u);
    // The tick check of every frame holds (an assertion would fail the test).
    EXPECT_EQ(PlayBack(r), 700u);
    PhysXScene* physics = NewPhysics();
    EXPECT_FALSE(r.BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), nullptr, nullptr));
}

// The playback probe compares each frame that follows the one played last
// with the live gameplay: here the energy each frame sets is what sets them
// apart, unless the live state is given it before the frame loads.
TEST_F(GameRecordTest, TheProbeCountsFramesTheLiveStateIsApartFrom) {
    RecordFrames(12);
    const std::string name = Save();
    struct Case {
        const char* name;
        bool probe;
        bool liveAsRecorded;  // the frame's state set live before it loads
        u32 compared, differing;
        s64 firstFrame;
    };
    const Case cases[] = {
        {"off", false, false, 0, 0, -1},
        {"the live state a frame behind", true, false, 11, 11, 1},
        {"the live state as recorded", true, true, 11, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord::Destroy(m_playback);
        GameRecord& r = Load(name);
        r.SetPlaybackProbe(c.probe);
        PhysXScene* physics = NewPhysics();
        float delta = 0.0f;
        u32 steps = 0, played = 0;
        while (true) {
            if (c.liveAsRecorded) SetFrameState(played);
            if (!r.BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), &delta, &steps)) break;
            UpdatePhysics(*physics, m_frame.Get(), delta, {}, false, s32(steps));
            r.EndLoadFrame(*physics);
            m_frame.Get().Unwind();
            ++played;
        }
        EXPECT_EQ(played, 12u);
        const GameRecord::ProbeCounts counts = r.PlaybackProbeCounts();
        EXPECT_EQ(counts.compared, c.compared);
        EXPECT_EQ(counts.differing, c.differing);
        EXPECT_EQ(counts.firstFrame, c.firstFrame);
        EXPECT_EQ(counts.firstBits > 0, c.differing > 0);
    }
}

// The record's scene configuration comes back whole: the record's scene is
// built from it, and a record that lost its rules played into a scene with no
// race, whose first frame then failed to restore.
TEST_F(GameRecordTest, TheSceneConfigurationComesBackWithTheRecord) {
    GameSceneConfig config;
    config.scene = "ring";
    config.cars = "gt";
    config.numClients = 2;
    config.clients[1].clientId = 0x1234567890ull;
    config.clients[1].numPlayers = 2;
    config.clients[1].players[1] = {3, true};
    RaceRules& rules = config.raceRules;
    rules.numLaps = 1;
    rules.numRacers = 3;
    rules.winCondition = GameRules::TimeTrial;
    rules.trackType = TrackType::Type::Tube;
    rules.collision = false;
    rules.cellFreeDrainRate = -0.125f;
    rules.sectorStage2.barrier = RRCellAccess::AnyOne;
    rules.energyBonus.lap = 40;
    rules.forcedVehicle = "korvo_gt_red";
    rules.fixedThirdPersonFrom = {1.5f, 2.0f, -3.0f, 0.0f};
    m_record = GameRecord::Create(&config);
    RecordFrames(3);
    const GameSceneConfig& back = Load(Save()).Config();
    EXPECT_EQ(std::string(back.scene.c_str()), "ring");
    EXPECT_EQ(std::string(back.cars.c_str()), "gt");
    EXPECT_EQ(back.numClients, 2u);
    EXPECT_EQ(back.clients[1].clientId, 0x1234567890ull);
    EXPECT_EQ(back.clients[1].numPlayers, 2u);
    EXPECT_EQ(back.clients[1].players[1].localController, 3);
    EXPECT_TRUE(back.clients[1].players[1].spectator);
    EXPECT_EQ(back.raceRules.numLaps, 1u);
    EXPECT_EQ(back.raceRules.numRacers, 3u);
    EXPECT_EQ(back.raceRules.winCondition, GameRules::TimeTrial);
    EXPECT_EQ(back.raceRules.trackType, TrackType::Type::Tube);
    EXPECT_FALSE(back.raceRules.collision);
    EXPECT_EQ(back.raceRules.cellFreeDrainRate, -0.125f);
    EXPECT_EQ(back.raceRules.sectorStage2.barrier, RRCellAccess::AnyOne);
    EXPECT_EQ(back.raceRules.energyBonus.lap, 40u);
    EXPECT_EQ(std::string(back.raceRules.forcedVehicle.c_str()), "korvo_gt_red");
    EXPECT_EQ(back.raceRules.fixedThirdPersonFrom.z, -3.0f);
}

// A time the timeline asks for: playback goes on from the frame at or before
// it, forward into a later chunk or back into an earlier one, clamped to the
// record, and then frame by frame from there with the tick check holding.
TEST_F(GameRecordTest, ARequestedTimeSeeksToTheFrameAtOrBeforeIt) {
    RecordFrames(700);
    GameRecord& r = Load(Save());
    ASSERT_EQ(r.NumChunks(), 3u);
    PhysXScene* physics = NewPhysics();
    // One frame loaded and stepped: its index in the recording, -1 at the end.
    auto playFrame = [&]() -> s64 {
        float delta = 0.0f;
        u32 steps = 0;
        if (!r.BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), &delta, &steps)) return -1;
        const s64 frame =
            std::llround((physics->m_stepper.m_time.simulatedTime - r.StartTime()) / GameRecord::kRecordStep);
        EXPECT_NEAR(Energy(m_ids[0]).energystore, 0.25f * float(frame % 16), 0.01f) << frame;
        UpdatePhysics(*physics, m_frame.Get(), delta, {}, false, s32(steps));
        r.EndLoadFrame(*physics);
        m_frame.Get().Unwind();
        return frame;
    };
    for (s64 i = 0; i < 10; ++i) EXPECT_EQ(playFrame(), i);
    const struct {
        double at;  // requested, from the record's start
        s64 first;  // the frame played next; then the one after it
    } cases[] = {
        {450.5 * GameRecord::kRecordStep, 450},  // into the last chunk
        {20.5 * GameRecord::kRecordStep, 20},    // back into the first
        {21.5 * GameRecord::kRecordStep, 21},    // the frame just played, from its start again
        {-5.0, 0},                               // before the record: its first frame
        {1e6, 699},                              // past it: its last frame, then the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        r.RequestPlaybackTime(r.StartTime() + c.at);
        EXPECT_EQ(playFrame(), c.first);
        EXPECT_EQ(playFrame(), c.first < 699 ? c.first + 1 : -1);
    }
}

TEST_F(GameRecordTest, OneChunkPlaysThreeHundredFramesThenNoMore) {
    RecordFrames(300);
    GameRecord& r = Load(Save());
    ASSERT_EQ(r.NumChunks(), 1u);
    EXPECT_EQ(PlayBack(r), 300u);
    EXPECT_EQ(PlayBack(r), 0u);
}

TEST_F(GameRecordTest, ADivergedReplayIsReported) {
    RecordFrames(10);
    GameRecord& r = Load(Save());
    PhysXScene* physics = NewPhysics();
    float delta = 0.0f;
    u32 steps = 0;
    ASSERT_TRUE(r.BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), &delta, &steps));
    UpdatePhysics(*physics, m_frame.Get(), delta, {}, false, s32(steps) + 1);
    ExpectAssertions expect;
    r.EndLoadFrame(*physics);
    EXPECT_TRUE(expect.Saw("Abs(interp2-interp1) < 0.0001f && tick1 == tick2"));
}

TEST_F(GameRecordTest, AFrameTooLargeStopsTheRecordingAndKeepsTheFramesBefore) {
    RecordFrames(5);
    BillboardQuads huge(m_scope);
    SpawnOversizedIconSet(huge);
    Data().m_trackIconBillboards = &huge;
    LogCapture log;
    RecordFrames(1);
    EXPECT_TRUE(log.Has("recording stops here"));
    EXPECT_TRUE(Recording().RecordingStopped());
    Data().m_trackIconBillboards = nullptr;
    RecordFrames(3);
    EXPECT_EQ(Recording().WorkingFrameCount(), 5u);
    EXPECT_EQ(PlayBack(Load(Save())), 5u);
}

TEST_F(GameRecordTest, NamesAreEightCapitalsAndNeverReplaceARecord) {
    RecordFrames(2);
    // A name drawn twice: the second save draws again and keeps the first file.
    GetThreadRandom().seed(20261216);
    const std::string first = Save();
    ASSERT_EQ(first.size(), 8u);
    for (char c : first) EXPECT_TRUE(c >= 'A' && c <= 'Z') << first;
    const std::string firstBytes = ReadFile(Folder() + first);
    GetThreadRandom().seed(20261216);
    const std::string second = Save();
    ASSERT_EQ(second.size(), 8u);
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFile(Folder() + first), firstBytes);
    // No temporary file stays behind.
    EXPECT_EQ(RecordNames().size(), 2u);
}

TEST_F(GameRecordTest, ASaveMakesAMissingRecordsFolderAndReportsOneThatCannotBeMade) {
    RecordFrames(2);
    // A new user folder has no records folder: the record is not lost.
    fs::remove_all(Folder());
    EXPECT_TRUE(Recording().SaveRecordToFile());
    const std::vector<std::string> names = RecordNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 8u);
    fs::remove_all(Folder());
    // A file where the folder should be: nothing is written, and the log says why.
    const std::string blocked = Folder().substr(0, Folder().size() - 1);
    ASSERT_TRUE(WriteFile(blocked.c_str(), "x"));
    LogCapture log;
    EXPECT_FALSE(Recording().SaveRecordToFile());
    EXPECT_TRUE(log.Has("Cannot create a record file in " + Folder()));
    EXPECT_EQ(ReadFile(blocked), "x");
    fs::remove(blocked);
}

// Record files are outside data: each damage is refused by the load, or
// ends playback where the damaged chunk or frame begins.
TEST_F(GameRecordTest, DamagedFilesAreRefusedOrEndPlayback) {
    RecordFrames(310);
    const std::string good = ReadFile(Folder() + Save());
    constexpr size_t kHeader = GameRecord::kHeaderBytes;
    const size_t chunk0 = kHeader + FileU32(good, 8);
    const size_t data0 = chunk0 + 24;
    const u32 packed0 = FileU32(good, chunk0 + 20);
    const size_t chunk1 = data0 + packed0;

    auto put = [](std::string bytes, size_t at, u32 value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // Chunk 0 decompressed, changed by edit, compressed again in place.
    auto repacked = [&](auto edit) {
        std::vector<u8> chunk(FileU32(good, chunk0 + 16));
        ZSTD_decompress(chunk.data(), chunk.size(), good.data() + data0, packed0);
        edit(chunk);
        std::vector<u8> packed(ZSTD_compressBound(chunk.size()));
        packed.resize(ZSTD_compress(packed.data(), packed.size(), chunk.data(), chunk.size(), 1));
        std::string bytes = good.substr(0, chunk0);
        bytes += put(good.substr(chunk0, 24), 16, u32(chunk.size()));
        bytes = put(bytes, chunk0 + 20, u32(packed.size()));
        bytes.append(reinterpret_cast<const char*>(packed.data()), packed.size());
        return bytes + good.substr(chunk1);
    };
    auto header = [](std::vector<u8>& chunk) {
        return reinterpret_cast<GameRecord::CompressedChunkHeader*>(chunk.data());
    };
    std::string flipped = good;
    flipped[data0 + packed0 / 2] ^= 0x5A;
    std::string flippedLast = good;
    flippedLast[good.size() - 6] ^= 0x5A;
    // One bit of the configuration, of each header field.
    std::string flippedConfiguration = good;
    flippedConfiguration[kHeader + 13] ^= 0x10;
    auto flipBit = [&](size_t at) {
        std::string bytes = good;
        bytes[at] ^= 0x01;
        return bytes;
    };

    struct Case {
        const char* name;
        std::string bytes;
        s32 frames;  // -1: the load refuses it
    };
    const Case cases[] = {
        {"the good file", good, 310},
        {"cut inside the header", good.substr(0, kHeader - 1), -1},
        {"an older version", put(good, 4, 300), -1},
        {"an older layout", put(good, 16, GameRecord::StreamLayoutHash() ^ 0x40), -1},
        {"a flipped bit in the configuration", flippedConfiguration, -1},
        {"a flipped bit in the chunk count", flipBit(12), -1},
        {"a flipped bit in the checksum", flipBit(20), -1},
        {"cut inside the configuration", good.substr(0, chunk0 - 8), -1},
        {"cut inside a chunk", good.substr(0, good.size() - 1), -1},
        {"a configuration larger than the buffer", put(good, 8, 0x200000), -1},
        {"a damaged configuration", put(good, kHeader, 0x12345678), -1},
        {"chunk count past the file", put(good, 12, 0xFFFFFFFF), -1},
        {"compressed size past the file", put(good, chunk0 + 20, 0xFFFFFFF0), -1},
        {"uncompressed size below the header", put(good, chunk0 + 16, 100), -1},
        {"uncompressed size beyond any chunk", put(good, chunk0 + 16, 0xFFFFFFFF), -1},
        {"uncompressed size off by a word", put(good, chunk0 + 16, FileU32(good, chunk0 + 16) + 8), 0},
        {"a flipped byte in the first chunk", flipped, 0},
        {"a flipped byte in the last chunk", flippedLast, 300},
        {"no frames", repacked([&](std::vector<u8>& c) { header(c)->count = 0; }), 0},
        {"more frames than a chunk holds", repacked([&](std::vector<u8>& c) { header(c)->count = 301; }), 0},
        {"frame sizes past the total", repacked([&](std::vector<u8>& c) { header(c)->frameBytes[0] += 8; }), 0},
        {"a frame size of no whole words", repacked([&](std::vector<u8>& c) {
             header(c)->frameBytes[0] -= 3;
             header(c)->frameBytes[1] += 3;
         }),
         0},
        {"a frame blob of noise",
         repacked([&](std::vector<u8>& c) { std::memset(c.data() + 10808, 0xA5, header(c)->frameBytes[0]); }), 0},
        {"a frame at a negative time", repacked([&](std::vector<u8>& c) { header(c)->simTime[0] = -1.0; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile((Folder() + "DAMAGED").c_str(), c.bytes));
        GameRecord* record = GameRecord::Create();
        LogCapture log;
        const bool loaded = record->LoadRecordFromFile("DAMAGED");
        EXPECT_EQ(loaded, c.frames >= 0);
        if (loaded) {
            PhysXScene* physics = NewPhysics();
            s32 played = 0;
            float delta = 0.0f;
            u32 steps = 0;
            for (; played < 400; ++played) {
                const RaceImage before = ImageOf(Data(), Users(), *physics);
                if (!record->BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), &delta, &steps)) {
                    m_frame.Get().Unwind();
                    EXPECT_TRUE(ImageOf(Data(), Users(), *physics) == before) << "the refused frame changed the race";
                    break;
                }
                UpdatePhysics(*physics, m_frame.Get(), delta, {}, false, s32(steps));
                record->EndLoadFrame(*physics);
                m_frame.Get().Unwind();
            }
            EXPECT_EQ(played, c.frames);
        }
        if (c.frames != 310) {
            EXPECT_GT(log.Count("GameRecord"), 0);
        }
        GameRecord::Destroy(record);
    }
}

// Frame 350 (the second chunk's 51st) damaged inside a chunk that still
// decompresses: playback ends there with one error, and the race is left
// as the frame before made it, not half overwritten.
TEST_F(GameRecordTest, ADamagedFrameEndsPlaybackWithTheStateBeforeIt) {
    RecordFrames(400);
    const std::string good = ReadFile(Folder() + Save());
    constexpr size_t kHeader = GameRecord::kHeaderBytes;
    const size_t chunk0 = kHeader + FileU32(good, 8);
    const size_t chunk1 = chunk0 + 24 + FileU32(good, chunk0 + 20);
    const size_t data1 = chunk1 + 24;
    const u32 packed1 = FileU32(good, chunk1 + 20);
    std::vector<u8> chunk(FileU32(good, chunk1 + 16));
    ASSERT_EQ(ZSTD_decompress(chunk.data(), chunk.size(), good.data() + data1, packed1), chunk.size());
    auto* header = reinterpret_cast<GameRecord::CompressedChunkHeader*>(chunk.data());
    ASSERT_GT(header->count, 50u);
    size_t at = sizeof(GameRecord::CompressedChunkHeader);
    for (u32 f = 0; f < 50; ++f) at += header->frameBytes[f];
    // The frame's second half: its inputs and first rows read, the rest broken.
    const u32 bytes = header->frameBytes[50];
    std::memset(chunk.data() + at + bytes / 2, 0xA5, bytes - bytes / 2);
    std::vector<u8> packed(ZSTD_compressBound(chunk.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), chunk.data(), chunk.size(), 1));
    std::string damaged = good.substr(0, chunk1 + 20);
    const u32 size = u32(packed.size());
    damaged.append(reinterpret_cast<const char*>(&size), 4);
    damaged.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    ASSERT_TRUE(WriteFile((Folder() + "DAMAGED").c_str(), damaged));

    GameRecord& record = Load("DAMAGED");
    PhysXScene* physics = NewPhysics();
    LogCapture log;
    RaceImage before;
    EXPECT_EQ(PlayUntilRefused(record, *physics, before), 350u);
    EXPECT_EQ(log.Count("Frame 350 of the record is damaged; playback ends"), 1);
    EXPECT_EQ(log.Count(" : ERROR : "), 1);
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_TRUE(ImageOf(Data(), Users(), *physics) == before) << "the damaged frame changed the race";
}

// A frame whose walk passes but whose vehicle row holds a handle past the
// live energy table: the restore stops part-way, and the race is put back.
TEST_F(GameRecordTest, AFrameTheLiveRowsRefuseLeavesTheRaceAsItWas) {
    RecordFrames(351);
    // The handle's bits in the gameplay image: the image with the handle
    // past the table, against the live one.
    OwnId<EnergyComponentId>& handle = Vehicle(m_ids[2]).m_energy;
    const EnergyComponentId kept = handle.Get();
    const std::vector<u64> live = GameplayImage(Data());
    handle = EnergyComponentId(0);
    handle = EnergyComponentId(u16(Data().m_energySystem->Capacity() + 1));
    const std::vector<u64> bad = GameplayImage(Data());
    handle = EnergyComponentId(0);
    handle = kept;
    ASSERT_EQ(live.size(), bad.size());
    // Frame 350 (the working chunk's 51st) takes them after its inputs.
    const GameRecord::FrameEntry& entry = Recording().WorkingFrame(50);
    u64* blob = const_cast<u64*>(entry.data);
    const u64 offset = 8 + u64(blob[0] & 0xFF) * kUserInputBits;
    u32 flipped = 0;
    for (u64 bit = 0; bit < live.size() * 64; ++bit) {
        if (!(((live[bit / 64] ^ bad[bit / 64]) >> (bit % 64)) & 1)) continue;
        const u64 at = offset + bit;
        ASSERT_LT(at / 64, entry.bytes / 8);
        blob[at / 64] ^= 1ull << (at % 64);
        ++flipped;
    }
    ASSERT_GT(flipped, 0u);
    RecordFrames(49);
    GameRecord& record = Load(Save());
    PhysXScene* physics = NewPhysics();
    LogCapture log;
    RaceImage before;
    EXPECT_EQ(PlayUntilRefused(record, *physics, before), 350u);
    EXPECT_EQ(log.Count("Frame 350 of the record is damaged; playback ends"), 1);
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_TRUE(ImageOf(Data(), Users(), *physics) == before) << "the refused frame changed the race";
    EXPECT_EQ(Vehicle(m_ids[2]).m_energy.Get(), kept);
}

// The kept corpus of damaged files: none may read or write out of bounds
// (the sanitizers watch), and each is refused or ends its playback with a
// logged reason.
TEST_F(GameRecordTest, TheDamagedFileCorpusIsReadSafely) {
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(TAVIK_GAME_RECORD_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        ASSERT_TRUE(WriteFile((Folder() + "CORPUS").c_str(), ReadFile(entry.path().string())));
        GameRecord* record = GameRecord::Create();
        LogCapture log;
        if (record->LoadRecordFromFile("CORPUS")) {
            PhysXScene* physics = NewPhysics();
            float delta = 0.0f;
            u32 steps = 0;
            for (u32 played = 0;
                 played < 1000 && record->BeginLoadFrame(*physics, Users(), Data(), m_frame.Get(), &delta, &steps);
                 ++played) {
                UpdatePhysics(*physics, m_frame.Get(), delta, {}, false, s32(steps));
                record->EndLoadFrame(*physics);
                m_frame.Get().Unwind();
            }
        }
        EXPECT_TRUE(log.Has("GameRecord"));
        GameRecord::Destroy(record);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(GameRecordChunkSearch, FindsTheChunkHoldingTheTime) {
    const GameRecord::CompressedChunk chunks[] = {
        {0.0, 4.99, nullptr, 0, 0}, {5.0, 9.99, nullptr, 0, 0}, {10.0, 14.98, nullptr, 0, 0}};
    struct Case {
        const char* name;
        s32 held;
        double t;
        bool forward;
        s32 found;
    };
    const Case cases[] = {
        {"nothing held, the first start", -1, 0.0, true, 0},
        {"nothing held, inside the second", -1, 7.0, true, 1},
        {"nothing held, before the first", -1, -1.0, true, -1},
        {"forward onto the next start", 0, 5.0, true, 1},
        {"forward to the last", 0, 12.0, true, 2},
        {"the last ends 0.016 after its last frame", 0, 14.995, true, 2},
        {"past the last end", 0, 14.997, true, -1},
        {"forward, before the held start", 1, 3.0, true, 0},
        {"forward inside the held", 1, 7.0, true, 1},
        {"backward one", 2, 6.0, false, 1},
        {"backward two", 2, 1.0, false, 0},
        {"backward at the held start", 1, 5.0, false, 1},
        {"backward before everything", 2, -1.0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GameRecord::FindChunk(chunks, 3, c.held, c.t, c.forward), c.found);
    }
}

}  // namespace
}  // namespace tavik::test
