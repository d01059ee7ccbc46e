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

// An unordered pair of Bullet objects: an actor's body, or the object of its
// trigger shapes when it also has simulation shapes.
struct ObjectPairKey {
    ObjectPairKey(const btCollisionObject* a, const btCollisionObject* b)
        : first(a < b ? a : b), second(a < b ? b : a) {}
    unsigned int getHash() const {
        const auto x = reinterpret_cast<uintptr_t>(first) * 0x9E3779B97F4A7C15ull;
        const auto y = reinterpret_cast<uintptr_t>(second) * 0xC2B2AE3D27D4EB4Full;
        const auto h = x ^ (y >> 7) ^ (y << 9);
        return static_cast<unsigned int>(h ^ (h >> 32));
    }
    bool equals(const ObjectPairKey& o) const { return first == o.first && second == o.second; }
    const btCollisionObject* first;
    const btCollisionObject* second;
};

inline PxRigidActor& ActorOf(const btCollisionObject* object) {
    return *static_cast<PxRigidActor*>(object->getUserPointer());
}
// The dynamic actor (kinematic or not) whose body this is; null for statics
// and trigger objects.
inline PxRigidDynamic* DynamicOf(const btCollisionObject* object) {
    PxRigidDynamic* dynamic = ActorOf(object).isRigidDynamic();
    return dynamic && object == dynamic->m_body ? dynamic : nullptr;
}
// The object stands for trigger shapes (an all-trigger actor's body, or the
// trigger object of a mixed one).
bool IsTriggerObject(const btCollisionObject* object);

// One step's tasks as the dispatcher sees them.
constexpr int kStages = 2;
// Steps whose tasks the dispatcher may still hold before a step runs on the
// calling thread.
constexpr int kChains = 4;
enum StageState : int { kIdle, kSubmitted, kRunning, kDone };

struct StepChain;
class StageTask final : public PxBaseTask {
public:
    void run() override;
    const char* getName() const override;
    void release() override;
    StepChain* chain = nullptr;
    int stage = 0;
};

struct StepChain {
    PxScene::StepTasks* owner = nullptr;
    StageTask tasks[kStages];
    std::atomic<int> state[kStages] = {};
    std::atomic<int> pending{0};  // submitted and not yet released
};

}  // namespace internal

// Lives apart from the scene: a dispatcher may release the scene's tasks
// after the scene is gone.
struct PxScene::StepTasks {
    static constexpr unsigned kDetached = 1u << 31;
    PxScene* scene = nullptr;
    internal::StepChain chains[internal::kChains];
    int current = 0;  // the chain of the step; -1: the step ran in simulate
    bool warned = false;
    std::atomic<unsigned> outstanding{0};  // tasks not yet released, plus kDetached once the scene is gone
};

namespace internal {

// Hands the step prepared by simulate to the scene's dispatcher.
void StartStep(PxScene& scene);
bool StepDone(const PxScene& scene);
// Runs what is left of the scene's step on this thread and waits for the
// stages other threads run; the step is done after it.
void FinishStep(PxScene& scene);
// Frees the task blocks of released scenes the dispatcher has let go of
// (all of them when `all`).
void FreeDetachedSteps(bool all);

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

// The shader's flags for every shape pair of two objects, folded into one:
// the pair is dropped when each shape pair is killed or suppressed; the rest
// contribute their pair flags.
PairFilter RunFilterShader(const PxSceneDesc& desc, const btCollisionObject* a, const btCollisionObject* b);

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
    // A teleported body's contact caches are dropped: the next step does not
    // depend on where it came from.
    void ForgetContacts(btCollisionObject& object, btBroadphaseInterface& broadphase);
    // Sorted by actor serial, then cleared.
    btAlignedObjectArray<QueuedReport>& SortedReports();
    // The world's near callback: Bullet's own, except for a pair of a static
    // actor of planes only and a body whose bounds lie more than
    // kPlaneClearance above every one of them once the pair has its
    // algorithm: that pair's narrow phase would find no contact and change
    // nothing (its contacts went while the body rose clear), so it is left
    // out (the game's ground plane lies 500 m below the track).
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    static constexpr btScalar kPlaneClearance = 1.0f;
    // The actor leaving the world: its pairs' lost events carry the removed bits.
    const PxRigidActor* m_removing = nullptr;

    // Broadphase overlap ends: the pair is filtered anew when it overlaps again.
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override { return nullptr; }
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

private:
    void Queue(const ObjectPairKey& key, const PairFilter& pair, PxPairFlag::Enum event);

    const PxSceneDesc& m_desc;
    btHashMap<ObjectPairKey, PairFilter> m_pairs;
    btAlignedObjectArray<QueuedReport> m_reports;
};

}  // namespace internal
}  // namespace physx
