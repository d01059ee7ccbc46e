/*
 * Mirrors each actor into Bullet: the actor keeps its own pose, mass and shape list, and a
 * btRigidBody carries them in a frame placed at the centre of mass. Creation builds the body and
 * its empty compound, and later shape or centre-of-mass changes refill that compound, with a
 * second collision object when simulation and trigger shapes share an actor. Forces and torques
 * only add up in the actor until ApplyPendingForces turns them into velocity changes for a step.
 * Pose, mass, velocity, flag and force calls first ask WriteAllowed or ForceAllowed, which refuse
 * while the scene simulates or reports.
 */
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx {

using internal::g_state;
using internal::ToBt;
using internal::ToPx;

namespace internal {

namespace {

// Null for an actor outside a scene, so callers also use the result as the test for whether
// Bullet's world needs telling.
btDiscreteDynamicsWorld* WorldOf(const PxActor& actor) { return actor.m_scene ? actor.m_scene->m_btWorld : nullptr; }

// The type is tested first because the cast below holds only for dynamic actors; a static one
// gives false.
bool IsKinematic(const PxRigidActor& actor) {
    return actor.m_type == PxActorType::eRIGID_DYNAMIC &&
           static_cast<const PxRigidDynamic&>(actor).m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC);
}

// The Bullet body's frame: the actor's pose times its centre-of-mass pose.
void PlaceBody(PxRigidActor& actor) {
    // With the actor at (10,0,0), unrotated, and its centre of mass at (0,1,0), the body stands at
    // (10,1,0).
    const btTransform t = ToBt(actor.m_pose * actor.m_cmassLocalPose);
    actor.m_body->setWorldTransform(t);
    // Bullet works out a kinematic body's velocity from the step between this transform and the
    // world transform, so leaving the old one here would make a teleport look like a very fast
    // move.
    actor.m_body->setInterpolationWorldTransform(t);
    if (actor.m_triggerBody) actor.m_triggerBody->setWorldTransform(t);
    if (btDiscreteDynamicsWorld* world = WorldOf(actor)) {
        // The broadphase works from stored bounds; without this they would stay at the old place
        // until something else refreshed them.
        world->updateSingleAabb(actor.m_body);
        if (actor.m_triggerBody) world->updateSingleAabb(actor.m_triggerBody);
    }
}

// A scene's world keeps a body's broadphase group from when it was added.
template <class F>
void ChangeInWorld(PxRigidActor& actor, F&& change) {
    // Bullet picks the group from the static and kinematic flags inside addRigidBody, so the
    // change has to run between removal and adding. Outside a scene only the change itself runs.
    btDiscreteDynamicsWorld* world = WorldOf(actor);
    if (world) RemoveBodies(actor, *world);
    change();
    if (world) AddBodies(actor, *world);
}

// A shape without a Bullet shape cannot collide, so it does not count.
bool HasShapes(const PxRigidActor& actor, PxShapeFlag::Enum flag) {
    for (PxU32 i = 0; i < actor.m_numShapes; ++i)
        if (actor.m_shapes[i]->m_btShape && actor.m_shapes[i]->m_flags.isSet(flag)) return true;
    return false;
}

// The object leaves the world before it is deleted, and goes before the compound it points to.
// Both pointers end up null, which the other functions read as having no trigger object.
void DropTriggerBody(PxRigidActor& actor) {
    if (!actor.m_triggerBody) return;
    if (btDiscreteDynamicsWorld* world = WorldOf(actor)) world->removeCollisionObject(actor.m_triggerBody);
    Delete(actor.m_triggerBody);
    Delete(actor.m_triggerCompound);
    actor.m_triggerBody = nullptr;
    actor.m_triggerCompound = nullptr;
}

// The trigger shapes of an actor that also has simulation shapes: an object
// of their own that overlaps without response, at the body's pose.
void BuildTriggerBody(PxRigidActor& actor, const PxTransform& toBody) {
    // Made on first need and kept across later rebuilds, which only refill its compound.
    if (!actor.m_triggerBody) {
        actor.m_triggerCompound = New<btCompoundShape>("btCompoundShape", false, 0);
        actor.m_triggerBody = actor.m_triggerCompound ? New<btCollisionObject>("btCollisionObject") : nullptr;
        // If either allocation fails, both pointers end up null, so m_triggerBody alone tells
        // whether the pair exists.
        if (!actor.m_triggerBody) {
            Delete(actor.m_triggerCompound);
            actor.m_triggerCompound = nullptr;
            return;
        }
        actor.m_triggerBody->setCollisionShape(actor.m_triggerCompound);
        actor.m_triggerBody->setUserPointer(&actor);
        const bool fixed = actor.m_type == PxActorType::eRIGID_STATIC;
        actor.m_triggerBody->setCollisionFlags(
            btCollisionObject::CF_NO_CONTACT_RESPONSE |
            (fixed ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT));
        // Keeps Bullet from putting the object to sleep, so its overlap with a sleeping body is
        // still looked at.
        if (!fixed) actor.m_triggerBody->setActivationState(DISABLE_DEACTIVATION);
        actor.m_triggerBody->setWorldTransform(actor.m_body->getWorldTransform());
        // AddBodies covers actors that join a scene later; one already in a scene has to enter its
        // new object here.
        if (btDiscreteDynamicsWorld* world = WorldOf(actor)) {
            const btBroadphaseProxy* h = actor.m_body->getBroadphaseHandle();
            world->addCollisionObject(actor.m_triggerBody, h->m_collisionFilterGroup, h->m_collisionFilterMask);
        }
    }
    // Emptied and refilled on each call, so a shape that was moved, released or lost its trigger
    // flag leaves no old child behind.
    btCompoundShape& compound = *actor.m_triggerCompound;
    while (compound.getNumChildShapes()) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    for (PxU32 i = 0; i < actor.m_numShapes; ++i) {
        const PxShape& s = *actor.m_shapes[i];
        if (s.m_btShape && s.m_flags.isSet(PxShapeFlag::eTRIGGER_SHAPE))
            compound.addChildShape(ToBt(toBody * s.m_localPose), s.m_btShape);
    }
    if (btDiscreteDynamicsWorld* world = WorldOf(actor)) world->updateSingleAabb(actor.m_triggerBody);
}

}  // namespace

// The body goes in first because its broadphase handle, which supplies the group and mask for the
// trigger object, exists only once it is in the world.
void AddBodies(PxRigidActor& actor, btDiscreteDynamicsWorld& world) {
    world.addRigidBody(actor.m_body);
    if (!actor.m_triggerBody) return;
    // In the body's broadphase group: it meets what the body meets.
    const btBroadphaseProxy* h = actor.m_body->getBroadphaseHandle();
    world.addCollisionObject(actor.m_triggerBody, h->m_collisionFilterGroup, h->m_collisionFilterMask);
}

// Takes out both objects that AddBodies put in; the actor keeps them, so they can be added again.
void RemoveBodies(PxRigidActor& actor, btDiscreteDynamicsWorld& world) {
    if (actor.m_triggerBody) world.removeCollisionObject(actor.m_triggerBody);
    world.removeRigidBody(actor.m_body);
}

// Recomputes everything the Bullet body derives from the shape list: children, trigger object,
// sweep size, response flags, friction and restitution. It starts from an empty compound and
// clears each flag before setting it, so it can be run again after a change.
void RebuildCollisionShape(PxRigidActor& actor) {
    btCompoundShape& compound = *actor.m_compound;
    while (compound.getNumChildShapes()) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    // Shape poses are relative to the actor, but compound children are relative to the centre of
    // mass. With the centre of mass at (0,1,0), a shape at the actor's origin becomes a child at
    // (0,-1,0), and the body's own offset brings it back to the origin.
    const PxTransform toBody = actor.m_cmassLocalPose.getInverse();
    // Only simulation shapes collide, or a trigger actor's trigger shapes,
    // which overlap without response; queries read the shapes themselves.
    const bool trigger = IsTriggerActor(actor);
    const PxShapeFlag::Enum colliding = trigger ? PxShapeFlag::eTRIGGER_SHAPE : PxShapeFlag::eSIMULATION_SHAPE;
    for (PxU32 i = 0; i < actor.m_numShapes; ++i) {
        const PxShape& s = *actor.m_shapes[i];
        if (s.m_btShape && s.m_flags.isSet(colliding))
            compound.addChildShape(ToBt(toBody * s.m_localPose), s.m_btShape);
    }
    // A trigger actor already has its trigger shapes in the main compound, so the second object is
    // only for a mix of both kinds; in other cases a leftover one is dropped.
    if (!trigger && HasShapes(actor, PxShapeFlag::eTRIGGER_SHAPE))
        BuildTriggerBody(actor, toBody);
    else
        DropTriggerBody(actor);
    // Continuous collision from the first shape: a body that moves more than
    // its smallest half size in a step is swept so it cannot skip a thin wall.
    const PxShape* first = actor.m_numShapes ? actor.m_shapes[0] : nullptr;
    // Zero turns Bullet's sweeping off. It stays zero for static actors, without the swept-bounds
    // flag, and when the first shape is neither a box nor a sphere.
    PxReal ccd = 0;
    if (first && first->m_flags.isSet(PxShapeFlag::eUSE_SWEPT_BOUNDS) && actor.m_type == PxActorType::eRIGID_DYNAMIC) {
        if (first->m_geometryType == PxGeometryType::eBOX)
            ccd = std::min({first->m_halfExtents.x, first->m_halfExtents.y, first->m_halfExtents.z});
        else if (first->m_geometryType == PxGeometryType::eSPHERE)
            ccd = first->m_radius;
    }
    actor.m_body->setCcdMotionThreshold(ccd);
    // The swept sphere is kept a little smaller than the shape. A box with half extents (0.5, 0.1,
    // 0.3) gets a threshold of 0.1 and a radius of 0.09.
    actor.m_body->setCcdSweptSphereRadius(0.9f * ccd);
    // The bit is cleared first so that an actor whose shapes stop being triggers gets its contact
    // response back.
    const int response = actor.m_body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    actor.m_body->setCollisionFlags(response | (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    // A mesh's triangles may have materials of their own: its contacts ask.
    bool meshes = false;
    for (PxU32 i = 0; i < actor.m_numShapes; ++i) meshes |= actor.m_shapes[i]->m_mesh != nullptr;
    // Bullet calls the contact-added callback only for objects with this flag, so one mesh among
    // the shapes is enough to set it for the whole body.
    const int flags = actor.m_body->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    actor.m_body->setCollisionFlags(flags | (meshes ? btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK : 0));
    // Otherwise one friction per Bullet body: the first shape's first material.
    const PxMaterial* m =
        actor.m_numShapes && actor.m_shapes[0]->m_numMaterials ? actor.m_shapes[0]->m_materials[0] : nullptr;
    // Without a shape or material the body gets 0.5 and 0, which are also Bullet's own defaults.
    actor.m_body->setFriction(m ? m->m_dynamicFriction : 0.5f);
    actor.m_body->setRestitution(m ? m->m_restitution : 0.0f);
    if (btDiscreteDynamicsWorld* world = WorldOf(actor)) world->updateSingleAabb(actor.m_body);
}

// Passes the stored mass and inertia on to Bullet and must run after either of them, or the
// kinematic flag, changes. Bullet marks a body of mass 0 as static and clears that mark again for
// any other mass.
void UpdateBodyMass(PxRigidBody& body) {
    // Bullet wants kinematic bodies massless; the mass is kept for when it
    // becomes dynamic again.
    if (IsKinematic(body))
        body.m_body->setMassProps(0, btVector3(0, 0, 0));
    else
        body.m_body->setMassProps(body.m_mass, ToBt(body.m_inertia));
    // setMassProps sets only the local inverse inertia; the world-space one is derived from it and
    // the orientation here.
    body.m_body->updateInertiaTensor();
}

// Also undoes a half-made actor for CreateActor, when the body or compound could not be allocated.
void DestroyActor(PxActor& actor) {
    auto& rigid = static_cast<PxRigidActor&>(actor);
    // Even between simulate and fetchResults: the step is finished first,
    // then the body leaves the world.
    if (actor.m_scene) {
        FinishStep(*actor.m_scene);
        DetachActor(actor);
    }
    while (rigid.m_numShapes) ReleaseShape(*rigid.m_shapes[rigid.m_numShapes - 1], false);
    // By now the actor is out of its scene, so only memory is freed here. The body is deleted
    // before the compound it uses.
    DropTriggerBody(rigid);
    Delete(rigid.m_body);
    Delete(rigid.m_compound);
    // Undoes the list entry and the count that CreateActor added.
    if (Registry* r = GetRegistry()) r->actors.remove(&actor);
    --g_state.actors;
    if (actor.m_type == PxActorType::eRIGID_DYNAMIC)
        Delete(static_cast<PxRigidDynamic*>(&actor));
    else
        Delete(static_cast<PxRigidStatic*>(&actor));
}

// Turns what addForce and addTorque gathered into one velocity change for a step of dt. With mass
// 2 and dt 0.5, a force of 4, an acceleration of 1, an impulse of 6 and a velocity change of 3
// along one axis give (4/2 + 1) * 0.5 + 6/2 + 3 = 7.5.
void ApplyPendingForces(PxRigidBody& body, PxReal dt) {
    PxVec3* f = body.m_pendingForce;
    PxVec3* t = body.m_pendingTorque;
    // setMass refuses 0 and less, which this division relies on.
    const PxReal invMass = 1.0f / body.m_mass;
    const PxVec3 dv = (f[PxForceMode::eFORCE] * invMass + f[PxForceMode::eACCELERATION]) * dt +
                      f[PxForceMode::eIMPULSE] * invMass + f[PxForceMode::eVELOCITY_CHANGE];
    // Torques act through the world inverse inertia of the centre-of-mass frame.
    const PxQuat q = (body.m_pose * body.m_cmassLocalPose).q;
    const PxVec3 I = body.m_inertia;
    // The inertia is a diagonal in the centre-of-mass frame, so the world-space angular impulse is
    // turned into that frame, divided per axis, and turned back below.
    const PxVec3 L = q.rotateInv(t[PxForceMode::eFORCE] * dt + t[PxForceMode::eIMPULSE]);
    // An inertia of 0 means the axis does not turn at all, as in Bullet. L = (6,0,2) with I =
    // (3,0,4) gives (2, 0, 0.5).
    const PxVec3 local(I.x > 0 ? L.x / I.x : 0, I.y > 0 ? L.y / I.y : 0, I.z > 0 ? L.z / I.z : 0);
    // The acceleration and velocity-change modes ignore inertia, so they are added in world space
    // without the division.
    const PxVec3 dw = q.rotate(local) + t[PxForceMode::eACCELERATION] * dt + t[PxForceMode::eVELOCITY_CHANGE];
    if (!dv.isZero()) body.m_body->setLinearVelocity(body.m_body->getLinearVelocity() + ToBt(dv));
    if (!dw.isZero()) body.m_body->setAngularVelocity(body.m_body->getAngularVelocity() + ToBt(dw));
    // Each force acts for one step only; a lasting push has to be added again before every
    // simulate.
    for (int i = 0; i < 4; ++i) f[i] = t[i] = PxVec3(0);
    body.m_stats.consumedForces += body.m_stats.pendingForces;
    body.m_stats.pendingForces = 0;
}

void ClampAngularVelocity(PxRigidDynamic& body) {
    const btVector3 w = body.m_body->getAngularVelocity();
    const PxReal m = w.length();
    // Scales the vector, so the axis is kept: a speed of 14 with a limit of 7 is halved. A body at
    // rest never gets to the division, because the limit is never negative.
    if (m > body.m_maxAngularVelocity) body.m_body->setAngularVelocity(w * (body.m_maxAngularVelocity / m));
}

// The first reason that holds is the one reported, and the scene is tested for null before its
// state is read. A refused call is counted in the body's stats and leaves the pending sums
// untouched.
bool ForceAllowed(PxRigidBody& body, const PxVec3& v, const char* what) {
    const char* why = nullptr;
    if (!v.isFinite())
        why = "argument is not finite";
    else if (!body.m_scene)
        why = "the body must be in a scene";
    else if (IsKinematic(body))
        why = "not allowed on a kinematic body";
    else if (body.m_scene->m_simulating || body.m_scene->m_reporting)
        why = "not while the scene simulates or reports";
    if (!why) return true;
    ++body.m_stats.rejectedCalls;
    PX_REPORT(eINVALID_OPERATION, "%s: %s", what, why);
    return false;
}

// An actor outside a scene may be changed at any time. Callers return early on false, so a refused
// call has no effect beyond the report.
bool WriteAllowed(const PxActor& actor, const char* what) {
    if (!actor.m_scene || !(actor.m_scene->m_simulating || actor.m_scene->m_reporting)) return true;
    PX_REPORT(eINVALID_OPERATION, "%s: not while the scene simulates or reports", what);
    return false;
}

// The forced form also resets Bullet's sleep timer. A kinematic body keeps its state, since Bullet
// does not let a plain activation replace DISABLE_DEACTIVATION.
void Wake(PxRigidBody& body) { body.m_body->activate(true); }

}  // namespace internal

namespace {

// On failure the actor is left partly built for the caller to destroy.
bool MakeActor(PxRigidActor& actor, const PxTransform& pose, PxActorType::Enum type) {
    actor.m_type = type;
    actor.m_pose = pose;
    actor.m_compound = internal::New<btCompoundShape>("btCompoundShape", false, 0);
    if (!actor.m_compound) return false;
    const bool dynamic = type == PxActorType::eRIGID_DYNAMIC;
    // Mass 0 makes Bullet treat the body as static; a dynamic one starts with mass 1 and inertia
    // (1,1,1). There is no motion state, so the start pose comes from the field below.
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? 1.0f : 0.0f, nullptr, actor.m_compound,
                                                  dynamic ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    info.m_startWorldTransform = ToBt(pose);
    actor.m_body = internal::New<btRigidBody>("btRigidBody", info);
    if (!actor.m_body) return false;
    // Leads from a Bullet object back to its actor; the trigger object carries the same pointer.
    actor.m_body->setUserPointer(&actor);
    return true;
}

template <class T>
T* CreateActor(const PxTransform& pose, PxActorType::Enum type, const char* name, const char* what) {
    // Without a physics object there is nothing to create for, and the result is null without a
    // report.
    if (!g_state.physics.load()) return nullptr;
    if (!pose.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "%s: invalid pose", what);
        return nullptr;
    }
    T* actor = internal::New<T>(name);
    if (!actor) return nullptr;
    // Counted and listed before the Bullet parts are made, so that DestroyActor can undo both in
    // the failure case as well.
    ++g_state.actors;
    internal::GetRegistry()->actors.push_back(actor);
    if (!MakeActor(*actor, pose, type)) {
        internal::DestroyActor(*actor);
        return nullptr;
    }
    return actor;
}

bool CheckVec(const PxVec3& v, const char* what) {
    if (v.isFinite()) return true;
    PX_REPORT(eINVALID_PARAMETER, "%s: argument is not finite", what);
    return false;
}

}  // namespace

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose) {
    return CreateActor<PxRigidStatic>(pose, PxActorType::eRIGID_STATIC, "PxRigidStatic",
                                      "PxPhysics::createRigidStatic");
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose) {
    auto* body = CreateActor<PxRigidDynamic>(pose, PxActorType::eRIGID_DYNAMIC, "PxRigidDynamic",
                                             "PxPhysics::createRigidDynamic");
    if (!body) return nullptr;
    // The kit's defaults: sleep below 5e-5 * speed^2 of mass-normalised
    // kinetic energy, damping 0 and 0.05.
    const PxReal speed = g_state.physics.load()->m_scale.speed;
    // A speed scale of 10 gives 5e-5 * 100 = 0.005, which setSleepThreshold turns into a Bullet
    // speed limit of 0.1.
    body->setSleepThreshold(5e-5f * speed * speed);
    body->m_body->setDamping(body->m_linearDamping, body->m_angularDamping);
    return body;
}

