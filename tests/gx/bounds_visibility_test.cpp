// The four-wide culling test against a scalar reading of the same rule, the
// depth and coverage values, and the per-camera queues.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gx/scene_test_support.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::BoundsCollection;
using gx::BoundsVisibility;
using gx::PipelineInfo;
using gx::SceneCamera;

// Checks the culling pass by allocating results for a few cameras, running the pass over hand-made
// or random spheres, and comparing its masks, depths and coverages with values worked out in the
// test. Spheres and TwoBoxes own the arrays, while the collections and frustum sets made from them
// are views, so both objects must outlive the pass. Allocation comes before computing because it
// settles which cameras and which arrays a collection gets. The last test covers the queue
// allocator, which takes the same cameras and pipelines but does no culling.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Spheres as structure of arrays, padded to 4 with zeros.
struct Spheres {
    explicit Spheres(std::vector<TVec4<float>> s) : n(u32(s.size())) {
        // Rounds up to a multiple of four: 9 spheres take 12 slots and 1003 take 1004. The
        // collection still reports n, not the padded size.
        const u32 padded = (n + 3) & ~3u;
        for (std::vector<float>* a : {&x, &y, &z, &r}) a->assign(padded, 0.0f);
        for (u32 i = 0; i < n; ++i) x[i] = s[i].x, y[i] = s[i].y, z[i] = s[i].z, r[i] = s[i].w;
    }
    BoundsCollection Bounds(gx::StageMask stages, bool coverage) {
        return BoundsCollection{stages, {n, x.data(), y.data(), z.data(), r.data()}, u8(coverage)};
    }
    u32 n;
    std::vector<float> x, y, z, r;
};

// Frustum 0: the box x, y in [-10, 10], z in [0, 100]; frustum 1 the same
// box moved 100 along x.
struct TwoBoxes {
    TwoBoxes() {
        test::BoxFrustum(planes, -10, 10, -10, 10, 0, 100);
        test::BoxFrustum(planes + 6, 90, 110, -10, 10, 0, 100);
    }
    // Six planes to a frustum, so two frusta take all twelve; the view points into this object.
    gx::FrustumSet Set() { return {2, ArrayView<const TVec4<float>>(planes, 12)}; }
    TVec4<float> planes[12];
};

TEST(BoundsVisibility, SpheresAgainstOneFrustum) {
    struct Case {
        const char* what;
        TVec4<float> sphere;
        bool inside;
        float depth;
    };
    // The expected depth is z plus radius, cut off at zero: 50 + 1 gives 51, while -2 + 1 = -1
    // gives 0. Culled spheres get a depth too, and a NaN centre ends up as 0. Touching counts as
    // outside: at x = 11 with radius 1 the distance to the plane at 10 is 1, which is not less
    // than the radius.
    const Case cases[] = {
        {"centre", {0, 0, 50, 1}, true, 51},
        {"crossing the right plane", {10.5f, 0, 50, 1}, true, 51},
        {"touching the right plane from outside", {11, 0, 50, 1}, false, 51},
        {"touching the far plane from outside", {0, 0, 101, 1}, false, 102},
        {"straddling the near plane", {0, 0, -0.5f, 1}, true, 0.5f},
        {"behind the near plane", {0, 0, -2, 1}, false, 0},
        {"NaN centre", {kNaN, 0, 50, 1}, false, 0},
        {"NaN radius", {0, 0, 50, kNaN}, false, 0},
        {"zero radius inside", {0, 0, 50, 0}, true, 50},
    };
    std::vector<TVec4<float>> list;
    for (const Case& c : cases) list.push_back(c.sphere);
    Spheres spheres(list);
    TwoBoxes boxes;
    const gx::FrustumSet frustra = boxes.Set();
    const SceneCamera camera{0, 0, 3.14159265f / 2, 1};
    // The collection is in both stages, and sharing a sorted stage with the camera's pipeline is
    // what gives it a depth array.
    const PipelineInfo info{0b11, 0b10};  // stage 1 sorted
    LocalScope<16384> scope;
    BoundsCollection bounds = spheres.Bounds(0b11, true);
    BoundsVisibility* vis = gx::AllocateVisibilityResults(scope, 1, &bounds, {&camera, 1}, {&info, 1}, ~0ull);
    ASSERT_EQ(vis->numCameras, 1u);
    EXPECT_EQ(vis->visibleCameras, 1u);
    EXPECT_EQ(vis->depthCameras, 1u);
    ASSERT_EQ(vis->cameraDepth.Size(), 1u);
    ASSERT_EQ(vis->cameraCoverage.Size(), 1u);
    gx::ComputeBoundsVisibility(1, &bounds, vis, {&camera, 1}, frustra);
    for (u32 i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vis->cameraMask[i], c.inside ? 1u : 0u);
        const float depth = vis->cameraDepth[0][i];
        // A NaN radius would make the expected coverage NaN, which compares equal to nothing, so
        // for that row the mask alone is checked.
        if (!std::isnan(c.sphere.w)) {
            EXPECT_FLOAT_EQ(depth, c.depth);
            // k = 1 / tan(45 degrees) = 1.
            const float expected = c.sphere.w / std::sqrt(std::fabs(depth * depth - c.sphere.w * c.sphere.w) + 1e-7f);
            // Depth 51 and radius 1 give 1 / sqrt(2600), about 0.0196. The fabs matters for the
            // sphere straddling the near plane, where 0.25 - 1 is negative. The tolerance is
            // relative, so a zero radius must give exactly 0.
            EXPECT_NEAR(vis->cameraCoverage[0][i], expected, std::fabs(expected) * 1e-5f);
        }
    }
    // Lane 9 is the first padding sphere, at the origin with radius 0. It lies on the near plane,
    // and 0 < 0 is false, so it is seen by no camera.
    EXPECT_EQ(vis->cameraMask[9], 0u) << "padding lanes are written";
}

