/*
 * Finds the closest blocking hit of a ray in a scene, using Bullet's broadphase trees for the wide
 * search and its own ray tests for planes, spheres and boxes. PxScene::raycastSingle sets up a
 * Query and feeds it tree leaves; each leaf leads to an actor, its shapes, the filters and the
 * geometry test, and an accepted hit shortens the ray for the shapes after it. The leaves come
 * from a walk of both trees or from a region gathered earlier by shimCollectRayRegion. A region
 * holds raw tree nodes, so it must be gathered again once the trees change.
 */
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx {

using internal::ToBt;
using internal::ToPx;

namespace {

// Each querying thread walks the broadphase trees on a stack of its own, in
// a fixed buffer: no allocation unless a tree is deeper than it.
struct RayStack {
    static constexpr int kCapacity = 1024;
    const btDbvtNode* buffer[kCapacity];
    btAlignedObjectArray<const btDbvtNode*> nodes;

    btAlignedObjectArray<const btDbvtNode*>& Take() {
        // The first use on a thread finds capacity 0 and points the array at the buffer; later
        // calls find it ready and empty.
        if (nodes.capacity() != kCapacity || nodes.size() != 0) nodes.initializeFromBuffer(buffer, 0, kCapacity);
        return nodes;
    }
    // A deeper tree made Bullet grow the array: free that while the
    // foundation that allocated it exists.
    void Give() {
        // Any other capacity means the array moved to memory of its own, which clear frees.
        // Pointing it back at the buffer also sets the size to 0 for the next walk.
        if (nodes.capacity() != kCapacity) nodes.clear();
        nodes.initializeFromBuffer(buffer, 0, kCapacity);
    }
};
thread_local RayStack t_rayStack;

// Distance is along a unit ray, and faceIndex is 0xFFFFFFFF where the shape has no faces. The
// plane, sphere and box tests fill the normal in the shape's frame; TestShape turns it to world
// space before a filter or Accept sees it.
struct Candidate {
    PxReal distance;
    PxVec3 normal;  // world
    PxU32 faceIndex;
};

// Ray against the plane x = 0 (solid for x < 0) in the shape's frame.
bool RayPlane(const PxVec3& o, const PxVec3& d, PxReal maxDist, Candidate& c) {
    // A start on or behind the surface is a hit at distance 0, with the normal facing back along
    // the ray. The sphere and box tests follow the same rule.
    if (o.x <= 0) {
        c = {0, -d, 0xFFFFFFFF};
        return true;
    }
    // Parallel or leaving rays miss. This also keeps zero out of the division below.
    if (d.x >= 0) return false;
    // From x = 5 with d.x = -0.5 the plane is 10 away.
    const PxReal t = -o.x / d.x;
    if (t > maxDist) return false;
    c = {t, {1, 0, 0}, 0xFFFFFFFF};
    return true;
}

bool RaySphere(const PxVec3& o, const PxVec3& d, PxReal r, PxReal maxDist, Candidate& c) {
    // With a unit direction the hit solves t*t + 2*b*t + cc = 0, and the smaller root is the entry
    // point. From (-5, 0, 0) along +x at radius 2: b = -5, cc = 21, disc = 4, so t = 5 - 2 = 3.
    const PxReal b = o.dot(d);
    const PxReal cc = o.magnitudeSquared() - r * r;
    if (cc <= 0) {
        c = {0, -d, 0xFFFFFFFF};
        return true;
    }
    // The start is outside by now, so a ray pointing away from the centre cannot hit.
    if (b > 0) return false;
    const PxReal disc = b * b - cc;
    if (disc < 0) return false;
    const PxReal t = -b - std::sqrt(disc);
    if (t > maxDist) return false;
    c = {t, (o + d * t).getNormalized(), 0xFFFFFFFF};
    return true;
}

// Clips the ray against the three pairs of faces: tNear is the latest entry, tFar the earliest
// exit, and the box is missed once they cross. From (-3, 0, 0) along +x with half extents of 1,
// the x faces give 2 and 4, so the hit is at 2 with normal -x.
bool RayBox(const PxVec3& o, const PxVec3& d, const PxVec3& h, PxReal maxDist, Candidate& c) {
    PxReal tNear = -1e30f, tFar = 1e30f;
    int axis = -1;
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
        if (o[a] < -h[a] || o[a] > h[a]) inside = false;
        // A ray parallel to these faces either misses or is not limited by them. Dividing by the
        // zero component could turn into NaN for a start exactly on a face.
        if (d[a] == 0) {
            if (o[a] < -h[a] || o[a] > h[a]) return false;
            continue;
        }
        const PxReal inv = 1.0f / d[a];
        PxReal t0 = (-h[a] - o[a]) * inv, t1 = (h[a] - o[a]) * inv;
        if (t0 > t1) std::swap(t0, t1);
        // Remembers the axis entered last, whose face is the one hit. On a tie the lower axis
        // stays.
        if (t0 > tNear) tNear = t0, axis = a;
        if (t1 < tFar) tFar = t1;
        if (tNear > tFar) return false;
    }
    if (inside) {
        c = {0, -d, 0xFFFFFFFF};
        return true;
    }
    // A negative tNear with the start outside means the box lies behind the ray.
    if (axis < 0 || tNear < 0 || tNear > maxDist) return false;
    PxVec3 n(0);
    n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    c = {tNear, n, 0xFFFFFFFF};
    return true;
}

// The state of one raycastSingle call, filled there by position, so the order of the members
// matters. It refers to the caller's filter data and must not outlive the call.
struct Query {
    const PxScene& scene;
    PxVec3 origin, dir;
    PxSceneQueryFlags outputFlags;
    const PxSceneQueryFilterData& filterData;
    PxSceneQueryFilterCallback* filterCall;
    PxClientID client;
    // The closest accepted blocking hit so far.
    PxReal best;
    PxShape* bestShape = nullptr;
    Candidate bestHit{};

    bool PostFilter(PxShape* shape, const Candidate& c) {
        // Without a callback, or without the post-filter flag, every hit blocks. With both, only
        // eBLOCK counts, and other answers drop the hit.
        if (!filterCall || !filterData.flags.isSet(PxSceneQueryFilterFlag::ePOSTFILTER)) return true;
        PxRaycastHit hit;
        hit.shape = shape;
        hit.faceIndex = c.faceIndex;
        hit.flags = outputFlags;
        hit.distance = c.distance;
        hit.impact = origin + dir * c.distance;
        hit.normal = c.normal;
        return filterCall->postFilter(filterData.data, hit) == PxSceneQueryHitType::eBLOCK;
    }

    void Accept(PxShape* shape, const Candidate& c) {
        // A hit exactly at the limit is accepted, so one at the full ray distance counts, and of
        // two equal hits the later one tested wins.
        if (c.distance > best) return;
        best = c.distance;
        bestShape = shape;
        bestHit = c;
    }

    // Bullet reports each triangle the ray crosses, front faces only; a
    // triangle the post-filter refuses lets the ray go on to the next.
    struct MeshCallback : btTriangleRaycastCallback {
        // span is the ray length at the time the mesh test starts. Fractions refer to that length,
        // so it stays fixed while Query::best shrinks.
        MeshCallback(Query& q, PxShape* s, const PxTransform& pose, const btVector3& from, const btVector3& to,
                     PxReal length)
            : btTriangleRaycastCallback(from, to, kF_FilterBackfaces),
              query(q),
              shape(s),
              shapePose(pose),
              span(length) {}
        btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangleIndex) override {
            // With a span of 20, a fraction of 0.25 is a distance of 5.
            const Candidate c{fraction * span, shapePose.rotate(ToPx(normal).getNormalized()), PxU32(triangleIndex)};
            // Bullet takes the returned value as its new limit. Returning the current one leaves
            // the ray as long as it was, while returning the fraction below cuts off triangles
            // farther away.
            if (!query.PostFilter(shape, c)) return m_hitFraction;
            query.Accept(shape, c);
            return fraction;
        }
        Query& query;
        PxShape* shape;
        PxTransform shapePose;
        PxReal span;
    };

    // Tests run from cheap to costly: the shape's flag, the filter words, the pre-filter callback,
    // then the geometry. The callback can therefore be asked about shapes the ray does not touch.
    void TestShape(PxShape& shape, const PxTransform& actorPose) {
        if (!shape.m_flags.isSet(PxShapeFlag::eSCENE_QUERY_SHAPE)) return;
        const PxFilterData& q = filterData.data;
        if (!q.isZero()) {
            const PxFilterData& s = shape.m_queryFilterData;
            // One shared bit in the same word is enough. Query word0 = 6 meets shape word0 = 3 in
            // bit 2, while a shape with 1 there shares nothing in that word.
            if (!((q.word0 & s.word0) | (q.word1 & s.word1) | (q.word2 & s.word2) | (q.word3 & s.word3))) return;
        }
        if (filterCall && filterData.flags.isSet(PxSceneQueryFilterFlag::ePREFILTER)) {
            PxSceneQueryFilterFlags flags = filterData.flags;
            if (filterCall->preFilter(filterData.data, &shape, flags) != PxSceneQueryHitType::eBLOCK) return;
        }
        const PxTransform pose = actorPose * shape.m_localPose;
        // The ray moves into the shape's frame instead of the shape into the world. A rigid pose
        // keeps lengths, so distances found there are world distances.
        const PxVec3 o = pose.transformInv(origin);
        const PxVec3 d = pose.rotateInv(dir);
        Candidate c{};
        bool found = false;
        switch (shape.m_geometryType) {
            case PxGeometryType::ePLANE:
                found = RayPlane(o, d, best, c);
                break;
            case PxGeometryType::eSPHERE:
                found = RaySphere(o, d, shape.m_radius, best, c);
                break;
            case PxGeometryType::eBOX:
                found = RayBox(o, d, shape.m_halfExtents, best, c);
                break;
            case PxGeometryType::eTRIANGLEMESH: {
                // The ray ends at the closest hit so far, so Bullet does not report triangles
                // beyond it.
                const btVector3 from = ToBt(o), to = ToBt(o + d * best);
                MeshCallback callback(*this, &shape, pose, from, to, best);
                shape.m_mesh->m_btShape->performRaycast(&callback, from, to);
                // The callback has already filtered and accepted its hits, with world normals, so
                // the steps after the switch must not run for a mesh.
                return;
            }
            default:
                return;
        }
        if (!found) return;
        // Only a real surface normal needs turning. For a start inside the shape the world
        // direction is used as it is, which avoids rounding from rotating there and back.
        if (c.faceIndex == 0xFFFFFFFF && c.distance > 0) c.normal = pose.rotate(c.normal);
        if (c.distance == 0) c.normal = -dir;
        if (PostFilter(&shape, c)) Accept(&shape, c);
    }

    void TestActor(PxRigidActor& actor) {
        // Only actors owned by the querying client are seen.
        if (actor.m_ownerClient != client) return;
        const bool dynamic = actor.m_type == PxActorType::eRIGID_DYNAMIC;
        if (!filterData.flags.isSet(dynamic ? PxSceneQueryFilterFlag::eDYNAMIC : PxSceneQueryFilterFlag::eSTATIC))
            return;
        const PxTransform pose = actor.m_pose;
        for (PxU32 i = 0; i < actor.m_numShapes; ++i) TestShape(*actor.m_shapes[i], pose);
    }
};

