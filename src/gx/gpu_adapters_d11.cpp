/*
 * Lists the machine's DXGI adapters and displays, chooses the adapter a device is created on, and
 * chooses a display and mode for HDR output. GetAdapterList builds two arrays in the caller's
 * scope, and an adapter names its displays by index into the second, so the two must be kept
 * together and in order. GetHdrCapability works on that pair and follows the same indices.
 * SelectAdapter does not use the lists: it enumerates again and returns a live COM pointer.
 * Enumerated DXGI objects arrive with a reference, so the loops release them before moving on.
 */
#include <cstring>
#include <iterator>

#include "gx/dxgi_common.h"
#include "gx/dxgi_text.h"
#include "gx/gpu_device_d11.h"
#include "gx/gpu_interface_d11.h"
#include "gx/gpu_vendor_d11.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/string.h"

namespace tavik::gx {
namespace {

// HighPart is signed, so it goes through u32 first; a negative value would otherwise be
// sign-extended while widening. High 1 and low 2 give 0x100000002.
u64 LuidValue(const LUID& luid) { return (u64(u32(luid.HighPart)) << 32) | luid.LowPart; }

// n is both the index to ask for and the count so far, so the first index that fails is the number
// of outputs.
u32 CountOutputs(IDXGIAdapter1* adapter) {
    u32 n = 0;
    IDXGIOutput* output = nullptr;
    while (adapter->EnumOutputs(n, &output) == S_OK) {
        output->Release();
        ++n;
    }
    return n;
}

// A null monitor matches nothing. The result is kept in found instead of being returned from
// inside the loop, so the matching output is released too.
bool HasOutputOn(IDXGIAdapter1* adapter, HMONITOR monitor) {
    if (!monitor) return false;
    bool found = false;
    IDXGIOutput* output = nullptr;
    for (UINT i = 0; !found && adapter->EnumOutputs(i, &output) == S_OK; ++i) {
        DXGI_OUTPUT_DESC desc{};
        found = output->GetDesc(&desc) == S_OK && desc.Monitor == monitor;
        output->Release();
    }
    return found;
}

}  // namespace

// The downcast is unchecked: the device must be a GpuDeviceD11, here and in GetDisplayInfos.
const AdapterInfo* GetAdapterInfo(const GpuDevice& device) {
    return static_cast<const GpuDeviceD11&>(device).m_adapter;
}

ArrayView<const DisplayInfo> GetDisplayInfos(const GpuDevice& device) {
    const ArrayView<DisplayInfo> displays = static_cast<const GpuDeviceD11&>(device).m_displays;
    return {displays.Begin(), displays.Size()};
}

// Compares the whole value with the listed flags, so pass one flag at a time; a value not in the
// list gives null, which callers must handle.
const char* DisplayFlagText(u32 bit) {
    switch (bit) {
#define TQ_DISPLAY_FLAG_TEXT(name, value, text) \
    case value:                                 \
        return text;
        TQ_DISPLAY_FLAGS(TQ_DISPLAY_FLAG_TEXT)
#undef TQ_DISPLAY_FLAG_TEXT
        default:
            return nullptr;
    }
}

// Clears both results first, so a failed factory leaves empty lists. The arrays and the names in
// them belong to the scope and must not be used after it ends.
HRESULT GetAdapterList(Scope& scope, const GpuInterface& gpu, const OsWindow& window, ArrayView<AdapterInfo>* adapters,
                       ArrayView<DisplayInfo>* displays) {
    *adapters = {};
    *displays = {};
    IDXGIFactory1* factory = nullptr;
    const HRESULT created = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
    if (created != S_OK) {
        tqLogError("GpuDevice", "CreateDXGIFactory1 failed (%s)\n", HResultText(created));
        return created;
    }
    // MONITOR_DEFAULTTONULL gives null for a window that touches no monitor; no display is then
    // marked as containing the window.
    const HMONITOR windowMonitor = MonitorFromWindow(const_cast<OsWindow*>(&window), MONITOR_DEFAULTTONULL);

    // Counted first; the lists are sized by these counts, and the second pass
    // stops at them even when a display is plugged in meanwhile.
    u32 adapterCount = 0, outputCount = 0;
    IDXGIAdapter1* adapter = nullptr;
    for (; factory->EnumAdapters1(adapterCount, &adapter) == S_OK; ++adapterCount) {
        outputCount += CountOutputs(adapter);
        adapter->Release();
    }
    AdapterInfo* a = scope.Alloc<AdapterInfo>(adapterCount);
    DisplayInfo* d = scope.Alloc<DisplayInfo>(outputCount);
    // An adapter whose description cannot be read keeps these zeros for its ids and memory sizes,
    // and stays in the list so that indices still match DXGI's.
    if (adapterCount) std::memset(static_cast<void*>(a), 0, sizeof(AdapterInfo) * adapterCount);
    if (outputCount) std::memset(static_cast<void*>(d), 0, sizeof(DisplayInfo) * outputCount);
    // One pool serves all adapters, and each gets a consecutive slice of it. If the first adapter
    // has 2 displays, its slice is entries 0 and 1 and the next adapter's starts at entry 2.
    u32* indices = scope.Alloc<u32>(outputCount);

    u32 numAdapters = 0, numDisplays = 0;
    for (; numAdapters < adapterCount && factory->EnumAdapters1(numAdapters, &adapter) == S_OK; ++numAdapters) {
        AdapterInfo& info = a[numAdapters];
        DXGI_ADAPTER_DESC1 desc{};
        if (adapter->GetDesc1(&desc) == S_OK) {
            info.vendorId = desc.VendorId;
            info.deviceId = desc.DeviceId;
            info.revision = desc.Revision;
            info.subSysId = desc.SubSysId;
            info.name = Utf16ToUtf8(scope, desc.Description, std::size(desc.Description));
            info.luid = LuidValue(desc.AdapterLuid);
            info.videoMemory = desc.DedicatedVideoMemory;
            info.systemMemory = desc.DedicatedSystemMemory;
            info.sharedMemory = desc.SharedSystemMemory;
            // A software rasteriser has the budget of the smallest
            // integrated part: it takes the same low-power frame.
            info.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
            // Software adapters count as integrated whatever their vendor id is.
            info.integrated = desc.VendorId == kIntel || info.software;
        } else {
            info.name = "";
        }
        u32* first = indices + numDisplays;
        u32 own = 0;
        IDXGIOutput* output = nullptr;
        for (u32 j = 0; adapter->EnumOutputs(j, &output) == S_OK; ++j) {
            // An output that appeared after the first pass may not fit in the arrays. It is still
            // released below, and the loop then stops for this adapter.
            const bool room = tqVerifyMsg(numDisplays < outputCount, "outputIdx < outputCount");
            if (room) {
                DisplayInfo& display = d[numDisplays];
                DXGI_OUTPUT_DESC out{};
                display.friendlyName = "";
                display.flags = DisplayFlags::Sdr;
                if (output->GetDesc(&out) == S_OK) {
                    display.deviceName = Utf16ToUtf8(scope, out.DeviceName, std::size(out.DeviceName));
                    display.monitor = out.Monitor;
                    display.left = s32(out.DesktopCoordinates.left);
                    display.top = s32(out.DesktopCoordinates.top);
                    display.right = s32(out.DesktopCoordinates.right);
                    display.bottom = s32(out.DesktopCoordinates.bottom);
                    if (out.AttachedToDesktop) display.flags |= DisplayFlags::AttachedToDesktop;
                    if (windowMonitor && out.Monitor == windowMonitor) display.flags |= DisplayFlags::ContainsWindow;
                } else {
                    display.deviceName = "";
                }
                // The pool and the display array grow in step, which is what keeps the slices
                // consecutive. The count rises for an output without a readable description too,
                // as its entry exists with an empty device name.
                first[own++] = numDisplays++;
            }
            output->Release();
            if (!room) break;
        }
        info.displays = ArrayView<u32>(first, own);
        adapter->Release();
    }
    factory->Release();

    // DXGI gives neither the primary flag nor the monitor's readable name, so both are fetched
    // from the Windows display devices and matched by device name. The comparison needs a non-null
    // deviceName, which both branches above ensure.
    for (u32 i = 0;; ++i) {
        DISPLAY_DEVICEA device{};
        // Windows requires cb to hold the structure's size before the call; the same goes for the
        // monitor query below.
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesA(nullptr, i, &device, 0)) break;
        for (u32 k = 0; k < numDisplays; ++k) {
            DisplayInfo& display = d[k];
            if (std::strcmp(display.deviceName, device.DeviceName) != 0) continue;
            if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) display.flags |= DisplayFlags::Primary;
            DISPLAY_DEVICEA monitor{};
            monitor.cb = sizeof(monitor);
            // Called with a device name, the function describes the monitor attached to it. If
            // there is none, friendlyName keeps the empty string set earlier.
            if (EnumDisplayDevicesA(device.DeviceName, 0, &monitor, 0) && monitor.DeviceString[0])
                display.friendlyName = ScopeStrDup(scope, monitor.DeviceString);
        }
    }
    *adapters = ArrayView<AdapterInfo>(a, numAdapters);
    *displays = ArrayView<DisplayInfo>(d, numDisplays);

    const auto& vendors = static_cast<const GpuInterfaceD11&>(gpu);
    // The vendor calls take the finished lists, so they must come after both views are set.
    if (vendors.m_nvapi) AddNvidiaInfo(*adapters, *displays);
    if (vendors.m_amdExtensions.m_amd)
        AddAmdInfo(scope, vendors.m_amdExtensions.m_amd, vendors.m_amdExtensions.m_info, *adapters, *displays);
    return S_OK;
}

