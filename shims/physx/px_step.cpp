/*
 * Runs a scene's step as two stages: the first advances the Bullet world, the second corrects fast
 * bodies, queues reports and reads the poses back. StartStep submits stage 0, its task submits
 * stage 1, and the end of stage 1 submits the scene's completion task. A stage is claimed by an
 * atomic exchange on its state, so a dispatcher thread and FinishStep can compete for it and just
 * one runs it. Separate counts of unreleased tasks tell when a chain can be reused and when the
 * block of a released scene can be freed.
 */
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <thread>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx {

void PxLightCpuTask::setContinuation(PxCpuDispatcher& dispatcher, PxLightCpuTask* continuation) {
    m_dispatcher = &dispatcher;
    m_continuation = continuation;
    // This reference is held until release() gives it back, so the continuation is not submitted
    // while this task still holds it.
    if (continuation) continuation->addReference();
}

void PxLightCpuTask::addReference() { m_references.fetch_add(1); }

void PxLightCpuTask::removeReference() {
    // fetch_sub returns the count before the call. From 2 one reference is left and nothing
    // happens; from 1 the last is gone and the task is submitted; from 0 the count has become -1,
    // so it is put back and reported.
    const PxI32 before = m_references.fetch_sub(1);
    if (before > 1) return;
    if (before < 1) {
        m_references.fetch_add(1);
        PX_REPORT(eINVALID_OPERATION, "PxLightCpuTask::removeReference: the task holds no reference");
        return;
    }
    if (m_dispatcher)
        m_dispatcher->submitTask(*this);
    else
        PX_REPORT(eINVALID_OPERATION, "PxLightCpuTask::removeReference: the task has no dispatcher");
}

PxI32 PxLightCpuTask::getReference() const { return m_references.load(); }

void PxLightCpuTask::release() {
    PxLightCpuTask* continuation = m_continuation;
    // Cleared first, so a second release gives nothing back, and this task is not touched once its
    // continuation may be running.
    m_continuation = nullptr;
    if (continuation) continuation->removeReference();
}

namespace internal {

namespace {

// What the step's Bullet work leaves for the caller: swept bodies put back,
// the reports queued, the poses read back, the moved actors listed.
void FinishWork(PxScene& scene) {
    auto& dispatcher = *static_cast<FilterDispatcher*>(scene.m_btDispatcher);
    // Must come before the poses are read below, since it may move bodies back.
    dispatcher.SweepFastBodies(*scene.m_btWorld, *scene.m_positionsBefore);
    dispatcher.CollectReports();
    const bool listMoved = scene.m_desc.flags.isSet(PxSceneFlag::eENABLE_ACTIVETRANSFORMS);
    btAlignedObjectArray<PxActiveTransform>& moved = *scene.m_activeTransforms;
    moved.resize(0);
    btCollisionObjectArray& objects = scene.m_btWorld->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        PxRigidDynamic* body = DynamicOf(objects[i]);
        if (!body) continue;
        PxRigidDynamic& dynamic = *body;
        bool changed = false;
        if (dynamic.m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC)) {
            // A kinematic actor counts as moved when it was given a target, even one equal to its
            // old pose. The target serves one step.
            changed = dynamic.m_hasKinematicTarget;
            if (changed) dynamic.m_pose = dynamic.m_kinematicTarget;
            dynamic.m_hasKinematicTarget = false;
            // Bullet derives a kinematic body's velocity from the difference between these two
            // transforms; made equal, they leave no motion for a next step without a target.
            dynamic.m_body->setInterpolationWorldTransform(dynamic.m_body->getWorldTransform());
        } else {
            ClampAngularVelocity(dynamic);
            // Bullet's transform is that of the mass centre, so the actor's pose is found by
            // undoing the local offset. Unrotated, with the centre at (0, 1, 0) in the actor and
            // the body at (0, 5, 0), the actor is at (0, 4, 0).
            const PxTransform pose = ToPx(dynamic.m_body->getWorldTransform()) * dynamic.m_cmassLocalPose.getInverse();
            // A comparison of bytes without tolerance: the smallest change lists the actor.
            changed = std::memcmp(&pose, &dynamic.m_pose, sizeof pose) != 0;
            dynamic.m_pose = pose;
        }
        if (dynamic.m_triggerBody) dynamic.m_triggerBody->setWorldTransform(dynamic.m_body->getWorldTransform());
        // Capacity for every actor was reserved when it was added.
        if (listMoved && changed) moved.push_back({&dynamic, dynamic.userData, dynamic.m_pose});
    }
}

void RunStage(PxScene& scene, StepChain* chain, int stage) {
    // With 0 as the substep limit Bullet takes the whole length as one step, with no remainder
    // carried over.
    if (stage == 0)
        scene.m_btWorld->stepSimulation(scene.m_stepLength, 0, scene.m_stepLength);
    else
        FinishWork(scene);
    // Without a chain the step runs inside StartStep, which submits the completion task itself.
    if (!chain) return;
    if (stage + 1 < kStages) {
        chain->state[stage].store(kDone);
        return;
    }
    // Read before the step counts as done: the scene may be gone right after.
    PxBaseTask* completion = scene.m_completionTask;
    PxCpuDispatcher& dispatcher = *scene.m_desc.cpuDispatcher;
    // Stored before the completion task is submitted, so that task already finds StepDone true.
    chain->state[stage].store(kDone);
    if (completion) dispatcher.submitTask(*completion);
}

// Submits the stage only if it is still kIdle. If FinishStep claimed it first, both counts are
// taken back, because a task never submitted gets no release.
void Submit(StepChain& chain, int stage, PxCpuDispatcher& dispatcher) {
    // Counted first: a chain with nothing pending may be reused at once.
    chain.pending.fetch_add(1);
    chain.owner->outstanding.fetch_add(1);
    int idle = kIdle;
    if (!chain.state[stage].compare_exchange_strong(idle, kSubmitted)) {
        // The scene's own thread took it over already.
        chain.pending.fetch_sub(1);
        chain.owner->outstanding.fetch_sub(1);
        return;
    }
    dispatcher.submitTask(chain.tasks[stage]);
}

}  // namespace

