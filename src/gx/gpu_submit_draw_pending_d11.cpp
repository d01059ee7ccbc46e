// Stand-ins for the draw and dispatch entry points until their bodies land
// (this file goes when they do).
#include "gx/gpu_submit_d11.h"
#include "tavik/gx/draw_item.h"

namespace tavik::gx {

void Submit_Draw(GpuContextD11&, const DrawItem&) {}
void Submit_ComputeShaderPrograms(BaseContextD11&, ShaderProgramsId) {}
u32 Submit_ComputeResources_(BaseContextD11&, u64, const ResourceTable&) { return 0; }
bool Submit_Dispatch(BaseContextD11&, bool, const void*) { return false; }

}  // namespace tavik::gx
