// The game record's chunk work on a 20-vehicle race: compressing a full
// chunk of 300 frames (Zstandard level 1, content checksum) and
// decompressing one for playback. Every vehicle has a row in every component
// table; per frame the energy, plasma and boost values drift smoothly, as in
// a race. Figures: time per chunk, MB/s of uncompressed chunk bytes, and the
// compressed KiB one racing minute costs (a chunk is 5 s at 60 frames).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "app/vehicle/component_tables_fixture.h"
#include "gameplay/controller_task.h"
#include "scene/game_record.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

constexpr u32 kBenchVehicles = 20;

struct RecordedRace {
    RecordedRace() {
        tables = scope.New<test::ComponentTables>(scope, 2 * kBenchVehicles);  // room for every track ability row
        vehicles = scope.New<GameVehicleSystem>(scope, kBenchVehicles, nullptr, nullptr, false);
        tables->data.m_vehicles = vehicles;
        vehicles->m_gameplay = &tables->data;
        for (u32 i = 0; i < kBenchVehicles; ++i) {
            const GameVehicleId id = vehicles->CreateVehicle(scope);
            GameVehicle& v = *vehicles->Find(id);
            v.m_configLoaded = true;
            tables->Fill(v);
            ids.push_back(id);
        }
        inputs = scope.New<UserInputs>(1u);
        api = scope.New<PhysXApi>(nullptr, false);
        physics = scope.New<PhysXScene>(scope, *api, nullptr, 1.0 / 300.0, 0, 0.0, 1);
        GameSceneConfig config;
        config.scene = "benchtrack";
        record = GameRecord::Create(&config);
    }
    ~RecordedRace() {
        GameRecord::Destroy(record);
        LuaState lua(nullptr, nullptr);
        for (GameVehicle& v : *vehicles) v.ReleaseComponents(tables->data, lua);
    }

    void Drift(u32 frame) {
        for (u32 i = 0; i < kBenchVehicles; ++i) {
            GameVehicle& v = *vehicles->Find(ids[i]);
            const float phase = 0.013f * float(frame) + 0.7f * float(i);
            tables->energy.Find(v.m_energy.Get())->energystore = 0.5f + 0.5f * std::sin(phase);
            tables->plasma.Find(v.m_plasma.Get())->plasma = 0.5f + 0.5f * std::cos(1.3f * phase);
        }
        inputs->users[0].vehicle.accel.value = float(frame % 7) / 7.0f;
    }
    // One frame as the scene records it; close false leaves it open for the
    // caller to close.
    void Frame(bool close = true) {
        Drift(frames++);
        record->BeginSaveFrame(*physics, *inputs, tables->data, frame.Get());
        const int steps = UpdatePhysics(*physics, frame.Get(), GameRecord::kRecordStep, {}, false, -1);
        lastSteps = u32(steps);
        frame.Get().Unwind();
        if (close) record->EndSaveFrame(lastSteps, *physics);
    }

    std::vector<u8> block = std::vector<u8>(32u << 20);
    StackAlloc alloc{block.data(), block.size()};
    Scope scope{alloc, "bench"};
    LocalScope<1u << 20> frame{"frame"};
    test::ComponentTables* tables = nullptr;
    GameVehicleSystem* vehicles = nullptr;
    UserInputs* inputs = nullptr;
    PhysXApi* api = nullptr;
    PhysXScene* physics = nullptr;
    GameRecord* record = nullptr;
    std::vector<GameVehicleId> ids;
    u32 frames = 0;
    u32 lastSteps = 0;
};

void SetRecordFigures(benchmark::State& state, const GameRecord::CompressedChunk& chunk, double seconds) {
    const double perChunk = seconds / double(state.iterations());
    state.counters["ms/chunk"] = perChunk * 1e3;
    state.counters["MB/s"] = double(chunk.uncompressedBytes) / perChunk / 1e6;
    state.counters["KiB/min"] = double(chunk.compressedBytes) / 1024.0 * 12.0;
    state.counters["ratio"] = double(chunk.uncompressedBytes) / double(chunk.compressedBytes);
}

// The 300th frame's close runs Compact on this thread (no pool here).
void GameRecordCompact(benchmark::State& state) {
    RecordedRace race;
    double seconds = 0.0;
    for (auto _ : state) {
        for (u32 i = 0; i < GameRecord::FRAMES_PER_CHUNK - 1; ++i) race.Frame();
        race.Frame(false);
        const auto start = std::chrono::steady_clock::now();
        race.record->EndSaveFrame(race.lastSteps, *race.physics);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
    }
    const u32 n = race.record->NumChunks();
    if (n == 0 || race.record->WorkingFrameCount() != 0) {
        state.SkipWithError("no chunk was compressed");
        return;
    }
    SetRecordFigures(state, race.record->Chunk(n - 1), seconds);
}
BENCHMARK(GameRecordCompact)->UseManualTime()->Unit(benchmark::kMillisecond);

void GameRecordDecompress(benchmark::State& state) {
    RecordedRace race;
    for (u32 i = 0; i < 2 * GameRecord::FRAMES_PER_CHUNK; ++i) race.Frame();
    if (race.record->NumChunks() != 2) {
        state.SkipWithError("the race did not fill two chunks");
        return;
    }
    double seconds = 0.0;
    u32 next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = race.record->DecompressChunk(next);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("a chunk did not decompress");
            return;
        }
        state.SetIterationTime(took);
        seconds += took;
        next ^= 1;
    }
    SetRecordFigures(state, race.record->Chunk(0), seconds);
}
BENCHMARK(GameRecordDecompress)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavik
