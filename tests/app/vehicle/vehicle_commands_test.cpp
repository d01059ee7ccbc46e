// The vehicle table's commands on real bodies: forward speed, teleports and
// move-only requests, spawning onto the ground, placing every configured
// vehicle, gravity and activity.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/vehicle/game_vehicle_scene_fixture.h"
#include "support/harness.h"
#include "vehicle/model/vd_interfaces.h"

namespace tavik {
namespace {

// Each test fills a vehicle table through the fixture, gives one command to m_system and then
// reads the outcome in the places a command can touch: the table row, the PhysX body, the car and
// the lists of pending changes. Body state is read straight after the command, while wheel speed
// waits in a queue until Drain runs. For that reason a test counts queued changes without draining
// them first, and reads wheel speed through the helper that drains. Many tests first set a value
// the command has to overwrite or leave alone, so that an unchanged default cannot pass for a
// result.
class VehicleCommandsTest : public test::GameVehicleSceneTest {
protected:
    // The row must have a body with a dynamic actor, because nothing is checked on the way. Rows
    // made by AddVehicle alone have no body and must not be passed here.
    physx::PxRigidDynamic& Body(GameVehicleId id) { return *Row(id).m_body->KitActor()->isRigidDynamic(); }
    static std::vector<float> Vec(const TVec3<float>& v) { return {v.x, v.y, v.z}; }
    static std::vector<float> Vec(const physx::PxVec3& v) { return {v.x, v.y, v.z}; }
    // A failed ASSERT_EQ leaves only this helper, and the calling test runs on. The streamed index
    // tells which component was off.
    static void ExpectNear(const std::vector<float>& a, const std::vector<float>& b, float eps = 1e-4f) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], eps) << i;
    }
    // The km/h the drained speed change gave the car's wheels.
    float DrainedSpeedKmh(GameVehicleId id) {
        // The drain has to come before the read, since the wheels get their new speed only when
        // the queue is worked off. It also means that QueuedChanges must be checked before this
        // call.
        Drain();
        const IVdWheel& w = *Vd(id)->car->GetWheel(0);
        // Radians per second times radius gives metres per second, and 3.6 turns that into km/h:
        // 10 m/s reads as 36.
        return w.GetAngularVelocity() * w.GetRadius() * 3.6f;
    }
};

TEST_F(VehicleCommandsTest, ForwardSpeedAlongTheBodyAxis) {
    // Upright, and turned a quarter round: the body's z axis carries the speed.
    for (float yaw : {0.0f, 1.5707964f}) {
        SCOPED_TRACE(yaw);
        Mat4 pose = Mat4RotationY(yaw);
        pose[3] = {5.0f, 3.0f, 0.0f, 1.0f};
        const GameVehicleId id = AddCar(pose);
        // A spin to begin with, so that the zero expected below shows the command clearing it.
        Body(id).setAngularVelocity(physx::PxVec3(1.0f, 2.0f, 3.0f));
        m_system->SetForwardSpeed(id, 10.0f);
        // The expected direction comes from the pose itself: after the quarter turn the z axis
        // lies along world x, and the test need not assume its sign.
        const TVec4<float> z = pose[2];
        ExpectNear(Vec(Body(id).getLinearVelocity()), {10.0f * z.x, 10.0f * z.y, 10.0f * z.z});
        ExpectNear(Vec(Body(id).getAngularVelocity()), {0, 0, 0});
        const VehiclePhysicsResult& r = Row(id).m_physicsResult;
        ExpectNear(Vec(r.velocity), {10.0f * z.x, 10.0f * z.y, 10.0f * z.z});
        // In the body's own frame the speed is 10 along z at either yaw, while the world velocity
        // above turns with the pose.
        ExpectNear(Vec(r.localVelocity), {0.0f, 0.0f, 10.0f});
        ExpectNear(Vec(r.avelocity), {0, 0, 0});
        EXPECT_NEAR(DrainedSpeedKmh(id), 36.0f, 0.01f);
    }
}

