// Foundation and physics lifecycles: versions, one at a time, the user's
// allocator (alignment, failure), and leak reports on release.
#include "phys/physx_fixture.h"

using namespace physx;
using tavik::test::CountingAllocator;
using tavik::test::NothingAlive;

namespace {

// Each row must make one creation return null with exactly one error of the given code, and leave
// no block or object behind.
TEST(PhysXFoundation, RefusesWrongVersionSecondFoundationAndMisalignedAllocator) {
    struct Case {
        const char* name;
        PxU32 version;
        bool secondFoundation;
        bool misalign;
        PxErrorCode::Enum code;
    };
    const Case cases[] = {
        {"older version", 0x03010000, false, false, PxErrorCode::eINVALID_PARAMETER},
        {"newer version", 0x03030000, false, false, PxErrorCode::eINVALID_PARAMETER},
        {"second foundation", PX_PHYSICS_VERSION, true, false, PxErrorCode::eINVALID_OPERATION},
        {"blocks not 16-byte aligned", PX_PHYSICS_VERSION, false, true, PxErrorCode::eOUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused call has its own allocator and callback, apart from those of the first
        // foundation, so the single error and the outstanding blocks counted below belong to that
        // call alone.
        CountingAllocator firstAllocator, allocator;
        shim::RecordingErrorCallback firstErrors, errors;
        PxFoundation* first =
            c.secondFoundation ? PxCreateFoundation(PX_PHYSICS_VERSION, firstAllocator, firstErrors) : nullptr;
        // Set before the creation, which is where blocks are first asked for. A block at an
        // address ending in hex 0 is then handed out ending in 8.
        allocator.misalign = c.misalign;
        EXPECT_EQ(PxCreateFoundation(c.version, allocator, errors), nullptr);
        EXPECT_EQ(errors.Count(), 1);
        // Asserted, since the next line reads through the pointer.
        ASSERT_NE(errors.Recent(), nullptr);
        EXPECT_EQ(errors.Recent()->code, c.code);
        // The first foundation has to go before the checks, or it would itself count as alive.
        if (first) first->release();
        EXPECT_EQ(allocator.Outstanding(), 0);
        EXPECT_EQ(firstAllocator.Outstanding(), 0);
        EXPECT_TRUE(NothingAlive());
    }
}

// Leaves the extensions, the cooking object, the physics object and an actor open on purpose, then
// checks that releasing the foundation names them and still gives back their memory.
TEST(PhysXFoundation, ReleaseReportsAndFreesWhatWasLeft) {
    CountingAllocator allocator;
    shim::RecordingErrorCallback errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    PxProfileZoneManager& zones = PxProfileZoneManager::createProfileZoneManager(foundation);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), true, &zones);
    ASSERT_NE(physics, nullptr);
    ASSERT_TRUE(PxInitExtensions(*physics));
    // The pointer is dropped on purpose, so nothing but the foundation can free this object.
    ASSERT_NE(PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams()), nullptr);
    PxMaterial* material = physics->createMaterial(1, 1, 0);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform());
    ground->createShape(PxPlaneGeometry(), *material);
    material->release();  // the shape still holds it

    const shim::LiveCounts live = shim::GetLiveCounts();
    // These counts are taken before the release, to prove that the objects were really there to
    // leak. One material is still alive although its creator let go, which shows the shape's
    // reference.
    EXPECT_EQ(live.actors, 1);
    EXPECT_EQ(live.shapes, 1);
    EXPECT_EQ(live.materials, 1);
    EXPECT_EQ(live.extensions, 1);
    zones.release();
    // Frees what is left, so physics, ground and the other pointers must not be used after this
    // line.
    foundation->release();

    EXPECT_TRUE(errors.Contains(PxErrorCode::eINVALID_OPERATION, "extensions are still open"));
    EXPECT_TRUE(errors.Contains(PxErrorCode::eINVALID_OPERATION, "leaked object: PxCooking"));
    EXPECT_TRUE(errors.Contains(PxErrorCode::eINVALID_OPERATION, "leaked object: PxPhysics"));
    EXPECT_TRUE(errors.Contains(PxErrorCode::eINVALID_OPERATION, "1 leaked PxRigidActor"));
    // The material went with the actor's shape, so it is no leak of its own.
    EXPECT_FALSE(errors.Contains(PxErrorCode::eINVALID_OPERATION, "PxMaterial"));
    EXPECT_TRUE(NothingAlive());
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(PhysXFoundation, EveryBlockComesFromTheUserAllocator) {
    // Bullet's worlds and bodies included: after a simulated step and the
    // releases nothing is outstanding, and no block came from elsewhere (the
    // counting allocator would have seen a free it did not give).
    CountingAllocator allocator;
    shim::RecordingErrorCallback errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    // Taken after the foundation and the physics object exist, so the difference further down
    // covers the scene, the material, the body, its shape and the step.
    const long beforeScene = allocator.allocations.load();
    tavik::test::InlineDispatcher dispatcher;
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.filterShader = &tavik::test::AllPairsShader;
    desc.cpuDispatcher = &dispatcher;
    PxScene* scene = physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
    PxMaterial* material = physics->createMaterial(1, 1, 0);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 1, 0)));
    body->createShape(PxSphereGeometry(0.5f), *material);
    scene->addActor(*body);
    scene->simulate(1.0f / 60);
    // Waits for the step to end, so that the releases below do not run into a simulation in
    // progress.
    scene->fetchResults(true);
    // At least six blocks must have come through the allocator; otherwise the balance of zero at
    // the end would prove little.
    EXPECT_GT(allocator.allocations.load() - beforeScene, 5);
    // Goes from the users to what they use: body and material, then scene, physics and foundation.
    // The dispatcher is a local that outlives the scene using it.
    body->release();
    material->release();
    scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_EQ(errors.Count(), 0);
}

