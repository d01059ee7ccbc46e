#pragma once
// The scene: actors in a Bullet world, the step, and ray queries.
//
// simulate submits the step to the scene's CPU dispatcher as a chain of two
// tasks (the Bullet step, then the sweep, reports and poses); each task hands
// the next to the dispatcher when it has run, so a dispatcher that runs tasks
// at once steps inside simulate. fetchResults is false until the chain is
// done; fetchResults(true) runs itself whatever task no thread has started
// (a dispatcher may hold tasks until its owner flushes them) and waits for
// the ones running. A task the scene ran is a no-op when the dispatcher gets
// to it; a task's memory outlives the scene until the dispatcher released it.
// Bullet itself steps on one thread at a time, so the poses do not depend on
// where the tasks ran. Then fetchResults delivers the step's contact and
// trigger reports and, with eENABLE_ACTIVETRANSFORMS, the list of actors the
// step moved.
//
// The filter shader runs once per shape pair when two actors' bounds first
// overlap; its verdict holds while they overlap. Killed and suppressed pairs
// do not collide; pairs without the resolve flag touch but are not pushed
// apart. Trigger shapes overlap others without response and are reported
// through onTrigger: an actor's trigger shapes and its simulation shapes are
// two Bullet objects at the same pose. A dynamic body whose first shape has
// eUSE_SWEPT_BOUNDS is swept after the step (threshold: that shape's
// smallest half size). A teleport (setGlobalPose) drops the body's cached
// contacts, so what follows does not depend on where it came from. Between
// simulate and fetchResults, and inside a report, writes to the scene and its
// actors are refused; releasing an actor or the scene then first finishes
// the step.
//
// Ray queries may run from several threads at once between steps. They never
// use Bullet's world rayTest, whose traversal stack is shared: they walk the
// broadphase trees with btDbvt::rayTestInternal on a stack of their own
// thread and only read the shapes. Against a triangle mesh a ray hits front
// faces only; contacts against meshes are two-sided (Bullet's mesh
// collision), take the touched triangle's material, and are corrected at the
// mesh's internal edges (Bullet's internal-edge information), so a body
// sliding over a flat run of triangles does not catch on their seams.
// Elsewhere a Bullet body has one friction and restitution, those of its
// first shape's first material; a contact averages the two sides.
#include "physx/px_actor.h"
#include "physx/px_physics.h"

class btDiscreteDynamicsWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btVector3;
template <typename T>
class btAlignedObjectArray;

namespace physx {

struct PxContactPairHeaderFlag {
    enum Enum { eDELETED_ACTOR_0 = 1 << 0, eDELETED_ACTOR_1 = 1 << 1 };
};
using PxContactPairHeaderFlags = PxFlags<PxContactPairHeaderFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxContactPairHeaderFlag::Enum, PxU16)

// The two actors of a report; a removed actor's pointer is only a name.
struct PxContactPairHeader {
    PxActor* actors[2] = {};
    PxContactPairHeaderFlags flags;
};

struct PxContactPairFlag {
    enum Enum {
        eDELETED_SHAPE_0 = 1 << 0,
        eDELETED_SHAPE_1 = 1 << 1,
        eACTOR_PAIR_HAS_FIRST_TOUCH = 1 << 2,
        eACTOR_PAIR_LOST_TOUCH = 1 << 3,
    };
};
using PxContactPairFlags = PxFlags<PxContactPairFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxContactPairFlag::Enum, PxU16)

struct PxTriggerPairFlag {
    enum Enum { eDELETED_SHAPE_TRIGGER = 1 << 0, eDELETED_SHAPE_OTHER = 1 << 1 };
};
using PxTriggerPairFlags = PxFlags<PxTriggerPairFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxTriggerPairFlag::Enum, PxU8)

