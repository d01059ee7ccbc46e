// The physics read-out's skip flag, which the traffic's damped start sets:
// the next read-out keeps the two wheel-skid means and clears the flag.
#include "app/vehicle/vd_vehicle_fixture.h"

namespace tavik {
namespace {

class ReadoutSkipTest : public test::VdVehicleTest {};

TEST_F(ReadoutSkipTest, OneReadOutKeepsTheMeansThenTheyAreComputedAgain) {
    Ground();
    VdVehicle* v = Vehicle();
    Step(kSettle);
    v->meanSkidLong = 0.5f;
    v->meanSkidLat = 0.25f;
    v->skipMeanSkid = true;
    Step(1);
    EXPECT_FALSE(v->skipMeanSkid);
    EXPECT_EQ(v->meanSkidLong, 0.5f);
    EXPECT_EQ(v->meanSkidLat, 0.25f);
    Step(1);
    EXPECT_NE(v->meanSkidLong, 0.5f);  // a car at rest skids far less
    EXPECT_NE(v->meanSkidLat, 0.25f);
}

}  // namespace
}  // namespace tavik
