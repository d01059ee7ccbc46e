#pragma once
// Controls of the OpenVR stand-in, for tests (not kit calls). The state is
// the process's; VR_StandIn_Reset puts back the default: not installed, no
// controllers, no render models, nothing recorded.
#include <string>
#include <vector>

#include "openvr/openvr.h"

// A tracked device other than the headset. Empty texts are properties the
// device does not have (TrackedProp_UnknownProperty).
struct VrStandInDevice {
    bool connected;  // GetControllerState answers
    char modelNumber[64];      // 1001
    char renderModelName[64];  // 1003
    char manufacturer[64];     // 1005
    uint64_t supportedButtons;  // 3001
    int32_t axisTypes[5];       // 3002..3006 (EVRControllerAxisType)
    vr::VRControllerState_t state;
};

struct VrStandInRuntime {
    bool installed;
    bool headset;  // false: VR_InitInternal fails with VRInitError_Init_HmdNotFound
    bool systemValid, compositorValid, renderModelsValid;  // the interface versions offered
    uint32_t width, height;  // recommended eye size
    float frequency;         // property 2002
    char manufacturer[64];   // the headset's property 1005
    int32_t adapterIndex;
    float projection[2][4];  // left, right, top, bottom tangents per eye
    vr::HmdMatrix34_t eyeToHead[2];
    // Devices 1..15 (entry 0 is the headset and not read).
    VrStandInDevice devices[vr::k_unMaxTrackedDeviceCount];
    vr::TrackedDeviceIndex_t roles[3];  // by ETrackedControllerRole; invalid index by default
    vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];  // what WaitGetPoses gives
    vr::EVRCompositorError waitResult;
    vr::EVRCompositorError submitResult[2];  // per eye; None keeps the texture
    bool canRenderScene;
    uint32_t pendingEvents;  // PollNextEvent answers true this many times
};

// A render model by name: each LoadRenderModel_Async answers Loading
// pendingPolls times, then error (None: a record of the geometry).
struct VrStandInModel {
    std::vector<vr::RenderModel_Vertex_t> vertices;
    std::vector<uint16_t> indices;
    vr::TextureID_t textureId = 0;
    int pendingPolls = 0;
    vr::EVRRenderModelError error = vr::VRRenderModelError_None;
};

// A texture map by id, answered as the models are.
struct VrStandInTextureMap {
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    int pendingPolls = 0;
    vr::EVRRenderModelError error = vr::VRRenderModelError_None;
};

struct VrStandInCounts {
    int init, shutdown;
    int seatedResets, waits, eventsPolled, handoffs;
    int trackingSpace;  // the last origin set; -1 before
    int liveModels, liveTextures;  // records delivered and not freed
    int modelLoads, textureLoads;  // calls
};

struct VrStandInPulse {
    vr::TrackedDeviceIndex_t device;
    uint32_t axis;
    unsigned short duration;
};

// What the compositor kept of an eye's last successful Submit.
struct VrStandInSubmit {
    int count = 0;
    void* handle = nullptr;
    std::vector<unsigned char> pixels;  // subresource 0, read from the Direct3D 11 stand-in
};

void VR_StandIn_Reset();
// An installed runtime with a headset and every interface; no controllers.
VrStandInRuntime VR_StandIn_Headset();
void VR_StandIn_Set(const VrStandInRuntime& runtime);
VrStandInRuntime VR_StandIn_Get();
VrStandInCounts VR_StandIn_Counts();
// A valid pose: the rotation rows r (3×3, row by row) and translation t.
vr::TrackedDevicePose_t VR_StandIn_Pose(const float (&r)[9], const float (&t)[3]);
void VR_StandIn_SetModel(const char* name, const VrStandInModel& model);
void VR_StandIn_SetTextureMap(vr::TextureID_t id, const VrStandInTextureMap& map);
std::vector<VrStandInPulse> VR_StandIn_Pulses();
VrStandInSubmit VR_StandIn_Submitted(vr::EVREye eye);
