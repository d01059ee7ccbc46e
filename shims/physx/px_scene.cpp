/*
 * Builds a scene over a Bullet world, drives its step and tears it down. createScene wires the
 * Bullet parts and the step's task chains; addActor and removeActor change the world between
 * steps. simulate hands the caller's pending writes to Bullet and starts the tasks, and
 * fetchResults, once they are done, delivers the queued reports and opens the scene to changes
 * again. m_simulating and m_reporting carry that state from call to call. Teardown goes through
 * DestroyScene, also for a scene that createScene could only build in part.
 */
#include <btBulletDynamicsCommon.h>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx {

using internal::g_state;
using internal::ToBt;
using internal::ToPx;

// The three thresholds scale with the tolerances: a length of 100 and a speed of 1000 give a
// margin of 1, a correlation distance of 2.5 and a bounce threshold of 200. There is no filter
// shader or dispatcher yet, so a fresh descriptor fails isValid until the caller sets both.
PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale)
    : meshContactMargin(0.01f * scale.length),
      contactCorrelationDistance(0.025f * scale.length),
      bounceThresholdVelocity(0.2f * scale.speed) {}

// Zero is accepted for the three thresholds but not for solverBatchSize. Shader data with size 0
// passes whatever its pointer is; a non-zero size needs a pointer.
bool PxSceneDesc::isValid() const {
    return filterShader && cpuDispatcher && gravity.isFinite() && PxIsFinite(meshContactMargin) &&
           meshContactMargin >= 0 && PxIsFinite(contactCorrelationDistance) && contactCorrelationDistance >= 0 &&
           PxIsFinite(bounceThresholdVelocity) && bounceThresholdVelocity >= 0 && solverBatchSize > 0 &&
           (filterShaderDataSize == 0 || filterShaderData);
}

namespace internal {

// Shared by removeActor and DestroyScene. The actor must be in a scene, as m_scene is dereferenced
// unchecked, and no step may be running; the callers see to both.
void DetachActor(PxActor& actor) {
    PxScene& scene = *actor.m_scene;
    // Its touching pairs end now, reported as lost with the removed bits.
    auto* dispatcher = static_cast<FilterDispatcher*>(scene.m_btDispatcher);
    // Set only around RemoveBodies, so that the pairs ending inside that call can be tied to the
    // leaving actor, and pairs that end later are not.
    dispatcher->m_removing = static_cast<PxRigidActor*>(&actor);
    RemoveBodies(static_cast<PxRigidActor&>(actor), *scene.m_btWorld);
    dispatcher->m_removing = nullptr;
    // The last step's list must not name it any more.
    btAlignedObjectArray<PxActiveTransform>& active = *scene.m_activeTransforms;
    // Going backwards keeps the indices still to be visited valid when an entry is removed.
    for (int i = active.size() - 1; i >= 0; --i)
        if (active[i].actor == &actor) active.removeAtIndex(i);
    // Cleared only now, since the work above reaches the world through the actor's scene. From
    // here addActor accepts the actor again.
    actor.m_scene = nullptr;
    if (auto* dynamic = actor.isRigidDynamic()) {
        // Forces and targets do not survive leaving the scene.
        for (int i = 0; i < 4; ++i) dynamic->m_pendingForce[i] = dynamic->m_pendingTorque[i] = PxVec3(0);
        dynamic->m_stats.pendingForces = 0;
        dynamic->m_hasKinematicTarget = false;
    }
    --scene.m_numActors;
}

// Also the cleanup path of createScene, so any of the scene's parts may still be null here. The
// scene itself is freed at the end, and the caller's reference is dead afterwards.
void DestroyScene(PxScene& scene) {
    // The step has to end first: its tasks work on the world and the actors taken apart below.
    if (scene.m_stepTasks) FinishStep(scene);
    if (Registry* r = GetRegistry()) r->scenes.remove(&scene);
    // Null when createScene failed before it made the world. The loop reads the size afresh each
    // turn because one actor can own two Bullet objects, and detaching it takes both out of the
    // array.
    if (scene.m_btWorld) {
        // The actors outlive the scene, out of it.
        btCollisionObjectArray& objects = scene.m_btWorld->getCollisionObjectArray();
        while (objects.size()) DetachActor(*static_cast<PxActor*>(objects[objects.size() - 1]->getUserPointer()));
    }
    // The world goes before the parts it was built from, as its destructor still uses the
    // broadphase and dispatcher. The broadphase goes before the dispatcher, which is its pair
    // callback, and the configuration goes after the dispatcher that was constructed with it.
    Delete(scene.m_btWorld);
    Delete(scene.m_btSolver);
    Delete(scene.m_btBroadphase);
    Delete(scene.m_btDispatcher);
    Delete(scene.m_btConfig);
    Delete(scene.m_queryCounters);
    Delete(scene.m_triggerReports);
    Delete(scene.m_positionsBefore);
    Delete(scene.m_activeTransforms);
    Delete(scene.m_activeForClient);
    // fetch_or marks the block as detached and returns the earlier value in one atomic step, so a
    // release on another thread cannot slip in between. With the flag masked off, 0 means no task
    // is outstanding and the block can go now; with 2 outstanding it is parked in the registry.
    if (PxScene::StepTasks* tasks = scene.m_stepTasks) {
        // Tasks the dispatcher has not released yet keep the block alive.
        const unsigned before = tasks->outstanding.fetch_or(PxScene::StepTasks::kDetached);
        Registry* r = GetRegistry();
        if ((before & ~PxScene::StepTasks::kDetached) == 0 || !r)
            Delete(tasks);
        else
            r->detachedSteps.push_back(tasks);
    }
    FreeDetachedSteps(false);
    --g_state.scenes;
    Delete(&scene);
}

}  // namespace internal

