// The traffic driver records: a new driver's starting state and the record
// list's growth beyond the vehicle table.
#include "app/tutorial/traffic_fixture.h"

namespace tavik {
namespace {

class TrafficRecordsTest : public test::TrafficTest {};

TEST_F(TrafficRecordsTest, NewDriversStartFreshAndTheListDoublesWhenFull) {
    TrafficAi ai(*m_vehicles, m_triggers);
    EXPECT_EQ(ai.m_vehicleState.capacity(), m_vehicles->Capacity());
    EXPECT_EQ(ai.m_nextToThink, nullptr);

    const GameVehicleId id = GameVehicleId::FromIndex(2);
    const TrafficAiState& d = ai.AddDriver(id, 40.0f);
    EXPECT_EQ(d.vehicleId, id);
    EXPECT_EQ(d.speedLimit, 40.0f);
    EXPECT_EQ(d.numLookAhead, 0u);
    EXPECT_EQ(d.queuePosition, 0u);
    EXPECT_EQ(d.thought, Driving);
    EXPECT_EQ(d.course.Length(), 0u);
    for (const TrafficAiState::Waypoint& w : d.lookAhead) {
        ASSERT_EQ(w.speed, -1.0f);
        ASSERT_EQ(w.distance, -1.0f);
        ASSERT_EQ(w.checkCheckpoint, -1);
        ASSERT_EQ(w.lane, RoadLaneId());
        ASSERT_EQ(w.roundabout, nullptr);
    }

    // Past the table's capacity the records move to a block twice the size.
    ai.m_nextToThink = &ai.m_vehicleState[0];
    for (u32 i = 1; i <= m_vehicles->Capacity(); ++i) ai.AddDriver(GameVehicleId::FromIndex(i), 40.0f);
    EXPECT_EQ(ai.m_vehicleState.capacity(), 2 * m_vehicles->Capacity());
    EXPECT_EQ(ai.m_nextToThink, &ai.m_vehicleState[0]);  // the same driver, in the new block
    EXPECT_EQ(ai.m_vehicleState[0].vehicleId, id);
    EXPECT_STREQ(TrafficThoughtName(WaitForGap), "Wait For Gap");
    EXPECT_STREQ(TrafficAiState::AvoidKindName(TrafficAiState::QueueFollow), "QueueFollow");
}

}  // namespace
}  // namespace tavik
