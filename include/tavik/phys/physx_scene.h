#pragma once
// The physics scene over the PhysX kit: the kit scene with this object as
// its event callback and PhysicsFilterShader as its filter, the fixed-step
// clock, the pool of interpolated actor transforms, the vehicle system, the
// slot pools of actors and triggers, and the scene's collision groups and
// enabled fake triggers.
//
// Filter data words of every shape: word0 the shape's group bits (bit 0
// triggers, 1 statics, 2 dynamics, 3-31 own groups), word1 the bits it
// collides with, word2 report bits (physics_actor.h).
#include "physx/px_cooking.h"
#include "physx/px_scene.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/phys/fixed_time_stepper.h"
#include "tavik/phys/interpolated_transform_pool.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/phys/physics_scene.h"
#include "tavik/phys/physx_api.h"

namespace tavik {

class PhysXCollisionGroup;
class PhysXTrigger;
class TaskSection;

// A fixed pool of indices 0..capacity-1 over a free list in a scope.
class SlotFreeList {
public:
    static constexpr u32 kNone = 0xFFFFFFFF;
    SlotFreeList(Scope& scope, u32 capacity);
    // kNone when every slot is taken.
    u32 Alloc();
    // An index outside the pool or already free is reported and ignored.
    void Free(u32 index);
    u32 Capacity() const { return m_capacity; }
    u32 Used() const { return m_used; }

private:
    static constexpr u32 kInUse = 0xFFFFFFFE;
    u32 m_capacity;
    u32* m_next;  // next free index, kNone at the end, kInUse when taken
    u32 m_head;
    u32 m_used = 0;
};

// The kit reports the actors a step moved (its active transforms).
template <class Scene>
inline constexpr bool kKitHasActiveTransforms = requires(Scene& s, physx::PxU32& n) {
    s.getActiveTransforms(n, physx::PX_DEFAULT_CLIENT);
};

physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData data0,
                                         physx::PxFilterObjectAttributes attributes1, physx::PxFilterData data1,
                                         physx::PxPairFlags& pairFlags, const void* constantBlock,
                                         physx::PxU32 constantBlockSize);

class PhysXScene : public physx::PxSimulationEventCallback, public PhysicsScene {
public:
    static constexpr u32 kActorSlots = 640;
    static constexpr u32 kTriggerSlots = 10240;
    static constexpr u32 kTransforms = kActorSlots + kTriggerSlots;
    static constexpr u32 kVehicleSlots = 1024;
    static constexpr u32 kScratchSize = 4 * 1024 * 1024;

    // stepLength in seconds; maxSteps 0: no limit; quantizeRate 0: off.
    PhysXScene(Scope& scope, PhysicsApi& api, TaskSection* tasks, double stepLength, int maxSteps, double quantizeRate,
               int vehicleSubsteps);
    ~PhysXScene() override;

    // The stepper's step function: runs the owed steps between callbacks.
    // After an abort the kit's state is not to be trusted: nothing steps
    // again (logged once).
    bool StoppedByAbort();
    u32 RunSteps(Scope& scope, const PhysicsStepCallbacks& callbacks, double time, double accumulator, u32 maxSteps,
                 double stepLength, s32 forcedSteps);
    // One kit step; scratch must be a multiple of 16 KiB.
    void StartSimFrame(void* scratch, u32 scratchSize, float stepLength);
    void FinishSimFrame();
    // Hands a partly filled batch of kit tasks to the pool.
    void FlushTasks();

    void onConstraintBreak(physx::PxConstraintInfo*, physx::PxU32) override {}
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                   physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

    // The engine actor of a kit actor of the default client, or null.
    static PhysicsActor* EngineActor(const physx::PxActor* actor);

    void RemoveTrigger(PhysXTrigger* trigger);
    void RemoveCollisionGroup(PhysXCollisionGroup* group);

    PhysXApi& Api() const { return *m_api; }
    physx::PxScene* KitScene() const { return m_pxScene.Get(); }
    bool Running() const { return m_dbgRunning; }
    const VehicleSlots& Vehicles() const { return m_vehicles; }

    Owner<physx::PxScene> m_pxScene;
    PhysXApi* m_api;
    VehicleSystemData* m_vehicleSystem = nullptr;
    FixedTimeStepper m_stepper;
    InterpolatedTransformPool m_transforms;
    VehicleSlots m_vehicles;
    void* m_scratchBlock = nullptr;
    rde::vector<PhysXCollisionGroup*> m_collisionGroups;
    TaskSection* m_taskSection;
    SlotFreeList m_actorSlots;
    SlotFreeList m_triggerSlots;
    rde::vector<PhysXTrigger*> m_triggers;
    bool m_dbgRunning = false;
    bool m_simulating = false;  // the kit took the step being run
    // Set while the scene re-simulates a network state.
    bool m_repredicting = false;
    // The kit reported an abort: no more steps (logged once).
    bool m_abortLogged = false;
};

// Cooked bytes collected in a child scope of the caller's.
class TempOutputStream : public physx::PxOutputStream {
public:
    explicit TempOutputStream(Scope& parent);
    ~TempOutputStream() override;
    TempOutputStream(const TempOutputStream&) = delete;
    TempOutputStream& operator=(const TempOutputStream&) = delete;

    physx::PxU32 write(const void* src, physx::PxU32 count) override;
    // All bytes written, contiguous; null when none or out of memory.
    const u8* GetData();
    u32 Size() const { return m_totalSize; }

private:
    struct Chunk {
        u8* data;
        u32 size;
    };
    Scope m_scope;
    rde::vector<Chunk> m_chunks;
    u32 m_totalSize = 0;
    bool m_contiguous = true;
    bool m_overflow = false;
    u8* mData = nullptr;
};

class MemoryInputData : public physx::PxInputData {
public:
    MemoryInputData(u32 length, const void* data) : m_length(length), m_data(static_cast<const u8*>(data)) {}
    physx::PxU32 read(void* dest, physx::PxU32 count) override;
    physx::PxU32 getLength() const override { return m_length; }
    void seek(physx::PxU32 offset) override { m_position = offset < m_length ? offset : m_length; }
    physx::PxU32 tell() const override { return m_position; }

private:
    u32 m_length;
    const u8* m_data;
    u32 m_position = 0;
};

// Conversions between the engine's row-vector matrices and kit poses.
physx::PxTransform PoseFromMat4(const Mat4& m);
Mat4 Mat4FromPose(const physx::PxTransform& pose);

}  // namespace tavik
