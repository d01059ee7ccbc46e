/*
 * Declares the handles, status codes, versioned structures and calls through which a program talks
 * to the simulated NVIDIA driver. A caller initializes first, then gets display or GPU handles by
 * enumeration and exchanges them for names, output ids or display ids. The HDR calls take display
 * ids, while the Direct3D calls take device or context pointers. Where a structure has a version
 * member, the caller must fill it in before the call, since it is compared with the matching _VER
 * macro.
 */
#pragma once
// Our stand-in for NVIDIA NVAPI, over the Direct3D stand-in.
//
// [x] NvAPI_Initialize / NvAPI_Unload   NVAPI_LIBRARY_NOT_FOUND without a
//                                       simulated NVIDIA driver (gpuvendor.h)
// [x] display and GPU enumeration: NvAPI_EnumNvidiaDisplayHandle,
//     NvAPI_GetAssociatedNvidiaDisplayName, NvAPI_GetAssociatedDisplayOutputId,
//     NvAPI_DISP_GetDisplayIdByDisplayName, NvAPI_EnumLogicalGPUs,
//     NvAPI_GetPhysicalGPUsFromLogicalGPU, NvAPI_GPU_GetAllDisplayIds,
//     NvAPI_GPU_GetGpuCoreCount, NvAPI_GPU_GetOutputType: the machine model's
//     NVIDIA adapters (one logical GPU each) and their displays
// [x] NvAPI_Disp_GetHdrCapabilities, NvAPI_Disp_HdrColorControl  from the
//     driver's display records; a set is recorded (gpuvendor::HdrModes)
// [x] NvAPI_D3D11_CreateDeviceAndSwapChain  D3D11CreateDeviceAndSwapChain at
//     the driver's feature level
// [x] NvAPI_D3D_GetCurrentSLIState, NvAPI_D3D_RegisterDevice
// [x] NvAPI_D3D11_SetDepthBoundsTest  records the call and context
// [ ] everything else: not offered.
// Versioned structures with an unknown version: NVAPI_INCOMPATIBLE_STRUCT_VERSION.
#include <cstdint>

#include "d3d11/d3d11.h"

// Widths are fixed because structure sizes become part of the version numbers below.
typedef std::uint32_t NvU32;
typedef std::uint16_t NvU16;
typedef std::uint8_t NvU8;
// As a parameter this decays to a plain char pointer, so the compiler does not check the length:
// the caller must supply all 64 bytes.
typedef char NvAPI_ShortString[64];
// Each handle points to its own struct type that is never defined. The compiler therefore refuses
// a display handle where a GPU handle is wanted, and nothing can dereference one.
typedef struct NvDisplayHandle__* NvDisplayHandle;
typedef struct NvPhysicalGpuHandle__* NvPhysicalGpuHandle;
typedef struct NvLogicalGpuHandle__* NvLogicalGpuHandle;

// Callers size their handle arrays with these limits; NvAPI_EnumLogicalGPUs stops writing at its
// limit.
#define NVAPI_MAX_PHYSICAL_GPUS 64
#define NVAPI_MAX_LOGICAL_GPUS 64
// Puts the structure size in the low 16 bits and the version above them. NV_HDR_COLOR_DATA has 52
// bytes (0x34), so its version 2 is 0x20034. Adding a member changes the number, and callers built
// with the old layout are then refused.
#define MAKE_NVAPI_VERSION(type, version) (NvU32)(sizeof(type) | ((version) << 16))

// Zero is success and each failure is negative, so callers can compare with NVAPI_OK.
enum NvAPI_Status : int {
    NVAPI_OK = 0,
    NVAPI_ERROR = -1,
    NVAPI_LIBRARY_NOT_FOUND = -2,
    NVAPI_NO_IMPLEMENTATION = -3,
    NVAPI_API_NOT_INITIALIZED = -4,
    NVAPI_INVALID_ARGUMENT = -5,
    NVAPI_NVIDIA_DEVICE_NOT_FOUND = -6,
    // The normal end of a display enumeration loop, not an error.
    NVAPI_END_ENUMERATION = -7,
    NVAPI_INVALID_HANDLE = -8,
    NVAPI_INCOMPATIBLE_STRUCT_VERSION = -9,
    // Answer to an HDR mode that the display's record does not offer.
    NVAPI_NOT_SUPPORTED = -104,
};

// DisplayCaps::connector is cast to this type without a check, so the numbers here are the ones
// tests put in a record.
enum NV_MONITOR_CONN_TYPE : NvU32 {
    NV_MONITOR_CONN_TYPE_UNINITIALIZED = 0,
    NV_MONITOR_CONN_TYPE_VGA = 1,
    NV_MONITOR_CONN_TYPE_COMPONENT = 2,
    NV_MONITOR_CONN_TYPE_SVIDEO = 3,
    NV_MONITOR_CONN_TYPE_HDMI = 4,
    NV_MONITOR_CONN_TYPE_DVI = 5,
    NV_MONITOR_CONN_TYPE_LVDS = 6,
    NV_MONITOR_CONN_TYPE_DP = 7,
    NV_MONITOR_CONN_TYPE_COMPOSITE = 8,
};

