// Materials, cooked meshes, actors and shapes: what the kit accepts, what it
// refuses, and who holds references to what.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "phys/physx_fixture.h"

using namespace physx;

namespace tavik::test {
namespace {

using ObjectsTest = PhysXTest;

// Compares false with everything, so a check such as "x < 0 or x > 1" would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Passes a check for negative values, so a friction without an upper limit needs a test of its own
// for finiteness.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Two triangles of the square 0..1 in the plane y = 0, facing +y.
const std::vector<PxVec3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
// The winding gives the side. For 0, 2, 1 the edges from point 0 are (1,0,1) and (1,0,0), whose
// cross product is (0,1,0). The second triangle, 0, 3, 2, gives the same direction.
const std::vector<PxU32> kSquareIndices = {0, 2, 1, 0, 3, 2};

// Checks both ways a value gets in, creation and the setters.
TEST_F(ObjectsTest, MaterialsTakeOnlyFiniteFrictionAndRestitutionInRange) {
    struct Case {
        float s, d, r;
        bool ok;
    };
    // The accepted rows mark the limits: friction may go above 1, as 1.5 does, while restitution
    // may reach 0 and 1 but not 1.1. Each refused row has a single bad value.
    const Case cases[] = {
        {0, 0, 0, true},         {1.5f, 0.8f, 1, true},      {-0.1f, 0.5f, 0, false},
        {0.5f, -0.1f, 0, false}, {0.5f, 0.5f, -0.1f, false}, {0.5f, 0.5f, 1.1f, false},
        {kNaN, 0.5f, 0, false},  {0.5f, kInf, 0, false},     {0.5f, 0.5f, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.d << " " << c.r);
        m_errors.Clear();
        PxMaterial* m = m_physics->createMaterial(c.s, c.d, c.r);
        EXPECT_EQ(m != nullptr, c.ok);
        EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), c.ok ? 0 : 1);
        if (m) m->release();
    }
    // The setters refuse the same values and keep the old one.
    m_material->setDynamicFriction(-1);
    m_material->setRestitution(2);
    // 0.5 and 0.1 are what the fixture's SetUp gave this material.
    EXPECT_FLOAT_EQ(m_material->getDynamicFriction(), 0.5f);
    EXPECT_FLOAT_EQ(m_material->getRestitution(), 0.1f);
    EXPECT_EQ(m_material->getFrictionCombineMode(), PxCombineMode::eAVERAGE);
}

// Follows the reference counts from creation, through the creators letting go, to the release of
// the actor.
TEST_F(ObjectsTest, ShapesHoldTheirMaterialsAndMeshes) {
    PxTriangleMesh* mesh = MakeMesh(kSquare, kSquareIndices);
    ASSERT_NE(mesh, nullptr);
    PxMaterial* other = m_physics->createMaterial(0.2f, 0.1f, 0);
    int tag = 0;
    other->userData = &tag;
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform());
    // The order matters: a material's place here is the index the shape knows it by, so other is
    // number 1.
    PxMaterial* both[] = {m_material, other};
    PxShape* shape = ground->createShape(PxTriangleMeshGeometry(mesh), both, 2);
    ASSERT_NE(shape, nullptr);
    // One reference belongs to the creator and one to the shape.
    EXPECT_EQ(mesh->getReferenceCount(), 2u);
    EXPECT_EQ(other->getReferenceCount(), 2u);
    // The creators let go; the shape keeps both alive.
    mesh->release();
    other->release();
    EXPECT_EQ(shim::GetLiveCounts().triangleMeshes, 1);
    // The fixture's own material and the one made here.
    EXPECT_EQ(shim::GetLiveCounts().materials, 2);
    // Larger than needed, so the result of 2 shows that the shape's count is returned and not the
    // size of the buffer.
    PxMaterial* got[4] = {};
    EXPECT_EQ(shape->getNbMaterials(), 2u);
    EXPECT_EQ(shape->getMaterials(got, 4), 2u);
    EXPECT_EQ(got[1]->userData, &tag);
    EXPECT_EQ(&shape->getActor(), ground);
    // Takes the shape with it, which drops the last reference to the mesh and to other. The
    // fixture's material has its creator's reference left, so one material stays.
    ground->release();
    EXPECT_EQ(shim::GetLiveCounts().triangleMeshes, 0);
    EXPECT_EQ(shim::GetLiveCounts().materials, 1);
    EXPECT_EQ(shim::GetLiveCounts().shapes, 0);
}

