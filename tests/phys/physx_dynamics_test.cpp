// Bodies in a stepped scene: mass and inertia, the four force modes, the
// refusals, the centre of mass, kinematic targets and the kit's limits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "phys/physx_fixture.h"

using namespace physx;

namespace tavik::test {
namespace {

// Steps rigid bodies through the kit's scene interface, which runs on Bullet, and compares the
// motion with values worked out by hand. The fixture gives each test a fresh scene and a helper
// that pairs simulate with fetchResults; tests that probe the time between the two calls make them
// directly. Requests such as forces and kinematic targets are stored on the body and take effect
// in the next step, so most checks come in pairs, before and after one. Actors are not owned by
// the scene, so the tests release them themselves. The fixed step of 1/60 s enters the expected
// numbers.
constexpr float kDt = 1.0f / 60;

// Compares each axis separately, so a failure names the component that is off. The default
// tolerance suits a single step; longer runs pass a wider one.
void ExpectNear(const PxVec3& a, const PxVec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class DynamicsTest : public PhysXTest {
protected:
    void SetUp() override {
        PhysXTest::SetUp();
        // Needs the physics object that the base SetUp creates, so the order matters; TearDown
        // mirrors it by releasing the scene before the base takes the kit down.
        m_scene = MakeScene();
    }
    void TearDown() override {
        m_scene->release();
        PhysXTest::TearDown();
    }
    // A weightless box body of mass 10 and half extents (1, 0.5, 2), without damping.
    PxRigidDynamic* FloatingBox(const PxTransform& pose = PxTransform()) {
        PxRigidDynamic* body = MakeBox(*m_scene, pose, PxVec3(1, 0.5f, 2), 10);
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        // Damping would take a little off each velocity during the step, and an expected 1 m/s
        // would no longer read as 1 within the tolerance.
        body->setLinearDamping(0);
        body->setAngularDamping(0);
        return body;
    }
    void Step() {
        // Each simulate must be followed by a fetch: the scene refuses another step while results
        // are outstanding.
        m_scene->simulate(kDt);
        EXPECT_TRUE(m_scene->fetchResults(true));
    }
    PxScene* m_scene = nullptr;
};

TEST_F(DynamicsTest, BoxMassAndInertiaComeFromItsVolume) {
    PxRigidDynamic* body = FloatingBox();
    EXPECT_FLOAT_EQ(body->getMass(), 10);
    // m/3 (b^2 + c^2) with half extents a, b, c.
    ExpectNear(body->getMassSpaceInertiaTensor(), PxVec3(10.0f / 3 * 4.25f, 10.0f / 3 * 5, 10.0f / 3 * 1.25f));
    ExpectNear(body->getCMassLocalPose().p, PxVec3(0));

    // At a density: the same box is 8 m^3.
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*body, 2));
    // The full sides are 2, 1 and 4 m, so 8 m^3 at density 2 weighs 16 and replaces the mass of 10
    // set before.
    EXPECT_FLOAT_EQ(body->getMass(), 16);

    // No shapes: inertia (m, m, m) at the actor origin.
    PxRigidDynamic* empty = m_physics->createRigidDynamic(PxTransform(PxVec3(3, 0, 0)));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*empty, 4));
    EXPECT_EQ(empty->getMassSpaceInertiaTensor(), PxVec3(4));
    EXPECT_EQ(empty->getCMassLocalPose().p, PxVec3(0));
    // A density needs a volume to give a mass, so this fails on a body without shapes, whereas
    // setting the mass directly, as above, succeeds.
    EXPECT_FALSE(PxRigidBodyExt::updateMassAndInertia(*empty, 1));  // nothing with volume

    // A sphere off the origin moves the centre of mass onto it.
    PxRigidDynamic* ball = m_physics->createRigidDynamic(PxTransform());
    ball->createShape(PxSphereGeometry(0.5f), *m_material, PxTransform(PxVec3(0, 2, 0)));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*ball, 5));
    ExpectNear(ball->getCMassLocalPose().p, PxVec3(0, 2, 0));
    // A solid sphere has 2/5 m r^2, here 0.4 * 5 * 0.25 = 0.5 on each axis. It is taken about the
    // centre of mass; about the actor origin, 2 m away, x and z would gain another 5 * 4 = 20.
    ExpectNear(ball->getMassSpaceInertiaTensor(), PxVec3(0.4f * 5 * 0.25f));

    m_errors.Clear();
    // NaN is in the list because it fails every comparison: a check written as mass <= 0 would let
    // it through.
    for (float mass : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        ball->setMass(mass);
        EXPECT_FLOAT_EQ(ball->getMass(), 5);
    }
    ball->setMassSpaceInertiaTensor(PxVec3(1, -1, 1));
    // Three refused masses and one refused inertia. A single negative component is enough to
    // reject the whole tensor.
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), 4);
    empty->release();
    ball->release();
    body->release();
}

