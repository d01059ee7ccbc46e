#pragma once
// A lesson exercise that hangs the player's car in the air at a start pose:
// the player turns it with three axes while a ghost copy of the car shows the
// pose to reach, tinted green once the target is reached.
#include "tavik/core/typeinfo.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "vehicle/vehicle_physics.h"

namespace tavik {

class GameVehicleModel;
class GameplayData;
class Scope;
class StreamingModelPool;
class VehicleParts;
struct CarConfig;
struct FrameTimeSample;
struct VehicleConfig;
struct VehicleData;
struct VehicleUserInput;
namespace gx {
class GpuContext;
}

class HeldInAir {
public:
    // An object without ghost that only holds (tools and tests).
    HeldInAir() = default;
    // The configurations are copied into scope; the ghost model is made there.
    HeldInAir(Scope& scope, StreamingModelPool* streaming, const VehicleConfig& config, const CarConfig& carConfig,
              VehicleParts* parts, bool modelFlag);
    // Member by member: the same pool, parts, configuration copies and ghost,
    // which stay owned by the source's scope. Only the source releases what
    // it acquired for the ghost.
    HeldInAir(const HeldInAir& rhs);
    HeldInAir& operator=(const HeldInAir&) = delete;

    bool IsActive() const { return m_active; }
    const Mat4& GetHeldPose() const { return m_heldPose; }

    void Start(const Mat4& start, const Mat4& target, GameplayData& gameplay, GameVehicleId vehicle,
               const TVec3<float>& rates);
    void Stop(GameplayData& gameplay, GameVehicleId vehicle);
    // The frame's turn by the player's steer_v, steer and aux_h (after the
    // module's overrides), in the car's own frame.
    void UpdateInput(const FrameTimeSample& time, const VehicleUserInput& input);
    // Per tick after the vehicles' step: the car back at the held pose.
    void OnSimOverride(GameplayData& gameplay, GameVehicleId vehicle);
    // Render-data task: the ghost's tint, then its scene at the ghost pose
    // from the player's view.
    void UpdateGhostScene(gx::GpuContext& context, TextureId target, double time, float timeStep,
                          const Mat4& view, const TVec4<float>& viewPosition);
    // Green once the target is reached, else white.
    void ApplyGhostTint();
    // Post-update: the slot's lesson record.
    void Export(VehicleData& out) const;

    bool m_active = false;
    bool m_targetReached = false;  // written by the target-angle popup
    Mat4 m_heldPose;
    Mat4 m_ghostPose;
    Mat4 m_targetPose;
    TVec3<float> m_rates{0.0f, 0.0f, 0.0f};  // radians per second at full input
    StreamingModelPool* m_streaming = nullptr;
    VehicleConfig* m_vehicleConfig = nullptr;
    CarConfig* m_carConfig = nullptr;
    VehicleParts* m_vehicleParts = nullptr;
    GameVehicleModel* m_ghostModel = nullptr;
    bool m_acquired = false;  // the ghost holds streaming assets
};

}  // namespace tavik

tqTYPE_NAME(tavik::HeldInAir, "class tavik::HeldInAir");

tqREFLECT_NAMED(tavik::HeldInAir,
                tqCONSTRUCTOR(Scope&, StreamingModelPool*, VehicleConfig&, CarConfig&, VehicleParts*, bool),
                bind::RefuseDefault(), bind::LuaExposed());