// Returns null for an invalid descriptor or when an allocation fails; in the second case
// DestroyScene frees whatever was made.
PxScene* PxPhysics::createScene(const PxSceneDesc& desc) {
    if (!desc.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createScene: invalid scene descriptor");
        return nullptr;
    }
    auto* scene = internal::New<PxScene>("PxScene");
    if (!scene) return nullptr;
    // Counted and registered before anything else can fail, because DestroyScene undoes both on
    // each failure path below.
    ++g_state.scenes;
    internal::GetRegistry()->scenes.push_back(scene);
    scene->m_physics = this;
    // Has to come before the dispatcher is made, which is constructed from the scene's own copy
    // and not from the caller's descriptor.
    scene->m_desc = desc;
    scene->m_gravity = desc.gravity;
    scene->userData = desc.userData;
    scene->m_queryCounters = internal::New<PxScene::QueryCounters>("QueryCounters");
    scene->m_triggerReports = internal::New<btAlignedObjectArray<PxTriggerPair>>("TriggerReports");
    // Delivered in the frame: a busy step's triggers fit from the start.
    if (scene->m_triggerReports) scene->m_triggerReports->reserve(64);
    scene->m_positionsBefore = internal::New<btAlignedObjectArray<btVector3>>("PositionsBefore");
    scene->m_activeTransforms = internal::New<btAlignedObjectArray<PxActiveTransform>>("ActiveTransforms");
    scene->m_activeForClient = internal::New<btAlignedObjectArray<PxActiveTransform>>("ActiveTransforms");
    scene->m_stepTasks = internal::New<PxScene::StepTasks>("StepTasks");
    if (scene->m_stepTasks) {
        scene->m_stepTasks->scene = scene;
        // Each task gets a way back to its chain, and each chain to the block, so a task handed to
        // the dispatcher alone can find its scene and its stage, counted from 0.
        for (internal::StepChain& chain : scene->m_stepTasks->chains) {
            chain.owner = scene->m_stepTasks;
            for (int k = 0; k < internal::kStages; ++k) {
                chain.tasks[k].chain = &chain;
                chain.tasks[k].stage = k;
            }
        }
    }
    scene->m_btConfig = internal::New<btDefaultCollisionConfiguration>("btDefaultCollisionConfiguration");
    // Without a configuration the dispatcher stays null, so the check below catches that failure
    // through the dispatcher.
    if (scene->m_btConfig)
        scene->m_btDispatcher =
            internal::New<internal::FilterDispatcher>("FilterDispatcher", scene->m_btConfig, scene->m_desc);
    scene->m_btBroadphase = internal::New<btDbvtBroadphase>("btDbvtBroadphase");
    // The pair cache calls this object when an overlapping pair is added or removed, which is how
    // the dispatcher learns where a pair's filter verdict begins and ends.
    if (scene->m_btBroadphase && scene->m_btDispatcher)
        scene->m_btBroadphase->getOverlappingPairCache()->setInternalGhostPairCallback(
            static_cast<internal::FilterDispatcher*>(scene->m_btDispatcher));
    scene->m_btSolver = internal::New<btSequentialImpulseConstraintSolver>("btSequentialImpulseConstraintSolver");
    if (!scene->m_queryCounters || !scene->m_triggerReports || !scene->m_positionsBefore ||
        !scene->m_activeTransforms || !scene->m_activeForClient || !scene->m_stepTasks || !scene->m_btDispatcher ||
        !scene->m_btBroadphase || !scene->m_btSolver) {
        internal::DestroyScene(*scene);
        return nullptr;
    }
    scene->m_btWorld = internal::New<btDiscreteDynamicsWorld>(
        "btDiscreteDynamicsWorld", scene->m_btDispatcher, scene->m_btBroadphase, scene->m_btSolver, scene->m_btConfig);
    if (!scene->m_btWorld) {
        internal::DestroyScene(*scene);
        return nullptr;
    }
    scene->m_btDispatcher->setNearCallback(&internal::FilterDispatcher::NearCallback);
    scene->m_btWorld->setGravity(ToBt(desc.gravity));
    // Bit-equal runs: fixed iterations and the solver's constraint order as added.
    btContactSolverInfo& solver = scene->m_btWorld->getSolverInfo();
    solver.m_numIterations = 10;
    solver.m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    return scene;
}