TEST_F(DynamicsTest, EveryForceModeGivesItsVelocityChange) {
    // Mass 10; inertia about y 16.67: each request below is worth 1 m/s or 1 rad/s.
    const float iy = 10.0f / 3 * 5;
    struct Case {
        PxForceMode::Enum mode;
        PxVec3 force, torque;
    };
    const Case cases[] = {
        {PxForceMode::eIMPULSE, {10, 0, 0}, {0, iy, 0}},
        {PxForceMode::eFORCE, {10 / kDt, 0, 0}, {0, iy / kDt, 0}},
        {PxForceMode::eVELOCITY_CHANGE, {1, 0, 0}, {0, 1, 0}},
        {PxForceMode::eACCELERATION, {1 / kDt, 0, 0}, {0, 1 / kDt, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PxRigidDynamic* body = FloatingBox();
        // An impulse is divided by mass, a force by mass after multiplying by the step, an
        // acceleration is only multiplied by the step, and a velocity change is taken as it is.
        // For eFORCE: 10 / kDt = 600 N over 1/60 s is 10 N s, and over 10 kg that gives 1 m/s.
        body->addForce(c.force, c.mode);
        body->addTorque(c.torque, c.mode);
        Step();
        ExpectNear(body->getLinearVelocity(), PxVec3(1, 0, 0));
        ExpectNear(body->getAngularVelocity(), PxVec3(0, 1, 0));
        // Released inside the loop because the next case puts its body at the same pose, where the
        // two would collide.
        body->release();
    }
}

TEST_F(DynamicsTest, TorqueActsThroughTheRotatedInertia) {
    // Turned 90 degrees about z, the body's y axis lies along world -x: a world
    // x impulse of Iy gives 1 rad/s about world x (Ix would give more).
    const float iy = 10.0f / 3 * 5;
    PxRigidDynamic* body = FloatingBox(PxTransform(PxQuat(1.5707963f, PxVec3(0, 0, 1))));
    // The impulse of 16.67 over Iy = 16.67 gives exactly 1 rad/s. If the inertia were not rotated
    // with the body, Ix = 14.17 would apply and give about 1.18.
    body->addTorque(PxVec3(iy, 0, 0), PxForceMode::eIMPULSE);
    Step();
    ExpectNear(body->getAngularVelocity(), PxVec3(1, 0, 0));
    body->release();
}

TEST_F(DynamicsTest, ForcesWaitForTheNextStep) {
    PxRigidDynamic* body = FloatingBox();
    // The two halves must add up, not replace each other: 5 + 5 N s over 10 kg is 1 m/s.
    body->addForce(PxVec3(5, 0, 0), PxForceMode::eIMPULSE);
    body->addForce(PxVec3(5, 0, 0), PxForceMode::eIMPULSE);
    // A zero force away from the centre adds neither motion nor spin, yet it still counts as a
    // pending request, which makes the total three.
    PxRigidBodyExt::addForceAtPos(*body, PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxForceMode::eIMPULSE);
    EXPECT_EQ(body->shimStats().pendingForces, 3u);
    EXPECT_EQ(body->getLinearVelocity(), PxVec3(0));
    Step();
    ExpectNear(body->getLinearVelocity(), PxVec3(1, 0, 0));
    EXPECT_EQ(body->shimStats().pendingForces, 0u);
    EXPECT_EQ(body->shimStats().consumedForces, 3u);
    // Applied once only.
    Step();
    ExpectNear(body->getLinearVelocity(), PxVec3(1, 0, 0));
    body->release();
}

TEST_F(DynamicsTest, AForceAtAPointAlsoTurns) {
    PxRigidDynamic* body = FloatingBox();
    // 10 N s along z at one metre along x: 1 m/s, and a torque of -10 about y.
    PxRigidBodyExt::addForceAtPos(*body, PxVec3(0, 0, 10), PxVec3(1, 0, 0), PxForceMode::eIMPULSE);
    // Zero force through the local-space path must be accepted and leave the result of the call
    // above untouched.
    PxRigidBodyExt::addLocalForceAtLocalPos(*body, PxVec3(0, 0, 0), PxVec3(0, 0, 0), PxForceMode::eIMPULSE);
    Step();
    ExpectNear(body->getLinearVelocity(), PxVec3(0, 0, 1));
    // The torque is r x F = (1, 0, 0) x (0, 0, 10) = (0, -10, 0). Divided by Iy = 16.67 it gives
    // -0.6 rad/s about y.
    ExpectNear(body->getAngularVelocity(), PxVec3(0, -10 / (10.0f / 3 * 5), 0));
    body->release();
}

TEST_F(DynamicsTest, RefusedForcesChangeNothing) {
    PxRigidDynamic* outside = m_physics->createRigidDynamic(PxTransform());
    PxRigidDynamic* kinematic = FloatingBox();
    kinematic->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true);
    PxRigidDynamic* body = FloatingBox();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        PxRigidDynamic* body;
        // A plain function pointer takes only lambdas without captures, so the NaN is handed in as
        // an argument.
        void (*call)(PxRigidDynamic&, float);
    };
    const Case cases[] = {
        {"outside a scene", outside, [](PxRigidDynamic& b, float) { b.addForce(PxVec3(1, 0, 0)); }},
        {"kinematic", kinematic, [](PxRigidDynamic& b, float) { b.addTorque(PxVec3(1, 0, 0)); }},
        {"force not finite", body, [](PxRigidDynamic& b, float n) { b.addForce(PxVec3(n, 0, 0)); }},
        {"torque not finite", body,
         [](PxRigidDynamic& b, float n) { b.addTorque(PxVec3(0, n, 0), PxForceMode::eIMPULSE); }},
        {"position not finite", body,
         [](PxRigidDynamic& b, float n) { PxRigidBodyExt::addForceAtPos(b, PxVec3(1, 0, 0), PxVec3(0, 0, n)); }},
        {"local force not finite", body,
         [](PxRigidDynamic& b, float n) {
             PxRigidBodyExt::addLocalForceAtLocalPos(b, PxVec3(n, 0, 0), PxVec3(0, 0, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.Clear();
        // Four cases share one body and its counter keeps growing, so each case compares with the
        // value just before its own call.
        const PxU32 rejected = c.body->shimStats().rejectedCalls;
        c.call(*c.body, nan);
        // Exactly one report for each call, also for a force at a point, which acts as both a
        // force and a torque and could otherwise complain twice.
        EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
        EXPECT_EQ(c.body->shimStats().rejectedCalls, rejected + 1);
        EXPECT_EQ(c.body->shimStats().pendingForces, 0u);
    }
    Step();
    // Compared exactly: even a tiny velocity would mean that part of a refused request got
    // through. A NaN that reached the body would fail here too.
    EXPECT_EQ(body->getLinearVelocity(), PxVec3(0));
    EXPECT_EQ(body->getAngularVelocity(), PxVec3(0));
    outside->release();
    kinematic->release();
    body->release();
}

TEST_F(DynamicsTest, VelocityAtAPointOfASpinningBody) {
    PxRigidDynamic* body = FloatingBox(PxTransform(PxVec3(5, 0, 0)));
    // Moves the centre half a metre up from the actor origin, so that measuring from the origin
    // instead of the centre would give different velocities below.
    body->setCMassLocalPose(PxTransform(PxVec3(0, 0.5f, 0)));
    body->setLinearVelocity(PxVec3(1, 0, 0));
    body->setAngularVelocity(PxVec3(0, 0, 2));
    // v + w x (p - centre): the centre is at (5, 0.5, 0).
    ExpectNear(PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(5, 1.5f, 0)), PxVec3(-1, 0, 0));
    // One metre along x from the centre: (0, 0, 2) x (1, 0, 0) = (0, 2, 0), added to the linear
    // (1, 0, 0). The point straight above the centre gets (-2, 0, 0) instead, and the centre
    // itself gets no share of the spin.
    ExpectNear(PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(6, 0.5f, 0)), PxVec3(1, 2, 0));
    ExpectNear(PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(5, 0.5f, 0)), PxVec3(1, 0, 0));
    body->release();
}

TEST_F(DynamicsTest, TheBodyTurnsAboutItsCentreOfMass) {
    PxRigidDynamic* body = FloatingBox();
    body->setCMassLocalPose(PxTransform(PxVec3(1, 0, 0)));
    body->setAngularVelocity(PxVec3(0, 0, 3));
    // Half a second at 3 rad/s turns the body by 1.5 rad, far enough for the origin to leave its
    // start clearly.
    for (int i = 0; i < 30; ++i) Step();
    const PxTransform pose = body->getGlobalPose();
    // The centre stays where it was; the actor origin circles it.
    ExpectNear(pose.transform(PxVec3(1, 0, 0)), PxVec3(1, 0, 0), 1e-3f);
    EXPECT_NEAR((pose.p - PxVec3(1, 0, 0)).magnitude(), 1, 1e-3f);
    // The chord of 1.5 rad on a circle of radius 1 is about 1.36 m. This rules out a body that
    // never turned, which would satisfy the two checks above.
    EXPECT_GT((pose.p - PxVec3(0)).magnitude(), 0.5f);
    body->release();
}

TEST_F(DynamicsTest, GravityFlagAndAngularLimit) {
    PxRigidDynamic* falling = MakeBox(*m_scene, PxTransform(PxVec3(0, 10, 0)), PxVec3(0.5f), 1);
    PxRigidDynamic* floating = FloatingBox(PxTransform(PxVec3(10, 10, 0)));
    floating->setAngularVelocity(PxVec3(0, 20, 0));
    Step();
    EXPECT_NEAR(falling->getLinearVelocity().y, -9.8f * kDt, 1e-4f);
    EXPECT_EQ(floating->getLinearVelocity(), PxVec3(0));
    // The requested 20 rad/s is cut to 7, PhysX's default limit on angular speed, which applies
    // here because the test sets none of its own.
    EXPECT_NEAR(floating->getAngularVelocity().magnitude(), 7, 1e-4f);
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    Step();
    // Gravity has acted for one step only, so the speed is that of a single step: the time spent
    // with the flag set is not made up for.
    EXPECT_NEAR(floating->getLinearVelocity().y, -9.8f * kDt, 1e-4f);
    falling->release();
    floating->release();
}

TEST_F(DynamicsTest, KinematicBodiesReachTheirTargets) {
    PxRigidDynamic* mover = FloatingBox();
    m_errors.Clear();
    mover->setKinematicTarget(PxTransform(PxVec3(0, 2, 0)));  // not kinematic yet
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    mover->setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true);
    const PxTransform target(PxVec3(1, 2, 3), PxQuat(0.5f, PxVec3(0, 1, 0)));
    mover->setKinematicTarget(target);
    PxTransform got;
    // The target can be read back only while it is pending; the step below uses it up and the same
    // query then returns false.
    EXPECT_TRUE(mover->getKinematicTarget(got));
    EXPECT_EQ(mover->getGlobalPose().p, PxVec3(0));
    Step();
    ExpectNear(mover->getGlobalPose().p, target.p);
    EXPECT_FALSE(mover->getKinematicTarget(got));
    // Teleport: the pose moves at once.
    mover->setGlobalPose(PxTransform(PxVec3(-4, 0, 0)));
    EXPECT_EQ(mover->getGlobalPose().p, PxVec3(-4, 0, 0));
    Step();
    // A further step must not pull the body back to the earlier target, nor carry on with the
    // velocity that took it there.
    ExpectNear(mover->getGlobalPose().p, PxVec3(-4, 0, 0));
    mover->release();
}

