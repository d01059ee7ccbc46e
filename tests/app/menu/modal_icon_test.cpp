// The loading icon over a content-tool model in a model-group rig: its node
// and state group come from the initializers, and its placement keeps it in
// the lower right of the first view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/track/track_node_models.h"
#include "menu/modal_icon.h"
#include "records/camera_data.h"
#include "support/harness.h"

namespace tavik {
namespace {

TEST(ModalIconPlacement, TheIconSitsInTheLowerRightOfTheView) {
    constexpr float kPi = 3.14159265358979f;
    const struct {
        float aspect, fovDegrees;
        float x, y, z;
    } cases[] = {
        {16.0f / 9.0f, 60.0f, 8.889f, -5.0f, 9.819f},  // the horizontal margin wins over 8.907
        {10.0f, 90.0f, 50.0f, -5.0f, 5.142693f},       // so wide that the vertical one wins
        {1.0f, 90.0f, 5.0f, -5.0f, 6.189514f},
    };
    for (const auto& c : cases) {
        const Mat4 m = ModalIcon::LocalPlacement(c.fovDegrees * kPi / 180.0f, c.aspect);
        EXPECT_NEAR(m[3].x, c.x, 1e-3f) << c.aspect;
        EXPECT_NEAR(m[3].y, c.y, 1e-3f) << c.aspect;
        EXPECT_NEAR(m[3].z, c.z, 1e-3f) << c.aspect;
        EXPECT_EQ(m[3].w, 1.0f);
        EXPECT_EQ(m[0].x, 1.0f);
        EXPECT_EQ(m[1].y, 1.0f);
        EXPECT_EQ(m[2].z, 1.0f);
    }
}

class ModalIconScene : public test::TrackNodeModelsRig {
protected:
    // A group holding one model with the given children and the icon's
    // initializers, named as the render data names it.
    void Build(const std::vector<Child>& children) {
        Describe("icon.mdl", children);
        const gx::ModelAsset* model = LoadOne("icon.mdl");
        ASSERT_NE(model, nullptr);
        std::snprintf(m_icon.m_name, sizeof(m_icon.m_name), "%s", "Menu_Loading");
        gx::ModelList list(Scene().AllocLayer(), 1);
        const gx::MeshInitializer mesh = m_icon.MeshInit();
        m_icon.m_modelId = list.Add(model, m_icon.NodeInit(), {&mesh, 1});
        m_group = AddGroup(list, 0, true);
        ASSERT_NE(m_group, nullptr);
    }
    void Update(bool visible) {
        m_icon.UpdateScene(*m_device->GetImmediateContext(), visible, m_camera, *m_group);
    }
    Mat4 World(gx::NodeId node) const { return m_group->GetNodeWorld(node); }

    ModalIcon m_icon;
    gx::ModelGroup* m_group = nullptr;
    CameraData m_camera;
};

TEST_F(ModalIconScene, TheNamedNodeGetsTheIconStatesAndFollowsTheCamera) {
    Build({{"other", {}}, {"MENU_LOADING", {}}});
    ASSERT_FALSE(HasFatalFailure());
    const gx::NodeId icon = ChildOf(*m_group, 0, 1);
    EXPECT_EQ(m_icon.m_nodeId, icon.Value());
    ASSERT_NE(m_icon.m_stateGroup, nullptr);
    EXPECT_NE(m_icon.m_stateGroup->Blend(), 0u);
    EXPECT_FALSE(NodeShown(*m_group, icon));  // until the frame asks

    m_camera.aspect = 16.0f / 9.0f;
    m_camera.fovY = 60.0f * 3.14159265f / 180.0f;
    m_camera.world = Mat4Translation(TVec3<float>{100.0f, 2.0f, -3.0f});
    Update(true);
    EXPECT_TRUE(NodeShown(*m_group, icon));
    const Mat4 shown = World(icon);
    EXPECT_NEAR(shown[3].x, 108.889f, 1e-3f);
    EXPECT_NEAR(shown[3].y, -3.0f, 1e-3f);
    EXPECT_NEAR(shown[3].z, 6.819f, 1e-3f);
    // The other node stays where its model put it.
    EXPECT_EQ(World(ChildOf(*m_group, 0, 0))[3].x, 0.0f);

    // Hidden, it keeps its last place even when the camera moves.
    m_camera.world = Mat4Translation(TVec3<float>{-50.0f, 0.0f, 0.0f});
    Update(false);
    EXPECT_FALSE(NodeShown(*m_group, icon));
    const Mat4 kept = World(icon);
    EXPECT_EQ(std::memcmp(&shown, &kept, sizeof(Mat4)), 0);
}

TEST_F(ModalIconScene, WithoutTheNamedNodeTheIconNeverShows) {
    Build({{"other", {}}, {"Menu_Loading_2", {}}});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_icon.m_nodeId, 0u);
    EXPECT_EQ(m_icon.m_stateGroup, nullptr);
    // Asked for, nothing moves and no node changes its visibility.
    m_camera.world = Mat4Translation(TVec3<float>{100.0f, 0.0f, 0.0f});
    for (u32 child = 0; child < 2; ++child) m_group->SetVisible(ChildOf(*m_group, 0, child), u8(0x5A));
    Update(true);
    for (u32 child = 0; child < 2; ++child) {
        const gx::NodeId node = ChildOf(*m_group, 0, child);
        EXPECT_EQ(m_group->m_nodeVisible[gx::ModelIndex(node)][gx::NodeIndex(node)], 0x5A) << child;
        EXPECT_EQ(World(node)[3].x, 0.0f) << child;
    }
}

}  // namespace
}  // namespace tavik
