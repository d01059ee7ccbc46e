// The per-view camera record: its defaults, its position and the headset
// conversion with the fake headset (110 degrees, eyes at -0.03 and +0.03).
#include <gtest/gtest.h>

#include <cstring>

#include "records/camera_data.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/vr/vr_frame.h"
#include "tavik/vr/vr_system.h"

namespace tavik {
namespace {

// Fetches the fake headset's two eye transforms and projections once per test and uses them as the
// expected results of CameraData::ConvertToHmd. The tests feed it a default record, one placed in
// the world, one with per-eye views, one already converted and one of unknown kind. Matrices that
// must match exactly are compared byte for byte, so even 0.0 against -0.0 counts as a difference;
// values that went through arithmetic get a tolerance.
bool SameMat(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every matrix of the record.
bool SameMatrices(const CameraData& a, const CameraData& b) {
    // The kind is left out on purpose: the unknown-kind test expects it to change while the
    // matrices stay.
    bool same = SameMat(a.world, b.world) && SameMat(a.headView, b.headView);
    for (u32 e = 0; e < 2; ++e)
        same = same && SameMat(a.view[e], b.view[e]) && SameMat(a.projection[e], b.projection[e]) &&
               SameMat(a.previousView[e], b.previousView[e]) &&
               SameMat(a.previousProjection[e], b.previousProjection[e]);
    return same;
}

class FrameCameraData : public ::testing::Test {
protected:
    FrameCameraData() : m_hmd(*m_scope.Get().New<VrDeviceImpl>(VrBackEnd::FakeVr, &m_fake)) {
        VrEyeViewData eyes[2];
        VrGetViewData(m_hmd, 2.0f, 1.0f, eyes);  // a default record's far and near
        for (u32 e = 0; e < 2; ++e) {
            m_eyeViews[e] = eyes[e].eyeTransform;
            m_eyeProjections[e] = eyes[e].projection;
        }
    }
    // Declared before m_scope, so it is built first and outlives the device, which holds its
    // address from the constructor.
    FakeVrDevice m_fake{nullptr};
    // Devices are destroyed only by their scope.
    LocalScope<1024> m_scope{"camera test"};
    VrDeviceImpl& m_hmd;
    Mat4 m_eyeViews[2], m_eyeProjections[2];
};

TEST_F(FrameCameraData, ADefaultRecordSitsAtTheOriginAndShowsEveryViewport) {
    const CameraData c{};
    const TVec4<float> p = c.GetPosition();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
    EXPECT_EQ(c.viewMask, 0xFF);
    EXPECT_EQ(c.viewMode, 0x7FFFFFFF);
}

TEST_F(FrameCameraData, ADefaultRecordBecomesTheFakeEyes) {
    CameraData c;
    c.ConvertToHmd(m_hmd);
    EXPECT_EQ(c.kind, CameraData::kHeadset);
    EXPECT_TRUE(SameMat(c.headView, Mat4Identity()));
    for (u32 e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        EXPECT_TRUE(SameMat(c.view[e], m_eyeViews[e]));
        EXPECT_TRUE(SameMat(c.projection[e], m_eyeProjections[e]));
        EXPECT_TRUE(SameMat(c.previousProjection[e], c.projection[e]));
    }
    // Far handed over as near: the far plane maps to depth 0.
    const TVec4<float> farPoint = TransformVec4(c.projection[0], {0.0f, 0.0f, c.farZ, 1.0f});
    EXPECT_NEAR(farPoint.z / farPoint.w, 0.0f, 1e-6f);
    // A view matrix holds the inverse of the eye's placement, so the eye at -0.03 shows up as
    // +0.03 here.
    EXPECT_NEAR(c.view[0].rows[3].x, 0.03f, 1e-6f);
    EXPECT_NEAR(c.view[1].rows[3].x, -0.03f, 1e-6f);
}

TEST_F(FrameCameraData, TheHeadViewKeepsThePositionBetweenTheEyes) {
    CameraData c;
    // Only index 0 is filled in; the conversion has to derive both eyes from it.
    c.view[0] = InverseRigid(Mat4Translation(TVec3<float>{5.0f, 1.0f, -2.0f}));
    c.previousView[0] = InverseRigid(Mat4Translation(TVec3<float>{4.0f, 1.0f, -2.0f}));
    c.ConvertToHmd(m_hmd);
    const TVec4<float> p = c.GetPosition();
    // The left eye ends up at 4.97, so a position of 5 shows that it is not read from the
    // converted view[0].
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, -2.0f);
    // Each eye is the head view, then the eye offset.
    EXPECT_NEAR(InverseRigid(c.view[0]).rows[3].x, 5.0f - 0.03f, 1e-5f);
    // The previous right eye comes from previousView[0]: 4 + 0.03 = 4.03.
    EXPECT_NEAR(InverseRigid(c.previousView[1]).rows[3].x, 4.0f + 0.03f, 1e-5f);
}

TEST_F(FrameCameraData, PerEyeViewsGetTheirOffsetsAndKeepTheHeadView) {
    CameraData c;
    c.kind = CameraData::kPerEye;
    // With identity as input, each converted view must equal the bare eye transform.
    c.view[1] = Mat4Identity();
    c.previousView[1] = Mat4Identity();
    const Mat4 head = c.headView;
    c.ConvertToHmd(m_hmd);
    EXPECT_EQ(c.kind, CameraData::kHeadset);
    EXPECT_TRUE(SameMat(c.headView, head));
    EXPECT_TRUE(SameMat(c.view[1], m_eyeViews[1]));
    EXPECT_TRUE(SameMat(c.previousView[0], m_eyeViews[0]));
}

TEST_F(FrameCameraData, ConvertingTwiceOrAnUnknownKindChangesNoMatrix) {
    CameraData c;
    c.ConvertToHmd(m_hmd);
    CameraData before = c;
    // Offsets must not pile up: applying them again would take view[0]'s x from 0.03 to 0.06.
    c.ConvertToHmd(m_hmd);
    EXPECT_TRUE(SameMatrices(c, before));

    CameraData odd;
    odd.kind = 7;
    before = odd;
    {
        test::ExpectAssertions expect;
        odd.ConvertToHmd(m_hmd);
        EXPECT_TRUE(expect.Saw("false"));
    }
    // Even after the assertion the record is marked as converted, so converting it again leaves
    // its matrices alone.
    EXPECT_EQ(odd.kind, CameraData::kHeadset);
    EXPECT_TRUE(SameMatrices(odd, before));
}

}  // namespace
}  // namespace tavik