TEST_F(DynamicsTest, SceneStepChecksItsArguments) {
    m_scene->simulate(0);
    m_scene->simulate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), 2);
    // Both refused calls left no step open, so there is nothing to fetch, even when asked to
    // block.
    EXPECT_FALSE(m_scene->fetchResults(true));
    m_scene->simulate(kDt);
    m_scene->simulate(kDt);  // results not fetched
    // The second simulate is refused without harming the first, whose results can still be fetched
    // below.
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), 1);
    EXPECT_TRUE(m_scene->fetchResults(true));
}

TEST_F(DynamicsTest, WritesBetweenSimulateAndFetchAreRefused) {
    PxRigidDynamic* body = FloatingBox();
    const PxTransform pose = body->getGlobalPose();
    using Write = void (*)(PxRigidDynamic&);
    // Covers pose, velocities, force, mass, both kinds of flag and removal from the scene. Each
    // entry must raise exactly one error, since the count is compared with the size of this array.
    const Write writes[] = {
        [](PxRigidDynamic& b) { b.setGlobalPose(PxTransform(PxVec3(5, 0, 0))); },
        [](PxRigidDynamic& b) { b.setLinearVelocity(PxVec3(1, 0, 0)); },
        [](PxRigidDynamic& b) { b.setAngularVelocity(PxVec3(1, 0, 0)); },
        [](PxRigidDynamic& b) { b.addForce(PxVec3(100, 0, 0)); },
        [](PxRigidDynamic& b) { b.setMass(3); },
        [](PxRigidDynamic& b) { b.setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false); },
        [](PxRigidDynamic& b) { b.setRigidDynamicFlag(PxRigidDynamicFlag::eKINEMATIC, true); },
        [](PxRigidDynamic& b) { b.getScene()->removeActor(b); },
    };
    m_scene->simulate(kDt);
    m_errors.Clear();
    for (const Write write : writes) write(*body);
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_OPERATION), PxI32(std::size(writes)));
    EXPECT_TRUE(m_scene->fetchResults(true));
    // None of them reached the body.
    Step();
    // Checked after another full step, so a write that was merely postponed until the fetch would
    // show up here as well.
    ExpectNear(body->getGlobalPose().p, pose.p);
    ExpectNear(body->getLinearVelocity(), PxVec3(0));
    EXPECT_EQ(body->getMass(), 10);
    EXPECT_EQ(body->getScene(), m_scene);
    // After the fetch they are taken again.
    body->addForce(PxVec3(10, 0, 0), PxForceMode::eIMPULSE);
    Step();
    ExpectNear(body->getLinearVelocity(), PxVec3(1, 0, 0));
    body->release();
}

