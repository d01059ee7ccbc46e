// OpenVR's controller render models over the runtime stand-in: loads that
// finish later, the texture cache and its grey placeholder (read back as
// pixels), the constant block, and disposal leaving nothing alive.
#include <gtest/gtest.h>

#include "tavik/gx/dma_context.h"
#include "tavik/gx/model_group.h"
#include "vr/openvr_fixture.h"

namespace tavik {
namespace {

// Follows controller models from the runtime's asynchronous load to the buffers, textures and
// constants they are drawn with. Tests register models by name and textures by id, name the
// controllers, attach the headset and then run frames; each frame polls the unfinished loads once,
// so the number of frames decides how far a load has come. Models hands out what is ready, and the
// runtime's live counts show that its copies were freed.
constexpr const char* kWand = "vr_controller_vive_1_5";  // longer than the first read takes

// Four vertices and six indices make two triangles, so the expected draw count of 2 counts
// triangles, not indices. With pendingPolls = n, the first n loads answer Loading and the next one
// gives the result.
VrStandInModel Triangle(vr::TextureID_t texture, int pendingPolls = 0) {
    VrStandInModel m;
    m.vertices.resize(4);
    for (u32 i = 0; i < 4; ++i) m.vertices[i].vPosition = {{float(i), 0, 0}};
    m.indices = {0, 1, 2, 1, 2, 3};
    m.textureId = texture;
    m.pendingPolls = pendingPolls;
    return m;
}

// A 2 × 2 image, so its width alone tells it from the 4 × 4 placeholder. All its bytes differ, so
// swapped channels or rows show up when the pixels are read back.
VrStandInTextureMap Image(int pendingPolls, vr::EVRRenderModelError error = vr::VRRenderModelError_None) {
    VrStandInTextureMap t;
    t.width = t.height = 2;
    t.rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    t.pendingPolls = pendingPolls;
    t.error = error;
    return t;
}

// Both controllers are connected and posed but unnamed; a hand gets no model until its test names
// it.
class OpenVrModels : public test::OpenVrHeadset {
protected:
    void SetUp() override {
        OpenVrHeadset::SetUp();
        TwoControllers();
    }
    // Writes to the test's record. The runtime sees the name at the next Attached or Frame, which
    // copy the record over.
    void Name(vr::TrackedDeviceIndex_t device, const char* name) {
        snprintf(m_runtime.devices[device].renderModelName, sizeof(m_runtime.devices[device].renderModelName), "%s",
                 name);
    }
    struct Pair {
        const VrModel* left = nullptr;
        const VrModel* right = nullptr;
    };
    // Both pointers start as null, and a hand without a model stays null. The frame matrix is
    // applied after the controller's pose.
    Pair Models(const Mat4& frame = Mat4Identity()) {
        Pair p;
        m_hmd->GetVrModels(*m_device->GetImmediateContext(), frame, &p.left, &p.right);
        return p;
    }
    OpenVrDeviceImpl& OpenVr() { return *m_hmd->m_openVr; }
    // The first item of the texture cache. A model that uses a texture must have been loaded
    // before this is called, or the list is empty.
    TextureId Diffuse() { return OpenVr().m_textures.m_items[0]->gxId; }

};

TEST_F(OpenVrModels, ATextureLaterThanItsModelShowsGreyUntilItArrivesUnderTheSameId) {
    Name(kLeft, kWand);
    VR_StandIn_SetModel(kWand, Triangle(7));
    // Two polls answer Loading and the third delivers, so the image is due in the third frame.
    VR_StandIn_SetTextureMap(7, Image(2));
    Attached();
    Frame();
    const auto [left, right] = Models();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(right, nullptr) << "the right hand has no model name";
    EXPECT_EQ(left->draw.count, 2);
    EXPECT_EQ(left->draw.type, gx::DrawType::Indexed);
    EXPECT_EQ(VR_StandIn_Counts().liveModels, 0) << "the runtime's copy goes once uploaded";
    const OpenVrRenderModel& model = OpenVr().m_models[0];
    EXPECT_TRUE(model.m_vertexBuffer.Get().IsValid());
    EXPECT_TRUE(model.m_indexBuffer.Get().IsValid());

    const TextureId id = Diffuse();
    gx::TextureInfo info = m_device->GetTextureInfo(id);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 4u);
    std::vector<u8> grey;
    for (u32 i = 0; i < 16; ++i) grey.insert(grey.end(), {0x80, 0x80, 0x80, 0xff});
    EXPECT_EQ(Pixels(id), grey);

