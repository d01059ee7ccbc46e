// The last checks of a scene's loading, after every stage has run: the AI
// drivers' replay pack, the GPU thread's resource queue and the item
// inventory, each holding the scene back until it clears, and the maximum
// texture size the precache puts back from the start-up option.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/vehicle_replay.h"
#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "online/inventory.h"
#include "support/harness.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/platform/tarvel.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {


bool AllStagesDone(const GameScene& scene) {
    const GameScene::InitTask& task = *scene.m_initTask;
    for (const TaskSection* s : {&task.m_precache, &task.m_initLua, &task.m_initPhysics, &task.m_initGui,
                                 &task.m_initGraphics, &task.m_initLuaGraphics, &task.m_initSubmitLuaGraphics})
        if (!internal::IsTaskSectionDone(*s)) return false;
    return true;
}

// A texture released now waits in the device's resource queue until the GPU
// thread's present runs it.
void QueueTextureRelease(gx::GpuDevice& gpu) {
    const TextureId id = gpu.CreateTexture(nullptr, {"gate"}, gx::TextureFlags::GpuRead, 4, 4, 1, 1,
                                           gx::TextureFormat::RGBA8);
    ASSERT_TRUE(id.IsValid());
    gpu.ReleaseTexture(id);
}

struct LoadingGate {
    const char* name;
    // Holds the scene back (after the stages); false: nothing holds it.
    std::function<void(GameSystems&, GameScene&)> hold;
    std::function<void(GameSystems&, GameScene&)> open;
    // Readiness lines that must not appear while held.
    std::vector<const char*> notWhileHeld;
};

class SceneSpineLoadingGates : public ::testing::TestWithParam<s32> {};

TEST_P(SceneSpineLoadingGates, EachGateHoldsTheSceneUntilItClears) {
    const TarvelApiFunctions* platformBefore = g_tarvelApi;
    HeapScope packScope(1u << 16);
    VehicleReplayPack* pack = nullptr;
    VehicleReplayPack* packBefore = nullptr;
    const std::string folder = ::testing::TempDir();
    static const TarvelApiFunctions s_platform{};

    const LoadingGate gates[] = {
        {"replay pack not ready",
         [&](GameSystems&, GameScene& scene) {
             if (!pack)
                 pack = packScope.Get().New<VehicleReplayPack>(packScope.Get(), ArrayView<const char* const>(),
                                                               folder.c_str());
             pack->m_replay->ready = 0;
             packBefore = scene.m_gameplay->m_replayPack;
             scene.m_gameplay->m_replayPack = pack;
         },
         [&](GameSystems&, GameScene&) { pack->m_replay->ready = 1; },
         {"GPU is ready at", "Streaming is ready at", "Inventory is ready at"}},
        {"GPU resource queue busy",
         [&](GameSystems& systems, GameScene&) { QueueTextureRelease(*systems.m_gpuDevice); },
         [&](GameSystems& systems, GameScene&) {
             // The release runs once the next frame has started.
             for (int i = 0; i < 4 && !gx::IsResourceQueueEmpty(*systems.m_gpuDevice); ++i)
                 systems.m_gpuDevice->Present();
             EXPECT_TRUE(gx::IsResourceQueueEmpty(*systems.m_gpuDevice));
         },
         {"GPU is ready at", "Streaming is ready at", "Inventory is ready at"}},
        {"inventory syncing",
         [&](GameSystems& systems, GameScene&) {
             g_tarvelApi = &s_platform;
             systems.m_inventory->m_state = InventoryState::Syncing;
         },
         [&](GameSystems& systems, GameScene&) { systems.m_inventory->m_state = InventoryState::Idle; },
         {"Inventory is ready at"}},
        {"inventory syncing without a platform", nullptr, nullptr, {}},
    };
    for (const LoadingGate& gate : gates) {
        SCOPED_TRACE(gate.name);
        Watchdog watchdog;
        LogCapture log;
        SceneRig rig;
        rig.workers = GetParam();
        rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
            ASSERT_NE(scene.m_initTask, nullptr);
            ASSERT_NE(systems.m_gpuDevice.Get(), nullptr);
            ASSERT_NE(systems.m_inventory.Get(), nullptr);
            ASSERT_NE(scene.m_gameplay, nullptr);
            HeapScope scratch(1u << 16);
            if (gate.hold) {
                gate.hold(systems, scene);
            } else {
                g_tarvelApi = nullptr;
                systems.m_inventory->m_state = InventoryState::Syncing;
            }
            int frames = 0;
            bool loaded = false;
            // The GPU gate is held by a queued task: no present runs it meanwhile.
            const bool present = std::string(gate.name) != "GPU resource queue busy";
            for (; frames < 12 && !loaded; ++frames) loaded = LoadingFrame(systems, t, scene, scratch.Get(), present);
            if (gate.hold) {
                EXPECT_FALSE(loaded);
                EXPECT_TRUE(AllStagesDone(scene));
                EXPECT_FALSE(scene.IsLoaded());
                for (const char* line : gate.notWhileHeld) EXPECT_EQ(log.Count(line), 0) << line;
                gate.open(systems, scene);
                for (frames = 0; frames < 4 && !loaded; ++frames)
                    loaded = LoadingFrame(systems, t, scene, scratch.Get());
            }
            EXPECT_TRUE(loaded);
            EXPECT_TRUE(scene.IsLoaded());
            for (const char* line : {"GPU is ready at", "Streaming is ready at", "Inventory is ready at"})
                EXPECT_EQ(log.Count(line), 1) << line;
            EXPECT_EQ(log.Count("Loading is taking longer than 1 minute!"), 0);

            systems.m_inventory->m_state = InventoryState::Idle;
            g_tarvelApi = platformBefore;
            if (scene.m_gameplay && scene.m_gameplay->m_replayPack == pack) scene.m_gameplay->m_replayPack = packBefore;
        });
        g_tarvelApi = platformBefore;
        EXPECT_TRUE(rig.ran);
    }
}

INSTANTIATE_TEST_SUITE_P(N, SceneSpineLoadingGates, ::testing::Values(1, 2, 3));

// The device picked its own limit from its video memory; the scene's
// precache puts the start-up option back in its place.
TEST(SceneSpineLoading, PrecacheSetsTheStartUpTextureLimit) {
    Watchdog watchdog;
    const u32 limitBefore = gx::GetMaxTextureSize();
    const u32 optionBefore = gx::GetMaxTextureSizeOption();
    for (const u32 option : {0u, 512u}) {
        SCOPED_TRACE(option);
        SceneRig rig;
        rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
            gx::SetMaxTextureSizeOption(option);
            gx::SetMaxTextureSize(2048);
            HeapScope scratch(1u << 16);
            LoadingFrame(systems, t, scene, scratch.Get());
            EXPECT_TRUE(internal::IsTaskSectionDone(scene.m_initTask->m_precache));
            EXPECT_EQ(gx::GetMaxTextureSize(), option);
        });
        EXPECT_TRUE(rig.ran);
    }
    gx::SetMaxTextureSize(limitBefore);
    gx::SetMaxTextureSizeOption(optionBefore);
}

}  // namespace
}  // namespace tavik::test
