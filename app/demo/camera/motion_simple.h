#pragma once
// The small motions: an orbit around the vehicle, the fixed and the drifting
// look-at views of a CameraTarget, the menu's cross-fade between look-at
// views, and the fly-through along the track spline.
#include "camera/camera_motion.h"

namespace tavik {
class Scope;
}

namespace tavik::camera::motion {

class Orbit : public VehicleMotion {
public:
    explicit Orbit(GameVehicleId vehicle);
    ~Orbit() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    // A new shot: random heading and distance, front and back in turn.
    void Activate(const UpdateContext& context, const CameraConfig& config) override;
    void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) override;

    TVec4<float> m_lastVelocity;
    float m_heading = 0.0f;   // radians about the vehicle's up axis, 0 = ahead
    float m_distance = 0.0f;  // 0 forces a new shot
    float m_speed = 0.15f;    // radians per second
    bool m_turnBackwards = false;
    bool m_lookingForward = true;
    float m_orbitScale = 0.1f;
    Spring4 m_jostleSpring;
};

// The target-driven motions keep the followed id without reading it.
class TargetMotion : public Motion {
public:
    TargetMotion(const char* typeName, CameraTarget* target) : Motion(typeName), m_cameraTarget(target) {}
    // Stores the id; a non-null target replaces the current one.
    void SetTarget(GameVehicleId vehicle, CameraTarget* target) override;
    GameVehicleId GetTarget() const override { return m_vehicle; }

    GameVehicleId m_vehicle;
    CameraTarget* m_cameraTarget = nullptr;

protected:
    ~TargetMotion() = default;
};

class Fixed : public TargetMotion {
public:
    explicit Fixed(CameraTarget* target) : TargetMotion("Fixed", target) {}
    ~Fixed() = default;
    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
};

class LookAt : public TargetMotion {
public:
    explicit LookAt(CameraTarget* target) : TargetMotion("LookAt", target) {}
    ~LookAt() = default;
    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;

    bool m_running = true;  // an inactive one keeps its last pose
    TVec4<float> m_orientation{0.0f, 0.0f, 0.0f, 1.0f};
    double m_driftTimer = 0.0;
};

class Menu : public Motion {
public:
    static constexpr u32 kChildren = 3;

    // The children and the own target copy come from scope.
    Menu(Scope& scope, CameraTarget* target);
    ~Menu() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    bool CanBlend() const override { return false; }
    // Stores the id and hands both to the children.
    void SetTarget(GameVehicleId vehicle, CameraTarget* target) override;
    GameVehicleId GetTarget() const override { return m_vehicle; }

    GameVehicleId m_vehicle;
    CameraTarget* m_cameraTarget = nullptr;
    CameraTarget* m_ownTarget = nullptr;
    LookAt* m_children[kChildren] = {};
    u32 m_current = 0;
    BlendInfo m_blend;
    float m_swingTimer = 0.0f;
};

class TrackSpline : public Motion {
public:
    TrackSpline() : Motion("TrackSpline") {}
    ~TrackSpline() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    void Activate(const UpdateContext&, const CameraConfig&) override { m_time = 0.0f; }
    void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) override;
    bool CanBlend() const override { return false; }
    void SetTarget(GameVehicleId vehicle, CameraTarget*) override { m_vehicle = vehicle; }
    GameVehicleId GetTarget() const override { return m_vehicle; }
    void SetSpline(const gx::GeoCurvedPath* spline) override { m_spline = spline; }

    GameVehicleId m_vehicle;
    const gx::GeoCurvedPath* m_spline = nullptr;
    float m_time = 0.0f;
    bool m_reset = true;
};

// The spline's keys (x, y, z, key time): Catmull-Rom with uniform tangents
// at time, the key indices wrapping around. False when it has no keys.
bool EvaluateCameraSpline(const gx::GeoCurvedPath& spline, float time, TVec4<float>& out);
// The last key's time; 0 without keys.
float CameraSplineLength(const gx::GeoCurvedPath& spline);

}  // namespace tavik::camera::motion
