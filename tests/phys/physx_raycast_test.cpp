// Ray queries: each geometry, the filters, and many threads at once.
#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "phys/physx_fixture.h"
#include "thread/support.h"

using namespace physx;

namespace tavik::test {
namespace {

// Skips one actor before the shape test.
struct SkipActor : PxSceneQueryFilterCallback {
    // While this is null no shape matches, because getActor() returns a reference and its address
    // is never null, so nothing is skipped.
    PxRigidActor* actor = nullptr;
    // Runs before the exact shape test, and only for queries whose filter flags include
    // ePREFILTER. eNONE drops the shape, so the ray goes on to whatever lies behind it.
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
    // The face that was hit is not known yet at this stage, so the material choice has to wait for
    // postFilter.
    PxSceneQueryHitType::Enum preFilter(const PxFilterData&, PxShape*, PxSceneQueryFilterFlags&) override {
        return PxSceneQueryHitType::eBLOCK;
    }
    // Needs ePOSTFILTER in the query's flags. The answer applies to one hit and not to the whole
    // shape, so a mesh with a rejected face can still block the ray with another face.
    PxSceneQueryHitType::Enum postFilter(const PxFilterData&, const PxSceneQueryHit& hit) override {
        return hit.shape->getMaterialFromInternalFaceIndex(hit.faceIndex) == material ? PxSceneQueryHitType::eNONE
                                                                                      : PxSceneQueryHitType::eBLOCK;
    }
};

// Fixed scene for the tests below, with its targets set apart so that a ray can be aimed at one of
// them: ground at y = 0, a box over x 9..11 and y 0..2, a ball of radius 1 around (0, 5, 10), and
// a two-layer mesh at x 20..21. The expected distances in the tests are worked out from these
// numbers, so moving a target means recomputing them.
class RaycastTest : public PhysXTest {
protected:
    void SetUp() override {
        PhysXTest::SetUp();
        m_scene = MakeScene();
        m_ground = m_physics->createRigidStatic(PxTransformFromPlaneEquation(PxPlane(0, 1, 0, 0)));
        m_ground->createShape(PxPlaneGeometry(), *m_material);
        // The actor's yaw of 0.3 and the shape's local yaw of -0.3 cancel, which leaves the box
        // aligned with the world axes. A query that dropped one of the two poses would see a
        // turned box: along x the near face would be met at about 10 - 1/cos(0.3) = 8.95 instead
        // of 9, with a tilted normal.
        m_box = m_physics->createRigidStatic(PxTransform(PxVec3(10, 1, 0), PxQuat(0.3f, PxVec3(0, 1, 0))));
        m_box->createShape(PxBoxGeometry(1, 1, 1), *m_material, PxTransform(PxQuat(-0.3f, PxVec3(0, 1, 0))));
        m_ball = m_physics->createRigidDynamic(PxTransform(PxVec3(0, 5, 10)));
        m_ballShape = m_ball->createShape(PxSphereGeometry(1), *m_material);
        // The scene is stepped at the end of SetUp, and a falling ball would leave y = 5 while
        // distances are checked to 1e-4.
        m_ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        // Two layers over x 20..21, z 0..1: y = 3 of material A, y = 2 of B.
        m_layerA = m_physics->createMaterial(1, 1, 0);
        m_layerB = m_physics->createMaterial(1, 1, 0);
        const std::vector<PxVec3> points = {{20, 3, 0}, {21, 3, 0}, {21, 3, 1}, {20, 3, 1},
                                            {20, 2, 0}, {21, 2, 0}, {21, 2, 1}, {20, 2, 1}};
        // The winding makes both layers face up: for 0, 2, 1 the edges (1,0,1) and (1,0,0) have
        // the cross product (0,1,0). Rays from above meet front faces and rays from below meet
        // back faces.
        const std::vector<PxU32> indices = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
        // One entry per triangle, used as an index into the material array given to createShape:
        // triangles 0 and 1 (y = 3) take entry 0, triangles 2 and 3 (y = 2) take entry 1. The
        // order of that array therefore decides which layer is which.
        const std::vector<PxU16> faces = {0, 0, 1, 1};
        PxTriangleMesh* mesh = MakeMesh(points, indices, &faces);
        m_layers = m_physics->createRigidStatic(PxTransform());
        PxMaterial* both[] = {m_layerA, m_layerB};
        m_layers->createShape(PxTriangleMeshGeometry(mesh), both, 2);
        // Gives up the local reference; the shape holds its own, so the mesh lives as long as the
        // shape does.
        mesh->release();
        for (PxActor* a : {static_cast<PxActor*>(m_ground), static_cast<PxActor*>(m_box), static_cast<PxActor*>(m_ball),
                           static_cast<PxActor*>(m_layers)})
            m_scene->addActor(*a);
        m_scene->simulate(1.0f / 60);
        // Waits for the step to finish, so test bodies query and move actors with no step in
        // flight.
        m_scene->fetchResults(true);
    }
    // Releasing the scene takes its actors out but does not free them, so the four fixture actors
    // are released one by one afterwards. A test must not release them itself. The layer materials
    // can go first because the mesh shape still holds references to them.
    void TearDown() override {
        m_layerA->release();
        m_layerB->release();
        m_scene->release();
        for (PxActor* a : {static_cast<PxActor*>(m_ground), static_cast<PxActor*>(m_box), static_cast<PxActor*>(m_ball),
                           static_cast<PxActor*>(m_layers)})
            a->release();
        PhysXTest::TearDown();
    }

