/*
 * Turns a vehicle's two dissolve stamps into one frame's clip planes and fade value.
 * UpdateDisintegration rebuilds the visual from scratch, eases each nonzero stamp from 1 to 0,
 * sets a plane along the vehicle's axis from the result, then clears stamps outside their window.
 * Since it changes the effect as well as the output, the finished flag shows up in the one call
 * that clears the dissolve stamp.
 */
#include "vehicle/vehicle_disintegration.h"

#include <algorithm>

namespace tavik {

namespace {

constexpr double kDissolveSeconds = 2.0;
// Half the height the clip plane sweeps across the car.
constexpr float kDissolveReach = 2.3f;

// 1 at the start of the sweep, 0 at its end, smoothly.
float DissolveRemaining(double now, double start) {
    // The clamp holds the result at 1 before the start and at 0 after the end; halfway, f = 0.5
    // gives 1 - 2 * 0.25 = 0.5.
    const float f = float(std::clamp((now - start) / kDissolveSeconds, 0.0, 1.0));
    return 1.0f - (3.0f - 2.0f * f) * f * f;
}

bool DissolveRunning(double now, double start) { return now >= start && now <= start + kDissolveSeconds; }

}  // namespace

void UpdateDisintegration(VehicleDisintegrationEffect& effect, VehicleDisintegrationEffectVisual& out,
                          const Mat4& transform, double now) {
    out = VehicleDisintegrationEffectVisual();
    out.constantBuffer = effect.constantBuffer;
    CB_ClippingPlanes& cb = out.clippingPlanes;
    const TVec4<float> axis{transform[2].x, transform[2].y, transform[2].z, 0.0f};
    const float along = Dot(axis, transform[3]);
    if (effect.startTime != 0.0) {
        // Materialising: the kept side grows from behind.
        const float r = DissolveRemaining(now, effect.startTime);
        const float d = along + (2.0f * r - 1.0f) * kDissolveReach;
        float* plane = cb.planes[cb.numPlanes++];
        plane[0] = -axis.x;
        plane[1] = -axis.y;
        plane[2] = -axis.z;
        plane[3] = -d;
    }
    float w = 0.0f;
    if (effect.endTime != 0.0) {
        w = DissolveRemaining(now, effect.endTime);
        const float d = along + (2.0f * w - 1.0f) * kDissolveReach;
        float* plane = cb.planes[cb.numPlanes++];
        plane[0] = axis.x;
        plane[1] = axis.y;
        plane[2] = axis.z;
        plane[3] = d;
    }
    // w is 0 without a dissolve too, so 1 - w alone would give an idle effect a fade of 1.
    cb.viewFade[0] = effect.endTime != 0.0 ? 1.0f - w : 0.0f;

    // Cleared after the planes are written, so the first frame past the two seconds still gets the
    // sweep's end position.
    if (effect.startTime != 0.0 && !DissolveRunning(now, effect.startTime)) effect.startTime = 0.0;
    if (effect.endTime != 0.0 && !DissolveRunning(now, effect.endTime)) {
        effect.endTime = 0.0;
        out.finished = effect.startTime == 0.0;
    }
}

}  // namespace tavik
