// The vehicle mirrors on a model given node by node: how they turn, which
// views they add, and the screen rectangle and culling projection of a view.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "app/render/mirror_layer.h"
#include "render/vehicle_mirrors.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/math/frustum.h"
#include "tavik/core/math/vec.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik {
namespace {

using V4 = TVec4<float>;

// Positions live in the fourth row, so a test reads a place back from rows[3]. The axes stay at
// identity until a caller overwrites them.
Mat4 At(float x, float y, float z) {
    Mat4 m = Mat4Identity();
    m.rows[3] = {x, y, z, 1.0f};
    return m;
}

using test::MirrorLayer;

// Serves only to build the PipelineCollection that DrawItemScene is constructed with. Each mask is
// 0, so it claims no stage as present, dirty or rendered.
class NoStages final : public gx::Pipeline {
public:
    gx::StageMask InitStages(gx::PipelineStagesInitializer&) override { return 0; }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return 0; }
    gx::StageMask StageSubset(int) override { return 0; }
};

// Puts a MirrorLayer into a real DrawItemScene, so that UpdateNodes and CollectViews go through
// the scene while the layer supplies the bounds and records the moves. The usual order in a test
// is Attach, Spheres, Update, UpdateNodes, CollectViews, as each step uses what the one before it
// set.
class MirrorFixture : public test::GxFixture {
protected:
    void SetUp() override {
        test::GxFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // device would be made on a fixture that is half set up.
        if (HasFatalFailure()) return;
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_none = &m_noStages;
        m_pipes = GetScope().New<gx::PipelineCollection>(GetScope(), m_none);
        m_scene = GetScope().New<gx::DrawItemScene>(GetScope(), *m_device, *m_pipes);
        // The id comes before AddScenes and before the first call of Node(), which packs it into
        // the node ids.
        m_layer.m_id = m_scene->AllocLayer();
        gx::DrawLayer* layers[1] = {&m_layer};
        m_scene->AddScenes(1, layers);
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, and m_scene is still null if
        // that happened before it was made. The layer is taken out before the base TearDown
        // because the scene was allocated in the fixture's scope.
        if (m_scene) {
            gx::DrawLayer* layers[1] = {&m_layer};
            m_scene->RemoveScenes(1, layers);
        }
        test::GxFixture::TearDown();
    }
    // Encoded from the outside in: entry 0 of the layer first, then node i within that entry. A
    // bare number such as 5 therefore carries no layer bits.
    u32 Node(u32 i) const { return gx::EncodeId(i, gx::EncodeId(0, m_layer.m_id)).Value(); }

