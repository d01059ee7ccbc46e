// The vehicle table's work inside every fixed tick: the per-tick reset, the
// wing lists and force requests before the physics step, the chassis
// bodies' contact and trigger callbacks during it, the read-back of every
// simulated vehicle after it, and the bump pass of the post-tick.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "vehicle/vd_vehicle.h"
#include "physx/physx.h"
#include "tavik/core/log.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physx_scene.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/model/vd_interfaces.h"
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {

// 2^24, the top position code. A float holds every whole number up to it exactly, so a packed
// position can stay a float without losing codes.
constexpr float kPackRange = 16777216.0f;
constexpr u32 kFillPattern = 0xCDCDCDCDu;

TVec3<float> Xyz(const TVec4<float>& v) { return {v.x, v.y, v.z}; }
TVec4<float> Scaled(const TVec4<float>& v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }
void Add(TVec4<float>& to, const TVec4<float>& v) {
    to.x += v.x;
    to.y += v.y;
    to.z += v.z;
    to.w += v.w;
}
// Direction only: the body's rotation applied to xyz, w kept.
TVec4<float> RotateToWorld(const Mat4& body, const TVec4<float>& v) {
    // With w at 0 the matrix's translation row drops out and only the rotation acts.
    const TVec4<float> r = TransformVec4(body, TVec4<float>{v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z, v.w};
}

bool Finite(const TVec4<float>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
// An exact zero stands for "no position given", so a request at the body's origin takes the calls
// without a position.
bool HasPosition(const TVec4<float>& p) { return p.x != 0.0f || p.y != 0.0f || p.z != 0.0f; }

VdVehicle* Vd(const GameVehicle& v) { return static_cast<VdVehicle*>(v.m_physicsVehicle.Get()); }

// Grows the way the wing and trigger lists do: 16 first, then doubling.
template <class T>
void Append(rde::vector<T>& list, const T& item) {
    if (list.size() == list.capacity()) list.reserve(list.capacity() ? list.capacity() * 2 : 16);
    list.push_back(item);
}

// The row a chassis body belongs to, or null (after the report) when its
// user pointer is not a row owning this body.
GameVehicle* OwnerOf(PhysicsDynamicActor* me) {
    tqAssertMsg(me, "me");
    GameVehicle* self = me ? static_cast<GameVehicle*>(me->UserData()) : nullptr;
    // The callbacks write through this pointer, so the row must also name the body as its own; a
    // stale user pointer fails here and the callback does nothing.
    if (!tqVerifyMsg(self && self->m_body == me, "self && self->m_body == me")) return nullptr;
    return self;
}

}  // namespace

// Must run before the forces are added and the physics step: it empties the force sum and trigger
// list that AddForces and TriggerCallback then fill, and moves the contact clock on so that a
// touch in this step can set it back to 0.
void GameVehicleSystem::PreTick(float dt) {
    for (GameVehicle& v : *this) {
        if (!v.m_activeVisual) continue;
        v.m_externalForce = {};
        if (CollisionTimer* t = v.m_collisionTimer.Get()) {
            // Zero here means the previous step touched something, so this has to be read before
            // the next line adds dt. With a dt of 0.02, three touching ticks in a row bring
            // contactTime to 0.06 at the following resets; the first tick without a touch is seen
            // one reset later and returns it to 0.
            t->contactTime = t->sinceContact == 0.0f ? t->contactTime + dt : 0.0f;
            t->sinceContact += dt;
        }
        v.m_triggers.clear();
    }
}

// Rebuilds every row's list from nothing, so a wing missing from the view is gone from its
// vehicle. Wings whose vehicle is not found are dropped.
void GameVehicleSystem::AssignWings(ArrayView<const VehicleWing> wings) {
    for (GameVehicle& v : *this) v.m_wings.clear();
    for (u32 i = 0; i < wings.Size(); ++i) {
        const VehicleWing& w = wings[i];
        if (GameVehicle* v = Find(w.vehicle)) Append(v->m_wings, w);
    }
}

// Applies each request to its body and keeps a world-space sum in m_externalForce for the
// read-back. A bad request is skipped alone; those after it still run.
void GameVehicleSystem::AddForces(float dt, ArrayView<const VehicleForce> forces) {
    for (u32 i = 0; i < forces.Size(); ++i) {
        const VehicleForce& f = forces[i];
        const u32 slot = f.vehicle.Index();
        // Id 0 and ids beyond the table name no row.
        if (!f.vehicle.IsValid() || slot >= Capacity()) continue;
        GameVehicle* v = Find(f.vehicle);
        if (!v || !v->m_body) continue;
        if (!tqVerifyMsg(f.kind <= VehicleForce::Torque, "false")) continue;
        if (!Finite(f.force) || !Finite(f.position)) {
            // The physics layer would refuse it anyway; one line is enough.
            if (!m_badForceLogged)
                tqLOG("ERROR", "GameVehicle", "vehicle %u: force request of type %u with a non-finite value skipped",
                      unsigned(f.vehicle.Value()), f.kind);
            m_badForceLogged = true;
            continue;
        }
        PhysicsDynamicActor& body = *v->m_body;
        const TVec3<float> force = Xyz(f.force);
        const TVec3<float> at = Xyz(f.position);
        const bool atPosition = HasPosition(f.position);
        const bool impulse = f.kind == VehicleForce::Impulse || f.kind == VehicleForce::LocalImpulse ||
                             f.kind == VehicleForce::BoostImpulse || f.kind == VehicleForce::FusionImpulse;
        switch (f.kind) {
            case VehicleForce::Force:
            case VehicleForce::Impulse:
            case VehicleForce::BoostImpulse:
            case VehicleForce::FusionImpulse: {
                if (atPosition) {
                    const TVec4<float> origin = body.GetTransform()[3];
                    // The position is an offset from the body's origin along world axes: the
                    // origin is added but the body's rotation is not applied to it. The local
                    // kinds below take both force and position in the body's own frame.
                    const TVec3<float> p{origin.x + at.x, origin.y + at.y, origin.z + at.z};
                    impulse ? body.AddImpulseAtPosition(force, p) : body.AddForceAtPosition(force, p);
                } else {
                    impulse ? body.AddImpulse(force) : body.AddForce(force);
                }
                break;
            }
            case VehicleForce::LocalForce:
            case VehicleForce::AeroForce:
            case VehicleForce::ThrustForce:
                atPosition ? body.AddLocalForceAtLocalPosition(force, at) : body.AddLocalForce(force);
                break;
            case VehicleForce::LocalImpulse:
                atPosition ? body.AddLocalImpulseAtLocalPosition(force, at) : body.AddLocalImpulse(force);
                break;
            case VehicleForce::Torque:
                // The torque arrives in body axes and AddTorque works in world axes, so it is
                // rotated first.
                body.AddTorque(Xyz(RotateToWorld(body.GetTransform(), f.force)));
                break;
        }

        // A boost or fusion ends an automatic reverse.
        if (f.kind == VehicleForce::BoostImpulse || f.kind == VehicleForce::FusionImpulse) {
            if (VdVehicle* vd = Vd(*v); vd && vd->gear < 0) vd->SetGear(1);
        }

        // This relies on the order of the kind values: those above FusionImpulse, Torque among
        // them, have acted on the body but do not enter the force sum.
        if (f.kind > VehicleForce::FusionImpulse) continue;
        TVec4<float> sum = f.force;
        if (f.kind == VehicleForce::LocalForce || f.kind == VehicleForce::LocalImpulse)
            sum = RotateToWorld(body.GetTransform(), f.force);
        if (impulse) {
            // The average force over the tick; no time, no force.
            if (!(dt > 0.0f)) continue;
            // An impulse of 10 over a tick of 0.02 counts as a force of 500.
            sum = Scaled(sum, 1.0f / dt);
        }
        Add(v->m_externalForce, sum);
    }
}

// Several touches in one step are harmless: the first stores the gap and zeroes the clock, the
// rest find 0 and leave lastGap alone. Under steady contact PreTick adds one dt between touches,
// so lastGap equals dt.
void GameVehicle::TouchCallback(PhysicsDynamicActor* me, PhysicsActor* /*other*/) {
    GameVehicle* self = OwnerOf(me);
    if (!self) return;
    if (CollisionTimer* t = self->m_collisionTimer.Get()) {
        if (t->sinceContact != 0.0f) t->lastGap = t->sinceContact;
        t->sinceContact = 0.0f;
    }
}

void GameVehicle::TriggerCallback(PhysicsDynamicActor* me, PhysicsActor* trigger) {
    GameVehicle* self = OwnerOf(me);
    if (!self) return;
    const bool isTrigger =
        trigger && (trigger->Type() == PhysicsActorType::Trigger || trigger->Type() == PhysicsActorType::FakeTrigger);
    // The cast below is valid only for the two trigger types, so the type is checked first. A
    // trigger reported twice in a tick is listed twice.
    if (!tqVerifyMsg(isTrigger, "trigger")) return;
    Append(self->m_triggers, static_cast<PhysicsTrigger*>(trigger));
}

// Fills each active row's result from its body, car and timers. The step's callbacks must have run
// already, since contacts and triggers are read here. The restore also calls it with dt 0 and no
// sector materials, to rebuild the results without moving time on.
void GameVehicleSystem::OnSimOverride(float dt, const SectorMaterialMap* sectorMaterials) {
    // The contact, probe and trigger arrays of the previous call live in this scope. Views of them
    // end here, so nobody may keep one across ticks.
    m_tickScope->Unwind();
    Scope& tick = m_tickScope;

    for (Iterator it = begin(); it != end(); ++it) {
        GameVehicle& v = *it;
        VehiclePhysicsResult& out = v.m_physicsResult;
        out.valid = v.m_activeVisual;
        // Cleared before the inactive rows are skipped, because the old view points into the scope
        // just unwound.
        out.contacts = {};
        if (!v.m_activeVisual) continue;

        if (dt != 0.0f && m_correctionSmoothing != 0.0f) {
            // m_correctionSmoothing is a half-life: at 0.1, a tick of 0.05 keeps about 0.71 of the
            // offset and two such ticks keep half. The result does not depend on how the time is
            // cut into ticks. A dt of 0 leaves the offsets as they are.
            const float k = std::clamp(std::exp2(-dt / m_correctionSmoothing), 0.0f, 1.0f);
            v.m_visualPositionOffset = {v.m_visualPositionOffset.x * k, v.m_visualPositionOffset.y * k,
                                        v.m_visualPositionOffset.z * k};
            v.m_visualRotationOffset = Slerp(v.m_visualRotationOffset, TVec4<float>{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f - k);
        }

        VdVehicle* vd = Vd(v);
        PhysicsDynamicActor* body = v.m_body.Get();
        const CollisionTimer* timer = v.m_collisionTimer.Get();
        out.vehicle = it.GetId();
        out.speed = vd ? vd->speed : 0.0f;
        // Without a timer the row reads as never touched, so a "time since contact below x" test
        // fails.
        out.timeSinceContact = timer ? timer->sinceContact : std::numeric_limits<float>::infinity();
        out.engineValue = vd ? vd->engineValue : 0.0f;
        const u32 mask = vd ? vd->contactMask : 0u;
        tqAssertMsg(mask < 256, "contactMask < 256");
        // One bit per wheel: a mask of 0b1011 gives 3.
        out.wheelsOnGround = s32(std::popcount(mask & 0xFFu));

        if (body) out.transform = body->GetTransform();
        if (m_correctionSmoothing != 0.0f) {
            // From here on out.transform is the shown pose, not the simulated one. The local
            // velocities and both packed members below derive from it, so moving this step changes
            // what they hold.
            v.ApplyVisualOffset(out.transform);
            if (body && m_physicsScene && !m_physicsScene->m_transforms.m_frozen)
                m_physicsScene->m_transforms.SetTransform(body->TransformSlot(), out.transform);
        }

        if (body) {
            if (physx::PxRigidActor* kit = body->KitActor(); kit && kit->isRigidDynamic()) {
                const physx::PxRigidDynamic& d = *kit->isRigidDynamic();
                const physx::PxVec3 lin = d.getLinearVelocity();
                const physx::PxVec3 ang = d.getAngularVelocity();
                out.velocity = {lin.x, lin.y, lin.z};
                out.avelocity = {ang.x, ang.y, ang.z};
            }
            // The inverse of a rigid transform turns world directions into the vehicle's frame; w
            // is 0 in both calls so that its position has no effect.
            const Mat4 inverse = InverseRigid(out.transform);
            out.localVelocity =
                Xyz(TransformVec4(inverse, TVec4<float>{out.velocity.x, out.velocity.y, out.velocity.z, 0.0f}));
            out.localAngularVelocity =
                Xyz(TransformVec4(inverse, TVec4<float>{out.avelocity.x, out.avelocity.y, out.avelocity.z, 0.0f}));
            out.localCenterOfMass = Xyz(body->GetCenterOfMass());
        }
        out.externalForce = Xyz(v.m_externalForce);

        float* probes = tick.Alloc<float>(4);
        u32 contactCount = 0;
        if (vd) {
            // Counted first so that the array gets its exact size. The loop below must skip by the
            // same test, or it would write past the end.
            for (const WheelContact& c : vd->wheelContacts) contactCount += c.material ? 1 : 0;
            WheelContact* contacts = contactCount ? tick.Alloc<WheelContact>(contactCount) : nullptr;
            u32 n = 0;
            for (u32 w = 0; w < 4; ++w) {
                const WheelContact& c = vd->wheelContacts[w];
                probes[w] = c.probe;
                if (!c.material) continue;
                tqAssertMsg(u32(uintptr_t(c.material)) != kFillPattern,
                            "(u32)(uintptr_t)contacts[i].material != 0xcdcdcdcd");
                tqAssertMsg(c.wheelIdx != kFillPattern, "contacts[i].wheelIdx != 0xcdcdcdcd");
                new (contacts + n++) WheelContact(c);
            }
            out.contacts = ArrayView<const WheelContact>(contacts, contactCount);
        } else {
            // No physics vehicle: no wheel touches anything.
            std::fill(probes, probes + 4, -1.0f);
        }
        out.wheelProbes = ArrayView<const float>(probes, 4);

        out.surfaceMask = 0;
        if (sectorMaterials && contactCount) {
            for (u32 c = 0; c < contactCount; ++c) {
                const PhysicsMaterial* mat = out.contacts[c].material;
                if (!tqVerifyMsg(mat, "mat")) continue;
                auto found = sectorMaterials->find(mat);
                if (found == sectorMaterials->end()) continue;
                // Four types per sector: type 1 in sector 2 sets bit 9. The sum is taken in 64
                // bits and checked against 32, since shifting a 32-bit value that far is
                // undefined; higher sectors leave no mark.
                const u64 bit = u64(found->second.type) + 4 * u64(found->second.sector);
                if (bit < 32) out.surfaceMask |= 1u << bit;
            }
        }

        const u32 triggerCount = u32(v.m_triggers.size());
        PhysicsTrigger const** triggers = triggerCount ? tick.Alloc<PhysicsTrigger const*>(triggerCount) : nullptr;
        // Copied because PreTick clears m_triggers at the start of the next tick, while the result
        // is readable until the next unwind.
        for (u32 t = 0; t < triggerCount; ++t) triggers[t] = v.m_triggers[t];
        out.triggers = ArrayView<const PhysicsTrigger* const>(triggers, triggerCount);

        if (vd && vd->car) {
            if (out.stateInternal) memset(static_cast<void*>(out.stateInternal), 0, sizeof(CarStateInternal));
            if (tqVerifyMsg(out.stateBackup, "out.stateBackup")) {
                // Zeroed before the car writes into it, so nothing from an earlier tick remains in
                // members that GetState leaves alone.
                memset(static_cast<void*>(out.stateBackup), 0, sizeof(CarState));
                vd->car->GetState(out.stateBackup, out.stateInternal);
                tqAssertMsg(out.stateBackup->num_wheels == 0 || out.stateBackup->num_wheels == 4,
                            "out.stateBackup->num_wheels == 0 || out.stateBackup->num_wheels == 4");
            }
        } else if (out.stateBackup) {
            // No wheels marks a backup without a car state; the restore hands only four-wheel
            // backups to a car.
            out.stateBackup->num_wheels = 0;
        }

        out.packedPosition = PackPosition(out.transform);
        out.packedOrientation = PackOrientation(out.transform);
    }
    // The bounds these rows were packed with. AfterBoundsRead compares them bit for bit with the
    // bounds it has read and has the rows processed again when they differ.
    m_packedMinPosition = m_minPosition;
    m_packedMaxPosition = m_maxPosition;
}

TVec3<float> GameVehicleSystem::PackPosition(const Mat4& transform) const {
    const TVec4<float>& p = transform[3];
    return {PackPositionAxis(0, p.x), PackPositionAxis(1, p.y), PackPositionAxis(2, p.z)};
}

float GameVehicleSystem::PackPositionAxis(u32 a, float position) const {
    // In double, as the restore unpacks: a float difference from a far corner
    // is coarser than a code, and a restored row would pack a code off.
    const double extent = double(m_maxPosition[a]) - double(m_minPosition[a]);
    // Before the scene sets its bounds every axis packs to 0.
    const double scale = extent > 0.0 ? double(kPackRange) / extent : 0.0;
    // With bounds from -512 to 512 the scale is 16384, so position 0 packs to 8388608 and one code
    // covers 1/16384 of a unit. Positions outside the bounds clamp to the nearest end. The
    // fraction is kept here.
    return float(std::clamp((double(position) - double(m_minPosition[a])) * scale, 0.0, double(kPackRange)));
}

// Four 12-bit fields, x lowest, that RestoreUnpackOrientation reads back. A component of -1
// becomes 0, 0 becomes 2047 and 1 becomes 4094, so the identity is 2047 three times and then 4094.
// The components of a unit rotation can't all be -1, which leaves a packed value of 0 free to mean
// "no rotation".
u64 GameVehicleSystem::PackOrientation(const Mat4& transform) {
    TVec4<float> q = Quat::FromMat4(transform);
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero or non-finite length skips the division; each field that is still not finite then
    // falls back to 2047, which unpacks to 0.
    if (len > 0.0f && std::isfinite(len)) q = Scaled(q, 1.0f / len);
    u64 packed = 0;
    const float comps[4] = {q.x, q.y, q.z, q.w};
    for (u32 c = 0; c < 4; ++c) {
        const float n = std::floor(comps[c] * 2047.0f + 0.5f) + 2047.0f;
        const u64 field = std::isfinite(n) ? u64(std::clamp(n, 0.0f, 4095.0f)) : 2047u;
        packed |= field << (12 * c);
    }
    return packed;
}

// Runs after the step, while a touched row's clock still reads exactly 0; PreTick adds dt to it at
// the next tick. The returned view lies in the caller's scope and ends with it.
ArrayView<FusionComponentId> GameVehicleSystem::ProcessBumps(Scope& scope, LuaState& lua) {
    const u32 capacity = Capacity();
    // Each row adds at most one id, so the table's capacity is enough.
    FusionComponentId* fusions = scope.Alloc<FusionComponentId>(capacity);
    for (u32 i = 0; i < capacity; ++i) new (fusions + i) FusionComponentId();
    u32 count = 0;
    for (GameVehicle& v : *this) {
        if (v.m_collisionTimer && v.m_collisionTimer->sinceContact == 0.0f && !v.m_script.Empty())
            ScriptVehicleOnBump(lua, v.m_script);
        if (v.m_resetFlags & 1) {
            // Cleared even when the row has no valid fusion, so one request is answered once and
            // not kept for later.
            v.m_resetFlags &= u8(~1u);
            if (v.m_fusion.Get().IsValid() && count < capacity) fusions[count++] = v.m_fusion.Get();
        }
    }
    return ArrayView<FusionComponentId>(fusions, count);
}

}  // namespace tavik
