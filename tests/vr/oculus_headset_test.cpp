// The Oculus back end over the runtime stand-in: creation and its retry
// loop, attachment to real eye targets, the frame (tracking, Touch input,
// views, submission) and the headset's audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fmod/fmod_studio.hpp"
#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/math/mat4.h"
#include "tavik/gx/dma_context.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/vr/vr_frame.h"
#include "thread/support.h"
#include "vr/oculus_device.h"
#include "vr/vr_runtimes.h"

namespace tavik {
namespace {

using Answer = os::MessageBoxAnswer;

// Each eye is larger than the other in one dimension, 16x8 against 12x10, so the common target of
// 16x10 matches neither eye and cannot be confused with one.
ovrStandInHeadset SmallHeadset() {
    ovrStandInHeadset h = ovr_StandIn_DefaultHeadset();
    h.eyeSize[0] = {16, 8};
    h.eyeSize[1] = {12, 10};
    h.desc.Resolution = {640, 360};
    h.desc.DisplayRefreshRate = 72.0f;
    return h;
}

// Creation, attachment and frames run against a scripted runtime. The system and the device both
// live in the m_vr scope, so destroying that scope ends them together, while the textures belong
// to m_device and are released separately. Tests script the runtime first, then call Create() or
// Attached(), then run frames with VrBeginFrame and VrEndFrame.
class OculusHeadset : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        // The headset is scripted before any test calls Create(), because creation asks the
        // runtime whether one is there and what it looks like.
        test::VrRuntimes::Oculus(SmallHeadset());
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        m_vr.reset();  // the headset's chains and views go before the device
        // Tests that stop at Create() never make these textures, so invalid ids are skipped.
        for (TextureId id : {m_targets[0], m_targets[1], m_monitor})
            if (id.IsValid()) m_device->ReleaseTexture(id);
        GxFixture::TearDown();
    }
    // The headset device, null when creation gave up.
    VrDeviceImpl* Create(OsWindowParams* window = nullptr) {
        // The system and the device are made in the same scope, so a test that wants a second
        // attempt from scratch replaces m_vr before it calls this again.
        VrSystemImpl* system = m_vr->Get().New<VrSystemImpl>(m_vr->Get(), VrBackEnd::Oculus);
        m_system = system;
        return static_cast<VrDeviceImpl*>(system->CreateDevice(m_vr->Get(), Gpu(), window));
    }
    // This refers to zeroed storage, not to a constructed GpuInterface. The tests only hand it to
    // CreateDevice; textures, clears and frames go through m_device.
    gx::GpuInterface& Gpu() { return *reinterpret_cast<gx::GpuInterface*>(m_gpuStorage); }
    // Created and attached to two eye targets and the back buffer.
    OculusDeviceImpl& Attached() {
        VrDeviceImpl* hmd = Create();
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns a reference.
        EXPECT_NE(hmd, nullptr);
        u32 w = 0, h = 0;
        // The targets take the size and flags the headset asks for, so this has to follow Create()
        // and come before the textures are made.
        hmd->GetRenderTargetSize(&w, &h);
        const auto format = gx::TextureFormat(m_device->GetCapabilities().displayFormat);
        for (TextureId& id : m_targets)
            id = m_device->CreateTexture(nullptr, {"HMD target"}, hmd->GetRenderTargetFlags(), w, h, 1, 1, format);
        m_monitor = m_device->CreateTexture(nullptr, {"BackBuffer"}, gx::TextureFlags::RenderTarget, kWidth, kHeight,
                                            1, 1, format);
        alignas(16) unsigned char window[8] = {};
        // The cast calls Attach as VrDevice declares it. The same name called with an FMOD system
        // selects the audio output instead.
        static_cast<VrDevice*>(hmd)->Attach(*m_device, *reinterpret_cast<OsWindow*>(window), m_monitor.Value(),
                                            m_targets[0].Value(), m_targets[1].Value(), kWidth, kHeight);
        m_hmd = hmd;
        // Points the device at the fixture's own record, so that what VrBeginFrame writes about
        // the controllers can be read back through m_hands.
        hmd->m_oculus->m_hands = &m_hands;
        return *hmd->m_oculus;
    }
    // The render target view that the device's table now holds for the eye's texture id. The id
    // stays the same from frame to frame while the view behind it changes.
    ID3D11RenderTargetView* PatchedView(u32 eye) { return D11().m_textures[m_targets[eye].Value()].rtv; }
    // The red byte of pixel (x, 0) of a texture of the stand-in.
    static int Red(const ID3D11Resource* texture, u32 x) {
        std::vector<unsigned char> bytes;
        d3d11shim::RegionKind kind{};
        // A failed read or too few bytes gives -1, which matches neither 0 nor 255, so a texture
        // that cannot be read fails either expectation. Pixel x needs x * 4 + 4 bytes.
        if (!d3d11shim::ReadSubresource(texture, 0, 0, &bytes, &kind) || bytes.size() < x * 4 + 4) return -1;
        return bytes[x * 4];
    }

