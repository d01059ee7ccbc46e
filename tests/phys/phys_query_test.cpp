// Ray queries of the engine's physics scene over the stand-in: exclusions by
// actor, material (also per mesh face) and collision group.
#include "phys/phys_scene_fixture.h"

using namespace physx;

namespace tavik {
namespace {

using test::At;
using test::PhysSceneTest;

// Each test places actors, then traces vertical rays with Down and checks the returned height
// together with m_hitActor and m_hitMaterial, which hold the result of the latest trace only.
class RayTraceTest : public PhysSceneTest {
protected:
    // Straight down from (x, 10, z); the hit height, or -1 for none.
    float Down(float x, float z, RayTraceQuery q = {}) {
        // The query is a copy, so a caller can preset its exclusions and reuse it. The ray fields
        // and output pointers set here replace those of the caller.
        q.start[0] = q.end[0] = x;
        q.start[2] = q.end[2] = z;
        q.start[1] = 10;
        q.end[1] = -10;
        float position[3] = {0, -1, 0};
        q.outPosition = position;
        q.outActor = &m_hitActor;
        q.outMaterial = &m_hitMaterial;
        // Cleared before each trace, so a result left by an earlier hit cannot satisfy the next
        // expectation.
        m_hitActor = nullptr;
        m_hitMaterial = nullptr;
        const bool hit = m_scene->RayTrace(q);
        // A hit is reported twice, as the return value and in the query, and both must agree.
        EXPECT_EQ(hit, q.hit);
        return hit ? position[1] : -1;
    }
    PhysicsActor* m_hitActor = nullptr;
    PhysicsMaterial* m_hitMaterial = nullptr;
};

TEST_F(RayTraceTest, AnIgnoredFaceMaterialLetsTheRayReachTheNextBlocker) {
    PhysXActor* ground = Ground();
    Scope& s = m_scope.Get();
    PhysicsMaterialDesc desc;
    desc.name = "ice";
    auto* ice = s.New<PhysicsMaterial>(*m_api, desc);
    desc.name = "sand";
    auto* sand = s.New<PhysicsMaterial>(*m_api, desc);

    // A square at y = 1: triangle 0 (x < z) ice, triangle 1 (x > z) sand.
    const PxVec3 points[4] = {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}};
    const PxU32 indices[6] = {0, 1, 2, 0, 2, 3};
    // One entry per triangle, an index into the material array given to createShape below: 0 picks
    // ice, 1 picks sand.
    const PxU16 materials[2] = {0, 1};
    PxTriangleMeshDesc meshDesc;
    meshDesc.points.count = 4;
    meshDesc.points.stride = sizeof(PxVec3);
    meshDesc.points.data = points;
    meshDesc.triangles.count = 2;
    meshDesc.triangles.stride = 3 * sizeof(PxU32);
    meshDesc.triangles.data = indices;
    meshDesc.materialIndices.stride = sizeof(PxU16);
    meshDesc.materialIndices.data = materials;
    PxDefaultMemoryOutputStream out;
    // The description only points at the local arrays, so they must stay alive until cooking has
    // written its stream.
    ASSERT_TRUE(m_api->GetCooking()->cookTriangleMesh(meshDesc, out));
    PxDefaultMemoryInputData in(out.getData(), out.getSize());
    PxTriangleMesh* mesh = m_api->GetPhysics()->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);

    MovablePhysicsShapeGroup none;
    auto* road = s.New<PhysXActor>(*m_scene, none, *m_material, Mat4Identity(), nullptr);
    PxMaterial* both[2] = {ice->KitMaterial(), sand->KitMaterial()};
    PxShape* shape = road->KitActor()->createShape(PxTriangleMeshGeometry(mesh), both, 2);
    ASSERT_NE(shape, nullptr);
    // The shape is made on the kit actor directly, so its group word and mask are filled in by
    // hand.
    shape->setSimulationFilterData(PxFilterData(kStaticGroupBit, 0xFFFFFFFC, 0, 0));
    mesh->release();  // the shape holds it
    road->SetEnabled(true);

    // At (-0.5, 0.5) x is below z, so the ray meets triangle 0. Swapping the coordinates moves it
    // to triangle 1.
    EXPECT_NEAR(Down(-0.5f, 0.5f), 1, 1e-4f);
    EXPECT_EQ(m_hitActor, road);
    EXPECT_EQ(m_hitMaterial, ice);
    EXPECT_NEAR(Down(0.5f, -0.5f), 1, 1e-4f);
    EXPECT_EQ(m_hitMaterial, sand);

