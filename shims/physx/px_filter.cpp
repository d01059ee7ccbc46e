/*
 * Decides which Bullet object pairs collide, respond or merely report, and turns contacts into
 * touch events. A pair's verdict comes from the scene's filter shader on first demand and is kept
 * in m_pairs, together with the pair's touch state, until removeOverlappingPair erases it. Bullet
 * asks through needsCollision and needsResponse; CollectReports then compares the current contact
 * points with the previous touch state and queues events, which SortedReports puts in a repeatable
 * order. Besides that, NearCallback skips narrowphase work for bodies well clear of static planes,
 * and SweepFastBodies pulls back bodies whose last move crossed an obstacle.
 */
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx::internal {

namespace {

// Builds the shader's view of one shape: type and kinematic bits come from the actor, the trigger
// bit from the shape, so two shapes of one actor can differ. The const_cast is there for the
// isRigidDynamic call; nothing is modified.
PxFilterObjectAttributes AttributesOf(const PxRigidActor& actor, const PxShape& shape) {
    PxFilterObjectAttributes attributes = 0;
    if (const auto* dynamic = const_cast<PxRigidActor&>(actor).isRigidDynamic()) {
        attributes |= PxFilterObjectType::eRIGID_DYNAMIC;
        if (dynamic->m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC)) attributes |= PxFilterObjectFlag::eKINEMATIC;
    }
    if (shape.m_flags.isSet(PxShapeFlag::eTRIGGER_SHAPE)) attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

// The shapes an object holds: trigger shapes or simulation shapes.
bool InObject(const PxShape& shape, bool trigger) {
    // A shape with neither flag belongs to neither object, so it takes no part in filtering or
    // reports.
    return shape.m_flags.isSet(trigger ? PxShapeFlag::eTRIGGER_SHAPE : PxShapeFlag::eSIMULATION_SHAPE);
}

// Verdicts are kept per object and not per shape, so a report names the first shape in actor order
// that the object holds, or null if it holds none.
PxShape* FirstShape(const btCollisionObject* object) {
    const PxRigidActor& actor = ActorOf(object);
    const bool trigger = IsTriggerObject(object);
    for (PxU32 i = 0; i < actor.m_numShapes; ++i)
        if (InObject(*actor.m_shapes[i], trigger)) return actor.m_shapes[i];
    return nullptr;
}

// True when object is static and its shape a compound of planes only, each
// with box (a body's broadphase bounds) more than clearance on its solid-free side.
bool ClearOfPlanes(const btCollisionObject& object, const btVector3& boxMin, const btVector3& boxMax,
                   btScalar clearance) {
    if (!object.isStaticObject()) return false;
    const btCollisionShape* shape = object.getCollisionShape();
    if (!shape || shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
    const auto& compound = *static_cast<const btCompoundShape*>(shape);
    const int children = compound.getNumChildShapes();
    // An empty compound would pass the loop without one test and count as clear, so it is refused
    // here.
    if (children == 0) return false;
    const btVector3 centre = (boxMin + boxMax) * btScalar(0.5), half = (boxMax - boxMin) * btScalar(0.5);
    for (int i = 0; i < children; ++i) {
        const btCollisionShape* child = compound.getChildShape(i);
        if (child->getShapeType() != STATIC_PLANE_PROXYTYPE) return false;
        const auto& plane = *static_cast<const btStaticPlaneShape*>(child);
        const btTransform world = object.getWorldTransform() * compound.getChildTransform(i);
        const btVector3 normal = world.getBasis() * plane.getPlaneNormal();
        // Normal times constant is a point on the plane in the child's own space; the world
        // transform then carries it along with the compound.
        const btVector3 onPlane = world * (plane.getPlaneNormal() * plane.getPlaneConstant());
        // Half the box's extent along the normal. With normal (0.6, 0.8, 0) and half extents of 1,
        // reach is 1.4; a centre 2 above the plane leaves a gap of 0.6 to compare with clearance.
        const btScalar reach =
            btFabs(normal.x()) * half.x() + btFabs(normal.y()) * half.y() + btFabs(normal.z()) * half.z();
        // Written as a negated greater-than so that a NaN in the bounds also returns false and the
        // pair gets the full test.
        if (!(normal.dot(centre - onPlane) - reach > clearance)) return false;
    }
    return true;
}

}  // namespace

void FilterDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                    const btDispatcherInfo& info) {
    // A pair without an algorithm goes straight to Bullet's default callback, which asks
    // needsCollision and creates the algorithm. Either side may be the plane compound, so both
    // orders are tried, each against the other proxy's bounds.
    if (pair.m_algorithm) {
        const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (ClearOfPlanes(*a, pair.m_pProxy1->m_aabbMin, pair.m_pProxy1->m_aabbMax, kPlaneClearance) ||
            ClearOfPlanes(*b, pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax, kPlaneClearance))
            return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// True for an actor with at least one trigger shape and no simulation shape. An actor without
// shapes, or with both kinds, gives false.
bool IsTriggerActor(const PxRigidActor& actor) {
    bool triggers = false;
    for (PxU32 i = 0; i < actor.m_numShapes; ++i) {
        if (actor.m_shapes[i]->m_flags.isSet(PxShapeFlag::eSIMULATION_SHAPE)) return false;
        triggers |= actor.m_shapes[i]->m_flags.isSet(PxShapeFlag::eTRIGGER_SHAPE);
    }
    return triggers;
}

// An actor with both kinds of shape has a separate m_triggerBody; for a trigger-only actor,
// whichever object it has counts as the trigger.
bool IsTriggerObject(const btCollisionObject* object) {
    const PxRigidActor& actor = ActorOf(object);
    return object == actor.m_triggerBody || IsTriggerActor(actor);
}

// Runs the shader over each pair of shapes that the two objects hold and merges the answers into
// one verdict. The objects collide if at least one shape pair survives; with no survivor the
// default result comes back.
PairFilter RunFilterShader(const PxSceneDesc& desc, const btCollisionObject* objectA,
                           const btCollisionObject* objectB) {
    PairFilter result;
    const PxRigidActor& a = ActorOf(objectA);
    const PxRigidActor& b = ActorOf(objectB);
    const bool triggerA = IsTriggerObject(objectA), triggerB = IsTriggerObject(objectB);
    // Triggers do not see each other, nor an actor its own shapes.
    if ((triggerA && triggerB) || &a == &b) return result;
    result.trigger = triggerA || triggerB;
    for (PxU32 i = 0; i < a.m_numShapes; ++i) {
        const PxShape& sa = *a.m_shapes[i];
        if (!InObject(sa, triggerA)) continue;
        for (PxU32 j = 0; j < b.m_numShapes; ++j) {
            const PxShape& sb = *b.m_shapes[j];
            if (!InObject(sb, triggerB)) continue;
            // Fresh for each shape pair, so flags the shader wrote for a dropped pair do not reach
            // the merged result.
            PxPairFlags pairFlags;
            const PxFilterFlags filter = desc.filterShader(AttributesOf(a, sa), sa.m_simulationFilterData,
                                                           AttributesOf(b, sb), sb.m_simulationFilterData, pairFlags,
                                                           desc.filterShaderData, desc.filterShaderDataSize);
            // Kill wins over suppress; either drops the shape pair.
            if (filter.isSet(PxFilterFlag::eKILL) || filter.isSet(PxFilterFlag::eSUPPRESS)) continue;
            result.collide = true;
            // The union: if one shape pair asks for contact resolution and another for touch-found
            // events, the object pair gets both.
            result.pairFlags |= pairFlags;
        }
    }
    return result;
}

// Returns the cached verdict, running the shader on a miss. The reference points into m_pairs, so
// do not hold it across an insertion or removal.
const PairFilter& FilterDispatcher::Filter(const btCollisionObject* body0, const btCollisionObject* body1) {
    const ObjectPairKey key(body0, body1);
    if (const PairFilter* cached = m_pairs.find(key)) return *cached;
    // The shader sees the pair in a fixed order, whichever body Bullet names
    // first: the actor added first, then its body before its trigger object.
    const PxRigidActor& a = ActorOf(body0);
    const PxRigidActor& b = ActorOf(body1);
    // With serials 7 for body0 and 3 for body1, 3 < 7 swaps them and the shader sees the older
    // actor first.
    const bool swap = a.m_addSerial != b.m_addSerial ? b.m_addSerial < a.m_addSerial : body1 == a.m_body;
    m_pairs.insert(key, swap ? RunFilterShader(m_desc, body1, body0) : RunFilterShader(m_desc, body0, body1));
    return *m_pairs.find(key);
}

bool FilterDispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) {
    // An actor's trigger object and its body never meet.
    if (&ActorOf(body0) == &ActorOf(body1)) return false;
    // Bullet's own test comes first, so the shader is not run and nothing is cached for a pair it
    // already refuses.
    return btCollisionDispatcher::needsCollision(body0, body1) && Filter(body0, body1).collide;
}

bool FilterDispatcher::needsResponse(const btCollisionObject* body0, const btCollisionObject* body1) {
    if (!btCollisionDispatcher::needsResponse(body0, body1)) return false;
    const PairFilter& filter = Filter(body0, body1);
    return filter.collide && filter.pairFlags.isSet(PxPairFlag::eRESOLVE_CONTACTS);
}

// Called when the broadphase drops a pair. A pair still touching gets its lost event here, because
// CollectReports will no longer find it in m_pairs.
void* FilterDispatcher::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) {
    const ObjectPairKey key(static_cast<const btCollisionObject*>(proxy0->m_clientObject),
                            static_cast<const btCollisionObject*>(proxy1->m_clientObject));
    if (const PairFilter* pair = m_pairs.find(key)) {
        // Must precede the removal: pair points into the map's storage.
        if (pair->touching) Queue(key, *pair, PxPairFlag::eNOTIFY_TOUCH_LOST);
        m_pairs.remove(key);
    }
    return nullptr;
}

// Appends one event if the pair's flags ask for it, after ordering the two sides: older actor
// first, except that a trigger takes first place.
void FilterDispatcher::Queue(const ObjectPairKey& key, const PairFilter& pair, PxPairFlag::Enum event) {
    // Triggers report found and lost only.
    if (!pair.pairFlags.isSet(event) || (pair.trigger && event == PxPairFlag::eNOTIFY_TOUCH_PERSISTS)) return;
    const btCollisionObject* objects[2] = {key.first, key.second};
    if (ActorOf(objects[1]).m_addSerial < ActorOf(objects[0]).m_addSerial) std::swap(objects[0], objects[1]);
    // A trigger pair names the trigger first.
    if (pair.trigger && !IsTriggerObject(objects[0])) std::swap(objects[0], objects[1]);
    QueuedReport r;
    // The position in the queue serves as the tie-breaker in SortedReports.
    r.sequence = m_reports.size();
    for (int k = 0; k < 2; ++k) {
        r.actors[k] = &ActorOf(objects[k]);
        r.serial[k] = r.actors[k]->m_addSerial;
        r.shapes[k] = FirstShape(objects[k]);
        // Marks the side whose actor is being removed at this moment, so that the reader of the
        // report can tell.
        r.removed[k] = r.actors[k] == m_removing;
    }
    r.event = event;
    r.contactCount = event == PxPairFlag::eNOTIFY_TOUCH_LOST ? 0 : pair.touchingPoints;
    r.trigger = pair.trigger;
    m_reports.push_back(r);
}

// Works in two passes: add up touching points per pair, then compare with the stored touch state.
// The second pass also resets the counters, so a second call without new contacts still counts
// from zero.
void FilterDispatcher::CollectReports() {
    for (int i = 0; i < getNumManifolds(); ++i) {
        const btPersistentManifold& manifold = *getManifoldByIndexInternal(i);
        int touching = 0;
        // Bullet keeps points that are close but still apart; a point counts as touching at
        // distance zero or below.
        for (int p = 0; p < manifold.getNumContacts(); ++p) touching += manifold.getContactPoint(p).getDistance() <= 0;
        if (!touching) continue;
        PairFilter* pair = m_pairs.find(ObjectPairKey(manifold.getBody0(), manifold.getBody1()));
        // Added and not assigned, since compound shapes can give one object pair several
        // manifolds: 4 points and 2 points make 6.
        if (pair && pair->collide) pair->touchingPoints = PxU16(pair->touchingPoints + touching);
    }
    for (int i = 0; i < m_pairs.size(); ++i) {
        PairFilter& pair = *m_pairs.getAtIndex(i);
        const bool now = pair.touchingPoints > 0;
        if (now || pair.touching) {
            const ObjectPairKey& key = m_pairs.getKeyAtIndex(i);
            Queue(key, pair,
                  !pair.touching ? PxPairFlag::eNOTIFY_TOUCH_FOUND
                  : now          ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS
                                 : PxPairFlag::eNOTIFY_TOUCH_LOST);
        }
        // Updated after Queue, which reads touchingPoints, and after the event choice, which needs
        // the old touching value.
        pair.touching = now;
        pair.touchingPoints = 0;
    }
}

// Sweeps a sphere along the straight path of each fast dynamic body and moves the body back to the
// first hit. before must hold the earlier origins in the order of the world's object array,
// because both are read with the same index.
void FilterDispatcher::SweepFastBodies(btDiscreteDynamicsWorld& world, const btAlignedObjectArray<btVector3>& before) {
    struct Closest : btCollisionWorld::ClosestConvexResultCallback {
        Closest(const btVector3& from, const btVector3& to, const PxSceneDesc& desc, const btCollisionObject* me)
            : ClosestConvexResultCallback(from, to), desc(desc), me(me) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (&ActorOf(other) == &ActorOf(me) || !other->hasContactResponse()) return false;
            // Asked without keeping the verdict: no pair exists for it.
            const PairFilter filter = RunFilterShader(desc, me, other);
            // Objects that would not push the body back must not stop it either, so the pair has
            // to resolve contacts.
            return filter.collide && filter.pairFlags.isSet(PxPairFlag::eRESOLVE_CONTACTS);
        }
        const PxSceneDesc& desc;
        const btCollisionObject* me;
    };
    btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (!body || body->getCcdMotionThreshold() <= 0 || body->isStaticOrKinematicObject()) continue;
        const btVector3 from = before[i];
        btTransform end = body->getWorldTransform();
        // Both sides are squared lengths, which saves a root; slower bodies are left alone.
        if ((end.getOrigin() - from).length2() <= body->getCcdSquareMotionThreshold()) continue;
        btSphereShape sphere(body->getCcdSweptSphereRadius());
        btTransform start = end;
        start.setOrigin(from);
        Closest hit(from, end.getOrigin(), m_desc, body);
        world.convexSweepTest(&sphere, start, end, hit);
        if (!hit.hasHit()) continue;
        // A path from x = 0 to x = 10 with a hit at fraction 0.3 ends at x = 3. The rotation
        // reached at the end of the move is kept.
        end.setOrigin(from.lerp(end.getOrigin(), hit.m_closestHitFraction));
        body->setWorldTransform(end);
        // Bullet interpolates from this second transform, so it has to follow or the drawn motion
        // would start from the old end point.
        body->setInterpolationWorldTransform(end);
    }
}

// Frees the algorithms, and with them the contact manifolds, of the object's pairs. The pairs
// themselves stay, so their verdicts and touch state in m_pairs do too. An object without a
// broadphase handle has nothing to clear.
void FilterDispatcher::ForgetContacts(btCollisionObject& object, btBroadphaseInterface& broadphase) {
    if (btBroadphaseProxy* proxy = object.getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, this);
}

btAlignedObjectArray<QueuedReport>& FilterDispatcher::SortedReports() {
    // The check also keeps m_reports[0] from being taken on an empty array.
    if (m_reports.size() > 1)
        std::sort(&m_reports[0], &m_reports[0] + m_reports.size(), [](const QueuedReport& x, const QueuedReport& y) {
            if (x.serial[0] != y.serial[0]) return x.serial[0] < y.serial[0];
            if (x.serial[1] != y.serial[1]) return x.serial[1] < y.serial[1];
            // std::sort is not stable; the sequence number keeps events of the same two actors in
            // the order they were queued.
            return x.sequence < y.sequence;
        });
    return m_reports;
}

}  // namespace physx::internal
