// The hub model's slot names, the hub's callbacks over the sample hub model
// and the hub's developer window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/model_group_rig.h"
#include "menu/hub_menu.h"
#include "menu/hub_menu_window.h"
#include "menu/hub_vehicle_pages.h"
#include "support/harness.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {
namespace {

// Names are matched without regard to case; a near miss is no slot.
TEST(HubModelNames, SlotNamesMatchWithoutCase) {
    const struct {
        const char* name;
        s32 slot;
    } cases[] = {{"Holo_01", 0},        {"menu_main", 3},     {"MENU_1", 6}, {"Menu_6", 11},
                 {"menu_0-11", 12},     {"Menu_Confirm", 16}, {"Menu_7", -1}, {"Menu_1 ", -1},
                 {"Camera_Vehicle", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(HubMenu::NodeSlot(c.name), c.slot) << c.name;
}

// The sample hub model, from its source through the content tool, grouped
// with the hub's callbacks as its graphics step registers them.
class HubSampleModel : public ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        if (HasFatalFailure()) return;
        LoadSample({});
    }
    // The sample, some of its nodes renamed (node index, new name).
    void LoadSample(const std::map<u32, std::string>& renames) {
        content::ModelDescription description;
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::ParseModelJson(ReadFile(TAVIK_SAMPLE_SOURCE "/src/hub_menu.model.json"), description,
                                            error))
            << error;
        for (const auto& [node, name] : renames) description.model->nodes.at(node).name = name;
        ASSERT_TRUE(content::BuildModelDescription(description, written, error)) << error;
        AddAssets(written);
        m_model = LoadOne("hub_menu.mdl");
        ASSERT_NE(m_model, nullptr);
        ASSERT_GT(m_model->NodeCount(), HubMenu::kNodeSlots);
    }
    void TearDown() override {
        ReleaseGroups();
        if (m_device) {
            m_hub.m_hologramMaterials.DisposeGraphics(*m_device);
            const TextureId texture = m_hub.m_menuTexture.Get();
            m_hub.m_menuTexture = TextureId();
            if (texture.IsValid()) m_device->ReleaseTexture(texture);
        }
        ModelGroupRig::TearDown();
    }

    // Builds the group; the mesh callback's answers are kept by node name.
    gx::ModelGroup* Build() {
        gx::ModelList list(Scene().AllocLayer(), 1);
        const gx::MeshInitializer mesh{&Record, this, 1};
        m_hub.m_modelId = s32(list.Add(m_model, {&HubMenu::NodeInitializer, &m_hub}, {&mesh, 1}));
        return AddGroup(list, 0, true);
    }
    static const gx::StateGroup* Record(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                        const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* self,
                                        u32 nodeId, bool rerun) {
        auto* rig = static_cast<HubSampleModel*>(self);
        const gx::StateGroup* group =
            HubMenu::MeshInitializer(scope, device, asset, node, submesh, &rig->m_hub, nodeId, rerun);
        rig->m_meshGroups[node->Name()] = group;
        return group;
    }

    // The opaque pass without and with motion blur, and the frame's pass
    // over the tonemapped picture.
    RigPipeline* LitAndMenuPipeline() {
        return GetScope().New<RigPipeline>(*m_device, GetScope(),
                                           std::vector<RigPipeline::StageSource>{{1, 0}, {1, 1}, {0, 4}});
    }

    HubMenu m_hub;
    const gx::ModelAsset* m_model = nullptr;
    std::map<std::string, const gx::StateGroup*> m_meshGroups;
};

