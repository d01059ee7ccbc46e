// The OpenVR stand-in: one process-wide runtime whose headset tests set.
#include <cstdio>
#include <cstring>

#include "openvr/openvr_standin.h"
#include "tavik/core/thread/futex.h"

namespace {

VrStandInRuntime OpenVrUninstalled() {
    VrStandInRuntime r = VR_StandIn_Headset();
    r.installed = false;
    return r;
}

struct OpenVrRuntime {
    tavik::Futex lock;
    VrStandInRuntime state = OpenVrUninstalled();
    bool initialized = false;
    uint32_t token = 0;
    VrStandInCounts counts{};
    vr::IVRSystem system;
    vr::IVRCompositor compositor;
    vr::IVRRenderModels renderModels;
};

OpenVrRuntime& OpenVrState() {
    static OpenVrRuntime runtime;
    return runtime;
}

bool OpenVrLive() { return OpenVrState().initialized && OpenVrState().state.headset; }

}  // namespace

VrStandInRuntime VR_StandIn_Headset() {
    VrStandInRuntime r{};
    r.installed = r.headset = true;
    r.systemValid = r.compositorValid = r.renderModelsValid = true;
    r.width = 1512;
    r.height = 1680;
    r.frequency = 90.0f;
    snprintf(r.manufacturer, sizeof(r.manufacturer), "HTC");
    r.adapterIndex = 0;
    const float eye[2][4] = {{-1.39f, 1.24f, -1.47f, 1.46f}, {-1.24f, 1.39f, -1.47f, 1.46f}};
    memcpy(r.projection, eye, sizeof(eye));
    return r;
}

void VR_StandIn_Reset() {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().state = OpenVrUninstalled();
    OpenVrState().initialized = false;
    OpenVrState().counts = {};
}

void VR_StandIn_Set(const VrStandInRuntime& runtime) {
    tavik::FutexLock lock(OpenVrState().lock);
    OpenVrState().state = runtime;
}

VrStandInCounts VR_StandIn_Counts() {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrState().counts;
}

uint32_t VR_InitInternal(vr::EVRInitError* error, vr::EVRApplicationType type) {
    OpenVrRuntime& r = OpenVrState();
    tavik::FutexLock lock(r.lock);
    ++r.counts.init;
    vr::EVRInitError result = vr::VRInitError_None;
    if (!r.state.installed) result = vr::VRInitError_Init_InstallationNotFound;
    else if (!r.state.headset) result = vr::VRInitError_Init_HmdNotFound;
    else if (type != vr::VRApplication_Scene && type != vr::VRApplication_Other) result = vr::VRInitError_Init_NotInitialized;
    if (error) *error = result;
    if (result != vr::VRInitError_None) return 0;
    r.initialized = true;
    return ++r.token;
}

void VR_ShutdownInternal() {
    tavik::FutexLock lock(OpenVrState().lock);
    ++OpenVrState().counts.shutdown;
    OpenVrState().initialized = false;
}

bool VR_IsInterfaceVersionValid(const char* version) {
    tavik::FutexLock lock(OpenVrState().lock);
    const VrStandInRuntime& s = OpenVrState().state;
    if (!version || !OpenVrState().initialized) return false;
    return (s.systemValid && strcmp(version, vr::IVRSystem_Version) == 0) ||
           (s.compositorValid && strcmp(version, vr::IVRCompositor_Version) == 0) ||
           (s.renderModelsValid && strcmp(version, vr::IVRRenderModels_Version) == 0);
}

void* VR_GetGenericInterface(const char* version, vr::EVRInitError* error) {
    OpenVrRuntime& r = OpenVrState();
    void* found = nullptr;
    if (VR_IsInterfaceVersionValid(version)) {
        if (strcmp(version, vr::IVRSystem_Version) == 0) found = &r.system;
        else if (strcmp(version, vr::IVRCompositor_Version) == 0) found = &r.compositor;
        else found = &r.renderModels;
    }
    if (error)
        *error = found ? vr::VRInitError_None
                       : (r.initialized ? vr::VRInitError_Init_InterfaceNotFound : vr::VRInitError_Init_NotInitialized);
    return found;
}

