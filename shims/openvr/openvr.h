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
// [x] IVRSystem: every call the headset back end makes, over the headset
//     and the controllers tests set: sizes, projections (the matrix is built
//     from the raw tangents), eye-to-head transforms, the adapter, seated
//     recentring (counted), the HMD's index, controller roles, typed
//     properties (TrackedProp_BufferTooSmall with the needed length for a
//     short buffer), events (40-byte records only), controller states and
//     haptic pulses (recorded)
// [x] IVRCompositor: tracking space, WaitGetPoses (the 16 poses tests set),
//     Submit (keeps each eye's texture and its pixels, or returns the code
//     tests set; a null or non-DirectX texture is
//     VRCompositorError_InvalidTexture), PostPresentHandoff, CanRenderScene
// [x] IVRRenderModels: models and texture maps by name and id, answering
//     VRRenderModelError_Loading as often as tests say; each delivery is a
//     record of its own until freed (live records counted)
// [x] vr::VRSystem / VRCompositor / VRRenderModels: the header's interface
//     cache, re-fetched when the init token changes
#include <cstdint>

namespace vr {

typedef uint32_t TrackedDeviceIndex_t;
static const TrackedDeviceIndex_t k_unTrackedDeviceIndex_Hmd = 0;
static const uint32_t k_unMaxTrackedDeviceCount = 16;
static const TrackedDeviceIndex_t k_unTrackedDeviceIndexInvalid = 0xFFFFFFFF;
static const uint32_t k_unControllerStateAxisCount = 5;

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
enum ETrackedControllerRole {
    TrackedControllerRole_Invalid = 0,
    TrackedControllerRole_LeftHand = 1,
    TrackedControllerRole_RightHand = 2,
};
enum ETrackingUniverseOrigin {
    TrackingUniverseSeated = 0,
    TrackingUniverseStanding = 1,
    TrackingUniverseRawAndUncalibrated = 2,
};
enum ETrackingResult { TrackingResult_Uninitialized = 1, TrackingResult_Running_OK = 200 };

enum ETrackedDeviceProperty {
    Prop_ModelNumber_String = 1001,
    Prop_RenderModelName_String = 1003,
    Prop_ManufacturerName_String = 1005,
    Prop_DisplayFrequency_Float = 2002,
    Prop_SupportedButtons_Uint64 = 3001,
    Prop_Axis0Type_Int32 = 3002,  // to Prop_Axis4Type_Int32 = 3006
    Prop_Axis4Type_Int32 = 3006,
};

enum ETrackedPropertyError {
    TrackedProp_Success = 0,
    TrackedProp_WrongDataType = 1,
    TrackedProp_InvalidDevice = 3,
    TrackedProp_UnknownProperty = 6,
    TrackedProp_BufferTooSmall = 8,
};

enum EVRControllerAxisType { k_eControllerAxis_None = 0, k_eControllerAxis_TrackPad = 1, k_eControllerAxis_Joystick = 2, k_eControllerAxis_Trigger = 3 };

enum EVRCompositorError {
    VRCompositorError_None = 0,
    VRCompositorError_RequestFailed = 1,
    VRCompositorError_IncompatibleVersion = 100,
    VRCompositorError_DoNotHaveFocus = 101,
    VRCompositorError_InvalidTexture = 102,
    VRCompositorError_IsNotSceneApplication = 103,
    VRCompositorError_TextureIsOnWrongDevice = 104,
    VRCompositorError_TextureUsesUnsupportedFormat = 105,
    VRCompositorError_SharedTexturesNotSupported = 106,
    VRCompositorError_IndexOutOfRange = 107,
};
enum EVRSubmitFlags { Submit_Default = 0 };

enum EVRRenderModelError {
    VRRenderModelError_None = 0,
    VRRenderModelError_Loading = 100,
    VRRenderModelError_InvalidArg = 300,
    VRRenderModelError_InvalidModel = 301,
    VRRenderModelError_InvalidTexture = 400,
};

enum ETextureType { TextureType_DirectX = 0, TextureType_OpenGL = 1 };
enum EColorSpace { ColorSpace_Auto = 0, ColorSpace_Gamma = 1, ColorSpace_Linear = 2 };

struct HmdMatrix34_t {
    float m[3][4];
};
struct HmdMatrix44_t {
    float m[4][4];
};
struct HmdVector3_t {
    float v[3];
};
struct HmdVector2_t {
    float v[2];
};

struct TrackedDevicePose_t {
    HmdMatrix34_t mDeviceToAbsoluteTracking;
    HmdVector3_t vVelocity;
    HmdVector3_t vAngularVelocity;
    ETrackingResult eTrackingResult;
    bool bPoseIsValid;
    bool bDeviceIsConnected;
};

struct VRControllerAxis_t {
    float x, y;
};
struct VRControllerState_t {
    uint32_t unPacketNum;
    uint64_t ulButtonPressed;
    uint64_t ulButtonTouched;
    VRControllerAxis_t rAxis[k_unControllerStateAxisCount];
};

struct VREvent_t {
    uint32_t eventType;
    TrackedDeviceIndex_t trackedDeviceIndex;
    float eventAgeSeconds;
    uint8_t data[28];
};
static_assert(sizeof(VREvent_t) == 40);

struct Texture_t {
    void* handle;
    ETextureType eType;
    EColorSpace eColorSpace;
};

struct VRTextureBounds_t {
    float uMin, vMin, uMax, vMax;
};

typedef int32_t TextureID_t;

struct RenderModel_Vertex_t {
    HmdVector3_t vPosition;
    HmdVector3_t vNormal;
    float rfTextureCoord[2];
};
static_assert(sizeof(RenderModel_Vertex_t) == 32);

struct RenderModel_TextureMap_t {
    uint16_t unWidth, unHeight;
    const uint8_t* rubTextureMapData;  // RGBA8, row by row
};

struct RenderModel_t {
    const RenderModel_Vertex_t* rVertexData;
    uint32_t unVertexCount;
    const uint16_t* rIndexData;  // three per triangle
    uint32_t unTriangleCount;
    TextureID_t diffuseTextureId;
};

static const char* const IVRSystem_Version = "IVRSystem_012";
static const char* const IVRCompositor_Version = "IVRCompositor_013";
static const char* const IVRRenderModels_Version = "IVRRenderModels_005";

class IVRSystem {
public:
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height);
    HmdMatrix44_t GetProjectionMatrix(EVREye eye, float nearZ, float farZ);
    void GetProjectionRaw(EVREye eye, float* left, float* right, float* top, float* bottom);
    HmdMatrix34_t GetEyeToHeadTransform(EVREye eye);
    void GetDXGIOutputInfo(int32_t* adapterIndex);
    void ResetSeatedZeroPose();
    uint32_t GetSortedTrackedDeviceIndicesOfClass(ETrackedDeviceClass deviceClass, TrackedDeviceIndex_t* indices,
                                                  uint32_t indexCount, TrackedDeviceIndex_t relativeTo);
    TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(ETrackedControllerRole role);
    float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                        ETrackedPropertyError* error = nullptr);
    int32_t GetInt32TrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                          ETrackedPropertyError* error = nullptr);
    uint64_t GetUint64TrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop,
                                            ETrackedPropertyError* error = nullptr);
    // The length with the terminator (also when the buffer is too small);
    // 0 on other errors. The buffer is left empty on any error.
    uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t device, ETrackedDeviceProperty prop, char* value,
                                            uint32_t bufferSize, ETrackedPropertyError* error = nullptr);
    bool PollNextEvent(VREvent_t* event, uint32_t eventSize);
    bool GetControllerState(TrackedDeviceIndex_t device, VRControllerState_t* state);
    void TriggerHapticPulse(TrackedDeviceIndex_t device, uint32_t axis, unsigned short durationMicroSec);
};

class IVRCompositor {
public:
    void SetTrackingSpace(ETrackingUniverseOrigin origin);
    EVRCompositorError WaitGetPoses(TrackedDevicePose_t* renderPoses, uint32_t renderCount,
                                    TrackedDevicePose_t* gamePoses, uint32_t gameCount);
    EVRCompositorError Submit(EVREye eye, const Texture_t* texture, const VRTextureBounds_t* bounds = nullptr,
                              EVRSubmitFlags flags = Submit_Default);
    void PostPresentHandoff();
    bool CanRenderScene();
};

class IVRRenderModels {
public:
    EVRRenderModelError LoadRenderModel_Async(const char* name, RenderModel_t** model);
    void FreeRenderModel(RenderModel_t* model);
    EVRRenderModelError LoadTexture_Async(TextureID_t id, RenderModel_TextureMap_t** texture);
    void FreeTexture(RenderModel_TextureMap_t* texture);
};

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
