#pragma once
// What the AMD and NVIDIA stand-ins share: the driver's display records and
// its device creation over the Direct3D stand-in.
#include "gpuvendor/gpuvendor.h"

namespace gpuvendor::detail {

const DisplayCaps* FindCaps(const Driver& driver, const std::string& deviceName);

// D3D11CreateDeviceAndSwapChain, then the level the driver grants.
HRESULT CreateVendorDevice(const Driver& driver, IDXGIAdapter1* adapter, D3D_DRIVER_TYPE driverType, void* software,
                           UINT flags, const D3D_FEATURE_LEVEL* levels, UINT numLevels, UINT sdkVersion,
                           const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain, ID3D11Device** device,
                           D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);

}  // namespace gpuvendor::detail
