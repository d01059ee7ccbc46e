#pragma once
// The entry to the GPU: made once with the window, it creates the device.
#include "tavik/core/interface.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class OsWindow;

namespace gx {

class GpuInterface : public Interface<GpuInterface> {
public:
    // Never null. extensions: use the GPU vendor's driver extensions when the
    // machine has them.
    static GpuInterface* New(Scope& scope, OsWindow& window, bool extensions);

    // The device and its swap chain over window, allocated in scope. Null
    // when the configuration is invalid or the kit refuses (logged).
    GpuDevice* CreateDevice(Scope& scope, OsWindow& window, const GpuDeviceConfig& config);

    bool HasVendorExtensions() const;

protected:
    GpuInterface() = default;
    ~GpuInterface() = default;
};

class GpuInterfaceD11;

}  // namespace gx

template <>
struct Implementation<gx::GpuInterface> {
    using Type = gx::GpuInterfaceD11;
};

}  // namespace tavik
