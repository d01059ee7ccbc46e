/*
 * Builds replay data by hand, from one vehicle state up to the bytes of a whole recording, and
 * gives each test a heap and a folder to use it in. A state from ReplayBody is packed by
 * ReplayKey, keyframes and input records are joined by ReplayPayload, and Put writes the bytes
 * under the name by which Load then asks for them. Recorder skips the files and starts with an
 * empty list of names.
 */
#pragma once
// Recordings made by hand for the replay tests: vehicle states, a scope and
// a temporary user folder with a "replays/" folder, removed after the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/replay_file.h"
#include "ai/vehicle_replay.h"
#include "support/harness.h"
#include "tavik/core/math/mat4.h"
#include "thread/support.h"

namespace tavik::test {

// The rotation stays the identity whatever the velocity, so the body faces +z even when it moves
// along x; a test that needs a heading sets rows 0 and 2 itself.
inline VehiclePhysicsResult ReplayBody(const TVec3<float>& position, const TVec3<float>& velocity) {
    VehiclePhysicsResult r;
    r.transform = Mat4Identity();
    r.transform[3] = TVec4FromVec3(position, 1.0f);
    r.velocity = velocity;
    return r;
}

// A stored keyframe at a time on a lap, moving along x.
inline VehicleSampleKeyframe2 ReplayKey(float time, float lapTime, u32 lap, TVec3<float> position,
                                       TVec3<float> velocity = {0, 0, 0}) {
    return PackKeyframe(ReplayBody(position, velocity), VehicleSampleGameplay(), time, lapTime, s32(lap));
}

inline VehicleInputs2 ReplayInput(float time, float lapTime, s32 lap, float accel) {
    VehicleInputs2 r;
    r.accel = accel;
    r.time = time;
    r.lapTime = lapTime;
    r.lap = lap;
    return r;
}

// A payload as the saver writes it.
inline std::vector<u8> ReplayPayload(const std::vector<VehicleSampleKeyframe2>& keys,
                                     const std::vector<VehicleInputs2>& inputs, const std::vector<float>& laps) {
    std::vector<u8> out;
    auto put = [&out](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
    };
    // The last three words count the blocks that follow, so their order here must match the order
    // of the writes below.
    const u32 header[7] = {kReplayFormatTag, 68, 100, 4, u32(keys.size()), u32(inputs.size()), u32(laps.size())};
    put(header, sizeof(header));
    for (const auto& k : keys) put(&k, kReplayKeyframeBytes);
    for (const auto& r : inputs) put(&r, kReplayInputBytes);
    put(laps.data(), laps.size() * 4);
    return out;
}

class ReplayFolderTest : public ::testing::Test {
protected:
    ReplayFolderTest() {
        // The test's name keeps differently named tests apart; clearing the folder first drops
        // what an aborted run left behind.
        m_folder = UserFolder() + "replays_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder + "replays");
    }
    ~ReplayFolderTest() override {
        std::filesystem::remove_all(m_folder);
    }
    std::string Path(const std::string& name) const { return m_folder + "replays/" + name; }
    void Put(const std::string& name, const std::vector<u8>& bytes) const {
        // A failed ASSERT leaves only Put, not the calling test, which then runs on without the
        // file.
        ASSERT_TRUE(WriteFile(Path(name).c_str(), std::string(bytes.begin(), bytes.end())));
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_folder + "replays"))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make comparisons
        // repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Loads names into a new state; invalid as the constructor reports it.
    VehicleReplay& Load(std::vector<const char*> names, bool& invalid, const char* name = "pack") {
        invalid = false;
        return *m_heap.Get().New<VehicleReplay>(m_heap.Get(), name,
                                                ArrayView<const char* const>(names.data(), u32(names.size())), invalid,
                                                m_folder.c_str());
    }
    VehicleReplay& Recorder(const char* name = "track__") {
        bool invalid = false;
        return *m_heap.Get().New<VehicleReplay>(m_heap.Get(), name, ArrayView<const char* const>(), invalid,
                                                m_folder.c_str());
    }

    HeapScope m_heap{8 << 20};
    std::string m_folder;
};

}  // namespace tavik::test
