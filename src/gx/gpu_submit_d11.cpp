// Draw and dispatch submission on Direct3D 11.
#include "gx/gpu_submit_d11.h"

namespace tavik::gx {

const ShaderBinding* CurrentGraphicsShader(const GpuContextD11& ctx) { return ctx.cache.currentGraphicsShader; }

const ComputeBinding* CurrentComputeShader(const BaseContextD11& ctx) {
    switch (ContextType(ctx.ctxType)) {
        case ContextType::Graphics:
            return static_cast<const GpuContextD11&>(ctx).cache.compute.currentComputeShader;
        case ContextType::Compute:
            return static_cast<const ComputeContextD11&>(ctx).cache.currentComputeShader;
        default:
            return nullptr;
    }
}

}  // namespace tavik::gx
