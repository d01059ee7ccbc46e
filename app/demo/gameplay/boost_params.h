#pragma once
// The booster's and the fusion's tuning as the "physics" script hands it
// out per configuration name, and the speed blend both apply to it.
#include "gameplay/ability_config.h"
#include "tavik/core/bind.h"

namespace tavik {

struct BoostParams {
    float ignitionPenalty = 0.0f;  // charged once when the boost engages
    float maxBurnSpeed = 0.0f;     // per second at standstill
    float minBurnSpeed = 0.0f;     // per second at boostMaxSpeed and faster
    float maxBoostStr = 0.0f;
    float minBoostStr = 0.0f;
    float boostThreshold = 0.0f;
    float boostMaxSpeed = 0.0f;  // km/h
};

struct FusionParams {
    float ignitionPenalty = 0.0f;
    float maxBurnSpeed = 0.0f;
    float minBurnSpeed = 0.0f;
    float maxBoostStr = 0.0f;
    float minBoostStr = 0.0f;
    float boostThreshold = 0.0f;
    float boostMaxSpeed = 0.0f;
    float boostDelay = 0.0f;  // seconds from ignition to the first burn
    // Not read by the fusion.
    AbilityConfig::AbilityType abilityType = AbilityConfig::None;
};

// Weight of the "min" values at a forward speed in m/s: 0 at standstill or
// in reverse, 1 at maxSpeedKmh and beyond. A maximum of 0 is reached by any
// forward motion (the ratio would be 0/0 at rest).
inline float BoostSpeedBlend(float forwardSpeed, float maxSpeedKmh) {
    const float kmh = 3.6f * forwardSpeed;
    if (maxSpeedKmh == 0.0f) return kmh > 0.0f ? 1.0f : 0.0f;
    const float t = kmh / maxSpeedKmh;
    return t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
}

}  // namespace tavik

tqREFLECT(tavik::BoostParams, "struct tavik::BoostParams", tqFIELD(ignitionPenalty), tqFIELD(maxBurnSpeed),
          tqFIELD(minBurnSpeed), tqFIELD(maxBoostStr), tqFIELD(minBoostStr), tqFIELD(boostThreshold),
          tqFIELD(boostMaxSpeed), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::FusionParams, "struct tavik::FusionParams", tqFIELD(ignitionPenalty), tqFIELD(maxBurnSpeed),
          tqFIELD(minBurnSpeed), tqFIELD(maxBoostStr), tqFIELD(minBoostStr), tqFIELD(boostThreshold),
          tqFIELD(boostMaxSpeed), tqFIELD(boostDelay), tqFIELD(abilityType), ::tavik::bind::LuaExposedWithTable());
