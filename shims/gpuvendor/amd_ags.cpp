// AMD GPU Services over the simulated driver: the machine model's AMD
// adapters are its devices, their displays its displays.
#include "gpuvendor/amd_ags.h"

#include <cstring>
#include <memory>
#include <new>

#include "gpuvendor/vendor_device.h"

struct AGSContext {
    gpuvendor::Driver driver;
    std::vector<std::string> adapterNames;
    std::vector<std::vector<AGSDisplayInfo>> displays;
    std::vector<AGSDeviceInfo> devices;
};

namespace {

constexpr UINT kAmd = 0x1002;

void CopyName(char* out, std::size_t capacity, const std::string& text) {
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

AGSDisplayInfo DisplayOf(const gpuvendor::Driver& driver, const d3d11shim::Display& d) {
    AGSDisplayInfo info;
    std::memset(&info, 0, sizeof(info));
    CopyName(info.name, sizeof(info.name), d.monitor);
    CopyName(info.displayDeviceName, sizeof(info.displayDeviceName), d.name);
    info.isPrimaryDisplay = d.primary;
    info.maxResolutionX = int(d.desktop.right - d.desktop.left);
    info.maxResolutionY = int(d.desktop.bottom - d.desktop.top);
    info.maxRefreshRate = 60.0f;
    info.currentResolution = {int(d.desktop.left), int(d.desktop.top), info.maxResolutionX, info.maxResolutionY};
    // BT.709 primaries, D65.
    info.chromaticityRedX = 0.64, info.chromaticityRedY = 0.33;
    info.chromaticityGreenX = 0.30, info.chromaticityGreenY = 0.60;
    info.chromaticityBlueX = 0.15, info.chromaticityBlueY = 0.06;
    info.chromaticityWhitePointX = 0.3127, info.chromaticityWhitePointY = 0.3290;
    if (const gpuvendor::DisplayCaps* caps = gpuvendor::detail::FindCaps(driver, d.name)) {
        info.HDR10 = caps->hdr10;
        info.dolbyVision = caps->dolbyVision;
        info.freesync = caps->freesync;
        info.freesyncHDR = caps->freesync2;
        info.minLuminance = caps->minLuminance;
        info.maxLuminance = caps->maxLuminance;
        info.avgLuminance = caps->averageLuminance;
    }
    return info;
}

}  // namespace

AGSReturnCode agsInit(AGSContext** context, const AGSConfiguration*, AGSGPUInfo* gpuInfo) {
    if (!context) return AGS_INVALID_ARGS;
    *context = nullptr;
    const gpuvendor::Driver driver = gpuvendor::GetDriver();
    if (!driver.amd) return AGS_FAILURE;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    std::unique_ptr<AGSContext> c(new (std::nothrow) AGSContext);
    if (!c) return AGS_OUT_OF_MEMORY;
    c->driver = driver;
    for (const auto& a : m.adapters) {
        if (a.vendorId != kAmd) continue;
        c->adapterNames.push_back(a.description);
        std::vector<AGSDisplayInfo> displays;
        for (const auto& d : a.displays) displays.push_back(DisplayOf(driver, d));
        for (std::size_t i = 0; i < displays.size(); ++i) displays[i].logicalDisplayIndex = int(i);
        c->displays.push_back(std::move(displays));
        AGSDeviceInfo info{};
        info.vendorId = int(a.vendorId);
        info.deviceId = int(a.deviceId);
        info.numCUs = int(driver.cores / 64);
        info.coreClock = 1500;
        info.memoryClock = 1750;
        info.memoryBandwidth = 448000;
        info.teraFlops = float(info.numCUs) * 64.0f * 2.0f * 1.5f / 1000.0f;
        info.localMemoryInBytes = a.videoMemory;
        c->devices.push_back(info);
    }
    if (c->devices.empty()) return AGS_NO_AMD_DRIVER_INSTALLED;
    for (std::size_t i = 0; i < c->devices.size(); ++i) {
        c->devices[i].adapterString = c->adapterNames[i].c_str();
        c->devices[i].numDisplays = int(c->displays[i].size());
        c->devices[i].displays = c->displays[i].data();
        c->devices[i].isPrimaryDevice = i == 0;
    }
    if (gpuInfo) {
        *gpuInfo = {};
        gpuInfo->agsVersionMajor = 5;
        gpuInfo->agsVersionMinor = 1;
        gpuInfo->driverVersion = "stand-in";
        gpuInfo->numDevices = int(c->devices.size());
        gpuInfo->devices = c->devices.data();
    }
    *context = c.release();
    return AGS_SUCCESS;
}

AGSReturnCode agsDeInit(AGSContext* context) {
    if (!context) return AGS_INVALID_ARGS;
    delete context;
    return AGS_SUCCESS;
}

AGSReturnCode agsSetDisplayMode(AGSContext* context, int deviceIndex, int displayIndex,
                                const AGSDisplaySettings* settings) {
    if (!context || !settings || deviceIndex < 0 || std::size_t(deviceIndex) >= context->devices.size())
        return AGS_INVALID_ARGS;
    const auto& displays = context->displays[std::size_t(deviceIndex)];
    if (displayIndex < 0 || std::size_t(displayIndex) >= displays.size()) return AGS_INVALID_ARGS;
    const AGSDisplayInfo& d = displays[std::size_t(displayIndex)];
    if (context->driver.hdrSwitchFails) return AGS_FAILURE;
    bool supported = false;
    switch (settings->mode) {
        case AGSDisplaySettings::Mode_SDR:
            supported = true;
            break;
        case AGSDisplaySettings::Mode_HDR10_PQ:
        case AGSDisplaySettings::Mode_HDR10_scRGB:
            supported = d.HDR10;
            break;
        case AGSDisplaySettings::Mode_Freesync2_scRGB:
            supported = d.freesyncHDR;
            break;
        case AGSDisplaySettings::Mode_DolbyVision:
            supported = d.dolbyVision;
            break;
    }
    if (!supported) return AGS_FAILURE;
    gpuvendor::detail::RecordHdrMode("amd", d.displayDeviceName, int(settings->mode));
    return AGS_SUCCESS;
}

AGSReturnCode agsDriverExtensionsDX11_CreateDevice(AGSContext* context,
                                                   const AGSDX11DeviceCreationParams* creationParams,
                                                   const AGSDX11ExtensionParams* extensionParams,
                                                   AGSDX11ReturnedParams* returnedParams) {
    if (!context || !creationParams || !extensionParams || !returnedParams) return AGS_INVALID_ARGS;
    *returnedParams = {};
    const AGSDX11DeviceCreationParams& p = *creationParams;
    D3D_FEATURE_LEVEL level{};
    const HRESULT hr = gpuvendor::detail::CreateVendorDevice(
        context->driver, p.pAdapter, p.DriverType, p.Software, p.Flags, p.pFeatureLevels, p.FeatureLevels, p.SDKVersion,
        p.pSwapChainDesc, p.pSwapChainDesc ? &returnedParams->pSwapChain : nullptr, &returnedParams->pDevice, &level,
        &returnedParams->pImmediateContext);
    if (FAILED(hr)) return AGS_DX_FAILURE;
    returnedParams->FeatureLevel = level;
    returnedParams->extensionsSupported = 1;  // depth bounds
    const unsigned gpus = context->driver.crossfireGpus ? context->driver.crossfireGpus : 1;
    returnedParams->crossfireGPUCount = extensionParams->crossfireMode == 0 ? gpus : 1;
    gpuvendor::detail::CountDevice(1);
    return AGS_SUCCESS;
}

AGSReturnCode agsDriverExtensionsDX11_DestroyDevice(AGSContext* context, ID3D11Device* device,
                                                    unsigned int* deviceReferences,
                                                    ID3D11DeviceContext* immediateContext,
                                                    unsigned int* immediateContextReferences) {
    if (!context || !device) return AGS_INVALID_ARGS;
    const unsigned contextLeft = immediateContext ? immediateContext->Release() : 0;
    const unsigned deviceLeft = device->Release();
    if (deviceReferences) *deviceReferences = deviceLeft;
    if (immediateContextReferences) *immediateContextReferences = contextLeft;
    gpuvendor::detail::CountDevice(-1);
    return AGS_SUCCESS;
}

AGSReturnCode agsDriverExtensionsDX11_SetDepthBounds(AGSContext* context, ID3D11DeviceContext* deviceContext,
                                                     bool enabled, float minDepth, float maxDepth) {
    if (!context || !deviceContext) return AGS_INVALID_ARGS;
    gpuvendor::detail::RecordDepthBounds("amd", deviceContext, enabled, minDepth, maxDepth);
    return AGS_SUCCESS;
}
