#pragma once
// The parts of pass submission that the render-target binding, mip
// generation and the tests share.
#include "gx/gpu_context_d11.h"
#include "gx/gpu_submit_bind_d11.h"

namespace tavik::gx {

// Report sites of pass submission and its clears, after those of binding:
// each fault is logged once per context and subject.
namespace PassSite {
inline constexpr submit::Site PackedClearWithoutUav = submit::Site(0xF0);
inline constexpr submit::Site PackedClearFormat = submit::Site(0xF1);
inline constexpr submit::Site OtherPassState = submit::Site(0xF2);
inline constexpr submit::Site OtherPassFormat = submit::Site(0xF3);
}  // namespace PassSite

// Restores depth, stencil and every colour target; clears nothing.
const ClearCommand& DefaultClearCommand();

// Compute submission, per pass: the pass's read-write targets become the
// context's (a graphics context unbinds its render targets first); false on
// a copy context, which has no compute stage.
bool Submit_ComputeTargets(BaseContextD11& ctx, const RenderPass& pass);
// Runs the dispatch items of a non-empty list in order.
void Submit_DispatchList(BaseContextD11& ctx, DispatchList list);
// Remembers program as the context's compute program; true when it must be
// bound (it differs, or nothing is bound).
bool Context_PreDispatch(BaseContextD11& ctx, ShaderProgramsId program);

}  // namespace tavik::gx
