// The vehicle HUD's model: which nodes become parts and with what display
// mode, which meshes get a material key and the markup texture, and where
// each display mode places a node.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_model_rig.h"
#include "hud/vehicle_hud.h"
#include "support/harness.h"
#include "tavik/gx/state_group.h"

namespace tavik::test {
namespace {

using VehicleHudModel = VehicleModelRigTest;

// What the HUD's mesh initializer answered, by node name.
struct MeshSeen {
    VehicleHud* hud = nullptr;
    std::vector<std::string> nodes;
    std::vector<const gx::StateGroup*> groups;

    static const gx::StateGroup* Record(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                        const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* userData,
                                        u32 nodeId, bool rerun) {
        auto* self = static_cast<MeshSeen*>(userData);
        const gx::StateGroup* group =
            VehicleHud::MeshInitializer(scope, device, asset, node, submesh, self->hud, nodeId, rerun);
        self->nodes.emplace_back(node->Name());
        self->groups.push_back(group);
        return group;
    }
    const gx::StateGroup* Of(const std::string& node) const {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node) return groups[i];
        return nullptr;
    }
};

TEST_F(VehicleHudModel, PartNodesModesKeysAndTheMarkupTexture) {
    // Materials: 0 plain, 1 hologram, 2 unlit markup, 3 hologram markup.
    SyntheticModel model{"hud",
                         {{"root", -1, content::kIdentity, 0},
                          {"SPEED_TEXT", 0, content::kIdentity, 1},
                          {"lap_text", 0, content::kIdentity, 2},
                          {"GRAVITY_ARROW", 0, content::kIdentity, 1},
                          {"GRAVITY_ARROW_3D", 0, content::kIdentity, 1},
                          {"TYRE_HEAT_RL", 0, content::kIdentity, 0},
                          {"decor", 0, content::kIdentity, 3},
                          {"VEHICLE_FUSION_MARKER_2", 0, content::kIdentity, 1},
                          {"STEERING_WHEEL", 0},
                          {"VEHICLE_POSITION_MARKER_1", 0}},
                         {{"plain", "vehicle_plain"},
                          {"glow", "hologram_hud"},
                          {"text_RML", "unlit_hud"},
                          {"decor_rml", "hologram_hud"}}};
    ASSERT_EQ(m_rig->AddModel(model), "");
    VehicleHud hud(VehicleHud::COCKPIT, 0);
    hud.m_rmlTexture = TextureId(0x31);
    MeshSeen seen;
    seen.hud = &hud;
    StreamingModelPool& pool = *m_rig->m_pool;
    const StreamingModelId id = pool.Open("VehicleHud", 1, 0);
    ASSERT_TRUE(id.IsValid());
    const gx::MeshInitializer record{&MeshSeen::Record, &seen, 0};
    hud.m_modelId = pool[id]->Request(AssetName("hud.mdl"), {&VehicleHud::NodeInitializer, &hud}, {&record, 1});
    ASSERT_NE(hud.m_modelId, 0u);
    pool[id]->Close();
    ASSERT_NE(Built(id.Value()), nullptr);

    // Nodes: by name ignoring case; a node that is no part binds nothing.
    struct Row {
        u32 part;
        s32 node;
        s32 mode;
    } rows[] = {{VehicleHud::SPEED_TEXT, 1, 0},
                {VehicleHud::LAP_TEXT, 2, 0},
                {VehicleHud::GRAVITY_ARROW, 3, HudDisplayMode::UprightFaceCamera},
                {VehicleHud::GRAVITY_ARROW_3D, 4, HudDisplayMode::UprightFaceCamera},
                {VehicleHud::TYRE_HEAT_RL, 5, HudDisplayMode::FaceCamera},
                {VehicleHud::VEHICLE_FUSION_MARKER_2, 7, 10},
                {VehicleHud::STEERING_WHEEL, 8, HudDisplayMode::SteeringWheel},
                {VehicleHud::VEHICLE_POSITION_MARKER_1, 9, 5},
                {VehicleHud::POSITION_TEXT, -1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(VehicleHud::kPartNames[r.part]);
        EXPECT_EQ(hud.m_partNodes[r.part], r.node);
        if (r.node >= 0) {
            EXPECT_EQ(hud.NodeMode(u32(r.node)), r.mode);
        }
    }
    EXPECT_EQ(hud.NodeMode(0), 0);
    EXPECT_EQ(hud.NodeMode(200), 0) << "beyond the table";

    // Meshes: hologram and unlit parts get keys; the arrow's 3D twin shares
    // its key; a plain material or a node that is no part gets none.
    EXPECT_FALSE(hud.m_materials.Materials(VehicleHud::SPEED_TEXT).Empty());
    EXPECT_FALSE(hud.m_materials.Materials(VehicleHud::LAP_TEXT).Empty());
    EXPECT_EQ(hud.m_materials.Materials(VehicleHud::GRAVITY_ARROW).Size(), 1u);
    EXPECT_TRUE(hud.m_materials.Materials(VehicleHud::GRAVITY_ARROW_3D).Empty());
    EXPECT_TRUE(hud.m_materials.Materials(VehicleHud::TYRE_HEAT_RL).Empty());
    EXPECT_EQ(seen.Of("TYRE_HEAT_RL"), nullptr);
    EXPECT_EQ(seen.Of("decor"), nullptr);
    // The "_rml" material (any case) reads the markup texture; the others not.
    const gx::StateGroup* text = seen.Of("lap_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(gx::GetResList(*text, VehicleHud::kRmlResourceSlot), gx::AsResourceList(TextureId(0x31)).Value());
    const gx::StateGroup* glow = seen.Of("SPEED_TEXT");
    ASSERT_NE(glow, nullptr);
    EXPECT_NE(gx::GetResList(*glow, VehicleHud::kRmlResourceSlot), gx::AsResourceList(TextureId(0x31)).Value());

    hud.m_materials.DisposeGraphics(*m_device);
    hud.m_rmlTexture = TextureId();
    EXPECT_TRUE(pool.Release(id));
}

// Placement by mode against hand-worked matrices.
class VehicleHudPlacement : public ::testing::Test {
protected:
    static gx::MdlNode Node(const Mat4& local) {
        gx::MdlNode n{};
        n.local = local;
        n.world = local;
        return n;
    }
    static void ExpectRow(const TVec4<float>& row, float x, float y, float z) {
        EXPECT_NEAR(row.x, x, 1e-5f);
        EXPECT_NEAR(row.y, y, 1e-5f);
        EXPECT_NEAR(row.z, z, 1e-5f);
    }
    VehicleHud hud{VehicleHud::COCKPIT, 0};
    VehicleHudState state;
};

TEST_F(VehicleHudPlacement, RigidRootsFollowTheAnchorAndChildrenAreLeft) {
    const gx::MdlNode root = Node(Mat4Translation(TVec3<float>{1, 0, 0}));
    const Mat4 anchor = Mat4Translation(TVec3<float>{0, 0, 5});
    const VehicleHud::Placement p = hud.PlaceNode(0, root, anchor, Mat4Identity(), state);
    ASSERT_TRUE(p.placed && p.isWorld);
    ExpectRow(p.matrix.rows[3], 1, 0, 5);
}

TEST_F(VehicleHudPlacement, CameraFacingModesBuildTheirBasis) {
    // The node sits at (0, 0, 5); the camera at the origin, rolled so its up
    // axis is world x.
    const gx::MdlNode node = Node(Mat4Translation(TVec3<float>{0, 0, 5}));
    Mat4 camera = Mat4Identity();
    camera.rows[0] = {0, -1, 0, 0};
    camera.rows[1] = {1, 0, 0, 0};
    // Mode 1 keeps the camera's up; modes 3 and 4 the world's.
    VehicleHud::Placement p = hud.PlaceNode(HudDisplayMode::FaceCamera, node, Mat4Identity(), camera, state);
    ASSERT_TRUE(p.placed && p.isWorld);
    ExpectRow(p.matrix.rows[1], 1, 0, 0);
    ExpectRow(p.matrix.rows[2], 0, 0, 1);
    ExpectRow(p.matrix.rows[3], 0, 0, 5);
    p = hud.PlaceNode(HudDisplayMode::UprightFaceCamera, node, Mat4Identity(), camera, state);
    ExpectRow(p.matrix.rows[0], 1, 0, 0);
    ExpectRow(p.matrix.rows[1], 0, 1, 0);
    ExpectRow(p.matrix.rows[2], 0, 0, 1);
    // Aim: z straight from the camera at a node above its line of sight.
    const gx::MdlNode high = Node(Mat4Translation(TVec3<float>{0, 5, 5}));
    p = hud.PlaceNode(HudDisplayMode::AimAtCamera, high, Mat4Identity(), camera, state);
    const float h = std::sqrt(0.5f);
    ExpectRow(p.matrix.rows[2], 0, h, h);
    ExpectRow(p.matrix.rows[1], 0, h, -h);
    // A node at the camera takes the camera's forward axis.
    const gx::MdlNode here = Node(Mat4Identity());
    p = hud.PlaceNode(HudDisplayMode::UprightFaceCamera, here, Mat4Identity(), Mat4Identity(), state);
    ExpectRow(p.matrix.rows[2], 0, 0, 1);
}

TEST_F(VehicleHudPlacement, MarkersRideTheRingAndPulseAndStayBeyondTheRecords) {
    const gx::MdlNode marker = Node(Mat4Identity());
    state.markerCount = 1;
    state.markers[0] = {true, 1, 0.5f};  // 1.5 sectors: (4 - 1.5) quarter turns about y
    VehicleHud::Placement p = hud.PlaceNode(5, marker, Mat4Identity(), Mat4Identity(), state);
    ASSERT_TRUE(p.placed);
    EXPECT_FALSE(p.isWorld);
    const float a = 2.5f * kVehicleHudPi * 0.5f;
    ExpectRow(p.matrix.rows[0], std::cos(a), 0, -std::sin(a));
    EXPECT_FALSE(hud.PlaceNode(6, marker, Mat4Identity(), Mat4Identity(), state).placed) << "beyond the records";

    hud.m_vehicleHudData.fusionIconMinScale = 1.0f;
    hud.m_vehicleHudData.fusionIconMaxScale = 3.0f;
    hud.m_vehicleHudData.fusionIconAnimationTime = 2.0f;
    state.vehicleCount = 1;
    state.vehicles[0] = {0, true, 1.0f};  // the top of the pulse
    p = hud.PlaceNode(9, marker, Mat4Identity(), Mat4Identity(), state);
    ASSERT_TRUE(p.placed);
    ExpectRow(p.matrix.rows[0], 3, 0, 0);
    ExpectRow(p.matrix.rows[1], 0, 1, 0);
    state.vehicles[0].fusionTime = 2.5f;  // past the pulse: at rest
    EXPECT_NEAR(hud.PlaceNode(9, marker, Mat4Identity(), Mat4Identity(), state).matrix.rows[0].x, 1.0f, 1e-5f);
    state.vehicles[0].fusionActive = false;
    EXPECT_NEAR(hud.PlaceNode(9, marker, Mat4Identity(), Mat4Identity(), state).matrix.rows[0].x, 1.0f, 1e-5f);
    EXPECT_FALSE(hud.PlaceNode(10, marker, Mat4Identity(), Mat4Identity(), state).placed) << "beyond the vehicles";
}

TEST_F(VehicleHudPlacement, TheSteeringWheelTurnsTwiceTheSteeringKeepingItsScale) {
    Mat4 bind = Mat4Scale({2, 2, 2});
    bind.rows[3] = {0, 1, 0, 1};
    const gx::MdlNode wheel = Node(bind);
    state.steering = kVehicleHudPi * 0.25f;  // a quarter turn of the wheel
    const VehicleHud::Placement p =
        hud.PlaceNode(HudDisplayMode::SteeringWheel, wheel, Mat4Identity(), Mat4Identity(), state);
    ASSERT_TRUE(p.placed);
    EXPECT_FALSE(p.isWorld);
    ExpectRow(p.matrix.rows[0], 0, 2, 0);
    ExpectRow(p.matrix.rows[1], -2, 0, 0);
    ExpectRow(p.matrix.rows[3], 0, 1, 0);
}

}  // namespace
}  // namespace tavik::test