    // One actor of a crowd, not yet in the scene: static for odd i, else
    // dynamic without gravity; a box, or a ball for every third; placed by
    // u, raised by h times lift and sized by h.
    PxRigidActor* CrowdActor(std::mt19937& rng, std::uniform_real_distribution<float>& u,
                             std::uniform_real_distribution<float>& h, float lift, int i) {
        // The same range u serves for x, z and the yaw in radians; values beyond a full turn
        // simply wrap. The standard does not fix the exact output of the distributions, so layouts
        // can differ between standard libraries, and the crowd tests compare queries with each
        // other instead of with fixed distances.
        const PxTransform pose(PxVec3(u(rng), h(rng) * lift, u(rng)), PxQuat(u(rng), PxVec3(0, 1, 0)));
        // Together with the i % 3 test below, the pattern repeats every six actors: dynamic ball,
        // static box, dynamic box, static ball, dynamic box, static box. The cast gives both
        // branches of the conditional a common type.
        PxRigidActor* a = i % 2 ? static_cast<PxRigidActor*>(m_physics->createRigidStatic(pose))
                                : m_physics->createRigidDynamic(pose);
        if (i % 3)
            a->createShape(PxBoxGeometry(h(rng), h(rng), h(rng)), *m_material);
        else
            a->createShape(PxSphereGeometry(h(rng)), *m_material);
        if (PxRigidDynamic* d = a->isRigidDynamic()) d->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        // The caller owns the result: it adds the actor to the scene and must release it, since
        // TearDown knows just the fixture's own four.
        return a;
    }

    PxScene* m_scene = nullptr;
    PxRigidStatic* m_ground = nullptr;
    PxRigidStatic* m_box = nullptr;
    PxRigidDynamic* m_ball = nullptr;
    // Belongs to m_ball and goes with it; kept so that a test can set its query filter words.
    PxShape* m_ballShape = nullptr;
    PxRigidStatic* m_layers = nullptr;
    PxMaterial* m_layerA = nullptr;
    PxMaterial* m_layerB = nullptr;
};

// Fields the queries ask for. The tests and HitBits read position, normal and distance, and a
// field that is not requested here need not be filled in.
const PxSceneQueryFlags kOut = PxSceneQueryFlag::eIMPACT | PxSceneQueryFlag::eNORMAL | PxSceneQueryFlag::eDISTANCE;

TEST_F(RaycastTest, EachGeometryAnswersWithDistanceNormalAndShape) {
    struct Case {
        const char* name;
        PxVec3 origin, dir;
        // How far the ray may reach, as opposed to hitDistance, where it should stop.
        float distance;
        PxRigidActor* actor;  // null: no hit
        float hitDistance;
        PxVec3 normal;
    };
    // Distances follow from the fixture: from y = 10 the box top at 2 is 8 away and the upper mesh
    // layer at 3 is 7 away. A ray that starts inside a solid, which for the plane means below it,
    // reports distance 0 and a normal opposite to its direction. The sphere is missed because y =
    // 6.5 passes above its top at 6.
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
        // Has to be an ASSERT: the checks below dereference hit.shape, which means something only
        // when a hit was found.
        ASSERT_EQ(found, c.actor != nullptr);
        if (!found) continue;
        EXPECT_EQ(&hit.shape->getActor(), c.actor);
        EXPECT_NEAR(hit.distance, c.hitDistance, 1e-4f);
        // Checks the reported point against the expected distance, not the reported one, so an
        // error in either field shows up on its own.
        EXPECT_NEAR((hit.impact - (c.origin + c.dir * c.hitDistance)).magnitude(), 0, 1e-4f);
        EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0, 1e-4f);
        EXPECT_TRUE(hit.flags.isSet(PxSceneQueryFlag::eBLOCKING_HIT));
    }
    // One query per case above, so at least ten; adjust the number when cases are removed.
    EXPECT_GE(m_scene->shimQueryStats().raycasts, 10u);
}

