// The fake headset's frame: its eye rectangles and view data, and the eye
// images it shows on the monitor at the end of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_frame.h"
#include "tavik/vr/vr_system.h"

namespace tavik {
namespace {

namespace TF = gx::TextureFlags;

TEST(FakeHeadsetView, EyesSitEitherSideOfTheHeadUnderA110DegreeProjection) {
    // The fake device is declared before the scope, so it is destroyed after the VrDeviceImpl that
    // holds its address.
    FakeVrDevice fake(nullptr);
    fake.m_width = 200;
    fake.m_height = 100;
    LocalScope<1024> scope("fake headset");
    VrDeviceImpl& hmd = *scope.Get().New<VrDeviceImpl>(VrBackEnd::FakeVr, &fake);
    VrEyeViewData eyes[2];
    VrGetViewData(hmd, 2.0f, 10.0f, eyes);
    // 1.9198622 radians is 110 degrees. The tangent of half of it is about 1.428, which gives a y
    // scale of about 0.700 and an x scale of about 0.350.
    const float t = std::tan(1.9198622f * 0.5f);
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Mat4& p = eyes[i].projection;
        // The x scale is the y scale times height over width, here 100/200, so the vertical angle
        // is the fixed one and the aspect ratio only touches x.
        EXPECT_FLOAT_EQ(p.rows[0].x, (1.0f / t) * 0.5f);
        EXPECT_FLOAT_EQ(p.rows[1].y, 1.0f / t);
        // With near 2 and far 10, depth is (1.25 z - 2.5) / z, because w takes z through
        // rows[2].w. That maps z = 2 to 0 and z = 10 to 1.
        EXPECT_FLOAT_EQ(p.rows[2].z, 10.0f / 8.0f);
        EXPECT_FLOAT_EQ(p.rows[2].w, 1.0f);
        EXPECT_FLOAT_EQ(p.rows[3].z, -20.0f / 8.0f);
        EXPECT_FLOAT_EQ(p.rows[3].w, 0.0f);
        EXPECT_FLOAT_EQ(p.rows[0].y + p.rows[1].x + p.rows[2].x + p.rows[3].x, 0.0f);
        // The view is the inverse of the eye's offset from the head.
        const Mat4& v = eyes[i].eyeTransform;
        // The left eye sits at x = -0.03 from the head, so its view moves the world by +0.03. The
        // right eye mirrors it.
        EXPECT_NEAR(v.rows[3].x, i == 0 ? 0.03f : -0.03f, 1e-6f);
        EXPECT_FLOAT_EQ(v.rows[0].x, 1.0f);
        EXPECT_FLOAT_EQ(v.rows[3].w, 1.0f);
    }
    // The projection's 110 degrees are not what the device reports.
    EXPECT_FLOAT_EQ(hmd.GetFov(), 1.7453293f);
    // It passes for the headset the game's Vive pictures are drawn for.
    EXPECT_STREQ(hmd.Vendor(), "HTC");