TEST_F(DynamicsTest, FrictionCombinesByAverage) {
    // A box sliding on ground of another friction slows by the average of the
    // two coefficients times g (Bullet alone would multiply them).
    PxMaterial* ice = m_physics->createMaterial(0.2f, 0.2f, 0);
    PxMaterial* rubber = m_physics->createMaterial(0.6f, 0.6f, 0);
    // A plane shape faces along its local x axis; this helper gives the pose that turns it to face
    // up at y = 0.
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransformFromPlaneEquation(PxPlane(0, 1, 0, 0)));
    ground->createShape(PxPlaneGeometry(), *ice);
    m_scene->addActor(*ground);
    PxRigidDynamic* box = m_physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, 0)));
    box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *rubber);
    PxRigidBodyExt::setMassAndUpdateInertia(*box, 1);
    box->setLinearDamping(0);
    m_scene->addActor(*box);
    for (int i = 0; i < 10; ++i) Step();  // settle
    box->setLinearVelocity(PxVec3(5, 0, 0));
    for (int i = 0; i < 30; ++i) Step();
    // Thirty steps are 0.5 s, so the average of 0.4 leaves 5 - 1.96 = 3.04 m/s. A product of 0.12
    // would leave about 4.41, well outside the tolerance.
    EXPECT_NEAR(box->getLinearVelocity().x, 5 - 0.4f * 9.8f * 0.5f, 0.3f);
    box->release();
    ground->release();
    ice->release();
    rubber->release();
}

