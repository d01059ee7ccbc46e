#pragma once
// Cinematic shots of the followed vehicle: short moves in vehicle space,
// picked at random from the shared list (never the same one twice in a row)
// or generated, with 2-second fades at both ends.
#include "camera/camera_motion.h"
#include "camera/hero_shots.h"

namespace tavik::camera::motion {

class Hero : public VehicleMotion {
public:
    // shots may be null (every shot generated); name replaces the type name
    // when given. Seeds the shared generator from the clock.
    Hero(const HeroShotList* shots, GameVehicleId vehicle, float extraDistance, const char* name = nullptr);
    ~Hero() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    // A new shot starts at the next update.
    void Activate(const UpdateContext& context, const CameraConfig& config) override;
    void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) override;

    const HeroShotList* m_shots = nullptr;
    u32 m_shotIndex = 0;
    HeroShot m_shot;
    float m_extraDistance = 0.0f;
    float m_shotTimer = 0.0f;  // seconds left in the shot
};

// A random shot around the vehicle, widened by the extra distance: 5 to 7
// seconds, 30 to 70 degrees. Draws from the shared generator in a fixed order.
HeroShot GenerateHeroShot(float extraDistance);

}  // namespace tavik::camera::motion