// Starts each row from a descriptor that would cook, spoils it, and expects no output and one
// error.
TEST_F(ObjectsTest, CookingRefusesBadDescriptors) {
    const std::vector<PxVec3> nan = {{0, 0, 0}, {1, kNaN, 0}, {1, 0, 1}};
    const std::vector<PxU32> tri = {0, 1, 2};
    // With four points the valid indices are 0 to 3, so 4 is the first one outside.
    const std::vector<PxU32> outOfRange = {0, 1, 4};
    // A row spoils the descriptor through edit, or leaves it alone and brings its fault in the
    // points or indices. As a plain function pointer, edit takes lambdas without captures.
    struct Case {
        const char* name;
        void (*edit)(PxTriangleMeshDesc&);
        const std::vector<PxVec3>* points;
        const std::vector<PxU32>* indices;
    };
    // Without indices the points are read three at a time as triangles, and 4 does not divide by
    // 3, which is the fault in that row.
    const Case cases[] = {
        {"two points", [](PxTriangleMeshDesc& d) { d.points.count = 2; }, &kSquare, &kSquareIndices},
        {"point stride below 12", [](PxTriangleMeshDesc& d) { d.points.stride = 8; }, &kSquare, &kSquareIndices},
        {"no point data", [](PxTriangleMeshDesc& d) { d.points.data = nullptr; }, &kSquare, &kSquareIndices},
        {"index stride below three indices", [](PxTriangleMeshDesc& d) { d.triangles.stride = 8; }, &kSquare,
         &kSquareIndices},
        {"no indices and 4 points", [](PxTriangleMeshDesc& d) { d.triangles.data = nullptr; }, &kSquare,
         &kSquareIndices},
        {"index out of range", [](PxTriangleMeshDesc&) {}, &kSquare, &outOfRange},
        {"point not finite", [](PxTriangleMeshDesc&) {}, &nan, &tri},
        {"material stride below 2",
         [](PxTriangleMeshDesc& d) {
             // Static because the descriptor's pointer to it is used after this lambda has
             // returned.
             static const PxU16 m[2] = {};
             d.materialIndices.data = m;
             d.materialIndices.stride = 1;
         },
         &kSquare, &kSquareIndices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.Clear();
        PxTriangleMeshDesc desc;
        desc.points.count = PxU32(c.points->size());
        desc.points.stride = sizeof(PxVec3);
        desc.points.data = c.points->data();
        desc.triangles.count = PxU32(c.indices->size() / 3);
        desc.triangles.stride = 3 * sizeof(PxU32);
        desc.triangles.data = c.indices->data();
        // Has to come after the valid values are filled in, which would otherwise overwrite the
        // fault.
        c.edit(desc);
        PxDefaultMemoryOutputStream out;
        EXPECT_FALSE(m_cooking->cookTriangleMesh(desc, out));
        // A refusal must come before the first byte is written, so that no caller finds half a
        // mesh in the stream.
        EXPECT_EQ(out.getSize(), 0u);
        EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), 1);
    }
}

