/*
 * Turns one feedback record into steering force, damper, spring, surface, slip, dirt and rumble
 * values. The steering target is smoothed against the value kept from the previous call, then
 * trimmed and scaled by wheel position and airborne state. The outputs object also carries the
 * smoothed force and the brake shudder's counter, sign and last abs value, so each player needs
 * one that persists between calls. A closing pass replaces non-finite results with 0.
 */
#include "gameplay/feedback_effects.h"

#include <algorithm>
#include <cmath>

#include "vehicle/wet_flag.h"

namespace tavik {

namespace {

// NaN passes through both comparisons unchanged, so a clamped value can still need Finite.
float EffectClamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }
float EffectSign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }
float Finite(float v, float fallback = 0.0f) { return std::isfinite(v) ? v : fallback; }

// The steering force before smoothing: the raw force, the shaped torque or a
// blend of both by speed.
float SteeringTarget(const VehicleFeedbackEffects& r) {
    const ForceFeedbackTuning& t = r.tuning;
    const float torque = r.steeringTorque;
    // The power takes the magnitude, as a negative base with a fractional exponent gives NaN, and
    // the sign is put back after. With both scales 1 and gamma 0.5, a torque of -0.25 becomes
    // -0.5.
    const float shaped =
        std::pow(std::fabs(torque * t.advanced_scalePre), t.advanced_gamma) * EffectSign(torque) * t.advanced_scalePost;
    // gamma <= 0 at zero torque or NaN inputs: no pull rather than a NaN that would persist.
    const float p = Finite(shaped);
    if (t.algorithm == 1) return p;
    if (t.algorithm == 2) {
        const float blend = EffectClamp01(r.displaySpeed / 30.0f);
        return Finite((1.0f - blend) * r.steeringForce + blend * p);
    }
    return Finite(r.steeringForce);
}

}  // namespace

void ComputeFeedbackEffects(FeedbackEffectOutputs& o, VehicleFeedbackEffects& r, float dt, bool reset) {
    const ForceFeedbackTuning& t = r.tuning;
    float b = 0.0f;
    if (reset || r.active == 0) {
        r.steeringTorque = r.steeringForce = r.abs = r.skid = r.vibration = r.rumbleStrip = 0.0f;
        r.speed = r.rpm = r.displaySpeed = 0.0f;
        r.centering = 1.0f;
    } else {
        b = SteeringTarget(r);
        if (t.steerSmoothing != 0.0f) {
            // steerSmoothing acts as a half-life: when dt equals it, k is 0.5 and half of the old
            // force remains.
            const float k = EffectClamp01(std::exp2(-dt / t.steerSmoothing));
            const float n = (1.0f - k) * b + k * o.steeringForceSmoothed;
            if (n != o.steeringForceSmoothed) b = Finite(n);
        }
    }
    o.steeringForceSmoothed = b;

    // Brake shudder: the sign flips every 13 calls, and at once when abs changes.
    const s32 calls = o.absCounter;
    o.absCounter = calls + 1;
    if (calls >= 12 || o.lastAbs != r.abs) {
        o.absSign = -o.absSign;
        o.absCounter = 0;
        o.lastAbs = r.abs;
    }

    const float l = 1.0f - t.airborneEffect * r.airborne;
    const float g = EffectClamp01(r.speed / 15.0f);
    float h = 1.0f;
    // Weakens the force near the wheel's centre along a smooth curve. With strength 0.4, h is 0.6
    // at the centre, 0.8 at half the deadzone and 1 from its edge outwards.
    if (t.antiOscillateDeadzone > 0.0f) {
        const float s = EffectClamp01(std::fabs(r.wheelPosition) / t.antiOscillateDeadzone);
        h = Finite((3.0f - 2.0f * s) * s * s * t.antiOscillateStrength + (1.0f - t.antiOscillateStrength), 1.0f);
    }

    float force = EffectSign(b) * std::max(std::fabs(b) - t.minimumForce, 0.0f) * t.steerEffect * h;
    if (t.absEffect != 0.0f) force += o.absSign * r.abs * t.absEffect * 100.0f;
    o.constantForce = force * l;

    // An inactive record without reset still gets lowSpeedDamping, since its cleared speed makes g
    // 0.
    o.damper =
        reset ? 0.0f : EffectClamp01(((1.0f - g) * t.lowSpeedDamping + g * t.damping) * l + t.sandEffect * r.sand);

    const float w = EffectClamp01(std::fabs(r.wheelPosition - r.wheelTarget) * 50.0f);
    // Reaches 1 from a speed of 1.5, or at any speed once the wheel is 0.02 off its target.
    const float q = EffectClamp01(EffectClamp01(g * 10.0f) + w);
    const float z = r.centering;
    o.springSaturation = q * l * t.heavyWheelEffect * (1.0f - z) + z * t.selfCenterEffect;
    o.springOffset = (1.0f - z) * r.wheelTarget;
    o.springCoefficient = ((1.0f - z) * w + z) * o.springSaturation;
    o.springDeadband = (1.0f - z) * 0.125f;

    o.surfaceMagnitude = EffectClamp01((t.vibrationEffect * r.vibration * 0.06f + t.skidEffect * r.skid +
                                        r.rumbleStrip * t.rumbleStripEffect * 0.25f) *
                                       EffectClamp01(r.displaySpeed * 0.01f) * l);
    const float u = EffectClamp01(r.displaySpeed / 300.0f);
    o.surfacePeriod = (1.0f - u) * 200.0f + u * 25.0f;

    o.slipMagnitude = (t.slipEffect * r.slip + GlobalWetness() * t.wetEffect + r.rumbleStrip * t.rumbleStripEffect) * g;

    const float dirt = (EffectClamp01(r.speed / 30.0f) * (1.0f - r.skid) + r.skid * g) * (1.0f + r.skid * 0.0001f) *
                           t.dirtEffect * r.dirt +
                       t.roadEffect * 0.04f * g * (1.0f - r.dirt);
    // The strip replaces dirt in proportion to rumbleStrip, and the max below keeps a weak strip
    // from lowering the dirt effect.
    const float strip = t.rumbleStripEffect * 0.25f * g * r.rumbleStrip + (1.0f - r.rumbleStrip) * dirt;
    o.dirtMagnitude = std::max(strip, dirt) * l;

    o.rumble = EffectClamp01((std::fabs(r.steeringTorque) + r.abs * 68.0f) * 0.005f + r.skid * 0.03f);

    // Devices get no NaN or infinity, and the kept state stays usable.
    for (float* v :
         {&o.constantForce, &o.damper, &o.springOffset, &o.springSaturation, &o.springDeadband, &o.springCoefficient,
          &o.surfaceMagnitude, &o.surfacePeriod, &o.slipMagnitude, &o.dirtMagnitude, &o.rumble, &o.lastAbs})
        *v = Finite(*v);
}

}  // namespace tavik