TEST(PhysXFoundation, AFailingAllocatorFailsCreationsCleanly) {
    // Fail at every point of building a physics object and a scene, up to
    // the first run that needs no more blocks than allowed: each creation
    // either succeeds or returns null, and the releases leave nothing behind.
    bool completed = false;
    // The limit counts blocks from the allocator's start, the foundation's included. If the
    // foundation took 3 blocks, limits 1 to 3 all refuse the first later request, and limit 4 lets
    // one through. Each round starts with a new allocator, so the point of failure moves on by at
    // most one block.
    for (long failAfter = 1; failAfter < 200 && !completed; ++failAfter) {
        SCOPED_TRACE(failAfter);
        CountingAllocator allocator;
        shim::RecordingErrorCallback errors;
        PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        // Set after the foundation is made, so the failures fall on the physics object and the
        // scene.
        allocator.failAfter = failAfter;
        if (PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale())) {
            tavik::test::InlineDispatcher dispatcher;
            PxSceneDesc desc(physics->getTolerancesScale());
            desc.filterShader = &tavik::test::AllPairsShader;
            desc.cpuDispatcher = &dispatcher;
            if (PxScene* scene = physics->createScene(desc)) scene->release();
            physics->release();
        }
        // Read before the foundation's release, so that its leak reports cannot count. The loop
        // relies on a refused block leading to at least one error; a round without errors is taken
        // as the one that had enough blocks.
        completed = errors.Count() == 0;
        foundation->release();
        EXPECT_EQ(allocator.Outstanding(), 0);
        EXPECT_TRUE(NothingAlive());
    }
    // Catches the loop running out at 199 blocks without one full success.
    EXPECT_TRUE(completed);
}

TEST(PhysXFoundation, PhysicsCreationChecksItsArguments) {
    CountingAllocator allocator;
    shim::RecordingErrorCallback errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    // A scale with a length of zero, which must be refused even though the version is right.
    PxTolerancesScale bad;
    bad.length = 0;
    EXPECT_EQ(PxCreatePhysics(0x03020000, *foundation, PxTolerancesScale()), nullptr);
    EXPECT_EQ(PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, bad), nullptr);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
    // Refused because the physics object above is still alive.
    EXPECT_EQ(PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale()), nullptr);
    // The three are the wrong version, the zero length and the second physics object. Counting
    // here keeps the CUDA call below out of the total.
    EXPECT_EQ(errors.Count(), 3);
    PxRegisterArticulations(*physics);
    PxRegisterHeightFields(*physics);
    EXPECT_TRUE(physics->m_articulationsRegistered && physics->m_heightFieldsRegistered);
    EXPECT_EQ(PxCreateCudaContextManager(*foundation, PxCudaContextManagerDesc(), nullptr), nullptr);
    // The scene's defaults follow the tolerances scale.
    PxTolerancesScale scale;
    scale.length = 2;
    scale.speed = 20;
    // With length 2 and speed 20 the expected values are 0.2 x 20 = 4, 0.025 x 2 = 0.05 and 0.01 x
    // 2 = 0.02. Length and speed differ, so mixing them up would show.
    const PxSceneDesc desc(scale);
    EXPECT_FLOAT_EQ(desc.bounceThresholdVelocity, 4.0f);
    EXPECT_FLOAT_EQ(desc.contactCorrelationDistance, 0.05f);
    EXPECT_FLOAT_EQ(desc.meshContactMargin, 0.02f);
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.Outstanding(), 0);
}

}  // namespace
