// How a step reaches the scene's CPU dispatcher: a chain of tasks that may
// run at once, later on another thread, or only when the dispatcher's owner
// flushes them; fetchResults(true) takes over what nobody started. Also the
// list of moved actors, the scratch block rules and light tasks.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "phys/physx_fixture.h"

using namespace physx;

namespace tavik::test {
namespace {

constexpr float kStepDt = 1.0f / 60;

// Holds every task until Flush, as the engine's dispatcher holds a batch
// that is not full; Flush runs a batch, then releases it.
class DeferringDispatcher : public PxCpuDispatcher {
public:
    void submitTask(PxBaseTask& task) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.push_back(&task);
    }
    PxU32 getWorkerCount() const override { return 2; }
    // Runs until nothing is held (tasks submit their successors); the count run.
    int Flush() {
        int n = 0;
        for (;;) {
            std::vector<PxBaseTask*> batch;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                batch.swap(m_held);
            }
            if (batch.empty()) return n;
            for (PxBaseTask* task : batch) task->run();
            for (PxBaseTask* task : batch) task->release();
            n += int(batch.size());
        }
    }
    int Held() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_held.size());
    }
    // Goes away without running them, as the engine's dispatcher does at exit.
    void Drop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<PxBaseTask*> m_held;
};

// One worker thread runs and releases the tasks in order.
class ThreadDispatcher : public PxCpuDispatcher {
public:
    ThreadDispatcher() : m_worker([this] { Work(); }) {}
    ~ThreadDispatcher() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_worker.join();
    }
    void submitTask(PxBaseTask& task) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(&task);
        }
        m_wake.notify_one();
    }
    PxU32 getWorkerCount() const override { return 1; }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) return;
            PxBaseTask* task = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            task->run();
            task->release();
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<PxBaseTask*> m_queue;
    bool m_stop = false;
    std::thread m_worker;
};

struct StepCountingTask : PxBaseTask {
    void run() override { ++runs; }
    void release() override { ++releases; }
    const char* getName() const override { return "CountingTask"; }
    std::atomic<int> runs{0}, releases{0};
};

// Polls the scene until its step is done, calling `between` after each
// miss; false after 10 s, so a lost task fails the test instead of hanging it.
bool PollUntilDone(PxScene& scene, const std::function<void()>& between) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!scene.fetchResults(false)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        between();
    }
    return true;
}

class StepTest : public PhysXTest {
protected:
    PxScene* SceneWith(PxCpuDispatcher& dispatcher, PxSceneFlags flags = PxSceneFlags()) {
        PxSceneDesc desc(m_physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.8f, 0);
        desc.filterShader = &AllPairsShader;
        desc.cpuDispatcher = &dispatcher;
        desc.flags = flags;
        return m_physics->createScene(desc);
    }
    // A pile of boxes falling on a ground box; their poses after 60 steps.
    std::vector<PxTransform> Pile(PxScene& scene, const std::function<void()>& step) {
        PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *m_material);
        scene.addActor(*ground);
        std::vector<PxRigidDynamic*> boxes;
        for (int i = 0; i < 6; ++i)
            boxes.push_back(MakeBox(scene, PxTransform(PxVec3(0.3f * i, 0.6f + 1.1f * i, 0.1f * i)), PxVec3(0.5f), 5));
        for (int i = 0; i < 60; ++i) step();
        std::vector<PxTransform> poses;
        for (PxRigidDynamic* box : boxes) {
            poses.push_back(box->getGlobalPose());
            box->release();
        }
        ground->release();
        return poses;
    }
};