// Cooks one mesh with several options at once and checks each through the accessors of the mesh
// read back.
TEST_F(ObjectsTest, CookedMeshesReadBackWithSmallIndicesMaterialsAndFlippedNormals) {
    // The same triangles as kSquareIndices in 16-bit form. The stride and the flag below must both
    // match this width.
    const PxU16 small[] = {0, 2, 1, 0, 3, 2};
    const PxU16 materials[] = {0, 1};
    PxTriangleMeshDesc desc;
    desc.points.count = 4;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = kSquare.data();
    desc.triangles.count = 2;
    desc.triangles.stride = 3 * sizeof(PxU16);
    desc.triangles.data = small;
    desc.flags = PxMeshFlag::e16_BIT_INDICES | PxMeshFlag::eFLIPNORMALS;
    desc.materialIndices.stride = sizeof(PxU16);
    desc.materialIndices.data = materials;
    PxDefaultMemoryOutputStream out;
    ASSERT_TRUE(m_cooking->cookTriangleMesh(desc, out));
    PxDefaultMemoryInputData in(out.getData(), out.getSize());
    PxTriangleMesh* mesh = m_physics->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 4u);
    EXPECT_EQ(mesh->getNbTriangles(), 2u);
    // Read as 32-bit although 16-bit indices went in; the mesh made here holds the wider form.
    const auto* indices = static_cast<const PxU32*>(mesh->getTriangles());
    // Flipping swaps the last two corners of a triangle, so 0 2 1 becomes 0 1 2 and faces -y.
    EXPECT_EQ(indices[1], 1u);  // flipped: 0 1 2
    EXPECT_EQ(indices[2], 2u);
    EXPECT_EQ(mesh->getTriangleMaterialIndex(1), 1);
    // There are two triangles, so 2 is just past the end and gives the value for no material.
    EXPECT_EQ(mesh->getTriangleMaterialIndex(2), 0xFFFF);
    EXPECT_EQ(mesh->getLocalBounds().maximum, PxVec3(1, 0, 1));
    mesh->release();
}

// Damages good cooked bytes in one way per row and expects a null mesh, one error and nothing left
// alive.
TEST_F(ObjectsTest, CorruptCookedDataIsRejected) {
    const std::vector<PxU16> materials = {0, 1};
    PxTriangleMeshDesc desc;
    desc.points.count = 4;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = kSquare.data();
    desc.triangles.count = 2;
    desc.triangles.stride = 3 * sizeof(PxU32);
    desc.triangles.data = kSquareIndices.data();
    desc.materialIndices.stride = sizeof(PxU16);
    desc.materialIndices.data = materials.data();
    PxDefaultMemoryOutputStream out;
    ASSERT_TRUE(m_cooking->cookTriangleMesh(desc, out));
    const std::vector<PxU8> good(out.getData(), out.getData() + out.getSize());

    struct Case {
        const char* name;
        void (*damage)(std::vector<PxU8>&);
    };
    // The offsets follow the cooked layout: a 24-byte header with the version at 4, flags at 8,
    // point count at 12 and triangle count at 16, then the points, the indices and, in the last
    // four bytes, a hash. A change of layout means new offsets here. The changed point stays
    // finite, because only a low byte of its y is touched, so that row depends on the hash.
    const Case cases[] = {
        {"empty", [](std::vector<PxU8>& b) { b.clear(); }},
        {"header only", [](std::vector<PxU8>& b) { b.resize(24); }},
        {"last byte missing", [](std::vector<PxU8>& b) { b.pop_back(); }},
        {"bad magic", [](std::vector<PxU8>& b) { b[0] ^= 1; }},
        {"other version", [](std::vector<PxU8>& b) { b[4] = 9; }},
        {"unknown flag", [](std::vector<PxU8>& b) { b[8] |= 2; }},
        {"point count 2", [](std::vector<PxU8>& b) { b[12] = 2; }},
        {"huge triangle count",
         [](std::vector<PxU8>& b) {
             // At 12 bytes a triangle this comes to about 51.5 billion bytes, more than 32 bits
             // can hold, so a size worked out in 32 bits would wrap.
             const PxU32 v = 0xFFFFFFF0u;
             std::memcpy(&b[16], &v, 4);
         }},
        {"a point changed", [](std::vector<PxU8>& b) { b[24 + 5] ^= 0x40; }},
        {"a byte too many", [](std::vector<PxU8>& b) { b.push_back(0); }},
        {"a million points announced",
         [](std::vector<PxU8>& b) {
             // Twelve million bytes of points fit in 32 bits, unlike the count above, but are far
             // more than the data holds.
             const PxU32 v = 1000000;
             std::memcpy(&b[12], &v, 4);
         }},
        {"an index out of range, hash fixed up",
         [](std::vector<PxU8>& b) {
             const PxU32 bad = 7;
             // The indices begin after the header and four points of 12 bytes, so this replaces
             // the first corner of the first triangle. Only 0 to 3 are valid.
             std::memcpy(&b[24 + 48], &bad, 4);
             // Without a matching hash the data would be turned away for that alone, and the index
             // check would not be tested. This has to compute the same hash as the cooker.
             PxU32 h = 0x811C9DC5u;
             // Stops four bytes before the end, where the hash itself is stored. Adding 4 to i
             // avoids a subtraction that could wrap below zero.
             for (size_t i = 0; i + 4 < b.size(); ++i) h = (h ^ b[i]) * 0x01000193u;
             std::memcpy(&b[b.size() - 4], &h, 4);
         }},
        {"a point not finite, hash fixed up",
         [](std::vector<PxU8>& b) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             // Overwrites the x of the first point; the hash is then redone for the same reason as
             // in the row above.
             std::memcpy(&b[24], &nan, 4);
             PxU32 h = 0x811C9DC5u;
             for (size_t i = 0; i + 4 < b.size(); ++i) h = (h ^ b[i]) * 0x01000193u;
             std::memcpy(&b[b.size() - 4], &h, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.Clear();
        // A fresh copy for each row, so that damage does not add up.
        std::vector<PxU8> bytes = good;
        c.damage(bytes);
        PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
        EXPECT_EQ(m_physics->createTriangleMesh(in), nullptr);
        EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), 1);
        EXPECT_EQ(shim::GetLiveCounts().triangleMeshes, 0);
    }
    // The untouched bytes must still load, which shows that the rows failed because of their
    // damage.
    PxDefaultMemoryInputData in(good.data(), PxU32(good.size()));
    PxTriangleMesh* mesh = m_physics->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    mesh->release();
}