TEST_F(DynamicsTest, MeshTrianglesUseTheirOwnMaterials) {
    // Ground of ice (0.2) for x < 10 and rubber (0.6) beyond; the box is rubber.
    PxMaterial* ice = m_physics->createMaterial(0.2f, 0.2f, 0);
    PxMaterial* rubber = m_physics->createMaterial(0.6f, 0.6f, 0);
    const std::vector<PxVec3> points = {{0, 0, -5}, {10, 0, -5}, {10, 0, 5}, {0, 0, 5}, {20, 0, -5}, {20, 0, 5}};
    // Wound so that all four triangles face up towards the box. The first two cover x from 0 to
    // 10, the last two from 10 to 20.
    const std::vector<PxU32> indices = {0, 2, 1, 0, 3, 2, 1, 5, 4, 1, 2, 5};
    // One entry for each triangle, in index order, naming a slot in the material array passed to
    // createShape: slot 0 is ice and slot 1 is rubber.
    const std::vector<PxU16> faces = {0, 0, 1, 1};
    PxTriangleMesh* mesh = MakeMesh(points, indices, &faces);
    PxRigidStatic* ground = m_physics->createRigidStatic(PxTransform());
    PxMaterial* both[] = {ice, rubber};
    ground->createShape(PxTriangleMeshGeometry(mesh), both, 2);
    m_scene->addActor(*ground);
    struct Case {
        float x;
        float friction;  // the average with the box's 0.6
    };
    // At 5 m/s for half a second a box moves at most 2.5 m, so the one from x = 2 stays on ice and
    // the one from x = 12 stays on rubber. The expected speeds, 3.04 and 2.06 m/s, lie further
    // apart than the tolerance.
    for (const Case& c : {Case{2, 0.4f}, Case{12, 0.6f}}) {
        SCOPED_TRACE(c.x);
        PxRigidDynamic* box = m_physics->createRigidDynamic(PxTransform(PxVec3(c.x, 0.5f, 0)));
        box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *rubber);
        PxRigidBodyExt::setMassAndUpdateInertia(*box, 1);
        box->setLinearDamping(0);
        m_scene->addActor(*box);
        for (int i = 0; i < 10; ++i) Step();
        box->setLinearVelocity(PxVec3(5, 0, 0));
        for (int i = 0; i < 30; ++i) Step();
        EXPECT_NEAR(box->getLinearVelocity().x, 5 - c.friction * 9.8f * 0.5f, 0.3f);
        EXPECT_GT(box->getGlobalPose().p.y, 0.3f);  // on the mesh, not through it
        box->release();
    }
    ground->release();
    mesh->release();
    ice->release();
    rubber->release();
}

