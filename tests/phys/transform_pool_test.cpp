// The interpolated transform pool: sizes, the step and frame sequences of its
// owners, the fast paths and the blend, frozen pools and SanitizeCamera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/phys/interpolated_transform_pool.h"

namespace tavik {
namespace {

// Drives a pool through the order of a running game: SetTransform writes the newest step,
// ClearDirty starts the next by swapping buffers 0 and 1, and Interpolate fills display buffer 2
// for the slots whose dirty bits are set. The weight belongs to the previous step, so 1 shows the
// older pose and 0 the newer one. The PoolSteps tests share a fixture holding one such pair of
// poses; the SanitizeCamera tests feed matrices straight to the function that defines an
// orthonormalised result.
Mat4 Pose(float angle, float x) {
    Mat4 m = Mat4RotationY(angle);
    // Row 3 is the position; y and z are the same in each pose, so a blend moves x alone.
    m.rows[3] = {x, 1.0f, -2.0f, 1.0f};
    return m;
}

void ExpectNear(const Mat4& a, const Mat4& b, float eps = 1e-5f) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a.rows[r][c], b.rows[r][c], eps) << "row " << r << " col " << c;
}

// Exact comparison, for paths that must copy without arithmetic. A NaN element fails here even
// against itself.
void ExpectSame(const Mat4& a, const Mat4& b) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) EXPECT_EQ(a.rows[r][c], b.rows[r][c]) << "row " << r << " col " << c;
}

TEST(InterpolatedTransformPool, RoundsCapacityToWholeDirtyWords) {
    // 65 slots need a second 64-bit dirty word, hence 128; zero must still construct and
    // interpolate.
    const struct {
        u32 requested, capacity;
    } cases[] = {{4, 64}, {64, 64}, {65, 128}, {126, 128}, {10880, 10880}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        LocalScope<1024> scope;
        InterpolatedTransformPool pool(scope, c.requested);
        EXPECT_EQ(pool.m_capacity, c.capacity);
        // Untouched slots show the identity whatever the weight.
        for (double weight : {0.0, 0.5, 1.0}) pool.Interpolate(weight);
        for (u32 i = 0; i < c.capacity; ++i) {
            for (const ArrayPtr<Mat4>& buffer : pool.m_transforms) ExpectSame(buffer[i], Mat4Identity());
            // Stops at the first bad slot, since the largest pool would otherwise report up to 16
            // elements for each of 3 buffers in 10880 slots.
            if (HasFailure()) return;
        }
        for (u32 w = 0; w < c.capacity / 64; ++w) EXPECT_EQ(pool.m_dirty[w], 0u);
    }
}

// A pool with the slots of a dirty-word boundary stepped from pose A (previous)
// to pose B (newest).
class PoolSteps : public ::testing::Test {
protected:
    // The first and last bit of both dirty words.
    static constexpr u32 kSlots[] = {0, 63, 64, 127};
    const Mat4 a = Pose(0.0f, 0.0f);
    const Mat4 b = Pose(1.5707963f, 4.0f);

    void SetUp() override {
        for (u32 s : kSlots) pool.SetTransform(s, a);
        // Makes pose a the previous step. Without the swap, b would overwrite a in the same buffer
        // and there would be nothing to blend.
        pool.ClearDirty(0.0);
        for (u32 s : kSlots) pool.SetTransform(s, b);
    }
    const Mat4& Display(u32 slot) { return pool.m_transforms[2][slot]; }
    // Rows blended then scaled: a y rotation by atan2(1 - w, w) between
    // perpendicular axes, the position on the straight line.
    Mat4 Blend(float w) { return Pose(std::atan2(1.0f - w, w), 4.0f * (1.0f - w)); }

    LocalScope<65536> scope;
    // Declared after the scope it allocates from, so it is destroyed first. The 100 slots round up
    // to 128, giving two dirty words.
    InterpolatedTransformPool pool{scope, 100};
};

TEST_F(PoolSteps, WeightOneShowsThePreviousStepOnce) {
    pool.Interpolate(1.0);
    for (u32 s : kSlots) ExpectSame(Display(s), a);
    ExpectSame(Display(1), Mat4Identity());
    // The fast path took the bits: a later frame of this step leaves the slots.
    pool.Interpolate(0.5);
    for (u32 s : kSlots) ExpectSame(Display(s), a);
}