void PxActor::release() { internal::DestroyActor(*this); }

// Needs no type test, since both kinds of actor made here are rigid.
PxRigidActor* PxActor::isRigidActor() { return static_cast<PxRigidActor*>(this); }
PxRigidStatic* PxActor::isRigidStatic() {
    return m_type == PxActorType::eRIGID_STATIC ? static_cast<PxRigidStatic*>(this) : nullptr;
}
PxRigidDynamic* PxActor::isRigidDynamic() {
    return m_type == PxActorType::eRIGID_DYNAMIC ? static_cast<PxRigidDynamic*>(this) : nullptr;
}

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value) {
    PxActorFlags f = m_actorFlags;
    if (value)
        f |= flag;
    else
        f.clear(flag);
    // The edited copy goes through the full setter, so a refused write leaves the stored flags as
    // they were.
    setActorFlags(f);
}

void PxActor::setActorFlags(PxActorFlags flags) {
    if (!internal::WriteAllowed(*this, "PxActor::setActorFlags")) return;
    m_actorFlags = flags;
    auto& rigid = static_cast<PxRigidActor&>(*this);
    // Gravity does not act on static bodies, so for them the flags are only stored.
    if (m_type != PxActorType::eRIGID_DYNAMIC) return;
    btRigidBody& b = *rigid.m_body;
    if (flags.isSet(PxActorFlag::eDISABLE_GRAVITY)) {
        // The flag keeps the world from giving the body its gravity again when it is added;
        // setting zero removes what the body already carries.
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    } else {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Outside a scene there is no gravity to copy; Bullet hands out the world's own when the
        // body is added.
        b.setGravity(m_scene ? ToBt(m_scene->m_gravity) : btVector3(0, 0, 0));
    }
}