    // The three calibration nodes beside the driver, facing back (+z is
    // forward), and with surfaces when asked.
    void Attach(bool surfaces) {
        // In the order of kNames: index 0 is the left mirror and index 2 the rear one, in the
        // middle of the car.
        const float x[3] = {-0.9f, 0.9f, 0.0f};
        for (u32 i = 0; i < VehicleMirrors::kMirrors; ++i) {
            Mat4 calibration = At(x[i], 1.0f, 0.5f);
            calibration.rows[0] = {0.2f, 0.0f, 0.0f, 0.0f};  // unnormalised: the side offset's length
            m_mirrors.OnModelNode(VehicleMirrors::kNames[i].calibration, calibration, Node(1 + i));
            // Ids from 10 up and a place 0.1 higher let a test tell which node was taken: the rear
            // mirror has Node(3) at y 1.0 without a surface and Node(12) at y 1.1 with one.
            if (surfaces) m_mirrors.OnModelNode(VehicleMirrors::kNames[i].surface, At(x[i], 1.1f, 0.5f), Node(10 + i));
        }
    }
    // Every node a sphere of radius 0.2 at its place.
    void Spheres() {
        // Call after Attach, since the spheres are keyed by the node each mirror holds at that
        // moment. The places are in model space, so they match the scene only while the model's
        // world matrix is the identity.
        for (u32 i = 0; i < VehicleMirrors::kMirrors; ++i) {
            const VehicleMirror& m = m_mirrors.m_mirrors[i];
            const V4 p = m.calibration.rows[3];
            m_layer.m_spheres[m.node] = {p.x, p.y, p.z, 0.2f};
        }
    }
    // A camera behind and above the car looking forward along +z.
    static CameraData Chase(bool twoEyes = false) {
        // The view is the inverse of the camera's world matrix, so InverseRigid(view).rows[3]
        // gives the eye back, here (0, 2, -6). With two eyes the second sits 0.06 to the side and
        // shares the first one's projection.
        CameraData c;
        c.fovY = 1.0f;
        c.aspect = 1.5f;
        c.nearZ = 0.1f;
        c.farZ = 500.0f;
        const Mat4 world = At(0.0f, 2.0f, -6.0f);
        c.world = world;
        c.view[0] = InverseRigid(world);
        c.projection[0] = Mat4PerspectiveFov(c.fovY, c.aspect, c.nearZ, c.farZ);
        if (twoEyes) {
            c.kind = CameraData::kHeadset;
            c.view[1] = InverseRigid(At(0.06f, 2.0f, -6.0f));
            c.projection[1] = c.projection[0];
        }
        return c;
    }
    // Planes in world space, taken from the first eye only, also for a two-eye camera.
    static void Planes(const CameraData& c, V4 (&planes)[6]) {
        ExtractFrustumPlanes(planes, MulMat4(c.projection[0], c.view[0]));
    }

    NoStages m_noStages;
    gx::Pipeline* m_none = nullptr;
    gx::PipelineCollection* m_pipes = nullptr;
    gx::DrawItemScene* m_scene = nullptr;
    // The test's side of the scene: m_spheres holds the bounds by node, m_moved lists the matrices
    // set, and m_failStage picks the stage whose query fails.
    MirrorLayer m_layer;
    VehicleMirrors m_mirrors;
};

TEST_F(MirrorFixture, NodesAreCapturedByTheirExactNames) {
    Mat4 calibration = At(1.0f, 2.0f, 3.0f);
    calibration.rows[0] = {2.0f, 0.0f, 0.0f, 7.0f};
    // The return value is 0 for a known name as well, so only the flags show whether a node was
    // captured.
    EXPECT_EQ(m_mirrors.OnModelNode("mirror_side_left_calibration", calibration, Node(1)), 0);  // spelt otherwise
    EXPECT_EQ(m_mirrors.m_mirrors[0].flags, 0u);
    EXPECT_EQ(m_mirrors.OnModelNode("mirror_side_left_callibration", calibration, Node(1)), 0);
    // A reference, so the checks after the next OnModelNode call see the updated mirror.
    const VehicleMirror& left = m_mirrors.m_mirrors[0];
    EXPECT_EQ(left.flags, u32(VehicleMirror::HasCalibration));
    EXPECT_EQ(left.node, Node(1));
    // The axes normalised, each keeping its fourth component.
    EXPECT_FLOAT_EQ(left.current.rows[0].x, 1.0f);
    EXPECT_FLOAT_EQ(left.current.rows[0].w, 7.0f);
    EXPECT_FLOAT_EQ(left.current.rows[3].z, 3.0f);
    // The surface takes over the node, also when it comes first for the rear mirror.
    m_mirrors.OnModelNode("mirror_side_left", At(0, 0, 0), Node(5));
    EXPECT_EQ(left.node, Node(5));
    m_mirrors.OnModelNode("mirror_rear", At(0, 0, 0), Node(6));
    // The calibration arrives last here and must not take the node back from the surface: Node(6)
    // stays, while both flags are set.
    m_mirrors.OnModelNode("mirror_rear_callibration", calibration, Node(7));
    EXPECT_EQ(m_mirrors.m_mirrors[2].node, Node(6));
    EXPECT_EQ(m_mirrors.m_mirrors[2].flags, u32(VehicleMirror::HasCalibration | VehicleMirror::HasSurface));
}

