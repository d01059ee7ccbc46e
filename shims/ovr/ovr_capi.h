#pragma once
// Our stand-in for the Oculus runtime's client interface (LibOVR 1.x): the
// calls our headset back end makes, with the kit's names, shapes and
// results, over a runtime whose state tests set (ovr_standin.h). Not
// installed by default: ovr_Initialize fails and no session can be made.
//
// [x] ovr_Initialize / ovr_Shutdown      fails unless installed; keeps the log
//                                        callback (ovr_StandIn_Log reaches it)
// [x] ovr_GetLastErrorInfo               the text of the last failure
// [x] ovr_Create / ovr_Destroy           needs the runtime and a headset; the
//                                        stand-in's adapter LUID
// [x] ovr_GetHmdDesc                     the headset description set by tests
// [x] ovr_GetFovTextureSize              the eye's size at density 1 times the
//                                        pixels per display pixel, rounded
// [x] ovr_GetRenderDesc                  the field of view given, the eye's
//                                        head-to-eye offset
// [x] ovr_CreateTextureSwapChainDX       three real textures of the Direct3D 11
//                                        stand-in; format 5 (sRGB) only, misc
//                                        flags 1 makes them typeless
// [x] ovr_GetTextureSwapChainLength / BufferDX / CurrentIndex; commit moves
//                                        the index on and keeps the committed one
// [x] ovr_CreateMirrorTextureDX / ovr_GetMirrorTextureBufferDX  one real texture;
//                                        each submit copies the left eye into it
// [x] ovr_Destroy*                       releases what they made
// [x] ovr_SetTrackingOriginType / ovr_RecenterTrackingOrigin  counted
// [x] ovr_GetPredictedDisplayTime / ovr_GetTimeInSeconds  the stand-in's clock
// [x] ovr_GetTrackingState               poses and hand flags set by tests
// [x] ovr_CalcEyePoses                   head pose times the eye offsets
// [x] ovr_GetSessionStatus               flags set by tests
// [x] ovr_GetInputState                  Touch only; the state set by tests
// [x] ovr_SubmitFrame                    one layer of type 1; keeps it and the
//                                        committed images; the result set by
//                                        tests (1000, -6000, ...)
// [x] ovr_GetAudioDeviceOutGuid          the GUID set by tests
// [x] ovrMatrix4f_Projection             left- or right-handed, depth 0..1
#include <cstdint>

class IUnknown;

typedef int32_t ovrResult;
typedef char ovrBool;
#define OVR_SUCCESS(r) ((r) >= 0)

enum : ovrResult {
    ovrSuccess = 0,
    ovrSuccess_NotVisible = 1000,
    ovrError_InvalidParameter = -1005,
    ovrError_NotInitialized = -3001,
    ovrError_LibLoad = -3002,
    ovrError_NoHmd = -3014,
    ovrError_DisplayLost = -6000,
};

struct ovrHmdStruct;
typedef ovrHmdStruct* ovrSession;
struct ovrTextureSwapChainData;
typedef ovrTextureSwapChainData* ovrTextureSwapChain;
struct ovrMirrorTextureData;
typedef ovrMirrorTextureData* ovrMirrorTexture;

struct ovrGraphicsLuid {
    char Reserved[8];
};

typedef void (*ovrLogCallback)(uintptr_t userData, int level, const char* message);
enum ovrLogLevel { ovrLogLevel_Debug = 0, ovrLogLevel_Info = 1, ovrLogLevel_Error = 2 };

struct ovrInitParams {
    uint32_t Flags;
    uint32_t RequestedMinorVersion;
    ovrLogCallback LogCallback;
    uintptr_t UserData;
    uint32_t ConnectionTimeoutMS;
};

struct ovrErrorInfo {
    ovrResult Result;
    char ErrorString[512];
};