    test::VrRuntimes m_runtimes;
    // Held by pointer so that a test can destroy or replace the scope, and the system and device
    // with it, in the middle of its run.
    std::unique_ptr<test::HeapScope> m_vr = std::make_unique<test::HeapScope>();
    VrSystemImpl* m_system = nullptr;
    VrDeviceImpl* m_hmd = nullptr;
    VrHandsShared m_hands;
    TextureId m_targets[2];
    TextureId m_monitor;
    alignas(16) unsigned char m_gpuStorage[64] = {};
};

TEST_F(OculusHeadset, TheTargetTakesTheLargerEyeAndEachViewportItsOwn) {
    OsWindowParams window;
    window.mode = WindowMode::FullScreen;
    VrDeviceImpl* hmd = Create(&window);
    ASSERT_NE(hmd, nullptr);
    EXPECT_EQ(hmd->Kind(), VrBackEnd::Oculus);
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    // The width comes from the left eye, max(16, 12), and the height from the right eye, max(8,
    // 10).
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 10u);
    VrViewport eyes[2];
    VrGetViewports(*hmd, eyes);
    // The viewports keep each eye's own size inside the shared 16x10 target, so part of the target
    // stays unused for both eyes.
    EXPECT_EQ(eyes[0].width, 16);
    EXPECT_EQ(eyes[0].height, 8);
    EXPECT_EQ(eyes[1].width, 12);
    EXPECT_EQ(eyes[1].height, 10);
    EXPECT_EQ(eyes[1].x + eyes[1].y, 0);
    EXPECT_EQ(hmd->GetRenderTargetFlags(), u32(gx::TextureFlags::MiddlewareGlue));
    // The window takes the display's resolution and keeps its mode.
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 360);
    EXPECT_EQ(window.mode, WindowMode::FullScreen);
    // Creation also sets global state: it publishes the headset's 72 Hz and leaves vsync off.
    EXPECT_EQ(g_hmdRefreshRate, 72.0f);
    EXPECT_FALSE(gx::GetVsyncOption());

    gx::GpuDeviceConfig config;
    // A starting index other than -1 shows that GetAdapter overwrites it. The adapter is then
    // identified by its LUID and no longer by its position in the list.
    config.adapterIndex = 3;
    hmd->GetAdapter(config);
    ASSERT_NE(config.adapterLuid, nullptr);
    EXPECT_EQ(memcmp(config.adapterLuid, SmallHeadset().luid.Reserved, 8), 0);
    EXPECT_EQ(config.adapterIndex, -1);
    // The largest of 2·atan over both eyes' up and down tangents.
    EXPECT_FLOAT_EQ(hmd->GetFov(), 2.0f * std::atan(1.3f));
}

TEST_F(OculusHeadset, ScaledEyesAreTheRuntimesSizeAtThatDensity) {
    // The scale is set before Create(), so it is already in force when the device works out its
    // sizes.
    g_vrResolutionScale = 1.5f;
    VrDeviceImpl* hmd = Create();
    ASSERT_NE(hmd, nullptr);
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    // 16 * 1.5 = 24 and 10 * 1.5 = 15: the larger width and height are still taken from different
    // eyes after scaling.
    EXPECT_EQ(w, 24u);
    EXPECT_EQ(h, 15u);
}

