#pragma once
// The runtimes' matrices compose as row vectors do: a, then b.
#include "tavik/core/math/mat4.h"

namespace tavik::vr_internal {

inline Mat4 Product(const Mat4& a, const Mat4& b) { return MulMat4(b, a); }

}  // namespace tavik::vr_internal
