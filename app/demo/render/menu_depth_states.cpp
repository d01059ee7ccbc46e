#include "render/menu_depth_states.h"

#include "tavik/gx/state_group.h"

namespace tavik {

const gx::StateGroup* MenuDepthTestedStates(Scope& scope, gx::GpuDevice& device) {
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    gx::DepthStencilDesc depth;
    depth.depthTest = 1;
    depth.depthWrite = 0;
    depth.depthFunc = 6;  // greater-or-equal
    writer.SetDepthStencil(depth);
    return writer.End();
}

}  // namespace tavik