// The collision object a broadphase leaf stands for; its user pointer is
// the actor.
btCollisionObject* LeafObject(const btDbvtNode* leaf) {
    return static_cast<btCollisionObject*>(static_cast<btDbvtProxy*>(leaf->data)->m_clientObject);
}

// The link from Bullet's tree walk to the query: it is called for each leaf whose box the ray
// crosses.
struct LeafPolicy : btDbvt::ICollide {
    explicit LeafPolicy(Query& q) : query(q) {}
    void Process(const btDbvtNode* leaf) override {
        btCollisionObject* object = LeafObject(leaf);
        auto& actor = *static_cast<PxRigidActor*>(object->getUserPointer());
        // A mixed actor's trigger object holds shapes the actor's own test sees.
        if (object == actor.m_body) query.TestActor(actor);
    }
    Query& query;
};

// Counts the queries running at once.
struct Running {
    explicit Running(PxScene::QueryCounters& c) : counters(c) {
        ++counters.raycasts;
        // Each query works with the value its own increment returned, so a peak reached between
        // two reads is not lost.
        const PxU32 now = ++counters.running;
        PxU32 peak = counters.peak.load();
        // A failed exchange reloads peak, and the loop ends when this query's number is stored or
        // another thread has stored one at least as high.
        while (now > peak && !counters.peak.compare_exchange_weak(peak, now)) {
        }
    }
    // Runs on every way out of raycastSingle, so hits and misses both bring the count down.
    ~Running() { --counters.running; }
    PxScene::QueryCounters& counters;
};

}  // namespace

