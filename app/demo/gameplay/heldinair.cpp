/*
 * Keeps a vehicle at a stored pose in place of the simulated one and poses a ghost model. Start
 * stores the poses and takes the ghost's streaming assets; UpdateInput then turns m_heldPose by
 * the player's axes, and OnSimOverride writes that pose back over the simulated one.
 * UpdateGhostScene draws at m_ghostPose, with Export filling its vehicle record. m_active gates
 * turning and holding, while m_acquired pairs the release in Stop with the acquire in Start.
 */
#include "gameplay/heldinair.h"

#include <cmath>

#include "gameplay/user_input.h"
#include "vehicle/vehicle_config.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/glider_system.h"
#include "gameplay/player_system.h"
#include "gameplay/vehicle_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/thread/futex.h"
#include "vehicle/car_config.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/game_vehicle_model.h"
#include "vehicle/vehicle_commands.h"

namespace tavik {

namespace {

// a · b in row-vector terms: the rows of a transformed by b.
Mat4 Mul(const Mat4& a, const Mat4& b) { return MulMat4(b, a); }

// Angles are in radians. A positive one turns y towards z here, z towards x in RotY and x towards
// y in RotZ; a quarter turn of RotX sends (0, 1, 0) to (0, 0, 1).
Mat4 RotX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}};
}
Mat4 RotY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
}
Mat4 RotZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

// Goes from vehicle id to vehicle row to glider row; callers must expect null when a step finds
// nothing.
GliderComponent* GliderOf(GameplayData& gameplay, GameVehicleId vehicle) {
    if (!gameplay.m_vehicles || !gameplay.m_gliderSystem) return nullptr;
    const GameVehicle* v = gameplay.m_vehicles->Find(vehicle);
    return v ? gameplay.m_gliderSystem->Find(v->m_glider.Get()) : nullptr;
}

}  // namespace

// The pool and parts are borrowed, and the copies and ghost live in scope, so all three must
// outlive this object and its copies.
HeldInAir::HeldInAir(Scope& scope, StreamingModelPool* streaming, const VehicleConfig& config,
                     const CarConfig& carConfig, VehicleParts* parts, bool modelFlag)
    : m_streaming(streaming), m_vehicleParts(parts) {
    tqAssertMsg(m_streaming, "m_streaming");
    tqAssertMsg(m_vehicleParts, "m_vehicleParts");
    m_vehicleConfig = scope.New<VehicleConfig>(config);
    m_carConfig = scope.New<CarConfig>(carConfig);
    m_ghostModel = scope.New<GameVehicleModel>(scope, modelFlag);
}

// m_acquired is left out and starts false, so Stop on a fresh copy skips the release of the shared
// ghost's assets.
HeldInAir::HeldInAir(const HeldInAir& rhs)
    : m_active(rhs.m_active),
      m_targetReached(rhs.m_targetReached),
      m_heldPose(rhs.m_heldPose),
      m_ghostPose(rhs.m_ghostPose),
      m_targetPose(rhs.m_targetPose),
      m_rates(rhs.m_rates),
      m_streaming(rhs.m_streaming),
      m_vehicleConfig(rhs.m_vehicleConfig),
      m_carConfig(rhs.m_carConfig),
      m_vehicleParts(rhs.m_vehicleParts),
      m_ghostModel(rhs.m_ghostModel) {}

void HeldInAir::Start(const Mat4& start, const Mat4& target, GameplayData& gameplay, GameVehicleId vehicle,
                      const TVec3<float>& rates) {
    // An exercise skipped before its end objective is still holding: its
    // ghost lets go first, so that acquire and release stay paired.
    if (m_active) Stop(gameplay, vehicle);
    m_heldPose = m_ghostPose = start;
    m_targetPose = target;
    m_active = true;
    m_rates = rates;
    if (gameplay.m_vehicles) gameplay.m_vehicles->SetTrailEnabled(vehicle, false);
    if (GliderComponent* glider = GliderOf(gameplay, vehicle)) glider->heldInAir = true;
    if (m_ghostModel && m_carConfig && m_streaming) {
        m_ghostModel->AcquireStreamingAssets(m_streaming, *m_carConfig, m_vehicleParts);
        m_acquired = true;
    }
}

