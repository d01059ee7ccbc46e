// The scene configuration the server sends a joining client, at its largest
// in one message: fourteen machines of one player each. The configuration
// records' own writers against the generic walk over the same records.
// Counters: microseconds per image and the image's bits.
#include <benchmark/benchmark.h>

#include <chrono>

#include "config/game_scene_config.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {
namespace {

constexpr u32 kMachines = 14;
constexpr u32 kMessageWords = 1024 / 8;

GameSceneConfig FourteenMachines() {
    // The default rules and no names: fourteen machines fill the message.
    GameSceneConfig scene;
    scene.numClients = kMachines;
    for (u32 m = 0; m < kMachines; ++m) {
        GameClientConfig& c = scene.clients[m];
        c.clientId = 0x1234567890ull + m;
        c.numPlayers = 1;
        c.players[0] = {s32(m), false};
    }
    return scene;
}

// walk: the generic walk (markers and members) in place of the records' writer.
void WriteImages(benchmark::State& state, bool walk) {
    const GameSceneConfig scene = FourteenMachines();
    const bind::TypeBinding& type = bind::TypeOf<GameSceneConfig>();
    u64 words[kMessageWords];
    u64 bits = 0;
    bool error = false;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BitStream<1> out(words, kMessageWords);
        if (walk) {
            out.WriteBits(kObjectBeginMarker, 64);
            SerializeObject(out, &scene, type);
            out.WriteBits(kObjectEndMarker, 64);
        } else {
            SerializeObjectFramed(out, &scene, type);
        }
        benchmark::DoNotOptimize(words);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bits = out.BitPosition();
        error = error || out.error != 0;
    }
    if (error) state.SkipWithError("the configuration did not fit one message");
    state.counters["us_per_image"] = state.iterations() ? seconds * 1e6 / double(state.iterations()) : 0.0;
    state.counters["bits"] = double(bits);
}

void SceneConfigWriters(benchmark::State& state) { WriteImages(state, false); }
void SceneConfigWalk(benchmark::State& state) { WriteImages(state, true); }
BENCHMARK(SceneConfigWriters);
BENCHMARK(SceneConfigWalk);

}  // namespace
}  // namespace tavik
