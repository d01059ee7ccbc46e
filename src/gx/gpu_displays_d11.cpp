// The adapter and display lists the device is created from, and the choice
// of the HDR display.
#include <cstring>

#include "gx/dxgi_text.h"
#include "gx/gpu_vendor_d11.h"
#include "tavik/core/log.h"
#include "tavik/core/string.h"

namespace tavik::gx {
namespace {

constexpr u32 kIntel = 0x8086;

// Packs both halves into one comparable number: HighPart 1 and LowPart 2 give 0x100000002.
u64 LuidValue(const LUID& luid) { return (u64(u32(luid.HighPart)) << 32) | luid.LowPart; }

}  // namespace

// Compares the whole value, so pass one flag at a time. A value that matches no case gives null,
// which callers must handle before printing.
const char* DisplayFlags::Name(u32 bit) {
    switch (bit) {
        case ContainsWindow:
            return "Contains Window";
        case Primary:
            return "Primary";
        case AttachedToDesktop:
            return "Attached to desktop";
        case NvidiaExtensions:
            return "Nvidia extensions";
        case AmdExtensions:
            return "AMD extensions";
        case Analog:
            return "Analog";
        case Tv:
            return "TV";
        case Freesync:
            return "Freesync";
        case Sdr:
            return "SDR";
        case SdrHdr:
            return "SDR-HDR";
        case Edr:
            return "EDR";
        case Hdr10_PQ:
            return "HDR10 BT.2020 PQ";
        case DolbyVision:
            return "DolbyVision";
        case Hdr10_scRGB:
            return "HDR10 scRGB";
        case Freesync2_scRGB:
            return "Freesync2";
        default:
            return nullptr;
    }
}

// Counts adapters and outputs first, allocates both arrays from scope at that size, then
// enumerates again to fill them. The results must not be used after scope ends. False is returned
// only when the DXGI factory can't be created, and both lists are then empty.
bool GetAdapterList(Scope& scope, GpuInterface& gpu, OsWindow& window, ArrayView<AdapterInfo>* adapters,
                    ArrayView<DisplayInfo>* displays) {
    *adapters = {};
    *displays = {};
    IDXGIFactory1* factory = nullptr;
    const HRESULT created = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
    if (created != S_OK) {
        tqLogError("GpuDevice", "CreateDXGIFactory1 failed (%s)\n", HResultText(created));
        return false;
    }
    // Null when the window lies on no monitor, which is why the ContainsWindow test below also
    // requires od.Monitor to be non-null.
    const HMONITOR windowMonitor = MonitorFromWindow(&window, MONITOR_DEFAULTTONULL);

    u32 numAdapters = 0, numOutputs = 0;
    IDXGIAdapter1* adapter = nullptr;
    for (; factory->EnumAdapters1(numAdapters, &adapter) == S_OK; ++numAdapters) {
        IDXGIOutput* output = nullptr;
        // Each successful enumeration call hands over a reference, so even a pass that only counts
        // must release it.
        for (UINT o = 0; adapter->EnumOutputs(o, &output) == S_OK; ++o, ++numOutputs) output->Release();
        adapter->Release();
    }
    AdapterInfo* adapterList = scope.New<AdapterInfo[]>(numAdapters);
    DisplayInfo* displayList = scope.New<DisplayInfo[]>(numOutputs);

    u32 filled = 0, filledOutputs = 0;
    // Hardware can change between the passes. The bound keeps a new adapter from overrunning the
    // array, and if one has gone, filled ends lower and the returned view is shorter.
    for (; filled < numAdapters && factory->EnumAdapters1(filled, &adapter) == S_OK; ++filled) {
        AdapterInfo& a = adapterList[filled];
        DXGI_ADAPTER_DESC1 desc{};
        if (adapter->GetDesc1(&desc) == S_OK) {
            a.vendorId = desc.VendorId;
            a.deviceId = desc.DeviceId;
            a.revision = desc.Revision;
            a.subSysId = desc.SubSysId;
            a.name = Utf16ToUtf8(scope, desc.Description);
            a.luid = LuidValue(desc.AdapterLuid);
            a.videoMemory = desc.DedicatedVideoMemory;
            a.systemMemory = desc.DedicatedSystemMemory;
            a.sharedMemory = desc.SharedSystemMemory;
            a.integrated = desc.VendorId == kIntel;
        } else {
            a.name = "";
        }
        // Outputs plugged in since the count are left out: the lists are full.
        u32 mine = 0;
        IDXGIOutput* output = nullptr;
        // Counts this adapter's share of the remaining slots: with 3 slots in all and 2 filled, an
        // adapter with two outputs gets mine = 1.
        for (UINT o = 0; filledOutputs + mine < numOutputs && adapter->EnumOutputs(o, &output) == S_OK; ++o) {
            output->Release();
            ++mine;
        }
        a.displays = scope.New<u32[]>(mine);
        for (UINT o = 0; a.numDisplays < mine && adapter->EnumOutputs(o, &output) == S_OK; ++o) {
            // Adapters store indices into the shared display list, not pointers. If the first
            // adapter has two outputs they are 0 and 1, and the second adapter's first output is
            // 2.
            const u32 index = filledOutputs++;
            a.displays[a.numDisplays++] = index;
            DisplayInfo& d = displayList[index];
            DXGI_OUTPUT_DESC od{};
            if (output->GetDesc(&od) == S_OK) {
                d.deviceName = Utf16ToUtf8(scope, od.DeviceName);
                d.monitor = od.Monitor;
                d.left = s32(od.DesktopCoordinates.left);
                d.top = s32(od.DesktopCoordinates.top);
                d.right = s32(od.DesktopCoordinates.right);
                d.bottom = s32(od.DesktopCoordinates.bottom);
                d.flags = DisplayFlags::Sdr | (od.AttachedToDesktop ? u32(DisplayFlags::AttachedToDesktop) : 0u) |
                          (od.Monitor && od.Monitor == windowMonitor ? u32(DisplayFlags::ContainsWindow) : 0u);
            } else {
                // The strcmp below reads every deviceName, so a failed query still needs a string.
                d.deviceName = "";
                d.flags = DisplayFlags::Sdr;
            }
            d.friendlyName = "";
            output->Release();
        }
        adapter->Release();
    }
    factory->Release();
    *adapters = ArrayView<AdapterInfo>(adapterList, filled);
    *displays = ArrayView<DisplayInfo>(displayList, filledOutputs);

    DISPLAY_DEVICEA device{};
    device.cb = sizeof(device);
    // DXGI doesn't give the primary flag or the monitor's readable name, so GDI's devices are
    // matched to the outputs by device name. The inner call, given that name, returns the first
    // monitor attached to it.
    for (UINT i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
        for (DisplayInfo& d : *displays) {
            if (std::strcmp(d.deviceName, device.DeviceName) != 0) continue;
            if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) d.flags |= DisplayFlags::Primary;
            DISPLAY_DEVICEA monitor{};
            monitor.cb = sizeof(monitor);
            if (EnumDisplayDevicesA(device.DeviceName, 0, &monitor, 0) && monitor.DeviceString[0])
                d.friendlyName = ScopeStrDup(scope, monitor.DeviceString);
        }
        // EnumDisplayDevicesA requires cb to be set on every call, so it is restored after the
        // clearing.
        device = {};
        device.cb = sizeof(device);
    }

