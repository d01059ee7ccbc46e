#pragma once
// The scratch home the race benchmarks run in.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/loop/game_loop_rig.h"
#include "app/scene/unpaced_race.h"
#include "core/os/os.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "scene/game_scene.h"
#include "scene/gameframedata.h"

namespace tavik::test {

// A scratch home once per process (removed at exit), the sample laps in its
// user folder's "replays/", and the working folder there too (the splash
// sequence writes a profile capture into it). False when any of it cannot
// be made. The recorded races make their "records/" as a new user's do.
inline bool PrepareHome() {
    static const bool ready = [] {
        namespace fs = std::filesystem;
        std::error_code e;
        // Per process: two benchmark runs on one machine never share a home.
        static const fs::path home =
            fs::temp_directory_path(e) / ("tavik_race_bench_" + std::to_string(os::CurrentProcessId()));
        fs::remove_all(home, e);
        if (!fs::create_directories(home, e)) return false;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(home, ignored);
        });
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        char user[kUserFolderMax];
        GetUserFolder(user);
        if (CopyRingLaps(user) == 0) return false;
        return !e && os::SetCurrentFolder(user, nullptr);
    }();
    return ready;
}

// Wall time since the race started, for steers that measure a stretch of it.
struct RaceStartClock {
    bool started = false;
    std::chrono::steady_clock::time_point start;

    // Seconds into the race at now; negative before the race starts and on
    // its first frame, which starts the clock.
    double Seconds(const GameFrameData& frame, std::chrono::steady_clock::time_point now) {
        const GameplayData* gameplay = frame.scene->m_gameplay;
        if (!gameplay || !gameplay->m_gameplay || !gameplay->m_gameplay->m_raceStarted) return -1.0;
        if (!started) {
            started = true;
            start = now;
            return -1.0;
        }
        return std::chrono::duration<double>(now - start).count();
    }
};

}  // namespace tavik::test