struct ovrVector2i {
    int x, y;
};
struct ovrSizei {
    int w, h;
};
struct ovrRecti {
    ovrVector2i Pos;
    ovrSizei Size;
};
struct ovrVector2f {
    float x, y;
};
struct ovrVector3f {
    float x, y, z;
};
struct ovrQuatf {
    float x, y, z, w;
};
struct ovrPosef {
    ovrQuatf Orientation;
    ovrVector3f Position;
};
struct ovrMatrix4f {
    float M[4][4];
};
struct ovrFovPort {
    float UpTan, DownTan, LeftTan, RightTan;
};

enum ovrEyeType { ovrEye_Left = 0, ovrEye_Right = 1, ovrEye_Count = 2 };
enum ovrHmdType { ovrHmd_None = 0, ovrHmd_CV1 = 14 };

struct ovrHmdDesc {
    ovrHmdType Type;
    char ProductName[64];
    char Manufacturer[64];
    ovrFovPort DefaultEyeFov[ovrEye_Count];
    ovrFovPort MaxEyeFov[ovrEye_Count];
    ovrSizei Resolution;
    float DisplayRefreshRate;
};

struct ovrEyeRenderDesc {
    ovrEyeType Eye;
    ovrFovPort Fov;
    ovrRecti DistortedViewport;
    ovrVector2f PixelsPerTanAngleAtCenter;
    ovrVector3f HmdToEyeOffset;
};

struct ovrPoseStatef {
    ovrPosef ThePose;
    ovrVector3f AngularVelocity;
    ovrVector3f LinearVelocity;
    ovrVector3f AngularAcceleration;
    ovrVector3f LinearAcceleration;
    double TimeInSeconds;
};

enum ovrHandType { ovrHand_Left = 0, ovrHand_Right = 1, ovrHand_Count = 2 };
enum ovrStatusBits { ovrStatus_OrientationTracked = 0x1, ovrStatus_PositionTracked = 0x2 };

struct ovrTrackingState {
    ovrPoseStatef HeadPose;
    unsigned int StatusFlags;
    ovrPoseStatef HandPoses[ovrHand_Count];
    unsigned int HandStatusFlags[ovrHand_Count];
    ovrPosef CalibratedOrigin;
};

struct ovrSessionStatus {
    ovrBool IsVisible;
    ovrBool HmdPresent;
    ovrBool HmdMounted;
    ovrBool DisplayLost;
    ovrBool ShouldQuit;
    ovrBool ShouldRecenter;
};

enum ovrControllerType { ovrControllerType_None = 0, ovrControllerType_Touch = 3 };

enum ovrButton : unsigned int {
    ovrButton_A = 0x1,
    ovrButton_B = 0x2,
    ovrButton_RThumb = 0x4,
    ovrButton_X = 0x100,
    ovrButton_Y = 0x200,
    ovrButton_LThumb = 0x400,
    ovrButton_Up = 0x10000,
    ovrButton_Down = 0x20000,
    ovrButton_Left = 0x40000,
    ovrButton_Right = 0x80000,
    ovrButton_Enter = 0x100000,
};

enum ovrTouch : unsigned int {
    ovrTouch_A = 0x1,
    ovrTouch_B = 0x2,
    ovrTouch_RThumb = 0x4,
    ovrTouch_RIndexTrigger = 0x10,
    ovrTouch_RIndexPointing = 0x20,
    ovrTouch_RThumbUp = 0x40,
    ovrTouch_X = 0x100,
    ovrTouch_Y = 0x200,
    ovrTouch_LThumb = 0x400,
    ovrTouch_LIndexTrigger = 0x1000,
    ovrTouch_LIndexPointing = 0x2000,
    ovrTouch_LThumbUp = 0x4000,
};

struct ovrInputState {
    double TimeInSeconds;
    unsigned int Buttons;
    unsigned int Touches;
    float IndexTrigger[ovrHand_Count];
    float HandTrigger[ovrHand_Count];
    ovrVector2f Thumbstick[ovrHand_Count];
    ovrControllerType ControllerType;
};

enum ovrTextureType { ovrTexture_2D = 0 };
enum ovrTextureFormat { OVR_FORMAT_UNKNOWN = 0, OVR_FORMAT_R8G8B8A8_UNORM_SRGB = 5 };
enum ovrTextureMiscFlags { ovrTextureMisc_None = 0, ovrTextureMisc_DX_Typeless = 1 };
enum ovrTextureBindFlags { ovrTextureBind_None = 0, ovrTextureBind_DX_RenderTarget = 1 };