void PxScene::release() { internal::DestroyScene(*this); }

// A refused call reports and leaves the actor and the scene unchanged.
void PxScene::addActor(PxActor& actor) {
    if (actor.m_scene) {
        PX_REPORT(eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene already");
        return;
    }
    if (m_simulating || m_reporting) {
        PX_REPORT(eINVALID_OPERATION, "PxScene::addActor: not while the scene simulates or reports");
        return;
    }
    auto& rigid = static_cast<PxRigidActor&>(actor);
    actor.m_scene = this;
    // Serials start at 1 and are not given back on removal, so an actor that is removed and added
    // again sorts after those that stayed.
    actor.m_addSerial = ++m_nextSerial;
    internal::AddBodies(rigid, *m_btWorld);
    if (actor.m_type == PxActorType::eRIGID_DYNAMIC) rigid.m_body->activate(true);
    ++m_numActors;
    // The step fills these without allocating.
    m_activeTransforms->reserve(int(m_numActors));
    m_activeForClient->reserve(int(m_numActors));
    // Sized by Bullet objects and not by actors, since an actor with both trigger and simulation
    // shapes has two.
    m_positionsBefore->reserve(m_btWorld->getNumCollisionObjects());
}

void PxScene::removeActor(PxActor& actor) {
    // Covers an actor in no scene as well as one in another scene.
    if (actor.m_scene != this) {
        PX_REPORT(eINVALID_OPERATION, "PxScene::removeActor: the actor is not in this scene");
        return;
    }
    if (m_simulating || m_reporting) {
        PX_REPORT(eINVALID_OPERATION, "PxScene::removeActor: not while the scene simulates or reports");
        return;
    }
    internal::DetachActor(actor);
}

void PxScene::setGravity(const PxVec3& gravity) {
    if (!gravity.isFinite()) {
        PX_REPORT(eINVALID_PARAMETER, "PxScene::setGravity: argument is not finite");
        return;
    }
    m_gravity = gravity;
    m_btWorld->setGravity(ToBt(gravity));  // skips bodies with gravity off
}

// Refused calls leave the scene as it was, with no step started, so a following fetchResults
// returns false.
void PxScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratchMemBlock, PxU32 scratchMemBlockSize,
                       bool) {
    if (!PxIsFinite(elapsedTime) || elapsedTime <= 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxScene::simulate: the elapsed time must be finite and > 0");
        return;
    }
    // The low four address bits must be zero and the size a multiple of 16384: 32768 passes, 20000
    // does not. Null with size 0 is the normal case of no block; null with any other size is
    // refused.
    if ((scratchMemBlock && (reinterpret_cast<uintptr_t>(scratchMemBlock) & 15)) || scratchMemBlockSize % (16 * 1024) ||
        (!scratchMemBlock && scratchMemBlockSize)) {
        PX_REPORT(eINVALID_PARAMETER,
                  "PxScene::simulate: the scratch block must be 16-byte aligned and a multiple of 16 KiB (%u bytes)",
                  scratchMemBlockSize);
        return;
    }
    if (m_simulating || m_reporting) {
        PX_REPORT(eINVALID_OPERATION, "PxScene::simulate: the last step's results were not fetched");
        return;
    }
    // What the caller wrote since the last step reaches Bullet here, on the
    // caller's thread.
    // Kinematic bodies are massless, so static to Bullet: every object is looked at.
    btCollisionObjectArray& objects = m_btWorld->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        PxRigidDynamic* body = internal::DynamicOf(objects[i]);
        if (!body) continue;
        PxRigidDynamic& dynamic = *body;
        // A kinematic body ignores pending forces and only follows its target. The target is an
        // actor pose, so it is multiplied by the local mass pose to get the centre-of-mass
        // transform Bullet works with.
        if (dynamic.m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC)) {
            // Bullet derives the kinematic velocity from the interpolation
            // transform (where it was) to the world transform (the target).
            if (dynamic.m_hasKinematicTarget)
                dynamic.m_body->setWorldTransform(ToBt(dynamic.m_kinematicTarget * dynamic.m_cmassLocalPose));
        } else {
            internal::ApplyPendingForces(dynamic, elapsedTime);
        }
    }
    // Entry i belongs to collision object i, which holds only while the object array keeps its
    // order; addActor and removeActor refuse during a step. Taken after the loop above, so a
    // kinematic body's entry is already its target position.
    btAlignedObjectArray<btVector3>& before = *m_positionsBefore;
    before.resize(objects.size());
    for (int i = 0; i < objects.size(); ++i) before[i] = objects[i]->getWorldTransform().getOrigin();
    m_stepLength = elapsedTime;
    m_completionTask = completionTask;
    // Everything the step reads must be set before StartStep, because a dispatcher that runs tasks
    // at once completes the step inside that call.
    m_simulating = true;
    ++m_stepStats.steps;
    internal::StartStep(*this);
}

