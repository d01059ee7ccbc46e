// The render-side steps of the hub's vehicle pages over real model groups
// built from the sample sources: the platform node and its model variants,
// the vehicle select info's nodes, and the scanner's turn and lift.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "gx/model_group_rig.h"
#include "menu/hub_vehicle_pages.h"
#include "render/menu_renderer.h"
#include "support/harness.h"
#include "tavik/core/math/mat4.h"

namespace tavik::test {
namespace {

constexpr float kPagesPi = 3.1415927f;

// Compares the sixteen elements one by one within an absolute 1e-4. The checks are not fatal, so
// one bad matrix reports every wrong element with its row and the caller's label.
void ExpectPagesMat(const Mat4& got, const Mat4& want, const char* what) {
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_NEAR(got.rows[r].x, want.rows[r].x, 1e-4f) << what << " row " << r;
        EXPECT_NEAR(got.rows[r].y, want.rows[r].y, 1e-4f) << what << " row " << r;
        EXPECT_NEAR(got.rows[r].z, want.rows[r].z, 1e-4f) << what << " row " << r;
        EXPECT_NEAR(got.rows[r].w, want.rows[r].w, 1e-4f) << what << " row " << r;
    }
}

// Puts a rotation at a point by overwriting the fourth row, where these matrices keep their
// translation. A translation already in the given matrix is lost, not added to.
Mat4 PagesAt(const Mat4& rotation, float x, float y, float z) {
    Mat4 m = rotation;
    m.rows[3] = {x, y, z, 1.0f};
    return m;
}

// The steps shared by the fixtures below: a sample source is parsed, built into assets and handed
// to the rig, then loaded by name as a model that a test puts in a list and turns into a group.
// AddSource is kept apart from LoadSource because a test with two models must add both sources
// before its single load.
class HubPagesScene : public ModelGroupRig {
protected:
    // A sample model's source through the content tool; the rig loads once a test.
    void AddSource(const char* source) {
        content::ModelDescription description;
        std::vector<content::WrittenAsset> written;
        std::string error;
        // Not fatal: a failed parse or build prints the content tool's message, and the steps
        // after it still run.
        EXPECT_TRUE(content::ParseModelJson(ReadFile(std::string(TAVIK_SAMPLE_SOURCE "/src/") + source),
                                            description, error))
            << error;
        EXPECT_TRUE(content::BuildModelDescription(description, written, error)) << error;
        AddAssets(written);
    }
    // Spends the test's one load on a single model, so a test can't call it twice.
    const gx::ModelAsset* LoadSource(const char* source, const char* name) {
        AddSource(source);
        return LoadOne(name);
    }
    // A node id carries its model's index and its own index within that model, and the group keeps
    // one array of node flags per model. This reads the node's own flag; whether its model is
    // hidden is not considered.
    bool NodeShown(const gx::ModelGroup& group, gx::NodeId node) const {
        return group.m_nodeVisible[gx::ModelIndex(node)][gx::NodeIndex(node)] != 0;
    }
    bool ModelShown(const gx::ModelGroup& group, u32 modelId) const {
        return group.m_modelVisible[gx::ModelIndex(gx::ModelId(modelId))] != 0;
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }

