// The vehicle system's tick: the drain order, the per-tick walks over the
// scene's vehicles, and the four queries of a wheel ray against a plane.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "phys/phys_scene_fixture.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/phys/vehicle_system.h"
#include "thread/task_support.h"

namespace tavik {
namespace {

// Records what the system asks of it in one shared journal.
class RecordingVehicle final : public PhysicsVehicle {
public:
    RecordingVehicle(std::vector<std::string>& journal, const char* name, bool enabled = true)
        : m_journal(journal), m_name(name), m_enabled(enabled) {}
    void Register(VehicleSystemData& system, VehicleSlots& slots) {
        m_system = &system;
        m_poolSlot = slots.Add(this);
    }
    void Internal_SetInputs(const VehicleInputCall& call) override {
        m_journal.push_back(m_name + " inputs " + std::to_string(call.dt));
    }
    void ApplyModelImpulses() override { m_journal.push_back(m_name + " impulses"); }
    bool IsCarEnabled() const override { return m_enabled; }
    u32 TransferState(float, WheelTraceRequest* out) override {
        m_journal.push_back(m_name + " transfer");
        out[0] = {};
        out[0].vehicle = this;
        out[0].start[1] = 1.0f;  // one wheel a metre above a plane that is not there
        return 1;
    }
    void ResolveContact(WheelTraceRequest& r) override {
        m_journal.push_back(m_name + " contact " + (r.contact ? "yes" : "no"));
    }
    void UpdateWheelTransforms(double) override { m_journal.push_back(m_name + " wheels"); }
    void InterpolateWheels(float) override { m_journal.push_back(m_name + " interpolate"); }
    void OnActorReleased(const PhysicsActor*) override {}
    void ReleaseCar_Locked() override { m_journal.push_back(m_name + " released"); }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
    bool m_enabled;
};

class VehicleSystemTest : public test::PhysSceneTest {
protected:
    void SetUp() override {
        PhysSceneTest::SetUp();
        const float gravity[3] = {0, -9.8f, 0};
        m_system = internal::VehicleSystemCreate(m_scope.Get(), gravity, 10);
        m_system->model.model = &m_journal;
        m_system->model.step = [](void* model, float dt) {
            static_cast<std::vector<std::string>*>(model)->push_back("step " + std::to_string(dt));
        };
        m_slots.slots = m_slotStorage;
        m_slots.capacity = 4;
    }
    // In the test's scope, which destroys it as the engine does.
    RecordingVehicle& Make(const char* name, bool enabled = true) {
        return *m_scope.Get().New<RecordingVehicle>(m_journal, name, enabled);
    }
    VehicleInputCall Input(PhysicsVehicle* v, float dt) {
        VehicleInputCall c;
        c.vehicle = v;
        c.dt = dt;
        return c;
    }

    VehicleSystemData* m_system = nullptr;
    std::vector<std::string> m_journal;
    PhysicsVehicle* m_slotStorage[4] = {};
    VehicleSlots m_slots;
};

TEST_F(VehicleSystemTest, DrainAppliesInputsInOrderThenDeferredChanges) {
    RecordingVehicle& a = Make("a");
    m_system->lazy_function([this] { m_journal.push_back("change 1"); });
    m_system->QueueInputs(Input(&a, 0.25f));
    m_system->lazy_function([this] { m_journal.push_back("change 2"); });
    m_system->QueueInputs(Input(&a, 0.5f));
    EXPECT_TRUE(m_journal.empty());  // nothing runs at once
    internal::VehicleSystemNoTickUpdate(*m_system);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a inputs 0.250000", "a inputs 0.500000", "change 1", "change 2"}));
    m_journal.clear();
    internal::VehicleSystemNoTickUpdate(*m_system);  // the queues are empty again
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(VehicleSystemTest, TickWalksVehiclesInSlotOrderAndSkipsDisabledCars) {
    RecordingVehicle &a = Make("a"), &off = Make("off", false), &b = Make("b");
    m_slotStorage[0] = &a;
    m_slotStorage[1] = &off;
    m_slotStorage[3] = &b;
    internal::VehicleSystemPreTick(*m_system, 1.0f / 300, m_slots);
    internal::VehicleSystemPostUpdate(*m_system, 0.5f, 2.0, *m_scene, m_slots);
    internal::VehicleSystemInterpolate(*m_system, 0.5f, m_slots);
    // A disabled car still has its forces looked at (it checks itself), but
    // gives no rays, is not stepped for wheels and is not interpolated.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a impulses", "off impulses", "b impulses", "a transfer",
                                                   "b transfer", "a contact no", "b contact no", "step 0.500000",
                                                   "a wheels", "b wheels", "a interpolate", "b interpolate"}));
    EXPECT_EQ(int(m_system->jobsRunning), 0);
}

