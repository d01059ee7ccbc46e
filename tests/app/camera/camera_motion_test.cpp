// What every motion shares: the timed blend step, the reset request of a new
// vehicle, the default vehicle at the origin, and the small helpers.
#include <gtest/gtest.h>

#include "app/camera/camera_fixture.h"
#include "camera/motion_hardpoint.h"

namespace tavik::test {
namespace {

// Counts its updates and activations.
class CountingMotion : public camera::VehicleMotion {
public:
    CountingMotion() : VehicleMotion("Counting", GameVehicleId()) {}
    // Only updates that pass BeginUpdate are counted, so the tests can tell a skipped update from
    // one that ran.
    void Update(float, const camera::UpdateContext& context, const CameraConfig& config) override {
        if (!BeginUpdate(context, config)) return;
        ++updates;
    }
    void Activate(const camera::UpdateContext&, const CameraConfig&) override { ++activations; }
    int updates = 0;
    int activations = 0;
};

TEST(CameraMotion, StepAdvancesTheBlendBySmoothstep) {
    struct Case {
        float from, to, time, duration, dt;
        float weight;  // after the step
        float time_after;
    };
    // Second case by hand: time goes 0 to 1 of 4, so t = 0.25 and 3t² - 2t³ = 0.1875 - 0.03125 =
    // 0.15625. In the third, 1.5 + 1 passes the duration, so the time stops at 2 and the weight
    // lands exactly on its end value.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 2.0f, 1.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.0f, 4.0f, 1.0f, 0.15625f, 1.0f},
        {1.0f, 0.0f, 1.5f, 2.0f, 1.0f, 0.0f, 2.0f},  // clamped at the end
        {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.3f, 0.0f},  // no blend: the weight stays
        {0.0f, 1.0f, 2.0f, 2.0f, 1.0f, 0.3f, 2.0f},  // a finished blend: the weight stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        CountingMotion m;
        m.m_blendFrom = c.from, m.m_blendTo = c.to, m.m_blendTime = c.time, m.m_blendDuration = c.duration;
        // 0.3 is a weight no running blend in the table produces, so finding it afterwards proves
        // that Step left the weight alone.
        m.m_weight = 0.3f;
        m.m_active = false;
        m.Step(c.dt, {}, {});
        EXPECT_NEAR(m.m_weight, c.weight, 1e-6f);
        EXPECT_EQ(m.m_blendTime, c.time_after);
        EXPECT_TRUE(m.m_active);
    }
}

TEST(CameraMotion, OnlyANewVehicleRequestsAReset) {
    CountingMotion m;
    m.Update(0.1f, {}, {});
    EXPECT_EQ(m.updates, 0);  // no vehicle: nothing runs

    m.SetTarget(GameVehicleId(2), nullptr);
    EXPECT_TRUE(m.m_reset);
    // The pending request turns this update into exactly one activation and is used up by it.
    m.Update(0.1f, {}, {});
    EXPECT_EQ(m.activations, 1);
    EXPECT_FALSE(m.m_active);
    EXPECT_FALSE(m.m_reset);

    // Neither the vehicle already followed nor an invalid id raises the request, and the invalid
    // id does not replace the target either.
    m.SetTarget(GameVehicleId(2), nullptr);
    m.SetTarget(GameVehicleId(), nullptr);
    EXPECT_FALSE(m.m_reset);
    EXPECT_EQ(m.GetTarget(), GameVehicleId(2));
    m.SetTarget(GameVehicleId(3), nullptr);
    EXPECT_TRUE(m.m_reset);
}

TEST(CameraMotion, SmoothstepWithEqualEndsIsTheStep) {
    struct Case {
        float a, b, x, y;
    };
    // The ends may be given in falling order: for {2, 0} and x = 1.5, t = (1.5 - 2) / (0 - 2) =
    // 0.25. With equal ends that division would have a zero divisor, so the result is 0 below the
    // edge and 1 from the edge on.
    const Case cases[] = {{0, 2, 1, 0.5f}, {0, 2, -1, 0}, {0, 2, 5, 1}, {2, 0, 1.5f, 0.15625f},
                          {1, 1, 0.5f, 0}, {1, 1, 1, 1},  {1, 1, 2, 1}};
    for (const Case& c : cases) EXPECT_NEAR(camera::Smoothstep(c.a, c.b, c.x), c.y, 1e-6f) << c.a << " " << c.x;
}

TEST(CameraMotion, ASpringStepsLikeTheFourComponentOne) {
    camera::Spring1 one;
    Spring4 four;
    one.SetStiffness(20.0f);
    camera::SetCriticalStiffness(four, 20.0f);
    one.m_target = 3.0f;
    four.m_target = {3.0f, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        one.Update(0.05f);
        four.Update(0.05f);
    }
    EXPECT_NEAR(one.m_position, four.m_position.x, 1e-5f);
    // Critical damping is twice the root of the stiffness, here about 8.94.
    EXPECT_NEAR(one.m_damping, 2.0f * std::sqrt(20.0f), 1e-5f);
}

class MotionVehicleTest : public CameraRig {};

TEST_F(MotionVehicleTest, AMissingVehicleStandsAtTheOrigin) {
    Place({100, 0, 100});
    VehiclePhysicsResult out;
    EXPECT_TRUE(camera::ReadVehicle(m_context, m_car, out));
    EXPECT_EQ(out.transform[3].x, 100.0f);

    // The result still holds the car's x of 100, so the checks below show that a failed read
    // overwrites it with the identity transform.
    const GameVehicleId missing(3);
    EXPECT_FALSE(camera::ReadVehicle(m_context, missing, out));
    ExpectNearVec(out.transform[3], {0, 0, 0, 1});
    EXPECT_EQ(out.transform[2].z, 1.0f);

    // With the vehicle at the origin and unrotated, the eye must equal the bonnet offset itself.
    camera::motion::Hardpoint bonnet(missing, camera::motion::kBonnetOffset, 1);
    bonnet.m_weight = 1.0f;
    bonnet.Update(0.1f, m_context, m_config);
    ExpectNearVec(bonnet.m_position, {0, 0.9f, 1.0f, 1});
}

}  // namespace
}  // namespace tavik::test
