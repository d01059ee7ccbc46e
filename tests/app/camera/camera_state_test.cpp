// Merging the motions' poses: contributor order, the heading wrap that keeps
// a blend between opposite views swinging one way, the headset's fade
// through black, the default pose, and the airborne ray of a glider.
#include <gtest/gtest.h>

#include <cmath>

#include "app/camera/camera_fixture.h"
#include "camera/camera_state.h"

namespace tavik::test {
namespace {

// A motion whose pose the test sets.
class PosedMotion : public camera::Motion {
public:
    PosedMotion() : Motion("Posed") {}
    void Update(float, const camera::UpdateContext&, const CameraConfig&) override {}
    void SetTarget(GameVehicleId, CameraTarget*) override {}
    GameVehicleId GetTarget() const override { return {}; }

    void Pose(const TVec4<float>& eye, const TVec4<float>& target, float weight, float fov = 70.0f) {
        m_position = eye;
        m_target = target;
        m_up = {0.0f, 1.0f, 0.0f, 0.0f};
        m_weight = weight;
        m_fov = fov;
    }
};

class BlendTest : public ::testing::Test {
protected:
    BlendTest() { m_info.m_referenceAxis = {0.0f, 0.0f, 1.0f, 0.0f}; }
    camera::State Blend() {
        camera::State s;
        camera::BlendStates(s, ArrayView<camera::Motion* const>(m_list, 4), m_info);
        return s;
    }
    PosedMotion m_motions[4];
    camera::Motion* m_list[4] = {&m_motions[0], &m_motions[1], nullptr, &m_motions[3]};
    camera::BlendInfo m_info;
};

TEST_F(BlendTest, WithoutWeightTheBlendIsTheDefaultPose) {
    m_motions[0].Pose({1, 2, 3, 1}, {4, 5, 6, 1}, 0.0f);
    const camera::State s = Blend();
    ExpectNearVec(s.m_position, {0, 0, 0, 1});
    ExpectNearVec(s.m_target, {0, 0, 10, 1});
    EXPECT_EQ(s.m_fov, 70.0f);
    EXPECT_EQ(s.m_near, 1.0f);
    EXPECT_EQ(s.m_far, 100.0f);
    EXPECT_EQ(s.m_viewIndex, camera::kNoCameraPoint);
    EXPECT_TRUE(s.m_active);
    EXPECT_FALSE(s.m_collide);
}

TEST_F(BlendTest, OneViewComesBackAsItIs) {
    m_motions[1].Pose({3, 2, -5, 1}, {0, 1, 0, 1}, 0.4f, 55.0f);
    m_motions[1].m_viewIndex = 1;
    m_motions[1].m_onCameraPoint = true;
    const camera::State s = Blend();
    ExpectNearVec(s.m_position, {3, 2, -5, 1});
    ExpectNearVec(s.m_target, {0, 1, 0, 1});
    EXPECT_NEAR(s.m_fov, 55.0f, 1e-4f);
    EXPECT_EQ(s.m_viewIndex, 1);
    EXPECT_TRUE(s.m_onCameraPoint);
    EXPECT_TRUE(s.m_collide);
}

TEST_F(BlendTest, TheActiveModeLeadsAndTheRestFollowByFallingWeight) {
    struct Case {
        float weights[4];
        s32 active;
        camera::Motion* order[4];
    };
    camera::Motion* a = &m_motions[0];
    camera::Motion* b = &m_motions[1];
    camera::Motion* d = &m_motions[3];
    const Case cases[] = {
        {{0.2f, 0.3f, 0, 0.5f}, 3, {d, a, b}},  // b and d outweigh a but only after the first entry
        {{0.2f, 0.3f, 0, 0.5f}, 9, {a, d, b}},
        {{0.0f, 0.3f, 0, 0.5f}, 1, {b, d}},
        {{0.0f, 0.0f, 0, 0.5f}, 0, {d}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        for (u32 i = 0; i < 4; ++i) m_motions[i].m_weight = c.weights[i];
        camera::Motion* out[16] = {};
        const u32 n = camera::BlendContributors(ArrayView<camera::Motion* const>(m_list, 4), c.active, out, 16);
        u32 expected = 0;
        while (expected < 4 && c.order[expected]) ++expected;
        ASSERT_EQ(n, expected);
        for (u32 i = 0; i < n; ++i) EXPECT_EQ(out[i], c.order[i]) << i;
    }
}

// Views on either side of the car (eye at +x and at -x), the second one's
// eye wobbling across the line behind the car: once decided, the blend keeps
// swinging round the same side; a new active mode decides afresh.
TEST_F(BlendTest, OppositeViewsSwingOneWayOnceDecided) {
    // The eye's z halfway; every step between has the same side.
    auto sweep = [&](float firstWobble) {
        float side = 0.0f, early = 0.0f;
        for (int k = 1; k < 10; ++k) {
            const float w = float(k) / 10.0f;
            const float wobble = (k % 2 == 1) ? firstWobble : -firstWobble;
            m_motions[0].Pose({10, 0, 0, 1}, {0, 0, 0, 1}, 1.0f - w);
            m_motions[1].Pose({-10, 0, wobble, 1}, {0, 0, 0, 1}, w);
            const camera::State s = Blend();
            EXPECT_NEAR(Length(Vec4Sub(s.m_position, s.m_target)), 10.0f, 0.05f);
            if (k == 2) early = s.m_position.z;
            if (k == 5) side = s.m_position.z;
            if (k > 2 && k < 9) {
                EXPECT_GT(s.m_position.z * early, 0.0f) << k;
            }
        }
        return side;
    };
    m_info.SetActiveMode(0);
    const float first = sweep(0.2f);
    EXPECT_TRUE(m_info.m_wrapDecided);
    EXPECT_GT(first, 5.0f);

    // The same mode keeps its decision even when the wobble starts the other way.
    const float kept = sweep(-0.2f);
    EXPECT_GT(kept, 5.0f);

    m_info.SetActiveMode(1);
    EXPECT_FALSE(m_info.m_wrapDecided);
    m_info.SetActiveMode(0);
    const float fresh = sweep(-0.2f);
    EXPECT_LT(fresh, -5.0f);
}

TEST(BlendStates, BlackoutAndEdgeFadeAreWeightedMeans) {
    PosedMotion a, b;
    a.Pose({1, 0, 0, 1}, {}, 0.25f);
    b.Pose({2, 0, 0, 1}, {}, 0.75f);
    a.m_blackout = 1.0f, b.m_blackout = 0.0f;
    a.m_edgeFade = 0.0f, b.m_edgeFade = 1.0f;
    camera::Motion* list[2] = {&a, &b};
    camera::BlendInfo info;
    camera::State s;
    camera::BlendStates(s, ArrayView<camera::Motion* const>(list, 2), info);
    EXPECT_NEAR(s.m_blackout, 0.25f, 1e-6f);
    EXPECT_NEAR(s.m_edgeFade, 0.75f, 1e-6f);
}

TEST(DominantState, InAHeadsetAModeChangeIsBlackWhereTheWeightsCross) {
    struct Case {
        float from, to;
        float blackout;
        int winner;
    };
    const Case cases[] = {{1.0f, 0.0f, 1.0f, 0},
                          {0.75f, 0.25f, 0.25f, 0},
                          {0.5f, 0.5f, 0.0f, 1},
                          {0.25f, 0.75f, 0.25f, 1},
                          {0.0f, 0.0f, 0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        PosedMotion a, b;
        a.Pose({1, 0, 0, 1}, {}, c.from);
        b.Pose({2, 0, 0, 1}, {}, c.to);
        camera::Motion* list[2] = {&a, &b};
        camera::State s;
        camera::DominantState(s, ArrayView<camera::Motion* const>(list, 2));
        EXPECT_NEAR(s.m_blackout, c.blackout, 1e-6f);
        EXPECT_EQ(s.m_position.x, float(c.winner + 1));
        EXPECT_EQ(s.m_weight, 1.0f);
    }
}

class AirborneTest : public CameraRig {};

TEST_F(AirborneTest, OnlyAGliderWithNothingStaticBelowIsAirborne) {
    MakePhysics();
    AddBox({0, -0.5f, 0}, {2, 0.5f, 2}, false);   // ground under x = 0
    AddBox({20, -0.5f, 0}, {2, 0.5f, 2}, true);   // a body under x = 20
    AddBox({40, -7.0f, 0}, {2, 0.5f, 2}, false);  // ground too far below x = 40
    struct Case {
        float x;
        bool glider, airmode;
        bool airborne;
    };
    const Case cases[] = {
        {0, false, false, false}, {10, true, false, false}, {0, true, true, false},
        {10, true, true, true},   {20, true, true, true},   {40, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Place({c.x, 1.0f, 0});
        if (c.glider) Glide(c.airmode);
        EXPECT_EQ(camera::IsTargetAirborne(m_context, m_car), c.airborne);
    }
    EXPECT_FALSE(camera::IsTargetAirborne(m_context, GameVehicleId()));
}

}  // namespace
}  // namespace tavik::test