    // Nothing is drawn through it here: the panels' and prompts' flags stay clear.
    MenuRenderer m_menu{nullptr};
};

// The hub model carries the platform node; three platform models stand for
// the plain changer and the branded pair.
TEST_F(HubPagesScene, ThePlatformNodeFollowsAndTheVariantFlagPicksThePlainOrTheBrandedModels) {
    AddSource("hub_menu.model.json");
    AddSource("hub_platform.model.json");
    const std::vector<const gx::ModelAsset*> models = Load({"hub_menu.mdl", "hub_platform.mdl"});
    const gx::ModelAsset* hub = models[0];
    const gx::ModelAsset* platformModel = models[1];
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(platformModel, nullptr);
    HeapScope scope;
    HubPlatform platform(scope);
    // The same asset fills every slot. The variants can still be told apart, because each list
    // entry has its own model id and the visibility checks go by those ids.
    for (const gx::ModelAsset*& m : platform.m_models) m = platformModel;
    gx::ModelList list(Scene().AllocLayer(), 1 + HubPlatform::kModels);
    // FindPlatformNode runs as the hub model's node callback with the platform as its object,
    // which is how m_platformNodeId gets its value. The id is therefore read only after the group
    // exists.
    list.Add(hub, {&HubPlatform::FindPlatformNode, &platform}, {});
    platform.AddModels(list);
    gx::ModelGroup* group = AddGroup(list, 0, true);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(platform.m_platformNodeId, 0) << "the sample hub model names its platform";

    // Has both a turn and an offset, so losing either part of the transform shows in the
    // comparisons.
    platform.m_transform = PagesAt(Mat4RotationY(0.5f), 4.0f, -0.25f, 0.0f);
    const gx::NodeId node(u32(platform.m_platformNodeId));
    // Both rounds use one group, so the second also proves that the plain model is hidden again
    // when the branded pair appears.
    for (const bool variant : {false, true}) {
        SCOPED_TRACE(variant ? "branded" : "plain");
        platform.UpdateScene(variant, *group);
        ExpectPagesMat(group->GetNodeWorld(node), platform.m_transform, "pit_changer");
        EXPECT_EQ(ModelShown(*group, platform.m_modelIds[0]), !variant);
        EXPECT_EQ(ModelShown(*group, platform.m_modelIds[1]), variant);
        EXPECT_EQ(ModelShown(*group, platform.m_modelIds[2]), variant);
        // Model 0 is the plain changer and model 1 the first of the branded pair. Model 2 is
        // checked for visibility but not for its place.
        const u32 carried = platform.m_modelIds[variant ? 1 : 0];
        ExpectPagesMat(group->GetNodeWorld(group->BeginNode(gx::ModelId(carried))), platform.m_transform,
                       "the shown model's root");
    }
}

TEST_F(HubPagesScene, APlatformWithoutItsNodeIsReportedAndPlacesNothing) {
    const gx::ModelAsset* platformModel = LoadSource("hub_platform.model.json", "hub_platform.mdl");
    HeapScope scope;
    HubPlatform platform(scope);
    platform.m_models[1] = platformModel;
    // The hub is not in this list, so FindPlatformNode is not registered for it and the platform
    // node stays unknown.
    gx::ModelList list(Scene().AllocLayer(), 1);
    platform.AddModels(list);
    gx::ModelGroup* group = AddGroup(list, 0, true);
    ASSERT_NE(group, nullptr);
    // Five units up, so a transform applied by mistake would move the root away from the world
    // saved in before.
    platform.m_transform = PagesAt(Mat4Identity(), 0.0f, 5.0f, 0.0f);
    const gx::NodeId root = group->BeginNode(gx::ModelId(platform.m_modelIds[0]));
    const Mat4 before = group->GetNodeWorld(root);
    {
        ExpectAssertions expect;
        platform.UpdateScene(false, *group);
        EXPECT_TRUE(expect.Saw("m_platformNodeId"));
    }
    ExpectPagesMat(group->GetNodeWorld(root), before, "untouched");
}

// The sample info model with the info's callbacks, as the hub registers them.
class VehicleSelectInfoScene : public HubPagesScene {
protected:
    void SetUp() override {
        HubPagesScene::SetUp();
        // A fatal check in the base SetUp leaves that function but not this one, so the failure
        // has to be asked for before the rig is used.
        if (HasFatalFailure()) return;
        m_model = LoadSource("menu_vehicle_select.model.json", "menu_vehicle_select.mdl");
        ASSERT_NE(m_model, nullptr);
        // Made in the fixture's scope and not in a local one: the callbacks below hold its
        // address, and TearDown still needs it.
        m_info = m_scope.Get().New<VehicleSelectInfo>(m_scope.Get(), nullptr);
        gx::ModelList list(Scene().AllocLayer(), 1);
        const gx::MeshInitializer mesh{&VehicleSelectInfo::MeshInitializer, m_info, 1};
        // The info keeps the index that Add returns. Its node ids and materials are filled by the
        // two callbacks, so they can be relied on once AddGroup has returned.
        m_info->m_modelIndex =
            s32(list.Add(m_model, {&VehicleSelectInfo::NodeInitializer, m_info}, {&mesh, 1}));
        m_group = AddGroup(list, 0, true);
        ASSERT_NE(m_group, nullptr);
    }
    // The groups go first, then the info's materials while the device is still there, then the
    // base. The null checks cover a SetUp that stopped early.
    void TearDown() override {
        ReleaseGroups();
        if (m_info && m_device) m_info->m_materials.DisposeGraphics(*m_device);
        HubPagesScene::TearDown();
    }
    // The visual of a frame: every row as built, rows 1 and 2 turned.
    VehicleSelectInfoVisual Visual(bool active) {
        VehicleSelectInfoVisual v;
        v.active = active;
        for (u32 i = 0; i < VehicleSelectInfo::kNodes; ++i) m_rows[i] = m_info->m_nodes[i];
        m_rows[1].angle = 0.75f;
        m_rows[2].angle = 2.0f;
        m_rows[2].scale = 2.0f;
        m_rows[2].height = 0.5f;
        v.nodes = ArrayView<VehicleSelectNodeData>(m_rows, VehicleSelectInfo::kNodes);
        return v;
    }
    // The place the model itself gives the node. It comes from the node's record and not from the
    // group's current worlds, so what UpdateScene moves does not show in it.
    Mat4 ModelSpace(u32 row) const {
        const gx::MdlNode* record = m_group->NodeInfo(gx::NodeId(m_info->m_nodeIds[row]));
        return record ? record->world : Mat4Identity();
    }

