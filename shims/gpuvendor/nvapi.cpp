// NVAPI over the simulated driver: the machine model's NVIDIA adapters are
// its GPUs (one logical GPU each), their displays its displays.
#include "gpuvendor/nvapi.h"

#include <atomic>
#include <cstring>

#include "gpuvendor/vendor_device.h"

namespace {

// Vendor id that marks a machine adapter as one of this driver's GPUs; adapters with another id
// still count when display ids are numbered.
constexpr UINT kNvidia = 0x10DE;
// Display ids start here rather than at 0, so a zeroed id matches no display.
constexpr NvU32 kFirstDisplayId = 0x1000;

// Set by NvAPI_Initialize and cleared by NvAPI_Unload. It is a flag and not a count, so one unload
// ends any number of initializations.
std::atomic<bool> s_initialized{false};

// The display pointer refers into the Machine handed to NvDisplays, so an entry must not outlive
// that object. That is why callers keep the machine in a local for as long as they use the list.
struct NvDisplay {
    const d3d11shim::Display* display;
    int adapter;  // machine adapter index
    NvU32 displayId;
};

// The NVIDIA displays of a machine, in machine order.
std::vector<NvDisplay> NvDisplays(const d3d11shim::Machine& m) {
    std::vector<NvDisplay> out;
    // Counts the displays of every adapter, whatever its vendor, so an id names a place in the
    // whole machine. With two displays on an AMD adapter followed by one on an NVIDIA adapter, the
    // NVIDIA display gets id 0x1002 although it is entry 0 of the list.
    NvU32 global = 0;
    for (std::size_t a = 0; a < m.adapters.size(); ++a)
        for (const auto& d : m.adapters[a].displays) {
            if (m.adapters[a].vendorId == kNvidia) out.push_back({&d, int(a), kFirstDisplayId + global});
            ++global;
        }
    return out;
}

// The driver is asked on each call, so installing one without NVIDIA support makes the calls fail
// at once, even after a successful initialization. The flag stays set, and they work again when
// NVIDIA support returns.
bool Ready() { return s_initialized.load() && gpuvendor::GetDriver().nvidia; }

// Handles are the machine index + 1: never null.
template <typename Handle>
Handle MakeHandle(std::size_t index) {
    // Display handles carry a position in the NvDisplays list, GPU handles the index of the
    // machine adapter. The two must not be mixed.
    return reinterpret_cast<Handle>(std::uintptr_t(index) + 1);
}
template <typename Handle>
std::size_t HandleIndex(Handle h) {
    // A null handle wraps round to the largest size_t, which fails the callers' bounds checks as
    // well.
    return std::size_t(reinterpret_cast<std::uintptr_t>(h)) - 1;
}

// Accepts a handle only if it is not null, lies within the machine and names an adapter of the
// right vendor. The machine may have changed since the handle was given out, so this is checked on
// each use.
bool IsNvidiaAdapter(const d3d11shim::Machine& m, NvPhysicalGpuHandle gpu) {
    const std::size_t i = HandleIndex(gpu);
    return gpu && i < m.adapters.size() && m.adapters[i].vendorId == kNvidia;
}

void CopyNvName(char* out, std::size_t capacity, const std::string& text) {
    // Leaves room for the terminator: with a capacity of 64, a name of 70 characters is cut to 63.
    // The capacity must be at least 1, or the subtraction wraps.
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The driver's record of a display id; null when there is none.
const gpuvendor::DisplayCaps* CapsOf(const gpuvendor::Driver& driver, NvU32 displayId, std::string* name) {
    // The machine is a local here, so the display's name is copied out through the name parameter
    // instead of being pointed to. On an unknown id that string is left as it was.
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    for (const NvDisplay& d : NvDisplays(m)) {
        if (d.displayId != displayId) continue;
        *name = d.display->name;
        // A display that exists but has no record gets the default capabilities, which offer
        // traditional SDR only. The object is static because its address is returned; null is thus
        // kept for an id no display has.
        static const gpuvendor::DisplayCaps kPlain;
        const gpuvendor::DisplayCaps* caps = gpuvendor::detail::FindCaps(driver, d.display->name);
        return caps ? caps : &kPlain;
    }
    return nullptr;
}

}  // namespace

NvAPI_Status NvAPI_Initialize() {
    // A missing driver is reported before a missing GPU, and neither failure changes the flag.
    if (!gpuvendor::GetDriver().nvidia) return NVAPI_LIBRARY_NOT_FOUND;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    bool any = false;
    for (const auto& a : m.adapters) any = any || a.vendorId == kNvidia;
    if (!any) return NVAPI_NVIDIA_DEVICE_NOT_FOUND;
    s_initialized = true;
    return NVAPI_OK;
}

NvAPI_Status NvAPI_Unload() {
    // Reads and clears the flag in one step, so of two unloads running at once only one gets
    // NVAPI_OK.
    if (!s_initialized.exchange(false)) return NVAPI_API_NOT_INITIALIZED;
    return NVAPI_OK;
}

NvAPI_Status NvAPI_EnumNvidiaDisplayHandle(NvU32 thisEnum, NvDisplayHandle* handle) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!handle) return NVAPI_INVALID_ARGUMENT;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    // Ends the enumeration at the first index past the list, which is index 0 when no NVIDIA
    // adapter has a display.
    if (thisEnum >= NvDisplays(m).size()) return NVAPI_END_ENUMERATION;
    *handle = MakeHandle<NvDisplayHandle>(thisEnum);
    return NVAPI_OK;
}

