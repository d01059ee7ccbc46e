#pragma once
// Controls of the Oculus runtime stand-in, for tests (not kit calls). The
// state is the process's; ovr_StandIn_Reset puts back the default: no
// runtime installed.
#include <vector>

#include "ovr/ovr_capi.h"

class ID3D11Texture2D;

struct ovrStandInHeadset {
    ovrHmdDesc desc;
    ovrSizei eyeSize[ovrEye_Count];  // ovr_GetFovTextureSize at density 1
    ovrVector3f hmdToEyeOffset[ovrEye_Count];
    ovrGraphicsLuid luid;
};

// Counts of the runtime's calls since the reset.
struct ovrStandInCounts {
    int initialize, shutdown, create, destroy, recenter, commits, submits, liveSessions, liveChains, liveMirrors;
};

void ovr_StandIn_Reset();
void ovr_StandIn_SetInstalled(bool installed);
// present false: ovr_Create fails with ovrError_NoHmd.
void ovr_StandIn_SetHeadset(bool present, const ovrStandInHeadset& headset);
ovrStandInHeadset ovr_StandIn_DefaultHeadset();
void ovr_StandIn_SetHmdType(ovrHmdType type);
void ovr_StandIn_SetTracking(const ovrTrackingState& state);
void ovr_StandIn_SetSessionStatus(const ovrSessionStatus& status);
// available false: ovr_GetInputState fails.
void ovr_StandIn_SetInput(bool available, const ovrInputState& state);
void ovr_StandIn_SetAudioGuid(const GUID& guid);
// What every later ovr_SubmitFrame returns.
void ovr_StandIn_SetSubmitResult(ovrResult result);
// Sends a line through the log callback given to ovr_Initialize.
void ovr_StandIn_Log(int level, const char* text);
ovrStandInCounts ovr_StandIn_Counts();
// The last submitted layer, and the image each eye's chain had committed
// then (no reference added; valid while the chain lives). False before any.
bool ovr_StandIn_LastLayer(ovrLayerEyeFov* layer, ID3D11Texture2D* images[ovrEye_Count]);
