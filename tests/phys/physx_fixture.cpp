/*
 * Gives each test a foundation, a physics object, a cooking object and one material, and builds
 * scenes, meshes and boxes from them. SetUp creates these in dependency order, and TearDown
 * releases them in reverse before checking the live counts and the allocator's balance. Whatever a
 * test makes through the helpers is its own to release before that. MakeMesh sends its data
 * through the cooking stream, so a mesh has passed both the writer and the reader.
 */
#include "phys/physx_fixture.h"

using namespace physx;

namespace tavik::test {

// The sum is zero exactly when each count is, as long as none goes negative.
bool NothingAlive() {
    const shim::LiveCounts c = shim::GetLiveCounts();
    return c.foundations + c.physics + c.cooking + c.profileZoneManagers + c.extensions + c.scenes + c.materials +
               c.triangleMeshes + c.actors + c.shapes ==
           0;
}

// Ignores both filter data arguments, so data set on a shape cannot keep a pair from colliding
// here.
PxFilterFlags AllPairsShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                             PxPairFlags& flags, const void*, PxU32) {
    flags = PxPairFlag::eRESOLVE_CONTACTS;
    return PxFilterFlag::eDEFAULT;
}

// A failed assertion leaves the later pointers null, and TearDown still runs.
void PhysXTest::SetUp() {
    m_foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_allocator, m_errors);
    ASSERT_NE(m_foundation, nullptr);
    m_physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_foundation, PxTolerancesScale());
    ASSERT_NE(m_physics, nullptr);
    m_cooking = PxCreateCooking(PX_PHYSICS_VERSION, *m_foundation, PxCookingParams());
    ASSERT_NE(m_cooking, nullptr);
    m_material = m_physics->createMaterial(0.5f, 0.5f, 0.1f);
    ASSERT_NE(m_material, nullptr);
}

void PhysXTest::TearDown() {
    if (m_material) m_material->release();
    if (m_cooking) m_cooking->release();
    if (m_physics) m_physics->release();
    if (m_foundation) m_foundation->release();
    EXPECT_TRUE(NothingAlive());
    EXPECT_EQ(m_allocator.Outstanding(), 0);
}

PxScene* PhysXTest::MakeScene(const PxVec3& g) {
    PxSceneDesc desc(m_physics->getTolerancesScale());
    desc.gravity = g;
    desc.filterShader = &AllPairsShader;
    desc.cpuDispatcher = &m_dispatcher;
    return m_physics->createScene(desc);
}

PxTriangleMesh* PhysXTest::MakeMesh(const std::vector<PxVec3>& points, const std::vector<PxU32>& indices,
                                    const std::vector<PxU16>* materialIndices, PxMeshFlags flags) {
    PxTriangleMeshDesc desc;
    desc.points.count = PxU32(points.size());
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.triangles.count = PxU32(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(PxU32);
    desc.triangles.data = indices.data();
    desc.flags = flags;
    if (materialIndices) {
        desc.materialIndices.stride = sizeof(PxU16);
        desc.materialIndices.data = materialIndices->data();
    }
    // The input below reads from this stream's buffer, so the stream has to outlive it.
    PxDefaultMemoryOutputStream out;
    if (!m_cooking->cookTriangleMesh(desc, out)) return nullptr;
    PxDefaultMemoryInputData in(out.getData(), out.getSize());
    return m_physics->createTriangleMesh(in);
}

PxRigidDynamic* PhysXTest::MakeBox(PxScene& scene, const PxTransform& pose, const PxVec3& half, float mass) {
    PxRigidDynamic* body = m_physics->createRigidDynamic(pose);
    // The shape comes before the mass, because the inertia is worked out from the attached shapes.
    body->createShape(PxBoxGeometry(half), *m_material);
    PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
    scene.addActor(*body);
    return body;
}

}  // namespace tavik::test