// Only eENABLE_ACTIVETRANSFORMS changes what the stand-in does.
struct PxSceneFlag {
    enum Enum {
        eENABLE_SWEPT_INTEGRATION = 1 << 0,
        eENABLE_ACTIVETRANSFORMS = 1 << 1,
        eENABLE_KINEMATIC_STATIC_PAIRS = 1 << 2,
        eENABLE_KINEMATIC_PAIRS = 1 << 3,
        eENABLE_ONE_DIRECTIONAL_FRICTION = 1 << 4,
        eENABLE_TWO_DIRECTIONAL_FRICTION = 1 << 5,
        eENABLE_PCM = 1 << 6,
        eDISABLE_CONTACT_CACHE = 1 << 7,
        eDISABLE_CONTACT_REPORT_BUFFER_RESIZE = 1 << 8,
    };
};
using PxSceneFlags = PxFlags<PxSceneFlag::Enum, PxU32>;
PX_FLAGS_OPERATORS(PxSceneFlag::Enum, PxU32)

struct PxFilterFlag {
    enum Enum { eKILL = 1 << 0, eSUPPRESS = 1 << 1, eCALLBACK = 1 << 2, eNOTIFY = eCALLBACK | (1 << 3), eDEFAULT = 0 };
};
using PxFilterFlags = PxFlags<PxFilterFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxFilterFlag::Enum, PxU16)

struct PxPairFlag {
    enum Enum {
        eRESOLVE_CONTACTS = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_THRESHOLD_FORCE_FOUND = 1 << 5,
        eNOTIFY_THRESHOLD_FORCE_PERSISTS = 1 << 6,
        eNOTIFY_THRESHOLD_FORCE_LOST = 1 << 7,
        eNOTIFY_CONTACT_POINTS = 1 << 8,
        eSWEPT_INTEGRATION_LINEAR = 1 << 9,
    };
};
using PxPairFlags = PxFlags<PxPairFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxPairFlag::Enum, PxU16)

// Object attributes handed to the filter shader: the type in the low bits,
// then the flags.
struct PxFilterObjectType {
    enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1 };
};
struct PxFilterObjectFlag {
    enum Enum { eKINEMATIC = 1 << 4, eTRIGGER = 1 << 5 };
};
using PxFilterObjectAttributes = PxU32;
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   PxU32 constantBlockSize);

// One touching actor pair of a contact report. The stand-in reports per
// actor pair: shapes are each actor's first shape, contactCount the
// manifold points at distance <= 0, and no contact stream.
struct PxContactPair {
    PxShape* shapes[2] = {};
    const PxU8* contactStream = nullptr;
    PxU32 requiredBufferSize = 0;
    PxU16 contactCount = 0;
    PxContactPairFlags flags;
    PxPairFlags events;  // eNOTIFY_TOUCH_FOUND, _PERSISTS or _LOST
};

struct PxTriggerPair {
    PxShape* triggerShape = nullptr;
    PxShape* otherShape = nullptr;
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;  // found or lost
    PxTriggerPairFlags flags;
};

struct PxConstraintInfo;

// Called from fetchResults on its caller's thread, actor pairs in the order
// the actors were added; the scene refuses changes meanwhile.
class PxSimulationEventCallback {
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
    virtual ~PxSimulationEventCallback() = default;
};

class PxSceneDesc {
public:
    // The defaults follow the physics object's tolerances scale.
    explicit PxSceneDesc(const PxTolerancesScale& scale);
    void setToDefault(const PxTolerancesScale& scale) { *this = PxSceneDesc(scale); }
    // A filter shader and a CPU dispatcher are set, the values are finite.
    bool isValid() const;

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    void* gpuDispatcher = nullptr;
    PxSceneFlags flags;
    PxReal meshContactMargin;
    PxReal contactCorrelationDistance;
    PxReal bounceThresholdVelocity;
    PxU32 solverBatchSize = 32;
    PxU32 nbContactDataBlocks = 0;
    PxU32 maxNbContactDataBlocks = 1 << 16;
    PxU32 contactReportStreamBufferSize = 8192;
    PxU32 dynamicTreeRebuildRateHint = 100;
    void* userData = nullptr;
};

