// GpuInterface::CreateDevice: the adapter, the HDR display, the device and
// swap chain (through a vendor driver extension when one is active), and the
// device's own start and end over the kit.
#include <string>
#include <vector>

#include "gpuvendor/nvapi.h"
#include "gx/dxgi_common.h"
#include "gx/dxgi_text.h"
#include "gx/gpu_device_d11.h"
#include "gx/gpu_interface_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/os_window.h"

namespace tavik::gx {
namespace {

// Turns a device configuration into a running Direct3D 11 device and later takes it apart.
// CreateDevice picks the adapter and display, fills the swap-chain description, then tries the AMD
// library, NVAPI and plain Direct3D in that order until one yields a device. What it learns
// travels in a GpuDeviceCreation record to GpuDeviceD11, whose FinishCreation copies it and builds
// the contexts, event pool, profiler and placeholder textures. Shutdown has two halves:
// BeginShutdown gives up the debug interfaces and the device's own textures, EndShutdown the
// helpers, the swap chain and the device. The AGSContext pointer is kept throughout because it
// decides how the device must be destroyed.
constexpr D3D_FEATURE_LEVEL kRequestLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                                D3D_FEATURE_LEVEL_9_1};

// Where the request list starts for the highest level asked for.
u32 FirstRequestLevel(u32 maxFeatureLevel) {
    // The result is an index into kRequestLevels, which runs from high to low, so a lower request
    // skips more entries. A value between two steps takes the step above it: 0x30 fails the test
    // for 0x22, passes the one for 0x40 and gives 3, so the list starts at 10_0 and has four
    // entries left.
    if (maxFeatureLevel <= 0x20) return 6;
    if (maxFeatureLevel <= 0x21) return 5;
    if (maxFeatureLevel <= 0x22) return 4;
    if (maxFeatureLevel <= 0x40) return 3;
    if (maxFeatureLevel <= 0x41) return 2;
    if (maxFeatureLevel <= 0x50) return 1;
    return 0;
}

// One axis of the window moved onto a display: kept and centred when
// smaller than the display, else the display's whole extent.
void PlaceAxis(int window, s32 lo, s32 hi, int* at, int* size) {
    // Example: a 1280 wide window on a display spanning 1920..3840 has extent 1920, so it lands at
    // 1920 + 320 = 2240 and keeps its 1280. A window of 1920 or more, or one with no size yet,
    // gets 1920 and the full extent.
    const int extent = int(hi - lo);
    if (window > 0 && window < extent) {
        *at = int(lo) + (extent - window) / 2;
        *size = window;
    } else {
        *at = int(lo);
        *size = extent;
    }
}

// The chosen adapter is starred by comparing addresses, so selected must point into adapters for
// the star to appear; the blank record CreateDevice falls back to matches no entry.
void LogLists(ArrayView<AdapterInfo> adapters, ArrayView<DisplayInfo> displays, const AdapterInfo* selected) {
    for (u32 i = 0; i < displays.Size(); ++i) {
        const DisplayInfo& d = displays[i];
        // Primary wins when a display carries both flags, so a primary display that also holds the
        // window is logged only as primary.
        const char* suffix = (d.flags & DisplayFlags::Primary)          ? " (Primary)"
                             : (d.flags & DisplayFlags::ContainsWindow) ? " (ContainsWindow)"
                                                                        : "";
        tqLogInfo("GpuDevice", "Display[%d] = %s, %dx%d%s\n", int(i), d.deviceName, int(d.right - d.left),
                  int(d.bottom - d.top), suffix);
    }
    for (u32 i = 0; i < adapters.Size(); ++i) {
        const AdapterInfo& a = adapters[i];
        // Memory figures are bytes; the shift by 20 turns them into MiB before they are narrowed
        // to int.
        tqLogInfo("GpuDevice", "Adapter[%d]%s = %s, %fGFLOPS, Dedicated %dMiB, System %dMiB, Shared %dMiB\n", int(i),
                  &a == selected ? "*" : "", a.name, double(a.gflops), int(a.videoMemory >> 20),
                  int(a.systemMemory >> 20), int(a.sharedMemory >> 20));
    }
}

// Releases what a creation made; through the AMD library when it made it.
void DestroyKitDevice(AGSContext* amd, ID3D11Device* device, ID3D11DeviceContext* immediate) {
    // A device made through the AMD library must go back through it, together with its context.
    // The ordinary path accepts null for either pointer, which lets a partly failed creation be
    // undone here too.
    if (amd) {
        agsDriverExtensionsDX11_DestroyDevice(amd, device, nullptr, immediate, nullptr);
        return;
    }
    if (immediate) immediate->Release();
    if (device) device->Release();
}

// Vendor ids, description and video-memory figures of the device's adapter.
void ReadAdapter(Scope& scope, IDXGISwapChain* swapChain, GpuDeviceCreation* c) {
    // The adapter is reached from the swap chain rather than from the one requested, because
    // creation may have run with no explicit adapter. A failure on the way returns early and
    // leaves the fields of c as they were, so the device is still created, only without these
    // details.
    IDXGIDevice* dxgiDevice = nullptr;
    if (swapChain->GetDevice(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice)) != S_OK) return;
    IDXGIAdapter1* adapter = nullptr;
    const HRESULT got = dxgiDevice->GetAdapter(&adapter);
    // GetAdapter has handed out its own reference by now, so the device interface is dropped
    // before the result is tested and neither path leaks it.
    dxgiDevice->Release();
    if (got != S_OK) return;
    DXGI_ADAPTER_DESC1 desc{};
    if (adapter->GetDesc1(&desc) == S_OK) {
        c->caps.vendorId = desc.VendorId;
        c->caps.deviceId = desc.DeviceId;
        c->adapterName = Utf16ToUtf8(scope, desc.Description);
        const u64 dedicated = desc.DedicatedVideoMemory;
        // Slot 0 holds dedicated memory, slot 1 the budget and slot 2 the amount available for
        // reservation, all in MiB.
        c->videoMemory[0] = u32(dedicated >> 20);
        IDXGIAdapter3* adapter3 = nullptr;
        DXGI_QUERY_VIDEO_MEMORY_INFO info{};
        if (adapter->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(&adapter3)) == S_OK) {
            // If the interface exists but the query fails, slots 1 and 2 are left untouched; the
            // estimate below covers only a missing IDXGIAdapter3.
            if (adapter3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info) == S_OK) {
                c->videoMemory[1] = u32(info.Budget >> 20);
                c->videoMemory[2] = u32(info.AvailableForReservation >> 20);
            }
            adapter3->Release();
        } else {
            // Without a budget query, 85% and 55% of dedicated memory stand for budget and
            // reservation. With 8 GiB that gives 6963 and 4505 MiB. The arithmetic is done in
            // 64-bit bytes and shifted last, so nothing overflows or is rounded early.
            c->videoMemory[1] = u32((dedicated * 85 / 100) >> 20);
            c->videoMemory[2] = u32((dedicated * 55 / 100) >> 20);
        }
    }
    adapter->Release();
}

