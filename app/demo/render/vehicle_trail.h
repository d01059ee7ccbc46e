#pragma once
// A vehicle's light trail: per wheel a ring of the latest contact samples,
// from which the trail renderer rebuilds the strip geometry.
#include "game/physics/vd_vehicle.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct VehicleTrail {
    static constexpr u32 NUM_WHEELS = 4;
    static constexpr u32 kSamples = 16;

    struct Sample {
        double time = 0.0;
        float texCoord = 0.0f;
        WheelContact contact;
        float speed = 0.0f;
        bool resetting = false;
    };
    struct Wheel {
        Sample samples[kSamples];
        u32 current = 0;
    };

    // Zero everywhere but the enabled flag.
    VehicleTrail() = default;

    Wheel wheels[NUM_WHEELS];
    TVec4<float> colour;
    float direction = 0.0f;
    bool enabled = true;
};

}  // namespace tavik
