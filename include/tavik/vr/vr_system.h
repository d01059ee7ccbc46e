#pragma once
// VR: the system of the configured back end and the headset device it
// creates. The game systems create both once, on worker 0, after the window
// opened and before the GPU device exists; the device is complete after
// Attach. Back ends: the Oculus runtime and OpenVR (through their client
// libraries) and the fake headset, which runs the head-mounted path without
// hardware. Every device operation dispatches on the kind; the back-end
// device's lock is held by Attach, the viewports and view data, and for the
// runtimes also by the target size, the adapter and the frame.
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/gx/draw_item.h"

namespace FMOD {
class System;
}

namespace tavik {

class OsWindow;
class Scope;
struct OsWindowParams;

namespace gx {
class DmaContext;
class GpuDevice;
class GpuInterface;
struct GpuDeviceConfig;
struct StateGroup;
}  // namespace gx

// VR back ends (option vr); the same numbers are the kinds of devices.
namespace VrBackEnd {
enum : s32 { None = 0, Auto = 1, OpenVr = 2, Oculus = 3, FakeVr = 4, Count = 5 };
}

// Multiplies the eye target size (option vrresscale); set by the start-up
// before the game systems are built.
extern float g_vrResolutionScale;
// The hand controllers are read and drawn (option vrhands); set by the
// start-up before the game systems are built.
extern bool g_vrHandsEnabled;
// The headset's refresh rate in Hz (60 until a runtime's device says).
extern float g_hmdRefreshRate;

class FakeVrDevice;
class FakeVrSystem;
class OculusDeviceImpl;
class OculusSystemImpl;
class OpenVrDeviceImpl;
class OpenVrSystemImpl;

class VrDevice : public Interface<VrDevice> {
public:
    // One eye target.
    void GetRenderTargetSize(u32* width, u32* height) const;
    // GPU texture flags of the eye targets.
    u32 GetRenderTargetFlags() const;
    // The adapter the headset needs, into the GPU configuration.
    void GetAdapter(gx::GpuDeviceConfig& config) const;
    // Binds the headset to the device and its targets (texture ids).
    void Attach(gx::GpuDevice& device, OsWindow& window, u16 backBuffer, u16 leftEye, u16 rightEye, int width,
                int height);
    // Routes audio to the headset's audio device; false when it has none.
    bool AttachAudio(FMOD::System* system);
    // Vertical field of view in radians.
    float GetFov() const;
    // The headset's vendor name: "HTC" for the fake headset, "Oculus" for the
    // Oculus runtime, the manufacturer OpenVR reports.
    const char* Vendor() const;
    s32 Kind() const;

protected:
    VrDevice() = default;
    ~VrDevice() = default;
};

// A hand controller's model as the runtime supplies it: the draw of its
// geometry and the state group that binds geometry, transform and textures
// (null while the runtime has not finished loading it).
struct VrModel {
    gx::DrawDesc draw;
    const gx::StateGroup* stateGroup = nullptr;
};

class VrDeviceImpl final : public VrDevice {
public:
    // kind: a VrBackEnd of a device (OpenVr, Oculus, FakeVr); device: that
    // back end's device.
    VrDeviceImpl(s32 kind, void* device);

    // The left and right controller models, each null when there is none.
    // OpenVR writes each model's transform (its pose, then frame) into the
    // model's constant block on context; without a context, the device's
    // immediate context and no frame transform.
    void GetVrModels(gx::DmaContext& context, const Mat4& frame, const VrModel** left, const VrModel** right) const;
    void GetVrModels(const VrModel** left, const VrModel** right) const;
    // Oculus: selects the FMOD output driver of the headset's audio device
    // (by GUID). False when none matches (the output stays as it was) and
    // for the other kinds.
    bool Attach(FMOD::System* system);

    s32 m_kind;
    FakeVrDevice* m_fake = nullptr;
    OculusDeviceImpl* m_oculus = nullptr;
    OpenVrDeviceImpl* m_openVr = nullptr;
};

// Every VrDevice is a VrDeviceImpl.
inline VrDeviceImpl& DeviceImpl(VrDevice& device) { return static_cast<VrDeviceImpl&>(device); }
inline const VrDeviceImpl& DeviceImpl(const VrDevice& device) { return static_cast<const VrDeviceImpl&>(device); }

class VrSystem : public Interface<VrSystem> {
public:
    // The headset device in scope, or null. The fake headset configures the
    // window (may be null) to half its eye size.
    VrDevice* CreateDevice(Scope& scope, gx::GpuInterface& gpu, OsWindowParams* window);
    s32 BackEnd() const;

protected:
    VrSystem() = default;
    ~VrSystem() = default;
};

class VrSystemImpl final : public VrSystem {
public:
    // Starts the back end's runtime in scope (Auto: none yet).
    VrSystemImpl(Scope& scope, s32 backEnd);
    ~VrSystemImpl();

    s32 m_backEnd;
    // The runtime of the back end; for Auto, of the one that found a headset.
    OculusSystemImpl* m_oculus = nullptr;
    OpenVrSystemImpl* m_openVr = nullptr;
    FakeVrSystem* m_fakeSystem = nullptr;
};

template <>
struct Implementation<VrSystem> {
    using Type = VrSystemImpl;
};
template <>
struct Implementation<VrDevice> {
    using Type = VrDeviceImpl;
};

class FakeVrSystem : public Interface<FakeVrSystem> {};

// The fake headset: a square eye of 1080 pixels (times the resolution
// scale), a fixed head pose and field of view.
class FakeVrDevice {
public:
    static constexpr u32 kEyeSize = 1080;
    static constexpr u32 kTargetFlags = 3;  // render target and shader resource

    explicit FakeVrDevice(OsWindowParams* window);

    Futex m_lock;
    u32 m_width;
    u32 m_height;
    u16 m_monitorTarget = 0;
    u16 m_leftTarget = 0;
    u16 m_rightTarget = 0;
};

}  // namespace tavik
