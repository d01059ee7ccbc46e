// The vehicle system's tick: the drain order, the per-tick walks over the
// scene's vehicles, and the four queries of a wheel ray against a plane.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "phys/phys_scene_fixture.h"
#include "tavik/phys/vehicle_system.h"

namespace tavik {
namespace {

// Records what the system asks of it in one shared journal.
class RecordingVehicle final : public PhysicsVehicle {
public:
    RecordingVehicle(std::vector<std::string>& journal, const char* name, bool enabled = true)
        : m_journal(journal), m_name(name), m_enabled(enabled) {}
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
    RecordingVehicle a(m_journal, "a");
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
    RecordingVehicle a(m_journal, "a"), off(m_journal, "off", false), b(m_journal, "b");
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

}  // namespace
}  // namespace tavik
