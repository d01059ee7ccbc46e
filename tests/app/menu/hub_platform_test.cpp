// The hub's turntable: its script numbers, its step (sink, turn, spin, the
// motion it reports), its kinematic body, and the hub view's input intake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "app/menu/menu_time.h"
#include "gameplay/user_input.h"
#include "lua/lua_support.h"
#include "menu/hub_platform.h"
#include "app/vehicle/vd_vehicle_fixture.h"
#include "contentpack/model_writer.h"
#include "gx/model_group_rig.h"
#include "support/harness.h"
#include "thread/support.h"
#include "tavik/core/math/quat.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"

namespace tavik::test {
namespace {

// Sets up a platform by writing its fields directly, feeds it fixed steps of 1/60 s through
// Update, and compares m_transform with a pose worked out separately. PlacePlatform supplies the
// rest pose, while ApplyPlatformData or ReloadLuaData supplies the numbers, so a test can use one
// without the other. Two fixtures add physics: one hands the platform a ready actor, the other
// builds a model so that InstantiateScene makes the body itself. The last test turns to HubZoom,
// which takes the same MenuUserInput.
constexpr float kPlatformDt = 1.0f / 60.0f;
constexpr double kPlatformDegrees = 3.141592653589793 / 180.0;

// A platform resting at (1, 2, 3), turned a quarter about y.
void PlacePlatform(HubPlatform& p) {
    Mat4 rest = Mat4RotationY(0.5f * 3.1415927f);
    rest.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    // Current and rest transform start equal, so the first Update moves away from a known pose.
    // Row 3 holds the translation, and m_restPosition must match it.
    p.m_restTransform = p.m_transform = rest;
    p.m_restPosition = rest.rows[3];
    p.m_platformNodeId = 1;
}

// The tests read these back as a sink depth of 0.5, a turn time of 0.25, a raise time of 0.5 (half
// of e) and a spin speed of 220. The 90 is the turn angle in degrees.
PlatformData SampleData() {
    PlatformData d;
    d.a = 1.0f;
    d.b = 0.5f;
    d.c = 0.25f;
    d.d = 90.0f;
    d.e = 1.0f;
    d.f = 220.0f;
    return d;
}

void RunPlatform(HubPlatform& p, float seconds, bool lowered, bool turned) {
    // The motion returned by Update is dropped here. Because t accumulates float steps, the number
    // of updates is only about seconds * 60, so callers wait until the pose has settled or compare
    // with whatever pose the platform reached.
    for (float t = 0.0f; t < seconds; t += kPlatformDt) p.Update(MenuDt(kPlatformDt), lowered, turned);
}

void ExpectNearMat(const Mat4& a, const Mat4& b, float eps, const char* what) {
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_NEAR(a.rows[r].x, b.rows[r].x, eps) << what << " row " << r;
        EXPECT_NEAR(a.rows[r].y, b.rows[r].y, eps) << what << " row " << r;
        EXPECT_NEAR(a.rows[r].z, b.rows[r].z, eps) << what << " row " << r;
        EXPECT_NEAR(a.rows[r].w, b.rows[r].w, eps) << what << " row " << r;
    }
}

// The rest rotation turned by angle (radians) about the platform's axis first.
Mat4 SpunRest(const HubPlatform& p, double angle) {
    Mat4 m = MulMat4(p.m_restTransform, Mat4RotationY(float(angle)));
    // The product also swings the translation row about y: half a turn would carry (1, 2, 3) to
    // (-1, 2, -3). The platform spins in place, so the rest position is put back.
    m.rows[3] = p.m_restPosition;
    return m;
}

TEST(HubPlatform, StartsSunkRisesWithItsHalfLifeAndSinksExactlyItsDepth) {
    HeapScope scope;
    HubPlatform p(scope);
    PlacePlatform(p);
    p.ApplyPlatformData(SampleData());
    EXPECT_FLOAT_EQ(p.m_raiseTime, 0.5f);

    EXPECT_EQ(p.m_raise, 0.0f) << "it starts sunk";
    // One half-life (e / 2 seconds) brings it half way up.
    p.Update(MenuDt(0.5f), false, false);
    // The depth left is 0.5 * (1 - 0.5) = 0.25, so y is 1.75. A single step of 0.5 s landing there
    // shows that the rise depends on elapsed time and not on the number of frames.
    EXPECT_NEAR(p.m_transform.rows[3].y, 2.0f - 0.25f, 1e-5f);
    // Thirty seconds is 60 half-lives of 0.5 s. What remains of the 0.5 depth is then far below
    // float precision at 2.0, which is why the settled heights can be compared so tightly.
    RunPlatform(p, 30.0f, false, false);
    EXPECT_FLOAT_EQ(p.m_transform.rows[3].y, 2.0f);
    // Held lowered, it ends exactly the sink depth down.
    RunPlatform(p, 30.0f, true, false);
    EXPECT_FLOAT_EQ(p.m_transform.rows[3].y, 2.0f - 0.5f);
    EXPECT_FLOAT_EQ(p.m_transform.rows[3].x, 1.0f);
    EXPECT_FLOAT_EQ(p.m_transform.rows[3].z, 3.0f);
}

TEST(HubPlatform, TheSpinIsAPositionThatSettlesAtSpeedTimesInput) {
    HeapScope scope;
    HubPlatform p(scope);
    PlacePlatform(p);
    MenuUserInput input{};
    input.look.value = 1.0f;
    EXPECT_TRUE(p.SetSpinInput(input, true));
    // A call with false also leaves the earlier input in force: the platform still settles at the
    // full angle below, although this was the last call before the run.
    EXPECT_FALSE(p.SetSpinInput(input, false)) << "the flag comes back unchanged";
    RunPlatform(p, 30.0f, false, false);
    // No script numbers were applied, so this rests on the default spin speed: 220 * 1.0 gives 220
    // degrees. The input sets a target angle, not a rate of turn.
    ExpectNearMat(p.m_transform, SpunRest(p, 220.0 * kPlatformDegrees), 1e-4f, "held at 1: 220 degrees");
    // Holding on turns it no further.
    RunPlatform(p, 5.0f, false, false);
    ExpectNearMat(p.m_transform, SpunRest(p, 220.0 * kPlatformDegrees), 1e-4f, "still 220 degrees");
    input.look.value = 0.0f;
    // The zero has to be passed with the flag true, since a false call would keep the held value
    // of 1.
    p.SetSpinInput(input, true);
    RunPlatform(p, 30.0f, false, false);
    ExpectNearMat(p.m_transform, SpunRest(p, 0.0), 1e-5f, "released: back at rest");
}

TEST(HubPlatform, TurnsToTheScriptsAngleAndAZeroAngleLeavesTheFlagInert) {
    const struct {
        float angle;
        double expected;  // degrees
    } cases[] = {{90.0f, 90.0}, {0.0f, 0.0}, {-45.0f, -45.0}};
    for (const auto& c : cases) {
        // A new platform for each angle starts from rest, so no case inherits the turn of the one
        // before. The turned flag is held true even for the zero angle, where the pose must stay
        // at rest.
        HeapScope scope;
        HubPlatform p(scope);
        PlacePlatform(p);
        PlatformData d = SampleData();
        d.d = c.angle;
        p.ApplyPlatformData(d);
        RunPlatform(p, 20.0f, false, true);
        Mat4 expected = MulMat4(p.m_restTransform, Mat4RotationY(float(c.expected * kPlatformDegrees)));
        expected.rows[3] = p.m_restPosition;
        ExpectNearMat(p.m_transform, expected, 1e-4f, std::to_string(c.angle).c_str());
    }
}

TEST(HubPlatform, ReportsEachFramesMotionAndTheIdentityWhenNothingMoved) {
    HeapScope scope;
    HubPlatform p(scope);
    PlacePlatform(p);
    p.ApplyPlatformData(SampleData());
    RunPlatform(p, 40.0f, false, false);
    const Mat4 still = p.Update(MenuDt(kPlatformDt), false, false);
    // After 80 raise half-lives the pose no longer changes. The comparison is exact, so even the
    // rounding residue of multiplying a transform by its own inverse would fail. The inner index
    // walks x, y, z and w as four adjacent floats.
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_EQ((&still.rows[r].x)[c], r == c ? 1.0f : 0.0f) << r << "," << c;

    // A moving frame: previous transform carried by the motion is the new one.
    MenuUserInput input{};
    input.look.value = 0.5f;
    p.SetSpinInput(input, true);
    // Copied first because Update overwrites m_transform. The next step sinks, turns and spins at
    // once, so the reported motion has to combine all three.
    const Mat4 before = p.m_transform;
    const Mat4 motion = p.Update(MenuDt(kPlatformDt), true, true);
    ExpectNearMat(MulMat4(before, motion), p.m_transform, 1e-4f, "motion after the previous pose");
    // GetMotion is relative to the rest transform.
    ExpectNearMat(MulMat4(p.m_restTransform, p.GetMotion()), p.m_transform, 1e-4f, "motion from rest");
}

TEST(HubPlatform, NumbersThatFailTheirChecksKeepThePreviousValues) {
    HeapScope scope;
    HubPlatform p(scope);
    // Good numbers go in first, so that a rejected value can be told from one that was stored.
    p.ApplyPlatformData(SampleData());
    PlatformData bad;  // all zero, as a missing function gives
    bad.d = 0.0f;
    {
        ExpectAssertions expect;
        p.ApplyPlatformData(bad);
        // The strings are the text of the asserted expressions, so renaming a variable in one of
        // those checks breaks this test. The angle d has no entry, since zero is a valid turn.
        for (const char* e : {"0.0f < platformData.a", "0.0f < m_platformSink", "0.0f < platformData.c",
                              "0.0f < platformData.e", "0.0f < platformData.f"})
            EXPECT_TRUE(expect.Saw(e)) << e;
    }
    EXPECT_FLOAT_EQ(p.m_platformSink, 0.5f);
    EXPECT_FLOAT_EQ(p.m_turnTime, 0.25f);
    EXPECT_FLOAT_EQ(p.m_raiseTime, 0.5f);
    EXPECT_FLOAT_EQ(p.m_spinSpeed, 220.0f);
    // The step stays finite.
    PlacePlatform(p);
    RunPlatform(p, 1.0f, true, true);
    for (u32 r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(p.m_transform.rows[r].x)) << r;
}

class HubPlatformLua : public LuaFixture {};

TEST_F(HubPlatformLua, ReadsSixNumbersFromTheScriptsAndDefaultsWithoutThem) {
    Run("HubMenu = { PlatformData = function() return 2, 0.75, 0.5, 180, 3, 90 end }");
    HeapScope scope;
    HubPlatform p(scope);
    p.ReloadLuaData(*state);
    EXPECT_FLOAT_EQ(p.m_platformSink, 0.75f);
    EXPECT_FLOAT_EQ(p.m_turnTime, 0.5f);
    EXPECT_FLOAT_EQ(p.m_raiseTime, 1.5f);
    EXPECT_FLOAT_EQ(p.m_spinSpeed, 90.0f);
    // A half turn about y is the quaternion (0, 1, 0, 0). Its negative describes the same
    // rotation, hence the absolute value.
    EXPECT_NEAR(std::fabs(p.m_turnRotation.y), 1.0f, 1e-6f) << "half a turn about y";

    Run("HubMenu = {}");
    // A second platform is needed because the first would keep the numbers it has just read and
    // hide the defaults. Without the function the numbers arrive as zeros and fail their checks,
    // which leaves the constructor's values in place.
    HubPlatform fresh(scope);
    {
        ExpectAssertions expect;
        fresh.ReloadLuaData(*state);
        EXPECT_TRUE(expect.Saw("0.0f < m_platformSink"));
    }
    EXPECT_FLOAT_EQ(fresh.m_platformSink, 1.0f);
    EXPECT_FLOAT_EQ(fresh.m_raiseTime, 1.0f);
    EXPECT_FLOAT_EQ(fresh.m_spinSpeed, 220.0f);
}

// The kinematic body follows the platform's pose.
class HubPlatformBody : public VdVehicleTest {
protected:
    PhysXDynamicActor* Box(const Mat4& pose) {
        PhysicsBox box;
        // Allocated from the fixture's scope, so the actor outlives the platform, which is local
        // to the test.
        auto* a = m_scope.Get().New<PhysXDynamicActor>(*m_scene, box, *m_road, pose, 1.0f, nullptr, nullptr, nullptr,
                                                       nullptr);
        a->SetEnabled(true);
        return a;
    }
};

TEST_F(HubPlatformBody, TheBodyTakesEachPoseAsItsKinematicTarget) {
    HeapScope scope;
    HubPlatform p(scope);
    PlacePlatform(p);
    p.ApplyPlatformData(SampleData());
    PhysXDynamicActor* body = Box(p.m_restTransform);
    // PhysX accepts kinematic targets only for kinematic actors, so this comes before the first
    // Update.
    body->SetKinematic(true);
    p.m_body = body;
    RunPlatform(p, 0.5f, false, false);
    // A kinematic target takes effect when the scene is simulated. The updates before this step
    // each replace the target, and the body ends at the last one.
    Step(1);
    ExpectNearMat(body->GetTransform(), p.m_transform, 1e-4f, "body at the platform's pose");
}

TEST_F(HubPlatformBody, AModelWithoutAPhysicsBoxBuildsNoBody) {
    HeapScope scope;
    HubPlatform p(scope);
    LogCapture log;
    {
        ExpectAssertions expect;
        p.InstantiateScene(m_scope.Get(), *m_api, *m_scene);
        EXPECT_TRUE(expect.Saw("0 < numPhysicsBoxes"));
    }
    EXPECT_EQ(p.m_body, nullptr);
    // The material exists although the box check failed, so making it does not depend on finding a
    // box. The Update below then runs with a null m_body.
    EXPECT_NE(p.m_material, nullptr);
    EXPECT_TRUE(log.Has("no physics box"));
    p.Update(MenuDt(kPlatformDt), false, false);  // nothing to move
}

// The box from the first model's physics box 0, through the content tool.
class HubPlatformModel : public ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // stop itself.
        if (HasFatalFailure()) return;
        m_phys = std::make_unique<PlatformScopes>();
        m_api = m_phys->scope.Get().New<PhysXApi>(nullptr, false);
        m_scene = m_phys->scope.Get().New<PhysXScene>(m_phys->scope.Get(), *m_api, nullptr, 1.0 / 60, 0, 0.0, 1);