TEST_F(StepTest, EveryWayOfRunningTheTasksGivesTheSamePoses) {
    PxScene* reference = SceneWith(m_dispatcher);
    const std::vector<PxTransform> expected = Pile(*reference, [&] {
        reference->simulate(kStepDt);
        ASSERT_TRUE(reference->fetchResults(false));  // inline: done inside simulate
    });
    reference->release();
    EXPECT_LT(expected.back().p.y, 5);

    DeferringDispatcher deferring;
    ThreadDispatcher thread;
    struct Mode {
        const char* name;
        PxCpuDispatcher& dispatcher;
        bool block;      // fetchResults(true), else polled
        bool deferring;  // polled: the dispatcher is flushed between polls
    };
    const Mode modes[] = {
        {"held tasks, blocking fetch", deferring, true, false},
        {"held tasks, flushed while polling", deferring, false, true},
        {"another thread, blocking fetch", thread, true, false},
        {"another thread, polled", thread, false, false},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        PxScene* scene = SceneWith(mode.dispatcher);
        int polls = 0;
        const std::vector<PxTransform> poses = Pile(*scene, [&] {
            scene->simulate(kStepDt);
            if (mode.block) {
                ASSERT_TRUE(scene->fetchResults(true));
                // The held task the scene ran already does nothing when it comes.
                if (&mode.dispatcher == &deferring) {
                    EXPECT_EQ(deferring.Flush(), 1);
                }
                return;
            }
            ASSERT_TRUE(PollUntilDone(*scene, [&] {
                ++polls;
                if (mode.deferring)
                    deferring.Flush();
                else
                    std::this_thread::yield();
            }));
        });
        EXPECT_EQ(std::memcmp(poses.data(), expected.data(), expected.size() * sizeof(PxTransform)), 0);
        if (&mode.dispatcher == &deferring) {
            if (mode.block) {
                // Nobody ran the held tasks: the scene did, both of each step.
                EXPECT_EQ(scene->shimStepStats().tasksRunByFetch, 120u);
            } else {
                EXPECT_EQ(scene->shimStepStats().tasksRunByFetch, 0u);
                EXPECT_EQ(polls, 60);
            }
            EXPECT_EQ(scene->shimStepStats().stepsOnCaller, 0u);
        }
        scene->release();
    }
}

TEST_F(StepTest, TheCompletionTaskRunsOncePerStepOnTheDispatcher) {
    DeferringDispatcher deferring;
    PxScene* scene = SceneWith(deferring);
    StepCountingTask done;
    for (int i = 0; i < 3; ++i) {
        scene->simulate(kStepDt, &done);
        EXPECT_FALSE(scene->fetchResults(false));
        EXPECT_EQ(done.runs, i);
        deferring.Flush();
        EXPECT_EQ(done.runs, i + 1);
        EXPECT_TRUE(scene->fetchResults(false));
    }
    // The scene finished the step itself: the task still goes to the dispatcher.
    scene->simulate(kStepDt, &done);
    EXPECT_TRUE(scene->fetchResults(true));
    EXPECT_EQ(done.runs, 3);
    deferring.Flush();
    EXPECT_EQ(done.runs, 4);
    EXPECT_EQ(done.releases, 4);
    scene->release();
}

TEST_F(StepTest, AForceAddedAfterFetchActsExactlyOnce) {
    ThreadDispatcher thread;
    PxScene* scene = SceneWith(thread);
    PxRigidDynamic* body = MakeBox(*scene, PxTransform(), PxVec3(0.5f), 10);
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setLinearDamping(0);
    auto step = [&] {
        scene->simulate(kStepDt);
        ASSERT_TRUE(PollUntilDone(*scene, [] { std::this_thread::yield(); }));
    };
    step();
    body->addForce(PxVec3(10, 0, 0), PxForceMode::eIMPULSE);
    step();
    EXPECT_EQ(body->getLinearVelocity(), PxVec3(1, 0, 0));
    const float x = body->getGlobalPose().p.x;
    step();
    step();
    EXPECT_EQ(body->getLinearVelocity(), PxVec3(1, 0, 0));
    EXPECT_NEAR(body->getGlobalPose().p.x - x, 2 * kStepDt, 1e-5f);
    EXPECT_EQ(body->shimStats().consumedForces, 1u);
    body->release();
    scene->release();
}