struct ovrTextureSwapChainDesc {
    ovrTextureType Type;
    ovrTextureFormat Format;
    int ArraySize;
    int Width;
    int Height;
    int MipLevels;
    int SampleCount;
    ovrBool StaticImage;
    unsigned int MiscFlags;
    unsigned int BindFlags;
};

struct ovrMirrorTextureDesc {
    ovrTextureFormat Format;
    int Width;
    int Height;
    unsigned int MiscFlags;
};

enum ovrLayerType { ovrLayerType_Disabled = 0, ovrLayerType_EyeFov = 1 };
enum ovrLayerFlags { ovrLayerFlag_HighQuality = 1 };
enum ovrTrackingOrigin { ovrTrackingOrigin_EyeLevel = 0, ovrTrackingOrigin_FloorLevel = 1 };
enum ovrProjectionModifier { ovrProjection_None = 0, ovrProjection_LeftHanded = 1 };

struct ovrLayerHeader {
    ovrLayerType Type;
    unsigned Flags;
};

struct ovrLayerEyeFov {
    ovrLayerHeader Header;
    ovrTextureSwapChain ColorTexture[ovrEye_Count];
    ovrRecti Viewport[ovrEye_Count];
    ovrFovPort Fov[ovrEye_Count];
    ovrPosef RenderPose[ovrEye_Count];
    double SensorSampleTime;
};

struct ovrViewScaleDesc;

// The Windows GUID layout.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    unsigned char Data4[8];
};

ovrResult ovr_Initialize(const ovrInitParams* params);
void ovr_Shutdown();
void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo);
ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid);
void ovr_Destroy(ovrSession session);
ovrHmdDesc ovr_GetHmdDesc(ovrSession session);
ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov, float pixelsPerDisplayPixel);
ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov);
ovrResult ovr_CreateTextureSwapChainDX(ovrSession session, IUnknown* d3dPtr, const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* outChain);
ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int* outLength);
ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int* outIndex);
// iid: the interface id (the stand-in knows IID_ID3D11Texture2D); a new reference.
ovrResult ovr_GetTextureSwapChainBufferDX(ovrSession session, ovrTextureSwapChain chain, int index, const char* iid,
                                          void** outBuffer);
ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
ovrResult ovr_CreateMirrorTextureDX(ovrSession session, IUnknown* d3dPtr, const ovrMirrorTextureDesc* desc,
                                    ovrMirrorTexture* outMirror);
ovrResult ovr_GetMirrorTextureBufferDX(ovrSession session, ovrMirrorTexture mirror, const char* iid, void** outBuffer);
void ovr_DestroyMirrorTexture(ovrSession session, ovrMirrorTexture mirror);
ovrResult ovr_SetTrackingOriginType(ovrSession session, ovrTrackingOrigin origin);
ovrResult ovr_RecenterTrackingOrigin(ovrSession session);
double ovr_GetPredictedDisplayTime(ovrSession session, long long frameIndex);
double ovr_GetTimeInSeconds();
ovrTrackingState ovr_GetTrackingState(ovrSession session, double absTime, ovrBool latencyMarker);
void ovr_CalcEyePoses(ovrPosef headPose, const ovrVector3f hmdToEyeOffset[2], ovrPosef outEyePoses[2]);
ovrResult ovr_GetSessionStatus(ovrSession session, ovrSessionStatus* status);
ovrResult ovr_GetInputState(ovrSession session, ovrControllerType type, ovrInputState* state);
ovrResult ovr_SubmitFrame(ovrSession session, long long frameIndex, const ovrViewScaleDesc* viewScaleDesc,
                          ovrLayerHeader const* const* layerPtrList, unsigned int layerCount);
ovrResult ovr_GetAudioDeviceOutGuid(GUID* deviceOutGuid);
ovrMatrix4f ovrMatrix4f_Projection(ovrFovPort fov, float znear, float zfar, unsigned int projectionModFlags);