TEST_F(PoolSteps, WeightZeroOrNotANumberShowsTheNewestStep) {
    for (double weight : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        // The fast path clears the dirty bits, so each weight needs a freshly written pair of
        // steps.
        SetUp();
        pool.Interpolate(weight);
        for (u32 s : kSlots) ExpectSame(Display(s), b);
        for (u32 w = 0; w < 2; ++w) EXPECT_EQ(pool.m_dirty[w], 0u);
    }
}

TEST_F(PoolSteps, BlendRunsInEveryFrameOfTheStep) {
    pool.Interpolate(0.25);
    // At weight 0.25 the newest pose counts 0.75, so x is 4 * 0.75 = 3.
    for (u32 s : kSlots) ExpectNear(Display(s), Blend(0.25f));
    // Spoils one displayed slot: the next call with the same weight can only restore it if
    // blending left its dirty bit set.
    pool.m_transforms[2][63] = Mat4();
    pool.Interpolate(0.25);
    for (u32 s : kSlots) ExpectNear(Display(s), Blend(0.25f));
    pool.Interpolate(0.75);
    for (u32 s : kSlots) ExpectNear(Display(s), Blend(0.75f));
    ExpectSame(Display(1), Mat4Identity());
}

TEST_F(PoolSteps, ResetShowsTheMatrixReOrthonormalised) {
    Mat4 skewed = Pose(0.3f, 2.0f);
    skewed.rows[0] = Vec4Scale(skewed.rows[0], 2.0f);
    skewed.rows[1] = Vec4Add(skewed.rows[1], {0.2f, 0.0f, 0.1f, 0.0f});
    skewed.rows[3].w = 0.5f;
    // A reset writes both step buffers, so slot 64 blends the matrix with itself and only the
    // orthonormalisation changes it, while slot 63 still blends a with b.
    pool.ResetTransform(64, skewed);
    pool.Interpolate(0.5);
    Mat4 expected = skewed;
    ASSERT_TRUE(SanitizeCamera(expected));
    ExpectNear(Display(64), expected);
    ExpectNear(Display(63), Blend(0.5f));
}

TEST_F(PoolSteps, DegenerateBlendShowsTheNewestStep) {
    // Half-way between opposite headings the x and z rows cancel.
    Mat4 turned = Pose(0.0f, 0.0f);
    turned.rows[0] = {-1.0f, 0.0f, 0.0f, 0.0f};
    turned.rows[2] = {0.0f, 0.0f, -1.0f, 0.0f};
    // The reset puts the turned pose in both buffers, so it is the previous step after the swap.
    // At weight 0.5 row 0 becomes 0.5 * (-1) + 0.5 * 1 = 0, which cannot be scaled to unit length.
    pool.ResetTransform(0, turned);
    pool.ClearDirty(1.0);
    pool.SetTransform(0, Pose(0.0f, 2.0f));
    Mat4 broken = b;
    broken.rows[2].y = std::numeric_limits<float>::quiet_NaN();
    pool.SetTransform(63, broken);
    Mat4 far = b;
    far.rows[3].x = std::numeric_limits<float>::infinity();
    pool.SetTransform(64, far);
    pool.Interpolate(0.5);
    ExpectSame(Display(0), Pose(0.0f, 2.0f));
    // NaN never equals itself, so ExpectSame cannot be used for this slot.
    EXPECT_TRUE(std::isnan(Display(63).rows[2].y));
    EXPECT_EQ(Display(64).rows[3].x, std::numeric_limits<float>::infinity());
}

TEST_F(PoolSteps, StepsAlternateBuffersAndForgetDirtyBits) {
    EXPECT_EQ(pool.m_current, 1);
    pool.ClearDirty(1.0);
    // Two swaps lead back to buffer 1, where SetUp left the pool.
    pool.ClearDirty(2.0);
    EXPECT_EQ(pool.m_current, 1);
    for (u32 w = 0; w < 2; ++w) EXPECT_EQ(pool.m_dirty[w], 0u);
    // Not written since: the display keeps what the last interpolation made.
    pool.Interpolate(0.5);
    ExpectSame(Display(0), Mat4Identity());
}

