// Aerodynamic force requests: box drag over the cross-sections, wing lift
// and drag, and the samples that have no air direction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vehicle/physics_helper.h"
#include "support/harness.h"

namespace tavik {
namespace {

// Feeds one made-up vehicle sample to ApplyBoxDrag and ApplyWing and checks the force requests
// they append to the caller's vectors. The sample has an unrotated transform, so its local and
// world velocities are the same and the expected forces can be read along the axes. ApplyWing also
// records the wing itself, which happens even when no force results. Fresh vectors are used for
// each case because the calls append to them.
VehiclePhysicsResult Body(TVec4<float> velocity) {
    VehiclePhysicsResult b;
    b.vehicle = GameVehicleId(3);
    b.transform = Mat4({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1});
    b.velocity = b.localVelocity = Vec3FromVec4(velocity);
    b.localCenterOfMass = {0.0f, 0.2f, 0.0f};
    return b;
}

TEST(PhysicsHelperTest, BoxDragSumsToTheCrossSection) {
    const float cd[3] = {1.0f, 0.0f, 0.0f}, size[3] = {4.0f, 1.5f, 2.0f};
    std::vector<VehicleForce> forces;
    PhysicsHelper::ApplyBoxDrag(Body({10.0f, 0, 0, 0}), cd, {0, 0, 0, 1}, size, &forces);
    ASSERT_EQ(forces.size(), 27u);
    float sum = 0.0f;
    for (const VehicleForce& f : forces) {
        EXPECT_EQ(f.kind, 6u);
        EXPECT_EQ(f.vehicle.Value(), 3);
        sum += f.force.x;
        EXPECT_EQ(f.force.y, 0.0f);
    }
    // The flow runs along x, so the area facing it is 1.5 · 2 = 3, and 0.15 · 3 · 10² = 45 against
    // the motion. The total is checked because the force is spread over the 27 requests.
    EXPECT_NEAR(sum, -0.15f * 1.5f * 2.0f * 100.0f, 1e-3f);
}

TEST(PhysicsHelperTest, NoAirDirectionGivesNoForce) {
    const float cd[3] = {1.0f, 1.0f, 1.0f}, size[3] = {4.0f, 1.5f, 2.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neither a zero nor a NaN velocity can be normalised into an air direction, so both have to
    // end before any force is requested.
    for (const TVec4<float> v : {TVec4<float>{0, 0, 0, 0}, TVec4<float>{nan, 0, 0, 0}}) {
        std::vector<VehicleForce> forces;
        std::vector<VehicleWing> wings;
        PhysicsHelper::ApplyBoxDrag(Body(v), cd, {0, 0, 0, 1}, size, &forces);
        PhysicsHelper::ApplyWing(Body(v), 1.0f, 1.0f, 0.1f, {0, 1, -2, 1}, 1.5f, 0.3f, {0, 1, 0}, {0, 0, 1}, 1.0f,
                                 300.0f, &forces, &wings);
        EXPECT_TRUE(forces.empty());
        // The wing is still recorded, so whoever reads the list finds it even when the vehicle
        // stands still.
        EXPECT_EQ(wings.size(), 1u);
    }
    // A NaN input keeps the wing at rest instead of poisoning its vectors.
    std::vector<VehicleForce> forces;
    std::vector<VehicleWing> wings;
    // Counts the assertions raised while it is in scope. The NaN angle must be reported exactly
    // once.
    test::ExpectAssertions asserts;
    PhysicsHelper::ApplyWing(Body({0, 0, 20, 0}), 1.0f, 1.0f, nan, {0, 1, -2, 1}, 1.5f, 0.3f, {0, 1, 0}, {0, 0, 1},
                             1.0f, 300.0f, &forces, &wings);
    ASSERT_EQ(wings.size(), 1u);
    EXPECT_EQ(wings[0].normal.y, 1.0f);
    EXPECT_EQ(asserts.Count(), 1);
    // One NaN or infinite component makes the sum non-finite, so a single test covers all three.
    for (const VehicleForce& f : forces) EXPECT_TRUE(std::isfinite(f.force.x + f.force.y + f.force.z));
}

// A chord along the normal leaves no span axis: no lift and no NaN, the
// drag samples still counted, the wing recorded unturned.
TEST(PhysicsHelperTest, ChordAlongTheNormalGivesNoLiftAndFiniteDrag) {
    std::vector<VehicleForce> forces;
    std::vector<VehicleWing> wings;
    // Normal and chord are the same vector here, so their cross product is zero and normalising it
    // would produce NaN.
    PhysicsHelper::ApplyWing(Body({0, 0, 20, 0}), 1.0f, 1.0f, 0.3f, {0, 1, -2, 1}, 1.5f, 0.3f, {0, 1, 0}, {0, 1, 0},
                             1.0f, 300.0f, &forces, &wings);
    ASSERT_EQ(wings.size(), 1u);
    EXPECT_EQ(wings[0].normal.y, 1.0f);
    EXPECT_EQ(wings[0].chordDirection.y, 1.0f);
    ASSERT_FALSE(forces.empty());
    for (const VehicleForce& f : forces) {
        EXPECT_TRUE(std::isfinite(f.force.x + f.force.y + f.force.z));
        if (f.kind == VehicleForce::kLift) {
            // A sum of squares is zero only when both components are, so no lift may appear across
            // the flow, which runs along z.
            EXPECT_EQ(f.force.x * f.force.x + f.force.y * f.force.y, 0.0f);
        }
    }
}

TEST(PhysicsHelperTest, WingLiftByAngleAndSpeedLimit) {
    // The chord along the flow (x = 0) and broadside (x = 1): no lift.
    const struct {
        float input;
        bool lifts;
    } cases[] = {{0.0f, false}, {1.5707964f, false}, {0.2f, true}};
    for (const auto& c : cases) {
        std::vector<VehicleForce> forces;
        std::vector<VehicleWing> wings;
        PhysicsHelper::ApplyWing(Body({0, 0, 20, 0}), 1.0f, 0.5f, c.input, {0, 1, -2, 1}, 1.5f, 0.3f, {0, 1, 0},
                                 {0, 0, 1}, 1.0f, 300.0f, &forces, &wings);
        ASSERT_EQ(forces.size(), 10u);
        EXPECT_EQ(forces[0].kind, 7u);
        // The check runs both ways: the first two angles must stay below the threshold, and 0.2
        // must exceed it.
        EXPECT_EQ(std::fabs(forces[0].force.y) > 1e-3f, c.lifts) << c.input;
    }
    // Above the limit the lift is that of the limit speed.
    std::vector<VehicleForce> slow, fast;
    std::vector<VehicleWing> wings;
    // The limit of 72 is in km/h and equals 20 m/s, so this wing flies exactly at it and the next
    // one at twice the speed.
    PhysicsHelper::ApplyWing(Body({0, 0, 20, 0}), 1.0f, 0.5f, 0.2f, {0, 1, -2, 1}, 1.5f, 0.3f, {0, 1, 0}, {0, 0, 1},
                             1.0f, 72.0f, &slow, &wings);
    PhysicsHelper::ApplyWing(Body({0, 0, 40, 0}), 1.0f, 0.5f, 0.2f, {0, 1, -2, 1}, 1.5f, 0.3f, {0, 1, 0}, {0, 0, 1},
                             1.0f, 72.0f, &fast, &wings);
    EXPECT_NEAR(fast[0].force.y, slow[0].force.y, 1e-3f);
    // Drag is not limited and grows with the square of the speed, so doubling it gives about four
    // times the force. The factor 3.9 leaves room for rounding.
    EXPECT_GT(std::fabs(fast[1].force.z), std::fabs(slow[1].force.z) * 3.9f);
}

}  // namespace
}  // namespace tavik
