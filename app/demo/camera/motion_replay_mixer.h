#pragma once
// The replay's camera: cuts between shots of the followed vehicle. Least
// form: looks at the vehicle; m_reset asks for a new shot.
#include "camera/camera_motion.h"

namespace tavik {
class Scope;
}

namespace tavik::camera::motion {

class ReplayMixer : public VehicleMotion {
public:
    ReplayMixer(Scope& scope, GameVehicleId vehicle, float seaLevel);
    ~ReplayMixer() = default;
    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;

    float m_seaLevel = 0.0f;
};

}  // namespace tavik::camera::motion
