// The stand-in's adapters and displays, read from one replaceable machine.
#include <cstring>
#include <mutex>
#include <new>

#include "d3d11/d3d11.h"

namespace d3d11shim {
namespace {

struct State {
    std::mutex lock;
    Machine machine = DefaultMachine();
    std::vector<std::pair<std::string, HRESULT>> failures;
    std::vector<std::string> journal;
};

State& GetState() {
    static State* state = new State;  // outlives objects released at exit
    return *state;
}

void CopyWide(WCHAR* out, std::size_t capacity, const std::string& text) {
    std::size_t i = 0;
    for (; i + 1 < capacity && i < text.size(); ++i) out[i] = WCHAR(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

void CopyText(char* out, std::size_t capacity, const std::string& text) {
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// A display's monitor handle: its global index + 1, never null.
HMONITOR MonitorHandle(int globalIndex) { return reinterpret_cast<HMONITOR>(std::uintptr_t(globalIndex) + 1); }

class OutputImpl final : public IDXGIOutput {
public:
    OutputImpl(const Display& d, int global) : display(d), globalIndex(global) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIOutput, nullptr};
        return ids;
    }
    Display display;
    int globalIndex;
};

class AdapterImpl final : public IDXGIAdapter3 {
public:
    AdapterImpl(const Adapter& a, int first, int i) : adapter(a), firstDisplay(first), index(i) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIAdapter1, nullptr};
        static const REFIID ids14[] = {IID_IUnknown, IID_IDXGIAdapter1, IID_IDXGIAdapter3, nullptr};
        return adapter.features.dxgi14 ? ids14 : ids;
    }
    Adapter adapter;
    int firstDisplay;  // global index of its first display
    int index;         // in the machine
};

class FactoryImpl final : public IDXGIFactory1 {
public:
    explicit FactoryImpl(Machine m) : machine(std::move(m)) {}
    const REFIID* Interfaces() const override {
        static const REFIID ids[] = {IID_IUnknown, IID_IDXGIFactory1, nullptr};
        return ids;
    }
    Machine machine;  // as it was when the factory was made
};

}  // namespace

Machine DefaultMachine() {
    Machine m;
    Adapter a{"Stand-in GPU", 0x1414, 0x008c, {1, 0}, 2048ull << 20, D3D_FEATURE_LEVEL_11_1, {}};
    a.displays.push_back({"\\\\.\\DISPLAY1", "Stand-in display", {0, 0, 1920, 1080}, true});
    m.adapters.push_back(a);
    return m;
}

void SetMachine(const Machine& machine) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.machine = machine;
}

Machine GetMachine() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.machine;
}

void FailNext(const char* call, HRESULT hr) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.failures.emplace_back(call, hr);
}

std::vector<std::string> Journal() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.journal;
}

void ClearJournal() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.journal.clear();
    s.failures.clear();
}

namespace detail {
HRESULT Call(const char* name) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.journal.emplace_back(name);
    for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
        if (it->first == name) {
            const HRESULT hr = it->second;
            s.failures.erase(it);
            return hr;
        }
    }
    return S_OK;
}
}  // namespace detail

}  // namespace d3d11shim

using d3d11shim::detail::Call;

const char IID_IUnknown[] = "IUnknown";
const char IID_IDXGIFactory1[] = "IDXGIFactory1";
const char IID_IDXGIAdapter1[] = "IDXGIAdapter1";
const char IID_IDXGIOutput[] = "IDXGIOutput";
const char IID_IDXGIAdapter3[] = "IDXGIAdapter3";
const char IID_IDXGIDevice[] = "IDXGIDevice";

const REFIID* IUnknown::Interfaces() const {
    static const REFIID ids[] = {IID_IUnknown, nullptr};
    return ids;
}

HRESULT IUnknown::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const REFIID* id = Interfaces(); *id; ++id) {
        if (std::strcmp(*id, iid ? iid : "") == 0) {
            AddRef();
            *object = this;
            return S_OK;
        }
    }
    if (IUnknown* other = TearOff(iid ? iid : "")) {
        *object = other;
        return S_OK;
    }
    return E_NOINTERFACE;
}

IUnknown* IUnknown::TearOff(REFIID) { return nullptr; }

HRESULT CreateDXGIFactory1(REFIID iid, void** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    if (HRESULT hr = Call("CreateDXGIFactory1")) return hr;
    auto* f = new (std::nothrow) d3d11shim::FactoryImpl(d3d11shim::GetMachine());
    if (!f) return E_OUTOFMEMORY;
    const HRESULT hr = f->QueryInterface(iid, factory);
    f->Release();
    return hr;
}

