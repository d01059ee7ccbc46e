#pragma once
// Our stand-in for the OpenVR client library: the entry points and the
// parts of the versioned interfaces our headset back end reads, with the
// kit's names and shapes, over a runtime whose state tests set
// (openvr_standin.h). Not installed by default: VR_InitInternal fails with
// VRInitError_Init_InstallationNotFound.
//
// [x] VR_InitInternal / VR_ShutdownInternal  scene applications; fails without
//                                     the runtime or a headset
// [x] VR_IsInterfaceVersionValid      "IVRSystem_012", "IVRCompositor_013",
//                                     "IVRRenderModels_005", each as tests say
// [x] VR_GetGenericInterface          those three while initialised; else null
//                                     with VRInitError_Init_InterfaceNotFound
// [x] VR_GetInitToken                 grows with every initialisation
// [x] VR_GetVRInitErrorAsEnglishDescription  the stand-in's own texts
// [x] IVRSystem: GetRecommendedRenderTargetSize, GetProjectionRaw,
//     GetDXGIOutputInfo, GetSortedTrackedDeviceIndicesOfClass (HMD),
//     GetFloatTrackedDeviceProperty (2002), GetStringTrackedDeviceProperty
//     (1005): the headset tests set
// [ ] IVRCompositor, IVRRenderModels: present or not; no calls yet
// [x] vr::VRSystem / VRCompositor / VRRenderModels: the header's interface
//     cache, re-fetched when the init token changes
#include <cstdint>

namespace vr {

typedef uint32_t TrackedDeviceIndex_t;
static const TrackedDeviceIndex_t k_unTrackedDeviceIndex_Hmd = 0;
static const uint32_t k_unMaxTrackedDeviceCount = 16;

enum EVRInitError {
    VRInitError_None = 0,
    VRInitError_Init_InstallationNotFound = 100,
    VRInitError_Init_InterfaceNotFound = 105,
    VRInitError_Init_HmdNotFound = 108,
    VRInitError_Init_NotInitialized = 110,
};

enum EVRApplicationType { VRApplication_Other = 0, VRApplication_Scene = 1 };
enum EVREye { Eye_Left = 0, Eye_Right = 1 };
enum ETrackedDeviceClass { TrackedDeviceClass_Invalid = 0, TrackedDeviceClass_HMD = 1, TrackedDeviceClass_Controller = 2 };

enum ETrackedDeviceProperty {
    Prop_ModelNumber_String = 1001,
    Prop_RenderModelName_String = 1003,
    Prop_ManufacturerName_String = 1005,
    Prop_DisplayFrequency_Float = 2002,
};

enum ETrackedPropertyError {
    TrackedProp_Success = 0,
    TrackedProp_WrongDataType = 1,
    TrackedProp_InvalidDevice = 3,
    TrackedProp_UnknownProperty = 6,
    TrackedProp_BufferTooSmall = 7,
};

enum ETextureType { TextureType_DirectX = 0 };
enum EColorSpace { ColorSpace_Auto = 0, ColorSpace_Gamma = 1, ColorSpace_Linear = 2 };

struct Texture_t {
    void* handle;
    ETextureType eType;
    EColorSpace eColorSpace;
};

struct VRTextureBounds_t {
    float uMin, vMin, uMax, vMax;
};

static const char* const IVRSystem_Version = "IVRSystem_012";
static const char* const IVRCompositor_Version = "IVRCompositor_013";
static const char* const IVRRenderModels_Version = "IVRRenderModels_005";

class IVRSystem {
public:
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height);
    void GetProjectionRaw(EVREye eye, float* left, float* right, float* top, float* bottom);
    void GetDXGIOutputInfo(int32_t* adapterIndex);
    uint32_t GetSortedTrackedDeviceIndicesOfClass(ETrackedDeviceClass deviceClass, TrackedDeviceIndex_t* indices,
                                                  uint32_t indexCount, TrackedDeviceIndex_t relativeTo);
    float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                        ETrackedPropertyError* error = nullptr);
    // The length with the terminator; 0 on error (the buffer then empty).
    uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop, char* value,
                                            uint32_t bufferSize, ETrackedPropertyError* error = nullptr);
};

class IVRCompositor {};
class IVRRenderModels {};

}  // namespace vr

uint32_t VR_InitInternal(vr::EVRInitError* error, vr::EVRApplicationType type);
void VR_ShutdownInternal();
bool VR_IsInterfaceVersionValid(const char* version);
void* VR_GetGenericInterface(const char* version, vr::EVRInitError* error);
uint32_t VR_GetInitToken();
const char* VR_GetVRInitErrorAsEnglishDescription(vr::EVRInitError error);

namespace vr {

// The header's interface cache: fetched once per initialisation.
class COpenVRContext {
public:
    COpenVRContext() { Clear(); }
    void Clear() {
        m_initToken = 0;
        m_system = nullptr;
        m_compositor = nullptr;
        m_renderModels = nullptr;
    }
    void CheckClear() {
        if (VR_GetInitToken() != m_initToken) {
            Clear();
            m_initToken = VR_GetInitToken();
        }
    }
    IVRSystem* VRSystem() { return Fetch(m_system, IVRSystem_Version); }
    IVRCompositor* VRCompositor() { return Fetch(m_compositor, IVRCompositor_Version); }
    IVRRenderModels* VRRenderModels() { return Fetch(m_renderModels, IVRRenderModels_Version); }

private:
    template <class T>
    T* Fetch(T*& slot, const char* version) {
        CheckClear();
        if (!slot) {
            EVRInitError error = VRInitError_None;
            slot = static_cast<T*>(VR_GetGenericInterface(version, &error));
            if (error != VRInitError_None) slot = nullptr;
        }
        return slot;
    }

    uint32_t m_initToken;
    IVRSystem* m_system;
    IVRCompositor* m_compositor;
    IVRRenderModels* m_renderModels;
};

inline COpenVRContext& OpenVRInternal_ModuleContext() {
    static COpenVRContext context;
    return context;
}
inline IVRSystem* VRSystem() { return OpenVRInternal_ModuleContext().VRSystem(); }
inline IVRCompositor* VRCompositor() { return OpenVRInternal_ModuleContext().VRCompositor(); }
inline IVRRenderModels* VRRenderModels() { return OpenVRInternal_ModuleContext().VRRenderModels(); }

}  // namespace vr