void PxActor::setOwnerClient(PxClientID client) {
    if (m_scene) {
        PX_REPORT(eINVALID_OPERATION, "PxActor::setOwnerClient: only before the actor joins a scene");
        return;
    }
    m_ownerClient = client;
}

// This is the actor's own pose; the Bullet transform would be off by the centre-of-mass pose.
PxTransform PxRigidActor::getGlobalPose() const { return m_pose; }

// Moves the actor at once and keeps its velocity. The bodies are placed first, and then the
// contacts of each are dropped.
void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake) {
    if (!internal::WriteAllowed(*this, "PxRigidActor::setGlobalPose")) return;
    if (!pose.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: invalid pose");
        return;
    }
    m_pose = pose;
    internal::PlaceBody(*this);
    if (m_scene) {
        // Contacts cached at the old place would steer the next step.
        auto& dispatcher = *static_cast<internal::FilterDispatcher*>(m_scene->m_btDispatcher);
        dispatcher.ForgetContacts(*m_body, *m_scene->m_btBroadphase);
        if (m_triggerBody) dispatcher.ForgetContacts(*m_triggerBody, *m_scene->m_btBroadphase);
    }
    if (autowake && m_type == PxActorType::eRIGID_DYNAMIC && m_scene) m_body->activate(true);
}