// The feature bits the driver reports; the two required queries are fatal
// when they fail.
u32 ReadFeatures(ID3D11Device* device) {
    u32 flags = 0;
    D3D11_FEATURE_DATA_THREADING threading{};
    HRESULT hr = device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading));
    if (FAILED(hr)) {
        tqLogError("GpuInterface", "CheckFeatureSupport failed (%s)\n", HResultText(hr));
        tqFatalError("m_device->CheckFeatureSupport( D3D11_FEATURE_THREADING, &threading, sizeof( threading ) )");
    }
    if (threading.DriverConcurrentCreates) flags |= GpuCapabilityFlags::multicoreResources;
    if (threading.DriverCommandLists) flags |= GpuCapabilityFlags::multicoreCommands;
    D3D11_FEATURE_DATA_D3D11_OPTIONS options{};
    hr = device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options));
    if (FAILED(hr)) {
        tqLogError("GpuInterface", "CheckFeatureSupport failed (%s)\n", HResultText(hr));
        tqFatalError("m_device->CheckFeatureSupport( D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof( options ) )");
    }
    if (options.OutputMergerLogicOp) flags |= GpuCapabilityFlags::logicBlendModes;
    D3D11_FEATURE_DATA_D3D11_OPTIONS2 options2{};
    // Older runtimes don't know this query, so a failure is not an error: the three bits below
    // simply stay off.
    if (device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options2, sizeof(options2)) == S_OK) {
        if (options2.TypedUAVLoadAdditionalFormats) flags |= GpuCapabilityFlags::typedUavFormats;
        if (options2.PSSpecifiedStencilRefSupported) flags |= GpuCapabilityFlags::psStencilRefOut;
        if (options2.ROVsSupported) flags |= GpuCapabilityFlags::rasterOrderedViews;
    }
    return flags;
}