TEST_F(PoolSteps, FrozenPoolStepsAndInterpolatesNothing) {
    pool.m_frozen = true;
    pool.ClearDirty(1.0);
    // The frozen ClearDirty neither swapped the buffers nor dropped the bits: slots 0 and 63 are
    // in word 0, 64 and 127 are bits 0 and 63 of word 1.
    EXPECT_EQ(pool.m_current, 1);
    EXPECT_EQ(pool.m_dirty[0], (u64(1) << 0) | (u64(1) << 63));
    EXPECT_EQ(pool.m_dirty[1], (u64(1) << 0) | (u64(1) << 63));
    for (double weight : {0.0, 0.5, 1.0}) pool.Interpolate(weight);
    for (u32 s : kSlots) ExpectSame(Display(s), Mat4Identity());
    // Writes still land.
    pool.ResetTransform(5, b);
    ExpectSame(pool.m_transforms[0][5], b);
    ExpectSame(pool.m_transforms[1][5], b);
    pool.m_frozen = false;
    // The pose written while frozen shows once the pool is thawed.
    pool.Interpolate(0.0);
    ExpectSame(Display(5), b);
}

TEST_F(PoolSteps, SlotsBeyondCapacityAreSkipped) {
    test::ExpectAssertions asserts;
    // 128 is the first slot past the rounded capacity, not 100. Each call asserts once and leaves
    // the dirty bits as they were.
    pool.SetTransform(128, a);
    pool.ResetTransform(0xFFFFFFFFu, a);
    EXPECT_EQ(asserts.Count(), 2);
    EXPECT_TRUE(asserts.Saw("i<dbg_size"));
    EXPECT_EQ(pool.m_dirty[1], (u64(1) << 0) | (u64(1) << 63));
}

TEST(SanitizeCamera, BuildsARightHandedBasisFromRowZero) {
    Mat4 m = Mat4Identity();
    m.rows[0] = {2.0f, 0.0f, 0.0f, 7.0f};
    m.rows[1] = {1.0f, 1.0f, 0.0f, 3.0f};
    m.rows[2] = {0.0f, 5.0f, 5.0f, 0.0f};
    m.rows[3] = {1.0f, 2.0f, 3.0f, 9.0f};
    ASSERT_TRUE(SanitizeCamera(m));
    // Row 0 is only scaled, (2, 0, 0) to (1, 0, 0); row 1 loses its part along row 0, (1, 1, 0) to
    // (0, 1, 0); row 2 is their cross product (0, 0, 1). The w column becomes 0, 0, 0, 1.
    ExpectNear(m, Mat4({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}));

    const Mat4 pose = Pose(0.7f, 3.0f);
    Mat4 tilted = pose;
    // A lean along row 0 is removed completely, so the untilted pose comes back.
    tilted.rows[1] = Vec4Add(tilted.rows[1], Vec4Scale(tilted.rows[0], 0.3f));
    ASSERT_TRUE(SanitizeCamera(tilted));
    ExpectNear(tilted, pose);
}

TEST(SanitizeCamera, DegenerateRowsLeaveTheMatrix) {
    Mat4 zero = Pose(0.2f, 1.0f);
    zero.rows[1] = {};
    Mat4 parallel = Pose(0.2f, 1.0f);
    // Parallel rows have a zero cross product, so they span no plane to build a basis from.
    parallel.rows[1] = Vec4Scale(parallel.rows[0], -2.0f);
    for (const Mat4& bad : {zero, parallel}) {
        Mat4 m = bad;
        EXPECT_FALSE(SanitizeCamera(m));
        // A failed call must leave its argument untouched, down to the last bit of each value.
        ExpectSame(m, bad);
    }
    // Unlike the degenerate rows, a NaN also raises an assertion, which is collected here.
    test::ExpectAssertions asserts;
    Mat4 nan = Mat4Identity();
    nan.rows[0].x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(SanitizeCamera(nan));
    EXPECT_TRUE(asserts.Saw("!isnan(camera[0][0]) && !isinf(camera[0][0])"));
}

}  // namespace
}  // namespace tavik
