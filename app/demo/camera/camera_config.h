/*
 * Holds one plain record of tuning values and the reflection list that ties its members to the
 * names the scripts use. The struct supplies storage and zero defaults, the list at the end
 * decides which members a script can set, and camera_config.cpp registers the type. The record
 * travels by const reference from Camera::Update through Motion::Step into each motion's Update,
 * and from there into Activate on a reset. A motion that reads it there, rather than keeping a
 * copy, works with new values in the first step after a reload.
 */
#pragma once
// The tuning of every camera motion, read from the scripts' "GetCameraConfig"
// table by member name. Zero by default: a failed load leaves the motions on
// zero tuning, which they must survive.
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua_vectors.h"

namespace tavik {

// A new member also needs a tqFIELD entry in the list below, or the scripts cannot reach it. Give
// scalars an initializer here, so that a record no load has filled is still fully defined.
struct CameraConfig {
    float thirdperson_cameraHeight = 0.0f;
    float thirdperson_cameraDistance_normal = 0.0f;
    float thirdperson_cameraDistance_jump = 0.0f;
    float thirdperson_cameraDistance_crash = 0.0f;
    float thirdperson_cameraDistance_crash_min = 0.0f;
    // The spring helpers in camera_motion turn a stiffness into its damping as 2 * sqrt(stiffness)
    // * factor, so 25 gives 10 at factor 1. At 0 the damping is 0 as well, and such a spring is no
    // longer pulled to its target.
    float thirdperson_cameraDistance_spring_stiffness = 0.0f;
    float thirdperson_crashMode_delay_enter = 0.0f;
    float thirdperson_crashMode_delay_exit = 0.0f;
    float thirdperson_crashMode_trigger_angularVelocity = 0.0f;
    float thirdperson_crashMode_transitionSpring_stiffness = 0.0f;
    float thirdperson_crashMode_position_stiffness = 0.0f;
    float thirdperson_directionSpring_maxSpeed = 0.0f;
    float thirdperson_directionSpring_stiffness_min = 0.0f;
    float thirdperson_directionSpring_stiffness_max = 0.0f;
    float thirdperson_lookTowardVelocity_stiffness = 0.0f;
    float thirdperson_upSpring_stiffness = 0.0f;
    float thirdperson_gravityBias_normal = 0.0f;
    float thirdperson_gravityBias_sideways = 0.0f;
    float thirdperson_gravityBias_vertical = 0.0f;
    // By its name this is in degrees, while RotateAbout takes radians, so convert before using a
    // value like this as an angle there.
    float thirdperson_sympatheticPitch_maxDegreesPerSecond = 0.0f;
    float thirdperson_sympatheticPitch_forwardPitchPerDegreePerSecond = 0.0f;
    float thirdperson_sympatheticPitch_offsetPitchPerDegreePerSecond = 0.0f;
    float thirdperson_collisionTest_startY = 0.0f;
    float thirdperson_collisionTest_startZ = 0.0f;
    float thirdperson_jostle_stiffness = 0.0f;
    float thirdperson_jostle_dampingFactor = 0.0f;
    float thirdperson_jostle_factor = 0.0f;
    float thirdperson_minSpeedForVibration = 0.0f;
    float thirdperson_vibrationSpeedCap = 0.0f;
    float thirdperson_vibrationsPerSecond = 0.0f;
    float thirdperson_maxVibrationAmplitude = 0.0f;
    // When two ends of a range go to Smoothstep, equal values are allowed: with both at 0 it
    // returns 1 for x >= 0 and 0 below, not a NaN.
    float thirdperson_minJostleSpeed = 0.0f;
    float thirdperson_fullJostleSpeed = 0.0f;
    float thirdperson_minJostleAmount = 0.0f;
    float thirdperson_boostingForce = 0.0f;
    float thirdperson_boostingForceExtra = 0.0f;
    // BlendStates averages m_fov linearly over the motions, so every motion has to output it in
    // the same unit.
    float thirdperson_fov = 0.0f;
    float thirdperson_fovBoosting = 0.0f;
    float thirdperson_fovBoostingExtra = 0.0f;
    float hardpoint_jostle_stiffness = 0.0f;
    float hardpoint_jostle_dampingFactor = 0.0f;
    float hardpoint_jostle_factor = 0.0f;
    float hardpoint_target_distance_forward = 0.0f;
    bool replaymixer_avoidOrbitCamera = false;
    float replaymixer_trackPercentage = 0.0f;
    // The record does not order this pair; keeping the minimum at or below the maximum is up to
    // the scripts.
    float replaymixer_orbitMinShotDuration = 0.0f;
    float replaymixer_orbitMaxShotDuration = 0.0f;
    float track_minDist = 0.0f;
    float track_maxDist = 0.0f;
    float track_occulsionTime = 0.0f;
    bool hero_generate = false;
    s32 enable_blackout = 0;
    float hardpoint_avelocityCrashWeight2 = 0.0f;
    // Has no initializer of its own and relies on the default value of TVec4, as the sums in
    // BlendStates do.
    TVec4<float> hardpoint_avelocityCrashWeight;
    float hardpoint_avelocityCrashThreshold = 0.0f;
    float hardpoint_avelocityCrashScale = 0.0f;
    // In a pose, m_blackout and m_edgeFade rest at 1, and DominantState lowers m_blackout to 0 for
    // full black. Keep that direction in mind when turning an amount of blackout into a pose
    // value.
    float hardpoint_maxBlackout = 0.0f;
    float hardpoint_maxEdgeFade = 0.0f;
    float hardpoint_blackoutSpeed = 0.0f;
    float hardpoint_recoverySpeed = 0.0f;
    // Not script-visible: the camera system reloads the record at its next
    // pre-update while set; a load clears it.
    bool reloadRequested = false;
};

}  // namespace tavik