// The format string must take two ints, the requested count first and the limit second. Validate
// only asserts on context counts, so this is where an excessive one is actually brought down.
u32 ClampContexts(u32 requested, u32 limit, const char* format) {
    if (requested <= limit) return requested;
    tqLogWarn("GpuInterface", format, int(requested), int(limit));
    return limit;
}

// The stand-in's displays are the outputs of the screen the window opened
// on, the primary one first (it holds the window); a window without a
// screen (headless) leaves the stand-in's own.
void UseWindowScreen(const OsWindow& window) {
    constexpr u32 kMaxOutputs = 16;
    ScreenOutput outputs[kMaxOutputs];
    const u32 n = window.GetScreenOutputs(outputs, kMaxOutputs);
    if (n == 0) {
        // Nothing shows the frames: unless they are asked for, drawing them
        // would only hold the run's clock back.
        if (d3d11shim::ChooseJournalUnlessAsked())
            tqLogInfo("GpuDevice",
                      "No display and no screenshot asked: the frames are checked and journalled, not drawn "
                      "(TAVIK_D3D11=gl draws them)\n");
        return;
    }
    std::vector<d3d11shim::Display> displays;
    // Pass 0 takes the primary outputs and pass 1 the others, and names are numbered in that new
    // order. With outputs A and B where B is primary, B becomes DISPLAY1 and A becomes DISPLAY2.
    for (u32 pass = 0; pass < 2; ++pass) {
        for (u32 i = 0; i < n; ++i) {
            const ScreenOutput& o = outputs[i];
            if (o.primary != (pass == 0)) continue;
            d3d11shim::Display d;
            d.name = "\\\\.\\DISPLAY" + std::to_string(displays.size() + 1);
            d.monitor = o.name;
            // The rectangle is left, top, right, bottom, with right and bottom one past the last
            // pixel.
            d.desktop = {o.x, o.y, o.x + o.width, o.y + o.height};
            d.primary = o.primary;
            displays.push_back(std::move(d));
        }
    }
    d3d11shim::SetScreenDisplays(displays);
}

// The Direct3D 11 layer's frames go into the engine's window (an OsWindow,
// the swap chain's OutputWindow).
u32* WindowFrameBuffer(void* window, int width, int height, int* stride) {
    // The cast is valid only because CreateDevice stores the address of an OsWindow in
    // OutputWindow; a native window handle there would break both callbacks.
    return static_cast<OsWindow*>(window)->FrameBuffer(width, height, stride);
}
void ShowWindowFrame(void* window) { static_cast<OsWindow*>(window)->ShowFrameBuffer(); }

}  // namespace