// The visibility of many random spheres for several cameras, lane by lane,
// against the rule read one sphere at a time.
TEST(BoundsVisibility, FourWideMatchesOneAtATime) {
    TwoBoxes boxes;
    const gx::FrustumSet frustra = boxes.Set();
    const SceneCamera cameras[3] = {{0, 0, 1.0f, 1}, {1, 0, 1.2f, 2}, {0, 1, 0.8f, 0}};
    // Against the collection's stages 0b101, cameras 0 and 1 share stage 0 through pipeline 0,
    // which sorts it. Camera 2 shares stage 2 through pipeline 1, which sorts nothing, so it is
    // visible but its depth entry is null.
    const PipelineInfo infos[2] = {{0b001, 0b001}, {0b110, 0}};
    std::mt19937 rng(7);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::vector<TVec4<float>> list;
    // 1003 is 250 groups of four and three more, so the last group mixes real spheres with one
    // padding lane.
    for (int i = 0; i < 1003; ++i)
        list.push_back({uniform(-20, 120), uniform(-15, 15), uniform(-5, 105), uniform(0, 4)});
    Spheres spheres(list);
    LocalScope<65536> scope;
    BoundsCollection bounds = spheres.Bounds(0b101, false);
    BoundsVisibility* vis = gx::AllocateVisibilityResults(scope, 1, &bounds, cameras, infos, ~0ull);
    EXPECT_EQ(vis->visibleCameras, 0b111u);
    EXPECT_EQ(vis->depthCameras, 0b011u) << "stage 0 is sorted in pipeline 0 only";
    EXPECT_EQ(vis->cameraCoverage.Size(), 0u);
    ASSERT_EQ(vis->cameraDepth.Size(), 3u);
    EXPECT_EQ(vis->cameraDepth[2], nullptr);
    gx::ComputeBoundsVisibility(1, &bounds, vis, cameras, frustra);
    int seen = 0;
    for (u32 i = 0; i < spheres.n; ++i) {
        u64 expected = 0;
        for (u32 k = 0; k < 3; ++k) {
            const TVec4<float>* p = boxes.planes + 6 * cameras[k].frustrum;
            bool in = true;
            // The planes face outwards: a sphere is in while its signed distance to each of the
            // six is below its radius. A NaN makes the comparison false and so counts as out.
            for (int j = 0; j < 6; ++j)
                in =
                    in && p[j].x * spheres.x[i] + p[j].y * spheres.y[i] + p[j].z * spheres.z[i] + p[j].w < spheres.r[i];
            if (in) expected |= u64(1) << k;
        }
        ASSERT_EQ(vis->cameraMask[i], expected) << "sphere " << i;
        seen += expected != 0;
    }
    // The two limits keep the comparison from passing on a set where nearly nothing or nearly
    // everything is visible.
    EXPECT_GT(seen, 100);
    EXPECT_LT(seen, 1000);
}

