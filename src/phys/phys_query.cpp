/*
 * Casts single rays against a physics scene, with optional exclusions by actor, material and
 * collision group. RayTrace turns the query's two points into origin, direction and length, then
 * picks one of eight paths by which exclusions are set; seven of them run through a filter class
 * compiled for just that combination. Results come back through the query's optional output
 * pointers. CollectRayRegion fills a region for a box, and a query can carry a region along to its
 * raycast.
 */
#include <cmath>

#include "physx/physx.h"
#include "tavik/core/assert.h"
#include "tavik/phys/physx_actor.h"

namespace tavik {

using namespace physx;

// The exclusions of one ray query; one instance per non-empty combination.
template <int ignoreActor, int ignoreMaterial, int ignoreCollisionGroup>
class QueryFilter : public PxSceneQueryFilterCallback {
public:
    QueryFilter(PxRigidActor* actor, PxMaterial* material, u32 groups)
        : m_actor(actor), m_material(material), m_groups(groups) {}

    // Judges a candidate shape before the exact test. eNONE drops the shape and the ray carries on
    // to what lies behind it; eBLOCK lets it stop the ray.
    PxSceneQueryHitType::Enum preFilter(const PxFilterData&, PxShape* shape, PxSceneQueryFilterFlags&) override {
        if constexpr (ignoreActor) {
            tqAssertMsg(m_actor, "ignoreActor");
            if (&shape->getActor() == m_actor) return PxSceneQueryHitType::eNONE;
        }
        if constexpr (ignoreCollisionGroup) {
            tqAssertMsg(m_groups, "ignoreCollisionGroup");
            // One shared bit is enough: word0 = 6 with groups = 4 gives 4 and the shape is
            // skipped, while groups = 1 gives 0 and it stays.
            if (shape->getSimulationFilterData().word0 & m_groups) return PxSceneQueryHitType::eNONE;
        }
        if constexpr (ignoreMaterial) {
            tqAssertMsg(m_material, "ignoreMaterial");
            PxMaterial* only = nullptr;
            // Only a single-material shape can be judged before the hit; one with several depends
            // on the face struck and is left to postFilter.
            if (shape->getNbMaterials() == 1 && shape->getMaterials(&only, 1) == 1 && only == m_material)
                return PxSceneQueryHitType::eNONE;
        }
        return PxSceneQueryHitType::eBLOCK;
    }

