// Models the render data streams or binds beside the scene's groups: the
// dashboard's resources on the vehicle models' "hud" meshes, and the vehicle
// HUDs' own model, streamed through the pool and hidden there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_model_rig.h"
#include "gx/gx_fixture.h"
#include "hud/vehicle_hud.h"
#include "render/vehicle_dashboard_initializer.h"
#include "support/harness.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {
namespace {

using RenderDataModels = VehicleModelRigTest;

// What the dashboard's initializer answered for each mesh, by material.
struct DashboardSeen {
    VehicleDashboardInitializer* dashboard = nullptr;
    std::vector<std::string> materials;
    std::vector<const gx::StateGroup*> groups;

    static const gx::StateGroup* Record(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                        const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* userData,
                                        u32 nodeId, bool rerun) {
        auto* self = static_cast<DashboardSeen*>(userData);
        const gx::MeshInitializer init = self->dashboard->MeshInitializer();
        const gx::StateGroup* group =
            init.function(scope, device, asset, node, submesh, init.userData, nodeId, rerun);
        self->materials.emplace_back(asset->MaterialName(submesh->materialIndex));
        self->groups.push_back(group);
        return group;
    }
};

u8 NoNodeChange(Scope&, const gx::ModelAsset*, const gx::MdlNode*, gx::StateGroupWriter*, gx::CB_Object*, void*, u32) {
    return 0;
}

TEST_F(RenderDataModels, OnlyMeshesOfTheMaterialNamedHudGetTheDashboardsList) {
    SyntheticModel cockpit{"cockpit",
                           {{"dash", -1, content::kIdentity, 0},
                            {"upper", 0, content::kIdentity, 1},
                            {"glass", 0, content::kIdentity, 2},
                            {"seat", 0, content::kIdentity, 3}},
                           {{"hud", "vehicle_plain"},
                            {"HUD", "vehicle_plain"},
                            {"hud_glass", "vehicle_plain"},
                            {"plain", "vehicle_plain"}}};
    ASSERT_EQ(m_rig->AddModel(cockpit), "");
    const ResourceId resources(TextureId(0x21));
    VehicleDashboardInitializer dashboard(resources);
    DashboardSeen seen;
    seen.dashboard = &dashboard;

    StreamingModelPool& pool = *m_rig->m_pool;
    const StreamingModelId id = pool.Open("Dashboard", 1, 0);
    ASSERT_TRUE(id.IsValid());
    const gx::MeshInitializer record{&DashboardSeen::Record, &seen, 0};
    ASSERT_NE(pool[id]->Request(AssetName("cockpit.mdl"), {&NoNodeChange, nullptr}, {&record, 1}), 0u);
    pool[id]->Close();
    ASSERT_NE(Built(id.Value()), nullptr);

    ASSERT_EQ(seen.materials.size(), 4u);
    for (size_t i = 0; i < seen.materials.size(); ++i) {
        if (seen.materials[i] == "hud") {
            ASSERT_NE(seen.groups[i], nullptr);
            EXPECT_EQ(gx::GetResList(*seen.groups[i], VehicleDashboardInitializer::kResourceSlot),
                      gx::AsResourceList(resources).Value());
        } else {
            EXPECT_EQ(seen.groups[i], nullptr) << seen.materials[i];
        }
    }
    EXPECT_TRUE(pool.Release(id));
}

// A HUD configuration naming a model per HUD type.
HudConfig HudModels(std::initializer_list<const char*> names) {
    HudConfig config;
    config.geo.Allocate(u32(names.size()), MemoryTag());
    u32 i = 0;
    for (const char* name : names) config.geo[i++] = name ? AssetName(name) : AssetName();
    return config;
}

TEST_F(RenderDataModels, AHudStreamsItsModelOnceAndHidesItWhenBuilt) {
    ASSERT_EQ(m_rig->AddModel({"hud_cockpit", {{"root"}, {"needle", 0}}}), "");
    VehicleHud cockpit(VehicleHud::COCKPIT, 0), bare(VehicleHud::TRAILING, 0);
    VehicleHuds huds;
    huds.m_huds[0] = &cockpit;
    huds.m_huds[2] = &bare;  // no model named: nothing requested
    StreamingModelPool& pool = *m_rig->m_pool;
    const HudConfig config = HudModels({"hud_cockpit.mdl", nullptr, nullptr});

    // Before anything was asked for, nothing is hidden or reported.
    huds.UpdateSceneHidden(&pool);
    huds.AcquireStreamingAssets(config, &pool);
    ASSERT_NE(cockpit.m_streamingId, 0u);
    ASSERT_NE(cockpit.m_modelId, 0u);
    EXPECT_EQ(bare.m_streamingId, 0u);
    const u32 first = cockpit.m_streamingId;
    huds.AcquireStreamingAssets(config, &pool);
    EXPECT_EQ(cockpit.m_streamingId, first) << "one group per HUD";
    EXPECT_EQ(pool.NumGroups(), 1u);

    gx::ModelGroup* group = Built(first);
    ASSERT_NE(group, nullptr);
    const u32 model = gx::ModelIndex(gx::ModelId(cockpit.m_modelId));
    const gx::ModelId id(cockpit.m_modelId);
    group->SetVisible(group->NodeAt(id, 1), true);
    huds.UpdateSceneHidden(&pool);
    EXPECT_EQ(group->m_nodeVisible[model][0], 0);
    EXPECT_EQ(group->m_nodeVisible[model][1], 0);
    EXPECT_TRUE(pool.Release(StreamingModelId(first)));
}

// A vehicle's HUD configuration names the model of each HUD type: the same
// one again keeps the group, another replaces it and forgets the part nodes,
// a list without the HUD's type or an empty name opens nothing.
TEST_F(RenderDataModels, AHudFollowsTheModelItsVehiclesConfigurationNames) {
    ASSERT_EQ(m_rig->AddModel({"hud_cockpit", {{"root"}, {"SPEED_TEXT", 0}}}), "");
    ASSERT_EQ(m_rig->AddModel({"hud_cockpit_b", {{"root"}}}), "");
    VehicleHud trailing(VehicleHud::TRAILING, 0);
    VehicleHuds huds;
    huds.m_huds[VehicleHud::TRAILING] = &trailing;
    StreamingModelPool& pool = *m_rig->m_pool;

    huds.AcquireStreamingAssets(HudModels({nullptr, nullptr, "hud_cockpit.mdl"}), &pool);
    const u32 a = trailing.m_streamingId;
    ASSERT_NE(a, 0u);
    ASSERT_NE(Built(a), nullptr);
    EXPECT_EQ(trailing.m_partNodes[VehicleHud::SPEED_TEXT], 1);
    huds.AcquireStreamingAssets(HudModels({nullptr, nullptr, "hud_cockpit.mdl"}), &pool);
    EXPECT_EQ(trailing.m_streamingId, a);
    huds.AcquireStreamingAssets(HudModels({nullptr, nullptr, "hud_cockpit_b.mdl"}), &pool);
    const u32 b = trailing.m_streamingId;
    EXPECT_NE(b, 0u);
    EXPECT_NE(b, a);
    EXPECT_EQ(trailing.m_modelName.name, AssetName("hud_cockpit_b.mdl").name);
    EXPECT_EQ(trailing.m_partNodes[VehicleHud::SPEED_TEXT], -1) << "the new model's nodes are not known yet";
    // A list too short for the HUD's type requests nothing and keeps the model.
    huds.AcquireStreamingAssets(HudModels({nullptr, nullptr}), &pool);
    EXPECT_EQ(trailing.m_streamingId, b);
    // An empty entry releases the model and opens nothing.
    huds.AcquireStreamingAssets(HudModels({nullptr, nullptr, nullptr}), &pool);
    EXPECT_EQ(trailing.m_streamingId, 0u);
    EXPECT_EQ(trailing.m_modelId, 0u);
    // The released groups leave the pool.
    m_rig->RunFrames([&] { return pool.NumGroups() == 0; });
    EXPECT_EQ(pool.NumGroups(), 0u);
}

}  // namespace
}  // namespace tavik::test
