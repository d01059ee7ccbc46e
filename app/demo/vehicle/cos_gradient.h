#pragma once
// A colour gradient of cosines: per channel offset + amp * cos(2 pi (freq t +
// phase)), in single precision. Scripts build them as "CosGradient" values
// or tables of four Vec3 members.
#include <cmath>

#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"

namespace tavik {

struct CosGradient {
    TVec3<float> offset{0, 0, 0};
    TVec3<float> amp{0, 0, 0};
    TVec3<float> freq{0, 0, 0};
    TVec3<float> phase{0, 0, 0};

    TVec3<float> Evaluate(float t) const {
        constexpr float kTwoPi = 6.2831855f;
        TVec3<float> out;
        for (u32 c = 0; c < 3; ++c) {
            const float u = freq[c] * t + phase[c];
            out[c] = offset[c] + amp[c] * std::cos(u * kTwoPi);
        }
        return out;
    }
};

}  // namespace tavik

tqREFLECT(tavik::CosGradient, "struct tavik::CosGradient", tqFIELD(offset), tqFIELD(amp), tqFIELD(freq), tqFIELD(phase),
          bind::LuaExposedWithTable());