TEST_F(StepTest, TasksTheDispatcherNeverRunsDoNotStopTheScene) {
    DeferringDispatcher deferring;
    PxScene* scene = SceneWith(deferring);
    PxRigidDynamic* body = MakeBox(*scene, PxTransform(PxVec3(0, 10, 0)), PxVec3(0.5f), 1);
    m_errors.Clear();
    for (int i = 0; i < 10; ++i) {
        scene->simulate(kStepDt);
        ASSERT_TRUE(scene->fetchResults(true));
    }
    // Four steps' tasks are held; the rest ran on the calling thread, said once.
    EXPECT_EQ(scene->shimStepStats().stepsOnCaller, 6u);
    EXPECT_EQ(m_errors.Count(PxErrorCode::ePERF_WARNING), 1);
    const float y = body->getGlobalPose().p.y;
    EXPECT_LT(y, 10);
    EXPECT_EQ(deferring.Flush(), 4);
    EXPECT_EQ(body->getGlobalPose().p.y, y);
    scene->simulate(kStepDt);
    EXPECT_FALSE(scene->fetchResults(false));
    deferring.Flush();
    EXPECT_TRUE(scene->fetchResults(false));
    EXPECT_EQ(scene->shimStepStats().stepsOnCaller, 6u);
    body->release();
    scene->release();
}

TEST_F(StepTest, ReleasesWhileTheDispatcherHoldsTheStep) {
    DeferringDispatcher deferring;
    // The actor's release finishes the step first.
    PxScene* scene = SceneWith(deferring);
    PxRigidDynamic* body = MakeBox(*scene, PxTransform(PxVec3(0, 10, 0)), PxVec3(0.5f), 1);
    PxRigidDynamic* other = MakeBox(*scene, PxTransform(PxVec3(5, 10, 0)), PxVec3(0.5f), 1);
    scene->simulate(kStepDt);
    body->release();
    EXPECT_TRUE(scene->fetchResults(false));
    EXPECT_LT(other->getGlobalPose().p.y, 10);
    // The scene goes while its tasks are still held; they come later.
    scene->simulate(kStepDt);
    scene->release();
    EXPECT_EQ(other->getScene(), nullptr);
    EXPECT_EQ(deferring.Flush(), 2);
    // And once more, the tasks never coming: freed with the physics object.
    PxScene* last = SceneWith(deferring);
    last->addActor(*other);
    last->simulate(kStepDt);
    last->release();
    deferring.Drop();
    other->release();
}