TEST_F(MirrorFixture, AMirrorWithoutCalibrationOrTargetStaysStill) {
    EXPECT_FALSE(m_mirrors.UpdateMirror(0, {0, 1, -2, 1}, 2, 0.0f));
    Attach(false);
    EXPECT_FALSE(m_mirrors.UpdateMirror(0, {0, 1, -2, 1}, 2, 0.0f));  // no target before Update
    // One Update gives all three mirrors their target and marks them initialised, which
    // UpdateMirror needs before it will move one.
    m_mirrors.Update({0, 1.2f, 0.0f, 1}, 0.0f);
    for (const VehicleMirror& m : m_mirrors.m_mirrors) EXPECT_TRUE(m.flags & VehicleMirror::Initialised);
    // Index 3 is one past the last mirror and is refused although the other three are ready by
    // now.
    EXPECT_FALSE(m_mirrors.UpdateMirror(3, {0, 1, -2, 1}, 0, 0.0f));
}

// Seen from the driver's seat, each mirror reflects the driver's eye onto its target.
TEST_F(MirrorFixture, ASnappedMirrorReflectsTheViewerOntoItsTarget) {
    for (bool surfaces : {false, true}) {
        SCOPED_TRACE(surfaces ? "with surfaces" : "calibration only");
        // Each pass starts from empty mirrors, so nodes and flags of the first pass cannot carry
        // over into the second.
        m_mirrors = VehicleMirrors();
        Attach(surfaces);
        const V4 viewer{0.0f, 1.2f, 0.0f, 1.0f};
        // A second argument of 0 snaps the mirrors to their pose at once; a positive one blends
        // towards it.
        m_mirrors.Update(viewer, 0.0f);
        const VehicleMirror& rear = m_mirrors.m_mirrors[2];
        const V4 n = rear.current.rows[2];
        EXPECT_NEAR(Length(n), 1.0f, 1e-5f);
        // Directions are measured from the calibration's place even when the surface, 0.1 higher,
        // is the node that moves.
        const V4 p0 = rear.calibration.rows[3];
        const V4 d = Normalize(Vec4Sub(viewer, p0));
        const V4 e = Normalize(Vec4Sub(V4{0.3f, 0.8f, -10.0f, 1.0f}, p0));
        // The normal halves the angle between the two directions.
        EXPECT_NEAR(Dot(n, d), Dot(n, e), 1e-4f);
        // The node moved is the surface when there is one, at the surface's place.
        EXPECT_EQ(rear.node, surfaces ? Node(12) : Node(3));
        EXPECT_FLOAT_EQ(rear.current.rows[3].y, surfaces ? 1.1f : 1.0f);
        // Axes orthonormal.
        EXPECT_NEAR(Dot(rear.current.rows[0], rear.current.rows[1]), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(rear.current.rows[0], n), 0.0f, 1e-5f);
    }
}

TEST_F(MirrorFixture, ALargeBlendConvergesInAFewFramesAndASmallOneLags) {
    Attach(false);
    m_mirrors.Update({0.0f, 1.2f, 0.0f, 1.0f}, 0.0f);
    const Mat4 target = m_mirrors.m_mirrors[2].current;
    // Start from elsewhere, then blend towards the same pose.
    m_mirrors.Update({3.0f, 3.0f, -1.0f, 1.0f}, 0.0f);
    // The gap between two poses is the distance between their unit normals, so it runs from 0 to
    // 2.
    const float away = Length(Vec4Sub(m_mirrors.m_mirrors[2].current.rows[2], target.rows[2]));
    // Without a real gap at the start, the last check of this test would pass with no blending at
    // all.
    ASSERT_GT(away, 0.05f);
    // 0.1 / 60 is about 0.0017, and one such step may close less than a tenth of the gap. The loop
    // below passes 100 / 60, about 1.67, and has three steps to bring the gap under 0.01.
    m_mirrors.Update({0.0f, 1.2f, 0.0f, 1.0f}, 0.1f / 60.0f * 1.0f);
    const float slow = Length(Vec4Sub(m_mirrors.m_mirrors[2].current.rows[2], target.rows[2]));
    EXPECT_GT(slow, 0.9f * away);
    for (int frame = 0; frame < 3; ++frame) m_mirrors.Update({0.0f, 1.2f, 0.0f, 1.0f}, 100.0f / 60.0f);
    EXPECT_LT(Length(Vec4Sub(m_mirrors.m_mirrors[2].current.rows[2], target.rows[2])), 0.01f);
}

