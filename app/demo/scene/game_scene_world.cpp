// The scene's worker scopes, its loading record and the world step.
#include "camera/camera.h"
#include "camera/camera_system.h"
#include "camera/motion_replay_mixer.h"
#include "gameplay/gameplay_data.h"
#include "config/game_systems.h"
#include "scene/game_scene.h"
#include "scene/game_scene_billboards.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/pipeline.h"
#include "track/track.h"

namespace tavik {

namespace {

// InitTask calls this once per model list, so each list gets a layer of its own. A scene that has
// no draw item scene at that moment gets layer 0 for both.
u32 NewSceneLayer(GameScene& scene) {
    gx::DrawItemScene* items = scene.m_renderData.m_drawItemScene;
    return items ? items->AllocLayer() : 0;
}

}  // namespace

// Collects the track of each camera's replay mixer first, then shows every named node of the world
// to all of them, in model and node order. InitializeWorld calls it after the world group exists,
// since the nodes and their matrices come from there.
void GameScene::CollectTrackCameraSpots(CameraSystem& cameras, gx::ModelGroup& world) {
    // The track children to fill; the world is walked once for all of them.
    camera::motion::Track* tracks[CameraSystem::kMaxCameras];
    u32 numTracks = 0;
    for (Ptr<Camera>& owned : cameras.m_cameras) {
        Camera* camera = owned.Get();
        // The cast is unchecked: it relies on Mode_ReplayMixer being the mode under which a
        // ReplayMixer is stored.
        auto* mixer = camera ? static_cast<camera::motion::ReplayMixer*>(camera->GetMotion(Camera::Mode_ReplayMixer))
                             : nullptr;
        // The count check keeps the fixed array from overflowing; tracks found after it is full
        // are not visited.
        if (mixer && mixer->m_track && numTracks < CameraSystem::kMaxCameras) tracks[numTracks++] = mixer->m_track;
    }
    if (numTracks == 0) return;
    for (u32 m = 0; m < world.NumModels(); ++m) {
        const gx::ModelId model(gx::EncodeId(m, world.Id()).Value());
        // Flushed once per model, before GetNodeWorld reads the matrices of its nodes in the loop
        // below.
        world.FlushModelHierarchy(model);
        for (u32 n = 0, count = world.NodeCount(model); n < count; ++n) {
            const gx::NodeId node = world.NodeAt(model, n);
            const gx::MdlNode* info = world.NodeInfo(node);
            if (!info) continue;
            const Mat4 nodeWorld = world.GetNodeWorld(node);
            for (u32 i = 0; i < numTracks; ++i) tracks[i]->VisitNode(info->Name(), nodeWorld);
        }
    }
}

// The position of the single set bit in the thread mask picks the scope: mask 0x4 passes the test
// (4 & 3 is 0) and gives index 2. Mask 0x6 leaves 4 in the same test and is refused, as is a
// thread without info, whose mask counts as 0.
Scope& GameScene::GetWorkerScope() {
    tqAssertMsg(m_workerScopes.Size() != 0, "m_multiScope");
    const internal::ThreadId* t = GetCurrentThreadInfo();
    const u32 value = t ? t->mask : 0;
    tqAssertMsg(value != 0, "value != 0");
    const bool single = value != 0 && (value & (value - 1)) == 0;
    tqAssertMsg(single, "IsPow2( value )");
    // Any other scope would be shared with another worker, or lie past the
    // scopes: going on would corrupt memory, so this ends here.
    if (!single) tqFatalError("GetWorkerScope: thread mask 0x%x is not a single worker", value);
    // Counting trailing zeros is undefined for 0, which the check on single has already ruled out.
    const u32 index = u32(__builtin_ctz(value));
    if (index >= m_workerScopes.Size()) {
        tqFatalError("GetWorkerScope: worker %u has no scope (%u scopes)", index, m_workerScopes.Size());
    }
    return *m_workerScopes.Get(index);
}

GameScene::InitTask::InitTask(Scope&, GameScene& scene, GameSystems& systems)
    : m_precache(systems.m_luaThread),
      m_initLua(systems.m_luaThread),
      m_initPhysics(systems.m_luaThread),
      m_initGui(systems.m_guiThread),
      m_initGraphics(systems.m_windowThread),
      m_initLuaGraphics(systems.m_luaThread),
      m_initSubmitLuaGraphics(systems.m_windowThread),
      m_staticModels(NewSceneLayer(scene), 128),
      m_sceneModels(NewSceneLayer(scene), 0) {}

// Gathers models and node initializers in a local list, builds the world group from it, then hands
// results to the cameras and the track. Without a draw item scene or GPU device it returns early
// and leaves m_worldGroup as it was.
void GameScene::InitializeWorld(GameScene& scene, GameSystems& systems) {
    tqPROFILE_ZONE("InitializeWorld");
    Scope& scope = scene.GetWorkerScope();
    gx::DrawItemScene* items = scene.m_renderData.m_drawItemScene;
    if (!tqVerifyMsg(items && systems.m_gpuDevice, "m_drawItemScene && m_gpuDevice")) return;
    gx::GpuDevice& gpu = *systems.m_gpuDevice;

    gx::ModelList list(items->AllocLayer(), 0);
    ConnectSectorBillboardScreens(scene);
    for (const gx::NodeInitializer& screen : scene.m_interface.screens) {
        if (screen.function) list.m_nodeInitializers.Append(screen, 0);
    }
    scene.m_renderData.PrepareStaticAssets(systems, list, *items);
    // Read only after PrepareStaticAssets has run. Without pipelines the group gets a null stage
    // table and mask 0.
    gx::PipelineCollection* pipelines = scene.m_renderData.m_pipelines;
    const gx::StageMask stageMask = pipelines ? pipelines->CollectStageMask(0) : 0;

    GameplayData* gameplay = scene.m_gameplay;
    // A failed call is logged and answered by the error callback; the world
    // is built from what the list holds by then.
    if (gameplay && systems.m_lua) ScriptOnLoaded(*systems.m_lua, gameplay->m_luaScene, scope, &gpu, &list);

    // Whatever should be in the world must be in the list by now. The group is created in the
    // calling worker's scope, so it must not be used after that scope ends.
    scene.m_renderData.m_worldGroup = scope.New<gx::ModelGroup>(
        scope, "World", gpu, list, pipelines ? &pipelines->Stages() : nullptr, 0u, stageMask);

    if (gameplay && scene.m_cameraSystem)
        CollectTrackCameraSpots(*scene.m_cameraSystem, *scene.m_renderData.m_worldGroup);

    // The list dies with this function, so the track gets its own array of the asset pointers.
    // Index i there is index i in the list; the assets themselves are not copied.
    if (gameplay && gameplay->m_track) {
        ArrayData<const gx::ModelAsset*> models(list.NumModels(), MemoryTag());
        for (u32 i = 0; i < list.NumModels(); ++i) models[i] = list.Models()[i];
        gameplay->m_track->m_models = std::move(models);
    }
}

}  // namespace tavik
