#pragma once
// The camera of one local viewport: one motion per mode, the mode the game
// situation picks each tick, timed blends between modes and the merged pose.
#include <utility>

#include "camera/camera_motion.h"
#include "camera/camera_state.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
class VrDevice;
namespace camera::motion {
struct HeroShotList;
}

class Camera {
public:
    enum Mode : s32 {
        Mode_Cockpit = 0,
        Mode_ThirdPerson = 1,
        Mode_Bonnet = 2,
        Mode_Bumper = 3,
        Mode_Hero = 4,
        Mode_Racing = 5,
        Mode_Drone = 6,
        Mode_Track = 7,
        Mode_Orbit = 8,
        Mode_ReplayMixer = 9,
        Mode_Menu = 10,
        Mode_LookAt = 11,
        Mode_PreRace = 12,
        Mode_TrackSpline = 13,
        Mode_HeldInAir = 14,
        Mode_MAX = 15
    };

    // The motions live in scope beside the camera. viewportTarget feeds the
    // Fixed third-person, Menu and LookAt motions; vr may be null.
    Camera(Scope& scope, const camera::motion::HeroShotList* heroShots, GameVehicleId target,
           CameraTarget* viewportTarget, bool fixedThirdPerson, VrDevice* vr);
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // A non-zero id becomes the followed vehicle; the id (also 0) goes to
    // every motion (motionIndex < 0), to that one, or to none.
    void SetTarget(GameVehicleId vehicle, s32 unused, s32 motionIndex);
    // One fixed tick. continuity is cleared when the pose must not be
    // interpolated from the previous one. Returns out.
    Mat4& Update(Mat4& out, float dt, camera::UpdateContext& context, bool resetAll, const CameraConfig& config,
                 bool& continuity);
    // (on a camera point, view index) of the last update.
    std::pair<bool, s32> GetCameraPoint() const { return {m_onCameraPoint, m_viewIndex}; }

    ArrayView<camera::Motion* const> Motions() const { return {m_motions.Data(), Mode_MAX}; }
    camera::Motion* GetMotion(s32 mode) const {
        return mode >= 0 && mode < Mode_MAX ? m_motions[u32(mode)] : nullptr;
    }

    s32 m_mode = Mode_ThirdPerson;
    ArrayPtr<camera::Motion*> m_motions;
    s32 m_lastMode = Mode_MAX;
    float m_fov = 0.0f;
    Mat4 m_transform = Mat4Identity();
    float m_blackout = 1.0f;
    float m_edgeFade = 1.0f;
    bool m_onCameraPoint = false;
    s32 m_viewIndex = camera::kNoCameraPoint;
    CameraTarget m_preRaceTarget;
    CameraTarget m_heldInAirTarget;
    s32 m_activeMode = Mode_Hero;
    camera::BlendInfo m_blend;
    bool m_vr = false;
    GameVehicleId m_target;
    bool m_fixedThirdPerson = false;
    bool m_collisionTest = true;

private:
    // The countdown: cockpit in a headset or arcade, else the pre-race cut.
    void EnterCountdown(const VehiclePhysicsResult& body, s32& mode);
    // Moves the weights towards mode with the timed blend of the change.
    void ChangeActiveMode(s32 mode, bool& continuity);
    // The eye pulled in front of static geometry between it and the vehicle.
    void TestEyeRay(const camera::UpdateContext& context, s32 mode, camera::State& state) const;
};

}  // namespace tavik
