/*
 * Runs a PhysX scene in fixed steps and passes the results on to actors, triggers and vehicles.
 * UpdatePhysics lets the stepper turn frame time into a step count, and RunSteps takes each step
 * in a set order: vehicle impulses, simulate, fetchResults, transforms, wheel rays. StartSimFrame
 * and FinishSimFrame must be called as a pair, since m_dbgRunning and m_simulating carry state
 * from one to the other. Contact and trigger reports arrive inside fetchResults and reach engine
 * actors through userData.
 */
#include <cmath>

#include "physx/physx.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/phys/physx_actor.h"

namespace tavik {

using namespace physx;

// ---------------------------------------------------------------------------
// Slot pools

SlotFreeList::SlotFreeList(Scope& scope, u32 capacity)
    : m_capacity(capacity), m_next(scope.Alloc<u32>(capacity)), m_head(capacity ? 0 : kNone) {
    // Each free slot stores the index of the next free one: capacity 3 gives 1, 2, kNone, with the
    // head at 0.
    for (u32 i = 0; i < capacity; ++i) m_next[i] = i + 1 < capacity ? i + 1 : kNone;
}

// Pops the head, so the slot freed last is handed out first. A full list gives kNone, which the
// caller must check.
u32 SlotFreeList::Alloc() {
    if (m_head == kNone) return kNone;
    const u32 index = m_head;
    m_head = m_next[index];
    m_next[index] = kInUse;
    ++m_used;
    return index;
}

void SlotFreeList::Free(u32 index) {
    // The range test comes first so that m_next is not read past its end. A slot freed twice no
    // longer holds kInUse and is refused; linked twice, it would go to two owners.
    if (!tqVerifyMsg(index < m_capacity && m_next[index] == kInUse, "index < capacity && in use")) return;
    m_next[index] = m_head;
    m_head = index;
    --m_used;
}

// ---------------------------------------------------------------------------
// Poses

PxTransform PoseFromMat4(const Mat4& m) {
    // Mat4 holds the axes in its rows while PxMat33 is built from columns, so row i becomes column
    // i; row 3 is the translation. PxQuat expects a pure rotation, without scale.
    const PxMat33 basis(PxVec3(m.rows[0].x, m.rows[0].y, m.rows[0].z), PxVec3(m.rows[1].x, m.rows[1].y, m.rows[1].z),
                        PxVec3(m.rows[2].x, m.rows[2].y, m.rows[2].z));
    return PxTransform(PxVec3(m.rows[3].x, m.rows[3].y, m.rows[3].z), PxQuat(basis));
}

// Reverses PoseFromMat4: an unrotated pose at (1, 2, 3) gives identity rows followed by {1, 2, 3,
// 1}.
Mat4 Mat4FromPose(const PxTransform& pose) {
    const PxMat44 k(pose);
    return Mat4({k.column0.x, k.column0.y, k.column0.z, 0}, {k.column1.x, k.column1.y, k.column1.z, 0},
                {k.column2.x, k.column2.y, k.column2.z, 0}, {k.column3.x, k.column3.y, k.column3.z, 1});
}

// ---------------------------------------------------------------------------
// Filter shader

PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData data0,
                                  PxFilterObjectAttributes attributes1, PxFilterData data1, PxPairFlags& pairFlags,
                                  const void*, PxU32) {
    // Each shape's word0 must share a bit with the other's word1, both ways. With word0/word1 of
    // 1/2 against 2/1 the pair is kept; against 2/4 it is dropped, since 1 & 4 is 0.
    if (!(data0.word0 & data1.word1) || !(data1.word0 & data0.word1)) return PxFilterFlag::eKILL;
    const u32 word2 = data0.word2 | data1.word2;
    pairFlags = PxPairFlag::eRESOLVE_CONTACTS;
    if (word2 & kReportFirstShape) pairFlags = PxPairFlags(PxU16(0x201));
    // The two trigger cases replace the flags set above, so contacts are not resolved and bodies
    // pass through. The contact callback case adds to them instead. If word2 holds both report
    // bits, the fake trigger wins.
    if ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else if (word2 & kReportFakeTriggerMesh)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    else if (word2 & kReportContactCallback)
        pairFlags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    return PxFilterFlag::eDEFAULT;
}

