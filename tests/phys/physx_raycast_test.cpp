// Ray queries: each geometry, the filters, and many threads at once.
#include <atomic>
#include <random>
#include <thread>

#include "phys/physx_fixture.h"
#include "thread/support.h"

using namespace physx;

namespace tavik::test {
namespace {

// Skips one actor before the shape test.
struct SkipActor : PxSceneQueryFilterCallback {
    PxRigidActor* actor = nullptr;
    PxSceneQueryHitType::Enum preFilter(const PxFilterData&, PxShape* shape, PxSceneQueryFilterFlags&) override {
        return &shape->getActor() == actor ? PxSceneQueryHitType::eNONE : PxSceneQueryHitType::eBLOCK;
    }
    PxSceneQueryHitType::Enum postFilter(const PxFilterData&, const PxSceneQueryHit&) override {
        return PxSceneQueryHitType::eBLOCK;
    }
};

// Lets a ray pass through faces of one material.
struct SkipMaterial : PxSceneQueryFilterCallback {
    PxMaterial* material = nullptr;
    PxSceneQueryHitType::Enum preFilter(const PxFilterData&, PxShape*, PxSceneQueryFilterFlags&) override {
        return PxSceneQueryHitType::eBLOCK;
    }
    PxSceneQueryHitType::Enum postFilter(const PxFilterData&, const PxSceneQueryHit& hit) override {
        return hit.shape->getMaterialFromInternalFaceIndex(hit.faceIndex) == material ? PxSceneQueryHitType::eNONE
                                                                                      : PxSceneQueryHitType::eBLOCK;
    }
};

class RaycastTest : public PhysXTest {
protected:
    void SetUp() override {
        PhysXTest::SetUp();
        m_scene = MakeScene();
        m_ground = m_physics->createRigidStatic(PxTransformFromPlaneEquation(PxPlane(0, 1, 0, 0)));
        m_ground->createShape(PxPlaneGeometry(), *m_material);
        m_box = m_physics->createRigidStatic(PxTransform(PxVec3(10, 1, 0), PxQuat(0.3f, PxVec3(0, 1, 0))));
        m_box->createShape(PxBoxGeometry(1, 1, 1), *m_material, PxTransform(PxQuat(-0.3f, PxVec3(0, 1, 0))));
        m_ball = m_physics->createRigidDynamic(PxTransform(PxVec3(0, 5, 10)));
        m_ballShape = m_ball->createShape(PxSphereGeometry(1), *m_material);
        m_ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        // Two layers over x 20..21, z 0..1: y = 3 of material A, y = 2 of B.
        m_layerA = m_physics->createMaterial(1, 1, 0);
        m_layerB = m_physics->createMaterial(1, 1, 0);
        const std::vector<PxVec3> points = {{20, 3, 0}, {21, 3, 0}, {21, 3, 1}, {20, 3, 1},
                                            {20, 2, 0}, {21, 2, 0}, {21, 2, 1}, {20, 2, 1}};
        const std::vector<PxU32> indices = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
        const std::vector<PxU16> faces = {0, 0, 1, 1};
        PxTriangleMesh* mesh = MakeMesh(points, indices, &faces);
        m_layers = m_physics->createRigidStatic(PxTransform());
        PxMaterial* both[] = {m_layerA, m_layerB};
        m_layers->createShape(PxTriangleMeshGeometry(mesh), both, 2);
        mesh->release();
        for (PxActor* a : {static_cast<PxActor*>(m_ground), static_cast<PxActor*>(m_box), static_cast<PxActor*>(m_ball),
                           static_cast<PxActor*>(m_layers)})
            m_scene->addActor(*a);
        m_scene->simulate(1.0f / 60);
        m_scene->fetchResults(true);
    }
    void TearDown() override {
        m_layerA->release();
        m_layerB->release();
        m_scene->release();
        for (PxActor* a : {static_cast<PxActor*>(m_ground), static_cast<PxActor*>(m_box), static_cast<PxActor*>(m_ball),
                           static_cast<PxActor*>(m_layers)})
            a->release();
        PhysXTest::TearDown();
    }

