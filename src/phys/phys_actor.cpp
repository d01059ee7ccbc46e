/*
 * Wraps PhysX actors, triggers, collision groups and materials for the rest of the engine. A
 * constructor reserves a slot in the scene's transform pool, creates or adopts the kit object and
 * stores itself in userData where it must be found again; SetEnabled then adds the actor to the
 * kit scene or removes it. Pose writes go to the kit actor and to the transform pool, from which
 * the interpolated display pose is read. Changes to actors are refused while the scene is running,
 * and the wrapper's destructor gives back both slot and kit object.
 */
#include <cmath>

#include "physx/physx.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/phys/physx_actor.h"

namespace tavik {

using namespace physx;

namespace {

PxVec3 Px(const TVec3<float>& v) { return PxVec3(v.x, v.y, v.z); }

// Creation, removal and writes are refused while the kit steps or reports.
bool Writable(const PhysXScene& scene) { return tqVerifyMsg(!scene.Running(), "!m_scene->Running()"); }

// Each shape's data is read first so that words 2 and 3 survive the write.
void SetWords(PxShape* const* shapes, u32 count, u32 word0, u32 word1) {
    for (u32 i = 0; i < count; ++i) {
        PxFilterData data = shapes[i]->getSimulationFilterData();
        data.word0 = word0;
        data.word1 = word1;
        shapes[i]->setSimulationFilterData(data);
    }
}

// A local scope for the shape array of a constructor.
constexpr u32 kShapeScopeSize = 1024;

}  // namespace

// ---------------------------------------------------------------------------
// Common actor operations

PhysicsActor::~PhysicsActor() {
    // Wheel contacts and vehicles must never point at a freed actor; wheel
    // rays never stop at a trigger volume.
    if (m_type != PhysicsActorType::Trigger && m_scene->m_vehicleSystem)
        internal::VehicleSystemActorReleased(*m_scene->m_vehicleSystem, m_scene->m_vehicles, this);
    // The slot goes back even if no kit actor was ever created. Trigger slots are stored with
    // kActorSlots added, so that base comes off first: kActorSlots + 5 frees entry 5.
    if (m_transformSlot != kNoSlot) {
        if (m_type == PhysicsActorType::Trigger || m_type == PhysicsActorType::FakeTrigger)
            m_scene->m_triggerSlots.Free(m_transformSlot - PhysXScene::kActorSlots);
        else
            m_scene->m_actorSlots.Free(m_transformSlot);
    }
    tqAssertMsg(!m_scene->Running(), "!m_scene->Running()");
    if (!m_actor) return;
    // Only an enabled actor is in the kit scene and, for a fake trigger, in the scene's trigger
    // list; both must let go of it before the release.
    if (m_enabled) {
        if (PxScene* scene = m_scene->KitScene()) scene->removeActor(*m_actor);
        if (m_type == PhysicsActorType::FakeTrigger) m_scene->RemoveTrigger(static_cast<PhysXTrigger*>(this));
        m_enabled = false;
    }
    // Cleared before the release so that nothing reaching the kit actor can follow userData to a
    // wrapper that is being destroyed.
    m_actor->userData = nullptr;
    m_actor->release();
    m_actor = nullptr;
}

// m_enabled mirrors membership of the kit scene, so it changes only after the add or remove. A
// refused call leaves it as it was, and the caller can try again later. Fake triggers are also
// kept in m_triggers while enabled.
void PhysicsActor::SetEnabled(bool on) {
    if (on == m_enabled) return;
    if (!IsValid() || !m_scene->KitScene() || !Writable(*m_scene)) return;
    if (on) {
        m_scene->KitScene()->addActor(*m_actor);
        if (m_type == PhysicsActorType::FakeTrigger) m_scene->m_triggers.push_back(static_cast<PhysXTrigger*>(this));
    } else {
        m_scene->KitScene()->removeActor(*m_actor);
        if (m_type == PhysicsActorType::FakeTrigger) m_scene->RemoveTrigger(static_cast<PhysXTrigger*>(this));
    }
    m_enabled = on;
}

// Moves the body at once and resets both step poses, so the display does not glide from the old
// place. While the pool is frozen the kit actor still moves but its display pose stays.
void PhysicsActor::SetTransform(const Mat4& transform) {
    if (!IsValid() || !Writable(*m_scene)) return;
    m_actor->setGlobalPose(PoseFromMat4(transform), true);
    if (!m_scene->m_transforms.m_frozen) m_scene->m_transforms.ResetTransform(m_transformSlot, transform);
}

void PhysicsActor::SetTransformAndVelocity(const Mat4& transform, const TVec3<float>& linear,
                                           const TVec3<float>& angular, bool teleport) {
    if (!IsValid() || !Writable(*m_scene)) return;
    // Static actors give null here, so they take the pose and ignore the velocities.
    if (PxRigidDynamic* body = m_actor->isRigidDynamic()) {
        body->setAngularVelocity(Px(angular), true);
        body->setLinearVelocity(Px(linear), true);
    }
    m_actor->setGlobalPose(PoseFromMat4(transform), true);
    if (m_scene->m_transforms.m_frozen) return;
    // A teleport overwrites the pose history; any other move writes the newest pose alone and is
    // blended on screen.
    if (teleport)
        m_scene->m_transforms.ResetTransform(m_transformSlot, transform);
    else
        m_scene->m_transforms.SetTransform(m_transformSlot, transform);
}

// This is the kit's current pose, not the blended one; without a kit actor it is identity.
Mat4 PhysicsActor::GetTransform() const { return m_actor ? Mat4FromPose(m_actor->getGlobalPose()) : Mat4Identity(); }

// Given in the actor's own frame, not in world space. Static or missing bodies report zero.
TVec4<float> PhysicsActor::GetCenterOfMass() const {
    PxRigidDynamic* body = m_actor ? m_actor->isRigidDynamic() : nullptr;
    if (!body) return {0, 0, 0, 0};
    const PxVec3 p = body->getCMassLocalPose().p;
    return {p.x, p.y, p.z, 0};
}

Mat4 PhysicsActor::GetInterpolatedTransform() const {
    // Covers an actor that got no slot: its index must not reach the array. Buffer 2 below is the
    // display copy that Interpolate fills.
    if (m_transformSlot >= m_scene->m_transforms.m_capacity) return Mat4Identity();
    return m_scene->m_transforms.m_transforms[2][m_transformSlot];
}

// ---------------------------------------------------------------------------
// Forces: a NaN component is reported and the call dropped.

namespace {

// Tests for NaN alone; an infinite component passes.
bool Finite3(const TVec3<float>& v, const char* text) {
    return tqVerifyMsg(!std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z), text);
}

}  // namespace