NvAPI_Status NvAPI_GetAssociatedNvidiaDisplayName(NvDisplayHandle handle, NvAPI_ShortString name) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    const auto displays = NvDisplays(m);
    if (!handle || HandleIndex(handle) >= displays.size()) return NVAPI_INVALID_HANDLE;
    if (!name) return NVAPI_INVALID_ARGUMENT;
    // The size is taken from the type because the name parameter has decayed to a pointer, whose
    // own size would be far too small.
    CopyNvName(name, sizeof(NvAPI_ShortString), displays[HandleIndex(handle)].display->name);
    return NVAPI_OK;
}

NvAPI_Status NvAPI_GetAssociatedDisplayOutputId(NvDisplayHandle handle, NvU32* outputId) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    const auto displays = NvDisplays(m);
    // The output id set below is a single bit, chosen by the display's list position: the third
    // display gets 1 << 2 = 4. Masking the position with 31 keeps the shift within the width of
    // the integer. NvAPI_GPU_GetOutputType turns the bit back into a display.
    if (!handle || HandleIndex(handle) >= displays.size()) return NVAPI_INVALID_HANDLE;
    if (!outputId) return NVAPI_INVALID_ARGUMENT;
    *outputId = 1u << (HandleIndex(handle) & 31);
    return NVAPI_OK;
}

NvAPI_Status NvAPI_DISP_GetDisplayIdByDisplayName(const char* displayName, NvU32* displayId) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!displayName || !displayId) return NVAPI_INVALID_ARGUMENT;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    for (const NvDisplay& d : NvDisplays(m)) {
        // Compares the characters, not the pointers; the match is exact, including case.
        if (d.display->name == displayName) {
            *displayId = d.displayId;
            return NVAPI_OK;
        }
    }
    return NVAPI_NVIDIA_DEVICE_NOT_FOUND;
}

NvAPI_Status NvAPI_EnumLogicalGPUs(NvLogicalGpuHandle handles[NVAPI_MAX_LOGICAL_GPUS], NvU32* count) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!handles || !count) return NVAPI_INVALID_ARGUMENT;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    *count = 0;
    // Handles are packed at the front of the array but carry the machine index. With an AMD
    // adapter first and an NVIDIA adapter second, one handle is written, to element 0, and its
    // value is 2.
    for (std::size_t i = 0; i < m.adapters.size() && *count < NVAPI_MAX_LOGICAL_GPUS; ++i)
        if (m.adapters[i].vendorId == kNvidia) handles[(*count)++] = MakeHandle<NvLogicalGpuHandle>(i);
    return NVAPI_OK;
}

