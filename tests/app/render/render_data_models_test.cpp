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

class RenderDataModels : public VehicleModelRigTest {
protected:
    // Runs frames until the pool has built group; its model group or null.
    gx::ModelGroup* Built(u32 id) {
        StreamingModelGroup* group = nullptr;
        m_rig->RunFrames([&] {
            group = (*m_rig->m_pool)[StreamingModelId(id)];
            return group && group->Group();
        });
        return group ? group->Group() : nullptr;
    }
};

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

TEST_F(RenderDataModels, AHudStreamsItsModelOnceAndHidesItWhenBuilt) {
    ASSERT_EQ(m_rig->AddModel({"hud_cockpit", {{"root"}, {"needle", 0}}}), "");
    VehicleHud cockpit(VehicleHud::COCKPIT, 0), bare(VehicleHud::TRAILING, 0);
    std::snprintf(cockpit.m_geoName, sizeof(cockpit.m_geoName), "%s", "hud_cockpit.mdl");
    VehicleHuds huds;
    huds.m_huds[0] = &cockpit;
    huds.m_huds[2] = &bare;  // no model named: nothing requested
    StreamingModelPool& pool = *m_rig->m_pool;

    // Before anything was asked for, nothing is hidden or reported.
    huds.UpdateSceneHidden(&pool);
    huds.AcquireStreamingAssets(&pool, 0);
    ASSERT_NE(cockpit.m_streamingId, 0u);
    ASSERT_NE(cockpit.m_modelId, 0u);
    EXPECT_EQ(bare.m_streamingId, 0u);
    const u32 first = cockpit.m_streamingId;
    huds.AcquireStreamingAssets(&pool, 0);
    EXPECT_EQ(cockpit.m_streamingId, first) << "one group per HUD";
    EXPECT_EQ(pool.NumGroups(), 1u);

    gx::ModelGroup* group = Built(first);
    ASSERT_NE(group, nullptr);
    const u32 model = gx::ModelIndex(gx::ModelId(cockpit.m_modelId));
    EXPECT_NE(group->m_modelVisible[model], 0);
    huds.UpdateSceneHidden(&pool);
    EXPECT_EQ(group->m_modelVisible[model], 0);
    EXPECT_TRUE(pool.Release(StreamingModelId(first)));
}

// A vehicle's HUD configuration names the model of each HUD kind: the same
// one again keeps the group, another replaces it, a list without the HUD's
// kind or an empty name is reported and opens nothing.
TEST_F(RenderDataModels, AHudFollowsTheModelItsVehiclesConfigurationNames) {
    ASSERT_EQ(m_rig->AddModel({"hud_cockpit", {{"root"}, {"needle", 0}}}), "");
    ASSERT_EQ(m_rig->AddModel({"hud_cockpit_b", {{"root"}}}), "");
    VehicleHud trailing(VehicleHud::TRAILING, 0);
    // The precache named the first model without streaming it.
    std::snprintf(trailing.m_geoName, sizeof(trailing.m_geoName), "%s", "hud_cockpit.mdl");
    VehicleHuds huds;
    huds.m_huds[VehicleHud::TRAILING] = &trailing;
    StreamingModelPool& pool = *m_rig->m_pool;
    const AssetName first[] = {AssetName(), AssetName(), AssetName("hud_cockpit.mdl")};
    const AssetName second[] = {AssetName(), AssetName(), AssetName("hud_cockpit_b.mdl")};
    const AssetName empty[] = {AssetName(), AssetName(), AssetName()};
    auto config = [](const AssetName* geo, u32 n) { return HudConfig{ArrayView<const AssetName>(geo, n), AssetName()}; };

    huds.AcquireStreamingAssets(config(first, 3), &pool);
    const u32 a = trailing.m_streamingId;
    ASSERT_NE(a, 0u);
    huds.AcquireStreamingAssets(config(first, 3), &pool);
    EXPECT_EQ(trailing.m_streamingId, a);
    huds.AcquireStreamingAssets(config(second, 3), &pool);
    const u32 b = trailing.m_streamingId;
    EXPECT_NE(b, 0u);
    EXPECT_NE(b, a);
    EXPECT_STREQ(trailing.m_geoName, "hud_cockpit_b.mdl");
    {
        ExpectAssertions expect;
        huds.AcquireStreamingAssets(config(second, 2), &pool);
        EXPECT_TRUE(expect.Saw("(uint)m_hudtype < c.geo.Size()"));
    }
    EXPECT_EQ(trailing.m_streamingId, b);
    {
        ExpectAssertions expect;
        huds.AcquireStreamingAssets(config(empty, 3), &pool);
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_EQ(trailing.m_streamingId, 0u);
    EXPECT_EQ(trailing.m_modelId, 0u);
    // The released groups leave the pool.
    m_rig->RunFrames([&] { return pool.NumGroups() == 0; });
    EXPECT_EQ(pool.NumGroups(), 0u);
}

}  // namespace
}  // namespace tavik::test
