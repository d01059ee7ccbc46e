// The scene's staged loading: every worker calls it once per frame; each
// stage runs once on its logical thread, and a stage that is not due yet
// is tried again on the next frame.
#include <cmath>

#include <lua.hpp>

#include "core/os/os_timer.h"
#include "ai/vehicle_replay.h"
#include "tavik/core/blob/asset_scope.h"
#include "gameplay/gameplay_data.h"
#include "config/game_systems.h"
#include "menu/hub_menu.h"
#include "online/inventory.h"
#include "scene/game_scene.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/platform/tarvel.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// Takes a scene from its first loading frame to the point where it can run. Workers enter through
// UpdateLoading_SPMD, which calls InitTask::Update to move through the sections: precache, the
// wait for assets, Lua, physics and GUI, graphics, Lua graphics and its submission. A stage hands
// results to the next through InitTask members, so each gate tests that the section before it is
// done and otherwise returns until the next frame. Once the stages are done, the scene still waits
// for replays, the GPU resource queue, vehicle streaming and the inventory. Atomic flags let one
// worker announce a step while the others carry on or retry.
constexpr const char* kSceneLoadingChannel = "Loading";
constexpr u64 kSceneLoadWarningMs = 60000;

float LoadingSecondsSince(u64 startMs) {
    const u64 now = GameScene::LoadClockMs();
    // A start that is not in the past gives 0 instead of wrapping the unsigned difference. Start
    // 10000 and now 12345 give 2.345 seconds.
    return 0.001f * float(now > startMs ? now - startMs : 0);
}

bool SceneStageDone(const TaskSection& section) { return internal::IsTaskSectionDone(section); }

// A stage runs once per worker of its section: one this worker already left
// is skipped without entering it again.
bool SceneStageDue(const TaskSection& section, const internal::ThreadId& t) {
    // Each worker owns the bits in its mask. With workersDone at 3 (binary 011), a worker with
    // mask 4 is still due; once it has left, the value is 7 and it is not.
    return (u32(int(section.workersDone)) & t.mask) == 0;
}

}  // namespace

// The callers count in milliseconds, so the division takes 10000 clock units to each one.
u64 GameScene::LoadClockMs() { return os::ReadProcessClock() / 10000; }

// Both rates must be above zero. A tick rate of 120 with a minimum frame rate of 25 gives steps of
// 1/120 second and lround(4.8) = 5 steps at most. A ratio that rounds to 0 is raised to 1, so a
// frame can still advance.
GameScene::InitTask::PhysicsSteps GameScene::InitTask::GetPhysicsSteps(double tickRate, double minFrameRate,
                                                                       bool vsync) {
    PhysicsSteps steps;
    steps.stepLength = 1.0 / tickRate;
    const long most = std::lround(tickRate / minFrameRate);
    steps.maxSteps = most < 1 ? 1 : int(most);
    steps.quantizeRate = vsync ? 60.0 : 0.0;
    return steps;
}

// The three references are written only when all three script values are usable; on failure they
// keep what the caller passed in.
bool GameScene::InitTask::ReadTickRate(LuaState* lua, double& tickRate, double& minFrameRate, s32& tickParam) {
    double values[3] = {};
    bool usable = false;
    if (lua && lua->L) {
        lua_State* L = lua->L;
        const int top = lua_gettop(L);
        lua_getglobal(L, "physics");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "GetTickRate");
            if (!lua_isfunction(L, -1)) {
                tqLogError("Lua", "Lua: %s\n", "physics.GetTickRate is not a function");
            } else if (LuaProtectedCall(*lua, 0, 3) != 0) {
                // A failed protected call leaves its error object on top of the stack; one that is
                // not a string is logged as "?".
                tqLogError("Lua", "Lua: %s\n", lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
            } else {
                usable = true;
                for (int i = 0; i < 3; ++i) {
                    // The physics table sits at top + 1 and the call replaced the function with
                    // its three results, so these are at top + 2 to top + 4.
                    const int index = top + 2 + i;
                    usable = usable && lua_isnumber(L, index);
                    values[i] = usable ? lua_tonumber(L, index) : 0.0;
                    // Once false, usable stays false: a bad second value also makes the third read
                    // as 0, and the whole set is rejected.
                    usable = usable && std::isfinite(values[i]) && values[i] > 0.0;
                }
            }
        }
        // Removes the table together with the results or the error object, whichever path was
        // taken.
        lua_settop(L, top);
    }
    // A zero or broken rate gives no usable step: the scene keeps its own.
    if (!usable) {
        tqLogWarn("GameScene", "physics.GetTickRate gave no usable rate; keeping %.1f/%.1f/%d", tickRate,
                  minFrameRate, tickParam);
        return false;
    }
    tickRate = values[0];
    minFrameRate = values[1];
    tickParam = s32(std::lround(values[2]));
    return true;
}