// Returns the display to switch to HDR, with its mode and format, or null. The window's own
// display wins if it has a candidate bit; hdr 2 may also settle for another display. Null normally
// goes with Sdr and RGBA8, but hdr 3 can return null together with an HDR mode, so callers must
// read mode as well as the pointer.
DisplayInfo* GetHdrCapability(u32 hdr, ArrayView<DisplayInfo> displays, const AdapterInfo& adapter,
                              DisplayFlags::HdrMode* mode, TextureFormat* format) {
    *mode = DisplayFlags::Sdr;
    *format = TextureFormat::RGBA8;
    if (hdr == 0) return nullptr;
    // hdr 1 accepts just the bits 0x4000 and 0x2000; higher values also accept 0x400 and 0x200.
    const u32 candidates = hdr == 1 ? 0x6000u : 0x6600u;
    DisplayInfo* taken = nullptr;
    DisplayInfo* remembered = nullptr;
    u32 best = 0;
    for (u32 index : adapter.displays) {
        if (!tqVerifyMsg(index < displays.Size(), "index < displays.Size()")) continue;
        DisplayInfo& d = displays[index];
        const u32 bits = d.flags & candidates;
        if ((d.flags & DisplayFlags::ContainsWindow) && bits) {
            taken = &d;
            break;
        }
        // The masks are compared as plain numbers, so the highest bit decides: 0x4000 beats 0x2600
        // although the latter has more bits set. On a tie the earlier display stays.
        if (bits > best) {
            best = bits;
            remembered = &d;
        }
    }
    if (!taken && hdr == 2) {
        taken = remembered;
        // Searches every adapter's displays, but only when this adapter offered none. It tests the
        // wider kHdrMask, so the display found may have no candidate bit and fall through the mode
        // loop below.
        for (u32 i = 0, most = 0; !remembered && i < displays.Size(); ++i) {
            const u32 bits = displays[i].flags & DisplayFlags::kHdrMask;
            if (bits > most) {  // first on ties
                most = bits;
                taken = &displays[i];
            }
        }
    }
    if (taken) {
        tqAssertMsg(bool(taken->hdr.setHdrMode), "hdrDisplay->hdr.setHdrMode");
        const u32 bits = taken->flags & candidates;
        // Runs from the highest bit down and takes the first that is present: 0x2400 gives mode
        // 0x2000.
        for (u32 bit : {0x4000u, 0x2000u, 0x400u, 0x200u}) {
            if (bits & bit) {
                *mode = bit;
                *format = TextureFormat::RGBA16F;
                return taken;
            }
        }
        // A display taken for its other HDR bits has no mode this device can use.
    }
    // Reached when no display gave a usable mode. hdr 3 sets the HDR mode and format regardless,
    // still without a display.
    if (hdr == 3) {
        *mode = DisplayFlags::Hdr10_scRGB;
        *format = TextureFormat::RGBA16F;
    }
    return nullptr;
}