    Frame();  // the second poll still loads
    EXPECT_EQ(Pixels(id), grey);
    Frame();
    // The id stays while the texture behind it goes from 4 × 4 to 2 × 2, so whatever already
    // refers to the id needs no update.
    EXPECT_EQ(Diffuse(), id);
    info = m_device->GetTextureInfo(id);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(Pixels(id), Image(0).rgba);
    EXPECT_EQ(VR_StandIn_Counts().liveTextures, 0);
    EXPECT_EQ(Models().left->stateGroup, left->stateGroup) << "the texture changed under its id, not the group";
}

TEST_F(OpenVrModels, ModelsSharingARuntimeTextureShareOneItem) {
    Name(kLeft, "left");
    Name(kRight, "right");
    VR_StandIn_SetModel("left", Triangle(3));
    VR_StandIn_SetModel("right", Triangle(3));
    VR_StandIn_SetTextureMap(3, Image(0));
    Attached();
    Frame();
    const auto [left, right] = Models();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The texture is shared but the state groups are not, since each model has its own constant
    // buffer and pose.
    EXPECT_NE(left->stateGroup, right->stateGroup);
    EXPECT_EQ(OpenVr().m_textures.m_items.size(), 1u);
    EXPECT_EQ(VR_StandIn_Counts().textureLoads, 1) << "loaded at once by the first model";
}

TEST_F(OpenVrModels, ANameChangeDuringALoadWaitsForItToComplete) {
    Name(kLeft, "a");  // one character: the first read has it
    VR_StandIn_SetModel("a", Triangle(1, 1));
    VrStandInModel b = Triangle(1);
    // One triangle instead of two, so the draw count tells which model is loaded.
    b.indices = {0, 1, 2};
    VR_StandIn_SetModel("b", b);
    VR_StandIn_SetTextureMap(1, Image(0));
    Attached();
    Frame();
    const OpenVrRenderModel& model = OpenVr().m_models[0];
    EXPECT_TRUE(model.m_loading);
    // Changed while "a" is still loading. The next frame must finish "a" under its old name, and
    // the frame after that starts "b".
    Name(kLeft, "b");
    Frame();
    EXPECT_STREQ(model.m_name.c_str(), "a");
    EXPECT_FALSE(model.m_loading);
    ASSERT_NE(model.m_stateGroup.Get(), nullptr);
    EXPECT_EQ(model.m_draw.count, 2);
    const BufferId vb = model.m_vertexBuffer;
    Frame();
    EXPECT_STREQ(model.m_name.c_str(), "b");
    EXPECT_EQ(model.m_draw.count, 1);
    EXPECT_EQ(model.m_vertexBuffer.Get(), vb) << "a new model reuses the buffer's id";
    // Two loads for "a", one pending and one complete, and one for "b".
    EXPECT_EQ(VR_StandIn_Counts().modelLoads, 3);
}

TEST_F(OpenVrModels, AFailedTextureKeepsItsPlaceholderAndIsNotPolledAgain) {
    Name(kLeft, kWand);
    VR_StandIn_SetModel(kWand, Triangle(5));
    VR_StandIn_SetTextureMap(5, Image(1, vr::VRRenderModelError_InvalidTexture));
    Attached();
    Frame();
    Frame();
    const int loads = VR_StandIn_Counts().textureLoads;
    // The first frame's load is pending and the second one fails. The later frames must add none.
    EXPECT_EQ(loads, 2);
    Frame();
    Frame();
    EXPECT_EQ(VR_StandIn_Counts().textureLoads, loads);
    EXPECT_EQ(m_device->GetTextureInfo(Diffuse()).width, 4u);
}

TEST_F(OpenVrModels, TheConstantBlockHoldsThePoseMirroredThenTheFrame) {
    Name(kLeft, kWand);
    VR_StandIn_SetModel(kWand, Triangle(5));
    Attached();
    Frame();
    // The pose at (1, 2, 3) has x and z negated to give (-1, 2, -3), and then the frame adds 10,
    // so x is 9. Applying the frame first would give -(1 + 10) = -11.
    Models(Mat4Translation(TVec3<float>{10, 0, 0}));
    const ConstantBufferId cb = OpenVr().m_models[0].m_constantBuffer;
    ASSERT_EQ(m_device->GetConstantBufferSize(cb), 208u);
    const auto* block = static_cast<const gx::CB_Object*>(m_device->MapPersistentUnsynchronized(cb));
    ASSERT_NE(block, nullptr);
    EXPECT_FLOAT_EQ(block->world.rows[0].x, -1.0f);
    EXPECT_FLOAT_EQ(block->world.rows[2].z, -1.0f);
    EXPECT_FLOAT_EQ(block->world.rows[3].x, 9.0f);
    EXPECT_FLOAT_EQ(block->world.rows[3].y, 2.0f);
    EXPECT_FLOAT_EQ(block->world.rows[3].z, -3.0f);
}

TEST_F(OpenVrModels, WithoutTheHandsSettingThereAreNoModels) {
    // Switched off before the headset is attached. Not even a load may start; the fixture's
    // VrRuntimes turns the setting on again.
    g_vrHandsEnabled = false;
    Name(kLeft, kWand);
    VR_StandIn_SetModel(kWand, Triangle(5));
    Attached();
    Frame();
    const auto [left, right] = Models();
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(right, nullptr);
    EXPECT_EQ(VR_StandIn_Counts().modelLoads, 0);
}

TEST_F(OpenVrModels, DisposalLeavesNothingAlive) {
    Name(kLeft, kWand);
    Name(kRight, "slow");
    VR_StandIn_SetModel(kWand, Triangle(5));
    VR_StandIn_SetModel("slow", Triangle(6, 3));
    VR_StandIn_SetTextureMap(5, Image(2));
    Attached();
    // The baseline is taken after attaching, because the eyes and the monitor belong to the
    // fixture and outlive the headset.
    const u32 liveIds = m_device->NumLiveIds();  // the eyes and the monitor
    Frame();
    // The wand must have created something by now, or the equal count at the end would prove
    // nothing.
    EXPECT_GT(m_device->NumLiveIds(), liveIds);
    {
        // Disposal polls the unfinished loads to their end and asserts as it does so. The frame
        // used up one pending poll of each, which leaves 2 + 1 for the slow model and 1 + 1 for
        // the texture, counting the poll that finishes each load.
        test::ExpectAssertions expect;
        m_vr.reset();
        // One per poll while loading: the slow model's three, the texture's two.
        EXPECT_EQ(expect.Count(), 5);
        for (const std::string& e : expect.Expressions()) EXPECT_EQ(e, "false");
    }
    const VrStandInCounts counts = VR_StandIn_Counts();
    EXPECT_EQ(counts.liveModels, 0);
    EXPECT_EQ(counts.liveTextures, 0);
    EXPECT_EQ(m_device->NumLiveIds(), liveIds) << "no buffer, constant buffer or texture left";
}

}  // namespace
}  // namespace tavik
