// The render data of a scene: which renderers and track objects it builds
// for the race's rules, the device and the headset; the order of the layer
// ids it hands out; the 48 checkpoint model instances; and, in a loaded race
// scene, the layers it adds and gives back before the scene's scopes unwind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "app/scene/scene_rig.h"
#include "config/game_scene_config.h"
#include "hud/track_checkpoint_ui.h"
#include "menu/modal_icon.h"
#include "render/dynamic_probes.h"
#include "render/primitive_ring_buffer.h"
#include "render/render_data.h"
#include "render/vehicle_trail_renderer.h"
#include "tavik/rendering/vr_model_renderer.h"
#include "support/harness.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/ui/gui_renderer.h"
#include "tavik/core/bind.h"
#include "thread/support.h"
#include "track/track_checkpoint_models.h"
#include "render/track_sector_pads.h"

namespace tavik::test {
namespace {

// Runs body on worker 0 of a fresh set of systems, once they have loaded.
template <class Body>
void WithRenderDataSystems(u32 maxFeatureLevel, const Body& body) {
    SystemsRig rig;
    rig.workers = 1;
    rig.gpu.maxFeatureLevel = maxFeatureLevel;
    bool ran = false;
    rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId&) {
        body(systems);
        ran = true;
        return true;
    };
    rig.Run();
    EXPECT_TRUE(ran);
}

// The device's live id count once it has not changed for 200 ms (at most
// ten seconds).
u32 StableLiveIds(const gx::GpuDevice& gpu) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    u32 live = gpu.NumLiveIds();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const u32 now = gpu.NumLiveIds();
        if (now == live) break;
        live = now;
    }
    return live;
}

struct RenderDataMembersCase {
    const char* name;
    GameRules rules;
    u32 numRacers;
    u32 activePlayers;
    u32 maxFeatureLevel;
    bool trackObjects;  // checkpoint display and models, pads, trails
    u32 trailSlots;
    bool probes;
};

class RenderDataMembers : public ::testing::TestWithParam<RenderDataMembersCase> {};