// Copies at most bufferSize pointers from startIndex on and returns how many. With 5 shapes, a
// buffer of 2 and a start of 4 it returns 1; a start past the end returns 0.
PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const {
    PxU32 n = 0;
    for (PxU32 i = startIndex; i < m_numShapes && n < bufferSize; ++i) buffer[n++] = m_shapes[i];
    return n;
}

void PxRigidBody::setCMassLocalPose(const PxTransform& pose) {
    if (!internal::WriteAllowed(*this, "PxRigidBody::setCMassLocalPose")) return;
    if (!pose.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::setCMassLocalPose: invalid pose");
        return;
    }
    m_cmassLocalPose = pose;
    // Both calls are needed: the body moves to the new centre, and the rebuild shifts the children
    // the other way, so the shapes stay where they were in the world.
    internal::PlaceBody(*this);
    internal::RebuildCollisionShape(*this);
}

void PxRigidBody::setMass(PxReal mass) {
    if (!internal::WriteAllowed(*this, "PxRigidBody::setMass")) return;
    if (!PxIsFinite(mass) || mass <= 0) {
        // Bullet would take a mass of 0 for a static body.
        PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::setMass: mass must be finite and greater than 0 (%g)",
                  double(mass));
        return;
    }
    m_mass = mass;
    internal::UpdateBodyMass(*this);
}

