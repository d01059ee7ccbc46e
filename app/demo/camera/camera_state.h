#pragma once
// What the cameras and their motions share each tick: the context a motion
// reads, the parameter block of the target-driven motions, one camera pose,
// and the merge of several motions' poses into one.
#include <cstddef>

#include "vehicle/vehicle_physics.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "vehicle/vehicle_camera_point.h"

namespace tavik {

class PhysicsScene;
class GameVehicleSystem;
class GliderSystem;

// The parameter block of the Fixed, LookAt and Menu motions.
struct CameraTarget {
    TVec4<float> m_eye;
    TVec4<float> m_lookAt;
    TVec4<float> m_pivot;
    float m_fov = 50.0f;  // degrees
    float m_driftAmplitude = 0.0f;
    float m_driftAngle = 0.0f;  // degrees
    float m_swingAngle = 5.0f;  // degrees
    bool m_cut = false;
};

namespace camera {

class Motion;

// Built by the camera system for each viewport and tick.
struct UpdateContext {
    Ptr<PhysicsScene> m_physicsScene;
    Ptr<GameVehicleSystem const> m_vehicleSystem;
    Ptr<GliderSystem const> m_gliderSystem;
    s32 m_state = 0;  // the game situation: 4 countdown, 5 racing
    float m_countdown = 0.0f;
    float m_countdownLength = 0.0f;
    u32 m_collisionFilter = 0;  // ray tests add kStaticOnlyFilter
    float m_seaLevel = 0.0f;
    Mat4 m_heldTransform;
    Mat4 m_previousCamera;
    ArrayView<VehilceCameraPoint const> m_cameraPoints;
    float m_cockpitFov = 0.0f;
    bool m_lookBehind = false;
};

// The filter bit every camera ray adds: static geometry only.
inline constexpr u32 kStaticOnlyFilter = 4;

inline constexpr s32 kSituationCountdown = 4;
inline constexpr s32 kSituationRacing = 5;
// The view index of a view that is none of the vehicle's own points.
inline constexpr s32 kNoCameraPoint = 3;

// One camera pose with its side values: the layout of a motion's output.
struct State {
    TVec4<float> m_position;
    TVec4<float> m_target;
    TVec4<float> m_up;
    float m_fov = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_blackout = 1.0f;
    float m_edgeFade = 1.0f;
    float m_weight = 0.0f;
    u64 m_reserved = 0;
    s32 m_timer = 0;
    bool m_active = true;
    bool m_onCameraPoint = false;
    u8 m_padding0[2] = {};
    s32 m_viewIndex = kNoCameraPoint;
    bool m_collide = false;
    u8 m_padding1[15] = {};
};
static_assert(offsetof(State, m_fov) == 48 && offsetof(State, m_weight) == 68);
static_assert(offsetof(State, m_reserved) == 72 && offsetof(State, m_timer) == 80);
static_assert(offsetof(State, m_active) == 84 && offsetof(State, m_onCameraPoint) == 85);
static_assert(offsetof(State, m_viewIndex) == 88 && offsetof(State, m_collide) == 92);
static_assert(sizeof(State) == 112);

struct BlendInfo {
    TVec4<float> m_referenceAxis;  // the followed vehicle's forward axis
    s32 m_activeMode = 0;
    bool m_hardCut = false;  // in a headset
    // The heading-wrap decision of the current blend.
    bool m_wrapUpward = false;
    bool m_wrapDecided = false;

    // A new active mode lets the next blend decide its wrap again.
    void SetActiveMode(s32 mode) {
        if (mode == m_activeMode) return;
        m_activeMode = mode;
        m_wrapDecided = false;
    }
};

// The motions with weight in blend order: the active mode's first once
// reached, the others after the first entry by falling weight. Returns the
// count written to out.
u32 BlendContributors(ArrayView<Motion* const> motions, s32 activeMode, Motion** out, u32 capacity);
// The weighted blend of the motions (indexed by mode; null entries skipped),
// with heading, height and distance around the reference axis, so a blend
// between views on opposite sides swings around instead of passing through.
void BlendStates(State& out, ArrayView<Motion* const> motions, BlendInfo& info);
// The heaviest motion's pose; in a headset a mode change fades through black.
void DominantState(State& out, ArrayView<Motion* const> motions);
// A gliding vehicle with nothing under it within 6 units.
bool IsTargetAirborne(const UpdateContext& context, GameVehicleId vehicle);

}  // namespace camera
}  // namespace tavik