uint32_t VR_GetInitToken() {
    tavik::FutexLock lock(OpenVrState().lock);
    return OpenVrState().token;
}

const char* VR_GetVRInitErrorAsEnglishDescription(vr::EVRInitError error) {
    switch (error) {
        case vr::VRInitError_None: return "No error (0)";
        case vr::VRInitError_Init_InstallationNotFound: return "The VR runtime is not installed (100)";
        case vr::VRInitError_Init_InterfaceNotFound: return "An interface the application needs was not found (105)";
        case vr::VRInitError_Init_HmdNotFound: return "No headset was found (108)";
        case vr::VRInitError_Init_NotInitialized: return "The VR runtime is not initialised (110)";
    }
    return "Unknown error";
}

namespace vr {

void IVRSystem::GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (width) *width = OpenVrLive() ? OpenVrState().state.width : 0;
    if (height) *height = OpenVrLive() ? OpenVrState().state.height : 0;
}

void IVRSystem::GetProjectionRaw(EVREye eye, float* left, float* right, float* top, float* bottom) {
    tavik::FutexLock lock(OpenVrState().lock);
    const bool ok = OpenVrLive() && (eye == Eye_Left || eye == Eye_Right);
    const float* p = OpenVrState().state.projection[eye == Eye_Right ? 1 : 0];
    if (left) *left = ok ? p[0] : 0.0f;
    if (right) *right = ok ? p[1] : 0.0f;
    if (top) *top = ok ? p[2] : 0.0f;
    if (bottom) *bottom = ok ? p[3] : 0.0f;
}

void IVRSystem::GetDXGIOutputInfo(int32_t* adapterIndex) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (adapterIndex) *adapterIndex = OpenVrLive() ? OpenVrState().state.adapterIndex : -1;
}

uint32_t IVRSystem::GetSortedTrackedDeviceIndicesOfClass(ETrackedDeviceClass deviceClass, TrackedDeviceIndex_t* indices,
                                                         uint32_t indexCount, TrackedDeviceIndex_t) {
    tavik::FutexLock lock(OpenVrState().lock);
    if (!OpenVrLive() || deviceClass != TrackedDeviceClass_HMD) return 0;
    if (indices && indexCount >= 1) indices[0] = k_unTrackedDeviceIndex_Hmd;
    return 1;
}

float IVRSystem::GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                               ETrackedPropertyError* error) {
    tavik::FutexLock lock(OpenVrState().lock);
    ETrackedPropertyError e = TrackedProp_Success;
    float value = 0.0f;
    if (!OpenVrLive() || device != k_unTrackedDeviceIndex_Hmd) e = TrackedProp_InvalidDevice;
    else if (prop != Prop_DisplayFrequency_Float) e = TrackedProp_UnknownProperty;
    else value = OpenVrState().state.frequency;
    if (error) *error = e;
    return value;
}

uint32_t IVRSystem::GetStringTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop, char* value,
                                                   uint32_t bufferSize, ETrackedPropertyError* error) {
    tavik::FutexLock lock(OpenVrState().lock);
    ETrackedPropertyError e = TrackedProp_Success;
    uint32_t length = 0;
    if (value && bufferSize) value[0] = 0;
    if (!OpenVrLive() || device != k_unTrackedDeviceIndex_Hmd) e = TrackedProp_InvalidDevice;
    else if (prop != Prop_ManufacturerName_String) e = TrackedProp_UnknownProperty;
    else {
        length = uint32_t(strlen(OpenVrState().state.manufacturer)) + 1;
        if (!value || bufferSize < length) e = TrackedProp_BufferTooSmall;
        else memcpy(value, OpenVrState().state.manufacturer, length);
    }
    if (error) *error = e;
    return e == TrackedProp_Success || e == TrackedProp_BufferTooSmall ? length : 0;
}

}  // namespace vr