TEST_F(HubSampleModel, TheCallbacksFindSlotsAndCamerasAndGiveHologramsTheirMaterials) {
    m_hub.m_menuTexture = m_device->CreateTexture(nullptr, {"HubMenu"}, gx::TextureFlags::RenderTarget, 64, 32, 1,
                                                  1, gx::TextureFormat::RGBA8);
    const TextureId menuTexture = m_hub.m_menuTexture.Get();
    LogCapture log;
    MakeScene({}, LitAndMenuPipeline());
    gx::ModelGroup* group = Build();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(m_hub.m_modelId, 0);

    // Slot nodes follow the root in slot order.
    for (u32 slot = 0; slot < HubMenu::kNodeSlots; ++slot)
        EXPECT_EQ(u32(m_hub.m_nodeIds[slot]), NodeOf(*group, 0, slot + 1).Value()) << HubMenu::kNodeNames[slot];

    // Where the model's source puts the camera spots.
    const struct {
        TVec4<float> origin, target;
    } cameras[HubMenu::kCameraCount] = {
        {{0.0f, 1.5f, -6.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {{4.0f, 1.2f, -4.0f, 1.0f}, {4.0f, 0.5f, 0.0f, 1.0f}},
        {{5.0f, 1.0f, -3.0f, 1.0f}, {4.5f, 0.5f, 0.5f, 1.0f}},
        {{-4.0f, 1.5f, -5.0f, 1.0f}, {-4.0f, 1.0f, 0.0f, 1.0f}},
    };
    auto expectAt = [](const TVec4<float>& got, const TVec4<float>& want, const char* what) {
        EXPECT_FLOAT_EQ(got.x, want.x) << what;
        EXPECT_FLOAT_EQ(got.y, want.y) << what;
        EXPECT_FLOAT_EQ(got.z, want.z) << what;
        EXPECT_FLOAT_EQ(got.w, want.w) << what;
    };
    for (u32 k = 0; k < HubMenu::kCameraCount; ++k) {
        const CameraPosition& camera = m_hub.m_cameraPositions[k];
        EXPECT_TRUE(camera.foundOrigin) << HubMenu::kCameraOriginNodes[k];
        EXPECT_TRUE(camera.foundTarget) << HubMenu::kCameraTargetNodes[k];
        expectAt(camera.origin, cameras[k].origin, HubMenu::kCameraOriginNodes[k]);
        expectAt(camera.target, cameras[k].target, HubMenu::kCameraTargetNodes[k]);
    }
    EXPECT_TRUE(m_hub.m_foundzoomedInTarget);
    expectAt(m_hub.m_zoomedInTarget, {4.0f, 0.6f, 0.2f, 1.0f}, "Camera_Vehicle_Look");

    // The root, the floor (a mesh), the platform's, the spawn point's and the
    // scanner's nodes are neither slot nor camera, and none is unknown.
    EXPECT_EQ(log.Count("Unknown node"), 0);

    // One hologram material per slot, keyed by it; the menu faces show the
    // menu texture and no other mesh does; the floor gets nothing.
    for (u32 slot = 0; slot < HubMenu::kNodeSlots; ++slot) {
        const char* name = HubMenu::kNodeNames[slot];
        SCOPED_TRACE(name);
        const bool face = slot >= HubMenu::kFirstMenuSlot && slot <= HubMenu::kLastMenuSlot;
        const auto materials = m_hub.m_hologramMaterials.Materials(slot);
        ASSERT_EQ(materials.Size(), 1u);
        EXPECT_STREQ(materials[0]->material->Name(), face ? "hologram_menu" : "hologram_glow");
        const auto seen = m_meshGroups.find(name);
        ASSERT_NE(seen, m_meshGroups.end());
        ASSERT_NE(seen->second, nullptr);
        EXPECT_EQ(gx::GetResList(*seen->second, 0) == gx::AsResourceList(menuTexture).Value(), face);
        // Over the tonemapped frame, whose pass tests no depth, a face is
        // hidden where the scene is nearer.
        EXPECT_EQ(seen->second->DepthStencil() != 0, face);
    }
    EXPECT_EQ(m_hub.m_hologramMaterials.Materials(HubMenu::kNodeSlots).Size(), 0u);
    ASSERT_EQ(m_meshGroups.count("Floor"), 1u);
    EXPECT_EQ(m_meshGroups["Floor"], nullptr);
}

// The scene's opaque pass is shader pass 0 without motion blur and 1 with
// it (the default): every mesh of the hub, holograms and floor alike, has a
// compiled item in both, or the hub shows none of them with the one; but the
// menu faces, menu pages drawn over the tonemapped frame (shader pass 4).
TEST_F(HubSampleModel, EveryMeshHasItemsInItsPasses) {
    MakeScene({}, LitAndMenuPipeline());
    gx::ModelGroup* group = Build();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->NumModels(), 1u);
    const gx::ModelInstance& model = group->m_data->instances[0];
    ASSERT_GT(model.numLods, 0u);
    const gx::MdlLod* lod = m_model->Lods(0);
    ASSERT_NE(lod, nullptr);
    const gx::ModelLodInstance& meshes = model.lods[0];
    ASSERT_EQ(meshes.numMeshes, lod->meshes.Get()->count);
    ASSERT_GT(meshes.numMeshes, HubMenu::kNodeSlots);
    for (u32 j = 0; j < meshes.numMeshes; ++j) {
        const gx::MeshInstance& mesh = meshes.meshes[j];
        const char* name = lod->meshes.Get()->Items()[j].Name();
        SCOPED_TRACE(name);
        if (std::strncmp(name, "menu_", 5) == 0 && name[5] >= '1' && name[5] <= '6' && !name[6]) {
            ASSERT_EQ(mesh.stageMask, 0b100u);
            EXPECT_NE(mesh.keys[0].item, nullptr) << "over the tonemapped frame";
            continue;
        }
        ASSERT_EQ(mesh.stageMask, 0b11u);
        EXPECT_NE(mesh.keys[0].item, nullptr) << "without motion blur";
        EXPECT_NE(mesh.keys[1].item, nullptr) << "with motion blur";
    }
}

// The platform's, the hub vehicle's and the vehicle select page's callbacks,
// as the hub's graphics step registers them, over the sample (which also
// stands in for the info model, one node renamed to an info panel's).
class HubPageModels : public HubSampleModel {
protected:
    // Where the sample's source puts them: after the root, the slots, the
    // floor and the camera spots.
    static constexpr u32 kPlatformNode = HubMenu::kNodeSlots + 2 + 9;
    static constexpr u32 kSpawnNode = kPlatformNode + 1;
    static constexpr u32 kFirstScannerNode = kSpawnNode + 1;

    void SetUp() override {
        ModelGroupRig::SetUp();
        if (HasFatalFailure()) return;
        LoadSample({{1, "screen_bkg_01"}});
    }
};

TEST_F(HubPageModels, PlatformSpawnScannerAndInfoNodesAndTheirHologramMaterials) {
    Scope& scope = GetScope();
    HubPlatform& platform = *scope.New<HubPlatform>(scope);
    HubVehicle& vehicle = *scope.New<HubVehicle>(scope, platform, nullptr);
    VehicleSelectMenu& select = *scope.New<VehicleSelectMenu>(scope, nullptr, vehicle);
    select.m_info->m_model = m_model;
    m_hub.m_hubPlatform = &platform;
    m_hub.m_hubVehicle = &vehicle;
    m_hub.m_vehicleSelectMenu = &select;
    gx::ModelList list(Scene().AllocLayer(), 1);
    m_hub.InitializeGraphics(scope, list, *m_device, nullptr);
    ASSERT_EQ(list.NumModels(), 1u) << "no hub model and no platform models: only the info panel's";
    gx::ModelGroup* group = AddGroup(list, 0, true);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(u32(select.m_info->m_modelIndex), ModelAt(*group, 0).Value());

    EXPECT_EQ(u32(platform.m_platformNodeId), NodeOf(*group, 0, kPlatformNode).Value());
    EXPECT_FLOAT_EQ(platform.m_restPosition.x, 4.0f);
    EXPECT_FLOAT_EQ(platform.m_restPosition.w, 1.0f);
    EXPECT_FLOAT_EQ(vehicle.m_spawnTransform.rows[3].x, 4.0f);
    EXPECT_FLOAT_EQ(vehicle.m_spawnTransform.rows[3].y, 0.3f);
    EXPECT_FLOAT_EQ(vehicle.m_spawnTransform.rows[3].z, 0.0f);
    // The scanner's nodes follow in the order of their names.
    for (u32 i = 0; i < VehicleSelectMenu::kScannerNodes; ++i)
        EXPECT_EQ(select.m_scannerNodeIds[i], NodeOf(*group, 0, kFirstScannerNode + i).Value())
            << VehicleSelectMenu::kScannerNodeNames[i];
    EXPECT_EQ(select.m_info->m_nodeIds[1], NodeOf(*group, 0, 1).Value());  // "screen_bkg_01"
    EXPECT_EQ(select.m_info->m_nodeIds[0], 0u);

    // The three lens holograms and the screen draw in hologram materials:
    // one each, keyed by lens and by row; nothing else.
    for (u32 lens = 0; lens < 3; ++lens) EXPECT_EQ(select.m_materials.Materials(lens).Size(), 1u) << lens;
    EXPECT_EQ(select.m_materials.Materials(3).Size(), 0u);
    EXPECT_EQ(select.m_info->m_materials.Materials(1).Size(), 1u);
    EXPECT_EQ(select.m_info->m_materials.Materials(2).Size(), 0u);
    ReleaseGroups();
    select.DisposeGraphics(*m_device);
    EXPECT_EQ(select.m_materials.Materials(0).Size(), 0u);
    EXPECT_EQ(select.m_info->m_materials.Materials(1).Size(), 0u);
}

TEST(HubMenuWindow, GameThenMenuAutoResizedAndTheMenuTexture) {
    OwnId<TextureId> texture;
    ImGuiHubMenuWindow window(&texture);
    EXPECT_STREQ(window.GetName(), "HubMenu");
    EXPECT_STREQ(window.GetCategory(0), "Game");
    EXPECT_STREQ(window.GetCategory(1), "Menu");
    EXPECT_EQ(window.GetCategory(2), nullptr);
    EXPECT_EQ(window.GetWindowFlags(), 64);
    EXPECT_EQ(window.m_texture, &texture);
}

}  // namespace
}  // namespace tavik::test
