// The scene's filter shader: asked once per shape pair when two actors first
// overlap, its verdict decides whether they collide and whether they are
// pushed apart.
#include "phys/physx_fixture.h"

using namespace physx;

namespace tavik::test {
namespace {

constexpr float kDt = 1.0f / 60;

int g_shaderCalls = 0;

// The game's rules: groups that do not accept each other are killed;
// report-only shapes (word2 bit 0) touch without being resolved; word3 1
// asks for suppression.
PxFilterFlags GameLikeShader(PxFilterObjectAttributes, PxFilterData a, PxFilterObjectAttributes, PxFilterData b,
                             PxPairFlags& flags, const void*, PxU32) {
    ++g_shaderCalls;
    if (!(a.word0 & b.word1) || !(b.word0 & a.word1)) return PxFilterFlag::eKILL;
    if ((a.word3 | b.word3) & 1) return PxFilterFlag::eSUPPRESS;
    flags = PxPairFlag::eRESOLVE_CONTACTS;
    if ((a.word2 | b.word2) & 1)
        flags = PxPairFlags(PxPairFlag::eNOTIFY_TOUCH_FOUND) | PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    return PxFilterFlag::eDEFAULT;
}

class FilterTest : public PhysXTest {
protected:
    void SetUp() override {
        PhysXTest::SetUp();
        g_shaderCalls = 0;
        PxSceneDesc desc(m_physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.8f, 0);
        desc.filterShader = &GameLikeShader;
        desc.cpuDispatcher = &m_dispatcher;
        m_scene = m_physics->createScene(desc);
        ASSERT_NE(m_scene, nullptr);
        // Ground: top face at y = 0.
        m_ground = m_physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        m_ground->createShape(PxBoxGeometry(PxVec3(10, 0.5f, 10)), *m_material)
            ->setSimulationFilterData(PxFilterData(2, ~3u, 0, 0));
        m_scene->addActor(*m_ground);
    }
    void TearDown() override {
        m_scene->release();
        m_ground->release();
        PhysXTest::TearDown();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            m_scene->simulate(kDt);
            ASSERT_TRUE(m_scene->fetchResults(true));
        }
    }
    static void SetFilter(PxRigidActor& actor, const PxFilterData& data) {
        PxShape* shape = nullptr;
        actor.getShapes(&shape, 1);
        shape->setSimulationFilterData(data);
    }
    PxScene* m_scene = nullptr;
    PxRigidStatic* m_ground = nullptr;
};

TEST_F(FilterTest, TheShaderDecidesWhetherABoxRestsOrFallsThrough) {
    struct Case {
        const char* name;
        PxFilterData box;
        bool rests;
    };
    const Case cases[] = {
        {"resolved", PxFilterData(4, ~0u, 0, 0), true},
        {"killed by the box's mask", PxFilterData(4, 1, 0, 0), false},
        {"killed by the ground's mask", PxFilterData(1, ~0u, 0, 0), false},
        {"suppressed", PxFilterData(4, ~0u, 0, 1), false},
        {"reported, not resolved", PxFilterData(4, ~0u, 1, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_shaderCalls = 0;
        PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 0.6f, 0)), PxVec3(0.5f), 10);
        SetFilter(*box, c.box);
        Steps(90);
        const float y = box->getGlobalPose().p.y;
        if (c.rests)
            EXPECT_NEAR(y, 0.5f, 0.05f);
        else
            EXPECT_LT(y, -3.0f);
        // Asked once for the one shape pair, not per step.
        EXPECT_EQ(g_shaderCalls, 1);
        box->release();
    }
    // Pairs that ended are forgotten.
    EXPECT_EQ(m_scene->shimFilteredPairs(), 0u);
}

TEST_F(FilterTest, ThePairIsFilteredAnewWhenItOverlapsAgain) {
    PxRigidDynamic* box = MakeBox(*m_scene, PxTransform(PxVec3(0, 0.6f, 0)), PxVec3(0.5f), 10);
    SetFilter(*box, PxFilterData(4, ~0u, 0, 0));
    Steps(30);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
    EXPECT_EQ(g_shaderCalls, 1);
    EXPECT_EQ(m_scene->shimFilteredPairs(), 1u);
    // Lifted clear of the ground and dropped again.
    box->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    box->setLinearVelocity(PxVec3(0));
    Steps(5);
    EXPECT_EQ(m_scene->shimFilteredPairs(), 0u);
    Steps(240);
    EXPECT_EQ(g_shaderCalls, 2);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
    box->release();
}

TEST_F(FilterTest, EveryShapePairIsAskedAndOneResolvingPairIsEnough) {
    // Two shapes: one the ground rejects, one it accepts.
    PxRigidDynamic* body = m_physics->createRigidDynamic(PxTransform(PxVec3(0, 0.6f, 0)));
    body->createShape(PxBoxGeometry(PxVec3(0.5f)), *m_material)->setSimulationFilterData(PxFilterData(1, ~0u, 0, 0));
    body->createShape(PxBoxGeometry(PxVec3(0.5f)), *m_material, PxTransform(PxVec3(2, 0, 0)))
        ->setSimulationFilterData(PxFilterData(4, ~0u, 0, 0));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 10);
    m_scene->addActor(*body);
    Steps(60);
    EXPECT_EQ(g_shaderCalls, 2);
    EXPECT_GT(body->getGlobalPose().p.y, -1.0f);
    body->release();
}

}  // namespace
}  // namespace tavik::test