TEST_F(MirrorFixture, AViewerBehindTheCalibrationPlaneStillSeesTheMirrorFacingHim) {
    Attach(false);
    for (float z : {-3.0f, 3.0f}) {
        SCOPED_TRACE(z);
        const V4 viewer{0.0f, 1.2f, z, 1.0f};
        m_mirrors.Update(viewer, 0.0f);
        const VehicleMirror& rear = m_mirrors.m_mirrors[2];
        const V4 n = rear.current.rows[2];
        const V4 p0 = rear.calibration.rows[3];
        const V4 d = Normalize(Vec4Sub(viewer, p0));
        const V4 e = Normalize(Vec4Sub(V4{0.3f, 0.8f, -10.0f, 1.0f}, p0));
        // The eye's ray, reflected, runs to the target from either side...
        const V4 reflected = Vec4Add(Vec4Scale(d, -1.0f), Vec4Scale(n, 2.0f * Dot(d, n)));
        // Reflecting the whole ray, 2(d.n)n - d, also ties n to the plane of d and e, which equal
        // angles alone would not. The normal occurs twice in the formula, so its sign does not
        // matter here.
        EXPECT_NEAR(Dot(reflected, e), 1.0f, 1e-4f);
        // ...and the normal turns with the side the viewer is on.
        EXPECT_EQ(Dot(n, d) > 0.0f, z > 0.5f);
    }
}

TEST(MirrorMatrices, LerpTransformKeepsUnitAxesAndLerpsLengths) {
    Mat4 a = At(0, 0, 0), b = At(2, 4, 6);
    // A plain lerp of (1, 0, 0) and (0, 3, 0) gives (0.5, 1.5, 0), of length 1.58. LerpRigid must
    // return length 1 and LerpTransform length 2.
    b.rows[0] = {0.0f, 3.0f, 0.0f, 0.0f};
    const Mat4 rigid = LerpRigid(a, b, 0.5f);
    EXPECT_NEAR(Length(rigid.rows[0]), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rigid.rows[3].y, 2.0f);
    EXPECT_FLOAT_EQ(rigid.rows[3].w, 1.0f);
    const Mat4 scaled = LerpTransform(a, b, 0.5f);
    EXPECT_NEAR(Length(scaled.rows[0]), 2.0f, 1e-5f);  // (1 + 3) / 2
    EXPECT_NEAR(Length(scaled.rows[1]), 1.0f, 1e-6f);
}

TEST_F(MirrorFixture, UpdateNodesMovesEachCalibratedNodeIntoTheWorld) {
    Attach(false);
    m_mirrors.Update({0.0f, 1.2f, 0.0f, 1.0f}, 0.0f);
    m_mirrors.UpdateNodes(*m_scene, At(10.0f, 0.0f, 0.0f));
    ASSERT_EQ(m_layer.m_moved.size(), 3u);
    // Moves are recorded in mirror order, so entry 2 is the rear mirror. Its own x is 0, which
    // leaves just the 10 of the model's world matrix.
    EXPECT_EQ(m_layer.m_moved[2].first, Node(3));
    EXPECT_FLOAT_EQ(m_layer.m_moved[2].second.rows[3].x, 10.0f);
    // A node id without layer bits is reported and moves nothing.
    m_mirrors.m_mirrors[0].node = 5;
    m_layer.m_moved.clear();
    test::ExpectAssertions expect;
    m_mirrors.UpdateNodes(*m_scene, Mat4Identity());
    EXPECT_TRUE(expect.Saw("sceneIdx"));
    // The bad id costs only its own mirror; the loop goes on to the other two.
    EXPECT_EQ(m_layer.m_moved.size(), 2u);
}

