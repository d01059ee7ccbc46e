/*
 * Starts the AMD and NVIDIA driver libraries when extensions are asked for, and ends whichever of
 * them started when the object is destroyed. A library that fails to start is left off without an
 * error, so HasVendorExtensions tells whether either is there.
 */
#include "gx/gpu_interface_d11.h"

#include "gpuvendor/nvapi.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"

namespace tavik::gx {

AmdVendorExtensions::~AmdVendorExtensions() {
    if (!m_amd) return;
    if (agsDeInit(m_amd) != AGS_SUCCESS) tqFatalError("Failed to cleanup AGS Library");
    m_amd = nullptr;
}

GpuInterfaceD11::GpuInterfaceD11(bool extensions) {
    if (extensions) {
        AGSContext* amd = nullptr;
        if (agsInit(&amd, nullptr, &m_amdExtensions.m_info) == AGS_SUCCESS) m_amdExtensions.m_amd = amd;
        m_nvapi = NvAPI_Initialize() == NVAPI_OK;
    }
    ::tavik::internal::ReportServiceLife("GpuInterface", this, true);
}

GpuInterfaceD11::~GpuInterfaceD11() {
    ::tavik::internal::ReportServiceLife("GpuInterface", this, false);
    if (m_nvapi) NvAPI_Unload();
    // m_amdExtensions ends the AMD library after this.
}

GpuInterface* GpuInterface::New(Scope& scope, OsWindow&, bool extensions) {
    return scope.New<GpuInterfaceD11>(extensions);
}

bool GpuInterface::HasVendorExtensions() const {
    // New creates no other type, which is what makes this downcast valid.
    const auto* self = static_cast<const GpuInterfaceD11*>(this);
    return self->m_nvapi || self->m_amdExtensions.m_amd;
}

}  // namespace tavik::gx
