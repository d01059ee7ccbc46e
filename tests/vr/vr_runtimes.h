#pragma once
// The VR runtime stand-ins and the settings the headsets write, put back
// around each test.
#include <gtest/gtest.h>

#include "openvr/openvr_standin.h"
#include "ovr/ovr_standin.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_system.h"

namespace tavik::test {

struct VrRuntimes {
    VrRuntimes() { Reset(); }
    ~VrRuntimes() { Reset(); }
    static void Reset() {
        ovr_StandIn_Reset();
        VR_StandIn_Reset();
        g_vrResolutionScale = 1.0f;
        g_hmdRefreshRate = 60.0f;
        g_vrHandsEnabled = true;
        gx::SetVsyncOption(true);
    }
    // An installed Oculus runtime with a headset.
    static void Oculus(const ovrStandInHeadset& headset = ovr_StandIn_DefaultHeadset()) {
        ovr_StandIn_SetInstalled(true);
        ovr_StandIn_SetHeadset(true, headset);
    }
};

}  // namespace tavik::test