TEST_F(VehicleCommandsTest, ResetTeleportSetsSpeedPoseAndResult) {
    const GameVehicleId id = AddCar();
    // Cleared first, so that kResetAll below can only come from the teleport.
    Row(id).m_resetFlags = 0;
    VehicleTeleport t;
    t.vehicle = id;
    t.transform = Mat4Translation(TVec3<float>{10.0f, 2.0f, -4.0f});
    t.velocity = {3.0f, 0.0f, 4.0f};
    const VehicleTeleport requests[] = {t};
    m_system->PlaceVehicles(requests);

    EXPECT_EQ(Row(id).m_resetFlags, GameVehicle::kResetAll);
    const Mat4 m = Row(id).m_body->GetTransform();
    ExpectNear({m[3].x, m[3].y, m[3].z}, {10.0f, 2.0f, -4.0f});
    ExpectNear(Vec(Body(id).getLinearVelocity()), {3.0f, 0.0f, 4.0f});
    const VehiclePhysicsResult& r = Row(id).m_physicsResult;
    ExpectNear(Vec(r.velocity), {3.0f, 0.0f, 4.0f});
    // The pose has no rotation, so local and world velocity are equal.
    ExpectNear(Vec(r.localVelocity), {3.0f, 0.0f, 4.0f});
    ExpectNear({r.transform[3].x, r.transform[3].y, r.transform[3].z}, {10.0f, 2.0f, -4.0f});
    // The wheels get the length of the velocity, not its forward part: (3, 0, 4) has length 5, and
    // 5 * 3.6 = 18. The z component alone would give 14.4.
    EXPECT_NEAR(DrainedSpeedKmh(id), 18.0f, 0.01f);
}

TEST_F(VehicleCommandsTest, MoveOnlyKeepsTheResultAndDriverState) {
    const GameVehicleId id = AddCar();
    GameVehicle& v = Row(id);
    v.m_resetFlags = 0;
    // Marker values that no part of the request contains: if the move rewrote the result, the 7s
    // and 8s would be gone.
    v.m_physicsResult.velocity = {7.0f, 7.0f, 7.0f};
    v.m_physicsResult.localVelocity = {8.0f, 8.0f, 8.0f};
    const Mat4 before = v.m_physicsResult.transform;
    VehicleTeleport t;
    t.vehicle = id;
    t.transform = Mat4Translation(TVec3<float>{1.0f, 5.0f, 1.0f});
    t.velocity = {0.0f, 0.0f, 2.0f};
    t.moveOnly = true;
    const VehicleTeleport requests[] = {t};
    m_system->PlaceVehicles(requests);

    const Mat4 m = v.m_body->GetTransform();
    ExpectNear({m[3].x, m[3].y, m[3].z}, {1.0f, 5.0f, 1.0f});
    ExpectNear(Vec(Body(id).getLinearVelocity()), {0.0f, 0.0f, 2.0f});
    EXPECT_EQ(v.m_resetFlags, 0);
    EXPECT_EQ(QueuedChanges(), 0u);  // no speed change
    ExpectNear(Vec(v.m_physicsResult.velocity), {7, 7, 7});
    ExpectNear(Vec(v.m_physicsResult.localVelocity), {8, 8, 8});
    // The stored result keeps its old height although the body itself now stands at y = 5.
    EXPECT_EQ(v.m_physicsResult.transform[3].y, before[3].y);
}

