/*
 * Describes the depth state of menu quads placed in the world, and wraps it in a finished state
 * group for materials that need nothing else.
 */
#include "render/menu_depth_states.h"

#include "tavik/gx/state_group.h"

namespace tavik {

gx::DepthStencilDesc MenuDepthTestedDesc() {
    gx::DepthStencilDesc depth;
    depth.depthTest = 1;
    depth.depthWrite = 0;
    depth.depthFunc = 6;  // greater-or-equal
    return depth;
}

const gx::StateGroup* MenuDepthTestedStates(Scope& scope, gx::GpuDevice& device) {
    gx::StateGroupWriter writer;
    // The group is built in this scope, so it must not be used after the scope ends.
    writer.Begin(device, &scope);
    writer.SetDepthStencil(MenuDepthTestedDesc());
    return writer.End();
}

}  // namespace tavik
