#include "vr/openvr_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

namespace {
OpenVrSystemImpl* g_openVrSystem = nullptr;
}  // namespace

bool OpenVrSystemImpl::Init() {
    tqAssertMsg(g_openVrSystem == nullptr, "g_singleton == 0");
    vr::EVRInitError error = vr::VRInitError_None;
    VR_InitInternal(&error, vr::VRApplication_Scene);
    vr::COpenVRContext& cache = vr::OpenVRInternal_ModuleContext();
    cache.Clear();
    cache.CheckClear();
    if (error == vr::VRInitError_None) {
        if (VR_IsInterfaceVersionValid(vr::IVRSystem_Version)) {
            m_system = cache.VRSystem();
        } else {
            VR_ShutdownInternal();
            error = vr::VRInitError_Init_InterfaceNotFound;
        }
    }
    if (error != vr::VRInitError_None) {
        m_system = nullptr;
        char text[1024];
        snprintf(text, sizeof(text), "Unable to init VR runtime: %s", VR_GetVRInitErrorAsEnglishDescription(error));
        tqLogError("OpenVrSystemImpl", "VR_Init Failed: %s\n", text);
        return false;
    }
    g_openVrSystem = this;
    return true;
}

bool OpenVrSystemImpl::IsSingleton() const { return g_openVrSystem == this; }

OpenVrSystemImpl::~OpenVrSystemImpl() {
    if (g_openVrSystem != this) return;
    VR_ShutdownInternal();
    g_openVrSystem = nullptr;
}

OpenVrDeviceImpl* OpenVrDeviceImpl::Create(OpenVrSystemImpl& system, Scope& scope, OsWindowParams* window,
                                           bool noPrompt) {
    FutexLock lock(system.m_lock);
    for (;;) {
        if (system.IsSingleton() || system.Init()) {
            OpenVrDeviceImpl* d = scope.New<OpenVrDeviceImpl>(system.m_system);
            if (d->Construct(window)) return d;
            scope.Delete(d);
        }
        if (noPrompt || !MessageBoxRetryCancel("VR headset not detected.", "VR Detection")) return nullptr;
    }
}

bool OpenVrDeviceImpl::Construct(OsWindowParams* window) {
    gx::SetVsyncOption(false);
    vr::COpenVRContext& cache = vr::OpenVRInternal_ModuleContext();
    m_renderModels = cache.VRRenderModels();
    if (!m_system || !cache.VRCompositor()) return false;
    m_system->GetRecommendedRenderTargetSize(&m_width, &m_height);
    if (g_vrResolutionScale != 1.0f) {
        m_width = u32(float(m_width) * g_vrResolutionScale);
        m_height = u32(float(m_height) * g_vrResolutionScale);
    }
    if (window) {
        window->width = int(m_width / 2);
        window->height = int(m_height / 2);
        window->mode = WindowMode::Window;
    }
    vr::TrackedDeviceIndex_t hmd = 0;
    g_hmdRefreshRate = 90.0f;
    if (m_system->GetSortedTrackedDeviceIndicesOfClass(vr::TrackedDeviceClass_HMD, &hmd, 1, 0) >= 1) {
        const float frequency = m_system->GetFloatTrackedDeviceProperty(hmd, vr::Prop_DisplayFrequency_Float);
        if (frequency != 0.0f) g_hmdRefreshRate = frequency;
    }
    vr::ETrackedPropertyError error = vr::TrackedProp_Success;
    m_system->GetStringTrackedDeviceProperty(hmd, vr::Prop_ManufacturerName_String, m_manufacturer,
                                             sizeof(m_manufacturer), &error);
    if (error != vr::TrackedProp_Success) m_manufacturer[0] = 0;
    return true;
}

void OpenVrDeviceImpl::Attach(gx::GpuDevice& device, u16 monitor, u16 left, u16 right) {
    FutexLock lock(m_lock);
    m_gpu = &device;
    m_monitorTarget = monitor;
    m_leftTarget = left;
    m_rightTarget = right;
    m_eyeTextures[0].handle = left ? device.GetNativeTexture(TextureId(left)) : nullptr;
    m_eyeTextures[1].handle = right ? device.GetNativeTexture(TextureId(right)) : nullptr;
    for (vr::VRTextureBounds_t& bounds : m_eyeBounds) bounds = {0, 0, 1, 1};
}

float OpenVrDeviceImpl::GetFov() const {
    float fov = 0.0f;
    for (vr::EVREye eye : {vr::Eye_Left, vr::Eye_Right}) {
        float l = 0, r = 0, t = 0, b = 0;
        m_system->GetProjectionRaw(eye, &l, &r, &t, &b);
        // The runtime gives the top tangent as a negative value.
        fov = std::max({fov, 2.0f * std::atan(std::fabs(t)), 2.0f * std::atan(std::fabs(b))});
    }
    return fov;
}

s32 OpenVrDeviceImpl::AdapterIndex() {
    FutexLock lock(m_lock);
    int32_t index = -1;
    m_system->GetDXGIOutputInfo(&index);
    return index;
}

}  // namespace tavik