    HeapScope m_scope{1 << 20};
    const gx::ModelAsset* m_model = nullptr;
    VehicleSelectInfo* m_info = nullptr;
    gx::ModelGroup* m_group = nullptr;
    VehicleSelectNodeData m_rows[VehicleSelectInfo::kNodes];
};

TEST_F(VehicleSelectInfoScene, TheSampleNamesEveryRowAndItsScreensDrawInHologramMaterials) {
    for (u32 row = 0; row < VehicleSelectInfo::kNodes; ++row)
        EXPECT_NE(m_info->m_nodeIds[row], 0u) << VehicleSelectInfo::kNodeNames[row];
    EXPECT_EQ(m_info->m_materials.Materials(1).Size(), 1u);
    EXPECT_EQ(m_info->m_materials.Materials(2).Size(), 1u);
}

TEST_F(VehicleSelectInfoScene, ShownRowsTurnScaleAndLiftAboutTheirOwnAxisAndTheRestAreHidden) {
    const VehicleSelectInfoVisual v = Visual(true);
    m_info->UpdateScene(Context(), v, m_menu, *m_group);

    // Row 0 (the root) is shown unchanged.
    const gx::NodeId root(m_info->m_nodeIds[0]);
    EXPECT_TRUE(NodeShown(*m_group, root));
    ExpectPagesMat(m_group->GetNodeWorld(root), ModelSpace(0), "menu_vehicle_select");
    // The screens: turned about y, scaled across, lifted, where the model puts them.
    for (u32 row : {1u, 2u}) {
        SCOPED_TRACE(VehicleSelectInfo::kNodeNames[row]);
        const gx::NodeId id(m_info->m_nodeIds[row]);
        EXPECT_TRUE(NodeShown(*m_group, id));
        const VehicleSelectNodeData& n = m_rows[row];
        // The scale goes on the x and z rows before the place is set, so it widens the screen
        // without stretching its height or shifting it. For row 2 that is a turn of 2.0, both rows
        // doubled and y raised by 0.5. Only the position is taken from the model.
        Mat4 want = Mat4RotationY(n.angle);
        want.rows[0] = Vec4Scale(want.rows[0], n.scale);
        want.rows[2] = Vec4Scale(want.rows[2], n.scale);
        const TVec4<float> at = ModelSpace(row).rows[3];
        ExpectPagesMat(m_group->GetNodeWorld(id), PagesAt(want, at.x, at.y + n.height, at.z), "screen");
    }
    // Plates and the detail panels' spots are never shown as nodes.
    for (u32 row = 3; row < VehicleSelectInfo::kNodes; ++row)
        EXPECT_FALSE(NodeShown(*m_group, gx::NodeId(m_info->m_nodeIds[row]))) << VehicleSelectInfo::kNodeNames[row];
}

TEST_F(VehicleSelectInfoScene, AClosedMenuHidesEveryNodeAndARowWithoutANodeIsSkipped) {
    // The open frame comes first, so that being hidden after the closed one is a change and not
    // the starting state.
    m_info->UpdateScene(Context(), Visual(true), m_menu, *m_group);
    const gx::NodeId screen(m_info->m_nodeIds[1]);
    ASSERT_TRUE(NodeShown(*m_group, screen));
    m_info->UpdateScene(Context(), Visual(false), m_menu, *m_group);
    for (u32 row = 0; row < VehicleSelectInfo::kNodes; ++row)
        EXPECT_FALSE(NodeShown(*m_group, gx::NodeId(m_info->m_nodeIds[row]))) << VehicleSelectInfo::kNodeNames[row];

    // A model without the second screen: its row is left alone, the others go on.
    const gx::NodeId second(m_info->m_nodeIds[2]);
    m_info->m_nodeIds[2] = 0;
    m_info->UpdateScene(Context(), Visual(true), m_menu, *m_group);
    EXPECT_TRUE(NodeShown(*m_group, screen));
    EXPECT_FALSE(NodeShown(*m_group, second));
}

// The scanner nodes of the sample hub model with the page's callbacks.
class VehicleSelectScannerScene : public HubPagesScene {
protected:
    void SetUp() override {
        HubPagesScene::SetUp();
        if (HasFatalFailure()) return;
        const gx::ModelAsset* hub = LoadSource("hub_menu.model.json", "hub_menu.mdl");
        ASSERT_NE(hub, nullptr);
        // Made in the order of need: the vehicle takes the platform and the menu takes the
        // vehicle.
        m_platform = m_scope.Get().New<HubPlatform>(m_scope.Get());
        m_vehicle = m_scope.Get().New<HubVehicle>(m_scope.Get(), *m_platform, nullptr);
        m_select = m_scope.Get().New<VehicleSelectMenu>(m_scope.Get(), nullptr, *m_vehicle);
        gx::ModelList list(Scene().AllocLayer(), 1);
        const gx::MeshInitializer mesh{&VehicleSelectMenu::MeshInitializer, m_select, 1};
        list.Add(hub, {&VehicleSelectMenu::NodeInitializer, m_select}, {&mesh, 1});
        m_group = AddGroup(list, 0, true);
        ASSERT_NE(m_group, nullptr);
    }
    void TearDown() override {
        ReleaseGroups();
        if (m_select && m_device) m_select->DisposeGraphics(*m_device);
        HubPagesScene::TearDown();
    }
    // With these lengths a time of 0.25 is half of the start and 0.5 is a quarter of a loop.
    VehicleSelectMenuVisual Visual(u32 state, float time) const {
        VehicleSelectMenuVisual v;
        v.scanState = state;
        v.scanTime = time;
        v.scanStartTime = 0.5f;
        v.scanPeriod = 2.0f;
        v.scanFinishTime = 0.5f;
        return v;
    }
    gx::NodeId Node(u32 i) const { return gx::NodeId(m_select->m_scannerNodeIds[i]); }
    // A node's own transform: its world seen from its parent's.
    Mat4 Local(u32 i) {
        // Brings the worlds up to date after the update's changes; without it the two worlds read
        // below could be out of step.
        m_group->FlushModelHierarchy(Node(i));
        const gx::MdlNode* record = m_group->NodeInfo(Node(i));
        const gx::MdlNode* parent = record ? record->Parent() : nullptr;
        const Mat4 parentWorld = parent ? m_group->GetNodeWorld(m_group->GetNodeId(gx::ModelOf(Node(i)), parent))
                                        : Mat4Identity();
        // A world is MulMat4(parent, local), so the parent's inverse on the left leaves the local.
        // A node without a parent gives its world unchanged.
        return MulMat4(InverseMat4(parentWorld), m_group->GetNodeWorld(Node(i)));
    }
    Mat4 ModelLocal(u32 i) const {
        const gx::MdlNode* record = m_group->NodeInfo(Node(i));
        return record ? record->local : Mat4Identity();
    }