// Accepts either outcome in each round, but a mesh that does load must have all its indices in
// range.
TEST_F(ObjectsTest, RandomlyDamagedCookedDataIsRejectedOrSound) {
    PxDefaultMemoryOutputStream out;
    PxTriangleMeshDesc desc;
    desc.points.count = 4;
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = kSquare.data();
    desc.triangles.count = 2;
    desc.triangles.stride = 3 * sizeof(PxU32);
    desc.triangles.data = kSquareIndices.data();
    ASSERT_TRUE(m_cooking->cookTriangleMesh(desc, out));
    const std::vector<PxU8> good(out.getData(), out.getData() + out.getSize());
    // The fixed seed makes each run repeat the same damage, so a failing round can be found again.
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<PxU8> bytes = good;
        const int flips = 1 + int(rng() % 4);
        // One to four single-bit flips. Two may hit the same bit and cancel out, so a round can
        // end with the original bytes and load properly.
        for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] ^= PxU8(1u << (rng() % 8));
        // About one round in four is also cut short. The new size runs from 0 to one less than the
        // old, so empty input can occur too.
        if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
        PxDefaultMemoryInputData in(bytes.data(), PxU32(bytes.size()));
        if (PxTriangleMesh* mesh = m_physics->createTriangleMesh(in)) {
            // Only a damage the hash cannot see gets through: it must still be a sound mesh.
            const auto* indices = static_cast<const PxU32*>(mesh->getTriangles());
            // An index at or past the vertex count would make later users of the mesh read outside
            // its points.
            for (PxU32 i = 0; i < 3 * mesh->getNbTriangles(); ++i) ASSERT_LT(indices[i], mesh->getNbVertices());
            mesh->release();
        }
    }
    EXPECT_EQ(shim::GetLiveCounts().triangleMeshes, 0);
}

