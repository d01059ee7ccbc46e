#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/log.h"
#include "tavik/gx/gpu_adapters.h"

namespace tavik::gx {
namespace {

constexpr UINT kIntel = 0x8086, kNvidia = 0x10DE, kAmd = 0x1002;

// The description as UTF-8; the kit's text is UTF-16.
void Narrow(const WCHAR* in, char* out, u32 capacity) {
    u32 n = 0;
    for (; n + 1 < capacity && in[n]; ++n) out[n] = in[n] < 0x80 ? char(in[n]) : '?';
    out[n] = 0;
}

u64 LuidValue(const LUID& luid) { return (u64(u32(luid.HighPart)) << 32) | luid.LowPart; }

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

IDXGIAdapter1* SelectAdapter(const GpuDeviceConfig& config, s32* index) {
    *index = -1;
    IDXGIFactory1* factory = nullptr;
    const HRESULT created = CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory));
    if (created != S_OK) {
        tqLogError("GpuDevice", "CreateDXGIFactory1 failed (%s)\n", HResultText(created));
        return nullptr;
    }
    s32 use = -1;
    if (config.adapterId) {
        IDXGIAdapter1* adapter = nullptr;
        for (UINT i = 0; use < 0 && factory->EnumAdapters1(i, &adapter) == S_OK; ++i) {
            DXGI_ADAPTER_DESC1 desc{};
            if (adapter->GetDesc1(&desc) == S_OK && LuidValue(desc.AdapterLuid) == config.adapterId) use = s32(i);
            adapter->Release();
        }
    }
    if (use < 0 && config.adapterIndex >= 0) {
        IDXGIAdapter1* adapter = nullptr;
        if (factory->EnumAdapters1(UINT(config.adapterIndex), &adapter) == S_OK) {
            adapter->Release();
            use = config.adapterIndex;
        } else {
            tqLogWarn("GpuDevice", "Adapter %d is not present; choosing one\n", config.adapterIndex);
        }
    }
    if (use < 0) {
        const HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
        s32 intel = -1, nvidia = -1, amd = -1, monitorAdapter = -1;
        IDXGIAdapter1* adapter = nullptr;
        for (UINT i = 0; factory->EnumAdapters1(i, &adapter) == S_OK; ++i) {
            DXGI_ADAPTER_DESC1 desc{};
            char name[128];
            if (adapter->GetDesc1(&desc) == S_OK) {
                Narrow(desc.Description, name, sizeof(name));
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
        use = nvidia >= 0 ? nvidia : amd >= 0 ? amd : intel >= 0 ? intel : monitorAdapter >= 0 ? monitorAdapter : 0;
    }
    IDXGIAdapter1* chosen = nullptr;
    if (use >= 0 && factory->EnumAdapters1(UINT(use), &chosen) == S_OK) {
        DXGI_ADAPTER_DESC1 desc{};
        char name[128] = {};
        if (chosen->GetDesc1(&desc) == S_OK) Narrow(desc.Description, name, sizeof(name));
        tqLogInfo("GpuDevice", "Selected GPU: %s %04x %04x %04x %04x\n", name, desc.VendorId, desc.DeviceId,
                  desc.Revision, desc.SubSysId);
        *index = use;
    } else {
        tqLogWarn("GpuDevice", "No adapter %d on this machine\n", use);
    }
    factory->Release();
    return chosen;
}

s32 SelectAdapterIndex(const GpuDeviceConfig& config) {
    s32 index = -1;
    if (IDXGIAdapter1* adapter = SelectAdapter(config, &index)) adapter->Release();
    return index;
}

}  // namespace tavik::gx
