#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "tavik/core/os_window.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_system.h"
#include "thread/support.h"

namespace tavik {
namespace {

class VrSystemTest : public ::testing::Test {
protected:
    ~VrSystemTest() override { g_vrResolutionScale = 1.0f; }

    VrDevice* Create(s32 backEnd, OsWindowParams* window = nullptr) {
        VrSystem* vr = scope.Get().New<VrSystemImpl>(scope, backEnd);
        return vr->CreateDevice(scope, Gpu(), window);
    }
    // The back ends here never touch the GPU interface.
    gx::GpuInterface& Gpu() { return *reinterpret_cast<gx::GpuInterface*>(m_gpuStorage); }

    test::HeapScope scope;
    alignas(16) unsigned char m_gpuStorage[64] = {};
};

TEST_F(VrSystemTest, FakeHeadsetIsASquareEyeAndConfiguresTheWindow) {
    OsWindowParams window;
    window.mode = WindowMode::FullScreen;
    VrDevice* hmd = Create(VrBackEnd::FakeVr, &window);
    ASSERT_NE(hmd, nullptr);
    EXPECT_EQ(hmd->Kind(), VrBackEnd::FakeVr);
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    EXPECT_EQ(w, 1080u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(hmd->GetRenderTargetFlags(), 3u);
    EXPECT_EQ(window.width, 540);
    EXPECT_EQ(window.mode, WindowMode::Window);

    gx::GpuDeviceConfig config;
    const u64 luid = 7;
    config.adapterLuid = &luid;
    config.adapterIndex = 2;
    hmd->GetAdapter(config);
    EXPECT_EQ(config.adapterLuid, nullptr);
    EXPECT_EQ(config.adapterIndex, -1);
    EXPECT_FALSE(hmd->AttachAudio(nullptr));
}

TEST_F(VrSystemTest, ResolutionScaleGrowsTheEyeAndTheWindow) {
    g_vrResolutionScale = 1.5f;
    OsWindowParams window;
    VrDevice* hmd = Create(VrBackEnd::FakeVr, &window);
    ASSERT_NE(hmd, nullptr);
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    EXPECT_EQ(w, 1620u);
    EXPECT_EQ(window.width, 810);
    EXPECT_EQ(window.height, 810);
}

TEST_F(VrSystemTest, WithoutARuntimeNoHeadsetAndNeverTheFakeOne) {
    const struct {
        s32 backEnd;
        std::initializer_list<os::MessageBoxAnswer> answers;
        int boxes;
    } cases[] = {
        {VrBackEnd::Auto, {}, 1},  // headless answer: Cancel
        {VrBackEnd::Auto, {os::MessageBoxAnswer::Retry, os::MessageBoxAnswer::Cancel}, 2},
        {VrBackEnd::OpenVr, {}, 1},
        {VrBackEnd::Oculus, {os::MessageBoxAnswer::Retry}, 2},
    };
    for (const auto& c : cases) {
        const size_t before = test::ShownMessageBoxes().size();
        test::SetMessageBoxAnswers(c.answers);
        EXPECT_EQ(Create(c.backEnd), nullptr) << c.backEnd;
        const std::vector<std::string> boxes = test::ShownMessageBoxes();
        ASSERT_EQ(boxes.size() - before, size_t(c.boxes)) << c.backEnd;
        EXPECT_NE(boxes.back().find("VR headset not detected."), std::string::npos) << boxes.back();
    }
}

TEST_F(VrSystemTest, AnUnknownBackEndIsReported) {
    test::ExpectAssertions expect;
    EXPECT_EQ(Create(VrBackEnd::Count), nullptr);
    EXPECT_EQ(expect.Count(), 2) << "once building the system, once asking it for a device";
}

}  // namespace
}  // namespace tavik
