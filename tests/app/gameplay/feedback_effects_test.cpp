/*
 * Drives ComputeFeedbackEffects with hand-made vehicle records and checks the forces it writes.
 * Most situations are rows of one table: a row edits a driving record, makes a single call on
 * fresh outputs and checks both objects, since a reset also changes the record. The outputs double
 * as state kept between calls, so the tests of the ABS oscillator and of wetness pass the same
 * object again and depend on the order of their calls. The wet flag is a global, which its test
 * has to put back.
 */
#include "gameplay/feedback_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "vehicle/wet_flag.h"

namespace tavik {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets nothing but active, so what a case does not edit, tuning included, keeps its default value.
VehicleFeedbackEffects Driving() {
    VehicleFeedbackEffects r;
    r.active = 1;
    return r;
}

// Covers the kept values absSign, lastAbs and steeringForceSmoothed as well as the forces, because
// a NaN in those would carry over into the next call.
void ExpectFinite(const FeedbackEffectOutputs& o) {
    for (float v : {o.constantForce, o.damper, o.springOffset, o.springSaturation, o.springDeadband,
                    o.springCoefficient, o.surfaceMagnitude, o.surfacePeriod, o.slipMagnitude, o.dirtMagnitude,
                    o.rumble, o.absSign, o.lastAbs, o.steeringForceSmoothed})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(ComputeFeedbackEffects, OneCallCases) {
    // Keep set and check free of shared state: each row gets its own record and outputs, so rows
    // can be added or moved without affecting one another.
    const struct {
        const char* name;
        std::function<void(VehicleFeedbackEffects&)> set;
        float dt;
        bool reset;
        std::function<void(const FeedbackEffectOutputs&, const VehicleFeedbackEffects&)> check;
    } cases[] = {
        {"without smoothing the force follows the target at once",
         [](VehicleFeedbackEffects& r) {
             // Algorithm 0 takes its target from steeringForce. With the smoothing, minimum force
             // and dead zone at 0 and the effect at 1, nothing alters the 0.5 on its way to the
             // constant force.
             r.tuning.algorithm = 0;
             r.tuning.steerSmoothing = 0;
             r.tuning.minimumForce = 0;
             r.tuning.steerEffect = 1;
             r.tuning.antiOscillateDeadzone = 0;
             r.steeringForce = 0.5f;
         },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             EXPECT_FLOAT_EQ(o.steeringForceSmoothed, 0.5f);
             EXPECT_FLOAT_EQ(o.constantForce, 0.5f);
         }},
        {"realistic shaping of the torque",
         [](VehicleFeedbackEffects& r) {
             r.tuning.steerSmoothing = 0;
             // The default algorithm works from steeringTorque, so steeringForce is left alone
             // here.
             r.steeringTorque = 0.5f;
         },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             // This is about 6.71 for a torque of 0.5, so the smoothed value is not confined to
             // the range -1 to 1.
             EXPECT_NEAR(o.steeringForceSmoothed, std::sqrt(5.0f) * 3.0f, 1e-4f);
         }},
        {"smoothing moves towards the target",
         [](VehicleFeedbackEffects& r) {
             r.tuning.algorithm = 0;
             r.steeringForce = 1.0f;
         },
         0.1f, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             // Fresh outputs start at 0, and a step of 0.1 s with the default smoothing covers
             // half the way to 1.
             EXPECT_FLOAT_EQ(o.steeringForceSmoothed, 0.5f);  // k = 2^-1
         }},
        {"a force below the minimum gives no constant force",
         [](VehicleFeedbackEffects& r) {
             r.tuning.algorithm = 0;
             r.tuning.steerSmoothing = 0;
             r.tuning.absEffect = 0;
             // The negative sign shows that the minimum is compared with the size of the force and
             // not with its signed value.
             r.steeringForce = -0.05f;
         },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) { EXPECT_EQ(o.constantForce, 0.0f); }},
        {"airborne silences everything but the centring part",
         [](VehicleFeedbackEffects& r) {
             r.tuning.algorithm = 0;
             r.tuning.steerSmoothing = 0;
             // Speed, vibration, skid and dirt are all set below, so the zeros expected come from
             // being airborne and not from missing input.
             r.airborne = 1;
             r.steeringForce = 0.7f;
             r.speed = 20;
             r.displaySpeed = 150;
             r.vibration = 1;
             r.skid = 0.5f;
             r.dirt = 0.5f;
             r.centering = 0.25f;
             r.wheelPosition = 0.3f;
         },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects& r) {
             EXPECT_EQ(o.constantForce, 0.0f);
             EXPECT_EQ(o.damper, 0.0f);
             // The spring keeps the centring part alone: the 0.25 of the record scaled by its
             // tuning.
             EXPECT_FLOAT_EQ(o.springSaturation, 0.25f * r.tuning.selfCenterEffect);
             EXPECT_EQ(o.surfaceMagnitude, 0.0f);
             EXPECT_EQ(o.dirtMagnitude, 0.0f);
         }},
        {"a reset leaves a pure centring spring",
         [](VehicleFeedbackEffects& r) {
             r.steeringTorque = 0.9f;
             r.speed = 30;
             r.rpm = 5000;
             r.wheelTarget = 0.5f;
             r.wheelPosition = 0.2f;
             r.sand = 1;
         },
         1.0f / 60, true,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects& r) {
             EXPECT_FLOAT_EQ(o.springSaturation, r.tuning.selfCenterEffect);
             EXPECT_FLOAT_EQ(o.springCoefficient, o.springSaturation);
             // The record still holds a wheel target of 0.5, yet the spring pulls towards the
             // middle.
             EXPECT_EQ(o.springOffset, 0.0f);
             EXPECT_EQ(o.springDeadband, 0.0f);
             EXPECT_EQ(o.damper, 0.0f);
             EXPECT_EQ(o.constantForce, 0.0f);
             // A reset writes to the caller's record: torque and rpm go to 0 and centering to 1,
             // while rpmRedLine and wheelTarget are left alone.
             EXPECT_EQ(r.steeringTorque, 0.0f);
             EXPECT_EQ(r.rpm, 0.0f);
             EXPECT_EQ(r.centering, 1.0f);
             EXPECT_EQ(r.rpmRedLine, 10000.0f) << "later inputs keep their values";
             EXPECT_EQ(r.wheelTarget, 0.5f);
         }},
        // Values that are not finite never reach a device nor the kept state.
        {"gamma below zero at zero torque", [](VehicleFeedbackEffects& r) { r.tuning.advanced_gamma = -0.5f; },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             // Zero raised to a negative power is infinite in floating point, yet the smoothed
             // force has to come out as 0.
             EXPECT_EQ(o.steeringForceSmoothed, 0.0f);
         }},
        {"NaN torque with the hybrid algorithm",
         [](VehicleFeedbackEffects& r) {
             r.tuning.algorithm = 2;
             r.steeringTorque = kNaN;
             r.displaySpeed = 15;
         },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             EXPECT_EQ(o.steeringForceSmoothed, 0.0f);
             EXPECT_EQ(o.rumble, 0.0f);
         }},
        {"NaN time step while smoothing", [](VehicleFeedbackEffects& r) { r.steeringTorque = 0.2f; }, kNaN, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             // The smoothed force is the starting point of the next call, so a NaN let in by one
             // bad time step would never leave it.
             EXPECT_EQ(o.steeringForceSmoothed, 0.0f);
         }},
        {"NaN and infinite vehicle inputs",
         [](VehicleFeedbackEffects& r) {
             r.wheelPosition = kNaN;
             r.speed = kInf;
             r.displaySpeed = -kInf;
             r.abs = kNaN;
             r.skid = kInf;
         },
         1.0f / 60, false,
         [](const FeedbackEffectOutputs& o, const VehicleFeedbackEffects&) {
             EXPECT_EQ(o.springSaturation, 0.0f);
             // NaN compares unequal to everything, itself included, so if it were kept here each
             // later call would see a change of abs.
             EXPECT_EQ(o.lastAbs, 0.0f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleFeedbackEffects record = Driving();
        c.set(record);
        // New outputs for each case keep smoothing and oscillator state from leaking into the next
        // one.
        FeedbackEffectOutputs outputs;
        ComputeFeedbackEffects(outputs, record, c.dt, c.reset);
        c.check(outputs, record);
        // Runs for every case, so a value that is not finite fails even where the case's own check
        // does not look at it.
        ExpectFinite(outputs);
    }
}

TEST(ComputeFeedbackEffects, AbsSignFlipsEveryThirteenCallsAndOnChange) {
    VehicleFeedbackEffects record = Driving();
    FeedbackEffectOutputs o;
    // The counter rises by one a call while the sign holds. The thirteenth call, after the loop,
    // wraps it to 0 and flips the sign.
    for (s32 call = 1; call <= 12; ++call) {
        ComputeFeedbackEffects(o, record, 1.0f / 60, false);
        EXPECT_EQ(o.absCounter, call);
        EXPECT_EQ(o.absSign, 1.0f);
    }
    ComputeFeedbackEffects(o, record, 1.0f / 60, false);
    EXPECT_EQ(o.absCounter, 0);
    EXPECT_EQ(o.absSign, -1.0f);
    // The counter has just wrapped, so the flip that follows can come only from the new abs value.
    record.abs = 0.5f;
    ComputeFeedbackEffects(o, record, 1.0f / 60, false);
    EXPECT_EQ(o.absSign, 1.0f) << "a change of abs flips at once";
    EXPECT_EQ(o.lastAbs, 0.5f);
    // A reset clears abs, which counts as a change; the oscillator keeps running.
    ComputeFeedbackEffects(o, record, 1.0f / 60, true);
    EXPECT_EQ(o.absSign, -1.0f);
}

TEST(ComputeFeedbackEffects, WetnessAddsSlipAtSpeed) {
    VehicleFeedbackEffects record = Driving();
    record.speed = 15;
    FeedbackEffectOutputs o;
    ComputeFeedbackEffects(o, record, 1.0f / 60, false);
    // The dry call comes first and shows that this speed alone gives no slip, so all of the slip
    // measured below is due to the wet flag.
    EXPECT_EQ(o.slipMagnitude, 0.0f);
    g_vehicleWetFlag = 1;
    ComputeFeedbackEffects(o, record, 1.0f / 60, false);
    // The flag is cleared before the check, so the tests that run after this one see a dry vehicle
    // whatever the outcome.
    g_vehicleWetFlag = 0;
    EXPECT_FLOAT_EQ(o.slipMagnitude, record.tuning.wetEffect);
}

}  // namespace
}  // namespace tavik
