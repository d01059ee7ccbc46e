#include <btBulletDynamicsCommon.h>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx::internal {

namespace {

const PxRigidActor& ActorOf(const btCollisionObject* body) {
    return *static_cast<const PxRigidActor*>(body->getUserPointer());
}

PxFilterObjectAttributes AttributesOf(const PxRigidActor& actor, const PxShape& shape) {
    PxFilterObjectAttributes attributes = 0;
    if (const auto* dynamic = const_cast<PxRigidActor&>(actor).isRigidDynamic()) {
        attributes |= PxFilterObjectType::eRIGID_DYNAMIC;
        if (dynamic->m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC)) attributes |= PxFilterObjectFlag::eKINEMATIC;
    }
    if (shape.m_flags.isSet(PxShapeFlag::eTRIGGER_SHAPE)) attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

bool Filtered(const PxShape& shape) {
    return shape.m_flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) || shape.m_flags.isSet(PxShapeFlag::eTRIGGER_SHAPE);
}

}  // namespace

PairFilter RunFilterShader(const PxSceneDesc& desc, const PxRigidActor& a, const PxRigidActor& b) {
    PairFilter result;
    for (PxU32 i = 0; i < a.m_numShapes; ++i) {
        const PxShape& sa = *a.m_shapes[i];
        if (!Filtered(sa)) continue;
        for (PxU32 j = 0; j < b.m_numShapes; ++j) {
            const PxShape& sb = *b.m_shapes[j];
            if (!Filtered(sb)) continue;
            PxPairFlags pairFlags;
            const PxFilterFlags filter = desc.filterShader(AttributesOf(a, sa), sa.m_simulationFilterData,
                                                           AttributesOf(b, sb), sb.m_simulationFilterData, pairFlags,
                                                           desc.filterShaderData, desc.filterShaderDataSize);
            // Kill wins over suppress; either drops the shape pair.
            if (filter.isSet(PxFilterFlag::eKILL) || filter.isSet(PxFilterFlag::eSUPPRESS)) continue;
            result.collide = true;
            result.pairFlags |= pairFlags;
        }
    }
    return result;
}

const PairFilter& FilterDispatcher::Filter(const btCollisionObject* body0, const btCollisionObject* body1) {
    const PxRigidActor& a = ActorOf(body0);
    const PxRigidActor& b = ActorOf(body1);
    const ActorPairKey key(&a, &b);
    if (const PairFilter* cached = m_pairs.find(key)) return *cached;
    // The shader sees the pair in a fixed order, whichever body Bullet names first.
    m_pairs.insert(key, RunFilterShader(m_desc, *key.first, *key.second));
    return *m_pairs.find(key);
}

bool FilterDispatcher::needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) {
    return btCollisionDispatcher::needsCollision(body0, body1) && Filter(body0, body1).collide;
}

bool FilterDispatcher::needsResponse(const btCollisionObject* body0, const btCollisionObject* body1) {
    if (!btCollisionDispatcher::needsResponse(body0, body1)) return false;
    const PairFilter& filter = Filter(body0, body1);
    return filter.collide && filter.pairFlags.isSet(PxPairFlag::eRESOLVE_CONTACTS);
}

void* FilterDispatcher::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) {
    const auto* body0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* body1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    m_pairs.remove(ActorPairKey(&ActorOf(body0), &ActorOf(body1)));
    return nullptr;
}

}  // namespace physx::internal
