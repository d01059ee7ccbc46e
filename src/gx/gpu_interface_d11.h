#pragma once
// The GPU entry over the Direct3D 11 kit: holds the vendor driver
// extensions (AMD GPU Services, NVAPI) from start-up to the end of its scope.
#include "gpuvendor/amd_ags.h"
#include "tavik/gx/gpu_interface.h"

namespace tavik::gx {

// The AMD library's context and what agsInit reported; m_amd is null when
// AMD extensions are off or unavailable.
struct AmdVendorExtensions {
    AmdVendorExtensions() = default;
    ~AmdVendorExtensions();
    AmdVendorExtensions(const AmdVendorExtensions&) = delete;
    AmdVendorExtensions& operator=(const AmdVendorExtensions&) = delete;

    AGSGPUInfo m_info = {};
    AGSContext* m_amd = nullptr;
};

class GpuInterfaceD11 final : public GpuInterface {
public:
    explicit GpuInterfaceD11(bool extensions);
    ~GpuInterfaceD11();

    AmdVendorExtensions m_amdExtensions;
    bool m_nvapi = false;  // NvAPI_Initialize succeeded
};

}  // namespace tavik::gx
