// Held in air: the turn by the player's axes in the car's own frame, the
// ghost's tint and wheel points, and holding without a ghost.
#include <gtest/gtest.h>

#include <cmath>

#include "app/tutorial/lesson_fixture.h"
#include "app/vehicle/vehicle_model_rig.h"
#include "gx/gx_fixture.h"
#include "vehicle/vehicle_config.h"
#include "gameplay/vehicle_data.h"
#include "support/harness.h"
#include "gameplay/heldinair.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik::test {
namespace {

// Drives a held car through Start, UpdateInput, Export and Stop and compares the resulting poses
// with matrices worked out here. Start gives the held pose and the ghost pose the same value;
// input then turns only the held one, while Export writes out the ghost's. The last test adds a
// streaming pool to see that the groups taken by Start are given back. Poses keep their position
// in row 3, and matrices are compared to within 1e-5 per element.
void ExpectNearMat(const Mat4& a, const Mat4& b, const char* what) {
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_NEAR(a[r].x, b[r].x, 1e-5f) << what << " row " << r;
        EXPECT_NEAR(a[r].y, b[r].y, 1e-5f) << what << " row " << r;
        EXPECT_NEAR(a[r].z, b[r].z, 1e-5f) << what << " row " << r;
        EXPECT_NEAR(a[r].w, b[r].w, 1e-5f) << what << " row " << r;
    }
}