TEST(BoundsVisibility, LayersNoCameraDrawsAreSkippedAndBadFrustaSeeNothing) {
    TwoBoxes boxes;
    const gx::FrustumSet frustra = boxes.Set();
    Spheres spheres({{0, 0, 50, 1}, {100, 0, 50, 1}});
    const PipelineInfo info{0b01, 0};
    LocalScope<16384> scope;
    // The first two collections view the same sphere arrays and differ only in their stages.
    BoundsCollection bounds[3] = {spheres.Bounds(0b10, true), spheres.Bounds(0b01, true), {}};
    bounds[2].stageMask = 0b01;  // stages but no spheres
    const SceneCamera cameras[2] = {{1, 0, 1.0f, 1}, {7, 0, 1.0f, 1}};
    BoundsVisibility* vis = gx::AllocateVisibilityResults(scope, 3, bounds, cameras, {&info, 1}, ~0ull);
    EXPECT_EQ(vis[0].numCameras, 0u) << "no camera draws stage 1";
    EXPECT_EQ(vis[0].cameraMask, nullptr);
    EXPECT_EQ(vis[2].numCameras, 2u);
    EXPECT_EQ(vis[2].cameraCoverage.Size(), 0u) << "nothing to cover";
    {
        test::ExpectAssertions expect;
        gx::ComputeBoundsVisibility(3, bounds, vis, cameras, frustra);
        // The text has to match the asserted expression exactly, including the spelling of the
        // member.
        EXPECT_TRUE(expect.Saw("camera.frustrum < frustra.numFrustra"));
    }
    EXPECT_EQ(vis[1].cameraMask[0], 0u);
    EXPECT_EQ(vis[1].cameraMask[1], 1u) << "camera 0 looks through frustum 1; camera 1's frustum is not in the set";
    // The coverage for the camera with the missing frustum is written as zero, not left as it was
    // allocated.
    EXPECT_EQ(vis[1].cameraCoverage[1][1], 0.0f);
}

TEST(SceneQueues, EachCameraGetsAQueuePerRenderedStage) {
    LocalScope<16384> scope;
    const PipelineInfo infos[2] = {{0b1011, 0}, {0b0100, 0}};
    const SceneCamera cameras[3] = {{0, 0, 1, 0}, {0, 1, 1, 0x80}, {0, 9, 1, 3}};
    // The last argument limits the stages: 0b1011 & 0b0111 leaves 0b0011, so stage 3 drops out
    // although pipeline 0 has it.
    gx::SceneQueues* q = gx::AllocateSceneQueues(scope, cameras, infos, 0b0111);
    ASSERT_EQ(q->numCameras, 3u);
    EXPECT_EQ(q->activeCameras, 0b111u);
    EXPECT_EQ(q->cameras[0].stageMask, 0b0011u);
    EXPECT_EQ(q->cameras[0].numStages, 2u);
    EXPECT_EQ(q->cameras[0].visibilityMask, 1u) << "mask 0 reads as 1";
    EXPECT_EQ(q->cameras[1].visibilityMask, 0x80u);
    EXPECT_EQ(q->cameras[1].numStages, 1u);
    EXPECT_EQ(q->cameras[2].numStages, 0u) << "a pipeline the infos lack renders nothing";
    // A queue is found by the rank of its stage among the camera's rendered stages, not by the
    // stage number. For camera 1, stage 2 is the first and only one, so it sits right after camera
    // 0's two queues.
    EXPECT_EQ(q->cameras[0].Queue(1), q->cameras[0].queues + 1);
    EXPECT_EQ(q->cameras[0].Queue(3), nullptr) << "stage 3 is not rendered";
    EXPECT_EQ(q->cameras[1].Queue(2), q->cameras[0].queues + 2) << "one block, consecutive runs";
    EXPECT_EQ(q->cameras[2].Queue(64), nullptr);
    q->cameras[0].Queue(0)->push_back(gx::DrawItemKey{5, nullptr});
    EXPECT_EQ(q->cameras[0].queues[0].size(), 1u) << "the scope frees the keys";
}

}  // namespace
}  // namespace tavik