void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3& m) {
    if (!internal::WriteAllowed(*this, "PxRigidBody::setMassSpaceInertiaTensor")) return;
    // Zero is accepted, unlike for the mass: it locks rotation about that axis.
    if (!m.isFinite() || m.x < 0 || m.y < 0 || m.z < 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: components must be finite and >= 0");
        return;
    }
    m_inertia = m;
    internal::UpdateBodyMass(*this);
}

// Velocities live only in the Bullet body, so they are those of the centre of mass. Forces still
// pending do not show in them.
PxVec3 PxRigidBody::getLinearVelocity() const { return ToPx(m_body->getLinearVelocity()); }
PxVec3 PxRigidBody::getAngularVelocity() const { return ToPx(m_body->getAngularVelocity()); }

void PxRigidBody::setLinearVelocity(const PxVec3& v, bool autowake) {
    if (!internal::WriteAllowed(*this, "PxRigidBody::setLinearVelocity")) return;
    if (!CheckVec(v, "PxRigidBody::setLinearVelocity")) return;
    m_body->setLinearVelocity(ToBt(v));
    // Writing zero does not wake a sleeping body, so stopping it repeatedly lets it sleep on.
    if (autowake && m_scene && !v.isZero()) m_body->activate(true);
}

void PxRigidBody::setAngularVelocity(const PxVec3& v, bool autowake) {
    if (!internal::WriteAllowed(*this, "PxRigidBody::setAngularVelocity")) return;
    if (!CheckVec(v, "PxRigidBody::setAngularVelocity")) return;
    m_body->setAngularVelocity(ToBt(v));
    if (autowake && m_scene && !v.isZero()) m_body->activate(true);
}