HRESULT IDXGIFactory1::EnumAdapters1(UINT adapter, IDXGIAdapter1** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (HRESULT hr = Call("EnumAdapters1")) return hr;
    const auto& m = static_cast<d3d11shim::FactoryImpl*>(this)->machine;
    if (adapter >= m.adapters.size()) return DXGI_ERROR_NOT_FOUND;
    int first = 0;
    for (UINT i = 0; i < adapter; ++i) first += int(m.adapters[i].displays.size());
    *out = new (std::nothrow) d3d11shim::AdapterImpl(m.adapters[adapter], first, int(adapter));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT IDXGIAdapter3::QueryVideoMemoryInfo(UINT nodeIndex, DXGI_MEMORY_SEGMENT_GROUP group,
                                            DXGI_QUERY_VIDEO_MEMORY_INFO* info) {
    if (!info || nodeIndex != 0 || group > DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL) return E_INVALIDARG;
    if (HRESULT hr = Call("QueryVideoMemoryInfo")) return hr;
    const auto& a = static_cast<const d3d11shim::AdapterImpl*>(this)->adapter;
    *info = {};
    if (group == DXGI_MEMORY_SEGMENT_GROUP_LOCAL) {
        info->Budget = a.videoMemory / 8 * 7;
        info->AvailableForReservation = a.videoMemory / 2;
    }
    return S_OK;
}

namespace d3d11shim::detail {

bool AdapterRecord(const IDXGIAdapter1* adapter, Adapter* record, int* index) {
    const auto* impl = dynamic_cast<const AdapterImpl*>(adapter);
    if (!impl) return false;
    if (record) *record = impl->adapter;
    if (index) *index = impl->index;
    return true;
}

IDXGIAdapter1* NewAdapter(int index) {
    const Machine m = GetMachine();
    if (index < 0 || std::size_t(index) >= m.adapters.size()) return nullptr;
    int first = 0;
    for (int i = 0; i < index; ++i) first += int(m.adapters[std::size_t(i)].displays.size());
    return new (std::nothrow) AdapterImpl(m.adapters[std::size_t(index)], first, index);
}

}  // namespace d3d11shim::detail

HRESULT IDXGIAdapter1::GetDesc1(DXGI_ADAPTER_DESC1* desc) const {
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = Call("GetDesc1")) return hr;
    const auto& a = static_cast<const d3d11shim::AdapterImpl*>(this)->adapter;
    *desc = {};
    d3d11shim::CopyWide(desc->Description, 128, a.description);
    desc->VendorId = a.vendorId;
    desc->DeviceId = a.deviceId;
    desc->DedicatedVideoMemory = a.videoMemory;
    desc->AdapterLuid = a.luid;
    return S_OK;
}

HRESULT IDXGIAdapter1::EnumOutputs(UINT output, IDXGIOutput** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (HRESULT hr = Call("EnumOutputs")) return hr;
    const auto* self = static_cast<d3d11shim::AdapterImpl*>(this);
    if (output >= self->adapter.displays.size()) return DXGI_ERROR_NOT_FOUND;
    *out = new (std::nothrow) d3d11shim::OutputImpl(self->adapter.displays[output], self->firstDisplay + int(output));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT IDXGIOutput::GetDesc(DXGI_OUTPUT_DESC* desc) const {
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = Call("GetDesc")) return hr;
    const auto* self = static_cast<const d3d11shim::OutputImpl*>(this);
    *desc = {};
    d3d11shim::CopyWide(desc->DeviceName, 32, self->display.name);
    desc->DesktopCoordinates = self->display.desktop;
    desc->AttachedToDesktop = 1;
    desc->Monitor = d3d11shim::MonitorHandle(self->globalIndex);
    return S_OK;
}

HMONITOR MonitorFromWindow(void*, UINT flags) {
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    int total = 0, primary = -1;
    for (const auto& a : m.adapters) {
        for (const auto& d : a.displays) {
            if (d.primary && primary < 0) primary = total;
            ++total;
        }
    }
    if (m.windowDisplay >= 0 && m.windowDisplay < total) return d3d11shim::MonitorHandle(m.windowDisplay);
    if (flags == MONITOR_DEFAULTTONULL || total == 0) return nullptr;
    return d3d11shim::MonitorHandle(primary >= 0 ? primary : 0);
}

BOOL EnumDisplayDevicesA(const char* device, UINT index, DISPLAY_DEVICEA* out, UINT) {
    if (!out) return 0;
    const d3d11shim::Machine m = d3d11shim::GetMachine();
    std::vector<const d3d11shim::Display*> all;
    for (const auto& a : m.adapters)
        for (const auto& d : a.displays) all.push_back(&d);
    const d3d11shim::Display* found = nullptr;
    if (!device) {
        if (index < all.size()) found = all[index];
    } else if (index == 0) {  // one monitor per display device
        for (const auto* d : all)
            if (d->name == device) found = d;
    }
    if (!found) return 0;
    const UINT cb = out->cb;
    *out = {};
    out->cb = cb;
    d3d11shim::CopyText(out->DeviceName, sizeof(out->DeviceName), device ? found->name + "\\Monitor0" : found->name);
    d3d11shim::CopyText(out->DeviceString, sizeof(out->DeviceString), device ? found->monitor : "Stand-in adapter");
    out->StateFlags =
        DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (found->primary && !device ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    return 1;
}

const char* HResultText(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case E_OUTOFMEMORY:
            return "E_OUTOFMEMORY";
        case E_INVALIDARG:
            return "E_INVALIDARG";
        case E_NOINTERFACE:
            return "E_NOINTERFACE";
        case E_POINTER:
            return "E_POINTER";
        case E_FAIL:
            return "E_FAIL";
        case DXGI_ERROR_INVALID_CALL:
            return "DXGI_ERROR_INVALID_CALL";
        case DXGI_ERROR_UNSUPPORTED:
            return "DXGI_ERROR_UNSUPPORTED";
        case DXGI_ERROR_NOT_FOUND:
            return "DXGI_ERROR_NOT_FOUND";
        default:
            return "unknown HRESULT";
    }
}
