#pragma once
// The OpenVR back end: the runtime started as a scene application, and the
// headset device as far as creation and attachment go.
#include "openvr/openvr.h"
#include "tavik/core/interface.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

class Scope;
struct OsWindowParams;
namespace gx {
class GpuDevice;
}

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
    OpenVrDeviceImpl(const OpenVrDeviceImpl&) = delete;
    OpenVrDeviceImpl& operator=(const OpenVrDeviceImpl&) = delete;

    void Attach(gx::GpuDevice& device, u16 monitor, u16 left, u16 right);
    // 2·atan of the largest up or down tangent of the eyes' projections.
    float GetFov() const;
    s32 AdapterIndex();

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
    gx::GpuDevice* m_gpu = nullptr;
    char m_manufacturer[32] = {};

private:
    // False when the runtime lacks what the device needs.
    bool Construct(OsWindowParams* window);
};

}  // namespace tavik
