// The headless race fixture: what the vehicle system reports of the results
// the tests write.
#include "app/gameplay/race_fixture.h"

namespace tavik {
namespace {

using test::RaceTest;

TEST_F(RaceTest, ResultsAreThoseTheTestSets) {
    const GameVehicleId a = AddVehicle(0);
    const GameVehicleId b = AddVehicle(1);
    SetForwardSpeed(a, 10.0f);
    ClearPhysics(b);

    // A result is handed out only while it is valid and the vehicle's visual is active; otherwise
    // the pointer is null.
    const VehiclePhysicsResult* r = m_vehicles->GetPhysicsResult(a);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->localVelocity.z, 10.0f);
    // The speed is in km/h: 10 m/s times 3.6.
    EXPECT_FLOAT_EQ(r->speed, 36.0f);
    EXPECT_EQ(m_vehicles->GetPhysicsResult(b), nullptr);
    Vehicle(a).m_activeVisual = false;
    EXPECT_EQ(m_vehicles->GetPhysicsResult(a), nullptr);

    // Checked on the second vehicle, so that a link to the first vehicle's rows would not pass.
    EXPECT_EQ(Booster(b).energyComponent, Vehicle(b).m_energy.Get());
    EXPECT_EQ(Booster(b).fusionComponent, Vehicle(b).m_fusion.Get());
    EXPECT_EQ(Fusion(b).plasmaComponent, Vehicle(b).m_plasma.Get());
    EXPECT_EQ(Kers(b).energyComponent, Vehicle(b).m_energy.Get());
    EXPECT_EQ(Checkpoint(b).controllerId, 1);
}

}  // namespace
}  // namespace tavik
