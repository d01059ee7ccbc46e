#pragma once
// A colour gradient of cosines: per channel offset + amp * cos(2 pi (freq t +
// phase)).
#include <cmath>

#include "tavik/core/math/vec.h"

namespace tavik {

struct CosGradient {
    TVec3<float> offset{0, 0, 0};
    TVec3<float> amp{0, 0, 0};
    TVec3<float> freq{0, 0, 0};
    TVec3<float> phase{0, 0, 0};

    TVec3<float> Evaluate(float t) const {
        constexpr float kTwoPi = 6.28318530717958647692f;
        return {offset.x + amp.x * std::cos(kTwoPi * (freq.x * t + phase.x)),
                offset.y + amp.y * std::cos(kTwoPi * (freq.y * t + phase.y)),
                offset.z + amp.z * std::cos(kTwoPi * (freq.z * t + phase.z))};
    }
};

}  // namespace tavik