    RayTraceQuery noIce;
    noIce.ignoreMaterial = ice;
    // The same spot now falls through the ice face to the plane at 0, while the sand face of the
    // same shape still stops the ray at 1. The exclusion therefore works per face.
    EXPECT_NEAR(Down(-0.5f, 0.5f, noIce), 0, 1e-4f);
    EXPECT_EQ(m_hitActor, ground);
    EXPECT_EQ(m_hitMaterial, m_material);
    EXPECT_NEAR(Down(0.5f, -0.5f, noIce), 1, 1e-4f);
    EXPECT_EQ(m_hitMaterial, sand);

    // A shape of one material that is ignored is skipped whole.
    RayTraceQuery noGround;
    noGround.ignoreMaterial = m_material;
    // The square ends at 1 on both axes, so at (5, 5) only the ground lies below, and ignoring its
    // material leaves nothing to hit.
    EXPECT_NEAR(Down(5, 5, noGround), -1, 1e-4f);
    // Both exclusions apply in one query: the material removes the ground and the actor removes
    // the road.
    noGround.ignoreActor = road;
    EXPECT_NEAR(Down(-0.5f, 0.5f, noGround), -1, 1e-4f);
}

TEST_F(RayTraceTest, GroupBitsChooseStaticsDynamicsAndOwnGroups) {
    PhysXActor* ground = Ground();
    Scope& s = m_scope.Get();
    // A body held up by nothing, read before it falls.
    PhysXDynamicActor* body = Box(At(0, 3, 0));
    auto* own = s.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnGroup);
    // The table below writes this group as a literal 8, so another value would make its rows
    // meaningless.
    ASSERT_EQ(own->Bits(), 8u);
    PhysicsBox box;
    auto* grouped = s.New<PhysXActor>(*m_scene, box, *m_material, At(5, 1, 0), own);
    grouped->SetEnabled(true);

    struct Case {
        u32 groups;
        float x;
        float height;
        PhysicsActor* actor;
    };
    // Bit 2 hides statics, 4 dynamics and 8 the own group. With 4 the ray at x = 0 passes the
    // body, whose top is 3 + 0.5, and lands on the ground; with 6 both are hidden and it misses.
    // With 8 only the actor at x = 5 vanishes.
    const Case cases[] = {
        {0, 0, 3.5f, body},    {2, 0, 3.5f, body}, {4, 0, 0, ground},  {6, 0, -1, nullptr},
        {0, 5, 1.5f, grouped}, {8, 5, 0, ground},  {8, 0, 3.5f, body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "groups " << c.groups << " at x " << c.x);
        RayTraceQuery q;
        q.ignoreCollisionGroups = c.groups;
        EXPECT_NEAR(Down(c.x, 0, q), c.height, 1e-4f);
        EXPECT_EQ(m_hitActor, c.actor);
    }

    RayTraceQuery notBody;
    notBody.ignoreActor = body;
    EXPECT_NEAR(Down(0, 0, notBody), 0, 1e-4f);
    EXPECT_EQ(m_hitActor, ground);
}

TEST_F(RayTraceTest, OutputsAreWrittenOnlyWhereAskedAndAZeroRayMisses) {
    Ground();
    // A kit actor the engine does not know: no actor reported.
    PxRigidStatic* stranger = m_api->GetPhysics()->createRigidStatic(PxTransform(PxVec3(7, 1, 0)));
    stranger->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_material->KitMaterial());
    m_scene->KitScene()->addActor(*stranger);
    EXPECT_NEAR(Down(7, 0), 1.5f, 1e-4f);
    // The trace still counts as a hit at 1 + 0.5; just the actor stays null.
    EXPECT_EQ(m_hitActor, nullptr);

    RayTraceQuery bare;
    bare.start[1] = 5;
    bare.end[1] = -5;
    // No output pointer is set by the test here, so the trace has to succeed without a place to
    // write position, normal, actor or material.
    EXPECT_TRUE(m_scene->RayTrace(bare));
    float normal[3] = {};
    bare.outNormal = normal;
    EXPECT_TRUE(m_scene->RayTrace(bare));
    EXPECT_FLOAT_EQ(normal[1], 1);

    RayTraceQuery zero;
    zero.start[1] = zero.end[1] = 0.5f;
    // Preset to true, so the check below proves that a miss writes the flag instead of leaving it
    // alone.
    zero.hit = true;
    EXPECT_FALSE(m_scene->RayTrace(zero));
    EXPECT_FALSE(zero.hit);
    // Created through the kit and not in m_scope, so it needs its own release before TearDown
    // checks that nothing is alive.
    stranger->release();
}

}  // namespace
}  // namespace tavik