struct PxSceneQueryFlag {
    enum Enum {
        eIMPACT = 1 << 0,
        eNORMAL = 1 << 1,
        eDISTANCE = 1 << 2,
        eUV = 1 << 3,
        eINITIAL_OVERLAP = 1 << 4,
        eINITIAL_OVERLAP_KEEP = 1 << 5,
        eTOUCHING_HIT = 1 << 6,
        eBLOCKING_HIT = 1 << 7,
    };
};
using PxSceneQueryFlags = PxFlags<PxSceneQueryFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxSceneQueryFlag::Enum, PxU16)

struct PxSceneQueryFilterFlag {
    enum Enum {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1,
        ePREFILTER = 1 << 2,
        ePOSTFILTER = 1 << 3,
        eMESH_MULTIPLE = 1 << 4
    };
};
using PxSceneQueryFilterFlags = PxFlags<PxSceneQueryFilterFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxSceneQueryFilterFlag::Enum, PxU16)

struct PxSceneQueryHitType {
    enum Enum { eNONE = 0, eTOUCH = 1, eBLOCK = 2 };
};

struct PxSceneQueryFilterData {
    PxSceneQueryFilterData() = default;
    explicit PxSceneQueryFilterData(PxSceneQueryFilterFlags f) : flags(f) {}
    PxSceneQueryFilterData(const PxFilterData& d, PxSceneQueryFilterFlags f) : data(d), flags(f) {}
    // Non-zero: shapes whose query filter data shares no bit with it are skipped.
    PxFilterData data;
    PxSceneQueryFilterFlags flags = PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC;
};

struct PxSceneQueryHit {
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFF;  // the mesh triangle; 0xFFFFFFFF for other geometries
    PxSceneQueryFlags flags;
};

struct PxSceneQueryImpactHit : PxSceneQueryHit {
    PxVec3 impact;
    PxVec3 normal;
    PxF32 distance = 0;
};

struct PxRaycastHit : PxSceneQueryImpactHit {
    PxReal u = 0, v = 0;
};

// Runs on the querying thread; must not change the scene.
class PxSceneQueryFilterCallback {
public:
    virtual PxSceneQueryHitType::Enum preFilter(const PxFilterData& filterData, PxShape* shape,
                                                PxSceneQueryFilterFlags& filterFlags) = 0;
    virtual PxSceneQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxSceneQueryHit& hit) = 0;
    virtual ~PxSceneQueryFilterCallback() = default;
};

struct PxSceneQueryCache {
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0;
};

// An actor the last step moved, its pose and user data as the step left them.
struct PxActiveTransform {
    PxActor* actor = nullptr;
    void* userData = nullptr;
    PxTransform actor2World;
};

// How the scene's steps ran (observability for tests).
struct PxShimStepStats {
    PxU64 steps = 0;            // simulate calls that started a step
    PxU64 tasksRunByFetch = 0;  // tasks fetchResults(true) ran because no thread had
    PxU64 stepsOnCaller = 0;    // steps run in simulate: the dispatcher still held earlier tasks
};

// Queries of one scene (observability for tests).
struct PxShimQueryStats {
    PxU64 raycasts = 0;        // queries run
    PxU32 peakConcurrent = 0;  // most queries seen running at once
};

// Not in the kit: the broadphase leaves whose bounds meet a box, found once
// for several rays that stay inside it (a car's wheel rays). A ray cast with
// it tests only these leaves, in the order its own walk would meet them, so
// it hits what it would hit without. Unusable when more leaves meet the box
// than it holds; rays then walk the trees themselves.
struct PxShimRayRegion {
    static constexpr PxU32 kMaxLeaves = 128;
    const void* leaves[2][kMaxLeaves];  // per broadphase tree
    PxU32 count[2] = {0, 0};
    bool usable = false;
};