        content::ModelDescription d;
        d.model.emplace();
        d.model->name = "pit.mdl";
        d.model->materialPack = "sample.mat";
        d.model->geometries = {"pit.geo"};
        content::NodeSource root;
        root.name = "root";
        root.parent = -1;
        root.local = content::kIdentity;
        content::NodeSource deck;
        deck.name = "deck";
        // An index into the nodes list below, so root must stay first there.
        deck.parent = 0;
        // Scaled 2, 1, 4 and placed at (1, 2, 3).
        deck.local = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
        d.model->nodes = {root, deck};
        d.model->lods.emplace_back().lodSize = 1.0f;
        content::GeometrySource geo;
        geo.name = "pit.geo";
        geo.physicsMaterials = {"plain"};
        content::PhysicsBoxSource box;
        box.name = "deck";
        box.min = {-1, 0, -1};
        box.max = {1, 0.5f, 1};
        geo.physicsBoxes = {box};
        d.geometries = {geo};
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
    }
    void TearDown() override {
        // The physics scope goes before the rig because the platform allocated in it points at a
        // model that the rig loaded. m_api and m_scene dangle from here on.
        m_phys.reset();
        ModelGroupRig::TearDown();
    }

    struct PlatformScopes {
        HeapScope scope{8u << 20};
    };
    std::unique_ptr<PlatformScopes> m_phys;
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
};

