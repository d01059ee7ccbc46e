// The engine's physics scene over the stand-in: the filter shader, the step
// and its callbacks, the abort stop, task batches flushed by the scene, and
// contact reports reaching actor callbacks.
#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "phys/phys_scene_fixture.h"
#include "thread/task_support.h"

using namespace physx;

namespace tavik {
namespace {

using test::At;
using test::PhysSceneTest;

// Calls the shader directly with made-up filter words, so no scene or step is needed. Object a
// carries the attributes of the case, while b always has none.
TEST(PhysicsFilterShader, PairFlagsFollowTheWords) {
    constexpr u32 kTrig = PxFilterObjectFlag::eTRIGGER;
    struct Case {
        const char* name;
        PxFilterData a, b;
        u32 attrA;
        bool killed;
        u16 pairFlags;
    };
    // Word 0 is the group and word 1 the mask of groups accepted, and both sides must accept. In
    // "one way only" b takes group 4, but a's mask 2 has no bit of group 8, so the pair is killed.
    // Word 2 adds report flags: 4 brings 0x200 and 2 brings 0xC, so a body with 6 gets 0x1 + 0x200
    // + 0xC = 0x20D. A 1 there, as on the fake trigger mesh, leaves out the 0x1.
    const Case cases[] = {
        {"static-static", {2, 0xFFFFFFFC, 0, 0}, {2, 0xFFFFFFFC, 0, 0}, 0, true, 0},
        {"static-dynamic", {2, 0xFFFFFFFC, 0, 0}, {4, ~0u, 0, 0}, 0, false, 0x1},
        {"one way only", {4, 2, 0, 0}, {8, ~0u, 0, 0}, 0, true, 0},
        {"first shape of a body", {2, 0xFFFFFFFC, 0, 0}, {4, ~0u, 4, 0}, 0, false, 0x201},
        {"contact callback", {2, 0xFFFFFFFC, 0, 0}, {4, ~0u, 2, 0}, 0, false, 0xD},
        {"first shape with callback", {2, 0xFFFFFFFC, 0, 0}, {4, ~0u, 6, 0}, 0, false, 0x20D},
        {"fake trigger mesh", {1, 0xFFFFFFFC, 1, 0}, {4, ~0u, 6, 0}, 0, false, 0xC},
        {"trigger shape", {1, 0xFFFFFFFC, 0, 0}, {4, ~0u, 2, 0}, kTrig, false, 0x14},
        {"trigger ignores statics", {1, 0xFFFFFFFC, 0, 0}, {2, 0xFFFFFFFC, 0, 0}, kTrig, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxPairFlags flags;
        const PxFilterFlags result = PhysicsFilterShader(c.attrA, c.a, 0, c.b, flags, nullptr, 0);
        EXPECT_EQ(result.isSet(PxFilterFlag::eKILL), c.killed);
        // The flags of a killed pair are not compared, so their expected value of 0 in the table
        // is just a filler.
        if (!c.killed) {
            EXPECT_EQ(PxU16(flags), c.pairFlags);
        }
    }
}

// Turns callback calls into short lines that can be compared as one list, which checks order, time
// and count together.
struct Recorder {
    std::vector<std::string> events;
    void Add(const char* what, double time, int steps = -1) {
        char line[64];
        // Times are printed as step numbers: 2/60 second becomes "2". A count of 0 or more adds a
        // suffix, as in "preUpdate 0 x2", and the default of -1 leaves it out. The temporary
        // string lives until snprintf has returned, so its c_str() stays valid.
        snprintf(line, sizeof(line), "%s %.0f%s", what, time * 60,
                 steps >= 0 ? (" x" + std::to_string(steps)).c_str() : "");
        events.push_back(line);
    }
};

TEST_F(PhysSceneTest, StepsRunTheCallbacksInOrder) {
    Recorder r;
    auto pre = [&](double t, float, int n) { r.Add("preUpdate", t, n); };
    auto post = [&](double t, float, int n) { r.Add("postUpdate", t, n); };
    auto preTick = [&](double t, float) { r.Add("preTick", t); };
    auto override_ = [&](double t, float) { r.Add("simOverride", t); };
    auto postTick = [&](double t, float) { r.Add("postTick", t); };
    PhysicsStepCallbacks callbacks;
    callbacks.onPreUpdate = pre;
    callbacks.onPostUpdate = post;
    callbacks.onPreTick = preTick;
    callbacks.onSimOverride = override_;
    callbacks.onPostTick = postTick;

    EXPECT_EQ(Step(2, callbacks), 2);
    // preUpdate sees the time before any step and postUpdate the time after the last, both with
    // the count of the whole update. The tick callbacks already get the time at the end of their
    // own step, so the first tick reads 1 and not 0.
    const std::vector<std::string> two = {"preUpdate 0 x2", "preTick 1",     "simOverride 1", "postTick 1",
                                          "preTick 2",      "simOverride 2", "postTick 2",    "postUpdate 2 x2"};
    EXPECT_EQ(r.events, two);

    // A forced count of 0 runs no step.
    r.events.clear();
    // The update callbacks still run once each, with a count of 0 and the time left at 2.
    EXPECT_EQ(Step(0, callbacks), 0);
    EXPECT_EQ(r.events, (std::vector<std::string>{"preUpdate 2 x0", "postUpdate 2 x0"}));
}

TEST_F(PhysSceneTest, OwedStepsAreCappedByTheMaximum) {
    // A scene with at most two steps per update, given 3.5 steps of time.
    auto* capped = m_scope.Get().New<PhysXScene>(m_scope.Get(), *m_api, nullptr, 1.0 / 60, 2, 0.0, 1);
    // A count of -1 forces nothing, so the elapsed time decides. It holds three whole steps, and
    // the limit of 2 cuts them down.
    EXPECT_EQ(UpdatePhysics(*capped, m_frame.Get(), float(3.5 / 60), {}, false, -1), 2);
    m_frame.Get().Unwind();
}

TEST_F(PhysSceneTest, AnAbortStopsSteppingAndIsLoggedOnce) {
    test::LogCapture log;
    // The abort is handed straight to the api's error callback, since the kit cannot easily be
    // made to fail for real.
    m_api->m_errorCallback.reportError(PxErrorCode::eABORT, "gone", "kit.cpp", 1);
    int ticks = 0;
    auto tick = [&](double, float) { ++ticks; };
    PhysicsStepCallbacks callbacks;
    callbacks.onPreTick = tick;
    EXPECT_EQ(Step(3, callbacks), 0);
    // The second call shows that the stop lasts, and that the log line is not written again for
    // each update.
    EXPECT_EQ(Step(3, callbacks), 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(log.Count("PhysX aborted: the scene stops stepping"), 1);
}

TEST_F(PhysSceneTest, AFrozenPoolTakesNoTransformOfTheStep) {
    PhysXDynamicActor* box = Box(At(0, 5, 0));
    const u32 slot = box->TransformSlot();
    InterpolatedTransformPool& pool = m_scene->m_transforms;
    pool.m_frozen = true;
    // The pool keeps two sets of transforms, and a step could write to either, so both copies of
    // the slot are saved.
    const Mat4 before0 = pool.m_transforms[0][slot], before1 = pool.m_transforms[1][slot];
    Step(3);
    EXPECT_EQ(memcmp(&before0, &pool.m_transforms[0][slot], sizeof(Mat4)), 0);
    EXPECT_EQ(memcmp(&before1, &pool.m_transforms[1][slot], sizeof(Mat4)), 0);
    // Without this check the unchanged pool would prove little, as a body that never moved would
    // pass too.
    EXPECT_LT(box->GetTransform().rows[3].y, 5.0f);  // it did fall
    if constexpr (kKitHasActiveTransforms<PxScene>) {
        // Once thawed, a single step must bring the current set up to the body's real height,
        // although earlier steps were dropped.
        pool.m_frozen = false;
        Step(1);
        const Mat4& newest = pool.m_transforms[pool.m_current][slot];
        EXPECT_FLOAT_EQ(newest.rows[3].y, box->GetTransform().rows[3].y);
    }
}

// FinishSimFrame must return even though no simulation was started; waiting for results that never
// come would hang the test.
TEST_F(PhysSceneTest, AStepTheKitCannotTakeIsNotWaitedFor) {
    test::Watchdog watchdog;
    test::LogCapture log;
    // PhysX wants scratch memory aligned to 16 bytes, in a multiple of 16 KB.
    void* scratch = m_frame.Get().Alloc(16 * 1024, 16);
    // Zero, negative and infinite lengths each stand for a step that cannot be simulated.
    for (float length : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
        m_scene->StartSimFrame(scratch, 16 * 1024, length);
        m_scene->FinishSimFrame();
        EXPECT_FALSE(m_scene->Running());
    }
    // One line for each of the three lengths, so a refused step is logged every time, unlike the
    // abort.
    EXPECT_EQ(log.Count("not started"), 3);
    m_frame.Get().Unwind();
}

// A task that counts its run and release.
struct CountingTask : PxBaseTask {
    // Shared by all tasks and atomic, since tasks may run on several threads. It must be set
    // before the task is submitted.
    std::atomic<int>* runs;
    void run() override { ++*runs; }
    const char* getName() const override { return "CountingTask"; }
    // Empty because the tasks are elements of the test's vector, which frees them.
    void release() override {}
};

TEST(PhysXSceneTasks, BatchesGoAtOneHundredAndTheRestWhenTheSceneWaits) {
    test::Watchdog watchdog;
    std::atomic<int> runs{0};
    // Sized once and never grown, because the dispatcher is given references to the elements.
    std::vector<CountingTask> tasks(250);
    for (CountingTask& t : tasks) t.runs = &runs;
    test::RunOnEveryWorker(2, [&](internal::ThreadId& thread) {
        // Only worker 0 drives the api and the scene; the other returns from this function at
        // once.
        if (thread.index != 0) return;
        test::HeapScope scope(24u << 20);
        PhysXApi* api = scope.Get().New<PhysXApi>(nullptr, true);
        auto* scene = scope.Get().New<PhysXScene>(scope.Get(), *api, nullptr, 1.0 / 60, 0, 0.0, 1);
        auto& dispatcher = api->m_dispatcher;
        std::vector<u32> pendingAfter;
        for (u32 i = 0; i < tasks.size(); ++i) {
            dispatcher.submitTask(tasks[i]);
            // Samples on both sides of a batch: after i = 98 there are 99 tasks waiting, and the
            // hundredth, at i = 99, sends them all off and leaves 0.
            if (i == 98 || i == 99 || i == 198 || i == 199) pendingAfter.push_back(dispatcher.PendingTasks());
        }
        EXPECT_EQ(pendingAfter, (std::vector<u32>{99, 0, 99, 0}));
        // 250 tasks make two full batches of 100, and the last 50 wait for a flush.
        EXPECT_EQ(dispatcher.PendingTasks(), 50u);
        void* scratch = scope.Get().Alloc(16 * 1024, 16);
        scene->StartSimFrame(scratch, 16 * 1024, 1.0f / 60);
        scene->FinishSimFrame();
        // Nothing pending means the tasks were handed over, not that they have run. The loop below
        // therefore runs jobs on this thread until the counter reaches 250.
        EXPECT_EQ(dispatcher.PendingTasks(), 0u);
        while (runs.load() < 250) thread.pool->RunJob(&thread);
    });
    EXPECT_EQ(runs.load(), 250);
}

// The callback is a plain function without a user pointer, so its state is static. It outlives a
// test, which is why the test clears it at the start and again at the end.
struct Contacts {
    static inline std::vector<std::pair<PhysicsActor*, PhysicsActor*>> seen;
    static inline PhysicsActor* toDisable = nullptr;
    static void OnContact(PhysicsDynamicActor* self, PhysicsActor* other) {
        seen.push_back({self, other});
        if (toDisable) toDisable->SetEnabled(false);
    }
};

TEST_F(PhysSceneTest, ContactsReachTheBodysCallbackAndCannotChangeTheScene) {
    Contacts::seen.clear();
    Contacts::toDisable = nullptr;
    PhysXActor* ground = Ground();
    // The box reaches 0.5 below its centre, so at 0.45 it starts 0.05 deep in the ground and
    // touches without having to fall first.
    PhysXDynamicActor* box = Box(At(0, 0.45f, 0), &Contacts::OnContact);
    Step(2);
    ASSERT_FALSE(Contacts::seen.empty());
    EXPECT_EQ(Contacts::seen[0].first, box);
    EXPECT_EQ(Contacts::seen[0].second, ground);

    // Inside the report the scene is read-only: the change is refused.
    Contacts::toDisable = ground;
    {
        // Captures the assertion raised by SetEnabled inside the callback, so that the test can
        // look for it.
        test::ExpectAssertions asserts;
        Step(1);
        EXPECT_TRUE(asserts.Saw("!m_scene->Running()"));
    }
    // The refused change must leave no trace after the step either.
    EXPECT_TRUE(ground->IsEnabled());
    // The pointer would otherwise outlast the ground, which goes away in TearDown.
    Contacts::toDisable = nullptr;
    Contacts::seen.clear();
}

// Logs the kind of report and the type number of the other actor, so one string shows which
// callback ran and what it was told about.
struct Calls {
    static inline std::vector<std::string> log;
    static void Contact(PhysicsDynamicActor*, PhysicsActor* other) { log.push_back(Name("contact", other)); }
    static void Trigger(PhysicsDynamicActor*, PhysicsActor* other) { log.push_back(Name("trigger", other)); }
    static std::string Name(const char* what, PhysicsActor* other) {
        return std::string(what) + " " + std::to_string(int(other->Type()));
    }
};

TEST_F(PhysSceneTest, ReportsReachTriggersAndCallbacksByKind) {
    Calls::log.clear();
    PhysXActor* ground = Ground();
    PhysXDynamicActor* box = Box(At(0, 3, 0), &Calls::Contact, &Calls::Trigger);
    PhysXDynamicActor* quiet = Box(At(3, 3, 0));
    PhysicsBox shape;
    PhysXTrigger* trigger = Trigger(shape, false);
    PhysXTriMesh* mesh = Square(-5, 1, false);
    PhysXTrigger* fake = Trigger(*mesh, true);
    PxRigidStatic* stranger = m_api->GetPhysics()->createRigidStatic(PxTransform());

    // Feeds a hand-made pair to the scene's onContact, so each case picks its exact flags and no
    // step has to produce them. The header flags say whether an actor is already gone, the pair
    // flags whether a touch began or ended.
    auto contact = [&](PxActor* a, PxActor* b, PxU16 pairFlags, PxU16 headerFlags = 0) {
        PxContactPairHeader header;
        header.actors[0] = a;
        header.actors[1] = b;
        header.flags = PxContactPairHeaderFlags(headerFlags);
        PxContactPair pair;
        pair.flags = PxContactPairFlags(pairFlags);
        m_scene->onContact(header, &pair, 1);
    };
    constexpr PxU16 kFirst = PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH;
    constexpr PxU16 kLost = PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH;

    // A body entering a real trigger: listed, its trigger callback, no contact.
    contact(box->KitActor(), trigger->KitActor(), kFirst);
    EXPECT_EQ(trigger->Touching().size(), 1u);
    // The 2 is the type number of a real trigger; a fake one shows up as 3.
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"trigger 2"}));
    // The actors come in the opposite order here, so the scene has to find the trigger on either
    // side.
    contact(trigger->KitActor(), box->KitActor(), kLost);
    EXPECT_TRUE(trigger->Touching().empty());
    EXPECT_TRUE(fake->Touching().empty());