// Tries each geometry on a static, a dynamic or a kinematic actor. The actors are shared between
// rows, so accepted shapes pile up on them and are checked after the loop.
TEST_F(ObjectsTest, ShapesGoOnlyWhereTheKitAllowsThem) {
    PxTriangleMesh* mesh = MakeMesh(kSquare, kSquareIndices);
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform());
    PxRigidDynamic* body = m_physics->createRigidDynamic(PxTransform());
    PxRigidDynamic* mover = m_physics->createRigidDynamic(PxTransform());
    // Must be set before the table runs, since the mesh is accepted on this body only as a
    // kinematic one.
    mover->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true);
    // Has length 2, and a rotation needs a quaternion of length 1.
    PxQuat notUnit(0, 0, 0, 2);
    // Holds pointers to the geometries, which therefore have to be locals that live as long as the
    // table.
    struct Case {
        const char* name;
        PxRigidActor* actor;
        const PxGeometry* geometry;
        PxTransform pose;
        bool ok;
    };
    const PxPlaneGeometry plane;
    const PxBoxGeometry box(1, 1, 1), flatBox(1, 0, 1), nanBox(1, kNaN, 1);
    const PxSphereGeometry sphere(0.5f), noSphere(0);
    const PxTriangleMeshGeometry meshGeometry(mesh), scaledMesh(mesh, PxMeshScale(PxVec3(2), PxQuat()));
    // The order of the accepted rows matters: body gets the box first and the sphere second, and
    // the checks after the loop count on that.
    const Case cases[] = {
        {"plane on a static", ground, &plane, PxTransform(), true},
        {"plane on a dynamic", body, &plane, PxTransform(), false},
        {"box", body, &box, PxTransform(PxVec3(0, 1, 0)), true},
        {"flat box", body, &flatBox, PxTransform(), false},
        {"box not finite", body, &nanBox, PxTransform(), false},
        {"sphere", body, &sphere, PxTransform(), true},
        {"sphere of radius 0", body, &noSphere, PxTransform(), false},
        {"mesh on a static", ground, &meshGeometry, PxTransform(), true},
        {"mesh on a kinematic", mover, &meshGeometry, PxTransform(), true},
        {"mesh on a dynamic", body, &meshGeometry, PxTransform(), false},
        {"scaled mesh", ground, &scaledMesh, PxTransform(), false},
        {"pose not a rotation", body, &box, PxTransform(PxVec3(0), notUnit), false},
        {"pose not finite", body, &box, PxTransform(PxVec3(kInf, 0, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.Clear();
        PxShape* shape = c.actor->createShape(*c.geometry, *m_material, c.pose);
        EXPECT_EQ(shape != nullptr, c.ok);
        EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), c.ok ? 0 : 1);
        if (shape) {
            EXPECT_EQ(shape->getGeometryType(), c.geometry->getType());
            EXPECT_TRUE(shape->getLocalPose().p == c.pose.p);
        }
    }
    // A kinematic body with a mesh stays kinematic.
    m_errors.Clear();
    // Allowing this would leave a mesh on a dynamic body, the very thing createShape refuses
    // above.
    mover->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, false);
    EXPECT_TRUE(mover->getRigidDynamicFlags().isSet(PxRigidDynamicFlag::eKINEMATIC));
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);

    PxShape* shapes[8] = {};
    // The box and the sphere; the refused rows must have added nothing.
    ASSERT_EQ(body->getShapes(shapes, 8), 2u);
    PxBoxGeometry gotBox;
    PxSphereGeometry gotSphere;
    EXPECT_TRUE(shapes[0]->getBoxGeometry(gotBox));
    EXPECT_EQ(gotBox.halfExtents, PxVec3(1, 1, 1));
    EXPECT_FALSE(shapes[0]->getSphereGeometry(gotSphere));
    EXPECT_TRUE(shapes[1]->getSphereGeometry(gotSphere));
    EXPECT_FLOAT_EQ(gotSphere.radius, 0.5f);
    // Starts at the second shape and writes to the front of the buffer, so shapes[0] is now the
    // sphere and is what the next line releases.
    EXPECT_EQ(body->getShapes(shapes, 8, 1), 1u);
    shapes[0]->release();
    EXPECT_EQ(body->getNbShapes(), 1u);
    // Gives up the creator's reference; the shapes on ground and mover keep the mesh until those
    // two are released.
    mesh->release();
    ground->release();
    body->release();
    mover->release();
}

