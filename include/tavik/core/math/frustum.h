#pragma once
// Frustum planes in the order right, left, top, bottom, far, near of the clip
// space; normals point out of the frustum, so inside points give n.p + d < 0.
#include "tavik/core/math/mat4.h"

namespace tavik {

// n = normalise((q - p) x (r - p)), d = -n.p.
TVec4<float> PlaneFromPoints(const TVec4<float>& p, const TVec4<float>& q, const TVec4<float>& r);

// The planes of the view-projection m.
void ExtractFrustumPlanes(TVec4<float> (&planes)[6], const Mat4& m);
// The frustum covering two side-by-side views: the right plane from b, the
// others from a.
void FrustumPlanesOfTwo(TVec4<float> (&planes)[6], const Mat4& a, const Mat4& b);
// The frustum enclosing a headset's two eyes, a the left eye's view-projection
// and b the right's, in the order left, right, bottom, top, near, far: the
// outer side planes of each eye, the rest from a (the eyes share them).
void UnionFrustumPlanes(TVec4<float> (&planes)[6], const Mat4& a, const Mat4& b);

// Corner i of the clip box is x = (i & 1 ? 1 : -1), y = (i & 2 ? 1 : -1), z = (i & 4 ? 1 : 0).
using FrustumCornerAdjust = void (*)(TVec4<float> (&corners)[8]);
// The planes through the clip-box corners taken back through m's inverse;
// adjust (may be null) sees the world-space corners first; flip turns every
// plane round.
void FrustumPlanesFromCorners(TVec4<float> (&planes)[6], const Mat4& m, bool flip, FrustumCornerAdjust adjust);

}  // namespace tavik
