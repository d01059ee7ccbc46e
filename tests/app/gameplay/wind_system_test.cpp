// Wind: the factor from the distance to the nearest source, the gusting
// magnitude over time, vehicles without a body, and the strength each slot
// keeps for the frame's records. The tests register their own sources.
#include "gameplay/wind_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"
#include "gameplay/energy_system.h"
#include "gameplay/vehicle_data.h"

namespace tavik::test {
namespace {

// Places vehicles and wind sources at known distances, ticks the wind system and checks the energy
// requests, impulses and strengths that come out. The fixture gives a vehicle its energy and wind
// rows and links them, since the system reaches the vehicle and its energy through the wind row.
// Sources and tick memory belong to the fixture and are shared by all ticks of a test. A result
// must be read before the next tick, which unwinds that memory.
class WindTest : public VehicleSceneTest {
protected:
    WindTest() : VehicleSceneTest(4) {}
    void SetUp() override {
        VehicleSceneTest::SetUp();
        Wind().m_vehicleSystem = m_system;
    }

    WindSystem& Wind() { return m_tables->wind; }
    // A vehicle with its energy and wind rows, and a stand-in body at
    // position unless it has none.
    GameVehicleId AddWindVehicle(std::optional<TVec3<float>> position) {
        const GameVehicleId id = AddVehicle();
        GameVehicle& v = Row(id);
        v.m_energy = m_tables->energy.Allocate();
        v.m_wind = Wind().Allocate();
        WindComponent& w = *Wind().Find(v.m_wind.Get());
        w.vehicle = id;
        // Requests carry this id, which is how the tests tell whose energy a request is for.
        w.energyComponent = v.m_energy.Get();
        if (position) StandInBody(id, Mat4Translation(*position));
        return id;
    }
    // windStrength goes by the slot of the wind row, not by the vehicle's own index, which the
    // exported records use.
    u32 Slot(GameVehicleId id) { return Row(id).m_wind.Get().Index(); }
    void SetSources(std::vector<TVec4<float>> sources) {
        m_sources = std::move(sources);
        // The system gets a view and not the vector, so m_sources must stay alive and unchanged
        // until the next SetSources.
        Wind().m_windSources = ArrayView<const TVec4<float>>(m_sources.data(), u32(m_sources.size()));
    }
    WindSystem::PreTickResult Tick(double time, float dt = 0.5f) {
        // Starts each tick with an empty scope, so thousands of ticks can run in its 4096 bytes.
        m_tick.Get().Unwind();
        FrameTimeSample t;
        t.time = time;
        t.previousTime = time - dt;
        t.dt = dt;
        t.tick = 1;
        return Wind().PreTick(m_tick.Get(), t);
    }