NvAPI_Status NvAPI_GetPhysicalGPUsFromLogicalGPU(NvLogicalGpuHandle logical,
                                                 NvPhysicalGpuHandle handles[NVAPI_MAX_PHYSICAL_GPUS], NvU32* count) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!handles || !count) return NVAPI_INVALID_ARGUMENT;
    const std::size_t index = HandleIndex(logical);
    // Logical and physical GPUs share the adapter index, so the physical check serves both. A null
    // logical handle wraps to the largest index and back to a null physical handle, which the
    // check refuses.
    if (!IsNvidiaAdapter(d3d11shim::GetMachine(), MakeHandle<NvPhysicalGpuHandle>(index))) return NVAPI_INVALID_HANDLE;
    handles[0] = MakeHandle<NvPhysicalGpuHandle>(index);
    *count = 1;
    return NVAPI_OK;
}

NvAPI_Status NvAPI_GPU_GetAllDisplayIds(NvPhysicalGpuHandle gpu, NV_GPU_DISPLAYIDS* displayIds, NvU32* count) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!count) return NVAPI_INVALID_ARGUMENT;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    if (!IsNvidiaAdapter(m, gpu)) return NVAPI_INVALID_HANDLE;
    const gpuvendor::Driver driver = gpuvendor::GetDriver();
    std::vector<NvDisplay> mine;
    // Narrows the list to this GPU's displays; the ids keep their machine-wide numbers.
    for (const NvDisplay& d : NvDisplays(m))
        if (std::size_t(d.adapter) == HandleIndex(gpu)) mine.push_back(d);
    // Callers usually ask twice: first without an array to learn the count, then with one of that
    // size.
    if (!displayIds) {
        *count = NvU32(mine.size());
        return NVAPI_OK;
    }
    // On input the count is the capacity of the array. If it is too small, nothing is written and
    // the count stays as it was.
    if (*count < mine.size()) return NVAPI_INVALID_ARGUMENT;
    // All versions are checked before the first write, so one wrong entry leaves the whole array
    // untouched.
    for (NvU32 i = 0; i < mine.size(); ++i)
        if (displayIds[i].version != NV_GPU_DISPLAYIDS_VER) return NVAPI_INCOMPATIBLE_STRUCT_VERSION;
    for (NvU32 i = 0; i < mine.size(); ++i) {
        const gpuvendor::DisplayCaps* caps = gpuvendor::detail::FindCaps(driver, mine[i].display->name);
        NV_GPU_DISPLAYIDS& out = displayIds[i];
        // Clears the version too, which is why it is set again on the next line. Flags not named
        // below stay 0.
        std::memset(&out, 0, sizeof(out));
        out.version = NV_GPU_DISPLAYIDS_VER;
        // A display without a record is reported as HDMI, the same connector a default record has.
        out.connectorType = NV_MONITOR_CONN_TYPE(caps ? caps->connector : NV_MONITOR_CONN_TYPE_HDMI);
        out.displayId = mine[i].displayId;
        out.isActive = 1;
        out.isOSVisible = 1;
        out.isConnected = 1;
        out.isPhysicallyConnected = 1;
    }
    *count = NvU32(mine.size());
    return NVAPI_OK;
}

NvAPI_Status NvAPI_GPU_GetGpuCoreCount(NvPhysicalGpuHandle gpu, NvU32* count) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!count) return NVAPI_INVALID_ARGUMENT;
    // The driver has one core count for all GPUs, so the handle is only checked and does not
    // change the answer.
    if (!IsNvidiaAdapter(d3d11shim::GetMachine(), gpu)) return NVAPI_INVALID_HANDLE;
    *count = gpuvendor::GetDriver().cores;
    return NVAPI_OK;
}

NvAPI_Status NvAPI_GPU_GetOutputType(NvPhysicalGpuHandle gpu, NvU32 outputId, NV_GPU_OUTPUT_TYPE* type) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!type) return NVAPI_INVALID_ARGUMENT;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    if (!IsNvidiaAdapter(m, gpu)) return NVAPI_INVALID_HANDLE;
    const auto displays = NvDisplays(m);
    const gpuvendor::Driver driver = gpuvendor::GetDriver();
    // Positions run over the displays of all NVIDIA adapters, just as
    // NvAPI_GetAssociatedDisplayOutputId numbered them. Both loops must keep the same order, or an
    // id would lead to another display.
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if ((1u << (i & 31)) != outputId) continue;
        const gpuvendor::DisplayCaps* caps = gpuvendor::detail::FindCaps(driver, displays[i].display->name);
        *type = NV_GPU_OUTPUT_TYPE(caps ? caps->outputType : NVAPI_GPU_OUTPUT_DFP);
        return NVAPI_OK;
    }
    return NVAPI_INVALID_ARGUMENT;
}

