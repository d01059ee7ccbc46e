// The race fingerprint: the sample race on "ring" with a full grid of 20 AI
// drivers, recording (so every frame steps 1/60 s of simulation whatever
// the wall clock), for a fixed number of ticks after the start; then a hash
// of every car's full-precision state (tests/app/vehicle/car_fingerprint.h)
// against the committed value. The same bits in every build (address and
// release), with any number of main workers and when an unwatched run
// draws one frame in four (nothing simulated reads what is drawn): a change
// that moves a single bit of any car fails it, and one that keeps them passes.
// The race's record, which it writes under the "records/" of a user folder
// that had none, holds the same frames too: their bytes up to the hash
// against a committed hash.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/loop/game_loop_rig.h"
#include "app/scene/unpaced_race.h"
#include "app/vehicle/car_fingerprint.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "loop/game_states.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "scene/gameframedata.h"
#include "support/harness.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

constexpr u32 kCars = 20;
// Ticks (300 Hz) after the first frame that sees the race started.
constexpr u32 kTicks = 450;
// The committed fingerprint of those ticks.
constexpr u64 kExpected = 0x35ab7e33998756acull;
// The committed hash of the record's frames up to them.
constexpr u64 kExpectedRecord = 0xaf83b07f09c23ffaull;

// Written on the Lua thread's worker (whose frame part runs before the
// frame's physics task, which runs there too), read after the run.
struct FingerprintRun {
    bool quitRaised = false;
    bool started = false;
    u32 startTick = 0;
    u32 ticks = 0;  // since startTick, at the hash
    u32 cars = 0;
    u64 hash = 0;
    double hashTime = 0.0;  // the simulated time of the hash
    // Per racing frame: the ticks so far and the cars' hash then, to name
    // the first frame at which two runs part.
    std::vector<std::pair<u32, u64>> frames;
};
FingerprintRun* s_run = nullptr;

u64 HashCars(const GameVehicleSystem& vehicles, u32& cars) {
    Fingerprint f;
    cars = 0;
    for (u32 slot = 0; slot < vehicles.Capacity(); ++slot) {
        const GameVehicleId id = vehicles.GetVehicleId(slot);
        if (!id.IsValid()) continue;
        f.Add(slot);
        if (const PhysicsDynamicActor* body = vehicles.GetDynamicActor(id)) AddBody(f, *body);
        auto* vehicle = dynamic_cast<VdVehicle*>(vehicles.GetPhysicsVehicle(id));
        if (vehicle && vehicle->car) {
            AddCarModel(f, *vehicle->car);
            ++cars;
        }
    }
    return f.value;
}

struct FingerprintSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        FingerprintRun& run = *s_run;
        const GameplayData* gameplay = frame.scene->m_gameplay;
        if (run.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_physicsScene || !gameplay->m_vehicles)
            return;
        if (!gameplay->m_gameplay->m_raceStarted) return;
        const u32 tick = gameplay->m_physicsScene->m_stepper.m_time.totalSteps;
        if (!run.started) {
            run.started = true;
            run.startTick = tick;
        }
        const u32 ticks = tick - run.startTick;
        u32 cars = 0;
        const u64 hash = HashCars(*gameplay->m_vehicles, cars);
        run.frames.push_back({ticks, hash});
        if (ticks < kTicks) return;
        run.ticks = ticks;
        run.hash = hash;
        run.cars = cars;
        run.hashTime = gameplay->m_physicsScene->m_stepper.m_time.simulatedTime;
        systems.m_quit = 1;
        run.quitRaised = true;
    }
};

// The race's record file, as a new user's run writes it under "records/":
// its name, or empty when there is none or more than one.
std::string RecordFile() {
    std::string found;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(UserFolder() + "records/", error)) {
        if (!found.empty()) return "";
        found = e.path().filename().string();
    }
    return found;
}

