#pragma once
// The unpaced race that the race fingerprint checks and the race benchmark
// times, set up in one place so the two cannot drift apart: every racer an
// AI driver on the sample track "ring", the local player watching, the
// scene recording (which steps 1/60 s of simulation a frame whatever the
// wall clock says), the drivers replaying the build's recorded laps.
#include <filesystem>
#include <string>
#include <system_error>

#include "config/game_scene_config.h"

namespace tavik::test {

inline void SetUpUnpacedRace(GameSceneConfig& scene, u32 racers) {
    scene.scene = "ring";
    scene.recordGame = true;
    scene.clients[0].players[0].spectator = true;
    scene.raceRules.winCondition = GameRules::FreeForAll;
    scene.raceRules.numRacers = racers;
}

// The build's recorded laps of "ring" into userFolder's "replays/" (made
// when missing), where the race's drivers find them; how many were copied.
inline u32 CopyRingLaps(const std::string& userFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path replays = fs::path(userFolder) / "replays";
    fs::create_directories(replays, error);
    u32 copied = 0;
    for (const fs::directory_entry& lap : fs::directory_iterator(TAVIK_SAMPLE_DATA "/data/replays", error)) {
        const std::string name = lap.path().filename().string();
        if (lap.is_regular_file(error) && name.rfind("ring_", 0) == 0 &&
            fs::copy_file(lap.path(), replays / name, fs::copy_options::overwrite_existing, error))
            ++copied;
    }
    return copied;
}

}  // namespace tavik::test