NvAPI_Status NvAPI_Disp_GetHdrCapabilities(NvU32 displayId, NV_HDR_CAPABILITIES* capabilities) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!capabilities) return NVAPI_INVALID_ARGUMENT;
    // The version holds the structure's size, so it is checked before anything is written to the
    // caller's memory.
    if (capabilities->version != NV_HDR_CAPABILITIES_VER2) return NVAPI_INCOMPATIBLE_STRUCT_VERSION;
    std::string name;
    const gpuvendor::Driver driver = gpuvendor::GetDriver();
    const gpuvendor::DisplayCaps* caps = CapsOf(driver, displayId, &name);
    if (!caps) return NVAPI_INVALID_ARGUMENT;
    std::memset(capabilities, 0, sizeof(*capabilities));
    capabilities->version = NV_HDR_CAPABILITIES_VER2;
    capabilities->isST2084EotfSupported = caps->hdr10;
    capabilities->isTraditionalHdrGammaSupported = caps->traditionalHdr;
    capabilities->isEdrSupported = caps->edr;
    capabilities->isTraditionalSdrGammaSupported = caps->traditionalSdr;
    capabilities->isDolbyVisionSupported = caps->dolbyVision;
    // BT.709 primaries and D65, in the kit's units of 0.00002.
    capabilities->display_data = {32000, 16500, 15000, 30000, 7500, 3000, 15635, 16450, 0, 0, 0, 0};
    // The casts cut off fractions, and the values must fit 16 bits. The minimum is scaled to units
    // of 0.0001, so 0.05 becomes 500 and anything from 6.5536 up is out of range.
    capabilities->display_data.desired_content_max_luminance = NvU16(caps->maxLuminance);
    capabilities->display_data.desired_content_min_luminance = NvU16(caps->minLuminance * 10000.0);
    capabilities->display_data.desired_content_max_frame_average_luminance = NvU16(caps->averageLuminance);
    return NVAPI_OK;
}

NvAPI_Status NvAPI_Disp_HdrColorControl(NvU32 displayId, NV_HDR_COLOR_DATA* colorData) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!colorData) return NVAPI_INVALID_ARGUMENT;
    if (colorData->version != NV_HDR_COLOR_DATA_VER2) return NVAPI_INCOMPATIBLE_STRUCT_VERSION;
    std::string name;
    const gpuvendor::Driver driver = gpuvendor::GetDriver();
    const gpuvendor::DisplayCaps* caps = CapsOf(driver, displayId, &name);
    if (!caps) return NVAPI_INVALID_ARGUMENT;
    // A get answers with the off mode whatever was set before; sets are read back through
    // gpuvendor::HdrModes.
    if (colorData->cmd == NV_HDR_CMD_GET) {
        colorData->hdrMode = NV_HDR_MODE_OFF;
        return NVAPI_OK;
    }
    if (colorData->cmd != NV_HDR_CMD_SET) return NVAPI_INVALID_ARGUMENT;
    // Tested after the get branch, so queries still work when switching is made to fail, and
    // before the support test, so even an unsupported mode gives NVAPI_ERROR.
    if (driver.hdrSwitchFails) return NVAPI_ERROR;
    const NV_HDR_MODE mode = colorData->hdrMode;
    // Off needs no capability. Both UHDA modes accept either HDR10 or traditional HDR, the others
    // need their own flag, and a number outside these modes is refused.
    const bool supported =
        mode == NV_HDR_MODE_OFF || (mode == NV_HDR_MODE_SDR && caps->traditionalSdr) ||
        (mode == NV_HDR_MODE_EDR && caps->edr) ||
        ((mode == NV_HDR_MODE_UHDA || mode == NV_HDR_MODE_UHDA_PASSTHROUGH) && (caps->hdr10 || caps->traditionalHdr)) ||
        (mode == NV_HDR_MODE_DOLBY_VISION && caps->dolbyVision);
    if (!supported) return NVAPI_NOT_SUPPORTED;
    // Only accepted sets reach the record, with the enum's number: NV_HDR_MODE_UHDA is stored as
    // 2. The mastering data is not looked at.
    gpuvendor::detail::RecordHdrMode("nvidia", name, int(mode));
    return NVAPI_OK;
}

