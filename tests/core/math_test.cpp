/*
 * Pins down the conventions and edge cases of the math code: matrices for row vectors, quaternions
 * and their packed form, frustum planes, bounding spheres, random numbers, Gaussian weights and
 * springs. Expected values are worked out by hand or come from a second calculation in the test.
 * Random matrices, quaternions and spheres come from generators with fixed seeds, while the
 * distribution test draws from the library and allows a margin. ExpectNear compares with an
 * absolute tolerance, and bad input has to be reported and still give a defined result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <type_traits>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/core/math/bounds.h"
#include "tavik/core/math/frustum.h"
#include "tavik/core/math/gaussian.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/math/random.h"
#include "tavik/core/math/spring.h"
#include "tavik/core/math/wrap.h"

namespace tavik {
namespace {

using V4 = TVec4<float>;
constexpr float kPi = 3.14159265358979f;

void ExpectNear(const V4& a, const V4& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

void ExpectNear(const Mat4& a, const Mat4& b, float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i) ExpectNear(a.rows[i], b.rows[i], eps);
}

float Dot4(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Fixed seeds keep failures reproducible.
V4 RandomUnitQuat(std::mt19937& rng) {
    std::normal_distribution<float> n;
    // Normalising four independent normal values spreads the directions evenly. Braces evaluate
    // the calls from left to right, so the components are drawn in a fixed order.
    V4 q{n(rng), n(rng), n(rng), n(rng)};
    return Vec4Scale(q, 1.0f / std::sqrt(Dot4(q, q)));
}

Mat4 RandomRigid(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    const Mat4 r = Mat4::FromQuat(RandomUnitQuat(rng));
    // The rotation is applied first and the offset after it, which is the form InverseRigid is
    // tested with.
    return MulMat4(Mat4Translation(V4{u(rng), u(rng), u(rng), 1.0f}), r);
}

TEST(MathConventions, RotationsMapAxesAsRowVectors) {
    // A point has w = 1 and moves with a translation, a direction has w = 0 and does not. A
    // quarter turn about y takes +x to -z, which fixes the sign of the rotations.
    struct Case {
        Mat4 m;
        V4 in, out;
    } cases[] = {
        {Mat4RotationY(kPi / 2), {1, 0, 0, 1}, {0, 0, -1, 1}},
        {Mat4RotationY(kPi / 2), {0, 0, 1, 0}, {1, 0, 0, 0}},
        {Mat4RotationX(kPi / 2), {0, 1, 0, 0}, {0, 0, 1, 0}},
        {Mat4Translation(V4{1, 2, 3, 1}), {1, 1, 1, 1}, {2, 3, 4, 1}},
        {Mat4Translation(V4{1, 2, 3, 1}), {1, 1, 1, 0}, {1, 1, 1, 0}},
        {Mat4Scale({2, 3, 4}), {1, 1, 1, 1}, {2, 3, 4, 1}},
    };
    for (const Case& c : cases) ExpectNear(TransformVec4(c.m, c.in), c.out);
}

TEST(MathConventions, RotationAxisMatchesTheAxisRotations) {
    for (float a : {0.3f, -1.2f, 2.9f}) {
        ExpectNear(Mat4RotationAxis({1, 0, 0}, a), Mat4RotationX(a));
        ExpectNear(Mat4RotationAxis({0, 1, 0}, a), Mat4RotationY(a));
    }
}

TEST(MathConventions, MulMat4AppliesTheSecondMatrixFirst) {
    const V4 t{5, 0, 0, 1};
    // The opposite order would first move (1, 0, 0) to (6, 0, 0) and then turn it to (0, 0, -6).
    const Mat4 m = MulMat4(Mat4Translation(t), Mat4RotationY(kPi / 2));
    // Rotated to (0, 0, -1), then moved by t.
    ExpectNear(TransformVec4(m, {1, 0, 0, 1}), {5, 0, -1, 1});
    std::mt19937 rng(7);
    const Mat4 a = RandomRigid(rng), b = RandomRigid(rng);
    const V4 p{0.5f, -2, 3, 1};
    ExpectNear(TransformVec4(MulMat4(a, b), p), TransformVec4(a, TransformVec4(b, p)), 1e-4f);
}

TEST(MathMatrix, InversesGiveTheIdentity) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i) {
        const Mat4 m = RandomRigid(rng);
        ExpectNear(MulMat4(InverseRigid(m), m), Mat4Identity(), 1e-4f);
        ExpectNear(MulMat4(InverseMat4(m), m), Mat4Identity(), 1e-4f);
        Mat4 g;
        for (auto& r : g.rows) r = {u(rng), u(rng), u(rng), u(rng)};
        g.rows[0].x += 8.0f;  // keep it well away from singular
        g.rows[1].y += 8.0f;
        g.rows[2].z += 8.0f;
        g.rows[3].w += 8.0f;
        ExpectNear(MulMat4(g, InverseMat4(g)), Mat4Identity(), 1e-4f);
    }
}

TEST(MathMatrix, SingularInverseIsZeroNotNan) {
    Mat4 m = Mat4Identity();
    // Two equal rows make the determinant 0, and dividing by it would give infinities or NaN.
    m.rows[2] = m.rows[1];
    ExpectNear(InverseMat4(m), Mat4());
}

TEST(MathMatrix, PerspectiveFovMapsTheFrustumEdgesToTheClipBox) {
    // 90 degrees high, twice as wide: the edges at height z and width 2z.
    const float n = 0.5f, f = 200.0f;
    const Mat4 p = Mat4PerspectiveFov(DegToRad(90.0f), 2.0f, n, f);
    // Divides by w but keeps w itself, which equals the view depth. At depth 10 the half height is
    // 10 and the half width 20, so (20, 10, 10) must land on x = y = 1.
    const auto clip = [&](V4 v) {
        const V4 c = TransformVec4(p, v);
        return V4{c.x / c.w, c.y / c.w, c.z / c.w, c.w};
    };
    ExpectNear(clip({0, 0, n, 1}), {0, 0, 0, n});
    ExpectNear(clip({0, 0, f, 1}), {0, 0, 1, f}, 1e-4f);
    ExpectNear(clip({20, 10, 10, 1}), {1, 1, clip({0, 0, 10, 1}).z, 10});
    ExpectNear(clip({-8, -4, 4, 1}), {-1, -1, clip({0, 0, 4, 1}).z, 4});
}

TEST(MathMatrix, LookAtBuildsAnOrthonormalBasis) {
    // Without a distance there is no direction, and in a vertical view the y axis is no help in
    // finding the side axis. The 1e-7 case is almost vertical, so a test for exact equality would
    // miss it.
    struct Case {
        V4 eye, target, z;
    } cases[] = {
        {{0, 0, 0, 1}, {0, 0, 5, 1}, {0, 0, 1, 0}},     {{1, 2, 3, 1}, {4, 2, 3, 1}, {1, 0, 0, 0}},
        {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}},    // coinciding: looks along +z
        {{0, 0, 0, 1}, {0, 9, 0, 1}, {0, 1, 0, 0}},    // straight up
        {{0, 0, 0, 1}, {0, -9, 0, 1}, {0, -1, 0, 0}},  // straight down
        {{0, 0, 0, 1}, {1e-7f, 9, 0, 1}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.y << "," << c.target.z);
        const Mat4 m = LookAtMatrix(c.eye, c.target);
        // Row 2 is the view direction and row 3 the eye position, so the matrix places an object
        // at the eye; it does not take world points into view space.
        const V4 &x = m.rows[0], &y = m.rows[1], &z = m.rows[2];
        ExpectNear(z, c.z);
        ExpectNear(m.rows[3], {c.eye.x, c.eye.y, c.eye.z, 1});
        EXPECT_NEAR(LengthSquared(x), 1.0f, 1e-5f);
        EXPECT_NEAR(LengthSquared(y), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(x, y), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(x, z), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(Cross(x, y), z), 1.0f, 1e-5f);  // same handedness in every case
        // Away from the vertical the x axis has to stay level, which rules out roll.
        if (std::fabs(c.z.y) < 0.5f) {
            EXPECT_NEAR(x.y, 0.0f, 1e-6f);
        }
    }
}

TEST(MathDamp, RateControlsTheStep) {
    EXPECT_EQ(DampTowards(2.0f, 10.0f, 0.0f), 10.0f);  // rate 0 snaps
    // Rate 0.01 covers a small part of the 8 units and rate 30 nearly the whole way; at rate 1,
    // below, the step is half the distance.
    const float small = DampTowards(2.0f, 10.0f, 0.01f);
    EXPECT_GT(small, 2.0f);
    EXPECT_LT(small, 2.1f);
    EXPECT_NEAR(DampTowards(2.0f, 10.0f, 30.0f), 10.0f, 1e-5f);
    EXPECT_EQ(DampTowards(2.0f, 2.0f + 1e-7f, 0.5f), 2.0f + 1e-7f);  // a step below precision snaps too
    ExpectNear(DampTowards(V4{0, 0, 0, 0}, V4{1, 2, 3, 4}, 1.0f), {0.5f, 1, 1.5f, 2});
    ExpectNear(DampTowards(V4{0, 0, 0, 0}, V4{1, 2, 3, 4}, 0.0f), {1, 2, 3, 4});
}

TEST(MathVector, OutOfRangeIndexIsReportedAndStaysInside) {
    V4 v{1, 2, 3, 4};
    TVec3<float> t{1, 2, 3};
    Mat4 m = Mat4Identity();
    test::ExpectAssertions expect;
    // A bad index is reported and then held at the last element: v[7] reads w, t[3] reads z and
    // m[9] reads row 3, which makes three reports.
    EXPECT_EQ(v[7], 4.0f);
    EXPECT_EQ(t[3], 3.0f);
    ExpectNear(m[9], m.rows[3]);
    EXPECT_EQ(expect.Count(), 3);
    EXPECT_TRUE(expect.Saw("i < N"));
}

TEST(MathWrap, IndicesRunAroundTheRingInBothDirections) {
    // The result lies in 0 to num - 1 for negative values too, unlike the % operator: -5 % 4 is
    // -1, but the wrapped index is 3. The smallest s32 is listed because negating it would
    // overflow.
    struct Row {
        s32 value, num, wrapped;
    } rows[] = {{0, 4, 0}, {3, 4, 3}, {4, 4, 0}, {9, 4, 1}, {-1, 4, 3}, {-4, 4, 0}, {-5, 4, 3},
                {-2147483647 - 1, 3, 1}, {5, 1, 0}, {-5, 1, 0}};
    for (const Row& r : rows) EXPECT_EQ(Wrap(r.value, r.num), r.wrapped) << r.value << " " << r.num;
    test::ExpectAssertions expect;
    // A ring without elements has no valid index, so 0 comes back with a report instead of a
    // division by zero.
    EXPECT_EQ(Wrap(3, 0), 0);
    EXPECT_EQ(Wrap(-3, -2), 0);
    EXPECT_TRUE(expect.Saw("0 < num"));
}

TEST(MathVector, NormalizeOrFallsBackOnZero) {
    // The length is taken over x, y and z, so w = 7 does not save a zero vector from the fallback.
    // In the next call the length is 5 and w passes through unchanged.
    ExpectNear(NormalizeOr(V4{0, 0, 0, 7}, V4{0, 1, 0, 0}), {0, 1, 0, 0});
    ExpectNear(NormalizeOr(V4{3, 0, 4, 7}, V4{0, 1, 0, 0}), {0.6f, 0, 0.8f, 7});
    const TVec3<float> l = Lerp({0, 0, 0}, {2, 4, 6}, 0.25f);
    EXPECT_FLOAT_EQ(l.y, 1.0f);
    EXPECT_FLOAT_EQ(DegToRad(180.0f), kPi);
}

TEST(MathScalar, AbsLerpAndDot3DAreExactToTheirWrittenForm) {
    struct Case {
        const char* what;
        float got, expected;
    };
    // Equality is exact because the order of operations matters. For Lerp(3, 1e-8, 1) the short
    // form rounds 1e-8 - 3 to -3 and returns 0. In the last Dot3D case a 1 added to 1e8 would be
    // lost, as floats are 8 apart there.
    const Case cases[] = {
        {"Abs(-2.5)", Abs(-2.5f), 2.5f},
        {"Lerp(2, 6, 0.25)", Lerp(2.0f, 6.0f, 0.25f), 3.0f},
        {"Lerp(2, 6, 1)", Lerp(2.0f, 6.0f, 1.0f), 6.0f},
        {"Lerp(2, 6, 1.5): no clamping", Lerp(2.0f, 6.0f, 1.5f), 8.0f},
        {"Lerp(2, 6, 0)", Lerp(2.0f, 6.0f, 0.0f), 2.0f},
        // a + t (b - a) would lose b to the rounding of b - a.
        {"Lerp(3, 1e-8, 1)", Lerp(3.0f, 1e-8f, 1.0f), 1e-8f},
        {"Dot3D ignores w", Dot3D({0, -1, 0, 0}, {0, -1, 0, 5}), 1.0f},
        // (x + y) + z: the large products cancel before z is added.
        {"Dot3D sums x and y first", Dot3D({1e4f, 1e4f, 1, 0}, {1e4f, -1e4f, 1, 0}), 1.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // -0.0f compares equal to 0 and NaN to nothing, so the sign bit is read directly.
    EXPECT_FALSE(std::signbit(Abs(-0.0f)));
    const float negativeNan = -std::nanf("");
    EXPECT_TRUE(std::isnan(Abs(negativeNan)));
    EXPECT_FALSE(std::signbit(Abs(negativeNan)));
}

// Rotates v by q with the Hamilton product q v q*.
V4 RotateByQuat(const V4& q, const V4& v) {
    // For a unit quaternion the product reduces to v + w t + u x t with t = 2 (u x v). It needs no
    // matrix, so it checks FromQuat independently.
    const V4 u{q.x, q.y, q.z, 0};
    const V4 t = Vec4Scale(Cross(u, v), 2.0f);
    return Vec4Add(Vec4Add(v, Vec4Scale(t, q.w)), Cross(u, t));
}

void ExpectSameRotation(const V4& a, const V4& b, float eps) {
    // q and -q are the same rotation, so b is flipped to the side of a before the components are
    // compared.
    const float s = Dot4(a, b) < 0.0f ? -1.0f : 1.0f;
    ExpectNear(a, Vec4Scale(b, s), eps);
}

TEST(MathQuat, MatrixRoundTripCoversEveryBranch) {
    std::mt19937 rng(3);
    std::vector<V4> quats;
    for (int i = 0; i < 200; ++i) quats.push_back(RandomUnitQuat(rng));
    // Near half turns about each axis: the trace is negative and the largest
    // diagonal element picks x, y or z.
    for (V4 axis : {V4{1, 0, 0, 0}, V4{0, 1, 0, 0}, V4{0, 0, 1, 0}, V4{0.6f, 0.8f, 0, 0}}) {
        // At 3 radians the trace is 1 + 2 cos(3), about -0.98. For the axis (0.6, 0.8, 0) the
        // largest diagonal element is y.
        const float a = 3.0f;
        quats.push_back(Vec4Add(Vec4Scale(axis, std::sin(a / 2)), V4{0, 0, 0, std::cos(a / 2)}));
    }
    const V4 v{0.3f, -1.0f, 2.0f, 0};
    for (const V4& q : quats) {
        const Mat4 m = Mat4::FromQuat(q);
        ExpectSameRotation(Quat::FromMat4(m), q, 1e-4f);
        ExpectSameRotation(QuatFromMatrix(m), q, 1e-4f);
        ExpectNear(TransformVec4(m, v), RotateByQuat(q, v), 1e-4f);
        ExpectNear(Mat4::FromQuat(Vec4Scale(q, 3.0f)), m, 1e-5f);  // scale does not matter
    }
}

TEST(MathQuat, FromQuatAgreesWithAxisRotation) {
    const TVec3<float> axis = Normalize(TVec3<float>{1, 2, -2});
    const float a = 1.1f;
    // A quaternion holds half the angle, and it has unit length only if the axis has, hence the
    // Normalize above.
    const V4 q = TVec4FromVec3(Vec3Scale(axis, std::sin(a / 2)), std::cos(a / 2));
    ExpectNear(Mat4::FromQuat(q), Mat4RotationAxis(axis, a), 1e-5f);
}

TEST(MathQuat, Slerp) {
    const V4 id{0, 0, 0, 1};
    const V4 y90{0, std::sin(kPi / 4), 0, std::cos(kPi / 4)};
    const V4 y45{0, std::sin(kPi / 8), 0, std::cos(kPi / 8)};
    ExpectNear(Slerp(id, y90, 0.5f), y45);
    ExpectNear(Slerp(id, y90, 0.0f), id);
    ExpectNear(Slerp(id, y90, 1.0f), y90);
    // The far copy of b gives the same short-arc result.
    ExpectNear(Slerp(id, Vec4Scale(y90, -1.0f), 0.5f), y45);
    // The slerp formula divides by the sine of the angle, which is close to 0 here. The first
    // input has to come back exactly, not a blend with y = 5e-6.
    const V4 almost{0, 1e-5f, 0, 1};
    const V4 r = Slerp(id, almost, 0.5f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.w, 1.0f);
    // After the flip to the short arc both inputs are equal, so this also returns the first one.
    const V4 negated = Slerp(y90, Vec4Scale(y90, -1.0f), 0.3f);
    EXPECT_EQ(negated.y, y90.y);
    ExpectNear(Slerp(V4{}, y90, 0.5f), V4{});  // zero input stays finite
}

TEST(MathQuat, CompressionKeepsComponentsWithinTolerance) {
    std::mt19937 rng(5);
    for (int i = 0; i < 5000; ++i) {
        const V4 q = RandomUnitQuat(rng);
        // Even rounds pack a quaternion scaled by 0.25 to 6.25, so the packing has to normalise
        // before it quantises.
        const float scale = i % 2 ? 1.0f : 0.25f + static_cast<float>(i % 7);
        const V4 d = DecompressQuaternion(CompressQuaternion(Vec4Scale(q, scale)));
        ExpectSameRotation(d, q, 0.002f);
    }
}

TEST(MathQuat, CompressionFieldsNeverSpill) {
    struct Case {
        V4 q;
        u32 index;
    } cases[] = {
        {{1, 0.9f, 0, 0}, 0},           // not unit: the second field would pass 1023
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0},  // ties go to x
        {{0, 0, -0.6f, 0.8f}, 3},
        {{0, -1, 0, 0}, 1},
        {{0, 0, 0, 0}, 3},  // zero becomes the identity
        {{0.70710677f, -0.70710677f, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const u32 packed = CompressQuaternion(c.q);
        // The top two bits name the component of largest magnitude. A field that outgrew its bits
        // could carry into them, so the index is checked apart from the decoded value.
        EXPECT_EQ(packed >> 30, c.index);
        const float n = std::sqrt(Dot4(c.q, c.q));
        const V4 expected = n > 0 ? Vec4Scale(c.q, 1.0f / n) : V4{0, 0, 0, 1};
        ExpectSameRotation(DecompressQuaternion(packed), expected, 0.002f);
    }
}

TEST(MathQuat, AnyWordDecodesToAFiniteUnitQuaternion) {
    std::mt19937 rng(9);
    // 0x3FFFFFFF fills the 30 bits below the index, while 0x40000000 and 0xC0000000 set index bits
    // alone.
    std::vector<u32> words = {0u, 0xFFFFFFFFu, 0x3FFFFFFFu, 0x40000000u, 0xC0000000u, 0x7FFFFFFFu};
    for (int i = 0; i < 20000; ++i) words.push_back(static_cast<u32>(rng()));
    for (u32 w : words) {
        const V4 q = DecompressQuaternion(w);
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << w;
        ASSERT_NEAR(Dot4(q, q), 1.0f, 1e-5f) << w;
    }
}

// Left-handed perspective (z from 0 at near to 1 at far) as row vectors.
Mat4 Perspective(float xs, float ys, float n, float f) {
    // The 1 in row 2 copies z into w, so depth becomes (q z - n q) / z: 0 at z = n, and q (f - n)
    // / f = 1 at z = f.
    const float q = f / (f - n);
    return Mat4({xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -n * q, 0});
}

// Signed distance from a plane with a unit normal, for a point whose w is 1. Positive means
// outside when the planes face outwards.
float Side(const V4& plane, const V4& p) { return Dot(plane, p) + plane.w; }

TEST(MathFrustum, PlanesFaceOutwards) {
    const Mat4 proj = Perspective(1.0f, 1.5f, 1.0f, 100.0f);
    V4 planes[6];
    ExtractFrustumPlanes(planes, proj);
    for (const V4& p : planes) EXPECT_LT(Side(p, {0, 0, 10, 1}), 0.0f);
    EXPECT_GT(Side(planes[0], {50, 0, 10, 1}), 0.0f);   // right
    EXPECT_GT(Side(planes[1], {-50, 0, 10, 1}), 0.0f);  // left
    EXPECT_GT(Side(planes[2], {0, 50, 10, 1}), 0.0f);   // top
    EXPECT_GT(Side(planes[4], {0, 0, 200, 1}), 0.0f);   // far
    for (const V4& p : planes) EXPECT_NEAR(Length(p), 1.0f, 1e-5f);

    V4 corners[6];
    FrustumPlanesFromCorners(corners, proj, false, nullptr);
    // Planes 0 to 4 must agree between the two methods. The near plane is tested by side instead:
    // depth 0.5 lies before the near distance of 1.
    for (int i = 0; i < 5; ++i) ExpectNear(corners[i], planes[i], 1e-3f);
    EXPECT_LT(Side(corners[5], {0, 0, 10, 1}), 0.0f);
    EXPECT_GT(Side(corners[5], {0, 0, 0.5f, 1}), 0.0f);  // in front of the near plane

    V4 flipped[6];
    FrustumPlanesFromCorners(flipped, proj, true, nullptr);
    // Facing inwards negates the normal and w together, which keeps the same surface.
    for (int i = 0; i < 6; ++i) ExpectNear(flipped[i], Vec4Scale(corners[i], -1.0f), 1e-5f);
}

TEST(MathFrustum, TwoViewsTakeTheRightPlaneFromTheSecond) {
    // The translation is applied first, so moving the world by +1 puts the left eye at x = -1, and
    // the right eye sits at +1. The right eye therefore sees furthest to the right.
    const Mat4 left = MulMat4(Perspective(1, 1, 1, 100), Mat4Translation(V4{1, 0, 0, 1}));
    const Mat4 right = MulMat4(Perspective(1, 1, 1, 100), Mat4Translation(V4{-1, 0, 0, 1}));
    V4 a[6], b[6], both[6];
    ExtractFrustumPlanes(a, left);
    ExtractFrustumPlanes(b, right);
    FrustumPlanesOfTwo(both, left, right);
    ExpectNear(both[0], b[0]);
    for (int i = 1; i < 6; ++i) ExpectNear(both[i], a[i]);
}

TEST(MathFrustum, CornerCallbackSeesWorldCorners) {
    static V4 s_seen[8];
    // The lambda captures nothing, so the corners leave it through a static array.
    FrustumCornerAdjust adjust = [](V4(&c)[8]) {
        for (int i = 0; i < 8; ++i) s_seen[i] = c[i];
    };
    V4 planes[6];
    FrustumPlanesFromCorners(planes, Mat4Identity(), false, adjust);
    // With the identity the world corners are those of the clip box: x and y from -1 to 1, z from
    // 0 to 1.
    ExpectNear(s_seen[7], {1, 1, 1, 1});
    ExpectNear(s_seen[0], {-1, -1, 0, 1});
    ExpectNear(planes[0], {1, 0, 0, -1});
    // The normal follows (b - a) x (c - a), so swapping two of the points would turn the plane
    // around.
    ExpectNear(PlaneFromPoints({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}), {0, 0, 1, 0});
}

TEST(MathBounds, SphereContainsEveryInput) {
    LocalScope<64 * 1024> scope("bounds");
    EXPECT_EQ(CalculateBoundingSphereFromSpheres(scope, nullptr, 0).w, 0.0f);

    const V4 one{1, 2, 3, 4};
    // The radius comes out a tenth larger than needed, even for a single sphere.
    ExpectNear(CalculateBoundingSphereFromSpheres(scope, &one, 1), {1, 2, 3, 4.4f});

    std::mt19937 rng(13);
    std::uniform_real_distribution<float> pos(-50, 50), rad(0, 5);
    for (int round = 0; round < 20; ++round) {
        std::vector<V4> spheres;
        std::vector<float> x, y, z, w;
        for (int i = 0; i < 1 + round * 7; ++i) {
            spheres.push_back({pos(rng), pos(rng), pos(rng), rad(rng)});
            x.push_back(spheres.back().x);
            y.push_back(spheres.back().y);
            z.push_back(spheres.back().z);
            w.push_back(spheres.back().w);
        }
        const u32 n = static_cast<u32>(spheres.size());
        const V4 b = CalculateBoundingSphereFromSpheres(scope, spheres.data(), n);
        // A sphere is contained when the distance between the centres plus its own radius stays
        // within b.w; the factor covers rounding.
        for (const V4& s : spheres) EXPECT_LE(Length(Vec4Sub(s, b)) + s.w, b.w * (1 + 1e-6f));
        ExpectNear(CalculateBoundingSphereFromSpheres(scope, x.data(), y.data(), z.data(), w.data(), n), b);
    }
}

TEST(MathBounds, BadInputIsReportedAndSkipped) {
    LocalScope<4096> scope("bounds");
    const V4 spheres[2] = {{0, 0, 0, NAN}, {5, 0, 0, 1}};
    test::ExpectAssertions expect;
    // The sphere with the NaN radius is dropped, and the other decides alone: radius 1 plus a
    // tenth.
    ExpectNear(CalculateBoundingSphereFromSpheres(scope, spheres, 2), {5, 0, 0, 1.1f});
    EXPECT_TRUE(expect.Saw("!isnan(sphere[3])"));
    ExpectNear(CalculateBoundingSphereFromSpheres(scope, nullptr, nullptr, nullptr, nullptr, 3), V4{});
    EXPECT_TRUE(expect.Saw("x && y && z && w"));
}

TEST(MathRandom, Distributions) {
    constexpr int kDraws = 120000;
    int ints01[2] = {}, ints02[3] = {};
    for (int i = 0; i < kDraws; ++i) {
        const double u = RandomUnit();
        ASSERT_TRUE(u >= 0.0 && u <= 1.0);
        ++ints01[RandomInt(0, 1)];
        const int r = RandomInt(0, 2);
        ASSERT_TRUE(r >= 0 && r <= 2);
        ++ints02[r];
        const float f = RandomFloat(-2.0f, 3.0f);
        ASSERT_TRUE(f >= -2.0f && f <= 3.0f);
    }
    // The margin is 2400 draws, while the standard deviation of an even split is about 173, so
    // chance alone will hardly fail the test.
    EXPECT_NEAR(ints01[0], kDraws / 2, kDraws / 50);
    // These shares fit rounding a uniform value in 0 to 2: a quarter rounds to 0, a half to 1 and
    // a quarter to 2.
    EXPECT_NEAR(ints02[1], kDraws / 2, kDraws / 50);  // the middle value twice as often as each end
    EXPECT_NEAR(ints02[0], kDraws / 4, kDraws / 50);
    EXPECT_EQ(RandomInt(5, 5), 5);
}

TEST(MathRandom, EachThreadHasItsOwnGenerator) {
    // Fetched before the memory is read, so that creating this thread's generator does not count
    // towards the difference.
    std::mt19937* mine = &GetThreadRandom();
    const s64 before = GetMemoryUsage(GlobalHeapTag().id - 1);
    std::mt19937* other = nullptr;
    s64 during = 0;
    std::thread t([&] {
        other = &GetThreadRandom();
        during = GetMemoryUsage(GlobalHeapTag().id - 1);
    });
    // The join makes the writes to other and during visible here and waits until the worker has
    // destroyed its thread-local objects.
    t.join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &GetThreadRandom());
    EXPECT_GE(during - before, static_cast<s64>(sizeof(std::mt19937)));
    // The worker's generator went with the worker.
    EXPECT_EQ(GetMemoryUsage(GlobalHeapTag().id - 1), before);
}

TEST(MathGaussian, WeightsSumToOneAndStayFinite) {
    // A sigma of zero, below zero or very small would make the plain formula divide by zero or let
    // the outer weights vanish; the results must stay finite all the same.
    struct Case {
        int kernel;
        float sigma;
    } cases[] = {{0, 1.0f}, {3, 1.0f}, {7, 2.0f}, {8, 2.0f}, {15, 0.0f}, {31, 0.05f}, {63, 40.0f}, {5, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << " sigma " << c.sigma);
        LocalScope<4096> scope("gauss");
        const GaussianWeights g = GetBilinearFilterGaussianWeights(scope, c.kernel, c.sigma);
        // One centre tap plus one for each pair of texels: kernels 7 and 8 both give 5, kernel 0
        // gives 1.
        ASSERT_EQ(g.size, static_cast<u32>((c.kernel + 1) / 2 + 1));
        double sum = g.coefficients[0];
        EXPECT_EQ(g.offsets[0], 0.0f);
        for (u32 j = 1; j < g.size; ++j) {
            ASSERT_TRUE(std::isfinite(g.coefficients[j]) && std::isfinite(g.offsets[j]));
            // Tap j blends texels 2j - 1 and 2j, so its offset must lie between them. Its weight
            // counts twice in the sum because it is used on both sides of the centre.
            EXPECT_GE(g.offsets[j], 2.0f * j - 1);
            EXPECT_LE(g.offsets[j], 2.0f * j);
            sum += 2.0 * g.coefficients[j];
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
    }
}

TEST(MathGaussian, PairsMergeIntoOneBilinearTap) {
    LocalScope<4096> scope("gauss");
    const GaussianWeights g = GetBilinearFilterGaussianWeights(scope, 3, 1.0f);
    ASSERT_EQ(g.size, 3u);
    auto gauss = [](int i) { return std::exp(-i * i / 2.0) / std::sqrt(2.0 * M_PI); };
    // The centre weight enters doubled. The total is about 1.399, so the centre gets 0.798 / 1.399
    // = 0.570.
    const double total = 2 * gauss(0) + 2 * (gauss(1) + gauss(2) + gauss(3) + gauss(4));
    EXPECT_NEAR(g.coefficients[0], 2 * gauss(0) / total, 1e-6);
    EXPECT_NEAR(g.coefficients[2], (gauss(3) + gauss(4)) / total, 1e-6);
    // 1 + 0.0540 / 0.2960 is about 1.182; one bilinear read there returns both texels in the ratio
    // of their weights.
    EXPECT_NEAR(g.offsets[1], 1 + gauss(2) / (gauss(1) + gauss(2)), 1e-6);
}

TEST(MathSpring, SpringSettlesOnItsTarget) {
    Spring4 s;
    s.m_target = {1, 2, 3, 0};
    s.m_stiffness = 40.0f;
    s.m_damping = 12.0f;
    // The spring starts at rest, so damping has nothing to act on yet. The position already moves
    // with the new velocity, not the old one.
    s.Update(0.1f);
    // velocity = 0.1 * 40 * target; position = 0.1 * velocity.
    ExpectNear(s.m_velocity, {4, 8, 12, 0});
    ExpectNear(s.m_position, {0.4f, 0.8f, 1.2f, 0});
    // 2000 steps of 1/120 are nearly 17 seconds, enough for the damped motion to die out.
    for (int i = 0; i < 2000; ++i) s.Update(1.0f / 120);
    ExpectNear(s.m_position, s.m_target, 1e-4f);
}

TEST(MathSpring, SmoothedSpringUsesMeanAndTrendOfItsHistory) {
    // The object holds the heap block measured below, and a member-wise copy would leave two
    // owners for it.
    static_assert(!std::is_copy_constructible_v<SmoothedSpring4> && !std::is_copy_assignable_v<SmoothedSpring4>);
    const s64 before = GetMemoryUsage(GlobalHeapTag().id - 1);
    {
        SmoothedSpring4 s(2);
        EXPECT_EQ(GetMemoryUsage(GlobalHeapTag().id - 1) - before, 2 * 16);
        s.m_averageGain = 1.0f;
        s.m_trendGain = 1.0f;
        s.m_target = {4, 0, 0, 0};
        // History [4]: mean 4, trend 0; velocity 4; position 4.
        ExpectNear(s.Update(1.0f), {4, 0, 0, 0});
        // The history stores target minus position, here 10 - 4 = 6. The velocity is 4 + 5 + 1 =
        // 10, and the position 4 + 10 = 14.
        s.m_target = {10, 0, 0, 0};
        // History [4, 6]: mean 5, trend (6 - 4) / 2 = 1; velocity 10; position 14.
        ExpectNear(s.Update(1.0f), {14, 0, 0, 0});
        // Here 14 - 14 = 0 enters, so the trend is (0 - 6) / 2 = -3 and the velocity 10 + 3 - 3 =
        // 10.
        s.m_target = {14, 0, 0, 0};
        // Full: 4 drops out. History [6, 0]: mean 3, trend -3; velocity 10.
        ExpectNear(s.Update(1.0f), {24, 0, 0, 0});
        EXPECT_EQ(s.Count(), 2u);
    }
    EXPECT_EQ(GetMemoryUsage(GlobalHeapTag().id - 1), before);
}

TEST(MathSpring, ZeroCapacityIsAPlainSpring) {
    SmoothedSpring4 smoothed(0);
    Spring4 plain;
    smoothed.m_averageGain = plain.m_stiffness = smoothed.m_stiffness = 5.0f;
    plain.m_damping = smoothed.m_damping = 1.0f;
    plain.m_target = smoothed.m_target = {1, 1, 1, 1};
    for (int i = 0; i < 10; ++i) {
        plain.Update(0.05f);
        // The tolerance is 0: without a history both springs have to arrive at equal values on
        // each step.
        ExpectNear(smoothed.Update(0.05f), plain.m_position, 0.0f);
    }
}

}  // namespace
}  // namespace tavik