TEST_F(DynamicsTest, ABoxSlidesOverAMeshWithoutCatchingOnItsSeams) {
    // A flat floor of 1 m cells, two triangles each, and a box sliding
    // across it without friction: the triangles' shared edges must not kick it.
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
    const int n = 24;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) points.emplace_back(float(x - n / 2), 0.0f, float(z - n / 2));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Vertices are stored row by row, 25 to a row. The cell at x = 1, z = 2 starts at 2 *
            // 25 + 1 = 51 and uses vertices 51, 76, 52 and 52, 76, 77.
            const PxU32 i = PxU32(z * (n + 1) + x);
            indices.insert(indices.end(), {i, i + PxU32(n + 1), i + 1, i + 1, i + PxU32(n + 1), i + PxU32(n + 2)});
        }
    PxTriangleMesh* mesh = MakeMesh(points, indices);
    ASSERT_NE(mesh, nullptr);
    // Without friction or damping nothing but a caught edge can slow the box, so lost distance
    // points at the seams.
    PxMaterial* ice = m_physics->createMaterial(0, 0, 0);
    PxRigidStatic* floor = m_physics->createRigidStatic(PxTransform());
    floor->createShape(PxTriangleMeshGeometry(mesh), *ice);
    m_scene->addActor(*floor);
    PxRigidDynamic* box = m_physics->createRigidDynamic(PxTransform(PxVec3(-9, 0.25f, -7)));
    box->createShape(PxBoxGeometry(PxVec3(0.5f, 0.25f, 0.5f)), *ice);
    PxRigidBodyExt::setMassAndUpdateInertia(*box, 10);
    box->setLinearDamping(0);
    m_scene->addActor(*box);
    for (int i = 0; i < 20; ++i) Step();
    // Slanted on purpose, so the box crosses edges along x, along z and the diagonals inside the
    // cells. It ends near x = 4.3, z = 3, well within the floor's 12 m.
    box->setLinearVelocity(PxVec3(8, 0, 6));
    // Peaks are kept over the whole slide because a kick may be over, and the box back on the
    // floor, by the last step.
    float highest = 0, fastestUp = 0;
    for (int i = 0; i < 100; ++i) {
        Step();
        highest = std::max(highest, box->getGlobalPose().p.y);
        fastestUp = std::max(fastestUp, box->getLinearVelocity().y);
    }
    // Without the seams' correction it jumps to 0.45 m, leaves at 1.5 m/s
    // and loses a third of its way.
    EXPECT_LT(highest, 0.27f);
    EXPECT_LT(fastestUp, 0.5f);
    EXPECT_NEAR(box->getGlobalPose().p.x, -9 + 8 * 100 * kDt, 0.05f);
    box->release();
    floor->release();
    mesh->release();
    ice->release();
}