TEST_F(OculusHeadset, RetryOpensANewSessionOnlyWhenThereWasNone) {
    // With no headset, each round's ovr_Create leaves no session, so the retry calls it again and
    // the count is 2. With a headset whose type is None the first session is kept and only the
    // description is checked again, so the count stays at 1.
    const struct {
        bool present;
        ovrHmdType type;
        const char* text;
        int sessions;  // ovr_Create calls over two rounds
    } cases[] = {
        {false, ovrHmd_CV1, "Oculus Rift not detected.", 2},
        {true, ovrHmd_None, "Rift detected, display not enabled.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case compares the number of ovr_Create calls with an exact value, so the counters
        // have to start from zero.
        test::VrRuntimes::Reset();
        ovr_StandIn_SetInstalled(true);
        ovrStandInHeadset headset = SmallHeadset();
        headset.desc.Type = c.type;
        ovr_StandIn_SetHeadset(c.present, headset);
        // One Retry and one Cancel make exactly two rounds, and each round shows its box before
        // the answer is taken.
        test::SetMessageBoxAnswers({Answer::Retry, Answer::Cancel});
        // The list of boxes keeps growing over the cases, so only the difference in size tells how
        // many this case showed.
        const std::vector<std::string> before = test::ShownMessageBoxes();
        EXPECT_EQ(Create(), nullptr);
        const std::vector<std::string> boxes = test::ShownMessageBoxes();
        ASSERT_EQ(boxes.size() - before.size(), 2u);
        EXPECT_NE(boxes.back().find(c.text), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find("Oculus Rift Detection"), std::string::npos) << boxes.back();
        EXPECT_EQ(ovr_StandIn_Counts().create, c.sessions);
        EXPECT_EQ(ovr_StandIn_Counts().liveSessions, 0) << "a failed device is freed at once";
        // A fresh scope drops the system left over from the failed attempt before the next case
        // creates its own.
        m_vr = std::make_unique<test::HeapScope>();
    }
}

TEST_F(OculusHeadset, TheRuntimeStartsOnceAndSaysWhyNot) {
    test::LogCapture log;
    ovr_StandIn_SetInstalled(false);
    {
        // The inner block destroys the system at its end, so the shutdown count read after it
        // includes what the destructor did.
        test::HeapScope scope;
        OculusSystemImpl* system = scope.Get().New<OculusSystemImpl>();
        EXPECT_FALSE(system->Initialized());
    }
    EXPECT_TRUE(log.Has("ovr_Initialize failed: LibOVRRT not found"));
    // A runtime that never started must not be shut down, so the destructor's call depends on a
    // successful start.
    EXPECT_EQ(ovr_StandIn_Counts().shutdown, 0);

    ovr_StandIn_SetInstalled(true);
    {
        test::HeapScope scope;
        OculusSystemImpl* system = scope.Get().New<OculusSystemImpl>();
        EXPECT_TRUE(system->Initialized());
        ovr_StandIn_Log(ovrLogLevel_Error, "runtime complaint");
        ovr_StandIn_Log(ovrLogLevel_Info, "runtime news");
        // Level 7 is none of the runtime's named log levels, and a message with such a level is
        // dropped instead of being logged as an error or as news.
        ovr_StandIn_Log(7, "runtime noise");
    }
    EXPECT_EQ(ovr_StandIn_Counts().shutdown, 1);
    EXPECT_TRUE(log.Has("runtime complaint"));
    EXPECT_TRUE(log.Has("runtime news"));
    EXPECT_FALSE(log.Has("runtime noise"));
}

TEST_F(OculusHeadset, EachFramePatchesTheChainsCurrentView) {
    OculusDeviceImpl& d = Attached();
    // Asserted, because the loop below indexes m_views modulo three for both eyes.
    ASSERT_EQ(d.m_viewCount[0], 3u);
    ASSERT_EQ(d.m_viewCount[1], 3u);
    // Attaching already puts the first view in place, so the targets can be used before the first
    // frame begins.
    EXPECT_EQ(PatchedView(0), d.m_views[0][0]);
    // Four frames on chains of three buffers use views 0, 1, 2 and 0, so the last one checks the
    // wrap. Ending a frame is what moves the chain on.
    for (u32 frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
        EXPECT_EQ(PatchedView(0), d.m_views[0][frame % 3]);
        EXPECT_EQ(PatchedView(1), d.m_views[1][frame % 3]);
        EXPECT_TRUE(VrEndFrame(*m_hmd, *m_device));
    }
    // A buffer the views do not cover skips the frame.
    d.m_viewCount[0] = 1;
    // Four frames have been ended, so the chain's current index is 4 % 3 = 1. With the count cut
    // to 1 the check 1 < 1 fails, and the frame is refused instead of reading past the views.
    test::ExpectAssertions expect;
    EXPECT_FALSE(VrBeginFrame(*m_hmd, *m_device, false));
    EXPECT_TRUE(expect.Saw("i < size()"));
    // Restores the real count, so that the device is destroyed with all three views accounted for.
    d.m_viewCount[0] = 3;
}

TEST_F(OculusHeadset, TheSubmittedLayerCarriesTheRenderedEyesAndTheMirrorShowsTheLeft) {
    Attached();
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // The clears must come between begin and end. VrBeginFrame has pointed the target at the
    // chain's current buffer, so drawing to the target's id lands in the image that VrEndFrame
    // submits.
    m_device->GetImmediateContext()->ClearTexture(m_targets[0], red);
    m_device->GetImmediateContext()->ClearTexture(m_targets[1], green);
    ASSERT_TRUE(VrEndFrame(*m_hmd, *m_device));

    ovrLayerEyeFov layer{};
    ID3D11Texture2D* images[2] = {};
    // Asserted, because the images are only filled in if a layer was submitted.
    ASSERT_TRUE(ovr_StandIn_LastLayer(&layer, images));
    EXPECT_EQ(layer.Header.Type, ovrLayerType_EyeFov);
    EXPECT_EQ(layer.Header.Flags, 1u);
    // The layer carries the right eye's own width of 12, not the shared target's 16.
    EXPECT_EQ(layer.Viewport[1].Size.w, 12);
    EXPECT_EQ(layer.Fov[0].LeftTan, SmallHeadset().desc.DefaultEyeFov[0].LeftTan);
    // Red in the left image and none in the right shows that the two eyes reach the layer in order
    // and are not swapped.
    EXPECT_EQ(Red(images[0], 0), 255);
    EXPECT_EQ(Red(images[1], 0), 0);
    // The test never draws to the monitor itself, so red in it can only have come through the
    // mirror.
    auto* monitor = static_cast<ID3D11Resource*>(m_device->GetNativeTexture(m_monitor));
    EXPECT_EQ(Red(monitor, 0), 255) << "the mirror's left eye, copied to the monitor";
}

TEST_F(OculusHeadset, SubmitResultsDecideTheNextFrames) {
    OculusDeviceImpl& d = Attached();
    // Not visible: the status is still read and the mirror still copied.
    ovr_StandIn_SetSubmitResult(ovrSuccess_NotVisible);
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    // A zeroed status has IsVisible at 0, so the runtime reports the application as hidden by the
    // time the frame ends.
    ovrSessionStatus hidden{};
    ovr_StandIn_SetSessionStatus(hidden);
    const float red[4] = {1, 0, 0, 1};
    m_device->GetImmediateContext()->ClearTexture(m_targets[0], red);
    EXPECT_TRUE(VrEndFrame(*m_hmd, *m_device));
    EXPECT_FALSE(d.m_visible);
    EXPECT_EQ(Red(static_cast<ID3D11Resource*>(m_device->GetNativeTexture(m_monitor)), 0), 255);
    // While hidden, a frame is refused, but the refusal does not last: the status is read again on
    // a later begin, as the next step shows.
    EXPECT_FALSE(VrBeginFrame(*m_hmd, *m_device, false));
    ovrSessionStatus shown{};
    shown.IsVisible = 1;
    shown.ShouldRecenter = 1;
    ovr_StandIn_SetSessionStatus(shown);
    EXPECT_TRUE(VrBeginFrame(*m_hmd, *m_device, false)) << "visible again through the status";

    // Display lost: no status is read, and no frame begins again.
    ovr_StandIn_SetSubmitResult(ovrError_DisplayLost);
    // ShouldRecenter is still set in the scripted status, so reading the status once more would
    // raise this count. An unchanged count shows that the lost display cut the frame's end short.
    const int recentered = ovr_StandIn_Counts().recenter;
    EXPECT_TRUE(VrEndFrame(*m_hmd, *m_device));
    EXPECT_EQ(ovr_StandIn_Counts().recenter, recentered);
    EXPECT_TRUE(d.m_lost);
    // The runtime answers with success again, yet m_lost stays set, so neither of the two attempts
    // begins a frame.
    ovr_StandIn_SetSubmitResult(ovrSuccess);
    for (int frame = 0; frame < 2; ++frame) EXPECT_FALSE(VrBeginFrame(*m_hmd, *m_device, false));
}

TEST_F(OculusHeadset, ViewsAreTheInverseEyePosesWithZNegated) {
    OculusDeviceImpl& d = Attached();
    const float angle = 0.5f;
    ovrTrackingState tracking{};
    // A quaternion holds the sine and cosine of half the angle, so a turn of 0.5 about y is (0,
    // sin 0.25, 0, cos 0.25).
    tracking.HeadPose.ThePose.Orientation = {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)};
    // All three coordinates are nonzero and z is negative, so a missing or extra sign change in
    // any of them would show.
    tracking.HeadPose.ThePose.Position = {0.1f, 1.5f, -0.2f};
    ovr_StandIn_SetTracking(tracking);
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    VrEyeViewData eyes[2];
    VrGetViewData(*m_hmd, 0.1f, 100.0f, eyes);
    for (u32 eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        // VrBeginFrame works this pose out from the head pose and the eye's offset, so the frame
        // has to begin before the views are asked for.
        const ovrVector3f p = d.m_eyeRenderPose[eye].Position;
        const Mat4& view = eyes[eye].eyeTransform;
        // The eye (runtime z negated) sits at the view's origin.
        const TVec4<float> origin = TransformVec4(view, {p.x, p.y, -p.z, 1.0f});
        EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
        EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
        EXPECT_NEAR(origin.z, 0.0f, 1e-5f);
        // The runtime's forward (-z turned by the angle about y), in our
        // frame, looks down the view's +z; up stays up.
        const TVec4<float> forward = TransformVec4(view, {-std::sin(angle), 0.0f, std::cos(angle), 0.0f});
        // For an angle of 0.5 the vector going in is about (-0.479, 0, 0.878). Its w is 0, so only
        // the view's rotation acts on it, while the point above has w = 1 and is moved as well.
        EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
        EXPECT_NEAR(forward.z, 1.0f, 1e-5f);
        const TVec4<float> up = TransformVec4(view, {0.0f, 1.0f, 0.0f, 0.0f});
        EXPECT_NEAR(up.y, 1.0f, 1e-5f);
        // The projection is the runtime's left-handed one, transposed.
        const ovrMatrix4f m = ovrMatrix4f_Projection(d.m_eyeRenderDesc[eye].Fov, 0.1f, 100.0f, 1);
        // Row r of our matrix is column r of the runtime's, so the x members come from its row 0
        // and the w members from its row 3. The values are copied, not recomputed, so they compare
        // exactly.
        for (u32 r = 0; r < 4; ++r) {
            EXPECT_EQ(eyes[eye].projection.rows[r].x, m.M[0][r]);
            EXPECT_EQ(eyes[eye].projection.rows[r].w, m.M[3][r]);
        }
    }
    // The two eyes are apart by the offsets turned with the head.
    const float dx = d.m_eyeRenderPose[1].Position.x - d.m_eyeRenderPose[0].Position.x;
    // The eyes are 0.064 apart along the head's own x axis. Turned by 0.5, that leaves about 0.056
    // along the world's x.
    EXPECT_NEAR(dx, 0.064f * std::cos(angle), 1e-5f);
}