    PxScene* m_scene = nullptr;
    PxRigidStatic* m_ground = nullptr;
    PxRigidStatic* m_box = nullptr;
    PxRigidDynamic* m_ball = nullptr;
    PxShape* m_ballShape = nullptr;
    PxRigidStatic* m_layers = nullptr;
    PxMaterial* m_layerA = nullptr;
    PxMaterial* m_layerB = nullptr;
};

const PxSceneQueryFlags kOut = PxSceneQueryFlag::eIMPACT | PxSceneQueryFlag::eNORMAL | PxSceneQueryFlag::eDISTANCE;

TEST_F(RaycastTest, EachGeometryAnswersWithDistanceNormalAndShape) {
    struct Case {
        const char* name;
        PxVec3 origin, dir;
        float distance;
        PxRigidActor* actor;  // null: no hit
        float hitDistance;
        PxVec3 normal;
    };
    const Case cases[] = {
        {"plane from above", {0, 10, 0}, {0, -1, 0}, 100, m_ground, 10, {0, 1, 0}},
        {"plane out of reach", {0, 10, 0}, {0, -1, 0}, 9.5f, nullptr, 0, {}},
        {"plane from below", {0, -1, 3}, {0, 1, 0}, 100, m_ground, 0, {0, -1, 0}},
        {"box top", {10, 10, 0}, {0, -1, 0}, 100, m_box, 8, {0, 1, 0}},
        {"box side", {0, 1, 0}, {1, 0, 0}, 100, m_box, 9, {-1, 0, 0}},
        {"inside the box", {10, 1, 0}, {1, 0, 0}, 100, m_box, 0, {-1, 0, 0}},
        {"sphere", {0, 5, 0}, {0, 0, 1}, 100, m_ball, 9, {0, 0, -1}},
        {"sphere missed", {0, 6.5f, 0}, {0, 0, 1}, 100, nullptr, 0, {}},
        {"mesh front face", {20.5f, 10, 0.5f}, {0, -1, 0}, 100, m_layers, 7, {0, 1, 0}},
        {"mesh back faces let the ray through", {20.5f, 0.5f, 0.5f}, {0, 1, 0}, 100, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRaycastHit hit;
        const bool found = m_scene->raycastSingle(c.origin, c.dir, c.distance, kOut, hit);
        ASSERT_EQ(found, c.actor != nullptr);
        if (!found) continue;
        EXPECT_EQ(&hit.shape->getActor(), c.actor);
        EXPECT_NEAR(hit.distance, c.hitDistance, 1e-4f);
        EXPECT_NEAR((hit.impact - (c.origin + c.dir * c.hitDistance)).magnitude(), 0, 1e-4f);
        EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0, 1e-4f);
        EXPECT_TRUE(hit.flags.isSet(PxSceneQueryFlag::eBLOCKING_HIT));
    }
    EXPECT_GE(m_scene->shimQueryStats().raycasts, 10u);
}

TEST_F(RaycastTest, FiltersChooseWhatTheRaySees) {
    SkipActor skipBox;
    skipBox.actor = m_box;
    m_ballShape->setQueryFilterData(PxFilterData(2, 0, 0, 0));
    const PxSceneQueryFilterFlags onlyStatic = PxSceneQueryFilterFlag::eSTATIC;
    const PxSceneQueryFilterFlags onlyDynamic = PxSceneQueryFilterFlag::eDYNAMIC;
    const PxSceneQueryFilterFlags both = PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC;
    struct Case {
        const char* name;
        PxVec3 origin, dir;
        PxSceneQueryFilterData filter;
        PxSceneQueryFilterCallback* callback;
        PxRigidActor* actor;
    };
    const Case cases[] = {
        {"static only misses the ball", {0, 5, 0}, {0, 0, 1}, PxSceneQueryFilterData(onlyStatic), nullptr, nullptr},
        {"dynamic only misses the ground",
         {0, 10, 0},
         {0, -1, 0},
         PxSceneQueryFilterData(onlyDynamic),
         nullptr,
         nullptr},
        {"query words that share no bit",
         {0, 5, 0},
         {0, 0, 1},
         PxSceneQueryFilterData(PxFilterData(1, 0, 0, 0), both),
         nullptr,
         nullptr},
        {"query words that share a bit",
         {0, 5, 0},
         {0, 0, 1},
         PxSceneQueryFilterData(PxFilterData(3, 0, 0, 0), both),
         nullptr,
         m_ball},
        {"pre-filter skips the box: the ground is next",
         {10, 10, 0},
         {0, -1, 0},
         PxSceneQueryFilterData(both | PxSceneQueryFilterFlag::ePREFILTER),
         &skipBox,
         m_ground},
        {"a callback without the pre-filter flag is not asked",
         {10, 10, 0},
         {0, -1, 0},
         PxSceneQueryFilterData(both),
         &skipBox,
         m_box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRaycastHit hit;
        const bool found = m_scene->raycastSingle(c.origin, c.dir, 100, kOut, hit, c.filter, c.callback);
        ASSERT_EQ(found, c.actor != nullptr);
        if (found) {
            EXPECT_EQ(&hit.shape->getActor(), c.actor);
        }
    }
}

TEST_F(RaycastTest, APostFilterIgnoringOneMaterialReachesTheNextBlocker) {
    struct Case {
        PxMaterial* ignored;
        float distance;  // the ray starts at y = 10
    };
    const Case cases[] = {{nullptr, 7}, {m_layerB, 7}, {m_layerA, 8}};
    for (const Case& c : cases) {
        SkipMaterial skip;
        skip.material = c.ignored;
        const PxSceneQueryFilterData filter(PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::ePOSTFILTER);
        PxRaycastHit hit;
        ASSERT_TRUE(m_scene->raycastSingle(PxVec3(20.5f, 10, 0.5f), PxVec3(0, -1, 0), 100, kOut, hit, filter, &skip));
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_EQ(&hit.shape->getActor(), m_layers);
        EXPECT_NE(hit.shape->getMaterialFromInternalFaceIndex(hit.faceIndex), c.ignored);
    }
    // Without the mesh, the ground is the next blocker.
    PxRaycastHit hit;
    SkipActor skipLayers;
    skipLayers.actor = m_layers;
    const PxSceneQueryFilterData pre(PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::ePREFILTER);
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(20.5f, 10, 0.5f), PxVec3(0, -1, 0), 100, kOut, hit, pre, &skipLayers));
    EXPECT_EQ(&hit.shape->getActor(), m_ground);
}

TEST_F(RaycastTest, AMovedActorIsFoundWhereItWent) {
    m_box->setGlobalPose(PxTransform(PxVec3(-10, 1, 0)));
    PxRaycastHit hit;
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(-10, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_EQ(&hit.shape->getActor(), m_box);
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(10, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_EQ(&hit.shape->getActor(), m_ground);
    // A shape that stops answering queries lets the ray through.
    PxShape* shape = nullptr;
    m_box->getShapes(&shape, 1);
    shape->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(-10, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_EQ(&hit.shape->getActor(), m_ground);
}

TEST_F(RaycastTest, BadRaysAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PxRaycastHit hit;
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(0, 10, 0), PxVec3(0, -2, 0), 100, kOut, hit));
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(nan, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(0, 10, 0), PxVec3(0, -1, 0), -1, kOut, hit));
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), 3);
    // Another client's query sees none of the default client's actors.
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit, PxSceneQueryFilterData(),
                                        nullptr, nullptr, 1));
}