void HeldInAir::Stop(GameplayData& gameplay, GameVehicleId vehicle) {
    m_active = false;
    if (gameplay.m_vehicles) gameplay.m_vehicles->SetTrailEnabled(vehicle, true);
    if (GliderComponent* glider = GliderOf(gameplay, vehicle)) glider->heldInAir = false;
    // A second Stop, or one without an acquire, releases nothing.
    if (m_ghostModel && m_acquired) {
        // The streaming pool and the renderer read the ids from other tasks.
        FutexLock lock(m_ghostModel->m_streamingIdLock);
        m_ghostModel->_ReleaseStreamingAssets(m_streaming);
        m_acquired = false;
    }
}

void HeldInAir::UpdateInput(const FrameTimeSample& time, const VehicleUserInput& input) {
    if (!m_active) return;
    const float dt = time.dt;
    // Rate times time times input is the angle: 2 rad/s, a 0.01 s frame and half input give 0.01
    // rad.
    const Mat4 x = RotX(m_rates.x * dt * input.steer_v.value);
    const Mat4 y = RotY(-(m_rates.y * dt * input.steer.value));
    const Mat4 z = RotZ(m_rates.z * dt * input.aux_h.value);
    // The leftmost factor acts first: z, x, y, then the held pose, which makes the turn happen
    // about the car's own axes. The turns carry no translation, so the held position stays put.
    m_heldPose = Mul(Mul(Mul(z, x), y), m_heldPose);
}

void HeldInAir::OnSimOverride(GameplayData& gameplay, GameVehicleId vehicle) {
    if (!tqVerifyMsg(gameplay.m_playerSystem, "players")) return;
    if (!tqVerifyMsg(gameplay.m_vehicles, "vehicles")) return;
    if (!m_active) return;
    VehicleTeleport t;
    t.vehicle = vehicle;
    t.transform = m_heldPose;
    // Zero velocity drops the speed the step gave the car, so a fall cannot build up over the
    // ticks.
    t.velocity = {0.0f, 0.0f, 0.0f};
    t.moveOnly = true;
    gameplay.m_vehicles->PlaceVehicles(ArrayView<const VehicleTeleport>(&t, 1));
}

void HeldInAir::UpdateGhostScene(gx::GpuContext& context, TextureId target, double time, float timeStep,
                                 const Mat4& view, const TVec4<float>& viewPosition) {
    (void)view, (void)viewPosition;  // the model's scene update picks its views from the frame's cameras
    ApplyGhostTint();
    if (!m_ghostModel || !m_carConfig) return;
    VehicleData record;
    Export(record);
    // Export returns before writing the transform while inactive, so the ghost's pose is set here
    // for both cases.
    record.bodyTransform = m_ghostPose;
    m_ghostModel->UpdateScene(context, target, time, timeStep, m_streaming, record, 0, {}, *m_carConfig,
                              m_vehicleParts, {}, SpoilerRotation{}, nullptr, nullptr, CB_ClippingPlanes{});
}

void HeldInAir::ApplyGhostTint() {
    if (!m_ghostModel) return;
    m_ghostModel->m_tint =
        m_targetReached ? TVec4<float>{0.0f, 1.0f, 0.0f, 1.0f} : TVec4<float>{1.0f, 1.0f, 1.0f, 1.0f};
}

void HeldInAir::Export(VehicleData& out) const {
    out.heldInAir = m_active;
    if (!m_active) return;
    out.bodyTransform = m_ghostPose;
    for (u32 j = 0; j < 4; ++j) {
        Mat4& wheel = out.wheelTransforms[j];
        wheel = m_ghostPose;
        TVec4<float> p{0.0f, 0.0f, 0.0f, 1.0f};
        if (m_vehicleConfig) {
            const TVec4<float>& w = m_vehicleConfig->wheelTopPositions[j];
            p = {w.x, w.y - m_vehicleConfig->axles[j % 2].tyreRadius, w.z, 1.0f};
        }
        // Row 3 is the translation: the wheel's local point carried through the ghost pose, while
        // the other rows keep the body's rotation. Without a configuration p is the origin, so the
        // wheel sits at the body's position.
        wheel[3] = TransformVec4(m_ghostPose, p);
    }
}

}  // namespace tavik
