#pragma once
// A wheel's force-feedback tuning: the "forceFeedback" values of a controls
// file, copied into each player's feedback record.
#include "tavik/core/types.h"

namespace tavik {

// The controls-file keys of a wheel's force feedback.
struct ForceFeedbackTuning {
    float power = 1.0f;
    float steerSmoothing = 0.1f;
    float lowSpeedDamping = 0.7f;
    float damping = 0.0f;
    float roadEffect = 0.5f;
    float dirtEffect = 0.5f;
    float wetEffect = 0.5f;
    float slipEffect = 1.0f;
    float skidEffect = 0.5f;
    float rumbleStripEffect = 0.5f;
    float vibrationEffect = 0.71f;
    float absEffect = 0.68f;
    float steerEffect = 0.8f;
    float minimumForce = 0.06f;
    float sandEffect = 0.4f;
    float selfCenterEffect = 0.1f;
    float heavyWheelEffect = 1.0f;
    float antiOscillateDeadzone = 0.13f;
    float antiOscillateStrength = 0.5f;
    float airborneEffect = 1.0f;
    s32 algorithm = 1;
    float advanced_scalePre = 10.0f;
    float advanced_scalePost = 3.0f;
    float advanced_gamma = 0.5f;
};
static_assert(sizeof(ForceFeedbackTuning) == 24 * 4);

// The "Curve" a tuning page shows for advanced_gamma: gamma - 1 from 1 up,
// -1 / gamma below, so negative values emphasise small forces.
inline float ForceFeedbackCurveFromGamma(float gamma) { return gamma >= 1.0f ? gamma - 1.0f : -1.0f / gamma; }
// Back to the gamma: k + 1 from 0 up, -1 / k from -1 down. Between -1 and 0
// the inverse would give a gamma above 1 (growing without bound near 0), the
// opposite of what a negative curve means, so those store 1.
inline float ForceFeedbackGammaFromCurve(float k) {
    if (k >= 0.0f) return k + 1.0f;
    return k <= -1.0f ? -1.0f / k : 1.0f;
}

}  // namespace tavik