struct RayResult {
    bool hit;
    PxShape* shape;
    PxU32 face;
    float distance;
    bool operator==(const RayResult&) const = default;
};

TEST_F(RaycastTest, ManyThreadsGetTheSerialResults) {
    Watchdog watchdog;
    // A crowded scene: boxes and spheres, static and dynamic, and the layers.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-40, 40), h(0.2f, 2);
    std::vector<PxRigidActor*> extra;
    for (int i = 0; i < 300; ++i) {
        const PxTransform pose(PxVec3(u(rng), h(rng) * 3, u(rng)), PxQuat(u(rng), PxVec3(0, 1, 0)));
        PxRigidActor* a = i % 2 ? static_cast<PxRigidActor*>(m_physics->createRigidStatic(pose))
                                : m_physics->createRigidDynamic(pose);
        if (i % 3)
            a->createShape(PxBoxGeometry(h(rng), h(rng), h(rng)), *m_material);
        else
            a->createShape(PxSphereGeometry(h(rng)), *m_material);
        if (PxRigidDynamic* d = a->isRigidDynamic()) d->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        m_scene->addActor(*a);
        extra.push_back(a);
        if (i == 150) {
            m_scene->simulate(1.0f / 60);
            m_scene->fetchResults(true);
        }
    }
    constexpr int kRays = 1000;
    std::vector<PxVec3> origins, dirs;
    for (int i = 0; i < kRays; ++i) {
        origins.emplace_back(u(rng), 10 + h(rng), u(rng));
        dirs.push_back(PxVec3(u(rng), -40, u(rng)).getNormalized());
    }
    SkipMaterial skip;
    skip.material = m_layerA;
    const PxSceneQueryFilterData filter(PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC |
                                        PxSceneQueryFilterFlag::ePOSTFILTER);
    const auto cast = [&](int i) {
        PxRaycastHit hit;
        const bool found = m_scene->raycastSingle(origins[i], dirs[i], 200, kOut, hit, filter, &skip);
        return found ? RayResult{true, hit.shape, hit.faceIndex, hit.distance} : RayResult{false, nullptr, 0, 0};
    };
    std::vector<RayResult> serial;
    int hits = 0;
    for (int i = 0; i < kRays; ++i) {
        serial.push_back(cast(i));
        hits += serial.back().hit;
    }
    EXPECT_GT(hits, kRays / 2);

    constexpr int kThreads = 8;
    std::atomic<int> ready{0}, mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int k = 0; k < kRays; ++k) {
                const int i = (k + t * 125) % kRays;  // each thread starts elsewhere
                if (!(cast(i) == serial[i])) ++mismatches;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    const PxShimQueryStats stats = m_scene->shimQueryStats();
    EXPECT_GE(stats.raycasts, PxU64(kRays) * (kThreads + 1));
    EXPECT_GE(stats.peakConcurrent, 2u);
    for (PxRigidActor* a : extra) a->release();
}

}  // namespace
}  // namespace tavik::test