TEST_F(VehicleSystemTest, ChangeQueuedWhileTheModelJobRunsAppliesAfterIt) {
    ++m_system->jobsRunning;  // a model job in flight
    std::atomic<bool> applied{false};
    m_system->lazy_function([&applied] { applied = true; });
    std::thread drain([this] { internal::VehicleSystemNoTickUpdate(*m_system); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(applied);
    --m_system->jobsRunning;
    drain.join();
    EXPECT_TRUE(applied);
}

// A wheel 1 m above the plane y = 0, reaching down 0.5 m.
TEST_F(VehicleSystemTest, WheelRayAgainstAPlane) {
    Ground();
    struct Case {
        const char* what;
        float top, reach, magLev, probe;
        bool contact;
        float groundDistance, magLevY, probeOut;
    };
    const Case cases[] = {
        {"within reach", 1.0f, 1.5f, 0, 0, true, 1.0f, 0, 0},
        {"beyond reach: distance, no contact", 1.0f, 0.5f, 0, 0, false, 1.0f, 0, 0},
        {"out of the extended reach", 20.0f, 0.5f, 0, 0, false, 0.0f, 0, 0},
        {"levitation hit", 1.0f, 1.5f, 3.0f, 0, true, 1.0f, -1.0f, 0},
        {"levitation miss", 1.0f, 1.5f, 0.5f, 0, true, 1.0f, 0.0f, 0},
        {"probe hit", 1.0f, 1.5f, 0, 2.0f, true, 1.0f, 0, 1.0f},
        {"probe miss", 1.0f, 1.5f, 0, 0.5f, true, 1.0f, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WheelTraceRequest r;
        r.start[1] = c.top;
        r.end[1] = c.top - c.reach;
        r.magLevDistance[0] = c.magLev;
        r.probeDistance = c.probe;
        internal::VehicleSystemTraceWheel(*m_scene, 0, r);
        EXPECT_EQ(r.contact, c.contact);
        EXPECT_NEAR(r.groundDistance, c.groundDistance, 1e-4f);
        if (c.groundDistance != 0) {
            EXPECT_NEAR(r.hitNormal[1], 1.0f, 1e-4f);
        }
        if (c.magLev != 0) {
            EXPECT_NEAR(r.magLevDistance[1], c.magLevY, 1e-4f);
        }
        EXPECT_NEAR(r.probeDistance, c.probeOut, 1e-4f);
    }
}

// The swept ray's normal stands even when the main ray hits elsewhere.
TEST_F(VehicleSystemTest, SweptHitKeepsItsNormal) {
    Ground();
    WheelTraceRequest r;
    r.start[1] = 1.0f;
    r.end[1] = -0.5f;
    r.sweep[0] = 1000.0f;  // sweeps far off, still over the infinite plane
    internal::VehicleSystemTraceWheel(*m_scene, 0, r);
    EXPECT_TRUE(r.contact);
    EXPECT_NEAR(r.hitNormal[1], 1.0f, 1e-4f);
    EXPECT_NEAR(r.hitPosition[0], 0.0f, 1e-4f);  // the position is the main ray's
}

TEST_F(VehicleSystemTest, DestroyedVehicleDrainsTheQueuesAndFreesItsSlot) {
    RecordingVehicle& keep = Make("keep");
    keep.Register(*m_system, m_slots);
    {
        Scope inner(m_scope.Get(), "vehicle");
        auto* gone = static_cast<RecordingVehicle*>(inner.Alloc(sizeof(RecordingVehicle), alignof(RecordingVehicle)));
        new (gone) RecordingVehicle(m_journal, "gone");
        inner.OnUnwind(static_cast<PhysicsVehicle*>(gone), &Interface<PhysicsVehicle>::Instance_Destruct,
                       sizeof(RecordingVehicle));
        gone->Register(*m_system, m_slots);
        EXPECT_EQ(m_slotStorage[1], gone);
        m_system->QueueInputs(Input(gone, 0.5f));
    }
    EXPECT_EQ(m_journal, (std::vector<std::string>{"gone inputs 0.500000", "gone released"}));
    EXPECT_EQ(m_slotStorage[0], &keep);
    EXPECT_EQ(m_slotStorage[1], nullptr);
    // A full pool gives no slot.
    for (PhysicsVehicle*& slot : m_slotStorage) slot = &keep;
    EXPECT_EQ(m_slots.Add(&keep), nullptr);
    for (PhysicsVehicle*& slot : m_slotStorage) slot = nullptr;
}

TEST_F(VehicleSystemTest, DestructionWaitsForARunningModelJob) {
    test::Watchdog watchdog;
    Scope inner(m_scope.Get(), "vehicle");
    auto* gone = static_cast<RecordingVehicle*>(inner.Alloc(sizeof(RecordingVehicle), alignof(RecordingVehicle)));
    new (gone) RecordingVehicle(m_journal, "gone");
    inner.OnUnwind(static_cast<PhysicsVehicle*>(gone), &Interface<PhysicsVehicle>::Instance_Destruct,
                   sizeof(RecordingVehicle));
    gone->Register(*m_system, m_slots);
    ++m_system->jobsRunning;  // a model job in flight
    std::atomic<bool> destroyed{false};
    std::thread destroy([&] {
        inner.Unwind();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(m_slotStorage[0], gone);
    --m_system->jobsRunning;
    destroy.join();
    EXPECT_EQ(m_slotStorage[0], nullptr);
}

// Every ray of many vehicles is traced once, in parallel, and resolved in
// array order on the post-update's thread; the model job runs on the pool.
TEST_F(VehicleSystemTest, RaysRunInParallelAndResolveInOrder) {
    test::Watchdog watchdog;
    Ground();
    constexpr u32 kVehicles = 200;
    std::vector<PhysicsVehicle*> storage(kVehicles, nullptr);
    std::vector<std::string> names;
    for (u32 i = 0; i < kVehicles; ++i) names.push_back("v" + std::to_string(i));
    VehicleSlots slots{storage.data(), kVehicles};
    for (u32 i = 0; i < kVehicles; ++i) storage[i] = &Make(names[i].c_str());
    test::RunOnEveryWorker(4, [&](internal::ThreadId& t) {
        if (t.index != 0) return;
        for (int tick = 0; tick < 3; ++tick) {
            m_journal.clear();
            internal::VehicleSystemPostUpdate(*m_system, 0.5f, 1.0, *m_scene, slots);
            internal::VehicleSystemNoTickUpdate(*m_system);  // waits for the model job
            ASSERT_EQ(m_journal.size(), 3 * kVehicles + 1);
            for (u32 i = 0; i < kVehicles; ++i) {
                EXPECT_EQ(m_journal[i], names[i] + " transfer");
                EXPECT_EQ(m_journal[kVehicles + i], names[i] + " contact yes");
            }
        }
    });
    EXPECT_EQ(int(m_system->rays.listsInFlight), 0);
}

// While it waits for its rays with vehicleLock held, the post-update never
// runs another job of the pool: one that takes the lock would deadlock.
TEST_F(VehicleSystemTest, PostUpdateRunsNoForeignJobWhileHoldingTheLock) {
    test::Watchdog watchdog;
    Ground();
    RecordingVehicle &a = Make("a"), &b = Make("b");
    m_slotStorage[0] = &a;
    m_slotStorage[1] = &b;  // two rays: a helper list is pushed
    std::atomic<int> configured{0};
    struct Locker {
        VehicleSystemData* system;
        std::atomic<int>* done;
    } locker{m_system, &configured};
    std::atomic<bool> finished{false};
    test::RunOnEveryWorker(2, [&](internal::ThreadId& t) {
        // Worker 1 stays away, so only worker 0 could run the queued job
        // that takes vehicleLock.
        if (t.index != 0) {
            while (!finished) std::this_thread::yield();
            return;
        }
        t.pool->PushJob(JobPool::Job{[](void* p, internal::ThreadId*) {
                                         auto* l = static_cast<Locker*>(p);
                                         FutexLock lock(l->system->vehicleLock);
                                         ++*l->done;
                                     },
                                     &locker});
        internal::VehicleSystemPostUpdate(*m_system, 0.5f, 1.0, *m_scene, m_slots);
        EXPECT_EQ(configured, 0);
        internal::VehicleSystemNoTickUpdate(*m_system);  // helps the pool, lock free
        EXPECT_EQ(configured, 1);
        finished = true;
    });
}

// A full job queue runs the model job on the caller, after vehicleLock is
// released.
TEST_F(VehicleSystemTest, FullJobQueueRunsTheModelJobOutsideTheLock) {
    test::Watchdog watchdog;
    RecordingVehicle& a = Make("a");
    m_slotStorage[0] = &a;
    test::RunOnEveryWorker(1, [&](internal::ThreadId& t) {
        auto noop = [](void*, internal::ThreadId*) {};
        for (u32 i = 0; i < JobPoolImpl::kQueueCells; ++i) t.pool->PushJob(JobPool::Job{noop, nullptr});
        internal::VehicleSystemPostUpdate(*m_system, 0.5f, 1.0, *m_scene, m_slots);
        internal::VehicleSystemNoTickUpdate(*m_system);
        while (t.pool->RunJob(&t)) {
        }
    });
    EXPECT_EQ(m_journal.back(), "a wheels");
    EXPECT_EQ(int(m_system->jobsRunning), 0);
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// The model job's cars on the pool: every index once, whatever the number
// of workers; the caller returns only once all of them have run, and no
// helper steps a car after it.
TEST_F(VehicleSystemTest, RunCarsStepsEveryCarOnceOnAnyNumberOfWorkers) {
    test::Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        SCOPED_TRACE(workers);
        constexpr u32 kCars = 64;
        struct Count {
            std::atomic<int> runs[kCars];
        } counts;
        for (auto& r : counts.runs) r = 0;
        test::RunOnEveryWorker(workers, [&](internal::ThreadId& t) {
            if (t.index != 0) return;
            for (int round = 0; round < 3; ++round) {
                internal::VehicleSystemRunCars(
                    m_system, kCars,
                    [](void* data, u32 i) {
                        auto& c = *static_cast<Count*>(data);
                        ++c.runs[i];
                        std::this_thread::yield();
                    },
                    &counts);
                // Every step of the round is done by the time the call
                // returns. A helper that starts only now finds the batch
                // closed and steps nothing, so it may still be counted.
                int runs = 0;
                for (auto& r : counts.runs) runs += r.load();
                EXPECT_EQ(runs, int(kCars) * (round + 1));
            }
            // Helps the pool until every helper list has ended.
            internal::VehicleSystemNoTickUpdate(*m_system);
            EXPECT_EQ(int(m_system->cars.helpers), 0);
        });
        for (u32 i = 0; i < kCars; ++i) EXPECT_EQ(counts.runs[i].load(), 3) << i;
        EXPECT_EQ(int(m_system->cars.listsInFlight), 0);
    }
}

}  // namespace
}  // namespace tavik