// A car yawed 90 degrees about the world y axis, at (1, 2, 3).
Mat4 YawedCar() {
    Mat4 m = Mat4RotationY(1.5707964f);
    m[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    return m;
}

// The start pose is already yawed, so a yaw about the world's axis would give the same rotation as
// one about the car's. Pitch and roll are the cases that tell the two frames apart.
TEST(HeldInAir, AxesTurnTheCarInItsOwnFrame) {
    struct Case {
        const char* what;
        TVec3<float> rates;
        float steerV, steer, auxH;
        Mat4 turn;  // applied on the car's side: turn · H
    };
    const float dt = 0.1f;
    // Each turning case comes to 0.1 radians, as axis times rate times dt: 2 * 0.5 * 0.1 when the
    // rate is scaled, 1 * 1 * 0.1 otherwise.
    const float c = std::cos(dt), s = std::sin(dt);
    const Case cases[] = {
        {"no input", {1, 1, 1}, 0, 0, 0, Mat4Identity()},
        {"steer 1 with rate 1 yaws by -dt", {0, 1, 0}, 0, 1, 0, {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}},
        {"pitch", {1, 0, 0}, 1, 0, 0, {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}},
        {"roll", {0, 0, 1}, 0, 0, 1, {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"rates scale", {0, 0.5f, 0}, 0, 2, 0, {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& k : cases) {
        HeldInAir held;
        GameplayData gameplay;
        held.Start(YawedCar(), Mat4Identity(), gameplay, GameVehicleId(), k.rates);
        VehicleUserInput input{};
        input.steer_v.value = k.steerV;
        input.steer.value = k.steer;
        input.aux_h.value = k.auxH;
        held.UpdateInput(LessonTime(1.0, dt), input);
        ExpectNearMat(held.GetHeldPose(), MulMat4(YawedCar(), k.turn), k.what);
        EXPECT_NEAR(held.GetHeldPose()[3].x, 1.0f, 1e-6f) << "turns about the car's own position";
        ExpectNearMat(held.m_ghostPose, YawedCar(), "the ghost stays");
    }

    // Not holding: nothing turns.
    HeldInAir idle;
    // The pose is set directly because Start would begin the hold. With rates and steering
    // nonzero, only the missing hold can keep the car still.
    idle.m_heldPose = YawedCar();
    idle.m_rates = {1, 1, 1};
    VehicleUserInput input{};
    input.steer.value = 1.0f;
    idle.UpdateInput(LessonTime(1.0, dt), input);
    ExpectNearMat(idle.GetHeldPose(), YawedCar(), "idle");
}

TEST(HeldInAir, TheGhostTintsGreenWhenTheTargetIsReached) {
    LessonScope scope;
    HeldInAir held;
    held.m_ghostModel = scope.Get().New<GameVehicleModel>(scope.Get(), false);
    // Matches neither expected tint, so both checks need ApplyGhostTint to write.
    held.m_ghostModel->m_tint = {0.5f, 0.5f, 0.5f, 0.5f};
    held.ApplyGhostTint();
    const TVec4<float>& t = held.m_ghostModel->m_tint;
    EXPECT_TRUE(t.x == 1 && t.y == 1 && t.z == 1 && t.w == 1);
    held.m_targetReached = true;
    held.ApplyGhostTint();
    EXPECT_TRUE(t.x == 0 && t.y == 1 && t.z == 0 && t.w == 1);
}

TEST(HeldInAir, TheLessonRecordCarriesTheGhostPoseAndItsWheelPoints) {
    VehicleConfig config;
    config.axles[0].tyreRadius = 0.3f;
    config.axles[1].tyreRadius = 0.4f;
    const TVec4<float> tops[4] = {{-1, 0.5f, 2, 0}, {1, 0.5f, 2, 0}, {-1, 0.6f, -2, 0}, {1, 0.6f, -2, 0}};
    for (u32 j = 0; j < 4; ++j) config.wheelTopPositions[j] = tops[j];
    HeldInAir held;
    held.m_vehicleConfig = &config;
    GameplayData gameplay;
    held.Start(YawedCar(), Mat4Identity(), gameplay, GameVehicleId(), {0, 1, 0});
    VehicleUserInput input{};
    input.steer.value = 1.0f;
    held.UpdateInput(LessonTime(1.0, 0.5f), input);  // the held pose moves, the ghost does not

    VehicleData record;
    held.Export(record);
    EXPECT_TRUE(record.heldInAir);
    ExpectNearMat(record.bodyTransform, YawedCar(), "body");
    for (u32 j = 0; j < 4; ++j) {
        const float a = j % 2 == 0 ? 0.3f : 0.4f;  // per the wheel's parity
        // The w of 1 brings in the car's translation, which the stored tops with w 0 would leave
        // out. Wheel 0 has local y 0.5 - 0.3 = 0.2 and ends at world y 2.2, since the yaw leaves y
        // alone.
        const TVec4<float> p = TransformVec4(YawedCar(), {tops[j].x, tops[j].y - a, tops[j].z, 1.0f});
        Mat4 expected = YawedCar();
        expected[3] = p;
        ExpectNearMat(record.wheelTransforms[j], expected, "wheel");
    }

    held.Stop(gameplay, GameVehicleId());
    VehicleData released;
    // A known value, so that a write by Export after Stop would show.
    released.bodyTransform = Mat4Identity();
    held.Export(released);
    EXPECT_FALSE(released.heldInAir);
    ExpectNearMat(released.bodyTransform, Mat4Identity(), "untouched while released");
}

TEST(HeldInAir, AStartWhileHoldingLetsGoFirst) {
    HeldInAir held;
    GameplayData gameplay;
    ExpectAssertions expect;
    held.Start(YawedCar(), Mat4Identity(), gameplay, GameVehicleId(), {1, 1, 1});
    // Swaps the two poses, so a target or held pose left over from the first start would fail the
    // checks below.
    held.Start(Mat4Identity(), YawedCar(), gameplay, GameVehicleId(), {0, 0, 0});
    EXPECT_TRUE(held.IsActive());
    ExpectNearMat(held.m_targetPose, YawedCar(), "the new target");
    ExpectNearMat(held.GetHeldPose(), Mat4Identity(), "the new start");
    held.Stop(gameplay, GameVehicleId());
    EXPECT_FALSE(held.IsActive());
    // Read before the override below, which is expected to raise an assertion in this same
    // capture.
    EXPECT_EQ(expect.Count(), 0);

    // The simulation override needs the players and the vehicles.
    held.OnSimOverride(gameplay, GameVehicleId());
    EXPECT_TRUE(expect.Saw("players"));
}

// The ghost's models from a streaming pool over the stand-in device.
class HeldInAirGhost : public VehicleModelRigTest {
protected:
    void SetUp() override {
        VehicleModelRigTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the code would go on to use m_rig.
        if (HasFatalFailure()) return;
        m_car = DefaultSyntheticCar();
        ASSERT_EQ(m_rig->AddModels(m_car), "");
    }

    SyntheticCar m_car;
};

TEST_F(HeldInAirGhost, EveryStartAcquiresAndEveryStopReleases) {
    HeldInAir* held = nullptr;
    {
        // Construction reports an assertion here. This capture ends with the block, so the one
        // opened later starts without it.
        ExpectAssertions expect;
        held = GetScope().New<HeldInAir>(GetScope(), m_rig->m_pool, VehicleConfig(), m_car.config, nullptr, false);
        EXPECT_TRUE(expect.Saw("m_vehicleParts"));
    }
    ASSERT_NE(held->m_ghostModel, nullptr);
    GameplayData gameplay;
    ExpectAssertions none;
    held->Start(YawedCar(), Mat4Identity(), gameplay, GameVehicleId(), {1, 1, 1});
    EXPECT_NE(held->m_ghostModel->StreamingGroupId(), 0u);
    // An exercise skipped before its end: the next start finds it holding.
    held->Start(Mat4Identity(), YawedCar(), gameplay, GameVehicleId(), {1, 1, 1});
    EXPECT_NE(held->m_ghostModel->StreamingGroupId(), 0u);
    held->Stop(gameplay, GameVehicleId());
    EXPECT_EQ(held->m_ghostModel->StreamingGroupId(), 0u);
    EXPECT_EQ(none.Count(), 0);
    // The model's id of 0 tells only of its current group. An empty pool also shows that the group
    // from the skipped exercise was let go, and up to 200 frames are allowed for that.
    EXPECT_TRUE(m_rig->RunFrames([&] { return m_rig->m_pool->NumGroups() == 0; }, 200)) << "every group released";
}

}  // namespace
}  // namespace tavik::test