// Covers the choices made before a shape is tested: actor type flags, filter words and the
// pre-filter callback.
TEST_F(RaycastTest, FiltersChooseWhatTheRaySees) {
    SkipActor skipBox;
    skipBox.actor = m_box;
    // A query whose words are not all zero sees a shape only if some word shares a bit with it.
    // Against the ball's 2, a query word of 1 gives 1 & 2 = 0 and misses, while 3 gives 3 & 2 = 2
    // and hits. All-zero query words switch this test off, which is why the other cases can still
    // hit shapes with default words.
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
    // The last two cases use the same ray and the same callback and differ just in ePREFILTER:
    // with it the box is skipped and the ground answers, without it the box does.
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
    // The upper layer is 10 - 3 = 7 away and the lower one 10 - 2 = 8. Ignoring nothing, or just
    // B, leaves A in front. Ignoring A must give 8: a query that dropped the whole mesh after one
    // rejected face would report the ground at 10, and one that gave up would report no hit.
    const Case cases[] = {{nullptr, 7}, {m_layerB, 7}, {m_layerA, 8}};
    for (const Case& c : cases) {
        SkipMaterial skip;
        skip.material = c.ignored;
        const PxSceneQueryFilterData filter(PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::ePOSTFILTER);
        PxRaycastHit hit;
        ASSERT_TRUE(m_scene->raycastSingle(PxVec3(20.5f, 10, 0.5f), PxVec3(0, -1, 0), 100, kOut, hit, filter, &skip));
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_EQ(&hit.shape->getActor(), m_layers);
        // Shows that faceIndex belongs to the accepted face and not to the rejected one. For the
        // null case it says that the face has a material.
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
    // No step follows before the queries, so they must pick up the new pose at once. This pose has
    // no yaw to cancel the shape's -0.3, so the box now stands turned; the vertical ray through
    // its centre meets it all the same.
    m_box->setGlobalPose(PxTransform(PxVec3(-10, 1, 0)));
    PxRaycastHit hit;
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(-10, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_EQ(&hit.shape->getActor(), m_box);
    // The old place must be empty too: a stale entry there would still answer with the box.
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(10, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_EQ(&hit.shape->getActor(), m_ground);
    // A shape that stops answering queries lets the ray through.
    PxShape* shape = nullptr;
    m_box->getShapes(&shape, 1);
    // The actor stays in the scene and keeps its pose; just this shape leaves the queries.
    shape->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
    ASSERT_TRUE(m_scene->raycastSingle(PxVec3(-10, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_EQ(&hit.shape->getActor(), m_ground);
}

// Each of the three calls breaks one rule: the direction has length 2 instead of 1, the origin is
// not finite, the reach is negative.
TEST_F(RaycastTest, BadRaysAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PxRaycastHit hit;
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(0, 10, 0), PxVec3(0, -2, 0), 100, kOut, hit));
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(nan, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit));
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(0, 10, 0), PxVec3(0, -1, 0), -1, kOut, hit));
    // An exact count, so each refused ray must report one error, and the scene setup none.
    EXPECT_EQ(m_errors.Count(PxErrorCode::eINVALID_PARAMETER), 3);
    // Another client's query sees none of the default client's actors.
    EXPECT_FALSE(m_scene->raycastSingle(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100, kOut, hit, PxSceneQueryFilterData(),
                                        nullptr, nullptr, 1));
}

// What the threaded test compares. Distances are matched exactly, with no tolerance, because the
// same ray against an unchanged scene should repeat the same arithmetic.
struct RayResult {
    bool hit;
    PxShape* shape;
    PxU32 face;
    float distance;
    bool operator==(const RayResult&) const = default;
};

// Casts a fixed set of rays on one thread, then the same set on eight threads at once, and expects
// equal answers. Nothing may change the scene or the shared callback between the first cast and
// the last join.
TEST_F(RaycastTest, ManyThreadsGetTheSerialResults) {
    // Declared first and so destroyed last, which keeps it alive across the joins below.
    Watchdog watchdog;
    // A crowded scene: boxes and spheres, static and dynamic, and the layers.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-40, 40), h(0.2f, 2);
    std::vector<PxRigidActor*> extra;
    for (int i = 0; i < 300; ++i) {
        PxRigidActor* a = CrowdActor(rng, u, h, 3, i);
        m_scene->addActor(*a);
        extra.push_back(a);
        // Steps the scene once, partway through: 151 actors are in by then and the other 149 are
        // added afterwards with no step, so the rays meet both stepped and freshly added actors.
        if (i == 150) {
            m_scene->simulate(1.0f / 60);
            m_scene->fetchResults(true);
        }
    }
    constexpr int kRays = 1000;
    std::vector<PxVec3> origins, dirs;
    for (int i = 0; i < kRays; ++i) {
        // Origins lie at y 10.2 to 12, above where the crowd is placed: centres go up to 2 * 3 = 6
        // and half sizes up to 2, so tops reach 8 at most.
        origins.emplace_back(u(rng), 10 + h(rng), u(rng));
        // The y part is negative, so each ray heads for the ground. Even at the flattest slant,
        // about (40, -40, 40), it gets there within some 12 / 0.577 = 21 units, well inside the
        // reach of 200.
        dirs.push_back(PxVec3(u(rng), -40, u(rng)).getNormalized());
    }
    SkipMaterial skip;
    skip.material = m_layerA;
    const PxSceneQueryFilterData filter(PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC |
                                        PxSceneQueryFilterFlag::ePOSTFILTER);
    // Called from several threads at once. The hit is local to the call, and what is shared (rays,
    // filter, callback) is only read.
    const auto cast = [&](int i) {
        PxRaycastHit hit;
        const bool found = m_scene->raycastSingle(origins[i], dirs[i], 200, kOut, hit, filter, &skip);
        // A miss is written as fixed zeros, so two misses compare equal whatever the hit structure
        // held.
        return found ? RayResult{true, hit.shape, hit.faceIndex, hit.distance} : RayResult{false, nullptr, 0, 0};
    };
    std::vector<RayResult> serial;
    int hits = 0;
    for (int i = 0; i < kRays; ++i) {
        serial.push_back(cast(i));
        hits += serial.back().hit;
    }
    // Keeps the comparison meaningful: if nearly all rays missed, equal results would say little.
    EXPECT_GT(hits, kRays / 2);

    constexpr int kThreads = 8;
    std::atomic<int> ready{0}, mismatches{0};
    std::vector<std::thread> threads;
    // The lambda takes t by value because the loop variable changes; the rest is captured by
    // reference and must outlive the threads, which the joins below ensure.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A start gate: each thread announces itself and then waits until all eight have
            // arrived. Without it the first could finish before the last was created, and the
            // check on peakConcurrent could fail.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int k = 0; k < kRays; ++k) {
                // The starts are spread evenly, as 8 * 125 = 1000: thread 3 begins at ray 375,
                // wraps after 999 and still casts all 1000. At any moment the threads tend to work
                // on different rays.
                const int i = (k + t * 125) % kRays;  // each thread starts elsewhere
                if (!(cast(i) == serial[i])) ++mismatches;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    const PxShimQueryStats stats = m_scene->shimQueryStats();
    // 1000 serial casts plus 8 * 1000 threaded ones make at least 9000.
    EXPECT_GE(stats.raycasts, PxU64(kRays) * (kThreads + 1));
    EXPECT_GE(stats.peakConcurrent, 2u);
    for (PxRigidActor* a : extra) a->release();
}

// Bits of everything a hit reports, so "the same hit" means the same bits.
std::vector<PxU32> HitBits(bool found, const PxRaycastHit& hit) {
    // Braces make this one word holding 0 or 1; parentheses would take the flag as a size. A miss
    // ends here, since the other fields of a missed hit carry no meaning.
    std::vector<PxU32> bits{found};
    if (!found) return bits;
    const float values[] = {hit.distance, hit.impact.x, hit.impact.y, hit.impact.z,
                            hit.normal.x, hit.normal.y, hit.normal.z};
    // Compares representations rather than values, so 0 and -0 differ here although == calls them
    // equal.
    for (float v : values) bits.push_back(std::bit_cast<PxU32>(v));
    bits.push_back(hit.faceIndex);
    // The address goes in as two 32-bit halves, so shapes that differ just in the upper half are
    // still told apart.
    bits.push_back(PxU32(reinterpret_cast<uintptr_t>(hit.shape)));
    bits.push_back(PxU32(reinterpret_cast<uintptr_t>(hit.shape) >> 32));
    return bits;
}

TEST_F(RaycastTest, RaysInsideARegionHitWhatTheyHitWithout) {
    // Crowded around the origin, with two boxes in one place (equal
    // distances: the order the leaves are met picks the hit). Also with the
    // one actor the rays skip left out of the region.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-12, 12), h(0.2f, 1.5f);
    std::vector<PxRigidActor*> extra;
    for (int i = 0; i < 60; ++i) extra.push_back(CrowdActor(rng, u, h, 2, i));
    for (int twin = 0; twin < 2; ++twin) {
        PxRigidActor* a = m_physics->createRigidStatic(PxTransform(PxVec3(-3, 0.5f, -3)));
        a->createShape(PxBoxGeometry(1, 0.5f, 1), *m_material);
        extra.push_back(a);
    }
    for (PxRigidActor* a : extra) m_scene->addActor(*a);
    m_scene->simulate(1.0f / 60);
    m_scene->fetchResults(true);

    // A place to aim at. Except for the open ground, which lies outside the crowd's range of 12,
    // each centre sits over something a downward ray can meet.
    struct Group {
        const char* name;
        PxVec3 centre;
        float spread;  // of the ray origins about the centre
    };
    const Group groups[] = {
        {"crowd", {0, 3, 0}, 2.0f},     {"the twins", {-3, 3, -3}, 0.8f}, {"the mesh layers", {20.5f, 5, 0.5f}, 0.4f},
        {"the ball", {0, 8, 10}, 0.8f}, {"open ground", {30, 2, 30}, 2.0f},
    };
    const PxSceneQueryFilterFlags both = PxSceneQueryFilterFlag::eSTATIC | PxSceneQueryFilterFlag::eDYNAMIC;
    // extra.back() is the second twin, so skipping it must leave the other one, at the very same
    // distance, as the answer.
    const std::pair<const char*, PxRigidActor*> skips[] = {
        {"no actor skipped", nullptr}, {"one twin skipped", extra.back()}, {"the ball skipped", m_ball},
        {"the ground skipped", m_ground}};
    // Leaves missing from the regions, summed over all groups and rounds; entry k belongs to
    // skips[k].
    PxU32 leftOut[std::size(skips)] = {};
    std::uniform_real_distribution<float> unit(-1, 1);
    for (const Group& g : groups) {
        for (int round = 0; round < 4; ++round) {
            std::vector<PxVec3> origins, dirs;
            std::vector<float> lengths;
            // Starts inside out, so the first point replaces both corners.
            PxVec3 lo(1e30f), hi(-1e30f);
            for (int i = 0; i < 12; ++i) {
                const PxVec3 o = g.centre + PxVec3(unit(rng), unit(rng), unit(rng)) * g.spread;
                const PxVec3 d = PxVec3(unit(rng) * 0.3f, -1, unit(rng) * 0.3f).getNormalized();
                // unit gives -1 to 1, so lengths run from 2 to 22: some rays can end before they
                // reach anything, and misses are compared as well as hits.
                const float length = 2 + 10 * (unit(rng) + 1);
                origins.push_back(o);
                dirs.push_back(d);
                lengths.push_back(length);
                // Both ends are enough: a straight segment stays inside the box that holds its end
                // points.
                for (const PxVec3& p : {o, o + d * length})
                    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
            }
            const PxBounds3 box(lo - PxVec3(0.5f), hi + PxVec3(0.5f));
            // The baseline with no actor left out, from which the skipped leaves are counted
            // below.
            PxShimRayRegion all;
            ASSERT_TRUE(m_scene->shimCollectRayRegion(box, all)) << g.name;
            // Rays that skip an actor, with its leaves left out of the region.
            for (size_t k = 0; k < std::size(skips); ++k) {
                const auto& [skipped, actor] = skips[k];
                SkipActor skip;
                skip.actor = actor;
                const PxSceneQueryFilterData data(PxFilterData(), both | PxSceneQueryFilterFlag::ePREFILTER);
                // With no actor the callback is null while the pre-filter flag stays set, so that
                // combination is compared as well.
                PxSceneQueryFilterCallback* filter = actor ? &skip : nullptr;
                PxShimRayRegion region;
                // The actor left out here must be the one the callback skips. A region without its
                // leaves cannot report it, so rays that do not skip it could get a different
                // answer.
                ASSERT_TRUE(m_scene->shimCollectRayRegion(box, region, actor)) << g.name << ", " << skipped;
                // The counts are unsigned, so this relies on the reduced region never holding more
                // leaves than the full one.
                leftOut[k] += all.count[0] + all.count[1] - region.count[0] - region.count[1];
                int hits = 0;
                for (int i = 0; i < 12; ++i) {
                    PxRaycastHit alone, inside;
                    const bool a = m_scene->raycastSingle(origins[i], dirs[i], lengths[i], kOut, alone, data, filter);
                    const bool b = m_scene->raycastSingle(origins[i], dirs[i], lengths[i], kOut, inside, data, filter,
                                                          nullptr, PX_DEFAULT_CLIENT, &region);
                    EXPECT_EQ(HitBits(a, alone), HitBits(b, inside)) << g.name << ", " << skipped << ", ray " << i;
                    hits += a;
                }
                // A hit is demanded just when nothing is skipped: without the ground, for example,
                // the rays over open ground may all miss.
                if (!actor) {
                    EXPECT_GT(hits, 0) << g.name;
                }
            }
        }
    }
    // Each skipped actor lay in some region, and only its leaves went.
    for (size_t k = 0; k < std::size(skips); ++k) EXPECT_EQ(leftOut[k] > 0, skips[k].second != nullptr) << skips[k].first;
    for (PxRigidActor* a : extra) a->release();
}

// A region that cannot be collected must be marked unusable, and a query that is handed it anyway
// must answer as if it had none.
TEST_F(RaycastTest, ARegionTooFullOrNotFiniteIsUnusableAndRaysWalkTheTrees) {
    std::vector<PxRigidActor*> extra;
    for (PxU32 i = 0; i < PxShimRayRegion::kMaxLeaves + 8; ++i) {
        // A grid with 20 blocks to a row, one unit apart and 0.4 wide, so none overlap: i = 25
        // lands at x = 5 - 10 = -5, z = 1 - 4 = -3. The centre height of 0.2 sets them on the
        // ground.
        PxRigidActor* a = m_physics->createRigidStatic(PxTransform(PxVec3(float(i % 20) - 10, 0.2f, float(i / 20) - 4)));
        a->createShape(PxBoxGeometry(0.2f, 0.2f, 0.2f), *m_material);
        m_scene->addActor(*a);
        extra.push_back(a);
    }
    m_scene->simulate(1.0f / 60);
    m_scene->fetchResults(true);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const PxBounds3 boxes[] = {
        {PxVec3(-20, -1, -20), PxVec3(20, 5, 20)},  // every block
        {PxVec3(-1, -1, -1), PxVec3(inf, 5, 1)},
        {PxVec3(nan, -1, -1), PxVec3(1, 5, 1)},
    };
    for (const PxBounds3& box : boxes) {
        PxShimRayRegion region;
        // Set beforehand so that the check below proves the failed call cleared it, rather than
        // finding a default.
        region.usable = true;
        EXPECT_FALSE(m_scene->shimCollectRayRegion(box, region));
        EXPECT_FALSE(region.usable);
        PxRaycastHit alone, with;
        // Falls from y = 5 with a reach of 10, so the ground answers if no block does, and a hit
        // is certain either way.
        const PxVec3 origin(0.05f, 5, 0.05f), down(0, -1, 0);
        const bool a = m_scene->raycastSingle(origin, down, 10, kOut, alone);
        const bool b = m_scene->raycastSingle(origin, down, 10, kOut, with, PxSceneQueryFilterData(), nullptr, nullptr,
                                              PX_DEFAULT_CLIENT, &region);
        EXPECT_TRUE(a);
        EXPECT_EQ(HitBits(a, alone), HitBits(b, with));
    }
    // The test made these actors and releases them while the scene still exists; TearDown handles
    // the fixture's own.
    for (PxRigidActor* a : extra) a->release();
}

}  // namespace
}  // namespace tavik::test