// Tries the configured LUID, then the configured index, then a choice by vendor. The returned
// adapter carries a reference that the caller must release. On failure the result is null and
// index stays -1.
IDXGIAdapter1* SelectAdapter(const OsWindow* window, const GpuDeviceConfig& config, s32* index) {
    *index = -1;
    IDXGIFactory1* factory = nullptr;
    const HRESULT created = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
    if (created != S_OK) {
        tqLogError("GpuDevice", "CreateDXGIFactory1 failed (%s)\n", HResultText(created));
        return nullptr;
    }
    s32 use = -1;
    // A LUID that matches no adapter is not an error; the search goes on with adapterIndex.
    if (config.adapterLuid) {
        IDXGIAdapter1* adapter = nullptr;
        for (UINT i = 0; use < 0 && factory->EnumAdapters1(i, &adapter) == S_OK; ++i) {
            DXGI_ADAPTER_DESC1 desc{};
            if (adapter->GetDesc1(&desc) == S_OK && LuidValue(desc.AdapterLuid) == *config.adapterLuid) use = s32(i);
            adapter->Release();
        }
    }
    if (use < 0 && config.adapterIndex >= 0) {
        IDXGIAdapter1* adapter = nullptr;
        // The adapter is fetched here just to learn whether it exists, so it is released at once
        // and enumerated again at the end.
        if (factory->EnumAdapters1(UINT(config.adapterIndex), &adapter) == S_OK) {
            adapter->Release();
            use = config.adapterIndex;
        } else {
            tqLogWarn("GpuDevice", "Adapter %d is not present; choosing one\n", config.adapterIndex);
        }
    }
    if (use < 0) {
        // MONITOR_DEFAULTTOPRIMARY falls back to the primary monitor when the window is on none,
        // unlike the lookup in GetAdapterList.
        const HMONITOR monitor = MonitorFromWindow(const_cast<OsWindow*>(window), MONITOR_DEFAULTTOPRIMARY);
        s32 intel = -1, nvidia = -1, amd = -1, monitorAdapter = -1;
        IDXGIAdapter1* adapter = nullptr;
        for (UINT i = 0; factory->EnumAdapters1(i, &adapter) == S_OK; ++i) {
            DXGI_ADAPTER_DESC1 desc{};
            char name[128];
            if (adapter->GetDesc1(&desc) == S_OK) {
                Utf16ToUtf8(desc.Description, name, sizeof(name), std::size(desc.Description));
                // The vendor id decides first, and the name is searched only for ids that match
                // none of the three. Later adapters overwrite earlier ones: with NVIDIA parts at 0
                // and 2, nvidia ends as 2.
                if (desc.VendorId == kIntel)
                    intel = s32(i);
                else if (desc.VendorId == kNvidia)
                    nvidia = s32(i);
                else if (desc.VendorId == kAmd)
                    amd = s32(i);
                else if (std::strstr(name, "Intel"))
                    intel = s32(i);
                else if (std::strstr(name, "NVIDIA"))
                    nvidia = s32(i);
                else if (std::strstr(name, "AMD"))
                    amd = s32(i);
                // The basic render driver may list the display too; it is never the one to use.
                if (!std::strstr(name, "Microsoft") && HasOutputOn(adapter, monitor)) monitorAdapter = s32(i);
            }
            adapter->Release();
        }
        // Vendor rank comes before the window's monitor: with Intel at 0 driving the display and
        // AMD at 1, the result is 1. The monitor's adapter counts only when no vendor was
        // recognised, and index 0 is the last resort.
        use = nvidia >= 0 ? nvidia : amd >= 0 ? amd : intel >= 0 ? intel : monitorAdapter >= 0 ? monitorAdapter : 0;
    }
    IDXGIAdapter1* chosen = nullptr;
    // This reference is kept for the caller. It also catches a machine without adapters, where the
    // fallback index 0 cannot be enumerated.
    if (use >= 0 && factory->EnumAdapters1(UINT(use), &chosen) == S_OK) {
        DXGI_ADAPTER_DESC1 desc{};
        char name[128] = {};
        if (chosen->GetDesc1(&desc) == S_OK)
            Utf16ToUtf8(desc.Description, name, sizeof(name), std::size(desc.Description));
        tqLogInfo("GpuDevice", "Selected GPU: %s %04x %04x %04x %04x\n", name, desc.VendorId, desc.DeviceId,
                  desc.Revision, desc.SubSysId);
        *index = use;
    } else {
        tqLogWarn("GpuDevice", "No adapter %d on this machine\n", use);
    }
    // The chosen adapter holds its own reference and outlives the factory.
    factory->Release();
    return chosen;
}

}  // namespace tavik::gx