// The record's frames that the race had finished when its cars were
// hashed, as the file holds them (the frames of the shut-down after the
// hash depend on the wall clock): their number and their bytes' hash.
u64 HashRecordFrames(const std::string& name, double before, u32& frames) {
    frames = 0;
    GameRecord* record = GameRecord::Create();
    Fingerprint f;
    if (record && record->LoadRecordFromFile(name.c_str())) {
        for (u32 c = 0; c < record->NumChunks() && record->DecompressChunk(c); ++c) {
            for (u32 i = 0; i < record->WorkingFrameCount(); ++i) {
                const GameRecord::FrameEntry& e = record->WorkingFrame(i);
                if (e.simTime >= before) continue;
                f.Add(e.simTime);
                f.Add(e.accumulator);
                f.Add(e.steps);
                f.Bytes(e.data, e.bytes);
                ++frames;
            }
        }
    }
    GameRecord::Destroy(record);
    return f.value;
}

std::unique_ptr<FingerprintRun> RunRace(s32 workers) {
    auto run = std::make_unique<FingerprintRun>();
    s_run = run.get();
    GameLoopRig rig;
    rig.workers = workers;
    SetUpUnpacedRace(rig.config.sceneConfig, kCars);
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<FingerprintSteer>>(done);
    s_run = nullptr;
    EXPECT_TRUE(done);
    return run;
}

struct RaceSetup {
    s32 workers;
    s32 drawEvery;  // g_unwatchedDrawInterval
};

// The sample race's drivers replay the build's recorded laps of "ring"
// from the user folder (the test process's own), as the benchmark's do.
class RaceFingerprint : public ::testing::TestWithParam<RaceSetup> {
protected:
    void SetUp() override {
        std::error_code error;
        std::filesystem::remove_all(replays, error);
        std::filesystem::remove_all(records, error);
        laps = CopyRingLaps(UserFolder());
    }
    void TearDown() override {
        g_unwatchedDrawInterval = 1;
        std::error_code error;
        std::filesystem::remove_all(replays, error);
        std::filesystem::remove_all(records, error);
    }

    const std::string replays = UserFolder() + "replays/";
    const std::string records = UserFolder() + "records/";  // none at the start, as for a new user
    u32 laps = 0;
};

TEST_P(RaceFingerprint, TwentyCarsGiveTheCommittedBits) {
    Watchdog watchdog(240);
    LogCapture log;
    ASSERT_GT(laps, 0u) << "the build's recorded lap of ring";
    const RaceSetup setup = GetParam();
    g_unwatchedDrawInterval = setup.drawEvery;
    std::unique_ptr<FingerprintRun> run = RunRace(setup.workers);
    g_unwatchedDrawInterval = 1;
    ASSERT_TRUE(run->quitRaised) << "the race never reached its ticks";
    EXPECT_EQ(run->cars, kCars);
    EXPECT_EQ(run->ticks, kTicks) << "every racing frame steps the same ticks";
    std::printf("race fingerprint, %d workers, drawing 1 frame in %d: %u cars, %u ticks: 0x%016" PRIx64 "\n",
                setup.workers, setup.drawEvery, run->cars, run->ticks, run->hash);
    EXPECT_EQ(run->hash, kExpected) << std::hex << "0x" << run->hash;
    // Each frame's hash, to find where two builds or worker counts part.
    if (run->hash != kExpected)
        for (const auto& [ticks, hash] : run->frames) std::printf("  tick %u: 0x%016" PRIx64 "\n", ticks, hash);

    // The recorded race is written under a "records/" the game made.
    const std::string file = RecordFile();
    ASSERT_FALSE(file.empty()) << "one record in " << records;
    u32 frames = 0;
    const u64 recordHash = HashRecordFrames(file, run->hashTime, frames);
    std::printf("record: %u frames before the hash: 0x%016" PRIx64 "\n", frames, recordHash);
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(recordHash, kExpectedRecord) << std::hex << "0x" << recordHash;
}

INSTANTIATE_TEST_SUITE_P(Workers, RaceFingerprint,
                         ::testing::Values(RaceSetup{1, 1}, RaceSetup{2, 4}, RaceSetup{4, 1}),
                         [](const ::testing::TestParamInfo<RaceSetup>& info) {
                             const RaceSetup& s = info.param;
                             return std::to_string(s.workers) + (s.drawEvery > 1 ? "_drawing1in" + std::to_string(s.drawEvery) : "");
                         });

}  // namespace
}  // namespace tavik::test