// Adjacent string literals join, so the name force yields a message beginning !isnan(force[0]).
// The name has to be a literal for that.
#define tqFORCE_CHECK(v, name) Finite3(v, "!isnan(" name "[0]) && !isnan(" name "[1]) && !isnan(" name "[2])")

namespace {
// The common gate for the force calls: it gives null for a missing actor, for a running scene and
// for a static body, and the caller then does nothing.
PxRigidDynamic* Body(PxRigidActor* actor, const PhysXScene* scene) {
    if (!actor || !Writable(*scene)) return nullptr;
    return actor->isRigidDynamic();
}
}  // namespace

// A force acts over the next step, whereas an impulse changes momentum at once. On a 10 kg body, a
// force of 100 over a 0.01 s step adds 0.1 m/s; an impulse of 100 adds 10 m/s. The last argument
// wakes a sleeping body.
void PhysicsDynamicActor::AddForce(const TVec3<float>& force) {
    if (!tqFORCE_CHECK(force, "force")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene)) b->addForce(Px(force), PxForceMode::eFORCE, true);
}

void PhysicsDynamicActor::AddImpulse(const TVec3<float>& force) {
    if (!tqFORCE_CHECK(force, "force")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene)) b->addForce(Px(force), PxForceMode::eIMPULSE, true);
}

// Both vectors are in world space, and both are checked before anything is applied. A force whose
// line misses the centre of mass also turns the body.
void PhysicsDynamicActor::AddForceAtPosition(const TVec3<float>& force, const TVec3<float>& pos) {
    if (!tqFORCE_CHECK(force, "force") || !tqFORCE_CHECK(pos, "pos")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene))
        PxRigidBodyExt::addForceAtPos(*b, Px(force), Px(pos), PxForceMode::eFORCE, true);
}

