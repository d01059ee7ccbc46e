#pragma once
// The scratch home the race benchmarks run in.
#include <cstdlib>
#include <filesystem>

#include "app/loop/game_loop_rig.h"

namespace tavik::test {

// A scratch home once per process, the sample lap in its user folder's
// "replays/", its "records/" for recording races, and the working folder
// there too (the splash sequence writes a profile capture into it). False
// when any of it cannot be made.
inline bool PrepareHome() {
    static const bool ready = [] {
        namespace fs = std::filesystem;
        std::error_code e;
        const fs::path home = fs::temp_directory_path(e) / "tavik_race_bench";
        fs::remove_all(home, e);
        if (!fs::create_directories(home, e)) return false;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        char user[kUserFolderMax];
        GetUserFolder(user);
        const fs::path replays = fs::path(user) / "replays";
        fs::create_directories(replays, e);
        fs::create_directories(fs::path(user) / "records", e);
        for (const auto& lap : fs::directory_iterator(TAVIK_SAMPLE_DATA "/data/replays", e)) {
            if (lap.is_regular_file() && lap.path().filename().string().rfind("ring_", 0) == 0)
                fs::copy_file(lap.path(), replays / lap.path().filename(), e);
        }
        return !e && os::SetCurrentFolder(user, nullptr);
    }();
    return ready;
}

}  // namespace tavik::test