// Inverse of the mapping in FirstRequestLevel. The results rise with the Direct3D level, which is
// what lets CreateDevice compare them directly with minFeatureLevel. A level not listed here gives
// 0x52.
u32 ToGpuFeatureLevel(D3D_FEATURE_LEVEL level) {
    switch (level) {
        case D3D_FEATURE_LEVEL_9_1:
            return 0x20;
        case D3D_FEATURE_LEVEL_9_2:
            return 0x21;
        case D3D_FEATURE_LEVEL_9_3:
            return 0x22;
        case D3D_FEATURE_LEVEL_10_0:
            return 0x40;
        case D3D_FEATURE_LEVEL_10_1:
            return 0x41;
        case D3D_FEATURE_LEVEL_11_0:
            return 0x50;
        default:
            return 0x52;
    }
}

// Returns null when no device could be made or when it falls below minFeatureLevel, having
// released what was created. The caller's configuration is not changed; limits are applied to a
// copy, and that copy is what the device receives.
GpuDevice* GpuInterface::CreateDevice(Scope& scope, OsWindow& window, const GpuDeviceConfig& requested) {
    auto& gpu = static_cast<GpuInterfaceD11&>(*this);
    GpuDeviceConfig config = requested;
    config.Validate();

    // Negative sizes become 0, since the values are later cast to u32 and would wrap to huge ones.
    int width = window.GetWidth() > 0 ? window.GetWidth() : 0;
    int height = window.GetHeight() > 0 ? window.GetHeight() : 0;
    const OsWindowParams* fullscreen = config.fullScreenWindow;
    const bool fullscreenWidth = fullscreen && fullscreen->width > 0;
    const bool fullscreenHeight = fullscreen && fullscreen->height > 0;
    // Each dimension is overridden on its own, so a full-screen request that sets only the width
    // keeps the window's height, or the HDR display's if one is chosen.
    if (fullscreenWidth) width = fullscreen->width;
    if (fullscreenHeight) height = fullscreen->height;

    // Set ahead of GetAdapterList, so that the displays are in place before they are listed.
    UseWindowScreen(window);
    ArrayView<AdapterInfo> adapters;
    ArrayView<DisplayInfo> displays;
    GetAdapterList(scope, gpu, window, &adapters, &displays);
    s32 index = -1;
    IDXGIAdapter1* dxgiAdapter = SelectAdapter(&window, config, &index);
    // When the selected index is not in the list, a blank record takes its place, so selected is
    // used below without null checks.
    AdapterInfo* selected =
        index >= 0 && u32(index) < adapters.Size() ? &adapters[u32(index)] : scope.New<AdapterInfo>();
    // The name is printed with %s further down, which must not be given null.
    if (!selected->name) selected->name = "";

    DisplayFlags::HdrMode hdrMode = DisplayFlags::Sdr;
    TextureFormat displayFormat = TextureFormat::RGBA8;
    DisplayInfo* hdrDisplay =
        GetHdrCapability(config.hdr > 0 ? u32(config.hdr) : 0u, displays, *selected, &hdrMode, &displayFormat);
    if (hdrDisplay) {
        // HDR output covers the whole display, so the back buffer takes the display's size except
        // where the full-screen parameters gave one.
        if (!fullscreenWidth) width = int(hdrDisplay->right - hdrDisplay->left);
        if (!fullscreenHeight) height = int(hdrDisplay->bottom - hdrDisplay->top);
        // The window is moved only if it is not already on the HDR display.
        if (!(hdrDisplay->flags & DisplayFlags::ContainsWindow)) {
            int x, y, w, h;
            PlaceAxis(window.GetWidth(), hdrDisplay->left, hdrDisplay->right, &x, &w);
            PlaceAxis(window.GetHeight(), hdrDisplay->top, hdrDisplay->bottom, &y, &h);
            window.PlaceAsPopup(x, y, w, h);
        }
    }

    // An explicit choice of 0 or 1 replaces what was detected; -1 leaves it. It is applied before
    // the logging and before the record is handed to the device, so both see the final value.
    if (const s32 choice = GetIntegratedGpuOption(); choice >= 0) selected->integrated = choice != 0;
    if (selected->software)
        tqLogInfo("GpuDevice", "%s is a software rasteriser: %s\n", selected->name,
                  selected->integrated ? "the frame takes the low-power path (-integrated 0 draws it whole)"
                                       : "the frame is drawn whole, as -integrated 0 asks");
    u32 multiGpuMode = selected->multiGpu;
    LogLists(adapters, displays, selected);

    // 0 means no limit has been set. Below 2000 MiB the limit becomes 1024, from 2000 to 3999 it
    // becomes 2048, and from 4000 up it stays 0. The setting is shared by the whole process, so a
    // later CreateDevice finds a value set here and keeps it.
    if (GetMaxTextureSize() == 0) {
        const u64 mib = selected->videoMemory >> 20;
        if (mib < 2000)
            SetMaxTextureSize(1024);
        else if (mib < 4000)
            SetMaxTextureSize(2048);
    }

    DXGI_SWAP_CHAIN_DESC sd{};
    sd.BufferDesc.Width = u32(width);
    sd.BufferDesc.Height = u32(height);
    sd.BufferDesc.RefreshRate = {0, 0};
    sd.BufferDesc.Format = ToD3D(displayFormat, true, false);
    sd.SampleDesc = {1, 0};
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    // One buffer more than the frames of latency. Validate holds frameLatency to 0..3, which gives
    // the 1..4 asserted below. If several GPUs raise the latency, FinishCreation enlarges the
    // chain.
    sd.BufferCount = config.frameLatency + 1;
    tqAssertMsg(sd.BufferCount <= 4, "sd.BufferCount <= 4");
    sd.OutputWindow = &window;
    d3d11shim::SetFrameSink({&WindowFrameBuffer, &ShowWindowFrame});
    sd.Windowed = !fullscreen && !hdrDisplay;
    sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    sd.Flags = hdrDisplay ? 0u : u32(DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);

    const u32 first = FirstRequestLevel(config.maxFeatureLevel);
    const D3D_FEATURE_LEVEL* levels = kRequestLevels + first;
    const UINT numLevels = UINT(std::size(kRequestLevels) - first);
    const UINT flags = config.debug ? UINT(D3D11_CREATE_DEVICE_DEBUG) : 0u;
    // Direct3D 11 rejects an explicit adapter combined with a hardware driver type, so UNKNOWN is
    // required whenever one is passed.
    const D3D_DRIVER_TYPE driverType = dxgiAdapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;

    GpuDeviceCreation c{};
    D3D_FEATURE_LEVEL level{};
    HRESULT hr = E_FAIL;
    // A failure here is not fatal: c.device stays null and the next route is tried. c.amd is set
    // only on success, so the AMD teardown is used only for a device the library made.
    if (gpu.m_amdExtensions.m_amd) {
        const AGSDX11DeviceCreationParams params = {dxgiAdapter, driverType, nullptr,           flags,
                                                    levels,      numLevels,  D3D11_SDK_VERSION, &sd};
        const AGSDX11ExtensionParams extensions = {u"Zindra", u"Mervane", 0xFFFFAD00u, 0x00400000u, 0, 0xFFFFFFFFu, 0};
        AGSDX11ReturnedParams returned{};
        if (agsDriverExtensionsDX11_CreateDevice(gpu.m_amdExtensions.m_amd, &params, &extensions, &returned) ==
            AGS_SUCCESS) {
            tqLogInfo("GpuInterface", "AMD AGS extensions initialized\n");
            c.device = returned.pDevice;
            c.immediate = returned.pImmediateContext;
            c.swapChain = returned.pSwapChain;
            c.amd = gpu.m_amdExtensions.m_amd;
            level = returned.FeatureLevel;
            hr = S_OK;
            // Mode 2 selects the full multi-GPU latency further down, overriding what the adapter
            // record said.
            if (returned.crossfireGPUCount > 1) multiGpuMode = 2;
        }
    }
    if (!c.device && gpu.m_nvapi) {
        NVAPI_DEVICE_FEATURE_LEVEL supported = NVAPI_DEVICE_FEATURE_LEVEL_NULL;
        if (NvAPI_D3D11_CreateDeviceAndSwapChain(dxgiAdapter, driverType, nullptr, flags, levels, numLevels,
                                                 D3D11_SDK_VERSION, &sd, &c.swapChain, &c.device, &level, &c.immediate,
                                                 &supported) == NVAPI_OK) {
            tqLogInfo("GpuInterface", "Nvidia NVAPI extensions initialized\n");
            hr = S_OK;
            NV_GET_CURRENT_SLI_STATE sli{};
            sli.version = NV_GET_CURRENT_SLI_STATE_VER1;
            // Alternate-frame rendering counts as active only when a group exists and the next
            // frame goes to a different GPU than the current one.
            if (NvAPI_D3D_GetCurrentSLIState(c.device, &sli) == NVAPI_OK && sli.numAFRGroups > 0 &&
                sli.currentAFRIndex != sli.nextFrameAFRIndex)
                multiGpuMode = 2;
        }
    }
    if (!c.device) {
        hr = D3D11CreateDeviceAndSwapChain(dxgiAdapter, driverType, nullptr, flags, levels, numLevels,
                                           D3D11_SDK_VERSION, &sd, &c.swapChain, &c.device, &level, &c.immediate);
    }
    // This reference came from SelectAdapter and is no longer needed once the creation calls are
    // over, whether or not they succeeded.
    if (dxgiAdapter) dxgiAdapter->Release();
    if (FAILED(hr) || !c.device || !c.swapChain || !c.immediate) {
        tqLogError("GpuInterface", "D3D11CreateDeviceAndSwapChain failed (%s), %dx%d\n", HResultText(hr), width,
                   height);
        // A partial result is a driver fault; nothing of it is kept.
        tqAssertMsg(!c.device && !c.swapChain && !c.immediate, "!device && !swapChain && !immediateContext");
        if (c.swapChain) c.swapChain->Release();
        if (c.device || c.immediate) DestroyKitDevice(c.amd, c.device, c.immediate);
        return nullptr;
    }

    ReadAdapter(scope, c.swapChain, &c);
    c.caps.featureLevel = ToGpuFeatureLevel(level);
    // The level is checked after creation because the request list runs down to 9_1 whatever the
    // minimum is, so the driver may settle on a level below it.
    if (c.caps.featureLevel < config.minFeatureLevel) {
        c.swapChain->Release();
        DestroyKitDevice(c.amd, c.device, c.immediate);
        tqLogError("GpuInterface", "The GPU does not meet the minimum requirements\n");
        return nullptr;
    }

    c.caps.flags = ReadFeatures(c.device);
    // The three extra bits depend on NVAPI accepting the device, and a device made through the AMD
    // library is never registered. The outcome is remembered in nvidiaRegistered.
    if (gpu.m_nvapi && !c.amd && NvAPI_D3D_RegisterDevice(c.device) == NVAPI_OK) {
        c.caps.flags |= GpuCapabilityFlags::depthBoundsTest | GpuCapabilityFlags::multiDrawIndirect |
                        GpuCapabilityFlags::uavOverlap;
        c.nvidiaRegistered = true;
    }
    // The limits fit the arrays in DeferredContexts: 7 graphics contexts within its 8 slots, and
    // one slot each for compute and copy.
    c.caps.deferredContexts = ClampContexts(
        config.numDeferredContexts, 7, "Requesting %d deferred contexts, but there is a hard-coded limit of %d.\n");
    c.caps.computeContexts = ClampContexts(config.numComputeContexts, 1,
                                           "Requesting %d compute contexts, but there is a hard-coded limit of %d.\n");
    c.caps.dmaContexts = ClampContexts(config.numCopyContexts, 1,
                                       "Requesting %d DMA contexts, but there is a hard-coded limit of %d.\n");
    c.caps.displayMode = hdrMode;
    c.caps.displayFormat = u32(displayFormat);

    switch (multiGpuMode) {
        case 0:
            c.latency = config.frameLatency;
            break;
        case 1:
            // Mode 1 takes the midpoint of the two latencies, rounded up: 1 and 2 give (1 + 2 + 1)
            // / 2 = 2.
            c.latency = (config.frameLatency + config.multiGpuFrameLatency + 1) / 2;
            break;
        default:
            c.latency = config.multiGpuFrameLatency;
            break;
    }
    c.displays = displays;
    c.adapter = selected;
    c.hdrMode = hdrMode;
    c.hdrDisplay = hdrDisplay;
    return scope.New<GpuDeviceD11>(scope, config, c);
}