void PhysicsDynamicActor::AddImpulseAtPosition(const TVec3<float>& force, const TVec3<float>& pos) {
    if (!tqFORCE_CHECK(force, "force") || !tqFORCE_CHECK(pos, "pos")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene))
        PxRigidBodyExt::addForceAtPos(*b, Px(force), Px(pos), PxForceMode::eIMPULSE, true);
}

// The direction turns with the body. It is applied at the actor's origin, not at its centre of
// mass, so a body whose centre of mass is offset may also start to rotate.
void PhysicsDynamicActor::AddLocalForce(const TVec3<float>& force) {
    if (!tqFORCE_CHECK(force, "force")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene))
        PxRigidBodyExt::addLocalForceAtLocalPos(*b, Px(force), PxVec3(0), PxForceMode::eFORCE, true);
}

// Force and position are both read in the body's frame, so a fixed mounting point needs no
// conversion by the caller.
void PhysicsDynamicActor::AddLocalForceAtLocalPosition(const TVec3<float>& force, const TVec3<float>& pos) {
    if (!tqFORCE_CHECK(force, "force") || !tqFORCE_CHECK(pos, "pos")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene))
        PxRigidBodyExt::addLocalForceAtLocalPos(*b, Px(force), Px(pos), PxForceMode::eFORCE, true);
}

void PhysicsDynamicActor::AddLocalImpulse(const TVec3<float>& force) {
    if (!tqFORCE_CHECK(force, "force")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene))
        PxRigidBodyExt::addLocalForceAtLocalPos(*b, Px(force), PxVec3(0), PxForceMode::eIMPULSE, true);
}

void PhysicsDynamicActor::AddLocalImpulseAtLocalPosition(const TVec3<float>& force, const TVec3<float>& pos) {
    if (!tqFORCE_CHECK(force, "force") || !tqFORCE_CHECK(pos, "pos")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene))
        PxRigidBodyExt::addLocalForceAtLocalPos(*b, Px(force), Px(pos), PxForceMode::eIMPULSE, true);
}

// The torque axis is in world space and acts over the step; AddTorqueImpulse changes the spin at
// once.
void PhysicsDynamicActor::AddTorque(const TVec3<float>& torque) {
    if (!tqFORCE_CHECK(torque, "torque")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene)) b->addTorque(Px(torque), PxForceMode::eFORCE, true);
}

void PhysicsDynamicActor::AddTorqueImpulse(const TVec3<float>& torque) {
    if (!tqFORCE_CHECK(torque, "torque")) return;
    if (PxRigidDynamic* b = Body(m_actor, m_scene)) b->addTorque(Px(torque), PxForceMode::eIMPULSE, true);
}

#undef tqFORCE_CHECK

// ---------------------------------------------------------------------------
// Kinematic bodies

void PhysicsDynamicActor::SetKinematic(bool on) {
    // While the flag is set, the body follows the targets from SetKinematicTarget and does not
    // respond to forces.
    if (PxRigidDynamic* b = Body(m_actor, m_scene)) b->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, on);
}

bool PhysicsDynamicActor::IsKinematic() const {
    const PxRigidDynamic* b = m_actor ? m_actor->isRigidDynamic() : nullptr;
    return b && b->getRigidDynamicFlags().isSet(PxRigidDynamicFlag::eKINEMATIC);
}

void PhysicsDynamicActor::SetKinematicTarget(const Mat4& pose) {
    PxRigidDynamic* b = Body(m_actor, m_scene);
    if (!b) return;
    b->setKinematicTarget(PoseFromMat4(pose));
    // Only a target the kit took moves the display.
    if (!b->getScene() || !IsKinematic() || m_scene->m_transforms.m_frozen) return;
    // Writes the newest pose alone, so the display blends towards the target instead of jumping.
    m_scene->m_transforms.SetTransform(m_transformSlot, pose);
}

// ---------------------------------------------------------------------------
// Construction

namespace {

// A transform slot of the actor pool, or kNoSlot (logged) when it is full.
u32 TakeSlot(SlotFreeList& pool, u32 base, const char* what) {
    const u32 index = pool.Alloc();
    if (index == SlotFreeList::kNone) {
        tqLogError("Phys", "No free %s slot (%u in use): the %s is not created", what, pool.Used(), what);
        return PhysicsActor::kNoSlot;
    }
    // Triggers pass kActorSlots as the base, which places them after the actors in the shared
    // transform pool. The destructor subtracts the same base.
    return base + index;
}

}  // namespace

