#pragma once
// Hero shots: framed views of the followed vehicle from a track's shot list.
// Least form: the list type, its loader and a motion that looks at the vehicle.
#include "camera/camera_motion.h"

namespace tavik {
class FilePack;
class Scope;
}  // namespace tavik

namespace tavik::camera::motion {

struct HeroShot {
    float m_duration = 0.0f;
};

struct HeroShotList {
    u32 count = 0;
    HeroShot* shots = nullptr;
};

// The track's shot list from the pack; null when there is none.
HeroShotList* LoadHeroCams(Scope& scope, const FilePack* pack, bool headset);

class Hero : public VehicleMotion {
public:
    Hero(const HeroShotList* shots, GameVehicleId vehicle, float extraDistance);
    ~Hero() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;

    const HeroShotList* m_shots = nullptr;
    float m_extraDistance = 0.0f;
};

}  // namespace tavik::camera::motion