class PxScene {
public:
    void release();
    PxPhysics& getPhysics() { return *m_physics; }
    // Refused with a report when the actor is in a scene already.
    void addActor(PxActor& actor);
    void removeActor(PxActor& actor);
    PxU32 getNbActors() const { return m_numActors; }
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return m_gravity; }

    // One step of elapsedTime seconds: pending forces become velocity
    // changes, kinematic bodies move to their targets, Bullet steps once.
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // scratchMemBlock, when given, must be 16-byte aligned and a multiple of
    // 16 KiB long (the stand-in does not use it). completionTask is submitted
    // to the scene's dispatcher once the step is done.

    // False while the step's tasks are not done (block: after running those
    // no thread started and waiting for the running ones); then delivers the
    // step's contact and trigger reports and true.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    // The actors the last fetched step moved that belong to client, in the
    // order they were added; empty without eENABLE_ACTIVETRANSFORMS. Valid
    // until the next call or simulate.
    const PxActiveTransform* getActiveTransforms(PxU32& nbTransformsOut, PxClientID client = PX_DEFAULT_CLIENT);
    PxSceneFlags getFlags() const { return m_desc.flags; }

    // The closest blocking hit along unitDir within distance.
    bool raycastSingle(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxSceneQueryFlags outputFlags,
                       PxRaycastHit& hit, const PxSceneQueryFilterData& filterData = PxSceneQueryFilterData(),
                       PxSceneQueryFilterCallback* filterCall = nullptr, const PxSceneQueryCache* cache = nullptr,
                       PxClientID queryClient = PX_DEFAULT_CLIENT, const PxShimRayRegion* region = nullptr) const;
    // Fills region with the leaves meeting bounds; false (and unusable) when
    // bounds are not finite or too many leaves meet them. The leaves of
    // leaveOut are not kept: only for rays whose filter refuses every shape
    // of it, which such a leaf could never give a hit.
    bool shimCollectRayRegion(const PxBounds3& bounds, PxShimRayRegion& region,
                              const PxRigidActor* leaveOut = nullptr) const;

    PxShimQueryStats shimQueryStats() const;
    PxShimStepStats shimStepStats() const { return m_stepStats; }
    // Actor pairs whose filter verdict is held (observability for tests).
    PxU32 shimFilteredPairs() const;

    void* userData = nullptr;

    // Stand-in state.
    PxPhysics* m_physics = nullptr;
    PxVec3 m_gravity;
    PxSceneDesc m_desc{PxTolerancesScale()};
    PxU32 m_numActors = 0;
    bool m_simulating = false;
    bool m_reporting = false;  // inside a report callback
    PxU64 m_nextSerial = 0;
    btAlignedObjectArray<PxTriggerPair>* m_triggerReports = nullptr;
    btAlignedObjectArray<btVector3>* m_positionsBefore = nullptr;  // of each body, for the sweep
    btDefaultCollisionConfiguration* m_btConfig = nullptr;
    btCollisionDispatcher* m_btDispatcher = nullptr;
    btDbvtBroadphase* m_btBroadphase = nullptr;
    btSequentialImpulseConstraintSolver* m_btSolver = nullptr;
    btDiscreteDynamicsWorld* m_btWorld = nullptr;
    struct QueryCounters;
    QueryCounters* m_queryCounters = nullptr;
    struct StepTasks;
    StepTasks* m_stepTasks = nullptr;
    PxBaseTask* m_completionTask = nullptr;
    PxReal m_stepLength = 0;
    PxShimStepStats m_stepStats;
    btAlignedObjectArray<PxActiveTransform>* m_activeTransforms = nullptr;  // every client's, from the step
    btAlignedObjectArray<PxActiveTransform>* m_activeForClient = nullptr;   // the last call's

private:
    void DeliverReports();
};

}  // namespace physx
