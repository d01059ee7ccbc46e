// Network corrections and table restores. A re-prediction moves vehicles
// in the simulation; the offsets keep them where they were shown and the
// per-tick read-back lets them glide over. A table read brings only the
// replicated members; the restore rebuilds the bodies and car states.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "physx/physx.h"
#include "vehicle/vd_vehicle.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/core/thread/futex.h"
#include "tavik/phys/physics_actor.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/model/vd_interfaces.h"
#include "vehicle/vehicle_records_stream.h"

namespace tavik {

namespace {

constexpr TVec4<float> kSmoothingIdentity{0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSnapDistanceSq = 30.0f * 30.0f;
constexpr float kSnapAngle = 1.5707963267948966f;  // 90 degrees
constexpr u32 kOrientationFieldBits = 12;
constexpr float kOrientationFieldScale = 1.0f / 2047.0f;

// No body: the zero matrix, as a backup of nothing.
Mat4 SmoothingBodyTransform(const GameVehicle& v) { return v.m_body ? v.m_body->GetTransform() : Mat4(); }

// The four 12-bit fields x, y, z, w from bit 0; 0 means no rotation.
TVec4<float> RestoreUnpackOrientation(u64 packed) {
    if (packed == 0) return kSmoothingIdentity;
    TVec4<float> q;
    for (u32 c = 0; c < 4; ++c) {
        const s32 n = s32((packed >> (kOrientationFieldBits * c)) & 0xFFFu);
        q[c] = std::clamp(float(n - 2047) * kOrientationFieldScale, -1.0f, 1.0f);
    }
    return q;
}

// A stream may bring any fields: the body needs a unit rotation.
TVec4<float> RestoreUnitQuat(const TVec4<float>& q) {
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(n > 0.0f) || !std::isfinite(n)) return kSmoothingIdentity;
    const float inv = 1.0f / std::sqrt(n);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Mat4 RestorePose(const TVec4<float>& q, const TVec3<float>& p) {
    Mat4 m = Mat4::FromQuat(q);
    m[3] = {p.x, p.y, p.z, 1.0f};
    return m;
}

// Each packed member of a row's result quantised as the stream holds it.
bool SameStreamBits(const TVec3<float>& a, const TVec3<float>& b, const ExactRange& range, const char* name) {
    for (u32 i = 0; i < 3; ++i)
        if (QuantizeExact(name, range, a[i]) != QuantizeExact(name, range, b[i])) return false;
    return true;
}

}  // namespace

bool GameVehicleSystem::BodyWritesItsRow(const GameVehicle& v) const {
    PhysicsDynamicActor* body = v.m_body.Get();
    if (!body) return false;
    physx::PxRigidActor* kit = body->KitActor();
    const physx::PxRigidDynamic* dynamic = kit ? kit->isRigidDynamic() : nullptr;
    if (!dynamic) return false;
    const VehiclePhysicsResult& r = v.m_physicsResult;
    const Mat4 pose = body->GetTransform();
    const physx::PxVec3 lin = dynamic->getLinearVelocity(), ang = dynamic->getAngularVelocity();
    using Ranges = VehiclePhysicsResultRanges;
    return PackOrientation(pose) == r.packedOrientation &&
           SameStreamBits(PackPosition(pose), r.packedPosition, Ranges::packedPosition, "packedPosition") &&
           SameStreamBits({lin.x, lin.y, lin.z}, r.velocity, Ranges::velocity, "velocity") &&
           SameStreamBits({ang.x, ang.y, ang.z}, r.avelocity, Ranges::avelocity, "avelocity");
}

VehicleBackups* GameVehicleSystem::BeginCorrectionSmoothing(Scope& scope, float smoothing) {
    m_correctionSmoothing = smoothing;
    if (smoothing == 0.0f) return nullptr;
    const u32 capacity = Capacity();
    VehicleBackup* backups = scope.New<VehicleBackup[]>(capacity);
    u32 used = 0;
    for (Iterator it = begin(); it != end() && used < capacity; ++it) {
        const GameVehicle& v = *it;
        if (!v.m_physicsResult.valid) continue;
        VehicleBackup& b = backups[used++];
        b.transform = SmoothingBodyTransform(v);
        v.ApplyVisualOffset(b.transform);
        b.slot = it.Index();
    }
    return scope.New<VehicleBackups>(VehicleBackups{backups, capacity, used});
}

void GameVehicleSystem::EndCorrectionSmoothing(const VehicleBackups* backups) {
    if (!backups) return;
    u32 next = 0;
    for (Iterator it = begin(); it != end(); ++it) {
        GameVehicle& v = *it;
        if (!v.m_physicsResult.valid) continue;
        // Backups are in slot order: skip those of rows no longer valid.
        while (next < backups->used && backups->backups[next].slot < it.Index()) ++next;
        if (next >= backups->used || backups->backups[next].slot != it.Index()) {
            // Not shown before the re-prediction: nothing to glide from.
            v.m_visualPositionOffset = {};
            v.m_visualRotationOffset = kSmoothingIdentity;
            continue;
        }
        const Mat4& b = backups->backups[next++].transform;
        const Mat4 k = SmoothingBodyTransform(v);

        TVec3<float> position{b[3].x - k[3].x, b[3].y - k[3].y, b[3].z - k[3].z};
        if (position.x * position.x + position.y * position.y + position.z * position.z > kSnapDistanceSq)
            position = {};
        TVec4<float> rotation = QuatMul(QuatConjugate(Quat::FromMat4(k)), Quat::FromMat4(b));
        const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                       rotation.w * rotation.w);
        const float cosine = length > 0.0f ? std::clamp(std::fabs(rotation.w) / length, -1.0f, 1.0f) : 1.0f;
        if (2.0f * std::acos(cosine) > kSnapAngle) rotation = kSmoothingIdentity;
        v.m_visualPositionOffset = position;
        v.m_visualRotationOffset = rotation;
    }
}

float GameVehicleSystem::UnpackPositionAxis(u32 a, float packed) const {
    using Ranges = VehiclePhysicsResultRanges;
    const u64 code = QuantizeExact("packedPosition", Ranges::packedPosition, packed);
    // In double: a float product loses half a quantum far from the corner.
    const double quantum = std::ldexp(double(m_maxPosition[a]) - double(m_minPosition[a]), -24);
    float position = float(double(m_minPosition[a]) + double(packed) * quantum);
    // Rounded to a float the position may pack one code off; the next
    // floats over are the ones that pack to it (a code narrower than a float
    // step has none, and the nearest stays).
    for (u32 step = 0; step < 4; ++step) {
        const u64 back = QuantizeExact("packedPosition", Ranges::packedPosition, PackPositionAxis(a, position));
        if (back == code) break;
        position = std::nextafter(position, back < code ? HUGE_VALF : -HUGE_VALF);
    }
    return position;
}

namespace {
// The row's body at the restored pose, placed so that its position reads
// back to the row's codes.
void PlaceRestoredBody(const GameVehicleSystem& system, GameVehicle& v, const TVec4<float>& q,
                       TVec3<float> position) {
    using Ranges = VehiclePhysicsResultRanges;
    const VehiclePhysicsResult& r = v.m_physicsResult;
    // The body keeps its pose in a form of its own: read back, a position
    // may pack a code off, and the row the tick writes from it would differ.
    for (u32 attempt = 0; attempt < 4; ++attempt) {
        v.m_body->SetTransformAndVelocity(RestorePose(RestoreUnitQuat(q), position), r.velocity, r.avelocity, true);
        const TVec4<float> placed = v.m_body->GetTransform()[3];
        bool same = true;
        for (u32 a = 0; a < 3; ++a) {
            const u64 code = QuantizeExact("packedPosition", Ranges::packedPosition, r.packedPosition[a]);
            const u64 back = QuantizeExact("packedPosition", Ranges::packedPosition, system.PackPositionAxis(a, placed[a]));
            if (back == code) continue;
            same = false;
            position[a] = std::nextafter(position[a], back < code ? HUGE_VALF : -HUGE_VALF);
        }
        if (same) return;
    }
}
}  // namespace

void GameVehicleSystem::AfterBoundsRead() {
    // Bit for bit, as the stream holds them.
    if (memcmp(&m_minPosition, &m_packedMinPosition, sizeof m_minPosition) == 0 &&
        memcmp(&m_maxPosition, &m_packedMaxPosition, sizeof m_maxPosition) == 0)
        return;
    for (Iterator it = begin(); it != end(); ++it) it->OnPostRead();
}

void GameVehicleSystem::PostDeserializeTable() {
    for (Iterator it = begin(); it != end(); ++it) {
        GameVehicle& v = *it;
        if (!v.m_restorePending) continue;
        v.m_restorePending = false;
        VehiclePhysicsResult& r = v.m_physicsResult;

        TVec3<float> position;
        for (u32 a = 0; a < 3; ++a) position[a] = UnpackPositionAxis(a, r.packedPosition[a]);
        const TVec4<float> q = RestoreUnpackOrientation(r.packedOrientation);
        r.transform = RestorePose(q, position);
        if (!v.m_body) continue;

        // A body the stream was written from keeps its pose at full precision.
        if (!KeepMatchingValues::Active() || !BodyWritesItsRow(v)) PlaceRestoredBody(*this, v, q, position);
        if (!tqVerifyMsg(r.stateBackup, "stateBackup")) continue;
        const s32 wheels = r.stateBackup->num_wheels;
        tqAssertMsg(wheels == 4 || wheels == 0, "out.stateBackup->num_wheels == 4 || out.stateBackup->num_wheels == 0");
        // Only the four replicated wheels hold restored values.
        if (wheels != 4 || !v.m_physicsVehicle) continue;
        VdVehicle& vd = static_cast<VdVehicle&>(*v.m_physicsVehicle);
        if (!vd.car) continue;
        if (vd.System()) {
            FutexLock lock(vd.System()->vehicleLock);
            vd.car->SetState(r.stateBackup);
        } else {
            vd.car->SetState(r.stateBackup);
        }
    }
    OnSimOverride(0.0f, nullptr);
}

}  // namespace tavik