    HeapScope m_scope{1 << 20};
    HubPlatform* m_platform = nullptr;
    HubVehicle* m_vehicle = nullptr;
    VehicleSelectMenu* m_select = nullptr;
    gx::ModelGroup* m_group = nullptr;
};

TEST_F(VehicleSelectScannerScene, TheSampleHoldsTheNineNodesAndTheThreeLensHolograms) {
    for (u32 i = 0; i < VehicleSelectMenu::kScannerNodes; ++i)
        EXPECT_NE(m_select->m_scannerNodeIds[i], 0u) << VehicleSelectMenu::kScannerNodeNames[i];
    for (u32 lens = 0; lens < 3; ++lens) EXPECT_EQ(m_select->m_materials.Materials(lens).Size(), 1u) << lens;
}

TEST_F(VehicleSelectScannerScene, TheHingeTurnsTheArmLiftsAndTheHeadSpinsByTheScanPhase) {
    // Loop, a quarter period in: three quarters of a turn, fully deployed.
    // Start, half way: deployment S(0.5) = 0.5, a quarter of a turn to go.
    const struct {
        u32 state;
        float time;
        float turn;
        float deploy;
    } cases[] = {{VehicleSelectMenu::kScanIdle, 0.3f, 0.0f, 0.0f},
                 {VehicleSelectMenu::kScanLoop, 0.5f, 0.75f, 1.0f},
                 {VehicleSelectMenu::kScanStart, 0.25f, 0.5f * std::pow(0.5f, 0.5f), 0.5f}};
    // The cases run on one group, so a turn added to the last frame's instead of replacing it
    // would fail from the third case on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        m_select->UpdateScene(Context(), Visual(c.state, c.time), m_menu, *m_group);
        const float theta = 2.0f * kPagesPi * c.turn;
        // Full deployment lifts by 0.15 pi, about 0.471 radians, half deployment by about 0.333,
        // and idle not at all.
        const float lift = 0.15f * kPagesPi * std::sqrt(c.deploy);
        // Indexed directly by the node constants, so kHinge to kLens must stay 0 to 3 in this
        // order: hinge about y, arm about x, the last two about z.
        const Mat4 spins[4] = {Mat4RotationY(theta), Mat4RotationX(lift), Mat4RotationAxis({0.0f, 0.0f, 1.0f}, theta),
                               Mat4RotationAxis({0.0f, 0.0f, 1.0f}, theta)};
        for (u32 i = VehicleSelectMenu::kHinge; i <= VehicleSelectMenu::kLens; ++i) {
            // The turn applies first, then the node's own place.
            const Mat4 model = ModelLocal(i);
            const Mat4 want = PagesAt(spins[i], model.rows[3].x, model.rows[3].y, model.rows[3].z);
            ExpectPagesMat(Local(i), want, VehicleSelectMenu::kScannerNodeNames[i]);
        }
    }
}