NvAPI_Status NvAPI_D3D11_CreateDeviceAndSwapChain(IDXGIAdapter1* adapter, D3D_DRIVER_TYPE driverType, void* software,
                                                  UINT flags, const D3D_FEATURE_LEVEL* featureLevels,
                                                  UINT numFeatureLevels, UINT sdkVersion,
                                                  const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                                  ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                                  ID3D11DeviceContext** immediateContext,
                                                  NVAPI_DEVICE_FEATURE_LEVEL* supportedLevel) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    // Received in a local because the caller may pass null for featureLevel while supportedLevel
    // still has to be derived from it.
    D3D_FEATURE_LEVEL level{};
    const HRESULT hr = gpuvendor::detail::CreateVendorDevice(
        gpuvendor::GetDriver(), adapter, driverType, software, flags, featureLevels, numFeatureLevels, sdkVersion,
        swapChainDesc, swapChain, device, &level, immediateContext);
    // Each failure code becomes the same NVAPI_ERROR, and both level outputs stay unwritten.
    if (FAILED(hr)) return NVAPI_ERROR;
    if (featureLevel) *featureLevel = level;
    // Tested from the highest level down. NVAPI's enum ends at 11_0, so a device at 11_1 reports
    // 11_0 here while featureLevel keeps 11_1; levels below 10_0 give NULL.
    if (supportedLevel)
        *supportedLevel = level >= D3D_FEATURE_LEVEL_11_0   ? NVAPI_DEVICE_FEATURE_LEVEL_11_0
                          : level >= D3D_FEATURE_LEVEL_10_1 ? NVAPI_DEVICE_FEATURE_LEVEL_10_1
                          : level >= D3D_FEATURE_LEVEL_10_0 ? NVAPI_DEVICE_FEATURE_LEVEL_10_0
                                                            : NVAPI_DEVICE_FEATURE_LEVEL_NULL;
    return NVAPI_OK;
}

NvAPI_Status NvAPI_D3D_GetCurrentSLIState(IUnknown* device, NV_GET_CURRENT_SLI_STATE* state) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!device || !state) return NVAPI_INVALID_ARGUMENT;
    if (state->version != NV_GET_CURRENT_SLI_STATE_VER1) return NVAPI_INCOMPATIBLE_STRUCT_VERSION;
    const unsigned groups = gpuvendor::GetDriver().sliGroups;
    *state = {};
    state->version = NV_GET_CURRENT_SLI_STATE_VER1;
    // The maximum is at least 1 even without SLI. Zero groups give maximum 1, count 0 and next
    // index 0; two groups give 2, 2 and 1.
    state->maxNumAFRGroups = groups ? groups : 1;
    state->numAFRGroups = groups;
    // No frames are counted here, so the current index stays 0 on each query.
    state->currentAFRIndex = 0;
    state->nextFrameAFRIndex = groups > 1 ? 1 : 0;
    return NVAPI_OK;
}

NvAPI_Status NvAPI_D3D_RegisterDevice(IUnknown* device) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    // Registration keeps nothing; the device is only tested for null.
    return device ? NVAPI_OK : NVAPI_INVALID_ARGUMENT;
}

NvAPI_Status NvAPI_D3D11_SetDepthBoundsTest(IUnknown* deviceOrContext, NvU32 enable, float minDepth, float maxDepth) {
    if (!Ready()) return NVAPI_API_NOT_INITIALIZED;
    if (!deviceOrContext) return NVAPI_INVALID_ARGUMENT;
    // The pointer serves as an identity in the record, and no reference is taken here. Any nonzero
    // enable counts as true, and the depth range is passed on unchecked.
    gpuvendor::detail::RecordDepthBounds("nvidia", deviceOrContext, enable != 0, minDepth, maxDepth);
    return NVAPI_OK;
}