// Every worker calls this each frame. An early return only means "not yet": sections this worker
// has already left are skipped next time through SceneStageDue.
void GameScene::InitTask::Update(GameScene& scene, GameSystems& systems, internal::ThreadId& t, u64 loadStartMs) {
    if (SceneStageDue(m_precache, t)) tqTASK_BEGIN(, m_precache, t)
        // The option, not the device's choice from its video memory.
        gx::SetMaxTextureSize(gx::GetMaxTextureSizeOption());
        // Precache starts the loads before it returns, so the texture size limit has to be set
        // ahead of it.
        scene.Precache(systems);
        tqLogInfo(kSceneLoadingChannel, "Precache thread %d ready at %.3f seconds", t.index, LoadingSecondsSince(loadStartMs));
    tqTASK_END

    tqWAIT(, m_precache);

    // All workers call the asset scope's Update here until it reports loaded. A scene without one
    // passes straight through.
    if (scene.m_assets && scene.m_assets->Update(t) != AssetScope::kLoaded) return;
    // 0 loading, 1 being announced, 2 announced: no thread goes on to the
    // next stage before the line that says the assets are ready is written.
    if (m_assetsReady.SetIfEqual(1, 0)) {
        tqLogInfo(kSceneLoadingChannel, "Assets are ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
        m_assetsReady = 2;
    }
    // A worker that reads 1 leaves and gets past on a later frame; the one that has just stored 2
    // goes on at once.
    if (m_assetsReady != 2) return;

    // Outside any section, so the pool is updated on every loading frame from here on, also while
    // later stages are pending.
    if (StreamingModelPool* pool = scene.m_renderData.m_streamingModelPool) pool->SPMD_Update(t, systems.m_gpuDevice.Get());

    if (SceneStageDue(m_initLua, t)) tqTASK_BEGIN(, m_initLua, t)
        if (scene.m_renderData.m_drawItemScene && systems.m_gpuDevice) InitializeWorld(scene, systems);
        // The result can be ignored: on failure the members keep their earlier values, and the
        // physics stage uses those.
        ReadTickRate(systems.m_lua.Get(), m_tickRate, m_minFrameRate, m_tickParam);
        tqLogInfo(kSceneLoadingChannel, "Lua is ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
    tqTASK_END

    if (SceneStageDone(m_initLua)) {
        // Waits for the Lua stage because the step length and step limit are computed from the
        // rates read there. There is no return when it is not due, so a worker can still go on to
        // the GUI stage.
        if (SceneStageDue(m_initPhysics, t)) tqTASK_BEGIN(, m_initPhysics, t)
            GameplayData* game = scene.m_gameplay;
            // An existing physics scene is kept. When there is nothing to create, the section
            // still completes, so the stages after it are not held up.
            if (game && systems.m_physics && !game->m_physicsScene) {
                const PhysicsSteps steps = GetPhysicsSteps(m_tickRate, m_minFrameRate, gx::GetVsyncOption());
                Scope& scope = scene.GetWorkerScope();
                game->m_physicsScene = scope.New<PhysXScene>(scope, *systems.m_physics, &systems.m_luaThread,
                                                             steps.stepLength, steps.maxSteps, steps.quantizeRate,
                                                             m_tickParam);
                game->InitializePhysics(scope, systems, game->m_physicsScene->m_collisionGroups);
                if (HubMenu* hub = scene.m_ui.m_hubMenu)
                    hub->InstantiatePlatform(scope, *systems.m_physics, *game->m_physicsScene);
            }
            tqLogInfo(kSceneLoadingChannel, "Physics is ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
        tqTASK_END
    }

    // Not gated on Lua or physics, and no later stage here waits for it; UpdateLoading_SPMD checks
    // that it is done.
    if (SceneStageDue(m_initGui, t)) tqTASK_BEGIN(, m_initGui, t)
        scene.InitializeGui(systems);
        tqLogInfo(kSceneLoadingChannel, "GUI is ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
    tqTASK_END

    if (!SceneStageDone(m_initPhysics)) return;
    if (SceneStageDue(m_initGraphics, t)) tqTASK_BEGIN(, m_initGraphics, t)
        scene.InitializeGraphics(systems, m_staticModels, m_sceneModels);
        tqLogInfo(kSceneLoadingChannel, "Graphics is ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
    tqTASK_END

    if (!SceneStageDone(m_initGraphics)) return;
    // Reads the model lists that the graphics stage filled, hence the gate above. The context it
    // stores is picked up by the submit stage.
    if (SceneStageDue(m_initLuaGraphics, t)) tqTASK_BEGIN(, m_initLuaGraphics, t)
        m_luaGraphicsContext = scene.InitializeLuaGraphics(systems, m_staticModels, m_sceneModels);
        tqLogInfo(kSceneLoadingChannel, "Lua Graphics is ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
    tqTASK_END

    if (!SceneStageDone(m_initLuaGraphics)) return;
    if (SceneStageDue(m_initSubmitLuaGraphics, t)) tqTASK_BEGIN(, m_initSubmitLuaGraphics, t)
        SubmitLuaGraphics(systems, *this);
        tqLogInfo(kSceneLoadingChannel, "Submission of Lua Graphics is ready at %.3f seconds", LoadingSecondsSince(loadStartMs));
    tqTASK_END
}

// The first test avoids the lock on ordinary frames. The clock is read and tested again under the
// lock, because another worker may just have warned and moved the start. Moving it makes the
// warning repeat at most once a minute, and later "ready at" lines count from the new start.
void GameScene::WarnSlowLoading() {
    if (LoadClockMs() - u64(s64(m_loadStartMs)) <= kSceneLoadWarningMs) return;
    FutexLock lock(m_loadWarningLock);
    const u64 now = LoadClockMs();
    if (now - u64(s64(m_loadStartMs)) <= kSceneLoadWarningMs) return;
    tqLogInfo("GameScene", "Loading is taking longer than 1 minute!");
    m_loadStartMs = s64(now);
}

bool GameScene::IsLoaded() const {
    // A scene without an init task counts as loaded. The two flags are set only after every
    // earlier wait in UpdateLoading_SPMD has passed, so they stand for the whole sequence.
    return !m_initTask || (int(m_initTask->m_streamingReady) && int(m_initTask->m_inventoryReady));
}

bool GameScene::UpdateLoading_SPMD(Scope&, GameSystems& systems, internal::ThreadId& t, const UserInputs&) {
    InitTask* task = m_initTask;
    if (!task) return true;
    task->Update(*this, systems, t, u64(s64(m_loadStartMs)));
    // Precache is not listed because no other stage can start before it is done.
    const TaskSection* stages[] = {&task->m_initGraphics, &task->m_initGui, &task->m_initPhysics,
                                   &task->m_initLua, &task->m_initLuaGraphics, &task->m_initSubmitLuaGraphics};
    for (const TaskSection* stage : stages) {
        if (!SceneStageDone(*stage)) return false;
    }
    // The AI drivers follow recorded laps: the scene waits for them.
    if (const VehicleReplayPack* pack = m_gameplay ? m_gameplay->m_replayPack : nullptr) {
        if (!VehicleReplay::IsReady(pack->m_replay)) return false;
    }
    const u64 start = u64(s64(m_loadStartMs));
    if (int(task->m_gpuReady) != 2) {
        // Resources created by the stages reach the GPU thread's queue; the
        // scene waits until that has run them all once.
        gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
        // The queue is no longer looked at once m_gpuReady is 2, so resources queued later do not
        // hold the scene back.
        if (gpu && !gx::IsResourceQueueEmpty(*gpu)) return false;
        // One worker says so (1 while it does); the others wait for 2, so
        // the later stages' lines come after this one.
        if (task->m_gpuReady.SetIfEqual(1, 0)) {
            tqLogInfo(kSceneLoadingChannel, "GPU is ready at %.3f seconds", LoadingSecondsSince(start));
            task->m_gpuReady = 2;
        }
        if (int(task->m_gpuReady) != 2) return false;
    }

    tqTHREAD_BEGIN(, systems.m_luaThread, t)
        bool streaming = false;
        if (GameVehicleSystem* vehicles = m_gameplay ? m_gameplay->m_vehicles : nullptr) {
            // Stops at the first vehicle still streaming, as one is enough to wait. Without
            // gameplay or vehicles, streaming counts as finished.
            for (auto it = vehicles->begin(); it != vehicles->end() && !streaming; ++it)
                streaming = it->m_model.IsStreaming(vehicles->m_streamingModelPool);
        }
        // The flag is never cleared here, so streaming that starts again later does not undo it.
        if (!streaming && task->m_streamingReady.SetIfEqual(1, 0))
            tqLogInfo(kSceneLoadingChannel, "Streaming is ready at %.3f seconds", LoadingSecondsSince(start));
        // A missing platform API or inventory counts as idle, so loading does not wait for a
        // service that is not there.
        const bool inventoryIdle = !TarvelApiAvailable() || !systems.m_inventory ||
                                   systems.m_inventory->m_state == InventoryState::Idle;
        if (inventoryIdle && task->m_inventoryReady.SetIfEqual(1, 0))
            tqLogInfo(kSceneLoadingChannel, "Inventory is ready at %.3f seconds", LoadingSecondsSince(start));
    tqTHREAD_END

    if (int(task->m_streamingReady) && int(task->m_inventoryReady)) return true;
    // Reached only when streaming or the inventory is all that is left, so a long wait in an
    // earlier stage gives no warning until then.
    WarnSlowLoading();
    return false;
}

}  // namespace tavik