TEST_F(DynamicsTest, ReleasesBetweenSimulateAndFetchDoNotHangOrDangle) {
    PxRigidDynamic* body = MakeBox(*m_scene, PxTransform(PxVec3(0, 5, 0)), PxVec3(0.5f), 1);
    m_scene->simulate(kDt);
    body->release();
    // The step was started with the body still in the scene; the fetch must complete without it
    // and without touching the released actor.
    EXPECT_TRUE(m_scene->fetchResults(true));
    EXPECT_EQ(m_scene->getNbActors(), 0u);

    PxScene* other = MakeScene();
    PxRigidDynamic* survivor = MakeBox(*other, PxTransform(PxVec3(0, 5, 0)), PxVec3(0.5f), 1);
    other->simulate(kDt);
    // Released with its step still unfetched, so the scene has to finish or drop that step by
    // itself.
    other->release();
    // The actor outlives its scene and can join another.
    EXPECT_EQ(survivor->getScene(), nullptr);
    m_scene->addActor(*survivor);
    Step();
    EXPECT_LT(survivor->getGlobalPose().p.y, 5);
    survivor->release();
}

// The near callback leaves out a body's pairs with a ground plane while the
// body is well clear of it: a box falling from above onto a plane, landing,
// bouncing and sliding, takes the same bits with Bullet's own callback.
TEST_F(DynamicsTest, PlanePairsLeftOutWhileClearGiveBulletsOwnBits) {
    struct Run {
        PxScene* scene;
        PxRigidStatic* ground;
        PxRigidDynamic* box;
    };
    auto make = [&](bool own) {
        PxScene* scene = own ? m_scene : MakeScene();
        // The plane equation is y + 2 = 0, which puts the ground at y = -2.
        PxRigidStatic* ground = m_physics->createRigidStatic(PxTransformFromPlaneEquation(PxPlane(0, 1, 0, 2)));
        ground->createShape(PxPlaneGeometry(), *m_material);
        scene->addActor(*ground);
        PxRigidDynamic* box =
            MakeBox(*scene, PxTransform(PxVec3(0, 6, 0), PxQuat(0.3f, PxVec3(1, 0, 1).getNormalized())),
                    PxVec3(0.5f, 0.25f, 1), 5);
        box->setLinearVelocity(PxVec3(2, 0, 1));
        box->setAngularVelocity(PxVec3(0.5f, 1, 0));
        // The only difference between the two runs, made before the first step so that no pair is
        // handled by the other callback.
        if (!own) scene->m_btDispatcher->setNearCallback(&btCollisionDispatcher::defaultNearCallback);
        return Run{scene, ground, box};
    };
    Run own = make(true), bullet = make(false);
    bool touched = false;
    for (int i = 0; i < 240; ++i) {
        for (Run* r : {&own, &bullet}) {
            r->scene->simulate(kDt);
            EXPECT_TRUE(r->scene->fetchResults(true));
        }
        const PxTransform a = own.box->getGlobalPose(), b = bullet.box->getGlobalPose();
        const PxVec3 va = own.box->getLinearVelocity(), vb = bullet.box->getLinearVelocity();
        // Compares bytes, not values within a tolerance: a tiny difference would grow over later
        // contacts. As an assertion it stops at the first step that differs, where the cause lies.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "step " << i;
        ASSERT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << "step " << i;
        // The centre has come within 1 m of the plane. Without this the two runs could agree
        // merely because neither box ever got there.
        touched |= a.p.y < -1.0f;
    }
    EXPECT_TRUE(touched) << "the box came down to the plane";
    // Lying flat, the centre is a half height of 0.25 above the plane at -2, hence -1.75.
    EXPECT_NEAR(own.box->getGlobalPose().p.y, -1.75f, 0.3f) << "and rests on it";
    for (Run* r : {&own, &bullet}) {
        r->box->release();
        r->ground->release();
    }
    // Only the scene made for this run is released here; the other is the fixture's and goes in
    // TearDown.
    bullet.scene->release();
}

}  // namespace
}  // namespace tavik::test
