// The engine upgrade on a real physics vehicle: each level scales the
// configuration's own torque curve through the deferred changes, so levels
// never compound.
#include <gtest/gtest.h>

#include "app/vehicle/vd_vehicle_fixture.h"
#include "gameplay/upgrades_system.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

class UpgradesEngineTest : public test::VdVehicleTest {
protected:
    void SetUp() override {
        VdVehicleTest::SetUp();
        Scope& scope = m_scope.Get();
        m_vehicles = scope.New<GameVehicleSystem>(scope, 2, nullptr, nullptr, false);
        m_upgrades = scope.New<UpgradesSystem>(scope, 2);
        m_upgrades->m_torqueMultipliers = {1.0f, 1.5f, 2.0f, 3.0f};
        m_physics = Vehicle();
        Drain();
        m_basePeak = m_physics->car->GetPeakTorque();
        m_id = m_vehicles->CreateVehicle(scope);
        m_vehicles->Find(m_id)->m_physicsVehicle = m_physics;
    }
    void TearDown() override {
        m_vehicles->Find(m_id)->m_physicsVehicle = nullptr;
        VdVehicleTest::TearDown();
    }

    GameVehicleSystem* m_vehicles = nullptr;
    UpgradesSystem* m_upgrades = nullptr;
    VdVehicle* m_physics = nullptr;
    GameVehicleId m_id;
    float m_basePeak = 0.0f;
};

TEST_F(UpgradesEngineTest, EachLevelScalesTheConfiguredCurve) {
    ASSERT_GT(m_basePeak, 0.0f);
    UpgradableComponents links;
    links.vehicle = m_id;
    UpgradeTargetSystems targets;
    targets.vehicles = m_vehicles;
    const UpgradesComponentId row = m_upgrades->Allocate(nullptr, targets, links);
    m_upgrades->Find(row)->installedUpgrades[2].type = AbilityConfig::VehicleEngine;
    struct Step {
        u32 level;
        float multiplier;
    };
    for (const Step s : {Step{1, 1.5f}, Step{3, 3.0f}, Step{2, 2.0f}, Step{0, 1.0f}}) {
        SCOPED_TRACE(s.level);
        m_upgrades->SetAllUpgradeLevels(s.level, targets);
        // Queued for the physics side, not applied at once.
        Drain();
        EXPECT_FLOAT_EQ(m_physics->car->GetPeakTorque(), m_basePeak * s.multiplier);
    }
    // A vehicle without a physics vehicle takes the level and nothing else.
    m_vehicles->Find(m_id)->m_physicsVehicle = nullptr;
    m_upgrades->SetAllUpgradeLevels(3, targets);
    Drain();
    EXPECT_FLOAT_EQ(m_physics->car->GetPeakTorque(), m_basePeak);
    m_vehicles->Find(m_id)->m_physicsVehicle = m_physics;
}

}  // namespace
}  // namespace tavik
