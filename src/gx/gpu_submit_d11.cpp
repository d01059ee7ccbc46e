// Draw submission on Direct3D 11.
#include "gx/gpu_context_d11.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

void Submit_Resolve(BaseContextD11& ctx) {
    tqPROFILE_ZONE("Submit_Resolve");
    // No multisampled targets yet: resolving is unbinding, so the targets
    // can be read, resized or presented.
    ctx.context->OMSetRenderTargets(0, nullptr, nullptr);
    if (ctx.ctxType != u16(ContextType::Graphics)) return;
    GraphicsCache& cache = static_cast<GpuContextD11&>(ctx).cache;
    for (const void*& target : cache.targets) target = nullptr;
    cache.depthTarget = nullptr;
}

}  // namespace tavik::gx
