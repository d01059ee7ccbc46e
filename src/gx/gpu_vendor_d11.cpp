#include "gx/gpu_vendor_d11.h"

#include <cstring>

#include "gpuvendor/nvapi.h"
#include "tavik/core/log.h"
#include "tavik/core/string.h"

namespace tavik::gx {
namespace {

// Primaries (red, green, blue x/y) and the D65 white point in NVAPI's units of
// 0.00002, rounded toward zero.
constexpr NvU16 kRec709[6] = {32000, 16500, 15000, 30000, 7500, 3000};
constexpr NvU16 kBt2020[6] = {35400, 14600, 8500, 39850, 6550, 2300};
constexpr NvU16 kD65[2] = {15635, 16450};

DisplayInfo* FindDisplay(ArrayView<DisplayInfo> displays, const char* deviceName) {
    for (DisplayInfo& d : displays)
        if (d.deviceName && std::strcmp(d.deviceName, deviceName) == 0) return &d;
    return nullptr;
}

// The adapter whose display list holds display index.
AdapterInfo* OwnerOf(ArrayView<AdapterInfo> adapters, u32 index) {
    for (AdapterInfo& a : adapters)
        for (u32 own : a.displays)
            if (own == index) return &a;
    return nullptr;
}

struct NvDisplayName {
    NvU32 displayId;
    NvU32 outputId;
    NvAPI_ShortString name;
};

}  // namespace

void AddNvidiaInfo(ArrayView<AdapterInfo> adapters, ArrayView<DisplayInfo> displays) {
    // The multi-GPU query of the driver is not offered: more than one NVIDIA
    // adapter counts as a multi-GPU group.
    u32 nvidiaAdapters = 0;
    for (const AdapterInfo& a : adapters) nvidiaAdapters += a.vendorId == kNvidia;
    if (nvidiaAdapters > 1)
        for (AdapterInfo& a : adapters)
            if (a.vendorId == kNvidia) a.multiGpu = 1;

    constexpr u32 kMaxNames = 64;
    NvDisplayName names[kMaxNames];
    u32 numNames = 0;
    NvDisplayHandle handle = nullptr;
    for (NvU32 i = 0; numNames < kMaxNames && NvAPI_EnumNvidiaDisplayHandle(i, &handle) == NVAPI_OK; ++i) {
        NvDisplayName& n = names[numNames];
        if (NvAPI_GetAssociatedDisplayOutputId(handle, &n.outputId) != NVAPI_OK) n.outputId = 0;
        if (NvAPI_GetAssociatedNvidiaDisplayName(handle, n.name) != NVAPI_OK) continue;
        if (NvAPI_DISP_GetDisplayIdByDisplayName(n.name, &n.displayId) == NVAPI_OK) ++numNames;
    }

    NvLogicalGpuHandle logical[NVAPI_MAX_LOGICAL_GPUS];
    NvU32 numLogical = 0;
    if (NvAPI_EnumLogicalGPUs(logical, &numLogical) != NVAPI_OK) numLogical = 0;
    for (NvU32 l = 0; l < numLogical && l < NVAPI_MAX_LOGICAL_GPUS; ++l) {
        NvPhysicalGpuHandle physical[NVAPI_MAX_PHYSICAL_GPUS];
        NvU32 numPhysical = 0;
        if (NvAPI_GetPhysicalGPUsFromLogicalGPU(logical[l], physical, &numPhysical) != NVAPI_OK) continue;
        for (NvU32 p = 0; p < numPhysical && p < NVAPI_MAX_PHYSICAL_GPUS; ++p) {
            NvU32 count = 0;
            if (NvAPI_GPU_GetAllDisplayIds(physical[p], nullptr, &count) != NVAPI_OK) continue;
            constexpr NvU32 kMaxIds = 32;
            NV_GPU_DISPLAYIDS ids[kMaxIds];
            if (count > kMaxIds) count = kMaxIds;
            for (NvU32 i = 0; i < count; ++i) {
                std::memset(&ids[i], 0, sizeof(ids[i]));
                ids[i].version = NV_GPU_DISPLAYIDS_VER;
            }
            if (count == 0 || NvAPI_GPU_GetAllDisplayIds(physical[p], ids, &count) != NVAPI_OK) count = 0;

            AdapterInfo* gpuAdapter = nullptr;
            for (NvU32 i = 0; i < count && i < kMaxIds; ++i) {
                if (!ids[i].isActive || !ids[i].isOSVisible) continue;
                const NvDisplayName* name = nullptr;
                for (u32 n = 0; n < numNames && !name; ++n)
                    if (names[n].displayId == ids[i].displayId) name = &names[n];
                DisplayInfo* display = name ? FindDisplay(displays, name->name) : nullptr;
                if (!display) continue;
                AdapterInfo* owner = OwnerOf(adapters, u32(display - displays.Data()));
                tqAssertMsg(!gpuAdapter || gpuAdapter == owner, "dxgiAdapter == 0 || dxgiAdapter == &adapters[i]");
                gpuAdapter = owner;
                if (owner && owner->vendorId == kNvidia) display->flags |= DisplayFlags::NvidiaExtensions;
                NV_GPU_OUTPUT_TYPE outputType = NVAPI_GPU_OUTPUT_UNKNOWN;
                if (NvAPI_GPU_GetOutputType(physical[p], name->outputId, &outputType) != NVAPI_OK)
                    outputType = NVAPI_GPU_OUTPUT_UNKNOWN;
                const u32 connector = ids[i].connectorType;
                if (outputType == NVAPI_GPU_OUTPUT_CRT || connector == 1 || connector == 2 || connector == 3 ||
                    connector == 8)
                    display->flags |= DisplayFlags::Analog;
                if (outputType == NVAPI_GPU_OUTPUT_TV) display->flags |= DisplayFlags::Tv;

                NV_HDR_CAPABILITIES caps;
                std::memset(&caps, 0, sizeof(caps));
                caps.version = NV_HDR_CAPABILITIES_VER2;
                if (NvAPI_Disp_GetHdrCapabilities(ids[i].displayId, &caps) == NVAPI_OK) {
                    if (caps.isST2084EotfSupported || caps.isTraditionalHdrGammaSupported)
                        display->flags |= DisplayFlags::Hdr10_PQ | DisplayFlags::Hdr10_scRGB;
                    if (caps.isDolbyVisionSupported) display->flags |= DisplayFlags::DolbyVision;
                    if (caps.isEdrSupported) display->flags |= DisplayFlags::Edr;
                    if (!caps.isTraditionalSdrGammaSupported) display->flags &= ~u32(DisplayFlags::SdrHdr);
                    const auto& dd = caps.display_data;
                    display->maxLuminance = dd.desired_content_max_luminance;
                    display->minLuminance = dd.desired_content_min_luminance * 0.0001;
                    display->averageLuminance = dd.desired_content_max_frame_average_luminance;
                    const NvU16 xy[8] = {dd.displayPrimary_x0,   dd.displayPrimary_y0,  dd.displayPrimary_x1,
                                         dd.displayPrimary_y1,   dd.displayPrimary_x2,  dd.displayPrimary_y2,
                                         dd.displayWhitePoint_x, dd.displayWhitePoint_y};
                    for (int c = 0; c < 8; ++c) display->chromaticity[c] = xy[c] * 0.00002;
                }
                if (display->flags & DisplayFlags::kHdrMask) {
                    HdrSwitch& s = display->hdr.setHdrMode;
                    s = HdrSwitch();
                    s.set = &SetNvidiaHdrMode;
                    s.displayId = ids[i].displayId;
                }
            }
            if (gpuAdapter) {
                NvU32 cores = 0;
                if (NvAPI_GPU_GetGpuCoreCount(physical[p], &cores) == NVAPI_OK) gpuAdapter->cores = cores;
            }
        }
    }
}

void AddAmdInfo(Scope& scope, AGSContext* amd, const AGSGPUInfo& info, ArrayView<AdapterInfo> adapters,
                ArrayView<DisplayInfo> displays) {
    u32 amdAdapters = 0;
    for (const AdapterInfo& a : adapters) amdAdapters += a.vendorId == kAmd;
    for (int d = 0; d < info.numDevices && info.devices; ++d) {
        const AGSDeviceInfo& device = info.devices[d];
        AdapterInfo* gpuAdapter = nullptr;
        for (int i = 0; i < device.numDisplays && device.displays; ++i) {
            const AGSDisplayInfo& shown = device.displays[i];
            DisplayInfo* display = FindDisplay(displays, shown.displayDeviceName);
            if (!display) continue;
            AdapterInfo* owner = OwnerOf(adapters, u32(display - displays.Data()));
            tqAssertMsg(!gpuAdapter || gpuAdapter == owner, "dxgiAdapter == 0 || dxgiAdapter == &adapters[i]");
            gpuAdapter = owner;
            if (owner && owner->vendorId == kAmd) {
                display->flags |= DisplayFlags::AmdExtensions;
                if (amdAdapters >= 2) owner->multiGpu = 1;
            }
            if (shown.HDR10) display->flags |= DisplayFlags::Hdr10_PQ | DisplayFlags::Hdr10_scRGB;
            if (shown.dolbyVision) display->flags |= DisplayFlags::DolbyVision;
            if (shown.freesync) display->flags |= DisplayFlags::Freesync;
            if (shown.freesyncHDR) display->flags |= DisplayFlags::Freesync2_scRGB;
            display->friendlyName = ScopeStrDup(scope, shown.name);
            display->maxResolutionX = shown.maxResolutionX;
            display->maxResolutionY = shown.maxResolutionY;
            display->minLuminance = shown.minLuminance;
            display->maxLuminance = shown.maxLuminance;
            display->averageLuminance = shown.avgLuminance;
            const double xy[8] = {shown.chromaticityRedX,        shown.chromaticityRedY,       shown.chromaticityGreenX,
                                  shown.chromaticityGreenY,      shown.chromaticityBlueX,      shown.chromaticityBlueY,
                                  shown.chromaticityWhitePointX, shown.chromaticityWhitePointY};
            for (int c = 0; c < 8; ++c) display->chromaticity[c] = xy[c];
            if (display->flags & DisplayFlags::kHdrMask) {
                HdrSwitch& s = display->hdr.setHdrMode;
                s = HdrSwitch();
                s.set = &SetAmdHdrMode;
                s.vendor = amd;
                s.deviceIndex = d;
                s.displayIndex = i;
            }
        }
        if (!gpuAdapter) continue;
        tqAssertMsg(gpuAdapter->vendorId == u32(device.vendorId), "dxgiAdapter->vendorId == device.vendorId");
        tqAssertMsg(gpuAdapter->deviceId == u32(device.deviceId), "dxgiAdapter->deviceId == device.deviceId");
        tqAssertMsg(gpuAdapter->revision == u32(device.revisionId), "dxgiAdapter->revision == device.revisionId");
        gpuAdapter->gflops = device.teraFlops * 1000.0f;
        gpuAdapter->cores = u32(device.numCUs) * 64;
        gpuAdapter->units = u32(device.numCUs);
        gpuAdapter->shaderClock = u32(device.coreClock) * 1000;
        gpuAdapter->memoryClock = u32(device.memoryClock) * 1000;
        gpuAdapter->memoryBandwidth = u32(device.memoryBandwidth);
    }
}

bool SetNvidiaHdrMode(const HdrSwitch& display, u32 mode) {
    NV_HDR_COLOR_DATA data;
    std::memset(&data, 0, sizeof(data));
    data.version = NV_HDR_COLOR_DATA_VER2;
    data.cmd = NV_HDR_CMD_GET;
    const NvAPI_Status got = NvAPI_Disp_HdrColorControl(display.displayId, &data);
    if (got != NVAPI_OK) {
        tqLogWarn("Hdr", "NvAPI_Disp_HdrColorControl(NV_HDR_CMD_GET) -> %d\n", int(got));
        return false;
    }
    if (mode == DisplayFlags::Freesync2_scRGB) {
        tqLogWarn("Hdr", "Freesync2_scRGB not supported! Treating as Hdr10_scRGB.\n");
        mode = DisplayFlags::Hdr10_scRGB;
    }
    NV_HDR_MODE nvMode;
    const char* name;
    bool bt2020 = false;
    switch (mode) {
        case DisplayFlags::Sdr:
            nvMode = NV_HDR_MODE_OFF, name = "Sdr REC709";
            break;
        case DisplayFlags::SdrHdr:
            nvMode = NV_HDR_MODE_SDR, name = "SdrHdr REC709";
            break;
        case DisplayFlags::Edr:
            nvMode = NV_HDR_MODE_EDR, name = "Edr REC709";
            break;
        case DisplayFlags::Hdr10_PQ:
            nvMode = NV_HDR_MODE_UHDA_PASSTHROUGH, name = "Hdr10 PQ BT2020", bt2020 = true;
            break;
        case DisplayFlags::DolbyVision:
            nvMode = NV_HDR_MODE_DOLBY_VISION, name = "DolbyVision BT2020", bt2020 = true;
            break;
        case DisplayFlags::Hdr10_scRGB:
            nvMode = NV_HDR_MODE_UHDA, name = "Hdr10 scRGB REC709";
            break;
        default:
            return false;
    }
    data.cmd = NV_HDR_CMD_SET;
    data.hdrMode = nvMode;
    const NvU16* primaries = bt2020 ? kBt2020 : kRec709;
    auto& m = data.mastering_display_data;
    m.displayPrimary_x0 = primaries[0], m.displayPrimary_y0 = primaries[1];
    m.displayPrimary_x1 = primaries[2], m.displayPrimary_y1 = primaries[3];
    m.displayPrimary_x2 = primaries[4], m.displayPrimary_y2 = primaries[5];
    m.displayWhitePoint_x = kD65[0], m.displayWhitePoint_y = kD65[1];
    const NvAPI_Status set = NvAPI_Disp_HdrColorControl(display.displayId, &data);
    if (set == NVAPI_OK)
        tqLogInfo("Hdr", "Enabled Nvidia HDR mode (%s)\n", name);
    else
        tqLogInfo("Hdr", "Attempt to enable Nvidia HDR mode(%s) failed with code %d\n", name, int(set));
    return set == NVAPI_OK;
}

bool SetAmdHdrMode(const HdrSwitch& display, u32 mode) {
    if (mode == DisplayFlags::SdrHdr) {
        tqLogWarn("Hdr", "SdrHdr not supported! Treating as Hdr10_scRGB.\n");
        mode = DisplayFlags::Hdr10_scRGB;
    } else if (mode == DisplayFlags::Edr) {
        tqLogWarn("Hdr", "Edr: not supported! Treating as Hdr10_scRGB.\n");
        mode = DisplayFlags::Hdr10_scRGB;
    }
    AGSDisplaySettings settings;
    std::memset(&settings, 0, sizeof(settings));
    const char* name;
    switch (mode) {
        case DisplayFlags::Sdr:
            settings.mode = AGSDisplaySettings::Mode_SDR, name = "Sdr";
            break;
        case DisplayFlags::Hdr10_scRGB:
            settings.mode = AGSDisplaySettings::Mode_HDR10_scRGB, name = "Hdr10 scRGB";
            break;
        case DisplayFlags::Hdr10_PQ:
            settings.mode = AGSDisplaySettings::Mode_HDR10_PQ, name = "Hdr10 PQ";
            break;
        case DisplayFlags::DolbyVision:
            settings.mode = AGSDisplaySettings::Mode_DolbyVision, name = "DolbyVision";
            break;
        case DisplayFlags::Freesync2_scRGB:
            settings.mode = AGSDisplaySettings::Mode_Freesync2_scRGB, name = "Freesync2 scRGB";
            break;
        default:
            return false;
    }
    const AGSReturnCode rc = agsSetDisplayMode(static_cast<AGSContext*>(display.vendor), display.deviceIndex,
                                               display.displayIndex, &settings);
    if (rc == AGS_SUCCESS)
        tqLogInfo("Hdr", "Enabled AMD HDR mode(%s)\n", name);
    else
        tqLogInfo("Hdr", " to enable AMD HDR mode(%s) failed with code %d\n", name, int(rc));
    return rc == AGS_SUCCESS;
}

}  // namespace tavik::gx
