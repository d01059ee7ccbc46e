#include "camera/motion_replay_mixer.h"

namespace tavik::camera::motion {

ReplayMixer::ReplayMixer(Scope&, GameVehicleId vehicle, float seaLevel)
    : VehicleMotion("ReplayMixer", vehicle), m_seaLevel(seaLevel) {}

void ReplayMixer::Update(float, const UpdateContext& context, const CameraConfig& config) {
    if (!BeginUpdate(context, config)) return;
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    m_target = body.transform[3];
    m_position = Vec4Mad(body.transform[3], body.transform[0], 6.0f);
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_fov = 50.0f;
}

}  // namespace tavik::camera::motion