bool PxScene::raycastSingle(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxSceneQueryFlags outputFlags,
                            PxRaycastHit& hit, const PxSceneQueryFilterData& filterData,
                            PxSceneQueryFilterCallback* filterCall, const PxSceneQueryCache*,
                            PxClientID queryClient, const PxShimRayRegion* region) const {
    // The distances above rely on a unit direction. The tolerance allows for rounding: a length of
    // 1.0005 passes, 1.002 does not.
    if (!origin.isFinite() || !unitDir.isFinite() || std::fabs(unitDir.magnitude() - 1) > 1e-3f ||
        !PxIsFinite(distance) || distance < 0) {
        PX_REPORT(eINVALID_PARAMETER,
                  "PxScene::raycastSingle: the origin and distance must be finite and the "
                  "direction a unit vector");
        return false;
    }
    // Placed after the checks, so refused calls are not counted.
    Running running(*m_queryCounters);
    // The last value becomes Query::best, so the full distance is the first limit a hit has to
    // meet.
    Query query{*this, origin, unitDir, outputFlags, filterData, filterCall, queryClient, distance};
    LeafPolicy policy(query);

    const btVector3 from = ToBt(origin), to = ToBt(origin + unitDir * distance);
    btVector3 inverse;
    // A zero component gets a very large number in place of a division by zero, as the box test
    // expects a finite inverse.
    for (int a = 0; a < 3; ++a) inverse[a] = unitDir[a] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / unitDir[a];
    unsigned int signs[3] = {inverse[0] < 0, inverse[1] < 0, inverse[2] < 0};
    const btVector3 zero(0, 0, 0);
    if (region && region->usable) {
        // The leaf test of the trees' own ray walk: a leaf passes it only
        // when every node above it does.
        for (int t = 0; t < 2; ++t) {
            for (PxU32 i = 0; i < region->count[t]; ++i) {
                const auto* leaf = static_cast<const btDbvtNode*>(region->leaves[t][i]);
                // Subtracting zero mirrors the tree walk's test, which widens boxes by a swept
                // extent; a plain ray has none.
                const btVector3 bounds[2] = {leaf->volume.Mins() - zero, leaf->volume.Maxs() - zero};
                btScalar tmin = 1.f;
                // The box test uses the full distance, not the shrinking best, so farther leaves
                // still reach the query, where the shape tests apply the shorter limit.
                if (btRayAabb2(from, inverse, signs, bounds, tmin, 0.f, distance)) policy.Process(leaf);
            }
        }
    } else {
        // Bullet's broadphase keeps two trees, one for moving and one for settled proxies, and the
        // closest hit may be in either.
        for (btDbvt& tree : m_btBroadphase->m_sets) {
            tree.rayTestInternal(tree.m_root, from, to, inverse, signs, distance, zero, zero, t_rayStack.Take(),
                                 policy);
            t_rayStack.Give();
        }
    }

    // On a miss the caller's hit is left as it was.
    if (!query.bestShape) return false;
    hit = PxRaycastHit();
    hit.shape = query.bestShape;
    hit.faceIndex = query.bestHit.faceIndex;
    // Echoes only the requested impact, normal and distance bits, though all the fields are filled
    // whatever was asked for.
    hit.flags = (outputFlags & (PxSceneQueryFlag::eIMPACT | PxSceneQueryFlag::eNORMAL | PxSceneQueryFlag::eDISTANCE)) |
                PxSceneQueryFlag::eBLOCKING_HIT;
    hit.distance = query.bestHit.distance;
    hit.impact = origin + unitDir * query.bestHit.distance;
    hit.normal = query.bestHit.normal;
    return true;
}