    VrViewport viewports[2];
    VrGetViewports(hmd, viewports);
    // Both eyes report the same rectangle at the origin, since each eye has a texture of its own
    // rather than half of a shared one.
    for (const VrViewport& vp : viewports) {
        EXPECT_EQ(vp.x, 0);
        EXPECT_EQ(vp.y, 0);
        EXPECT_EQ(vp.width, 200);
        EXPECT_EQ(vp.height, 100);
    }
}

// Show() does the whole round: it fills the eyes, attaches them with a monitor texture, runs one
// frame and reads the monitor back. Textures made through Texture() are listed in m_textures and
// released before the base fixture is torn down.
class FakeHeadsetFrame : public test::GxFixture {
protected:
    static constexpr u32 kEye = 8;

    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        // A failure here ends SetUp before m_device is used. TearDown still runs, but m_textures
        // is empty then, so its loop never touches the null device.
        ASSERT_NE(m_device, nullptr);
        m_ctx = m_device->GetImmediateContext();
    }
    void TearDown() override {
        for (TextureId id : m_textures) m_device->ReleaseTexture(id);
        GxFixture::TearDown();
    }
    TextureId Texture(u32 w, u32 h, u32 flags = TF::RenderTarget | TF::GpuRead) {
        const TextureId id = m_device->CreateTexture(nullptr, {"t"}, flags, w, h, 1, 1, gx::TextureFormat::RGBA8);
        EXPECT_TRUE(id.IsValid());
        m_textures.push_back(id);
        return id;
    }
    void Fill(TextureId id, float r, float g) {
        const float rgba[4] = {r, g, 0.0f, 1.0f};
        m_ctx->ClearTexture(id, rgba);
    }
    // The red and green bytes of the monitor's row 0, one pair per texel.
    std::vector<std::pair<int, int>> MonitorRow(TextureId monitor, u32 width) {
        // The monitor is created without CpuRead, so its texels are copied to a texture of the
        // same size that can be mapped.
        const TextureId readable = Texture(width, kEye, TF::CpuRead);
        m_ctx->Copy(ResourceId(readable), ResourceId(monitor));
        gx::ResourceLock lock;
        void* data = nullptr;
        u32 w = 0, h = 0, pitch = 0;
        m_ctx->Map(lock, readable, &data, &w, &h, &pitch);
        std::vector<std::pair<int, int>> row;
        // An empty row makes the size assertion in the tests fail before any texel is indexed.
        if (!data) return row;
        const auto* p = static_cast<const unsigned char*>(data);
        // Each channel becomes 1 above 127 and 0 otherwise, so the pairs hold flags, not byte
        // values. Row 0 starts at the mapped address, so the pitch is not needed.
        for (u32 x = 0; x < w; ++x) row.push_back({p[x * 4] > 127, p[x * 4 + 1] > 127});
        m_ctx->Unmap(lock, readable);
        return row;
    }
    // Attaches the eyes to a monitor of width and ends a frame.
    std::vector<std::pair<int, int>> Show(u32 monitorWidth) {
        FakeVrDevice fake(nullptr);
        fake.m_width = fake.m_height = kEye;
        LocalScope<1024> scope("fake headset");
        VrDeviceImpl& hmd = *scope.Get().New<VrDeviceImpl>(VrBackEnd::FakeVr, &fake);
        const TextureId left = Texture(kEye, kEye), right = Texture(kEye, kEye), monitor = Texture(monitorWidth, kEye);
        Fill(left, 1.0f, 0.0f);
        Fill(right, 0.0f, 1.0f);
        Fill(monitor, 0.0f, 0.0f);
        // The left eye's right half is black, so its halves tell apart.
        const TextureId black = Texture(kEye / 2, kEye);
        Fill(black, 0.0f, 0.0f);
        // Texels 0 to 3 of the left eye stay red and 4 to 7 turn black.
        m_ctx->Copy(ResourceId(left), gx::CopyPoint{kEye / 2, 0, 0}, ResourceId(black), nullptr);
        alignas(16) unsigned char window[8] = {};
        static_cast<VrDevice&>(hmd).Attach(*m_device, *reinterpret_cast<OsWindow*>(window), monitor.Value(), left.Value(), right.Value(),
                   int(monitorWidth), int(kEye));
        // The monitor was cleared to black above, so any colour read from it afterwards was put
        // there by this frame.
        EXPECT_TRUE(VrBeginFrame(hmd, *m_device, false));
        EXPECT_TRUE(VrEndFrame(hmd, *m_device));
        return MonitorRow(monitor, monitorWidth);
    }

    gx::GpuDevice* m_device = nullptr;
    gx::GpuContext* m_ctx = nullptr;
    std::vector<TextureId> m_textures;
};

TEST_F(FakeHeadsetFrame, AHalfWidthMonitorShowsTheLeftHalfOfTheLeftEye) {
    const auto row = Show(kEye / 2);
    ASSERT_EQ(row.size(), kEye / 2);
    // Squeezing the whole eye into four texels would leave black ones at the right end; all four
    // are red only if the eye is cropped.
    for (const auto& [red, green] : row) {
        EXPECT_EQ(red, 1);
        EXPECT_EQ(green, 0);
    }
}

TEST_F(FakeHeadsetFrame, AMonitorTwiceAsWideShowsBothEyesSideBySide) {
    const auto row = Show(kEye * 2);
    ASSERT_EQ(row.size(), kEye * 2);
    // The 16 texels read red for 0 to 3, black for 4 to 7 and green for 8 to 15, so each eye is
    // shown at its full width and the left one comes first.
    for (u32 x = 0; x < kEye * 2; ++x) {
        EXPECT_EQ(row[x].first, x < kEye / 2 ? 1 : 0) << x;
        EXPECT_EQ(row[x].second, x < kEye ? 0 : 1) << x;
    }
}

}  // namespace
}  // namespace tavik
