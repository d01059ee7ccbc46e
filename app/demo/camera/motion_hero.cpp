#include "camera/motion_hero.h"

namespace tavik::camera::motion {

HeroShotList* LoadHeroCams(Scope&, const FilePack*, bool) { return nullptr; }

Hero::Hero(const HeroShotList* shots, GameVehicleId vehicle, float extraDistance)
    : VehicleMotion("Hero", vehicle), m_shots(shots), m_extraDistance(extraDistance) {}

void Hero::Update(float, const UpdateContext& context, const CameraConfig& config) {
    if (!BeginUpdate(context, config)) return;
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    m_target = body.transform[3];
    m_position = Vec4Mad(body.transform[3], body.transform[2], -6.0f);
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_fov = 50.0f;
}

}  // namespace tavik::camera::motion