    std::vector<TVec4<float>> m_sources;
    LocalScope<4096> m_tick;
};

struct DistanceCase {
    const char* name;
    float distance;
    float factor;  // 0: no wind
    // A nonzero x also turns correction smoothing on for the case.
    TVec3<float> visualOffset = {};
};

TEST_F(WindTest, FactorFallsFromFullAt200ToNothingAt300) {
    const DistanceCase cases[] = {
        {"close", 150.0f, 1.0f},
        {"at 200", 200.0f, 1.0f},
        {"at 250", 250.0f, 0.5f},
        {"just inside reach", 299.0f, 0.01f},
        {"at reach", 300.0f, 0.0f},
        {"beyond reach", 1000.0f, 0.0f},
        {"beyond the search start", 9500.0f, 0.0f},
        // With correction smoothing the displayed pose is measured.
        {"displayed 50 closer", 300.0f, 0.5f, {50.0f, 0.0f, 0.0f}},
    };
    // Away from the origin on all three axes, so a distance measured from the origin would give
    // wrong factors.
    const TVec3<float> at{1000.0f, 5.0f, -20.0f};
    const GameVehicleId id = AddWindVehicle(at);
    const EnergyComponentId energy = Row(id).m_energy.Get();
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The source differs from the vehicle in x alone, so the distance is exactly c.distance.
        // Between 200 and 300 the factor is (300 - distance) / 100: 250 gives 0.5 and 299 gives
        // 0.01. With the displayed pose moved 50 towards the source, 300 counts as 250.
        SetSources({{at.x + c.distance, at.y, at.z, 0.0f}});
        m_system->m_correctionSmoothing = c.visualOffset.x != 0.0f ? 0.25f : 0.0f;
        Row(id).m_visualPositionOffset = c.visualOffset;
        // The slot keeps its largest value, so the 1.0 of the first case would otherwise hide the
        // smaller factors after it.
        Wind().windStrength[Slot(id)] = 0.0f;
        const WindSystem::PreTickResult r = Tick(0.0);
        EXPECT_FLOAT_EQ(Wind().windStrength[Slot(id)], c.factor);
        if (c.factor == 0.0f) {
            EXPECT_EQ(r.requests.Size(), 0u);
            EXPECT_EQ(r.impulses.Size(), 0u);
            continue;
        }
        ASSERT_EQ(r.requests.Size(), 1u);
        ASSERT_EQ(r.impulses.Size(), 1u);
        // At time 0 only the constant gust term acts.
        const float m = 7.5f * c.factor;
        EXPECT_EQ(r.requests[0].energyComponent, energy);
        // For full wind this is 7.5 * 0.5 * 0.00015 = 0.0005625. The 0.5 equals the dt that Tick
        // passes by default.
        EXPECT_FLOAT_EQ(r.requests[0].energyAdd, m * 0.5f * 0.00015f);
        EXPECT_EQ(r.impulses[0].actor.Get(), Row(id).m_body.Get());
        const TVec4<float> impulse = r.impulses[0].impulse;
        EXPECT_EQ(impulse.x, 0.0f);
        EXPECT_EQ(impulse.y, 0.0f);
        // The push goes along z although the source lies along x: the source's position sets the
        // strength, not the direction.
        EXPECT_FLOAT_EQ(impulse.z, m);
        EXPECT_EQ(impulse.w, 0.0f);
    }
}

TEST_F(WindTest, GustsStayBetweenFiveAndTwentyTimesTheFactor) {
    const GameVehicleId id = AddWindVehicle(TVec3<float>{0.0f, 0.0f, 100.0f});
    SetSources({{0.0f, 0.0f, 350.0f, 0.0f}});  // 250 away: factor 0.5
    const double pi = std::numbers::pi;
    // sin(3t) = 1 with sin(t) = 1/2; then sin(3t) = -1 (its negative half
    // is dropped) with sin(t) = -1/2.
    const struct {
        double time;
        float gust;
    } at[] = {{0.0, 7.5f}, {pi / 6, 18.75f}, {7 * pi / 6, 6.25f}};
    // The values fit 7.5 + 10 * max(0, sin 3t) + 2.5 * sin t: at pi / 6 that is 7.5 + 10 + 1.25 =
    // 18.75, and at 7 pi / 6 it is 7.5 - 1.25 = 6.25.
    for (const auto& a : at) {
        SCOPED_TRACE(a.time);
        const WindSystem::PreTickResult r = Tick(a.time);
        ASSERT_EQ(r.impulses.Size(), 1u);
        EXPECT_NEAR(r.impulses[0].impulse.z, a.gust * 0.5f, 1e-5f);
    }
    // Covers just under 20 seconds, about three periods of sin(t). With the factor 0.5 the
    // magnitude has to stay between 2.5 and 10.
    for (int i = 0; i < 4000; ++i) {
        const double time = 0.005 * i;
        const WindSystem::PreTickResult r = Tick(time);
        ASSERT_EQ(r.impulses.Size(), 1u);
        const float m = r.impulses[0].impulse.z;
        ASSERT_GE(m, 5.0f * 0.5f) << time;
        ASSERT_LE(m, 20.0f * 0.5f) << time;
        ASSERT_FLOAT_EQ(r.requests[0].energyAdd, m * 0.5f * 0.00015f) << time;
    }
    // The slot holds the distance factor without the gusts.
    EXPECT_FLOAT_EQ(Wind().windStrength[Slot(id)], 0.5f);
}

// A vehicle without a body is measured from the origin and still paid, but
// has nothing to push: the impulses are fewer than the requests.
TEST_F(WindTest, AVehicleWithoutABodyGetsEnergyButNoImpulse) {
    const GameVehicleId bodiless = AddWindVehicle(std::nullopt);
    const GameVehicleId driven = AddWindVehicle(TVec3<float>{1000.0f, 0.0f, 0.0f});
    // Each is nearest to its own source: 250 and 220 away.
    SetSources({{0.0f, 0.0f, 250.0f, 0.0f}, {1000.0f, 0.0f, 220.0f, 0.0f}});
    const WindSystem::PreTickResult r = Tick(0.0);
    ASSERT_EQ(r.requests.Size(), 2u);
    EXPECT_EQ(r.requests[0].energyComponent, Row(bodiless).m_energy.Get());
    EXPECT_FLOAT_EQ(r.requests[0].energyAdd, 7.5f * 0.5f * 0.5f * 0.00015f);
    EXPECT_EQ(r.requests[1].energyComponent, Row(driven).m_energy.Get());
    EXPECT_FLOAT_EQ(r.requests[1].energyAdd, 7.5f * 0.8f * 0.5f * 0.00015f);
    // The one impulse belongs to the second request, so the two lists cannot be paired by index.
    ASSERT_EQ(r.impulses.Size(), 1u);
    EXPECT_EQ(r.impulses[0].actor.Get(), Row(driven).m_body.Get());
    EXPECT_FLOAT_EQ(r.impulses[0].impulse.z, 7.5f * 0.8f);
    EXPECT_FLOAT_EQ(Wind().windStrength[Slot(bodiless)], 0.5f);
    EXPECT_FLOAT_EQ(Wind().windStrength[Slot(driven)], 0.8f);
}

TEST_F(WindTest, EachSlotKeepsItsStrongestWindForTheRecords) {
    const GameVehicleId calm = AddWindVehicle(TVec3<float>{-5000.0f, 0.0f, 0.0f});
    const GameVehicleId id = AddWindVehicle(TVec3<float>{0.0f, 0.0f, 0.0f});
    // No sources: nothing at all.
    WindSystem::PreTickResult r = Tick(0.0);
    EXPECT_EQ(r.requests.Size(), 0u);
    EXPECT_EQ(r.impulses.Size(), 0u);
    EXPECT_EQ(Wind().windStrength[Slot(id)], 0.0f);

    SetSources({{0.0f, 0.0f, 200.0f, 0.0f}});
    Tick(0.0);
    // Moves the body between two ticks. The impulse follows the new factor, (300 - 280) / 100 =
    // 0.2, while the slot keeps the 1.0 from the tick before.
    Row(id).m_body->SetTransform(Mat4Translation(TVec3<float>{0.0f, 0.0f, -80.0f}));  // 280 away
    r = Tick(0.0);
    ASSERT_EQ(r.impulses.Size(), 1u);
    EXPECT_FLOAT_EQ(r.impulses[0].impulse.z, 7.5f * 0.2f);
    EXPECT_FLOAT_EQ(Wind().windStrength[Slot(id)], 1.0f);

    std::vector<VehicleData> records(m_capacity);
    // A leftover value, planted to show that the export writes zero for a vehicle without wind
    // instead of skipping its record.
    records[calm.Index()].wind = 0.75f;
    Wind().ExportVisualData(ArrayView<VehicleData>(records.data(), u32(records.size())));
    EXPECT_FLOAT_EQ(records[id.Index()].wind, 1.0f);
    EXPECT_EQ(records[calm.Index()].wind, 0.0f);
}

}  // namespace
}  // namespace tavik::test
