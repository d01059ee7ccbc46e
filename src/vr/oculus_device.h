#pragma once
// The Oculus runtime back end: the process's runtime connection and one
// headset session with its eye swap chains, the mirror shown on the
// desktop, the frame's tracking and the Touch controllers.
#include "ovr/ovr_capi.h"
#include "tavik/core/interface.h"
#include "tavik/core/thread/futex.h"
#include "tavik/input/input_device_states.h"
#include "tavik/vr/vr_frame.h"

class ID3D11RenderTargetView;
namespace FMOD {
class System;
}

namespace tavik {

class OsWindow;
class Scope;
struct OsWindowParams;
class VrHandsShared;
namespace gx {
class GpuDevice;
}

class OculusSystem : public Interface<OculusSystem> {
protected:
    OculusSystem() = default;
    ~OculusSystem() = default;
};

// Initialises the runtime; the singleton is set only when that worked.
class OculusSystemImpl final : public OculusSystem {
public:
    OculusSystemImpl();
    ~OculusSystemImpl();
    bool Initialized() const;

    Futex m_lock;
};

template <>
struct Implementation<OculusSystem> {
    using Type = OculusSystemImpl;
};

class OculusDeviceImpl {
public:
    static constexpr u32 kMaxViews = 4;  // per swap chain

    // The device in scope, or null (freed at once). noPrompt: fail without
    // asking the user to retry.
    static OculusDeviceImpl* Create(OculusSystemImpl& system, Scope& scope, OsWindowParams* window, bool noPrompt);
    OculusDeviceImpl() = default;
    ~OculusDeviceImpl();
    OculusDeviceImpl(const OculusDeviceImpl&) = delete;
    OculusDeviceImpl& operator=(const OculusDeviceImpl&) = delete;

    void Attach(gx::GpuDevice& device, u16 monitor, u16 left, u16 right, int windowWidth, int windowHeight);
    bool AttachAudio(FMOD::System* system);
    // BeginFrame; false while not visible or once lost.
    bool GetOvrState(gx::GpuDevice& device, bool recenter);
    void GetViewData(float nearZ, float farZ, VrEyeViewData (&eyes)[2]);
    void GetViewports(VrViewport (&eyes)[2]);
    // EndFrame.
    bool SubmitFrame(gx::GpuDevice& device);
    float GetFov() const;

    // The hands record Touch input goes to (the process's by default).
    VrHandsShared* m_hands = nullptr;

    Futex m_lock;
    bool m_visible = false;
    bool m_lost = false;
    ovrSession m_session = nullptr;
    ovrHmdDesc m_hmdDesc{};
    u64 m_adapterLuid = 0;
    ovrEyeRenderDesc m_eyeRenderDesc[2]{};
    ovrSizei m_eyeTextureSize[2]{};
    ovrSizei m_renderTargetSize{};
    ovrRecti m_viewports[2]{};
    ovrPosef m_eyeRenderPose[2]{};
    ovrTextureSwapChain m_swapChains[2] = {};
    ovrMirrorTexture m_mirror = nullptr;
    ovrTrackingState m_trackingState{};
    double m_sensorSampleTime = 0.0;
    u16 m_monitorTarget = 0;
    u16 m_leftTarget = 0;
    u16 m_rightTarget = 0;
    ID3D11RenderTargetView* m_views[2][kMaxViews] = {};
    u32 m_viewCount[2] = {};
    // The Touch buttons held at the last read, for the edges.
    VrHandsState::Bits m_held{};

private:
    void ReadTouchInput();
};

}  // namespace tavik