// Covers both reasons for refusing a trigger: the geometry, and a shape that still simulates.
TEST_F(ObjectsTest, ShapeFlagsRefuseTriggerPlanesMeshesAndSimulatingTriggers) {
    PxTriangleMesh* mesh = MakeMesh(kSquare, kSquareIndices);
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform());
    PxShape* plane = ground->createShape(PxPlaneGeometry(), *m_material);
    PxShape* triangles = ground->createShape(PxTriangleMeshGeometry(mesh), *m_material);
    PxShape* box = ground->createShape(PxBoxGeometry(1, 1, 1), *m_material);
    const PxShapeFlags defaults = box->getFlags();
    EXPECT_TRUE(defaults.isSet(PxShapeFlag::eSIMULATION_SHAPE) && defaults.isSet(PxShapeFlag::eSCENE_QUERY_SHAPE));
    for (PxShape* s : {plane, triangles}) {
        // Cleared first, so that the refusal which follows is due to the geometry and not to
        // simulating.
        s->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
        s->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
        EXPECT_FALSE(s->getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE));
    }
    box->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);  // still simulating
    EXPECT_FALSE(box->getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE));
    // One each for the plane, the mesh and the box that still simulates.
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 3);
    // Replaces the whole set at once. Simulation goes away in the same call that sets the trigger,
    // so the two are not on together.
    box->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eVISUALIZATION);
    EXPECT_TRUE(box->getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE));
    box->setFlag(PxShapeFlag::eUSE_SWEPT_BOUNDS, true);
    EXPECT_TRUE(box->getFlags().isSet(PxShapeFlag::eUSE_SWEPT_BOUNDS));
    // All eight numbers differ, so a swap of the two sets or of single words would show.
    const PxFilterData sim(1, 2, 3, 4), query(5, 6, 7, 8);
    box->setSimulationFilterData(sim);
    box->setQueryFilterData(query);
    EXPECT_EQ(box->getSimulationFilterData(), sim);
    EXPECT_EQ(box->getQueryFilterData(), query);
    mesh->release();
    ground->release();
}

// A face's index goes through the mesh's table to a place in the shape's material list.
TEST_F(ObjectsTest, MeshFacesPickTheirShapesMaterial) {
    // Face 0 gives 1, which is ice. Face 1 gives 5, past the two materials of the shape.
    const std::vector<PxU16> faceMaterials = {1, 5};
    PxTriangleMesh* mesh = MakeMesh(kSquare, kSquareIndices, &faceMaterials);
    PxMaterial* ice = m_physics->createMaterial(0.05f, 0.02f, 0);
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform());
    PxMaterial* both[] = {m_material, ice};
    PxShape* shape = ground->createShape(PxTriangleMeshGeometry(mesh), both, 2);
    EXPECT_EQ(shape->getMaterialFromInternalFaceIndex(0), ice);
    // An index past the shape's materials falls back to the first.
    EXPECT_EQ(shape->getMaterialFromInternalFaceIndex(1), m_material);
    // There is no face 99 in a mesh of two triangles, and the first material is returned here as
    // well.
    EXPECT_EQ(shape->getMaterialFromInternalFaceIndex(99), m_material);
    // A box has no table of faces, so its one material is the answer.
    PxShape* box = ground->createShape(PxBoxGeometry(1, 1, 1), *ice);
    EXPECT_EQ(box->getMaterialFromInternalFaceIndex(0), ice);
    ice->release();
    mesh->release();
    ground->release();
}

TEST_F(ObjectsTest, ActorsKeepUserDataOwnerAndName) {
    PxScene* scene = MakeScene();
    PxRigidDynamic* body = m_physics->createRigidDynamic(PxTransform());
    int mine = 0;
    body->userData = &mine;
    body->setName("chassis");
    // Taken while the body is in no scene; the same call is refused once it has been added.
    body->setOwnerClient(3);
    EXPECT_EQ(body->getOwnerClient(), 3);
    scene->addActor(*body);
    body->setOwnerClient(4);  // too late: it is in a scene
    EXPECT_EQ(body->getOwnerClient(), 3);
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    // Adding the body a second time is an error, the second one counted, and must not list it
    // twice.
    scene->addActor(*body);
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 2);
    EXPECT_EQ(scene->getNbActors(), 1u);
    EXPECT_EQ(body->getScene(), scene);
    EXPECT_STREQ(body->getName(), "chassis");
    EXPECT_EQ(body->userData, &mine);
    EXPECT_EQ(body->isRigidDynamic(), body);
    EXPECT_EQ(body->isRigidStatic(), nullptr);
    // The kit's defaults.
    EXPECT_FLOAT_EQ(body->getMaxAngularVelocity(), 7);
    EXPECT_FLOAT_EQ(body->getSleepThreshold(), 5e-5f * 100);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.05f);
    EXPECT_FLOAT_EQ(body->getMass(), 1);
    // Releasing the body also takes it out of the scene, so the count falls to zero without a
    // removeActor call.
    body->release();
    EXPECT_EQ(scene->getNbActors(), 0u);
    scene->release();
}

}  // namespace
}  // namespace tavik::test
