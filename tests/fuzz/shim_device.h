#pragma once
// One Direct3D 11 stand-in device for every input of a fuzz driver; the
// stand-in is free-threaded. Null when it cannot be made.
#include "d3d11/d3d11.h"

namespace tavik::fuzz {

inline ID3D11Device* StandInDevice() {
    static ID3D11Device* device = [] {
        ID3D11Device* d = nullptr;
        D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      nullptr, nullptr, &d, nullptr, nullptr);
        return d;
    }();
    return device;
}

}  // namespace tavik::fuzz
