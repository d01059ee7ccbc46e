// The OpenVR stand-in's own contract, which the back end's tests rely on:
// typed properties with their errors, controller state and pulses, the
// compositor's poses and results, and asynchronous render-model loads.
#include <gtest/gtest.h>

#include <cstring>

#include "vr/vr_runtimes.h"

namespace tavik {
namespace {

class OpenVrStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        VrStandInRuntime r = VR_StandIn_Headset();
        VrStandInDevice& c = r.devices[3];
        c.connected = true;
        snprintf(c.modelNumber, sizeof(c.modelNumber), "Vive Controller MV");
        c.supportedButtons = 0x300000006ull;
        c.axisTypes[1] = vr::k_eControllerAxis_Trigger;
        c.state.unPacketNum = 9;
        r.roles[vr::TrackedControllerRole_LeftHand] = 3;
        r.pendingEvents = 2;
        VR_StandIn_Set(r);
        vr::EVRInitError error = vr::VRInitError_None;
        VR_InitInternal(&error, vr::VRApplication_Scene);
        ASSERT_EQ(error, vr::VRInitError_None);
        // The OpenVR header caches interface pointers. VR_Init drops them itself but
        // VR_InitInternal does not, so pointers from an earlier test are cleared here.
        vr::OpenVRInternal_ModuleContext().Clear();
    }
    void TearDown() override { VR_ShutdownInternal(); }

    test::VrRuntimes m_runtimes;
};

TEST_F(OpenVrStandIn, PropertiesAnswerByTypeAndAShortBufferGetsTheLength) {
    vr::IVRSystem& system = *vr::VRSystem();
    vr::ETrackedPropertyError e = vr::TrackedProp_Success;
    char two[2] = {'x', 'x'};
    // The model number has 18 characters and its terminator makes 19. That length is returned even
    // when the text does not fit, so a caller can size its buffer and ask again; the short buffer
    // is left holding an empty string.
    EXPECT_EQ(system.GetStringTrackedDeviceProperty(3, vr::Prop_ModelNumber_String, two, 2, &e), 19u);
    EXPECT_EQ(e, vr::TrackedProp_BufferTooSmall);
    EXPECT_EQ(two[0], 0);
    // Exactly the 19 bytes reported above, the smallest buffer that succeeds.
    char name[19];
    EXPECT_EQ(system.GetStringTrackedDeviceProperty(3, vr::Prop_ModelNumber_String, name, sizeof(name), &e), 19u);
    EXPECT_EQ(e, vr::TrackedProp_Success);
    EXPECT_STREQ(name, "Vive Controller MV");
    system.GetStringTrackedDeviceProperty(3, vr::Prop_ManufacturerName_String, name, sizeof(name), &e);
    EXPECT_EQ(e, vr::TrackedProp_UnknownProperty) << "an empty text is a missing property";
    EXPECT_EQ(system.GetUint64TrackedDeviceProperty(3, vr::Prop_SupportedButtons_Uint64, &e), 0x300000006ull);
    // The axis type properties are numbered in a row, so the one after Prop_Axis0Type_Int32
    // belongs to axis 1, which SetUp made a trigger.
    EXPECT_EQ(system.GetInt32TrackedDeviceProperty(3, vr::ETrackedDeviceProperty(3003), &e), 3);
    // Device 4 is not connected, and that is reported as a bad device rather than a missing
    // property.
    system.GetInt32TrackedDeviceProperty(4, vr::Prop_Axis0Type_Int32, &e);
    EXPECT_EQ(e, vr::TrackedProp_InvalidDevice);
    // The property exists on device 3 but as a 64-bit integer; asking for it as a float counts as
    // unknown.
    system.GetFloatTrackedDeviceProperty(3, vr::Prop_SupportedButtons_Uint64, &e);
    EXPECT_EQ(e, vr::TrackedProp_UnknownProperty);
}

TEST_F(OpenVrStandIn, ControllersEventsAndPulses) {
    vr::IVRSystem& system = *vr::VRSystem();
    EXPECT_EQ(system.GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand), 3u);
    // A role with no device gives the invalid index, which GetControllerState then refuses below.
    EXPECT_EQ(system.GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_RightHand),
              vr::k_unTrackedDeviceIndexInvalid);
    vr::VRControllerState_t state{};
    EXPECT_TRUE(system.GetControllerState(3, &state));
    EXPECT_EQ(state.unPacketNum, 9u);
    EXPECT_FALSE(system.GetControllerState(vr::k_unTrackedDeviceIndexInvalid, &state));
    vr::VREvent_t event;
    // The refused call must not use up an event: both pending ones still arrive in the calls that
    // follow.
    EXPECT_FALSE(system.PollNextEvent(&event, 32)) << "only 40-byte records";
    EXPECT_TRUE(system.PollNextEvent(&event, sizeof(event)));
    EXPECT_TRUE(system.PollNextEvent(&event, sizeof(event)));
    EXPECT_FALSE(system.PollNextEvent(&event, sizeof(event)));
    system.TriggerHapticPulse(3, 0, 500);
    // Nothing is connected at device 5, so this pulse leaves no record and the list holds just the
    // one sent to device 3.
    system.TriggerHapticPulse(5, 0, 500);
    ASSERT_EQ(VR_StandIn_Pulses().size(), 1u);
    EXPECT_EQ(VR_StandIn_Pulses()[0].duration, 500);
}