void StageTask::run() {
    int submitted = kSubmitted;
    // Run by the scene's thread already (fetchResults(true) or a release).
    if (!chain->state[stage].compare_exchange_strong(submitted, kRunning)) return;
    PxScene& scene = *chain->owner->scene;
    // Fetched before the stage runs: once stage 0 is done, the scene's thread may finish the step
    // and release the scene. The chain itself stays, as this task is not yet released.
    PxCpuDispatcher& dispatcher = *scene.m_desc.cpuDispatcher;
    RunStage(scene, chain, stage);
    if (stage + 1 < kStages) Submit(*chain, stage + 1, dispatcher);
}

const char* StageTask::getName() const { return stage == 0 ? "PxScene.step" : "PxScene.finish"; }

void StageTask::release() {
    PxScene::StepTasks* owner = chain->owner;
    chain->pending.fetch_sub(1);
    // The last touch: a released scene's block may be freed after it.
    owner->outstanding.fetch_sub(1);
}

void StartStep(PxScene& scene) {
    PxScene::StepTasks& tasks = *scene.m_stepTasks;
    PxCpuDispatcher& dispatcher = *scene.m_desc.cpuDispatcher;
    // A chain whose tasks the dispatcher still holds cannot be used again.
    const int last = tasks.current < 0 ? 0 : tasks.current;
    // Tries the chains in turn, starting after the last one used: after chain 2 come 3, 0, 1 and 2
    // again.
    for (int k = 1; k <= kChains; ++k) {
        const int index = (last + k) % kChains;
        StepChain& chain = tasks.chains[index];
        if (chain.pending.load() != 0) continue;
        tasks.current = index;
        // Allowed only because nothing is pending, so no old task can still look at these states.
        // Submit needs them at kIdle.
        for (std::atomic<int>& state : chain.state) state.store(kIdle);
        Submit(chain, 0, dispatcher);
        return;
    }
    if (!tasks.warned) {
        tasks.warned = true;
        PX_REPORT(ePERF_WARNING,
                  "PxScene::simulate: the dispatcher still holds tasks of %d earlier steps; stepping on the calling "
                  "thread",
                  kChains);
    }
    ++scene.m_stepStats.stepsOnCaller;
    // Makes StepDone true and FinishStep return at once, as both stages finish within this call.
    tasks.current = -1;
    for (int k = 0; k < kStages; ++k) RunStage(scene, nullptr, k);
    if (scene.m_completionTask) dispatcher.submitTask(*scene.m_completionTask);
}

bool StepDone(const PxScene& scene) {
    const PxScene::StepTasks& tasks = *scene.m_stepTasks;
    // The last stage alone is enough: it does not start until the one before it is done.
    return tasks.current < 0 || tasks.chains[tasks.current].state[kStages - 1].load() == kDone;
}

void FinishStep(PxScene& scene) {
    if (!scene.m_simulating || !scene.m_stepTasks || scene.m_stepTasks->current < 0) return;
    StepChain& chain = scene.m_stepTasks->chains[scene.m_stepTasks->current];
    // Taken in order, so stage 1 is not begun before stage 0 is done. A stage still idle or
    // submitted is claimed here; its task, if it comes later, finds the state changed and returns.
    for (int k = 0; k < kStages; ++k) {
        for (;;) {
            int state = chain.state[k].load();
            if (state == kDone) break;
            if (state == kRunning) {
                // Another thread runs it: a step is short.
                std::this_thread::yield();
                continue;
            }
            // The weak exchange may fail for no reason or because another thread was faster;
            // either way the loop reads the state again.
            if (chain.state[k].compare_exchange_weak(state, kRunning)) {
                ++scene.m_stepStats.tasksRunByFetch;
                RunStage(scene, &chain, k);
                break;
            }
        }
    }
}

void FreeDetachedSteps(bool all) {
    Registry* r = GetRegistry();
    if (!r) return;
    btAlignedObjectArray<PxScene::StepTasks*>& list = r->detachedSteps;
    // Walks from the end, so that an entry moved into slot i by a removal is one already visited.
    for (int i = list.size() - 1; i >= 0; --i) {
        PxScene::StepTasks* tasks = list[i];
        // Masks off the top bit, which is a mark and not a count: kDetached + 3 means 3 tasks
        // left.
        const unsigned left = tasks->outstanding.load() & ~PxScene::StepTasks::kDetached;
        if (left && !all) continue;
        if (left)
            PX_REPORT(eDEBUG_WARNING,
                      "PxPhysics::release: the CPU dispatcher never released %u tasks of a released scene", left);
        Delete(tasks);
        list.removeAtIndex(i);
    }
}

}  // namespace internal
}  // namespace physx