TEST_F(VehicleSelectScannerScene, AnUnknownScanStateAndAMissingNodeAreReported) {
    {
        ExpectAssertions expect;
        m_select->UpdateScene(Context(), Visual(7, 0.0f), m_menu, *m_group);
        EXPECT_TRUE(expect.Saw("false"));
    }
    ExpectPagesMat(Local(VehicleSelectMenu::kHinge), ModelLocal(VehicleSelectMenu::kHinge), "no turn");

    // An id of zero means the node was not found. Its report must not keep the other nodes from
    // moving.
    m_select->m_scannerNodeIds[VehicleSelectMenu::kArm] = 0;
    {
        ExpectAssertions expect;
        m_select->UpdateScene(Context(), Visual(VehicleSelectMenu::kScanLoop, 0.5f), m_menu, *m_group);
        EXPECT_TRUE(expect.Saw("id"));
    }
    // The loop case again: 0.75 of a turn is 1.5 pi.
    const Mat4 model = ModelLocal(VehicleSelectMenu::kHinge);
    ExpectPagesMat(Local(VehicleSelectMenu::kHinge),
                   PagesAt(Mat4RotationY(1.5f * kPagesPi), model.rows[3].x, model.rows[3].y, model.rows[3].z),
                   "the hinge still turns");
}

}  // namespace
}  // namespace tavik::test