// Calls in the same mode add up, and the velocity stays as it is until the pending sums are
// applied. The counter is shared with addTorque and counts calls, not modes.
void PxRigidBody::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) {
    if (!internal::ForceAllowed(*this, force, "PxRigidBody::addForce")) return;
    m_pendingForce[mode] += force;
    ++m_stats.pendingForces;
    if (autowake) internal::Wake(*this);
}

void PxRigidBody::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake) {
    if (!internal::ForceAllowed(*this, torque, "PxRigidBody::addTorque")) return;
    m_pendingTorque[mode] += torque;
    ++m_stats.pendingForces;
    if (autowake) internal::Wake(*this);
}

// Drops only what is still waiting in this mode; the other modes and the current velocity stay.
void PxRigidBody::clearForce(PxForceMode::Enum mode) { m_pendingForce[mode] = PxVec3(0); }
void PxRigidBody::clearTorque(PxForceMode::Enum mode) { m_pendingTorque[mode] = PxVec3(0); }

void PxRigidDynamic::setKinematicTarget(const PxTransform& destination) {
    if (!internal::WriteAllowed(*this, "PxRigidDynamic::setKinematicTarget")) return;
    if (!destination.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setKinematicTarget: invalid pose");
        return;
    }
    if (!m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC) || !m_scene) {
        PX_REPORT(eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
        return;
    }
    // Only stored here, so the pose does not change yet, and a second call before the target is
    // used replaces the first.
    m_kinematicTarget = destination;
    m_hasKinematicTarget = true;
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const {
    // The caller's target is left untouched when there is none.
    if (!m_hasKinematicTarget) return false;
    target = m_kinematicTarget;
    return true;
}

void PxRigidDynamic::setRigidDynamicFlag(PxRigidDynamicFlag::Enum flag, bool value) {
    PxRigidDynamicFlags f = m_dynamicFlags;
    if (value)
        f |= flag;
    else
        f.clear(flag);
    setRigidDynamicFlags(f);
}

void PxRigidDynamic::setRigidDynamicFlags(PxRigidDynamicFlags flags) {
    if (!internal::WriteAllowed(*this, "PxRigidDynamic::setRigidDynamicFlags")) return;
    const bool kinematic = flags.isSet(PxRigidDynamicFlag::eKINEMATIC);
    // Triangle meshes may only be static or kinematic, so one among the shapes refuses the whole
    // call and no flag changes.
    if (!kinematic)
        for (PxU32 i = 0; i < m_numShapes; ++i)
            if (m_shapes[i]->m_geometryType == PxGeometryType::eTRIANGLEMESH) {
                PX_REPORT(eINVALID_OPERATION,
                          "PxRigidDynamic::setRigidDynamicFlags: a body with a triangle mesh must stay kinematic");
                return;
            }
    // When the kinematic bit stays the same there is no need to take the body out of the world,
    // which would cost it its cached contacts.
    if (kinematic == m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC)) {
        m_dynamicFlags = flags;
        return;
    }
    internal::ChangeInWorld(*this, [&] {
        m_dynamicFlags = flags;
        btRigidBody& b = *m_body;
        if (kinematic) {
            b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            b.setActivationState(DISABLE_DEACTIVATION);
            // The speed it had as a dynamic body must not carry over into its kinematic motion.
            b.setLinearVelocity(btVector3(0, 0, 0));
            b.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            // Bullet's plain setActivationState does not leave DISABLE_DEACTIVATION, so without
            // the forced form the body could never sleep again.
            b.forceActivationState(ACTIVE_TAG);
            m_hasKinematicTarget = false;
        }
        // Has to come before the body is added back: a body still at mass 0 counts as static and
        // would land in the wrong group.
        internal::UpdateBodyMass(*this);
    });
}

