#pragma once
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCallback.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <LinearMath/btHashMap.h>

#include <atomic>

#include "physx/px_scene.h"

namespace physx {

struct PxScene::QueryCounters {
    std::atomic<PxU64> raycasts{0};
    std::atomic<PxU32> running{0};
    std::atomic<PxU32> peak{0};
};

namespace internal {

// An unordered pair of actors.
struct ActorPairKey {
    ActorPairKey(const PxRigidActor* a, const PxRigidActor* b) : first(a < b ? a : b), second(a < b ? b : a) {}
    unsigned int getHash() const {
        const auto x = reinterpret_cast<uintptr_t>(first) * 0x9E3779B97F4A7C15ull;
        const auto y = reinterpret_cast<uintptr_t>(second) * 0xC2B2AE3D27D4EB4Full;
        const auto h = x ^ (y >> 7) ^ (y << 9);
        return static_cast<unsigned int>(h ^ (h >> 32));
    }
    bool equals(const ActorPairKey& o) const { return first == o.first && second == o.second; }
    const PxRigidActor* first;
    const PxRigidActor* second;
};

// What the filter shader decided for an actor pair, asked once when the
// pair's bounds first overlap and kept while they do.
struct PairFilter {
    bool collide = false;      // neither killed nor suppressed
    bool trigger = false;      // one actor is a trigger: reported, never resolved
    bool touching = false;     // as reported by the last step
    PxU16 touchingPoints = 0;  // this step's manifold points at distance <= 0
    PxPairFlags pairFlags;
};

// A report waiting for fetchResults, actors ordered by their add serial.
struct QueuedReport {
    PxU64 serial[2];
    int sequence;  // keeps a pair's events in the order they happened
    PxRigidActor* actors[2];
    PxShape* shapes[2];
    PxPairFlag::Enum event;
    PxU16 contactCount;
    bool trigger;
    bool removed[2];
};

// The shader's flags for every shape pair of two actors, folded into one
// actor pair: the pair is dropped when each shape pair is killed or
// suppressed; the rest contribute their pair flags.
PairFilter RunFilterShader(const PxSceneDesc& desc, const PxRigidActor& a, const PxRigidActor& b);

// Bullet's dispatcher with the scene's filter: needsCollision drops killed
// and suppressed pairs, needsResponse keeps only pairs that resolve contacts
// (the others are reported, not resolved).
class FilterDispatcher : public btCollisionDispatcher, public btOverlappingPairCallback {
public:
    FilterDispatcher(btCollisionConfiguration* config, const PxSceneDesc& desc)
        : btCollisionDispatcher(config), m_desc(desc) {}

    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;
    bool needsResponse(const btCollisionObject* body0, const btCollisionObject* body1) override;
    // The pair's cached filter; computed when missing.
    const PairFilter& Filter(const btCollisionObject* body0, const btCollisionObject* body1);
    int CachedPairs() const { return m_pairs.size(); }

    // After a Bullet step: each held pair's touch now against the last step,
    // queued as found, persists or lost where its pair flags ask for it.
    void CollectReports();
    // Bullet sweeps only convex bodies; ours are compounds. A swept body
    // that moved past its threshold in the step is moved back to where a
    // sphere of its swept radius, cast along the move, first hits a body it
    // collides with and is pushed by.
    void SweepFastBodies(btDiscreteDynamicsWorld& world, const btAlignedObjectArray<btVector3>& before);
    // Sorted by actor serial, then cleared.
    btAlignedObjectArray<QueuedReport>& SortedReports();
    // The actor leaving the world: its pairs' lost events carry the removed bits.
    const PxRigidActor* m_removing = nullptr;

    // Broadphase overlap ends: the pair is filtered anew when it overlaps again.
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override { return nullptr; }
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

private:
    void Queue(const ActorPairKey& key, const PairFilter& pair, PxPairFlag::Enum event);

    const PxSceneDesc& m_desc;
    btHashMap<ActorPairKey, PairFilter> m_pairs;
    btAlignedObjectArray<QueuedReport> m_reports;
};

}  // namespace internal
}  // namespace physx
