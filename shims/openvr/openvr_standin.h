#pragma once
// Controls of the OpenVR stand-in, for tests (not kit calls). The state is
// the process's; VR_StandIn_Reset puts back the default: not installed.
#include "openvr/openvr.h"

struct VrStandInRuntime {
    bool installed;
    bool headset;  // false: VR_InitInternal fails with VRInitError_Init_HmdNotFound
    bool systemValid, compositorValid, renderModelsValid;  // the interface versions offered
    uint32_t width, height;  // recommended eye size
    float frequency;         // property 2002
    char manufacturer[64];   // property 1005
    int32_t adapterIndex;
    float projection[2][4];  // left, right, top, bottom tangents per eye
};

struct VrStandInCounts {
    int init, shutdown;
};

void VR_StandIn_Reset();
// An installed runtime with a headset and every interface.
VrStandInRuntime VR_StandIn_Headset();
void VR_StandIn_Set(const VrStandInRuntime& runtime);
VrStandInCounts VR_StandIn_Counts();