TEST_F(HubPlatformModel, TheBoxIsScaledPerAxisAndTheBodyIsKinematic) {
    HubPlatform& p = *m_phys->scope.Get().New<HubPlatform>(m_phys->scope.Get());
    p.m_models[0] = LoadOne("pit.mdl");
    p.InstantiateScene(m_phys->scope.Get(), *m_api, *m_scene);
    ASSERT_NE(p.m_body, nullptr);
    EXPECT_TRUE(p.m_body->IsEnabled());
    EXPECT_TRUE(p.m_body->IsKinematic());
    EXPECT_FLOAT_EQ(p.m_material->Desc().staticFriction, 0.01f);
    EXPECT_FLOAT_EQ(p.m_material->Desc().restitution, 0.0f);

    const Mat4 pose = p.m_body->GetTransform();
    EXPECT_NEAR(pose.rows[3].x, 1.0f, 1e-5f);
    EXPECT_NEAR(pose.rows[3].z, 3.0f, 1e-5f);
    // A PhysX actor pose holds a rotation and a position but no scale. The node's 2, 1, 4
    // therefore has to leave these rows and go into the box geometry checked below.
    EXPECT_NEAR(pose.rows[0].x, 1.0f, 1e-5f) << "the rows lose their scale";
    EXPECT_NEAR(pose.rows[2].z, 1.0f, 1e-5f);

    physx::PxShape* shape = nullptr;
    ASSERT_EQ(p.m_body->KitActor()->getShapes(&shape, 1), 1u);
    physx::PxBoxGeometry geometry;
    ASSERT_TRUE(shape->getBoxGeometry(geometry));
    // The source box has half extents 1, 0.25, 1. Multiplied per axis by 2, 1, 4 they become 2,
    // 0.25, 4.
    EXPECT_NEAR(geometry.halfExtents.x, 2.0f, 1e-5f);
    EXPECT_NEAR(geometry.halfExtents.y, 0.25f, 1e-5f);
    EXPECT_NEAR(geometry.halfExtents.z, 4.0f, 1e-5f);
    // The box spans y from 0 to 0.5, so its centre lies 0.25 above the node's origin, and the
    // shape's local pose carries that offset.
    EXPECT_NEAR(shape->getLocalPose().p.y, 0.25f, 1e-5f);
}

TEST(HubZoom, TheViewTargetsFollowTheInputOnlyWhileTheViewMayMove) {
    HubZoom zoom;
    MenuUserInput input{};
    input.zoom.value = 0.75f;
    input.moveIn.value = 0.25f;
    zoom.SetInput(input, true);
    EXPECT_FLOAT_EQ(zoom.zoomInTarget, 0.75f);
    EXPECT_FLOAT_EQ(zoom.dollyInTarget, 0.25f);
    // With the flag false both targets drop to zero instead of holding, unlike SetSpinInput, which
    // keeps its last input.
    zoom.SetInput(input, false);
    EXPECT_FLOAT_EQ(zoom.zoomInTarget, 0.0f);
    EXPECT_FLOAT_EQ(zoom.dollyInTarget, 0.0f);
}

}  // namespace
}  // namespace tavik::test