// Gathers the leaves that overlap a box, so that many rays inside it can skip the tree walk. A ray
// that leaves the box, or should hit leaveOut, would miss leaves with such a region.
bool PxScene::shimCollectRayRegion(const PxBounds3& bounds, PxShimRayRegion& region,
                                   const PxRigidActor* leaveOut) const {
    // Cleared first: after any early return raycastSingle ignores the region and walks the trees.
    region.usable = false;
    region.count[0] = region.count[1] = 0;
    if (!bounds.minimum.isFinite() || !bounds.maximum.isFinite()) return false;
    const btDbvtVolume box = btDbvtVolume::FromMM(ToBt(bounds.minimum), ToBt(bounds.maximum));
    // Children are taken in the order the ray walk takes them.
    constexpr int kStack = 256;
    const btDbvtNode* stack[kStack];
    for (int t = 0; t < 2; ++t) {
        const btDbvt& tree = m_btBroadphase->m_sets[t];
        if (!tree.m_root) continue;
        int depth = 1;
        stack[0] = tree.m_root;
        do {
            const btDbvtNode* node = stack[--depth];
            // In a do-while, continue goes to the depth check, so a rejected last node ends the
            // walk.
            if (!Intersect(node->volume, box)) continue;
            if (node->isinternal()) {
                // Both children must fit. With 254 entries left after the pop they fill the stack
                // exactly; with 255 the region is given up.
                if (depth + 2 > kStack) return false;
                stack[depth++] = node->childs[0];
                stack[depth++] = node->childs[1];
            } else {
                // Compares by actor, so all the leaves of that actor are left out.
                if (leaveOut && LeafObject(node)->getUserPointer() == leaveOut) continue;
                // A full list fails the whole region, since a partial one would hide actors from
                // the rays.
                if (region.count[t] == PxShimRayRegion::kMaxLeaves) return false;
                region.leaves[t][region.count[t]++] = node;
            }
        } while (depth);
    }
    // Set only when both trees have been gathered completely.
    region.usable = true;
    return true;
}

}  // namespace physx
