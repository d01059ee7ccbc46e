#pragma once
// The states of menu quads that stand in the world: depth tested against
// the scene (greater-or-equal, reversed depth) without writing depth.
namespace tavik {

class Scope;
namespace gx {
class GpuDevice;
class StateGroup;
struct DepthStencilDesc;
}  // namespace gx

// Greater-or-equal without depth writes, for groups that carry more.
gx::DepthStencilDesc MenuDepthTestedDesc();
// A state group in scope; menu materials share it.
const gx::StateGroup* MenuDepthTestedStates(Scope& scope, gx::GpuDevice& device);

}  // namespace tavik