// Also false when no step was started, and when called from inside a report callback, where
// m_reporting stops a second delivery.
bool PxScene::fetchResults(bool block, PxU32* errorState) {
    if (errorState) *errorState = 0;
    if (!m_simulating || m_reporting) return false;
    if (block) internal::FinishStep(*this);
    if (!internal::StepDone(*this)) return false;
    // m_simulating stays set during delivery, so callbacks cannot start a step or change the actor
    // list. m_reporting is what lets them call getActiveTransforms already.
    m_reporting = true;
    DeliverReports();
    m_reporting = false;
    m_simulating = false;
    return true;
}

const PxActiveTransform* PxScene::getActiveTransforms(PxU32& nbTransformsOut, PxClientID client) {
    // Zeroed first, so each early return leaves the caller with a count that matches the null
    // pointer.
    nbTransformsOut = 0;
    if (!m_desc.flags.isSet(PxSceneFlag::eENABLE_ACTIVETRANSFORMS)) return nullptr;
    if (m_simulating && !m_reporting) {
        PX_REPORT(eINVALID_OPERATION, "PxScene::getActiveTransforms: not while the scene simulates");
        return nullptr;
    }
    btAlignedObjectArray<PxActiveTransform>& out = *m_activeForClient;
    out.resize(0);
    const btAlignedObjectArray<PxActiveTransform>& all = *m_activeTransforms;
    for (int i = 0; i < all.size(); ++i)
        if (all[i].actor->getOwnerClient() == client) out.push_back(all[i]);
    nbTransformsOut = PxU32(out.size());
    // An empty array has no element 0 to point at, hence null.
    return out.size() ? &out[0] : nullptr;
}

