#pragma once
// The OpenVR back end: the runtime started as a scene application and the
// headset device: its frame (poses, views, submission to the compositor and
// the monitor), the hand controllers and their render models.
#include "openvr/openvr.h"
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/futex.h"
#include "tavik/input/input_device_states.h"
#include "tavik/vr/vr_frame.h"
#include "tavik/vr/vr_system.h"
#include "vr/openvr_models.h"

namespace tavik {

class Scope;
class VrHandsShared;
struct OsWindowParams;
namespace gx {
class DmaContext;
class GpuDevice;
}  // namespace gx

class OpenVrSystem : public Interface<OpenVrSystem> {
protected:
    OpenVrSystem() = default;
    ~OpenVrSystem() = default;
};

class OpenVrSystemImpl final : public OpenVrSystem {
public:
    ~OpenVrSystemImpl();
    // Starts the runtime; the singleton is set only when that worked.
    bool Init();
    bool IsSingleton() const;

    vr::IVRSystem* m_system = nullptr;
    Futex m_lock;
};

template <>
struct Implementation<OpenVrSystem> {
    using Type = OpenVrSystemImpl;
};

class OpenVrDeviceImpl {
public:
    // The device in scope, or null (freed at once). noPrompt: fail without
    // asking the user to retry.
    static OpenVrDeviceImpl* Create(OpenVrSystemImpl& system, Scope& scope, OsWindowParams* window, bool noPrompt);
    explicit OpenVrDeviceImpl(vr::IVRSystem* system) : m_system(system) {}
    // The models and their textures go first (the GPU device must live).
    ~OpenVrDeviceImpl();
    OpenVrDeviceImpl(const OpenVrDeviceImpl&) = delete;
    OpenVrDeviceImpl& operator=(const OpenVrDeviceImpl&) = delete;

    void Attach(gx::GpuDevice& device, u16 monitor, u16 left, u16 right);
    // 2·atan of the largest up or down tangent of the eyes' projections.
    float GetFov() const;
    s32 AdapterIndex();

    // False when the compositor cannot take a scene now.
    bool BeginFrame(bool recenter);
    void GetViewData(float nearZ, float farZ, VrEyeViewData (&eyes)[2]);
    void GetViewports(VrViewport (&eyes)[2]);
    // EndFrame: both eyes to the compositor, the left eye to the monitor.
    bool SubmitToCompositor();
    // True for an error; the known codes are logged by name.
    static bool LogCompositorError(vr::EVRCompositorError error);
    // The controllers into the hands record; an index of 16 or more is a
    // missing controller.
    void PollControllerInputs(vr::TrackedDeviceIndex_t left, vr::TrackedDeviceIndex_t right);
    void UpdateModels(gx::GpuDevice& device, vr::TrackedDeviceIndex_t left, vr::TrackedDeviceIndex_t right);
    // Each model's transform (pose, then frame) into its constant block;
    // null for a hand without an uploaded model.
    void GetVrModels(gx::DmaContext& context, const Mat4& frame, const VrModel** left, const VrModel** right);

    Futex m_lock;
    vr::IVRRenderModels* m_renderModels = nullptr;
    vr::IVRSystem* m_system;
    u32 m_width = 0;
    u32 m_height = 0;
    vr::Texture_t m_eyeTextures[2] = {{nullptr, vr::TextureType_DirectX, vr::ColorSpace_Gamma},
                                      {nullptr, vr::TextureType_DirectX, vr::ColorSpace_Gamma}};
    vr::VRTextureBounds_t m_eyeBounds[2] = {{0, 0, 1, 1}, {0, 0, 1, 1}};
    u16 m_monitorTarget = 0;
    u16 m_leftTarget = 0;
    u16 m_rightTarget = 0;
    vr::TrackedDevicePose_t m_poses[vr::k_unMaxTrackedDeviceCount] = {};
    vr::HmdMatrix34_t m_lastValidPoses[vr::k_unMaxTrackedDeviceCount] = {};
    Mat4 m_head = Mat4Identity();
    OpenVrTextureCache m_textures;
    OpenVrRenderModel m_models[2];  // left, right
    gx::GpuDevice* m_gpu = nullptr;
    char m_manufacturer[32] = {};
    bool m_frameStarted = false;
    VrModel m_vrModels[2];
    // The hands record the controllers go to (the process's by default).
    VrHandsShared* m_hands = nullptr;
    // The buttons held at the last read, for the edges.
    VrHandsState::Bits m_held{};

private:
    // False when the runtime lacks what the device needs.
    bool Construct(OsWindowParams* window);
};

}  // namespace tavik