    // Knows the face that was hit, so it can refuse a multi-material shape where the ray meets the
    // ignored material and still accept it elsewhere.
    PxSceneQueryHitType::Enum postFilter(const PxFilterData&, const PxSceneQueryHit& hit) override {
        if constexpr (ignoreMaterial) {
            if (hit.shape && hit.shape->getNbMaterials() > 1 &&
                hit.shape->getMaterialFromInternalFaceIndex(hit.faceIndex) == m_material)
                return PxSceneQueryHitType::eNONE;
        }
        return PxSceneQueryHitType::eBLOCK;
    }

private:
    PxRigidActor* m_actor;
    PxMaterial* m_material;
    u32 m_groups;
};

namespace {

// The template arguments must match which of actor, material and groups are set, or the filter's
// asserts fire.
template <int A, int M, int G>
bool Cast(const PxScene& scene, const PxVec3& origin, const PxVec3& dir, float length, PxSceneQueryFlags out,
          PxRaycastHit& hit, PxSceneQueryFilterFlags flags, PxRigidActor* actor, PxMaterial* material, u32 groups,
          const PxShimRayRegion* region) {
    QueryFilter<A, M, G> filter(actor, material, groups);
    flags |= PxSceneQueryFilterFlag::ePREFILTER;
    // Only the material exclusion needs the hit face, so other casts skip the second callback.
    if constexpr (M) flags |= PxSceneQueryFilterFlag::ePOSTFILTER;
    return scene.raycastSingle(origin, dir, length, out, hit, PxSceneQueryFilterData(PxFilterData(), flags), &filter,
                               nullptr, PX_DEFAULT_CLIENT, region);
}

}  // namespace

bool PhysicsScene::RayTrace(RayTraceQuery& q) const {
    q.hit = false;
    const auto& scene = static_cast<const PhysXScene&>(*this);
    PxScene* kit = scene.KitScene();
    const PxVec3 origin(q.start[0], q.start[1], q.start[2]);
    const PxVec3 delta = PxVec3(q.end[0], q.end[1], q.end[2]) - origin;
    const float length = delta.magnitude();
    // A ray without length (or with a non-finite end) has no direction.
    if (!kit || !(length > 0) || !std::isfinite(length) || !origin.isFinite()) return false;
    // Start (0, 0, 0) and end (0, 0, 4) give length 4 and dir (0, 0, 1); raycastSingle expects a
    // unit direction.
    const PxVec3 dir = delta * (1.0f / length);

    PxSceneQueryFlags out = PxSceneQueryFlags(PxU16(0x30));
    if (q.outPosition) out |= PxSceneQueryFlag::eIMPACT;
    if (q.outNormal) out |= PxSceneQueryFlag::eNORMAL;

    PxSceneQueryFilterFlags flags = PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC;
    PxRigidActor* actor = q.ignoreActor ? q.ignoreActor->KitActor() : nullptr;
    PxMaterial* material = q.ignoreMaterial ? q.ignoreMaterial->KitMaterial() : nullptr;
    const u32 groups = q.ignoreCollisionGroups;
    const int a = actor ? 1 : 0, m = material ? 1 : 0, g = groups ? 1 : 0;
    // The static and dynamic bits also narrow the object types searched; with both set neither
    // type remains. Either bit makes groups non-zero, so these flags reach a filtered cast and
    // never case 0, which does not use them.
    if (groups & kStaticGroupBit) flags = PxSceneQueryFilterFlag::eDYNAMIC;
    if (groups & kDynamicGroupBit) flags &= ~PxSceneQueryFilterFlags(PxSceneQueryFilterFlag::eDYNAMIC);

    PxRaycastHit hit;
    bool found;
    // Actor is bit 0, material bit 1 and groups bit 2: actor and groups without material give 1 |
    // 0 | 4 = 5, which is Cast<1, 0, 1>. Keep the cases and template arguments in step.
    switch (a | m << 1 | g << 2) {
        case 0:
            found = kit->raycastSingle(origin, dir, length, out, hit, PxSceneQueryFilterData(), nullptr, nullptr,
                                         PX_DEFAULT_CLIENT, q.region);
            break;
        case 1:
            found = Cast<1, 0, 0>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
        case 2:
            found = Cast<0, 1, 0>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
        case 3:
            found = Cast<1, 1, 0>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
        case 4:
            found = Cast<0, 0, 1>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
        case 5:
            found = Cast<1, 0, 1>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
        case 6:
            found = Cast<0, 1, 1>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
        default:
            found = Cast<1, 1, 1>(*kit, origin, dir, length, out, hit, flags, actor, material, groups, q.region);
            break;
    }
    // Outputs are written only on a hit; after a miss they keep the caller's values, so check
    // q.hit or the return value first.
    if (found) {
        if (q.outPosition)
            q.outPosition[0] = hit.impact.x, q.outPosition[1] = hit.impact.y, q.outPosition[2] = hit.impact.z;
        if (q.outNormal) q.outNormal[0] = hit.normal.x, q.outNormal[1] = hit.normal.y, q.outNormal[2] = hit.normal.z;
        // The cast from void* is right only if userData was stored as a PhysicsActor pointer.
        if (q.outActor) *q.outActor = hit.shape ? static_cast<PhysicsActor*>(hit.shape->getActor().userData) : nullptr;
        if (q.outMaterial) {
            PxMaterial* hitMaterial = hit.shape ? hit.shape->getMaterialFromInternalFaceIndex(hit.faceIndex) : nullptr;
            *q.outMaterial = hitMaterial ? static_cast<PhysicsMaterial*>(hitMaterial->userData) : nullptr;
        }
    }
    q.hit = found;
    return found;
}

bool PhysicsScene::CollectRayRegion(const float (&lo)[3], const float (&hi)[3], PxShimRayRegion& region,
                                    const PhysicsActor* ignoreActor) const {
    // Cleared first, so a return without a scene does not leave the region marked usable from an
    // earlier call.
    region.usable = false;
    PxScene* kit = static_cast<const PhysXScene&>(*this).KitScene();
    if (!kit) return false;
    // The rays' filter refuses every shape of the ignored actor.
    const PxRigidActor* leaveOut = ignoreActor ? ignoreActor->KitActor() : nullptr;
    // PxBounds3 takes minimum then maximum and does not sort them, so lo must not exceed hi on any
    // axis.
    return kit->shimCollectRayRegion(PxBounds3(PxVec3(lo[0], lo[1], lo[2]), PxVec3(hi[0], hi[1], hi[2])), region,
                                     leaveOut);
}

}  // namespace tavik