TEST_F(OculusHeadset, TouchInputReachesTheHandsRecord) {
    Attached();
    ovrTrackingState tracking{};
    tracking.HeadPose.ThePose.Orientation.w = 1.0f;
    tracking.HandPoses[0].ThePose = {{0, 0, 0, 1}, {1.0f, 2.0f, 3.0f}};
    // Only hand 0 is marked as tracked. Hand 1 has no flags, which is why rightPresent is expected
    // to be 0 below.
    tracking.HandStatusFlags[0] = ovrStatus_PositionTracked;
    ovr_StandIn_SetTracking(tracking);

    const struct {
        unsigned buttons;
        ovrVector2f left, right;
        // The bits of held that this case sets, without bit 19, which the trigger adds to each
        // case. The left stick pushed past its threshold gives the same bits as the direction
        // buttons, and the right stick has four of its own.
        std::initializer_list<u32> bits;
    } cases[] = {
        {ovrButton_A | ovrButton_Enter, {}, {}, {4, 14}},
        {ovrButton_Up | ovrButton_Left, {}, {}, {25, 28}},
        {ovrButton_Down | ovrButton_Right, {}, {}, {26, 27}},
        {0, {0.8f, -0.8f}, {}, {26, 27}},
        {0, {}, {-0.8f, 0.8f}, {29, 32}},
        {0, {}, {0.8f, -0.8f}, {30, 31}},
    };
    for (const auto& c : cases) {
        ovrInputState input{};
        input.Buttons = c.buttons;
        input.Thumbstick[0] = c.left;
        input.Thumbstick[1] = c.right;
        input.IndexTrigger[0] = 0.95f;
        ovr_StandIn_SetInput(true, input);
        // Counting from here checks that one begun frame writes the record exactly once.
        const u32 writes = m_hands.WriteCount();
        ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
        EXPECT_EQ(m_hands.WriteCount(), writes + 1);
        FutexLock lock(m_hands.GetLock());
        const VrHandsState& s = m_hands.State();
        std::vector<u32> held;
        // The scan goes past 32, the highest bit in the table, so that an unexpected bit just
        // above it is caught too.
        for (u32 bit = 0; bit < 40; ++bit)
            if (s.held.Test(bit)) held.push_back(bit);
        std::vector<u32> expected(c.bits);
        expected.push_back(19);  // the left index trigger past 0.9
        // held is collected in ascending order, while 19 was appended last. The second case, for
        // example, has to become 19, 25, 28.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(held, expected);
        EXPECT_EQ(s.model, VrHandsState::kOculus);
        EXPECT_STREQ(s.modelName, "Oculus");
        // Triggers are stretched from 0..1 to -1..1: 0.95 * 2 - 1 = 0.9, and the untouched right
        // trigger reads -1 instead of 0.
        EXPECT_FLOAT_EQ(s.axes[4], 0.9f);
        EXPECT_FLOAT_EQ(s.axes[5], -1.0f);
        EXPECT_FLOAT_EQ(s.axes[0], c.left.x);
        EXPECT_FLOAT_EQ(s.axes[3], c.right.y);
        // S·H·S: x and z of the hand's position change sign; no right hand.
        EXPECT_EQ(s.leftPresent, 1);
        EXPECT_EQ(s.rightPresent, 0);
        EXPECT_FLOAT_EQ(s.leftPose[12], -1.0f);
        EXPECT_FLOAT_EQ(s.leftPose[13], 2.0f);
        EXPECT_FLOAT_EQ(s.leftPose[14], -3.0f);
    }
    // Edges against the last read: A released, B pressed.
    ovrInputState input{};
    input.Buttons = ovrButton_A;
    ovr_StandIn_SetInput(true, input);
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    input.Buttons = ovrButton_B;
    ovr_StandIn_SetInput(true, input);
    {
        // The block ends the lock before the next VrBeginFrame, which writes the same record.
        FutexLock lock(m_hands.GetLock());
        // Both edge sets are emptied, so the edges checked below can only come from the next frame
        // and not from A going down in the last one.
        m_hands.State().pressed = m_hands.State().released = {};
    }
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    FutexLock lock(m_hands.GetLock());
    // A is bit 4 and B is bit 5. Going from A alone to B alone presses 5 and releases 4 in the
    // same frame.
    EXPECT_TRUE(m_hands.State().pressed.Test(5));
    EXPECT_FALSE(m_hands.State().pressed.Test(4));
    EXPECT_TRUE(m_hands.State().released.Test(4));
}

