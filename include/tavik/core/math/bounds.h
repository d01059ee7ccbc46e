#pragma once
#include "tavik/core/math/vec.h"

namespace tavik {

class Scope;

// A sphere (centre, radius) containing every input sphere, with some margin;
// (0, 0, 0, 0) for no sphere. Temporary points live in a child scope of scope.
TVec4<float> CalculateBoundingSphereFromSpheres(Scope& scope, const TVec4<float>* spheres, u32 count);
// The same over separate arrays of centres and radii.
TVec4<float> CalculateBoundingSphereFromSpheres(Scope& scope, const float* x, const float* y, const float* z,
                                                const float* w, u32 count);

}  // namespace tavik