void PxRigidDynamic::setLinearDamping(PxReal damping) {
    if (!PxIsFinite(damping) || damping < 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setLinearDamping: must be finite and >= 0");
        return;
    }
    m_linearDamping = damping;
    // Bullet takes both dampings in one call, so the stored angular value is passed along
    // unchanged.
    m_body->setDamping(m_linearDamping, m_angularDamping);
}

void PxRigidDynamic::setAngularDamping(PxReal damping) {
    if (!PxIsFinite(damping) || damping < 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setAngularDamping: must be finite and >= 0");
        return;
    }
    m_angularDamping = damping;
    m_body->setDamping(m_linearDamping, m_angularDamping);
}

void PxRigidDynamic::setMaxAngularVelocity(PxReal maxAngVel) {
    if (!PxIsFinite(maxAngVel) || maxAngVel < 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setMaxAngularVelocity: must be finite and >= 0");
        return;
    }
    // Bullet has no such limit of its own; ClampAngularVelocity applies the stored one.
    m_maxAngularVelocity = maxAngVel;
}

void PxRigidDynamic::setSleepThreshold(PxReal threshold) {
    if (!PxIsFinite(threshold) || threshold < 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: must be finite and >= 0");
        return;
    }
    m_sleepThreshold = threshold;
    // Bullet sleeps on speeds: the speed of that kinetic energy per unit mass.
    const PxReal speed = std::sqrt(2 * threshold);
    // Energy per unit mass is v * v / 2, so v is sqrt(2 * threshold): 0.005 gives 0.1. The same
    // number limits both the linear and the angular speed.
    m_body->setSleepingThresholds(speed, speed);
}

// Accepted and ignored: Bullet keeps its iteration count in the world's solver settings.
void PxRigidDynamic::setSolverIterationCounts(PxU32, PxU32) {}

// A body outside a scene, or a kinematic one, never counts as asleep.
bool PxRigidDynamic::isSleeping() const {
    return m_scene && !m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC) && !m_body->isActive();
}

void PxRigidDynamic::wakeUp() {
    if (!m_scene) {
        PX_REPORT(eINVALID_OPERATION, "PxRigidDynamic::wakeUp: the body must be in a scene");
        return;
    }
    m_body->activate(true);
}

void PxRigidDynamic::putToSleep() {
    if (!m_scene || m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC)) {
        PX_REPORT(eINVALID_OPERATION, "PxRigidDynamic::putToSleep: the body must be dynamic and in a scene");
        return;
    }
    // Cleared first so that the body does not resume its old motion when something wakes it.
    m_body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->setAngularVelocity(btVector3(0, 0, 0));
    m_body->setActivationState(ISLAND_SLEEPING);
}

}  // namespace physx