TEST_F(OpenVrStandIn, CompositorGivesThePosesAndTheCodesSet) {
    VrStandInRuntime r = VR_StandIn_Get();
    r.poses[3] = VR_StandIn_Pose({0, 0, 1, 0, 1, 0, -1, 0, 0}, {1, 2, 3});
    // Just the right eye gets a result of its own; the left one is judged by the texture it is
    // given.
    r.submitResult[vr::Eye_Right] = vr::VRCompositorError_DoNotHaveFocus;
    VR_StandIn_Set(r);
    vr::IVRCompositor& compositor = *vr::VRCompositor();
    vr::TrackedDevicePose_t poses[16];
    EXPECT_EQ(compositor.WaitGetPoses(poses, 16, nullptr, 0), vr::VRCompositorError_None);
    EXPECT_TRUE(poses[3].bPoseIsValid);
    // The 3 × 4 pose keeps its translation in the last column, so row 1 holds y.
    EXPECT_EQ(poses[3].mDeviceToAbsoluteTracking.m[1][3], 2.0f);
    EXPECT_FALSE(poses[4].bPoseIsValid);
    const vr::Texture_t none{nullptr, vr::TextureType_DirectX, vr::ColorSpace_Gamma};
    // A texture without a handle is invalid by itself, but a result that was set takes precedence,
    // so the same texture gives the focus error for the right eye. A refused submission is not
    // counted.
    EXPECT_EQ(compositor.Submit(vr::Eye_Left, &none), vr::VRCompositorError_InvalidTexture);
    EXPECT_EQ(compositor.Submit(vr::Eye_Right, &none), vr::VRCompositorError_DoNotHaveFocus);
    EXPECT_EQ(VR_StandIn_Submitted(vr::Eye_Left).count, 0);
}

TEST_F(OpenVrStandIn, RenderModelsLoadAfterTheirPollsAndAreCounted) {
    VrStandInModel model;
    model.vertices.resize(3);
    model.indices = {0, 1, 2};
    model.textureId = 7;
    model.pendingPolls = 2;
    VR_StandIn_SetModel("wand", model);
    // Index 5 points past the three vertices, which makes the model invalid. The record is reused
    // under a second name, while "wand" keeps what it was given before.
    model.indices = {0, 1, 5};
    model.pendingPolls = 0;
    VR_StandIn_SetModel("broken", model);
    VrStandInTextureMap map;
    map.width = map.height = 1;
    map.rgba = {1, 2, 3, 4};
    map.error = vr::VRRenderModelError_InvalidTexture;
    VR_StandIn_SetTextureMap(7, map);

    vr::IVRRenderModels& models = *vr::VRRenderModels();
    vr::RenderModel_t* m = nullptr;
    EXPECT_EQ(models.LoadRenderModel_Async("wand", &m), vr::VRRenderModelError_Loading);
    EXPECT_EQ(models.LoadRenderModel_Async("wand", &m), vr::VRRenderModelError_Loading);
    EXPECT_EQ(models.LoadRenderModel_Async("wand", &m), vr::VRRenderModelError_None);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->unTriangleCount, 1u);
    EXPECT_EQ(m->diffuseTextureId, 7);
    // The failing loads below set m to null, so the pointer is kept here for FreeRenderModel.
    vr::RenderModel_t* wand = m;
    EXPECT_EQ(models.LoadRenderModel_Async("broken", &m), vr::VRRenderModelError_InvalidModel);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(models.LoadRenderModel_Async("missing", &m), vr::VRRenderModelError_InvalidArg);
    // Just the wand is alive: neither the broken nor the missing model may leave an allocation
    // behind.
    EXPECT_EQ(VR_StandIn_Counts().liveModels, 1);
    models.FreeRenderModel(wand);
    EXPECT_EQ(VR_StandIn_Counts().liveModels, 0);
    vr::RenderModel_TextureMap_t* t = nullptr;
    // With no pending polls set, the error comes on the first call. The pointer is null and
    // nothing is counted as alive, so the caller has nothing to free.
    EXPECT_EQ(models.LoadTexture_Async(7, &t), vr::VRRenderModelError_InvalidTexture);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(VR_StandIn_Counts().liveTextures, 0);
}

}  // namespace
}  // namespace tavik