    auto& self = static_cast<GpuInterfaceD11&>(gpu);
    // The vendor steps work on the finished lists, so they must follow the assignment of both
    // views.
    if (self.m_nvapi) AddNvidiaInfo(*adapters, *displays);
    if (self.m_amdExtensions.m_amd)
        AddAmdInfo(scope, self.m_amdExtensions.m_amd, self.m_amdExtensions.m_info, *adapters, *displays);
    return true;
}

// Picks the display for HDR output and writes the mode and format to use. With hdr 0 the answer is
// SDR and null; 1 accepts only the window's display on this adapter; 2 falls back on other
// displays; 3 asks for scRGB even when no display was taken.
DisplayInfo* GetHdrCapability(u32 hdr, ArrayView<DisplayInfo> displays, const AdapterInfo& adapter, u32* mode,
                              u32* format) {
    // Codes of this function's format result, not DXGI numbers: DXGI's 16-bit float RGBA format is
    // 10.
    constexpr u32 kRGBA8 = 0, kRGBA16F = 16;
    *mode = DisplayFlags::Sdr;
    *format = kRGBA8;
    if (hdr == 0) return nullptr;
    const u32 candidates = hdr == 1 ? 0x6000u : 0x6600u;
    DisplayInfo* taken = nullptr;
    DisplayInfo* best = nullptr;
    // The window's display wins at once if it has a candidate bit. Otherwise best keeps the
    // largest masked value, so 0x4000 beats 0x2600 and a tie keeps the earlier display; only hdr 2
    // goes on to use it.
    for (u32 i = 0; i < adapter.numDisplays && !taken; ++i) {
        if (adapter.displays[i] >= displays.Size()) continue;
        DisplayInfo& d = displays[adapter.displays[i]];
        const u32 masked = d.flags & candidates;
        if ((d.flags & DisplayFlags::ContainsWindow) && masked)
            taken = &d;
        else if (masked && (!best || masked > (best->flags & candidates)))
            best = &d;
    }
    if (!taken && hdr == 2) {
        taken = best;
        if (!taken) {
            // Last resort: displays of all adapters, judged by the wider kHdrModes mask. One taken
            // here may have no candidate bit, and the chain below then drops it.
            for (DisplayInfo& d : displays)
                if ((d.flags & DisplayFlags::kHdrModes) &&
                    (!taken || (d.flags & DisplayFlags::kHdrModes) > (taken->flags & DisplayFlags::kHdrModes)))
                    taken = &d;
        }
    }
    if (taken) {
        tqAssertMsg(bool(taken->hdr.setHdrMode), "hdrDisplay->hdr.setHdrMode");
        // The order of these tests sets the priority when several bits are present, whatever their
        // numeric values.
        const u32 bits = taken->flags & candidates;
        if (bits & DisplayFlags::Freesync2_scRGB) {
            *mode = DisplayFlags::Freesync2_scRGB, *format = kRGBA16F;
        } else if (bits & DisplayFlags::Hdr10_scRGB) {
            *mode = DisplayFlags::Hdr10_scRGB, *format = kRGBA16F;
        } else if (bits & DisplayFlags::Edr) {
            *mode = DisplayFlags::Edr, *format = kRGBA16F;
        } else if (bits & DisplayFlags::SdrHdr) {
            *mode = DisplayFlags::SdrHdr, *format = kRGBA16F;
        } else {
            taken = nullptr;  // HDR10 PQ or Dolby Vision only: never a candidate
        }
    }
    if (taken) return taken;
    // Null doesn't imply SDR: for hdr 3 the mode is still scRGB with the float format, so callers
    // must read *mode as well as the pointer.
    if (hdr == 3) {
        *mode = DisplayFlags::Hdr10_scRGB;
        *format = kRGBA16F;
    } else {
        *mode = DisplayFlags::Sdr;
        *format = kRGBA8;
    }
    return nullptr;
}

}  // namespace tavik::gx