TEST_F(VehicleCommandsTest, RequestsForMissingBodiesAndBadIdsAreSkipped) {
    const GameVehicleId bare = AddVehicle(DefaultVehicleConfig());
    const GameVehicleId car = AddCar();
    // Three requests that cannot be carried out come before the good one, so the car moves only if
    // the loop goes on after a skip.
    std::vector<VehicleTeleport> requests(4);
    requests[0].vehicle = GameVehicleId(0);
    requests[1].vehicle = bare;
    requests[2].vehicle = GameVehicleId(99);
    requests[3].vehicle = car;
    for (VehicleTeleport& t : requests) t.transform = Mat4Translation(TVec3<float>{0.0f, 4.0f, 0.0f});
    Row(bare).m_resetFlags = 0;
    {
        test::ExpectAssertions expect;
        m_system->PlaceVehicles(ArrayView<const VehicleTeleport>(requests.data(), u32(requests.size())));
        // The row without a body is passed over silently; only ids that name no row are reported.
        EXPECT_EQ(expect.Count(), 2);  // ids 0 and 99
        m_system->SetForwardSpeed(GameVehicleId(0), 5.0f);
        m_system->SetGravityEnabled(GameVehicleId(0), false);
        m_system->SpawnVehicle(GameVehicleId(0), Mat4Identity());
        m_system->SetVehicleActive(GameVehicleId(9), true, true);
        // Four more calls with bad ids add one report each: 2 + 4 = 6.
        EXPECT_EQ(expect.Count(), 6);
    }
    EXPECT_EQ(Row(bare).m_resetFlags, 0);
    EXPECT_NEAR(Row(car).m_body->GetTransform()[3].y, 4.0f, 1e-5f);
    EXPECT_EQ(QueuedChanges(), 1u);  // the car's speed only
    // Neither the teleports nor the refused spawn and activity calls may leave an entry here.
    EXPECT_TRUE(m_system->m_activityChanged.empty());
    // Speed and gravity leave a row without a body alone.
    m_system->SetForwardSpeed(bare, 5.0f);
    m_system->SetGravityEnabled(bare, false);
    EXPECT_EQ(QueuedChanges(), 1u);
}

TEST_F(VehicleCommandsTest, SpawnDropsOntoTheGroundWithinTenMetres) {
    struct Case {
        const char* name;
        bool floor;
        float floorY;
        float expectedY;
    };
    // The start height is 20. A floor at 18 is within reach and sets y to 18; one at 8 lies 12 m
    // down, so the car stays at 20, as it does with no floor.
    const Case cases[] = {
        {"floor 2 m below", true, 18.0f, 18.0f},
        {"floor 12 m below", true, 8.0f, 20.0f},
        {"no floor", false, 0.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One scope per case, because a floor must not outlive its case: the one at 18 would also
        // catch the second car, which has to stay at 20.
        test::HeapScope scene(1u << 20);
        if (c.floor) {
            PhysicsPlane plane;
            auto* a = scene.Get().New<PhysXActor>(*m_scene, plane, *m_road,
                                                  Mat4Translation(TVec3<float>{0.0f, c.floorY, 0.0f}), nullptr);
            a->SetEnabled(true);
        }
        Mat4 pose = Mat4RotationY(0.5f);
        pose[3] = {2.0f, 20.0f, 3.0f, 1.0f};
        // The body stands at the pose already: the ray must not land on it.
        const GameVehicleId id = AddCar(pose);
        // Switched off and falling beforehand, so the checks below show that the spawn itself
        // activates the car and stops it.
        Row(id).SetActive(false, false);
        Body(id).setLinearVelocity(physx::PxVec3(0.0f, -5.0f, 0.0f));
        m_system->SpawnVehicle(id, pose);

        const Mat4 m = Row(id).m_body->GetTransform();
        ExpectNear({m[3].x, m[3].y, m[3].z}, {2.0f, c.expectedY, 3.0f});
        // The z axis still points the same way across the ground: the drop changes height, not
        // heading.
        ExpectNear({m[2].x, m[2].z}, {pose[2].x, pose[2].z});
        ExpectNear(Vec(Body(id).getLinearVelocity()), {0, 0, 0});
        EXPECT_TRUE(Row(id).m_activeVisual);
        EXPECT_TRUE(Row(id).m_activePhysics);
        EXPECT_TRUE(Vd(id)->car->IsEnabled());
        ASSERT_FALSE(m_system->m_activityChanged.empty());
        EXPECT_EQ(m_system->m_activityChanged.back(), id);
        EXPECT_NEAR(DrainedSpeedKmh(id), 0.0f, 1e-4f);
        Row(id).SetActive(false, false);  // out of the next case's way
    }
}

TEST_F(VehicleCommandsTest, PlaceAllVehiclesSkipsUnconfiguredRows) {
    const GameVehicleId configured = AddCar();
    const GameVehicleId unconfigured = AddCar(Mat4Translation(TVec3<float>{5.0f, 1.0f, 0.0f}));
    // This row has a body and could be moved; the missing configuration alone must keep it out.
    Row(unconfigured).m_configLoaded = false;
    for (GameVehicleId id : {configured, unconfigured}) {
        Row(id).m_resetFlags = 0;
        // Both start at 1 m/s, so a placed car shows 0 and a skipped one still shows 1.
        Body(id).setLinearVelocity(physx::PxVec3(1.0f, 0.0f, 0.0f));
    }
    m_system->PlaceAllVehicles(Mat4Translation(TVec3<float>{-3.0f, 2.0f, 7.0f}));

    EXPECT_EQ(Row(configured).m_resetFlags, GameVehicle::kResetAll);
    ExpectNear({Row(configured).m_body->GetTransform()[3].x, Row(configured).m_body->GetTransform()[3].z}, {-3.0f, 7.0f});
    ExpectNear(Vec(Body(configured).getLinearVelocity()), {0, 0, 0});
    EXPECT_EQ(Row(unconfigured).m_resetFlags, 0);
    EXPECT_NEAR(Row(unconfigured).m_body->GetTransform()[3].x, 5.0f, 1e-5f);
    ExpectNear(Vec(Body(unconfigured).getLinearVelocity()), {1, 0, 0});
    EXPECT_EQ(QueuedChanges(), 1u);
}

TEST_F(VehicleCommandsTest, GravitySwitchesTheBodyAndTheCar) {
    const GameVehicleId id = AddCar();
    IVdCar& car = *Vd(id)->car;
    // Gravity is held in two places, the actor's flag and the car's factor, and both have to
    // switch together. The lambda reads the flag afresh on each call.
    const auto gravityOff = [&] {
        return Row(id).m_body->KitActor()->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY);
    };
    m_system->SetGravityEnabled(id, false);
    EXPECT_TRUE(gravityOff());
    EXPECT_EQ(car.GetGravityFactor(), 0.0f);
    // Without gravity the body hangs where it is.
    Step(30);
    EXPECT_NEAR(Row(id).m_body->GetTransform()[3].y, 0.8f, 0.01f);
    m_system->SetGravityEnabled(id, true);
    EXPECT_FALSE(gravityOff());
    EXPECT_EQ(car.GetGravityFactor(), 1.0f);
    Step(30);
    // The same number of steps that left the body at 0.8 must now lower it by more than 0.05.
    EXPECT_LT(Row(id).m_body->GetTransform()[3].y, 0.75f);
}

