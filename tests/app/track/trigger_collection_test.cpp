// Which trigger an actor is in: list order decides between overlapping
// triggers, and a copied collection answers like the original.
#include "app/tutorial/traffic_fixture.h"

namespace tavik {
namespace {

class TriggerCollectionTest : public test::TrafficTest {};

TEST_F(TriggerCollectionTest, FirstAppendedTriggerHoldingTheActorIsNamed) {
    const RoadLaneId first = AddLane("first", {0, 0, 0});
    const RoadLaneId second = AddLane("second", {0, 0, 4});  // overlaps first
    const GameVehicleId car = AddCar({0, 0, 3});
    const GameVehicleId outside = AddCar({0, 0, 50});
    const PhysicsActor* body = Vehicle(car).m_body.Get();

    EXPECT_EQ(TriggerCollection().FindTriggerOfActor(body), nullptr);  // no triggers at all
    EXPECT_EQ(m_triggers.FindTriggerOfActor(body), nullptr);

    // Entered the later trigger first: list order still wins.
    Inside(car, second);
    Inside(car, first);
    Inside(outside, second);
    EXPECT_STREQ(m_triggers.FindTriggerOfActor(body), "first");
    EXPECT_STREQ(m_triggers.FindTriggerOfActor(Vehicle(outside).m_body.Get()), "second");
    EXPECT_EQ(m_triggers.FindTriggerOfActor(Vehicle(AddCar({0, 0, 90})).m_body.Get()), nullptr);

    const TriggerCollection copy(m_triggers);
    ASSERT_EQ(copy.Count(), m_triggers.Count());
    EXPECT_STREQ(copy.FindTriggerOfActor(body), "first");
    EXPECT_EQ(copy.Triggers()[1].trigger, m_triggers.Triggers()[1].trigger);
    m_triggers.Build();  // nothing it computes is read
    EXPECT_STREQ(m_triggers.FindTriggerOfActor(body), "first");
}

}  // namespace
}  // namespace tavik
