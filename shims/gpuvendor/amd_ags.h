#pragma once
// Our stand-in for AMD GPU Services (AGS 5), over the Direct3D stand-in.
//
// [x] agsInit / agsDeInit        AGS_FAILURE without a simulated AMD driver
//                                (gpuvendor::SetDriver); else the AMD devices
//                                of the machine model with their displays
// [x] agsSetDisplayMode          records the mode (gpuvendor::HdrModes)
// [x] agsDriverExtensionsDX11_CreateDevice / _DestroyDevice
//                                D3D11CreateDeviceAndSwapChain on the chosen
//                                adapter, at the driver's feature level
// [x] agsDriverExtensionsDX11_SetDepthBounds  records the call and context
// [ ] everything else of the library: not offered.
#include "d3d11/d3d11.h"

enum AGSReturnCode {
    AGS_SUCCESS = 0,
    AGS_FAILURE = 1,
    AGS_INVALID_ARGS = 2,
    AGS_OUT_OF_MEMORY = 3,
    AGS_MISSING_D3D_DLL = 4,
    AGS_LEGACY_DRIVER = 5,
    AGS_NO_AMD_DRIVER_INSTALLED = 6,
    AGS_EXTENSION_NOT_SUPPORTED = 7,
    AGS_ADL_FAILURE = 8,
    AGS_DX_FAILURE = 9,
};

struct AGSContext;

struct AGSConfiguration {
    void* (*allocCallback)(size_t);
    void (*freeCallback)(void*);
};

struct AGSRect {
    int offsetX;
    int offsetY;
    int width;
    int height;
};

struct AGSDisplayInfo {
    char name[256];              // the monitor's name
    char displayDeviceName[32];  // the output's device name
    unsigned int isPrimaryDisplay : 1;
    unsigned int HDR10 : 1;
    unsigned int dolbyVision : 1;
    unsigned int freesync : 1;
    unsigned int freesyncHDR : 1;
    unsigned int reservedBits : 27;
    int maxResolutionX;
    int maxResolutionY;
    float maxRefreshRate;
    AGSRect currentResolution;
    double chromaticityRedX, chromaticityRedY;
    double chromaticityGreenX, chromaticityGreenY;
    double chromaticityBlueX, chromaticityBlueY;
    double chromaticityWhitePointX, chromaticityWhitePointY;
    double minLuminance;
    double maxLuminance;
    double avgLuminance;
    int logicalDisplayIndex;
};

struct AGSDeviceInfo {
    const char* adapterString;
    int vendorId;
    int deviceId;
    int revisionId;
    int numCUs;
    int coreClock;    // MHz
    int memoryClock;  // MHz
    int memoryBandwidth;
    float teraFlops;
    int isPrimaryDevice;
    unsigned long long localMemoryInBytes;
    int numDisplays;
    AGSDisplayInfo* displays;
};

struct AGSGPUInfo {
    int agsVersionMajor;
    int agsVersionMinor;
    int agsVersionPatch;
    const char* driverVersion;
    int numDevices;
    AGSDeviceInfo* devices;  // owned by the context
};

struct AGSDisplaySettings {
    enum Mode {
        Mode_SDR = 0,
        Mode_HDR10_PQ = 1,
        Mode_HDR10_scRGB = 2,
        Mode_Freesync2_scRGB = 3,
        Mode_DolbyVision = 4,
    };
    Mode mode;
    double chromaticityRedX, chromaticityRedY;
    double chromaticityGreenX, chromaticityGreenY;
    double chromaticityBlueX, chromaticityBlueY;
    double chromaticityWhitePointX, chromaticityWhitePointY;
    double minLuminance;
    double maxLuminance;
    double maxContentLightLevel;
    double maxFrameAverageLightLevel;
    int flags;
};

struct AGSDX11DeviceCreationParams {
    IDXGIAdapter1* pAdapter;
    D3D_DRIVER_TYPE DriverType;
    void* Software;
    UINT Flags;
    const D3D_FEATURE_LEVEL* pFeatureLevels;
    UINT FeatureLevels;
    UINT SDKVersion;
    const DXGI_SWAP_CHAIN_DESC* pSwapChainDesc;
};

struct AGSDX11ExtensionParams {
    const WCHAR* pAppName;
    const WCHAR* pEngineName;
    unsigned int appVersion;
    unsigned int engineVersion;
    unsigned int numBreadcrumbMarkers;
    unsigned int uavSlot;
    int crossfireMode;  // 0: the driver chooses
};

struct AGSDX11ReturnedParams {
    ID3D11Device* pDevice;
    ID3D11DeviceContext* pImmediateContext;
    IDXGISwapChain* pSwapChain;
    D3D_FEATURE_LEVEL FeatureLevel;
    unsigned int extensionsSupported;
    unsigned int crossfireGPUCount;
};

AGSReturnCode agsInit(AGSContext** context, const AGSConfiguration* config, AGSGPUInfo* gpuInfo);
AGSReturnCode agsDeInit(AGSContext* context);
AGSReturnCode agsSetDisplayMode(AGSContext* context, int deviceIndex, int displayIndex,
                                const AGSDisplaySettings* settings);
AGSReturnCode agsDriverExtensionsDX11_CreateDevice(AGSContext* context,
                                                   const AGSDX11DeviceCreationParams* creationParams,
                                                   const AGSDX11ExtensionParams* extensionParams,
                                                   AGSDX11ReturnedParams* returnedParams);
// Releases the device and context; the counts left are written when asked.
AGSReturnCode agsDriverExtensionsDX11_DestroyDevice(AGSContext* context, ID3D11Device* device,
                                                    unsigned int* deviceReferences,
                                                    ID3D11DeviceContext* immediateContext,
                                                    unsigned int* immediateContextReferences);
AGSReturnCode agsDriverExtensionsDX11_SetDepthBounds(AGSContext* context, ID3D11DeviceContext* deviceContext,
                                                     bool enabled, float minDepth, float maxDepth);
