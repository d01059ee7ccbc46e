#pragma once
// One camera attachment point of a car, filled from the car's "camera_*"
// nodes as its models enter their group.
#include <cstddef>

#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct VehilceCameraPoint {
    Mat4 transform;         // model space
    Mat4 reverseTransform;  // when the camera looks backwards
    TVec3<float> interest;
    TVec3<float> reverseInterest;
    bool hasTransform = false;
    bool hasReverseTransform = false;
    bool hasInterest = false;
    bool hasReverseInterest = false;
    u8 padding[4] = {};
};
static_assert(sizeof(VehilceCameraPoint) == 160);
static_assert(offsetof(VehilceCameraPoint, interest) == 128 && offsetof(VehilceCameraPoint, hasTransform) == 152);

}  // namespace tavik