PhysXActor::PhysXActor(PhysXScene& scene, const BasePhysXShape& shape, const PhysicsMaterial& material,
                       const Mat4& pose, const CollisionGroup* group)
    : PhysicsActor(scene, PhysicsActorType::Static) {
    PxPhysics* physics = scene.Api().m_physics.Get();
    if (!physics || !Writable(scene)) return;
    // The slot is taken before the kit actor is made, so a full pool costs nothing to undo. If
    // creation then fails, the destructor returns the slot.
    m_transformSlot = TakeSlot(scene.m_actorSlots, 0, "actor");
    if (m_transformSlot == kNoSlot) return;
    m_actor = physics->createRigidStatic(PoseFromMat4(pose));
    if (!m_actor) return;
    // The shape array lives in this scope, so it must not be kept beyond the constructor.
    LocalScope<kShapeScopeSize> local("shapes");
    PxShape** shapes = nullptr;
    const u32 count = AddShape(*m_actor, &shapes, local, shape, material, false);
    // Without a group, a static actor collides with all groups except triggers and other statics.
    SetWords(shapes, count, group ? group->Bits() : kStaticGroupBit,
             group ? group->CollidesWith() : ~(kTriggerGroupBit | kStaticGroupBit));
    m_actor->userData = this;
}

PhysXDynamicActor::PhysXDynamicActor(PhysXScene& scene, const BasePhysXShape& shape, const PhysicsMaterial& material,
                                     const Mat4& pose, float mass, const CollisionGroup* group, void* userData,
                                     ActorCallback onContact, ActorCallback onTrigger)
    : PhysicsDynamicActor(scene, PhysicsActorType::Dynamic) {
    m_onContact = onContact;
    m_onTrigger = onTrigger;
    PxPhysics* physics = scene.Api().m_physics.Get();
    if (!physics || !Writable(scene)) return;
    m_transformSlot = TakeSlot(scene.m_actorSlots, 0, "actor");
    if (m_transformSlot == kNoSlot) return;
    PxRigidDynamic* body = physics->createRigidDynamic(PoseFromMat4(pose));
    m_actor = body;
    if (!body) return;
    const bool ok = PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
    tqAssertMsg(ok, "ok");
    LocalScope<kShapeScopeSize> local("shapes");
    PxShape** shapes = nullptr;
    const u32 count = PhysXActor::AddShape(*body, &shapes, local, shape, material, false);
    // Set before the early return below, so that even a body without shapes can be traced back to
    // its wrapper.
    body->userData = this;
    m_userData = userData;
    tqAssertMsg(shapes || count == 0, "shapes");
    if (count == 0) return;
    // Shape 0's data serves as the template for the whole body, so words 2 and 3 of the other
    // shapes are replaced too, unlike in SetWords.
    PxFilterData data = shapes[0]->getSimulationFilterData();
    data.word0 = group ? group->Bits() : kDynamicGroupBit;
    data.word1 = group ? group->CollidesWith() : 0xFFFFFFFF;
    if (onContact) data.word2 |= kReportContactCallback;
    // Starts at 1 because kReportFirstShape is added only afterwards: exactly one shape of the
    // body carries that flag.
    for (u32 i = 1; i < count; ++i) shapes[i]->setSimulationFilterData(data);
    data.word2 |= kReportFirstShape;
    shapes[0]->setSimulationFilterData(data);
}

PhysXTrigger::PhysXTrigger(PhysXScene& scene, PxRigidStatic* actor, bool fake)
    : PhysicsStaticTrigger(scene, fake ? PhysicsActorType::FakeTrigger : PhysicsActorType::Trigger) {
    // The trigger owns the caller's kit actor even when it gets no slot, so
    // the caller may go on filling it; such a trigger is never enabled.
    m_actor = actor;
    if (!Writable(scene)) return;
    m_transformSlot = TakeSlot(scene.m_triggerSlots, PhysXScene::kActorSlots, "trigger");
}

void PhysXTrigger::OnTouchBegin(PhysicsActor* actor) {
    tqAssertMsg(m_type == PhysicsActorType::Trigger, "m_type == Trigger");
    m_touching.push_back(actor);
}

// Real triggers get paired begin and end calls. A fake trigger has no end call for a single actor;
// ClearFakeTouch empties its whole list.
void PhysXTrigger::OnTouchEnd(PhysicsActor* actor) {
    tqAssertMsg(m_type == PhysicsActorType::Trigger, "m_type == Trigger");
    internal::EraseListed(m_touching, actor);
}

