#include "camera/motion_drone.h"

namespace tavik::camera::motion {

namespace {
void DroneStandInPose(VehicleMotion& m, const UpdateContext& context, float height) {
    VehiclePhysicsResult body;
    ReadVehicle(context, m.m_vehicle, body);
    m.m_target = body.transform[3];
    m.m_position = Vec4Mad(Vec4Mad(body.transform[3], body.transform[2], -8.0f), body.transform[1], height);
    m.m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m.m_fov = 50.0f;
}
}  // namespace

Drone::Drone(GameVehicleId vehicle) : VehicleMotion("Drone", vehicle) {}

void Drone::Update(float, const UpdateContext& context, const CameraConfig& config) {
    if (BeginUpdate(context, config)) DroneStandInPose(*this, context, 5.5f);
}

Track::Track(GameVehicleId vehicle, float seaLevel) : VehicleMotion("Track", vehicle), m_seaLevel(seaLevel) {}

void Track::Update(float, const UpdateContext& context, const CameraConfig& config) {
    if (BeginUpdate(context, config)) DroneStandInPose(*this, context, 2.0f);
}

}  // namespace tavik::camera::motion
