#pragma once
// Spectator cameras outside the vehicle: the drone flies at a fixed offset in
// the vehicle's space and looks a little ahead of it; the track camera stands
// at a spot beside the track, turns with the vehicle, and fades out to pick a
// new spot when the vehicle stays hidden.
#include "camera/camera_motion.h"
#include "tavik/core/log_switch.h"
#include "tavik/rde/vector.h"

namespace tavik::camera::motion {

class Drone : public VehicleMotion {
public:
    explicit Drone(GameVehicleId vehicle);
    ~Drone() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    // Eye and aim at their goals, both controllers at rest.
    void Activate(const UpdateContext& context, const CameraConfig& config) override;
    void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) override;

    SmoothedSpring4 m_eyeSpring{120};
    SmoothedSpring4 m_aimSpring{60};
    float m_fovGoal = 70.0f;
    TVec4<float> m_eyeOffset{0.0f, 5.5f, 25.0f, 0.0f};  // vehicle space
    TVec4<float> m_aimOffset;
    float m_lead = 1.0f;  // seconds of velocity added to the aim point

private:
    void Goals(const UpdateContext& context, TVec4<float>& eye, TVec4<float>& aim) const;
};

class Track : public VehicleMotion {
public:
    enum Mode : s32 { Picking = 0, FadingIn = 1, In = 2, FadingOut = 3 };
    static constexpr const char* kModeNames[4] = {"Picking", "FadingIn", "In", "FadingOut"};

    // Random spots stand at least 10 above the context's sea level.
    explicit Track(GameVehicleId vehicle);
    ~Track() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    // Back to picking, looking at the vehicle.
    void Activate(const UpdateContext& context, const CameraConfig& config) override;
    void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) override;
    bool CanBlend() const override { return false; }

    // The scene loader's visitor: the track's outro-camera markers become
    // spots. Returns false for every node.
    bool VisitNode(const char* name, const Mat4& world);

    // Kept in the base's 32-bit value.
    float OcclusionTimer() const;
    void SetOcclusionTimer(float seconds);

    rde::vector<TVec4<float>> m_spots;
    rde::vector<TVec4<float>> m_vrSpots;
    SmoothedSpring4 m_aimSpring{10};
    s32 m_mode = Picking;

    // The two spot-search messages; off unless a developer turns it on.
    static LogSwitch s_log;

private:
    // The nearest acceptable spot of the list, taken; false when none.
    bool PickSpot(const rde::vector<TVec4<float>>& spots, const Mat4& vehicle, const UpdateContext& context,
                  const CameraConfig& config);
    // One random try from the vehicle; false when its line of sight is blocked.
    bool PickRandomSpot(const Mat4& vehicle, const UpdateContext& context);
    void TakeSpot(const TVec4<float>& spot);
};

}  // namespace tavik::camera::motion