TEST_F(StepTest, ActiveTransformsListWhatTheStepMoved) {
    // The game's scene flags: 0x10E holds the active-transforms flag.
    PxScene* scene = SceneWith(m_dispatcher, PxSceneFlags(PxU32(0x10E)));
    EXPECT_TRUE(scene->getFlags().isSet(PxSceneFlag::eENABLE_ACTIVETRANSFORMS));
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *m_material);
    scene->addActor(*ground);
    PxRigidDynamic* falling = MakeBox(*scene, PxTransform(PxVec3(0, 5, 0)), PxVec3(0.5f), 1);
    int tag = 0;
    falling->userData = &tag;
    PxRigidDynamic* sleeper = MakeBox(*scene, PxTransform(PxVec3(3, 0.5f, 0)), PxVec3(0.5f), 1);
    sleeper->putToSleep();
    PxRigidDynamic* mover = MakeBox(*scene, PxTransform(PxVec3(-3, 2, 0)), PxVec3(0.5f), 1);
    mover->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true);
    mover->setKinematicTarget(PxTransform(PxVec3(-3, 2.1f, 0)));
    PxRigidDynamic* guest = m_physics->createRigidDynamic(PxTransform(PxVec3(6, 5, 0)));
    guest->createShape(PxBoxGeometry(PxVec3(0.5f)), *m_material);
    guest->setOwnerClient(1);
    scene->addActor(*guest);

    PxU32 n = 99;
    scene->simulate(kStepDt);
    m_errors.Clear();
    EXPECT_EQ(scene->getActiveTransforms(n), nullptr);  // not while it steps
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    ASSERT_TRUE(scene->fetchResults(true));
    const PxActiveTransform* list = scene->getActiveTransforms(n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(list[0].actor, falling);
    EXPECT_EQ(list[0].userData, &tag);
    const PxTransform pose = falling->getGlobalPose();
    EXPECT_EQ(std::memcmp(&list[0].actor2World, &pose, sizeof pose), 0);
    EXPECT_LT(list[0].actor2World.p.y, 5);
    EXPECT_EQ(list[1].actor, mover);
    EXPECT_NEAR(list[1].actor2World.p.y, 2.1f, 1e-6f);
    list = scene->getActiveTransforms(n, 1);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(list[0].actor, guest);
    // A removed actor leaves the list at once.
    scene->removeActor(*falling);
    list = scene->getActiveTransforms(n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(list[0].actor, mover);
    // A kinematic body without a new target and a sleeping body do not move.
    scene->simulate(kStepDt);
    ASSERT_TRUE(scene->fetchResults(true));
    scene->getActiveTransforms(n);
    EXPECT_EQ(n, 0u);
    scene->release();

    // Without the flag the list stays empty.
    PxScene* plain = SceneWith(m_dispatcher);
    plain->addActor(*falling);
    plain->simulate(kStepDt);
    ASSERT_TRUE(plain->fetchResults(true));
    EXPECT_EQ(plain->getActiveTransforms(n), nullptr);
    EXPECT_EQ(n, 0u);
    plain->release();
    for (PxActor* a : {static_cast<PxActor*>(ground), static_cast<PxActor*>(falling), static_cast<PxActor*>(sleeper),
                       static_cast<PxActor*>(mover), static_cast<PxActor*>(guest)})
        a->release();
}

TEST_F(StepTest, SimulateChecksTheScratchBlock) {
    PxScene* scene = SceneWith(m_dispatcher);
    alignas(16) static unsigned char block[32 * 1024 + 16];
    struct Case {
        const char* name;
        void* scratch;
        PxU32 size;
        bool ok;
    };
    const Case cases[] = {
        {"none", nullptr, 0, true},
        {"16 KiB", block, 16 * 1024, true},
        {"32 KiB", block, 32 * 1024, true},
        {"not a multiple of 16 KiB", block, 20 * 1024, false},
        {"misaligned", block + 8, 16 * 1024, false},
        {"a size without a block", nullptr, 16 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.Clear();
        scene->simulate(kStepDt, nullptr, c.scratch, c.size);
        EXPECT_EQ(scene->fetchResults(true), c.ok);
        EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), c.ok ? 0 : 1);
    }
    scene->release();
}

TEST_F(StepTest, LightTasksRunWhenTheirLastReferenceGoes) {
    struct Light : PxLightCpuTask {
        void run() override { order->push_back(name); }
        const char* getName() const override { return name; }
        std::vector<const char*>* order = nullptr;
        const char* name = "";
    };
    DeferringDispatcher deferring;
    std::vector<const char*> order;
    Light first, second;
    first.order = second.order = &order;
    first.name = "first";
    second.name = "second";
    second.setContinuation(deferring, nullptr);
    first.setContinuation(deferring, &second);  // second waits for first
    EXPECT_EQ(second.getReference(), 1);
    first.addReference();
    first.removeReference();
    EXPECT_EQ(deferring.Flush(), 2);
    EXPECT_EQ(order, (std::vector<const char*>{"first", "second"}));
    EXPECT_EQ(second.getReference(), 0);
    m_errors.Clear();
    second.removeReference();
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    EXPECT_EQ(deferring.Held(), 0);
}

}  // namespace
}  // namespace tavik::test