TEST_F(MirrorFixture, CollectViewsGivesAFlippedReflectedViewPerVisibleMirror) {
    Attach(false);
    Spheres();
    // Update sets the poses in model space and UpdateNodes hands them to the scene, so both run
    // before the views are collected.
    m_mirrors.Update({0.0f, 1.2f, 0.0f, 1.0f}, 0.0f);
    m_mirrors.UpdateNodes(*m_scene, Mat4Identity());
    const CameraData main = Chase();
    V4 planes[6];
    Planes(main, planes);
    rde::vector<MirrorDrawInfo> out;
    EXPECT_EQ(m_mirrors.CollectViews(main, planes, *m_scene, 3, 4, out), 3u);
    ASSERT_EQ(out.size(), 3u);
    for (const MirrorDrawInfo& info : out) {
        EXPECT_EQ(info.camera.kind, CameraData::kSingle);
        EXPECT_FLOAT_EQ(info.camera.toneScale, 1.0f);
        EXPECT_FLOAT_EQ(info.camera.nearZ, main.nearZ);
        EXPECT_EQ(info.ldrItems.size(), 1u);
        EXPECT_EQ(info.ldrOnHdrItems.size(), 1u);
        // The eye on the plane's positive side; the projection's X column negated.
        const V4 eye = InverseRigid(main.view[0]).rows[3];
        // The plane holds its normal in xyz and its offset in w, so this sum is the signed
        // distance of the eye.
        EXPECT_GT(Dot(info.plane, eye) + info.plane.w, 0.0f);
        // A mirror swaps left and right, so clip x changes sign. MirrorCullProjection is tested
        // further down with a projection flipped in the same way.
        EXPECT_FLOAT_EQ(info.camera.projection[0].rows[0].x, -main.projection[0].rows[0].x);
        // The reflected eye lies as far behind the plane as the eye before it.
        const V4 reflected = InverseRigid(info.camera.view[0]).rows[3];
        EXPECT_NEAR(Dot(info.plane, reflected) + info.plane.w, -(Dot(info.plane, eye) + info.plane.w), 1e-3f);
    }
    // Looking away: nothing; a failed draw-item query: that mirror skipped.
    CameraData away = main;
    // Turned half round about its own position. The planes are extracted again from the new view,
    // because CollectViews takes them as a separate argument.
    away.view[0] = InverseRigid(MulMat4(At(0.0f, 2.0f, -6.0f), Mat4RotationY(3.14159f)));
    Planes(away, planes);
    out.clear();
    EXPECT_EQ(m_mirrors.CollectViews(away, planes, *m_scene, 3, 4, out), 0u);
    Planes(main, planes);
    out.clear();
    m_layer.m_spheres.erase(m_mirrors.m_mirrors[0].node);
    m_layer.m_failStage = 4;
    // Stage 4 is one of the two passed in. Its failure must leave no half-filled entry behind,
    // hence the check on out as well as on the count.
    EXPECT_EQ(m_mirrors.CollectViews(main, planes, *m_scene, 3, 4, out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST_F(MirrorFixture, ATwoEyeCameraGivesTwoReflectedEyesOfKindOne) {
    Attach(false);
    Spheres();
    m_mirrors.Update({0.0f, 1.2f, 0.0f, 1.0f}, 0.0f);
    m_mirrors.UpdateNodes(*m_scene, Mat4Identity());
    const CameraData main = Chase(true);
    V4 planes[6];
    Planes(main, planes);
    rde::vector<MirrorDrawInfo> out;
    ASSERT_GT(m_mirrors.CollectViews(main, planes, *m_scene, 3, 4, out), 0u);
    EXPECT_EQ(out[0].camera.kind, CameraData::kPerEye);
    const V4 e0 = InverseRigid(out[0].camera.view[0]).rows[3], e1 = InverseRigid(out[0].camera.view[1]).rows[3];
    // Reflection keeps distances, so the eyes should stay about 0.06 apart; had the second view
    // been copied from the first, this would be 0.
    EXPECT_GT(Length(Vec4Sub(e0, e1)), 0.01f);
}

TEST_F(MirrorFixture, TheScreenRectEnclosesTheProjectedSphere) {
    const CameraData main = Chase();
    const Mat4 vp = MulMat4(main.projection[0], main.view[0]);
    for (const V4& sphere : {V4{0.0f, 1.0f, 0.5f, 0.2f}, V4{-0.9f, 1.5f, 2.0f, 0.4f}, V4{1.0f, 2.5f, 4.0f, 0.1f}}) {
        // The rectangle is min x, min y, max x, max y after the divide by w.
        const V4 rect = MirrorScreenRect(main, sphere);
        ASSERT_LT(rect.x, rect.z);
        ASSERT_LT(rect.y, rect.w);
        // The angles wrap round many times, which scatters the 64 samples over the sphere. The
        // spheres lie well in front of the camera at z = -6, so c.w is positive and the divide is
        // valid.
        for (int i = 0; i < 64; ++i) {
            const float a = float(i) * 0.3f, b = float(i) * 0.7f;
            const V4 p{sphere.x + sphere.w * std::cos(a) * std::sin(b), sphere.y + sphere.w * std::sin(a) * std::sin(b),
                       sphere.z + sphere.w * std::cos(b), 1.0f};
            const V4 c = TransformVec4(vp, p);
            const float x = c.x / c.w, y = c.y / c.w;
            EXPECT_GE(x, rect.x - 1e-3f);
            EXPECT_LE(x, rect.z + 1e-3f);
            EXPECT_GE(y, rect.y - 1e-3f);
            EXPECT_LE(y, rect.w + 1e-3f);
        }
    }
}

TEST(MirrorMatrices, TheCullProjectionMapsTheClipRectToTheDeviceSquare) {
    CameraData c;
    c.projection[0] = Mat4PerspectiveFov(1.0f, 1.5f, 0.1f, 100.0f);
    // In x the rect is 0.75 wide around -0.125, so the cull projection scales by 2 / 0.75: -0.5
    // goes to -1 and 0.25 to 1. In y, 0 goes to -1 and 0.5 to 1.
    c.clipRect = {-0.5f, 0.0f, 0.25f, 0.5f};
    Mat4 flipped = c.projection[0];
    for (V4& row : flipped.rows) row.x = -row.x;
    c.projection[0] = flipped;  // as a mirror view holds it
    // The flip has to be undone inside: the rect's left edge is expected at -1, where a projection
    // still flipped would put it on the right.
    const Mat4 cull = MirrorCullProjection(c);
    const Mat4 plain = Mat4PerspectiveFov(1.0f, 1.5f, 0.1f, 100.0f);
    // A point that lands on a corner of clipRect in the plain projection lands on the square's corner.
    const V4 corners[2] = {{-0.5f, 0.0f, 0, 0}, {0.25f, 0.5f, 0, 0}};
    const V4 expected[2] = {{-1.0f, -1.0f, 0, 0}, {1.0f, 1.0f, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        const float depth = 10.0f;
        // Runs the plain projection backwards. Clip w equals the depth, so x = -0.5 * 10 /
        // rows[0].x projects to -5 / 10 = -0.5, the rect's corner.
        const V4 p{corners[i].x * depth / plain.rows[0].x, corners[i].y * depth / plain.rows[1].y, depth, 1.0f};
        const V4 q = TransformVec4(cull, p);
        EXPECT_NEAR(q.x / q.w, expected[i].x, 1e-4f);
        EXPECT_NEAR(q.y / q.w, expected[i].y, 1e-4f);
    }
}

}  // namespace
}  // namespace tavik