// Expects the device, swap chain, its description, the capabilities and the immediate context to
// be in place already. The adapter and HDR display are kept as pointers, so their records must
// live as long as the device.
void GpuDeviceD11::FinishCreation(const GpuDeviceConfig& config, const GpuDeviceCreation& c) {
    m_latency = c.latency;
    m_displays = c.displays;
    m_adapter = c.adapter;
    m_hdrMode = c.hdrMode;
    m_hdrDisplay = c.hdrDisplay;
    m_amd = c.amd;
    m_nvidiaRegistered = c.nvidiaRegistered;
    for (u32 i = 0; i < 4; ++i) m_videoMemory[i] = c.videoMemory[i];
    m_adapterName = c.adapterName;

    if (config.debug) {
        // Either interface may be unavailable even in debug mode; the pointer then stays null, and
        // BeginShutdown tests for that.
        m_device->QueryInterface(IID_ID3D11Debug, reinterpret_cast<void**>(&m_debug));
        if (m_device->QueryInterface(IID_ID3D11InfoQueue, reinterpret_cast<void**>(&m_infoQueue)) == S_OK) {
            for (D3D11_MESSAGE_ID id : {350u, 351u, 353u}) m_infoQueue->SetBreakOnID(id, 1);
            for (D3D11_MESSAGE_ID id = 1; id <= 10; ++id) m_infoQueue->SetBreakOnID(id, 1);
            m_infoQueue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION, 1);
            m_infoQueue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, 1);
            // Messages the engine provokes on purpose.
            for (D3D11_MESSAGE_ID id : {354u, 361u, 0x2000F1u, 0x2000AAu}) m_infoQueue->SetBreakOnID(id, 0);
        }
    }

    // The chain was sized for frameLatency alone. With a frameLatency of 1 and a final latency of
    // 3 it has 2 buffers and needs 4. This must come before MakeBackBufferRecord, as ResizeBuffers
    // fails while references to the old buffers are held.
    if (m_swapDesc.BufferCount < m_latency + 1) {
        tqLogInfo("GpuDevice", "Creating extra swap-chain buffers for multi-GPU latency\n");
        const HRESULT hr =
            m_swapChain->ResizeBuffers(m_latency + 1, m_swapDesc.BufferDesc.Width, m_swapDesc.BufferDesc.Height,
                                       m_swapDesc.BufferDesc.Format, m_swapDesc.Flags);
        if (FAILED(hr)) tqLogError("GpuDevice", "ResizeBuffers failed (%s)\n", HResultText(hr));
        // Read back even after a failure, so m_swapDesc describes the chain as it really is.
        m_swapChain->GetDesc(&m_swapDesc);
    }

    MakeBackBufferRecord();

    BOOL fullscreen = 0;
    m_swapChain->GetFullscreenState(&fullscreen, nullptr);
    m_fullscreen = fullscreen != 0;
    // At creation the display is switched to HDR only if the swap chain is already full screen.
    if (m_fullscreen && m_hdrDisplay) m_hdrOutput = m_hdrDisplay->hdr.setHdrMode(m_hdrMode);

    // Contexts and GPU timing: built once, torn down by the destructor
    // before the kit's device goes.
    m_immediate.StartRecording();
    // Memory and construction are separate here, so EndShutdown must call the destructor itself
    // and then AlignedFree; plain delete would not match.
    m_deferred = new (AlignedMalloc(sizeof(DeferredContexts), alignof(DeferredContexts), memory_tags::kGX))
        DeferredContexts(*this, m_caps.deferredContexts, m_caps.dmaContexts, m_caps.computeContexts);
    m_events = new (AlignedMalloc(sizeof(GpuEventPool), alignof(GpuEventPool), memory_tags::kGX))
        GpuEventPool(*this, config.maxGpuEvents);
    // Built last because it takes the event pool by reference; EndShutdown destroys it first for
    // the same reason.
    m_profiler = new (AlignedMalloc(sizeof(FrameProfilerD11), alignof(FrameProfilerD11), memory_tags::kGX))
        FrameProfilerD11(*m_events, m_immediate);

    // Grey, alpha 0: what a missing texture shows.
    u32 texels[8 * 8];
    for (u32& t : texels) t = 0x007F7F7Fu;
    CreateTexture(&m_missing, {"Error/Missing"}, TextureFlags::GpuRead, 8, 8, 1, 1, TextureFormat::BGRA8, texels);
    CreateTexture(&m_missing2, {"Error/Missing2"}, TextureFlags::GpuRead, 8, 8, 1, 1, TextureFormat::BGRA8, texels);
    // Counts only the textures that were really made, 0 to 3, to match BeginShutdown, which skips
    // invalid ids and takes one off for each it frees.
    m_ownIds = u32(m_backBuffer.IsValid()) + u32(m_missing.IsValid()) + u32(m_missing2.IsValid());
}