    // Touching a fake trigger: a contact and a trigger call per pair.
    Calls::log.clear();
    // No touch flag is set, yet the fake trigger lists the body: for it, being in a reported pair
    // is enough.
    contact(fake->KitActor(), box->KitActor(), 0);
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"contact 3", "trigger 3"}));
    ASSERT_EQ(fake->Touching().size(), 1u);
    EXPECT_EQ(fake->Touching()[0], box);

    // Nothing for statics among themselves, strangers, removed actors, or a
    // body without callbacks.
    Calls::log.clear();
    contact(ground->KitActor(), trigger->KitActor(), kFirst);
    EXPECT_EQ(trigger->Touching().size(), 1u);  // a trigger is not a static actor
    contact(trigger->KitActor(), ground->KitActor(), kLost);
    contact(ground->KitActor(), stranger, kFirst);
    // Box and ground would normally log a contact, so the deleted flag alone must silence this
    // one.
    contact(box->KitActor(), ground->KitActor(), kFirst, PxContactPairHeaderFlag::eDELETED_ACTOR_0);
    contact(quiet->KitActor(), fake->KitActor(), 0);
    EXPECT_TRUE(Calls::log.empty());
    // Box is still listed from before and quiet has joined it: having no callbacks silences a body
    // but does not keep it off the list.
    EXPECT_EQ(fake->Touching().size(), 2u);

    // Trigger reports: only a found touch of a body with a trigger callback.
    auto report = [&](PhysicsActor* t, PhysicsActor* other, PxPairFlag::Enum status, PxU8 flags = 0) {
        PxTriggerPair pair;
        // A trigger pair names shapes, not actors, so the first shape of each actor stands for it.
        pair.triggerShape = Shapes(*t)[0];
        pair.otherShape = Shapes(*other)[0];
        pair.status = status;
        pair.flags = PxTriggerPairFlags(flags);
        m_scene->onTrigger(&pair, 1);
    };
    report(trigger, box, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(Calls::log, (std::vector<std::string>{"trigger 2"}));
    Calls::log.clear();
    // Each of these four reports differs from the accepted one in a single point: the touch is
    // lost, the other shape is deleted, the other actor is no body, or the body has no trigger
    // callback.
    report(trigger, box, PxPairFlag::eNOTIFY_TOUCH_LOST);
    report(trigger, box, PxPairFlag::eNOTIFY_TOUCH_FOUND, PxTriggerPairFlag::eDELETED_SHAPE_OTHER);
    report(trigger, ground, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    report(trigger, quiet, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_TRUE(Calls::log.empty());
    // Made by the kit and never added to the scene, so the test gives it back itself.
    stranger->release();
}

}  // namespace
}  // namespace tavik