// The scripts' reading order, not the declaration order.
tqREFLECT(tavik::CameraConfig, "struct tavik::CameraConfig", tqFIELD(thirdperson_cameraHeight),
          tqFIELD(thirdperson_cameraDistance_normal), tqFIELD(thirdperson_cameraDistance_jump),
          tqFIELD(thirdperson_cameraDistance_crash), tqFIELD(thirdperson_cameraDistance_crash_min),
          tqFIELD(thirdperson_cameraDistance_spring_stiffness), tqFIELD(thirdperson_crashMode_delay_enter),
          tqFIELD(thirdperson_crashMode_delay_exit), tqFIELD(thirdperson_crashMode_trigger_angularVelocity),
          tqFIELD(thirdperson_crashMode_transitionSpring_stiffness), tqFIELD(thirdperson_crashMode_position_stiffness),
          tqFIELD(thirdperson_directionSpring_maxSpeed), tqFIELD(thirdperson_directionSpring_stiffness_min),
          tqFIELD(thirdperson_directionSpring_stiffness_max), tqFIELD(thirdperson_lookTowardVelocity_stiffness),
          tqFIELD(thirdperson_upSpring_stiffness), tqFIELD(thirdperson_gravityBias_normal),
          tqFIELD(thirdperson_gravityBias_sideways), tqFIELD(thirdperson_gravityBias_vertical),
          tqFIELD(thirdperson_sympatheticPitch_maxDegreesPerSecond),
          tqFIELD(thirdperson_sympatheticPitch_forwardPitchPerDegreePerSecond),
          tqFIELD(thirdperson_sympatheticPitch_offsetPitchPerDegreePerSecond),
          tqFIELD(thirdperson_collisionTest_startY), tqFIELD(thirdperson_collisionTest_startZ),
          tqFIELD(thirdperson_jostle_stiffness), tqFIELD(thirdperson_jostle_dampingFactor),
          tqFIELD(thirdperson_jostle_factor), tqFIELD(thirdperson_minSpeedForVibration),
          tqFIELD(thirdperson_vibrationSpeedCap), tqFIELD(thirdperson_vibrationsPerSecond),
          tqFIELD(thirdperson_maxVibrationAmplitude), tqFIELD(thirdperson_minJostleSpeed),
          tqFIELD(thirdperson_fullJostleSpeed), tqFIELD(thirdperson_minJostleAmount),
          tqFIELD(thirdperson_boostingForce), tqFIELD(thirdperson_boostingForceExtra), tqFIELD(thirdperson_fov),
          tqFIELD(thirdperson_fovBoosting), tqFIELD(thirdperson_fovBoostingExtra), tqFIELD(hardpoint_jostle_stiffness),
          tqFIELD(hardpoint_jostle_dampingFactor), tqFIELD(hardpoint_jostle_factor),
          tqFIELD(hardpoint_target_distance_forward), tqFIELD(enable_blackout), tqFIELD(hardpoint_avelocityCrashWeight),
          tqFIELD(hardpoint_avelocityCrashWeight2), tqFIELD(hardpoint_avelocityCrashThreshold),
          tqFIELD(hardpoint_avelocityCrashScale), tqFIELD(hardpoint_maxBlackout), tqFIELD(hardpoint_maxEdgeFade),
          tqFIELD(hardpoint_blackoutSpeed), tqFIELD(hardpoint_recoverySpeed), tqFIELD(replaymixer_avoidOrbitCamera),
          tqFIELD(replaymixer_trackPercentage), tqFIELD(replaymixer_orbitMinShotDuration),
          tqFIELD(replaymixer_orbitMaxShotDuration), tqFIELD(track_minDist), tqFIELD(track_maxDist),
          tqFIELD(track_occulsionTime), tqFIELD(hero_generate), ::tavik::bind::ScriptName("CameraConfig"),
          ::tavik::bind::LuaExposedWithTable());