// DisplayCaps::outputType is cast to this type in the same way.
enum NV_GPU_OUTPUT_TYPE : NvU32 {
    NVAPI_GPU_OUTPUT_UNKNOWN = 0,
    NVAPI_GPU_OUTPUT_CRT = 1,
    NVAPI_GPU_OUTPUT_DFP = 2,
    NVAPI_GPU_OUTPUT_TV = 3,
};

// One array entry of NvAPI_GPU_GetAllDisplayIds. The bit fields add up to 32 bits (7 + 10 + 1 +
// 14), so the structure stays at 16 bytes; a new flag must be taken from a reserved field.
struct NV_GPU_DISPLAYIDS {
    NvU32 version;
    NV_MONITOR_CONN_TYPE connectorType;
    NvU32 displayId;
    NvU32 isDynamic : 1;
    NvU32 isMultiStreamRootNode : 1;
    NvU32 isActive : 1;
    NvU32 isCluster : 1;
    NvU32 isOSVisible : 1;
    NvU32 isWFD : 1;
    NvU32 isConnected : 1;
    NvU32 reservedInternal : 10;
    NvU32 isPhysicallyConnected : 1;
    NvU32 reserved : 14;
};
// Must be set in each entry of the array, not just the first, before the ids are fetched.
#define NV_GPU_DISPLAYIDS_VER MAKE_NVAPI_VERSION(NV_GPU_DISPLAYIDS, 3)

enum NV_STATIC_METADATA_DESCRIPTOR_ID : NvU32 { NV_STATIC_METADATA_TYPE_1 = 0 };

// Filled from the display's record. The six flags and 26 reserved bits share one 32-bit word.
struct NV_HDR_CAPABILITIES {
    NvU32 version;
    NvU32 isST2084EotfSupported : 1;
    NvU32 isTraditionalHdrGammaSupported : 1;
    NvU32 isEdrSupported : 1;
    NvU32 driverExpandDefaultHdrParameters : 1;
    NvU32 isTraditionalSdrGammaSupported : 1;
    NvU32 isDolbyVisionSupported : 1;
    NvU32 reserved : 26;
    NV_STATIC_METADATA_DESCRIPTOR_ID static_metadata_descriptor_id;
    struct {
        // An x of 0.64 is stored as 0.64 / 0.00002 = 32000.
        NvU16 displayPrimary_x0, displayPrimary_y0;  // units of 0.00002
        NvU16 displayPrimary_x1, displayPrimary_y1;
        NvU16 displayPrimary_x2, displayPrimary_y2;
        NvU16 displayWhitePoint_x, displayWhitePoint_y;
        NvU16 desired_content_max_luminance;  // cd/m2
        // 0.05 cd/m2 is stored as 500; 16 bits reach up to 6.5535 cd/m2.
        NvU16 desired_content_min_luminance;  // units of 0.0001 cd/m2
        NvU16 desired_content_max_frame_average_luminance;
        NvU16 padding;
    } display_data;
    NvU32 dv_static_metadata[6];
};
#define NV_HDR_CAPABILITIES_VER2 MAKE_NVAPI_VERSION(NV_HDR_CAPABILITIES, 2)
#define NV_HDR_CAPABILITIES_VER NV_HDR_CAPABILITIES_VER2

// Decides the direction of hdrMode in NV_HDR_COLOR_DATA: written by the call on a get, read on a
// set.
enum NV_HDR_CMD : NvU32 { NV_HDR_CMD_GET = 0, NV_HDR_CMD_SET = 1 };

// The values have gaps and must stay as they are, because HdrModeRecord::mode stores them as plain
// numbers.
enum NV_HDR_MODE : NvU32 {
    NV_HDR_MODE_OFF = 0,
    NV_HDR_MODE_UHDA = 2,  // HDR10 scRGB
    NV_HDR_MODE_EDR = 3,
    NV_HDR_MODE_SDR = 4,
    NV_HDR_MODE_UHDA_PASSTHROUGH = 5,  // HDR10 PQ
    NV_HDR_MODE_DOLBY_VISION = 7,
};