// Contacts go out one actor pair per onContact call, in sorted order; triggers are collected on
// the way and follow in a single onTrigger call. Without a callback nothing is delivered, but the
// queue is still emptied.
void PxScene::DeliverReports() {
    btAlignedObjectArray<internal::QueuedReport>& reports =
        static_cast<internal::FilterDispatcher*>(m_btDispatcher)->SortedReports();
    PxSimulationEventCallback* callback = m_desc.simulationEventCallback;
    btAlignedObjectArray<PxTriggerPair>& triggers = *m_triggerReports;
    triggers.resize(0);
    for (int i = 0; callback && i < reports.size(); ++i) {
        const internal::QueuedReport& r = reports[i];
        if (r.trigger) {
            PxTriggerPair pair;
            // Trigger reports keep the trigger in slot 0 and the other shape in slot 1, so the
            // removed bits map to the flags by the same index.
            pair.triggerShape = r.shapes[0];
            pair.otherShape = r.shapes[1];
            pair.status = r.event;
            if (r.removed[0]) pair.flags |= PxTriggerPairFlag::eDELETED_SHAPE_TRIGGER;
            if (r.removed[1]) pair.flags |= PxTriggerPairFlag::eDELETED_SHAPE_OTHER;
            triggers.push_back(pair);
            continue;
        }
        PxContactPairHeader header;
        PxContactPair pair;
        for (int k = 0; k < 2; ++k) {
            header.actors[k] = r.actors[k];
            pair.shapes[k] = r.shapes[k];
            if (r.removed[k]) {
                header.flags |=
                    k ? PxContactPairHeaderFlag::eDELETED_ACTOR_1 : PxContactPairHeaderFlag::eDELETED_ACTOR_0;
                pair.flags |= k ? PxContactPairFlag::eDELETED_SHAPE_1 : PxContactPairFlag::eDELETED_SHAPE_0;
            }
        }
        pair.contactCount = r.contactCount;
        pair.events = r.event;
        // event holds a single value here, so a persisting touch gets neither flag.
        if (r.event == PxPairFlag::eNOTIFY_TOUCH_FOUND) pair.flags |= PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH;
        if (r.event == PxPairFlag::eNOTIFY_TOUCH_LOST) pair.flags |= PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH;
        callback->onContact(header, &pair, 1);
    }
    if (callback && triggers.size()) callback->onTrigger(&triggers[0], PxU32(triggers.size()));
    // Emptied after delivery and not when a step starts, so touches lost through removeActor
    // between two steps stay queued for the next fetchResults.
    reports.resize(0);
}

PxU32 PxScene::shimFilteredPairs() const {
    return PxU32(static_cast<const internal::FilterDispatcher*>(m_btDispatcher)->CachedPairs());
}

// The two counters are loaded one after the other, so with queries running the pair need not be
// from one moment.
PxShimQueryStats PxScene::shimQueryStats() const {
    return {m_queryCounters->raycasts.load(), m_queryCounters->peak.load()};
}

}  // namespace physx