TEST_F(VehicleCommandsTest, EveryActivityCallIsRecorded) {
    const GameVehicleId a = AddCar();
    const GameVehicleId b = AddCar();
    const GameVehicleId bare = AddVehicle(DefaultVehicleConfig());
    m_system->SetVehicleActive(a, true, true);
    m_system->SetVehicleActive(a, true, true);
    m_system->SetVehicleActive(b, true, false);
    m_system->SetVehicleActive(bare, false, false);
    // Repeats are kept and the order is that of the calls, so a appears twice. The row without a
    // body is recorded too.
    const std::vector<GameVehicleId> recorded(m_system->m_activityChanged.begin(), m_system->m_activityChanged.end());
    EXPECT_EQ(recorded, (std::vector<GameVehicleId>{a, a, b, bare}));

    // Visual and physics apart: the car and its body follow physics.
    EXPECT_TRUE(Row(b).m_activeVisual);
    EXPECT_FALSE(Row(b).m_activePhysics);
    EXPECT_FALSE(Vd(b)->car->IsEnabled());
    EXPECT_FALSE(Row(b).m_body->IsEnabled());
    EXPECT_TRUE(Vd(a)->car->IsEnabled());
    EXPECT_TRUE(Row(a).m_body->IsEnabled());
    EXPECT_FALSE(Row(bare).m_activeVisual);
    EXPECT_FALSE(Row(bare).m_activePhysics);
}

}  // namespace
}  // namespace tavik