// ---------------------------------------------------------------------------
// Active transforms: read when the kit offers them.

namespace {

// The requires test depends on the template parameter, so an enumerator the headers lack makes it
// false instead of stopping the compile.
template <class Flag>
constexpr PxSceneFlags ActiveTransformsFlag() {
    if constexpr (requires { Flag::eENABLE_ACTIVETRANSFORMS; })
        return PxSceneFlags(PxU32(Flag::eENABLE_ACTIVETRANSFORMS));
    else
        return PxSceneFlags();
}

template <class Scene>
void StoreActiveTransforms(Scene& scene, InterpolatedTransformPool& pool) {
    if constexpr (requires(Scene & s, PxU32 & n) { s.getActiveTransforms(n, PX_DEFAULT_CLIENT); }) {
        PxU32 count = 0;
        const auto* transforms = scene.getActiveTransforms(count, PX_DEFAULT_CLIENT);
        for (PxU32 i = 0; transforms && i < count; ++i) {
            if (PhysicsActor* actor = PhysXScene::EngineActor(transforms[i].actor))
                pool.SetTransform(actor->TransformSlot(), Mat4FromPose(transforms[i].actor2World));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Scene

PhysXScene::PhysXScene(Scope& scope, PhysicsApi& api, TaskSection* tasks, double stepLength, int maxSteps,
                       double quantizeRate, int vehicleSubsteps)
    : m_api(static_cast<PhysXApi*>(&api)),
      m_stepper(stepLength, maxSteps, quantizeRate),
      m_transforms(scope, kTransforms),
      m_taskSection(tasks),
      m_actorSlots(scope, kActorSlots),
      m_triggerSlots(scope, kTriggerSlots) {
    m_vehicles.slots = scope.Alloc<PhysicsVehicle*>(kVehicleSlots);
    m_vehicles.capacity = kVehicleSlots;
    // Null marks a free slot: VehicleSlots::Add takes the first null and loops over the vehicles
    // skip nulls, so the new memory must be cleared.
    for (u32 i = 0; i < kVehicleSlots; ++i) m_vehicles.slots[i] = nullptr;
    m_scratchBlock = scope.Alloc(8 * 1024, 8);

    const float gravity[3] = {0, -9.8f, 0};
    // With no PxPhysics, or when createScene fails, m_pxScene stays null. The vehicle system is
    // still created, and StartSimFrame logs and declines each step.
    if (PxPhysics* physics = m_api->m_physics.Get()) {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(gravity[0], gravity[1], gravity[2]);
        desc.simulationEventCallback = this;
        desc.filterShader = &PhysicsFilterShader;
        desc.cpuDispatcher = &m_api->m_dispatcher;
        desc.flags = ActiveTransformsFlag<PxSceneFlag>() | PxSceneFlag::eENABLE_SWEPT_INTEGRATION;
        m_pxScene = physics->createScene(desc);
        if (m_pxScene) m_pxScene->userData = this;
    }
    tqAssertMsg(m_pxScene, "m_pxScene");
    m_vehicleSystem = internal::VehicleSystemCreate(scope, gravity, vehicleSubsteps, m_api->m_vehicleModel);
}

PhysXScene::~PhysXScene() {
    tqAssertMsg(!m_dbgRunning, "!m_dbgRunning");
    if (PxScene* scene = m_pxScene.Get()) {
        m_pxScene = nullptr;
        scene->release();
    }
}

PhysicsActor* PhysXScene::EngineActor(const PxActor* actor) {
    // Only actors of the default client have their userData read as an engine actor. The cast from
    // void* adjusts nothing, so the pointer must have been stored as a PhysicsActor*.
    if (!actor || !actor->userData || actor->getOwnerClient() != PX_DEFAULT_CLIENT) return nullptr;
    return static_cast<PhysicsActor*>(actor->userData);
}

// StartSimFrame walks m_triggers at each step, so a trigger has to leave the list before it is
// destroyed.
void PhysXScene::RemoveTrigger(PhysXTrigger* trigger) { internal::EraseListed(m_triggers, trigger); }

void PhysXScene::RemoveCollisionGroup(PhysXCollisionGroup* group) { internal::EraseListed(m_collisionGroups, group); }

int UpdatePhysics(PhysicsScene& physicsScene, Scope& scope, float frameDelta, const PhysicsStepCallbacks& callbacks,
                  bool adjustDelta, int forcedSteps) {
    tqPROFILE_ZONE("UpdatePhysics");
    auto& scene = static_cast<PhysXScene&>(physicsScene);
    if (scene.StoppedByAbort()) return 0;
    auto step = [&](double time, double accumulator, u32 maxSteps, double stepLength, s32 forced) -> u32 {
        return scene.RunSteps(scope, callbacks, time, accumulator, maxSteps, stepLength, forced);
    };
    const int steps = int(scene.m_stepper.Update(frameDelta, step, adjustDelta, forcedSteps));
    if (callbacks.onPostUpdate)
        callbacks.onPostUpdate(scene.m_stepper.m_time.simulatedTime, float(scene.m_stepper.m_time.fixedStep), steps);
    return steps;
}

bool PhysXScene::StoppedByAbort() {
    if (!m_api->m_aborted) return false;
    if (!m_abortLogged) tqLogError("Phys", "PhysX aborted: the scene stops stepping");
    m_abortLogged = true;
    return true;
}

u32 PhysXScene::RunSteps(Scope& scope, const PhysicsStepCallbacks& callbacks, double time, double accumulator,
                         u32 maxSteps, double stepLength, s32 forcedSteps) {
    void* scratch;
    {
        tqPROFILE_ZONE("AllocateScratch");
        // One block serves all steps of the update, as each step finishes before the next starts.
        // PhysX wants it 16-byte aligned.
        scratch = scope.Alloc(kScratchSize, 16);
    }
    u32 steps = 0;
    if (stepLength > 0) {
        // Only whole steps count: 0.05 s owed at 0.02 s a step is 2.5, so 2 run. Converting a
        // double beyond the u32 range is undefined, hence the ceiling.
        const double owed = std::fmax(accumulator, 0.0) / stepLength;
        steps = owed < 4294967295.0 ? u32(owed) : 0xFFFFFFFFu;
    }
    if (maxSteps != 0 && steps > maxSteps) steps = maxSteps;
    // A forced count overrides both the time owed and the limit; 0 forces no step, a negative
    // value means not forced.
    if (forcedSteps >= 0) steps = u32(forcedSteps);
    const float length = float(stepLength);

    if (callbacks.onPreUpdate) callbacks.onPreUpdate(time, length, int(steps));
    // Normally VehicleSystemPreTick drains the vehicle queues. With no step to take, queued inputs
    // and deferred changes are applied here instead.
    if (steps == 0) {
        tqPROFILE_ZONE("VehicleSystem");
        internal::VehicleSystemNoTickUpdate(*m_vehicleSystem);
    }
    for (u32 i = 0; i < steps; ++i) {
        tqPROFILE_ZONE("Step");
        // An abort during an earlier step: report the steps that did run.
        if (StoppedByAbort()) return i;
        // Advanced first, so callbacks get the time at the end of the step: from 1.0 with a 0.5
        // step they see 1.5, then 2.0. The stepper keeps its own clock.
        time += stepLength;
        if (callbacks.onPreTick) callbacks.onPreTick(time, length);
        // Must precede simulate: it waits for the last step's model job and applies the vehicles'
        // impulses for this step.
        internal::VehicleSystemPreTick(*m_vehicleSystem, length, m_vehicles);
        StartSimFrame(scratch, kScratchSize, length);
        FinishSimFrame();
        if (!m_transforms.m_frozen) {
            tqPROFILE_ZONE("UpdateTransforms");
            m_transforms.ClearDirty(time);
            if (m_pxScene) StoreActiveTransforms(*m_pxScene.Get(), m_transforms);
        }
        if (callbacks.onSimOverride) callbacks.onSimOverride(time, length);
        // Comes after fetchResults so that the wheel rays meet the bodies where this step left
        // them. The model job it starts is awaited by the next PreTick.
        internal::VehicleSystemPostUpdate(*m_vehicleSystem, length, time, *this, m_vehicles);
        if (callbacks.onPostTick) callbacks.onPostTick(time, length);
    }
    return steps;
}

void PhysXScene::StartSimFrame(void* scratch, u32 scratchSize, float stepLength) {
    tqPROFILE_ZONE("StartSimFrame");
    tqAssertMsg(!m_dbgRunning, "!m_dbgRunning");
    // Set even when the step is then declined, because FinishSimFrame runs either way and expects
    // it.
    m_dbgRunning = true;
    {
        tqPROFILE_ZONE("Triggers");
        // onContact records fake touches afresh in each step, so the last step's must go first.
        for (PhysXTrigger* trigger : m_triggers) trigger->ClearFakeTouch();
    }
    tqAssertMsg((scratchSize % (16 * 1024)) == 0, "(scratch.Size() % ( 16 *1024)) == 0");
    // The kit refuses a step it cannot take, and its results would then never
    // come: such a step is not started.
    m_simulating = m_pxScene && stepLength > 0 && std::isfinite(stepLength);
    if (!m_simulating) {
        tqLogError("Phys", "Step of %g s not started", double(stepLength));
        return;
    }
    // The kit may use scratch until fetchResults succeeds, so the block must stay untouched until
    // then. No completion task is given; FinishSimFrame polls instead.
    m_pxScene->simulate(stepLength, nullptr, scratch, scratchSize, true);
}

void PhysXScene::FlushTasks() { m_api->m_dispatcher.Flush(GetCurrentThreadInfo()); }

void PhysXScene::FinishSimFrame() {
    tqPROFILE_ZONE("FinishSimFrame");
    // A declined step has no results, and waiting for them would never end.
    if (m_simulating) {
        m_simulating = false;
        FlushTasks();
        // fetchResults(false) does not block and returns false while the step runs. Each round
        // flushes the dispatcher again, since finished tasks can make others ready.
        if (!m_pxScene->fetchResults(false)) {
            tqPROFILE_ZONE("Yield");
            BusyWait<0> wait(GetCurrentThreadInfo());
            do {
                wait.Wait(150);
                FlushTasks();
            } while (!m_pxScene->fetchResults(false));
        }
    }
    tqAssertMsg(m_dbgRunning, "m_dbgRunning");
    m_dbgRunning = false;
}

// ---------------------------------------------------------------------------
// Reports, delivered inside fetchResults on the thread finishing the step.

namespace {

template <class T>
T* As(PhysicsActor* actor, PhysicsActorType type) {
    return actor && actor->Type() == type ? static_cast<T*>(actor) : nullptr;
}

}  // namespace

void PhysXScene::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) {
    // A deleted actor's pointer must not be followed; as null it makes the whole report end below.
    PxActor* kitA = header.flags.isSet(PxContactPairHeaderFlag::eDELETED_ACTOR_0) ? nullptr : header.actors[0];
    PxActor* kitB = header.flags.isSet(PxContactPairHeaderFlag::eDELETED_ACTOR_1) ? nullptr : header.actors[1];
    PhysicsActor* a = EngineActor(kitA);
    PhysicsActor* b = EngineActor(kitB);
    if (!a || !b) return;
    if (a->Type() == PhysicsActorType::Static && b->Type() == PhysicsActorType::Static) return;

    auto* triggerA = As<PhysXTrigger>(a, PhysicsActorType::Trigger);
    auto* triggerB = As<PhysXTrigger>(b, PhysicsActorType::Trigger);
    auto* fakeA = As<PhysXTrigger>(a, PhysicsActorType::FakeTrigger);
    auto* fakeB = As<PhysXTrigger>(b, PhysicsActorType::FakeTrigger);
    auto* dynamicA = As<PhysicsDynamicActor>(a, PhysicsActorType::Dynamic);
    auto* dynamicB = As<PhysicsDynamicActor>(b, PhysicsActorType::Dynamic);

    for (PxU32 i = 0; i < count; ++i) {
        const PxContactPair& pair = pairs[i];
        // Runs once per shape pair, so actors touching through three pairs get three calls. Each
        // dynamic actor comes first in its own callback.
        if (dynamicA && !triggerB && dynamicA->OnContactCallback()) dynamicA->OnContactCallback()(dynamicA, b);
        if (dynamicB && !triggerA && dynamicB->OnContactCallback()) dynamicB->OnContactCallback()(dynamicB, a);
        if (pair.flags.isSet(PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH)) {
            if (triggerA) triggerA->OnTouchBegin(b);
            if (triggerB) triggerB->OnTouchBegin(a);
            if (triggerA && dynamicB && dynamicB->OnTriggerCallback())
                dynamicB->OnTriggerCallback()(dynamicB, triggerA);
            if (triggerB && dynamicA && dynamicA->OnTriggerCallback())
                dynamicA->OnTriggerCallback()(dynamicA, triggerB);
        }
        // Leaves before the fake trigger part, which must record only pairs still touching.
        if (pair.flags.isSet(PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH)) {
            if (triggerA) triggerA->OnTouchEnd(b);
            if (triggerB) triggerB->OnTouchEnd(a);
            continue;
        }
        // Repeated on each report, unlike the first-touch calls above, because StartSimFrame
        // clears fake touches and they must be renewed while contact lasts.
        if (fakeA) fakeA->OnFakeTouch(b);
        if (fakeB) fakeB->OnFakeTouch(a);
        if (fakeA && dynamicB && dynamicB->OnTriggerCallback()) dynamicB->OnTriggerCallback()(dynamicB, fakeA);
        if (fakeB && dynamicA && dynamicA->OnTriggerCallback()) dynamicA->OnTriggerCallback()(dynamicA, fakeB);
    }
}

void PhysXScene::onTrigger(PxTriggerPair* pairs, PxU32 count) {
    for (PxU32 i = 0; i < count; ++i) {
        const PxTriggerPair& pair = pairs[i];
        // A deleted shape's pointer may dangle, so the flags are tested before getActor is called.
        if (pair.flags.isSet(PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER) ||
            pair.flags.isSet(PxTriggerPairFlag::eDELETED_SHAPE_OTHER))
            continue;
        if (!pair.triggerShape || !pair.otherShape) continue;
        PhysicsActor* trigger = EngineActor(&pair.triggerShape->getActor());
        PhysicsActor* other = EngineActor(&pair.otherShape->getActor());
        if (!trigger || !other) continue;
        if (trigger->Type() == PhysicsActorType::Static && other->Type() == PhysicsActorType::Static) continue;
        if (pair.status != PxPairFlag::eNOTIFY_TOUCH_FOUND) continue;
        auto* dynamic = As<PhysicsDynamicActor>(other, PhysicsActorType::Dynamic);
        if (dynamic && dynamic->OnTriggerCallback() &&
            (trigger->Type() == PhysicsActorType::Trigger || trigger->Type() == PhysicsActorType::FakeTrigger))
            dynamic->OnTriggerCallback()(dynamic, trigger);
    }
}

}  // namespace tavik