TEST_P(RenderDataMembers, FollowTheRulesAndTheDevice) {
    const RenderDataMembersCase& c = GetParam();
    Watchdog watchdog;
    GameSceneConfig config;
    config.raceRules.winCondition = c.rules;
    config.raceRules.numRacers = c.numRacers;
    config.clients[0].numPlayers = c.activePlayers;
    WithRenderDataSystems(c.maxFeatureLevel, [&](GameSystems& systems) {
        ExpectAssertions asserts;
        HeapScope scope(16u << 20);
        RenderData data;
        data.Create(scope, systems, config, nullptr);
        EXPECT_EQ(data.m_trackCheckpointUI != nullptr, c.trackObjects);
        EXPECT_EQ(data.m_trackCheckpointModels != nullptr, c.trackObjects);
        EXPECT_EQ(data.m_trackSectorPads != nullptr, c.trackObjects);
        ASSERT_EQ(data.m_vehiceTrailRenderer != nullptr, c.trackObjects);
        if (c.trackObjects) {
            EXPECT_EQ(data.m_vehiceTrailRenderer->TrailCount(), c.trailSlots);
        }
        EXPECT_EQ(data.m_dynamicProbes != nullptr, c.probes);
        // The rig has no headset.
        EXPECT_EQ(data.m_vrModelRenderer, nullptr);
        EXPECT_NE(data.m_trackSectorBarriers, nullptr);
        EXPECT_NE(data.m_loadingIcon, nullptr);
        EXPECT_NE(data.m_primitives, nullptr);
        EXPECT_NE(data.m_menuRenderer, nullptr);
        EXPECT_NE(data.m_drawItemScene, nullptr);
        data.DisposeGraphics(*systems.m_gpuDevice);
        EXPECT_TRUE(asserts.Expressions().empty());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderDataMembers,
    ::testing::Values(
        RenderDataMembersCase{"MenuHasNoTrackObjects", GameRules::MainMenu, 8, 1, 0x52, false, 0, true},
        RenderDataMembersCase{"MorePlayersThanRacers", GameRules::TimeTrial, 2, 4, 0x52, true, 4, true},
        // The sample content holds no packs below feature level 5, where the
        // probes stop: the game refuses such a device at start (a program test).
        RenderDataMembersCase{"MoreRacersThanPlayers", GameRules::TimeTrial, 8, 1, 0x52, true, 8, true}),
    [](const ::testing::TestParamInfo<RenderDataMembersCase>& info) { return std::string(info.param.name); });

TEST(RenderDataGui, TheGuiRendererKeepsItsThreeBuffersUntilTheGraphicsGo) {
    Watchdog watchdog;
    LogCapture log;
    GameSceneConfig config;
    config.raceRules.winCondition = GameRules::MainMenu;
    WithRenderDataSystems(0x52, [&](GameSystems& systems) {
        ASSERT_TRUE(systems.m_gui);
        gx::GpuDevice& gpu = *systems.m_gpuDevice;
        ExpectAssertions asserts;
        u32 live = 0;
        {
            HeapScope scope(16u << 20);
            RenderData data;
            data.Create(scope, systems, config, nullptr);
            ASSERT_NE(data.m_guiRenderer, nullptr);
            ASSERT_NE(data.m_guiAssetScope, nullptr);
            const GuiRenderer& gui = *data.m_guiRenderer;
            EXPECT_EQ(&gui.Gui(), systems.m_gui.Get());
            EXPECT_TRUE(gui.VertexBuffer().IsValid());
            EXPECT_TRUE(gui.IndexBuffer().IsValid());
            EXPECT_TRUE(gui.Constants().IsValid());
            EXPECT_EQ(gpu.GetConstantBufferSize(gui.Constants()), GuiRenderer::kConstantBytes);
            // The window thread may still be creating the systems' own
            // loaded textures: count once the total has held still.
            live = StableLiveIds(gpu);
            data.DisposeGraphics(gpu);
            EXPECT_EQ(gpu.NumLiveIds(), live - 3);
            EXPECT_FALSE(gui.VertexBuffer().IsValid());
            EXPECT_FALSE(gui.IndexBuffer().IsValid());
            EXPECT_FALSE(gui.Constants().IsValid());
            // A second disposal finds nothing to give back.
            data.DisposeGraphics(gpu);
            EXPECT_EQ(gpu.NumLiveIds(), live - 3);
        }
        EXPECT_EQ(asserts.Count(), 0);
    });
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

// No script sees the record; reflection copies render data but builds none
// (the refused default is tested with the scene's records).
TEST(RenderDataRecord, TheNamedMembersAndAPlainCopy) {
    const bind::TypeBinding* t = nullptr;
    for (const bind::TypeBinding* r : bind::RegisteredTypes())
        if (r->name && strcmp(r->name, "RenderData") == 0) t = r;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, sizeof(RenderData));
    const struct {
        const char* name;
        size_t offset;
    } members[] = {
        {"m_vehicleModels", offsetof(RenderData, m_vehicleModels)},
        {"m_uiScene", offsetof(RenderData, m_uiScene)},
        {"m_visualTime", offsetof(RenderData, m_visualTime)},
        {"m_startLine", offsetof(RenderData, m_startLine)},
        {"m_trackCheckpointUI", offsetof(RenderData, m_trackCheckpointUI)},
        {"m_trackCheckpointModels", offsetof(RenderData, m_trackCheckpointModels)},
        {"m_trackSectorBarriers", offsetof(RenderData, m_trackSectorBarriers)},
        {"m_playerVehicleMirrors", offsetof(RenderData, m_playerVehicleMirrors)},
        {"m_loadingIcon", offsetof(RenderData, m_loadingIcon)},
        {"m_vehiceTrailRenderer", offsetof(RenderData, m_vehiceTrailRenderer)},
        {"m_dynamicProbes", offsetof(RenderData, m_dynamicProbes)},
    };
    ASSERT_EQ(t->members.Size(), std::size(members));
    for (u32 i = 0; i < t->members.Size(); ++i) {
        EXPECT_STREQ(t->members[i].name, members[i].name);
        EXPECT_EQ(t->members[i].offset, members[i].offset) << members[i].name;
        EXPECT_EQ(t->members[i].primitive, i == 2 ? s32(bind::DataBinding::Double) : s32(bind::DataBinding::Pointer))
            << members[i].name;
    }
    // The starting line's record is declared apart from its class; the render
    // data's record links it in every build, however the units are batched.
    const bind::TypeBinding* startLine = nullptr;
    for (const bind::TypeBinding* r : bind::RegisteredTypes())
        if (r->name && strcmp(r->name, "StartingLine") == 0) startLine = r;
    ASSERT_NE(startLine, nullptr);
    EXPECT_EQ(t->members[3].type, startLine);
    ASSERT_EQ(t->constructors.Size(), 2u);
    EXPECT_STREQ(t->constructors[0].name, "[default]");
    EXPECT_STREQ(t->constructors[1].name, "[copy]");

    EXPECT_EQ(t->luaFlags, 0u);
    alignas(RenderData) u8 made[sizeof(RenderData)], copied[sizeof(RenderData)];
    auto* a = new (made) RenderData();
    u64 line = 0;
    a->m_visualTime = 12.5;
    a->m_startLine = reinterpret_cast<StartingLine*>(&line);
    t->constructors[1].construct(copied, made);
    auto* b = reinterpret_cast<RenderData*>(copied);
    EXPECT_EQ(b->m_visualTime, 12.5);
    EXPECT_EQ(b->m_startLine, a->m_startLine);
}

TEST(RenderDataStaticAssets, LayerIdsGoToTrailsThenPrimitivesAndTheTrackObjectsGetTheirInitializers) {
    Watchdog watchdog;
    GameSceneConfig config;
    config.raceRules.winCondition = GameRules::TimeTrial;
    WithRenderDataSystems(0x52, [&](GameSystems& systems) {
        HeapScope scope(16u << 20);
        RenderData data;
        data.Create(scope, systems, config, nullptr);
        ASSERT_NE(data.m_drawItemScene, nullptr);
        ASSERT_NE(data.m_vehiceTrailRenderer, nullptr);
        gx::ModelList world(data.m_drawItemScene->AllocLayer(), 0);
        data.PrepareStaticAssets(systems, world, *data.m_drawItemScene);
        const u32 trails = data.m_vehiceTrailRenderer->Id();
        const u32 primitives = data.m_primitives->Id();
        EXPECT_NE(trails, 0u);
        EXPECT_NE(primitives, 0u);
        // No headset: no id between them.
        EXPECT_EQ(gx::LayerIndex(primitives), gx::LayerIndex(trails) + 1);
        EXPECT_GT(gx::LayerIndex(trails), gx::LayerIndex(world.m_layerId));

        // The track's models see the checkpoint display, the checkpoint
        // models and the pads look for their nodes.
        struct NamedNode {
            gx::MdlNode node{};
            char text[64] = {};
        } named;
        named.node.name.offset = s32(named.text - reinterpret_cast<char*>(&named.node.name));
        const auto runNodeInitializers = [&](const char* name, u32 nodeId) {
            named.text[0] = char(std::strlen(name));
            std::snprintf(named.text + 1, sizeof(named.text) - 1, "%s", name);
            for (const auto& init : world.m_nodeInitializers.Entries())
                if (init.function) init.function(scope, nullptr, &named.node, nullptr, nullptr, init.userData, nodeId);
        };
        runNodeInitializers("track_upgrade_stage2_s3", 0x1234);
        EXPECT_EQ(data.m_trackCheckpointUI->m_nodeIds[24 + 2], 0x1234u);
        runNodeInitializers("TRACK_UPGRADE_S2_3", 0x2345);
        EXPECT_EQ(data.m_trackCheckpointModels->m_nodes[1 * 3 + 2], 0x2345u);
        data.DisposeGraphics(*systems.m_gpuDevice);
    });
}

TEST(RenderDataGraphics, CheckpointInstancesAreSectorMajor) {
    Watchdog watchdog;
    WithRenderDataSystems(0x52, [&](GameSystems& systems) {
        HeapScope scope(1u << 20);
        // Only the checkpoint models: every other member stays absent and is
        // skipped.
        TrackCheckpointModels upgrades;
        const u64 assets[TrackCheckpointModels::kStages] = {};
        for (u32 k = 0; k < TrackCheckpointModels::kStages; ++k)
            upgrades.m_models[k] = reinterpret_cast<const gx::ModelAsset*>(&assets[k]);
        RenderData data;
        data.m_trackCheckpointModels = &upgrades;
        gx::ModelList vehicles(gx::EncodeLayerId(3), 0);
        data.InitializeGraphics(scope, systems, vehicles);
        ASSERT_EQ(vehicles.NumModels(), TrackCheckpointModels::kInstances);
        for (u32 i = 0; i < TrackCheckpointModels::kInstances; ++i) {
            const u32 id = upgrades.m_instances[i];
            ASSERT_NE(id, 0u) << i;
            const u32 model = gx::ModelIndex(gx::ModelId(id));
            ASSERT_EQ(model, i) << "ids in the order of the list";
            // Sector s, stage k, instance m at 12 s + 3 k + m.
            EXPECT_EQ(vehicles.Models()[model], upgrades.m_models[(i % 12) / 3].Get()) << i;
        }
        // The first three are sector 1's gift instances.
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(vehicles.Models()[i], upgrades.m_models[0].Get());
    });
}

// A shader pack without "flat_shaded" leaves the headset's model layer
// without a state group: it is reported once, and the layer then draws
// nothing, however many models it is given.
TEST(RenderDataGraphics, AVrRendererWithoutItsTechniqueDrawsNothing) {
    Watchdog watchdog;
    WithRenderDataSystems(0x52, [&](GameSystems& systems) {
        HeapScope scope(1u << 20);
        VrModelRenderer vr;  // its shader pack never arrived
        RenderData data;
        data.m_vrModelRenderer = &vr;
        gx::ModelList vehicles(gx::EncodeLayerId(3), 0);
        {
            ExpectAssertions asserts;
            data.InitializeGraphics(scope, systems, vehicles);
            EXPECT_TRUE(asserts.Saw("trailsIdx >= 0"));
        }
        EXPECT_EQ(vr.m_stateGroup, nullptr);

        ExpectAssertions none;
        gx::RenderPass pass{};
        pass.name = "stage";
        gx::PipelineStages pipe;
        pipe.stages.push_back({0, &pass, 0});
        pipe.stageMask = 1;
        u64 hand = 0;
        VrModel model;
        model.stateGroup = reinterpret_cast<const gx::StateGroup*>(&hand);
        model.draw.count = 3;
        vr.UpdateModels(&model, &model);
        vr.CacheDrawItems(*systems.m_gpuDevice, pipe, pipe.stageMask);
        rde::vector<gx::DrawItemKey> queue;
        gx::SceneQueues::CameraStages camera{&queue, 1, pipe.stageMask, 0xFF};
        gx::SceneQueues queues{&camera, 1, 1};
        EXPECT_EQ(vr.Collect(queues, gx::BoundsVisibility{}, pipe, pipe.stageMask, nullptr), 0u);
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(vr.Bounds().stageMask, 0u);
        EXPECT_EQ(none.Count(), 0);
        data.DisposeGraphics(*systems.m_gpuDevice);
    });
}

TEST(RenderDataLoadingIcon, TheNamedNodeOfItsModelBecomesTheIconHiddenAtFirst) {
    ModalIcon icon;
    std::snprintf(icon.m_name, sizeof(icon.m_name), "%s", "Menu_Loading");
    icon.m_modelId = gx::EncodeId(2, gx::EncodeLayerId(4)).Value();
    struct NamedNode {
        gx::MdlNode node{};
        char text[32] = {};
    } named;
    named.node.name.offset = s32(named.text - reinterpret_cast<char*>(&named.node.name));
    HeapScope scope(1u << 12);
    const auto run = [&](const char* name, u32 nodeIndex) {
        named.text[0] = char(std::strlen(name));
        std::snprintf(named.text + 1, sizeof(named.text) - 1, "%s", name);
        return ModalIcon::NodeInitializer(scope, nullptr, &named.node, nullptr, nullptr, &icon,
                                          icon.m_modelId + nodeIndex);
    };
    EXPECT_EQ(run("root", 0), 0);
    EXPECT_EQ(icon.m_nodeId, 0u);
    EXPECT_EQ(run("MENU_LOADING", 3), 255);
    EXPECT_EQ(icon.m_nodeId, icon.m_modelId + 3);
    // A later node of the name keeps the first.
    EXPECT_EQ(run("menu_loading", 5), 255);
    EXPECT_EQ(icon.m_nodeId, icon.m_modelId + 3);
}

// A race scene on the sample content: every layer the render data owns is
// in the draw-item scene in order, and all of it goes away cleanly.
TEST(RenderDataScene, ARaceSceneAddsItsLayersInOrderAndReleasesThem) {
    Watchdog watchdog;
    LogCapture log;
    SceneRig rig;
    rig.config.raceRules.winCondition = GameRules::TimeTrial;
    rig.RunLoaded([](GameSystems&, internal::ThreadId&, GameScene&) {},
                  [&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
                      ASSERT_TRUE(rig.loaded);
                      RenderData& data = scene.m_renderData;
                      ASSERT_NE(data.m_vehicleModels, nullptr);
                      ASSERT_NE(data.m_uiScene, nullptr);
                      gx::DrawLayer* expected[6];
                      u32 n = 0;
                      for (gx::DrawLayer* layer :
                           {static_cast<gx::DrawLayer*>(data.m_vehicleModels), static_cast<gx::DrawLayer*>(data.m_worldGroup),
                            static_cast<gx::DrawLayer*>(data.m_uiScene),
                            static_cast<gx::DrawLayer*>(data.m_vehiceTrailRenderer),
                            static_cast<gx::DrawLayer*>(data.m_vrModelRenderer),
                            static_cast<gx::DrawLayer*>(data.m_primitives)})
                          if (layer) expected[n++] = layer;
                      ASSERT_EQ(data.m_numSceneLayers, n);
                      for (u32 i = 0; i < n; ++i) EXPECT_EQ(data.m_sceneLayers[i], expected[i]) << i;
                      // The pads' textures arrived and make their list.
                      ASSERT_NE(data.m_trackSectorPads, nullptr);
                      EXPECT_NE(data.m_trackSectorPads->m_textures[0], TextureId(0));
                      EXPECT_TRUE(data.m_trackSectorPads->m_textureList.IsValid());
                      EXPECT_EQ(strcmp(data.m_loadingIcon->m_name, "Menu_Loading"), 0);
                      // The sample icon model carries the node, drawn with the icon's states.
                      EXPECT_NE(data.m_loadingIcon->m_nodeId, 0u);
                      EXPECT_NE(data.m_loadingIcon->m_stateGroup, nullptr);

                      std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
                      for (u32 frame = 300; frame < 320 && !scene.IsShutdownDone(); ++frame) {
                          for (internal::ThreadId& w : workers) {
                              AsWorker as(w);
                              scene.ShutdownScene_SPMD(systems, w, frame);
                          }
                          systems.m_gpuDevice->Present();
                      }
                      EXPECT_TRUE(scene.IsShutdownDone());
                      EXPECT_EQ(scene.m_renderData.m_drawItemScene, nullptr) << "nothing points into the scopes";
                  });
    EXPECT_TRUE(rig.ran);
    EXPECT_EQ(log.Count("Leak detected"), 0);
    EXPECT_EQ(log.Count("layer removed before the scene ends"), 0);
    EXPECT_EQ(log.Count("not in the manifest"), 0);
}

}  // namespace
}  // namespace tavik::test