struct NV_HDR_COLOR_DATA {
    NvU32 version;
    NV_HDR_CMD cmd;
    NV_HDR_MODE hdrMode;
    NV_STATIC_METADATA_DESCRIPTOR_ID static_metadata_descriptor_id;
    struct {
        NvU16 displayPrimary_x0, displayPrimary_y0;
        NvU16 displayPrimary_x1, displayPrimary_y1;
        NvU16 displayPrimary_x2, displayPrimary_y2;
        NvU16 displayWhitePoint_x, displayWhitePoint_y;
        NvU16 max_display_mastering_luminance;
        NvU16 min_display_mastering_luminance;
        NvU16 max_content_light_level;
        NvU16 max_frame_average_light_level;
    } mastering_display_data;
    NvU32 hdrColorFormat;
    NvU32 hdrDynamicRange;
    NvU32 hdrBpc;
};
#define NV_HDR_COLOR_DATA_VER2 MAKE_NVAPI_VERSION(NV_HDR_COLOR_DATA, 2)
#define NV_HDR_COLOR_DATA_VER NV_HDR_COLOR_DATA_VER2

struct NV_GET_CURRENT_SLI_STATE {
    NvU32 version;
    NvU32 maxNumAFRGroups;
    NvU32 numAFRGroups;
    NvU32 currentAFRIndex;
    NvU32 nextFrameAFRIndex;
    NvU32 previousFrameAFRIndex;
    NvU32 bIsCurAFRGroupNew;
};
#define NV_GET_CURRENT_SLI_STATE_VER1 MAKE_NVAPI_VERSION(NV_GET_CURRENT_SLI_STATE, 1)

// There is no value for 11_1; such a device is reported as 11_0.
enum NVAPI_DEVICE_FEATURE_LEVEL : int {
    NVAPI_DEVICE_FEATURE_LEVEL_NULL = -1,
    NVAPI_DEVICE_FEATURE_LEVEL_10_0 = 0,
    NVAPI_DEVICE_FEATURE_LEVEL_10_0_PLUS = 1,
    NVAPI_DEVICE_FEATURE_LEVEL_10_1 = 2,
    NVAPI_DEVICE_FEATURE_LEVEL_11_0 = 3,
};

NvAPI_Status NvAPI_Initialize();
NvAPI_Status NvAPI_Unload();

// Call with 0, 1, 2 and so on until it returns NVAPI_END_ENUMERATION.
NvAPI_Status NvAPI_EnumNvidiaDisplayHandle(NvU32 thisEnum, NvDisplayHandle* handle);
NvAPI_Status NvAPI_GetAssociatedNvidiaDisplayName(NvDisplayHandle handle, NvAPI_ShortString name);
// The result is a bit mask with one bit set, in the form NvAPI_GPU_GetOutputType expects.
NvAPI_Status NvAPI_GetAssociatedDisplayOutputId(NvDisplayHandle handle, NvU32* outputId);
NvAPI_Status NvAPI_DISP_GetDisplayIdByDisplayName(const char* displayName, NvU32* displayId);
NvAPI_Status NvAPI_EnumLogicalGPUs(NvLogicalGpuHandle handles[NVAPI_MAX_LOGICAL_GPUS], NvU32* count);
// Writes one handle and sets the count to 1, since each logical GPU here stands for one adapter.
NvAPI_Status NvAPI_GetPhysicalGPUsFromLogicalGPU(NvLogicalGpuHandle logical,
                                                 NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS], NvU32* count);
// displayIds null: *count becomes the number of displays.
NvAPI_Status NvAPI_GPU_GetAllDisplayIds(NvPhysicalGpuHandle gpu, NV_GPU_DISPLAYIDS* displayIds, NvU32* count);
NvAPI_Status NvAPI_GPU_GetGpuCoreCount(NvPhysicalGpuHandle gpu, NvU32* count);
NvAPI_Status NvAPI_GPU_GetOutputType(NvPhysicalGpuHandle gpu, NvU32 outputId, NV_GPU_OUTPUT_TYPE* type);

NvAPI_Status NvAPI_Disp_GetHdrCapabilities(NvU32 displayId, NV_HDR_CAPABILITIES* capabilities);
NvAPI_Status NvAPI_Disp_HdrColorControl(NvU32 displayId, NV_HDR_COLOR_DATA* colorData);

// featureLevel and supportedLevel may each be null when the caller does not need them.
NvAPI_Status NvAPI_D3D11_CreateDeviceAndSwapChain(IDXGIAdapter1* adapter, D3D_DRIVER_TYPE driverType, void* software,
                                                  UINT flags, const D3D_FEATURE_LEVEL* featureLevels,
                                                  UINT numFeatureLevels, UINT sdkVersion,
                                                  const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                                  ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                                  ID3D11DeviceContext** immediateContext,
                                                  NVAPI_DEVICE_FEATURE_LEVEL* supportedLevel);
NvAPI_Status NvAPI_D3D_GetCurrentSLIState(IUnknown* device, NV_GET_CURRENT_SLI_STATE* state);
NvAPI_Status NvAPI_D3D_RegisterDevice(IUnknown* device);
NvAPI_Status NvAPI_D3D11_SetDepthBoundsTest(IUnknown* deviceOrContext, NvU32 enable, float minDepth, float maxDepth);