TEST_F(OculusHeadset, NoControllersAndNoTrackedHandsWriteNothing) {
    Attached();
    ovr_StandIn_SetInput(false, {});
    const u32 writes = m_hands.WriteCount();
    // The frame itself still begins; only the hands record is left alone, so its write count tells
    // whether there was anything new.
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    EXPECT_EQ(m_hands.WriteCount(), writes);
}

TEST_F(OculusHeadset, AudioGoesToTheDriverOfTheHeadsetsGuid) {
    VrDeviceImpl* hmd = Create();
    ASSERT_NE(hmd, nullptr);
    FMOD::Studio::System* studio = nullptr;
    ASSERT_EQ(FMOD::Studio::System::create(&studio), FMOD_OK);
    FMOD::System* core = nullptr;
    ASSERT_EQ(studio->getLowLevelSystem(&core), FMOD_OK);
    const GUID headset{0x1234, 5, 6, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Set after the device was created, so the GUID is asked for when the audio is attached.
    ovr_StandIn_SetAudioGuid(headset);
    // Drivers that differ from the headset's GUID in one part each.
    FMOD_STANDIN_DRIVER drivers[5] = {};
    for (int i = 0; i < 5; ++i) {
        snprintf(drivers[i].name, sizeof(drivers[i].name), "Driver %d", i);
        // Each driver starts as an exact match. The four lines after the loop spoil one part each
        // in drivers 0 to 3, which leaves 4 as the only full match.
        drivers[i].guid = {headset.Data1, headset.Data2, headset.Data3, {1, 2, 3, 4, 5, 6, 7, 8}};
        drivers[i].rate = 48000;
    }
    drivers[0].guid.Data1 = 9;
    drivers[1].guid.Data2 = 9;
    drivers[2].guid.Data3 = 9;
    // Only the last of the eight bytes differs, so a comparison that stops early would wrongly
    // accept driver 3.
    drivers[3].guid.Data4[7] = 9;
    FMOD_StandIn_SetDrivers(drivers, 5);
    int driver = -1;
    // The audio needs only a created device; no eye targets have been attached here.
    EXPECT_TRUE(hmd->Attach(core));
    EXPECT_EQ(core->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 4);

    FMOD_StandIn_SetDrivers(drivers, 4);
    // Driver 1 is not the default 0, so a failed search that fell back to the default would be
    // noticed.
    EXPECT_EQ(core->setDriver(1), FMOD_OK);
    EXPECT_FALSE(hmd->Attach(core));
    EXPECT_EQ(core->getDriver(&driver), FMOD_OK);
    EXPECT_EQ(driver, 1) << "no match leaves the output as it was";
    FMOD_StandIn_SetDrivers(nullptr, 0);
    EXPECT_EQ(studio->release(), FMOD_OK);
}

TEST_F(OculusHeadset, DestructionReleasesEveryRuntimeObject) {
    Attached();
    // Attaching makes one swap chain for each eye and a single mirror texture.
    EXPECT_EQ(ovr_StandIn_Counts().liveChains, 2);
    EXPECT_EQ(ovr_StandIn_Counts().liveMirrors, 1);
    // This destroys the system as well as the device, which is why the runtime has been shut down
    // by the last check. TearDown's own reset then finds nothing left to do.
    m_vr.reset();
    EXPECT_EQ(ovr_StandIn_Counts().liveChains, 0);
    EXPECT_EQ(ovr_StandIn_Counts().liveMirrors, 0);
    EXPECT_EQ(ovr_StandIn_Counts().liveSessions, 0);
    EXPECT_EQ(ovr_StandIn_Counts().shutdown, 1);
}

}  // namespace
}  // namespace tavik