// The list is not searched first, so reporting an actor twice lists it twice.
void PhysXTrigger::OnFakeTouch(PhysicsActor* actor) {
    tqAssertMsg(m_type == PhysicsActorType::FakeTrigger, "m_type == FakeTrigger");
    m_touching.push_back(actor);
}

void PhysXTrigger::ClearFakeTouch() {
    tqAssertMsg(m_type == PhysicsActorType::FakeTrigger, "m_type == FakeTrigger");
    m_touching.clear();
}

// ---------------------------------------------------------------------------
// Collision groups

PhysXCollisionGroup::PhysXCollisionGroup(PhysXScene& scene, CollisionGroupType type) : m_scene(&scene) {
    u32 bits = 0;
    // Relies on the order of the enum: a type that needs a bit of its own must not sort before
    // OwnGroup.
    if (type >= CollisionGroupType::OwnGroup) {
        // The low three bits are held back, leaving bits 3 to 31 to hand out. Bits of registered
        // groups are then struck off.
        u32 free = 0xFFFFFFF8u;
        for (const PhysXCollisionGroup* g : scene.m_collisionGroups) free &= ~g->Bits();
        if (free) {
            // Isolates the lowest free bit. With bits 3 and 4 taken, free is 0xFFFFFFE0, its
            // complement plus one is 0x20, and the result is 0x20.
            bits = free & (~free + 1);
        } else {
            tqLOG("ERROR", "Assert", "You created thirty collision groups?");
            // Construction goes on without an own bit, so a plain OwnGroup ends up with no bits at
            // all.
            tqAssertMsg(false, "allBits");
        }
    }
    // Own variants of the basic groups carry two bits, their own and the shared one, so filters
    // that name either of them match.
    switch (type) {
        case CollisionGroupType::StaticGroup:
        case CollisionGroupType::OwnStaticGroup:
            bits |= kStaticGroupBit;
            break;
        case CollisionGroupType::DynamicGroup:
        case CollisionGroupType::OwnDynamicGroup:
            bits |= kDynamicGroupBit;
            break;
        case CollisionGroupType::TriggerGroup:
        case CollisionGroupType::OwnTriggerGroup:
            bits |= kTriggerGroupBit;
            break;
        case CollisionGroupType::OwnGroup:
            break;
    }
    m_bits = bits;
    // A new group collides with everything until its mask is narrowed.
    m_collidesWith = 0xFFFFFFFF;
    // Registered once m_bits is set, because later constructors read it to find a free bit.
    scene.m_collisionGroups.push_back(this);
}

PhysXCollisionGroup::~PhysXCollisionGroup() { m_scene->RemoveCollisionGroup(this); }

// ---------------------------------------------------------------------------
// Materials

PhysicsMaterial::PhysicsMaterial(PhysicsApi& api, const PhysicsMaterialDesc& desc)
    : m_desc(desc), m_name(desc.name ? desc.name : "?") {
    // The caller's name (a script string) may not outlive this call.
    m_desc.name = m_name.c_str();
    // Without a physics object the material stays null, but the description and the vehicle
    // material are still set up.
    if (PxPhysics* physics = api.GetPhysics()) {
        m_material = physics->createMaterial(desc.staticFriction, desc.dynamicFriction, desc.restitution);
        if (m_material) m_material->userData = this;
    }
    m_hooks = api.GetVehicleModel();
    // Passes m_desc and not desc, because the name in m_desc points to this object's own copy of
    // the text.
    if (m_hooks && m_hooks->createMaterial) m_vehicleMaterial = m_hooks->createMaterial(m_desc);
}

PhysicsMaterial::~PhysicsMaterial() {
    if (PxMaterial* m = m_material.Get()) {
        // The member and userData are emptied first, so neither side still refers to the other
        // while the kit material is released.
        m_material = nullptr;
        m->userData = nullptr;
        m->release();
    }
    if (VehicleSystemMaterial* m = m_vehicleMaterial.Get()) {
        m_vehicleMaterial = nullptr;
        // Goes back through the same hooks that created it; m_hooks was stored in the constructor
        // for this.
        if (m_hooks && m_hooks->destroyMaterial) m_hooks->destroyMaterial(m);
    }
}

}  // namespace tavik