// First half of the teardown. It has to run while the device still exists, since it frees textures
// and releases interfaces obtained from it.
void GpuDeviceD11::BeginShutdown() {
    m_shuttingDown = true;
    if (m_infoQueue) m_infoQueue->Release();
    if (m_debug) m_debug->Release();
    m_infoQueue = nullptr;
    m_debug = nullptr;
    for (TextureId* own : {&m_missing, &m_missing2, &m_backBuffer}) {
        if (!own->IsValid()) continue;
        // Freed at once: the queue may be too small for the device's own
        // releases on top of its callers'.
        FreeTexture(*own);
        *own = TextureId();
        --m_ownIds;
    }
}

// Second half of the teardown, running from the helpers inwards to the device. The null tests let
// it work when FinishCreation did not build the helpers.
void GpuDeviceD11::EndShutdown() {
    if (m_profiler) {
        m_profiler->~FrameProfilerD11();
        AlignedFree(m_profiler);
    }
    if (m_events) {
        m_events->~GpuEventPool();
        AlignedFree(m_events);
    }
    if (m_deferred) {
        m_deferred->~DeferredContexts();
        AlignedFree(m_deferred);
    }
    m_profiler = nullptr;
    m_events = nullptr;
    m_deferred = nullptr;
    DetachBackBuffer();
    // DXGI does not allow a swap chain to be released while full screen, so it is returned to
    // windowed mode first.
    m_swapChain->SetFullscreenState(0, nullptr);
    m_swapChain->Release();
    m_swapChain = nullptr;
    // Direct3D 11 destroys objects lazily: ClearState drops the references held by bindings, and
    // Flush lets the pending destruction happen before the device goes.
    m_immediate.context->ClearState();
    m_immediate.context->Flush();
    // Done whenever an HDR display was chosen, full screen or not, so the display is not left in
    // HDR mode.
    if (m_hdrDisplay) m_hdrOutput = m_hdrDisplay->hdr.setHdrMode(DisplayFlags::Sdr);
    if (m_amd) {
        // The library releases the context with the device.
        DestroyKitDevice(m_amd, m_device, m_immediate.context);
        // Nulled because the library has already released it; a further use or release would touch
        // a dead object.
        m_immediate.context = nullptr;
    } else {
        m_device->Release();
    }
    m_device = nullptr;
}

}  // namespace tavik::gx
