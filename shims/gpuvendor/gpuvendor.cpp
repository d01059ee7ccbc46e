// The simulated vendor driver's state: what tests installed and what the
// vendor calls recorded.
#include "gpuvendor/gpuvendor.h"

#include <mutex>

#include "gpuvendor/vendor_device.h"

namespace gpuvendor {
namespace {

struct State {
    std::mutex lock;
    Driver driver;  // nvidia and amd false: no driver installed
    std::vector<HdrModeRecord> hdrModes;
    std::vector<DepthBoundsRecord> depthBounds;
    int liveDevices = 0;
};

State& GetState() {
    static State* state = new State;  // outlives devices released at exit
    return *state;
}

}  // namespace

void SetDriver(const Driver& driver) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.driver = driver;
}

void RemoveDriver() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.driver = Driver();
    s.hdrModes.clear();
    s.depthBounds.clear();
}

Driver GetDriver() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.driver;
}

std::vector<HdrModeRecord> HdrModes() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.hdrModes;
}

std::vector<DepthBoundsRecord> DepthBounds() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.depthBounds;
}

int LiveVendorDevices() {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.liveDevices;
}

namespace detail {

void RecordHdrMode(const char* vendor, const std::string& display, int mode) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.hdrModes.push_back({vendor, display, mode});
}

void RecordDepthBounds(const char* vendor, const void* context, bool enabled, float minDepth, float maxDepth) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.depthBounds.push_back({vendor, context, enabled, minDepth, maxDepth});
}

void CountDevice(int delta) {
    State& s = GetState();
    std::lock_guard<std::mutex> lock(s.lock);
    s.liveDevices += delta;
}

const DisplayCaps* FindCaps(const Driver& driver, const std::string& deviceName) {
    for (const DisplayCaps& c : driver.displays)
        if (c.deviceName == deviceName) return &c;
    return nullptr;
}

HRESULT CreateVendorDevice(const Driver& driver, IDXGIAdapter1* adapter, D3D_DRIVER_TYPE driverType, void* software,
                           UINT flags, const D3D_FEATURE_LEVEL* levels, UINT numLevels, UINT sdkVersion,
                           const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain, ID3D11Device** device,
                           D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    D3D_FEATURE_LEVEL granted{};
    const HRESULT hr = D3D11CreateDeviceAndSwapChain(adapter, driverType, software, flags, levels, numLevels,
                                                     sdkVersion, swapChainDesc, swapChain, device, &granted, context);
    if (FAILED(hr) || !device || !*device) {
        if (level && SUCCEEDED(hr)) *level = granted;
        return hr;
    }
    // The driver grants the highest requested level its GPU has; asked for
    // 11_0 on an 11_1 part it reports 11_1.
    D3D_FEATURE_LEVEL driverLevel = granted;
    if (driver.deviceLevel < granted) {
        driverLevel = D3D_FEATURE_LEVEL(0);
        for (UINT i = 0; levels && i < numLevels && !driverLevel; ++i)
            if (levels[i] <= driver.deviceLevel) driverLevel = levels[i];
    } else if (granted == D3D_FEATURE_LEVEL_11_0 && driver.deviceLevel >= D3D_FEATURE_LEVEL_11_1) {
        driverLevel = D3D_FEATURE_LEVEL_11_1;
    }
    if (!driverLevel) {
        if (swapChain && *swapChain) (*swapChain)->Release();
        if (context && *context) (*context)->Release();
        (*device)->Release();
        if (swapChain) *swapChain = nullptr;
        if (context) *context = nullptr;
        *device = nullptr;
        return DXGI_ERROR_UNSUPPORTED;
    }
    d3d11shim::SetFeatureLevel(*device, driverLevel);
    if (level) *level = driverLevel;
    return hr;
}

}  // namespace detail
}  // namespace gpuvendor
