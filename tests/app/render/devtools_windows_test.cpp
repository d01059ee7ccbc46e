// The pipeline's developer windows on a headless GUI over a real pipeline:
// the settings window's panels edit the pipeline in place and copy the
// ambient-occlusion settings; the 3D view picks the ground and feeds the
// camera's drag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_system.h"
#include "post_stage_fixture.h"
#include "render/aofx.h"
#include "render/atmosphere.h"
#include "render/game_render_pipe.h"
#include "render/game_render_pipe_windows.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/core/keys.h"
#include "tavik/lua/luawriter.h"

namespace tavik::test {
namespace {

namespace TF = gx::TextureFlags;

// Builds a pipe in its own scope, gives the GUI's clipboard to Capture, and drives the settings
// window one frame at a time. Press and Enter act on a widget through its id, so the tests do not
// depend on the layout. Everything drawn is also logged as text, which Frame returns, while real
// clipboard copies stay in m_captured. The globals the windows write to are put back in TearDown.
class DevtoolsPipeTest : public PostStageFixture {
protected:
    static constexpr u32 kBackW = 64, kBackH = 32;

    void SetUp() override {
        PostStageFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here before the device is used.
        ASSERT_FALSE(HasFatalFailure());
        m_backBuffer = m_device->CreateTexture(nullptr, {"BackBuffer"}, TF::RenderTarget | TF::GpuRead, kBackW,
                                               kBackH, 1, 1, gx::TextureFormat::RGBA8);
        m_cb = m_device->CreateConstantBuffer({"cb"}, nullptr, 512, gx::UsageFlags::GpuRead | 0x40);
        m_pipeScope = std::make_unique<LocalScope<4096>>("devtools pipe");
        Scope& scope = m_pipeScope->Get();
        const TextureId targets[1] = {m_backBuffer};
        m_pipe = scope.New<GameRenderPipe>(scope, "Primary", *m_device, m_config, nullptr,
                                           ArrayView<const TextureId>(targets, 1u), nullptr, m_cb, 1u, 1u);
        // This is a number and not an address: the pool slot plus one, so that slot 0 does not
        // give a null pointer.
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        m_pipe->m_shaderPack = gx::ShaderPackAsset(&m_storage);
        m_pipe->Init(scope);
        m_pipe->m_window->SetOpen(true);
        // GetIO works on the current context, so the context is chosen before the clipboard hooks
        // are set.
        ImGui::SetCurrentContext(&m_gui.Context());
        ImGui::GetIO().SetClipboardTextFn = &Capture;
        // ImGui passes this pointer back as the first argument of Capture, which casts it to the
        // fixture.
        ImGui::GetIO().ClipboardUserData = this;
    }
    void TearDown() override {
        // SetUp may have stopped half way, hence the checks. The pipe gives up its GPU resources
        // while both the device and its scope are alive; the scope goes next, and the texture and
        // buffer the pipe was given go last.
        if (m_pipe) m_pipe->ReleaseGpuResources(*m_device);
        m_pipe = nullptr;
        if (m_device) NextFrame(m_device);
        m_pipeScope.reset();
        if (m_backBuffer.IsValid()) m_device->ReleaseTexture(m_backBuffer);
        if (m_cb.IsValid()) m_device->ReleaseConstantBuffer(m_cb);
        // The atmosphere, sun angle, pick, drag and camera are process-wide, so a value left here
        // would leak into the next test.
        g_atmosphere = kDefaultAtmosphere;
        g_sunAngle = 0.0f;
        g_viewPick.Clear();
        float x, y;
        // Taking empties the accumulator; the values themselves are dropped.
        g_freeCameraMouse.Take(x, y);
        g_publishedCamera.Set(Mat4(), 0.0f);
        PostStageFixture::TearDown();
    }
    // Copies and logged frames alike.
    static void Capture(void* user, const char* text) { static_cast<DevtoolsPipeTest*>(user)->m_captured.push_back(text); }

    // One frame of the settings window; the text it showed.
    std::string Frame() {
        std::string text;
        m_gui.Frame([&] {
            // The window's end hands the logged text to the clipboard.
            const size_t before = m_captured.size();
            // Logging starts before the window is drawn so that all its text is caught. A copy
            // made by a button lands in m_captured ahead of the log, so popping the last entry
            // removes the log and leaves the copy. With no clipboard function set, nothing is
            // captured and the result is empty.
            ImGui::LogToClipboard();
            m_pipe->DrawDevWindow();
            ImGui::LogFinish();
            if (m_captured.size() > before) {
                text = m_captured.back();
                m_captured.pop_back();
            }
        });
        return text;
    }
    // The first frame handles the activation; the second shows the window after it, for instance
    // the contents of a header that was just opened.
    std::string Press(ImGuiID id) {
        m_gui.Activate(id);
        Frame();
        return Frame();
    }
    // Types text into the slider with that id: its text field, as Ctrl +
    // click opens it.
    void Enter(ImGuiID id, const char* text) {
        m_gui.Activate(id);
        // Set after Activate and before the frame that handles it: this flag makes the slider open
        // as a text field instead of being grabbed.
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        Frame();
        m_gui.Type(text);
        Frame();
        Frame();
        // Leaves the text field, so that the next Activate does not meet a widget that is still
        // active.
        m_gui.Frame([] { ImGui::ClearActiveID(); });
    }
    ImGuiID Header(const char* header) { return m_gui.Id("GameRenderPipe", {header}); }
    ImGuiID Item(const char* header, const char* label) { return m_gui.Id("GameRenderPipe", {header, label}); }
    // The layers repeat the same labels, so the layer's index sits between the header and the
    // label in the id path.
    ImGuiID BloomItem(int layer, const char* label) {
        return ImGuiHeadless::Under(ImGuiHeadless::Under(Header("Bloom"), layer), label);
    }

    RenderConfig m_config;
    TextureId m_backBuffer;
    ConstantBufferId m_cb;
    // The pipe's shader pack handle points here, so this has to outlive the pipe.
    AssetStorage m_storage;
    std::unique_ptr<LocalScope<4096>> m_pipeScope;
    // Lives in m_pipeScope's memory; TearDown nulls it before that scope is reset.
    GameRenderPipe* m_pipe = nullptr;
    ImGuiHeadless m_gui{1280, 2000};
    std::vector<std::string> m_captured;  // the copies
};

TEST_F(DevtoolsPipeTest, BloomCostAndTheWidthSliders) {
    // A reference into the pipe, so the checks below read what the sliders wrote.
    BloomConfig& bloom = m_pipe->m_bloom;
    bloom = BloomConfig();
    bloom.layerFull.repeats = 2;
    bloom.layerFull.widthCutoff = 9;
    Frame();
    const std::string text = Press(Header("Bloom"));
    EXPECT_NE(text.find("Cost: 8.000000"), std::string::npos) << text;
    for (const char* label : {"Layer 1", "Layer 2", "Layer 3"}) EXPECT_NE(text.find(label), std::string::npos);

    Enter(BloomItem(0, "Width 95%"), "9");
    // In a normal distribution 95% lies within two standard deviations and 68% within one, so
    // typing 9 stores 9 / 2 = 4.5.
    EXPECT_EQ(bloom.layerFull.width68Percent, 4.5f);
    Enter(BloomItem(1, "Width 99.7%"), "9");
    // 99.7% is three standard deviations, so 9 is stored as a third, about 3. The product is
    // written with the same float constant because the comparison is exact.
    EXPECT_EQ(bloom.layerHalf.width68Percent, 9.0f * 0.33333334f);
    // The first layer keeps its value, which shows that the equal labels of two layers reach
    // different sliders.
    EXPECT_EQ(bloom.layerFull.width68Percent, 4.5f);
    Enter(BloomItem(2, "Width 68%"), "2");
    EXPECT_EQ(bloom.layerQuarter.width68Percent, 2.0f);
}

TEST_F(DevtoolsPipeTest, LowQualityShadowsStillEditTheNormalSplitTypeAndDistance) {
    m_pipe->m_window->m_lowQualitySettings = true;
    // A copy by value, to show later that the distance slider left the low-quality set alone.
    const CascadeSettings lowBefore = m_pipe->m_cascadesLowQuality;
    Frame();
    Press(Header("Cascaded shadows"));
    Enter(Item("Cascaded shadows", "Exponent Near"), "7");
    EXPECT_EQ(m_pipe->m_cascadesLowQuality.exponentNear, 7.0f);
    // The exponent goes to the low-quality set while the normal one stays at its default. The
    // distance below does the opposite.
    EXPECT_EQ(m_pipe->m_cascades.exponentNear, CascadeSettings::Normal().exponentNear);
    Enter(Item("Cascaded shadows", "Max shadow distance"), "1234");
    EXPECT_EQ(m_pipe->m_cascades.maxDistance, 1234.0f);
    EXPECT_EQ(m_pipe->m_cascadesLowQuality.maxDistance, lowBefore.maxDistance);

    // The normal set's split type chooses the sliders.
    m_pipe->m_cascades.splitType = CascadeSettings::Linear;
    EXPECT_EQ(Frame().find("Exponent Near"), std::string::npos) << "no sliders for the linear split";
}

TEST_F(DevtoolsPipeTest, SunDirectionStaysUnitLength) {
    Frame();
    Press(Header("Atmosphere"));
    float* dir = g_atmosphere.sunDirection;
    // Starting from zero makes the typed component the whole direction: (0, 0.5, 0) has length 0.5
    // and is scaled to (0, 1, 0).
    dir[0] = 0.0f, dir[1] = 0.0f, dir[2] = 0.0f;
    Enter(Item("Atmosphere", "y"), "0.5");
    EXPECT_EQ(dir[0], 0.0f);
    EXPECT_EQ(dir[1], 1.0f);
    EXPECT_EQ(dir[2], 0.0f);

    // Without this the typed x would join the old y as (1, 1, 0), and both would come out near
    // 0.707.
    dir[1] = 0.0f;
    Enter(Item("Atmosphere", "x"), "1");
    EXPECT_EQ(dir[0], 1.0f);
    EXPECT_EQ(dir[1], 0.0f);
    EXPECT_EQ(dir[2], 0.0f);

    // Now all three components are zero and there is no length to divide by.
    Enter(Item("Atmosphere", "x"), "0");
    EXPECT_EQ(dir[0], 1.0f) << "no direction at all keeps the previous one";

    // The angle is shown in degrees and kept in radians.
    g_sunAngle = 0.5f;
    Enter(Item("Atmosphere", "Sun Angle"), "90");
    // 90 * pi / 180 = 1.5707964, with a small tolerance for the conversion.
    EXPECT_NEAR(g_sunAngle, 1.5707964f, 1e-6f);
}

TEST_F(DevtoolsPipeTest, TheAmbientOcclusionCopyByButtonAndByCtrlC) {
    ASSERT_NE(m_pipe->m_aofx, nullptr);
    // A changed value makes the copied text differ from that of the defaults. Index 1 is the layer
    // the window calls Layer[2].
    m_pipe->m_aofx->m_layers[1].intensity = 0.25f;
    LuaWriter expected;
    // The expected text comes from the writer itself, so this test covers when a copy is made and
    // what it holds, not the Lua format.
    WriteAofxLua(*m_pipe->m_aofx, expected);

    Frame();
    const std::string text = Press(Header("AOFX"));
    EXPECT_NE(text.find("Layer[2]"), std::string::npos) << text;
    // Opening the panel copies nothing, and Frame has already taken its logged text out again.
    EXPECT_TRUE(m_captured.empty());
    Press(Item("AOFX", "Copy to clipboard"));
    ASSERT_EQ(m_captured.size(), 1u);
    EXPECT_EQ(m_captured[0], expected.Text());

    // Ctrl + C copies in the frame the key goes down only.
    m_gui.Renderer().InputLayer().Key(Key::LeftControl, InputAction::Press);
    // Control gets a frame of its own, so it is already held when C goes down.
    Frame();
    m_gui.Renderer().InputLayer().Key('C', InputAction::Press);
    Frame();
    ASSERT_EQ(m_captured.size(), 2u);
    EXPECT_EQ(m_captured[1], expected.Text());
    Frame();
    Frame();
    EXPECT_EQ(m_captured.size(), 2u) << "held: no more copies";
    // Both keys are released before the last part, which is about the button alone.
    m_gui.Renderer().InputLayer().Key('C', InputAction::Release);
    m_gui.Renderer().InputLayer().Key(Key::LeftControl, InputAction::Release);
    Frame();

    // Without a clipboard the text goes nowhere.
    ImGui::GetIO().SetClipboardTextFn = nullptr;
    Press(Item("AOFX", "Copy to clipboard"));
    EXPECT_EQ(m_captured.size(), 2u);
}

// ---- The 3D view ---------------------------------------------------------------

class DevtoolsViewTest : public DevtoolsPipeTest {
protected:
    // One frame of the view window as the framework draws it; the image's
    // rectangle.
    void ViewFrame() {
        m_gui.Frame([&] {
            // A fixed place and size keep the image's rectangle the same from frame to frame, so
            // mouse positions worked out from one frame hold in the next.
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
            ImGui::Begin("3D View", nullptr, 8);
            ImGui::SetWindowFocus();
            m_pipe->m_viewWindow->Draw();
            // These calls describe the last item submitted, so they must directly follow Draw,
            // before End.
            m_imageMin = ImGui::GetItemRectMin();
            m_imageMax = ImGui::GetItemRectMax();
            ImGui::End();
        });
    }
    // The fraction is cut off. Positions that differ by whole pixels keep their difference, which
    // the drag test relies on.
    void MouseAt(float x, float y) { m_gui.MouseAt(int(x), int(y)); }
    struct Drag {
        float x = 0.0f, y = 0.0f;
    };
    // Each call empties the accumulator, so a result holds the movement since the call before.
    static Drag TakeDrag() {
        Drag d;
        g_freeCameraMouse.Take(d.x, d.y);
        return d;
    }

    ImVec2 m_imageMin, m_imageMax;
};

TEST_F(DevtoolsViewTest, AClickPicksTheGroundUnderTheMouse) {
    // Ten units up, looking straight down.
    const Mat4 camera({1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 10, 0, 1});
    g_publishedCamera.Set(camera, 60.0f);
    // The first frame serves to learn where the image lies; the mouse can be placed only after it.
    ViewFrame();
    ASSERT_GT(m_imageMax.x - m_imageMin.x, 100.0f);
    const float cx = std::round((m_imageMin.x + m_imageMax.x) * 0.5f);
    const float cy = std::round((m_imageMin.y + m_imageMax.y) * 0.5f);
    MouseAt(cx, cy);
    ViewFrame();
    m_gui.MouseButton(true);
    ViewFrame();
    // The press alone picks nothing, since it may still turn into a drag; the pick comes with the
    // release.
    EXPECT_FALSE(g_viewPick.Get().valid);
    m_gui.MouseButton(false);
    ViewFrame();
    const ViewPick::Value pick = g_viewPick.Get();
    ASSERT_TRUE(pick.valid);
    // Within a pixel of the point below the camera, on the ground.
    EXPECT_NEAR(pick.point.x, 0.0f, 0.1f);
    EXPECT_NEAR(pick.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(pick.point.z, 0.0f, 0.1f);
    EXPECT_EQ(pick.point.w, 1.0f);
    EXPECT_EQ(TakeDrag().x, 0.0f);

    // The pick stays until the mouse is over the image again.
    MouseAt(m_imageMax.x + 50.0f, cy);
    ViewFrame();
    EXPECT_TRUE(g_viewPick.Get().valid);
    MouseAt(cx, cy);
    ViewFrame();
    EXPECT_FALSE(g_viewPick.Get().valid);
}

TEST_F(DevtoolsViewTest, ADragSumsToItsFinalOffsetAndPicksNothing) {
    g_publishedCamera.Set(Mat4({1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 10, 0, 1}), 60.0f);
    ViewFrame();
    const float x0 = m_imageMin.x + 40.0f, y0 = m_imageMin.y + 40.0f;
    MouseAt(x0, y0);
    ViewFrame();
    m_gui.MouseButton(true);
    ViewFrame();
    EXPECT_TRUE(m_pipe->m_viewWindow->m_mouseCaptured);
    Drag d = TakeDrag();
    EXPECT_EQ(d.x, 0.0f) << "the click frame adds nothing";
    EXPECT_EQ(d.y, 0.0f);

    // Twenty pixels are well past ImGui's default drag threshold, so the held button now counts as
    // a drag.
    MouseAt(x0 + 20.0f, y0);
    ViewFrame();
    EXPECT_TRUE(m_pipe->m_viewWindow->m_dragging);
    MouseAt(x0 + 30.0f, y0 - 15.0f);
    ViewFrame();
    d = TakeDrag();
    // The 20 pixels moved before the drag was recognised are included: 20, then 10 more, make 30.
    EXPECT_EQ(d.x, 30.0f);
    EXPECT_EQ(d.y, -15.0f);
    MouseAt(x0 + 25.0f, y0 - 5.0f);
    ViewFrame();
    m_gui.MouseButton(false);
    ViewFrame();
    d = TakeDrag();
    // From (30, -15) to (25, -5) the change is (-5, 10). The release frame, with the mouse at
    // rest, adds nothing.
    EXPECT_EQ(d.x, -5.0f) << "only the change since the last take";
    EXPECT_EQ(d.y, 10.0f);
    EXPECT_FALSE(g_viewPick.Get().valid) << "a drag picks nothing";
    EXPECT_FALSE(m_pipe->m_viewWindow->m_mouseCaptured);
    // The capture has ended with the release frame; the drag flag is checked after one more frame.
    ViewFrame();
    EXPECT_FALSE(m_pipe->m_viewWindow->m_dragging);
}

TEST(ViewGroundPick, ARayAlongTheGroundStoresThePointOneUnitBehind) {
    // On the ground looking along +z: the centre ray never meets it.
    const Mat4 camera = Mat4Identity();
    TVec4<float> p;
    // Arguments 0.5, 0.5 are the middle of the image. The call succeeds although the ray runs
    // parallel to the ground, and the point has z = 0.01 - 1 = -0.99.
    ASSERT_TRUE(ViewGroundPick(camera, 60.0f, 2.0f, 0.5f, 0.5f, p));
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_NEAR(p.z, 0.01f - 1.0f, 1e-4f);
    EXPECT_EQ(p.w, 1.0f);
    // Nothing published yet: no point.
    EXPECT_FALSE(ViewGroundPick(Mat4(), 0.0f, 2.0f, 0.5f, 0.5f, p));
}

TEST(ViewDragAccumulator, AddsFromSeveralThreadsAndTakesEverything) {
    float x, y;
    // Empties what earlier tests may have left in the global accumulator.
    g_freeCameraMouse.Take(x, y);
    std::thread a([] {
        for (int i = 0; i < 1000; ++i) g_freeCameraMouse.Add(0.5f, -1.0f);
    });
    std::thread b([] {
        for (int i = 0; i < 1000; ++i) g_freeCameraMouse.Add(0.5f, -1.0f);
    });
    // Both threads must be finished before the take, or late additions would be missing from it.
    a.join();
    b.join();
    g_freeCameraMouse.Take(x, y);
    // 2000 additions of 0.5 make 1000. These values and all their partial sums are exact in a
    // float, so the order does not matter and a single lost addition would show.
    EXPECT_EQ(x, 1000.0f);
    EXPECT_EQ(y, -2000.0f);
    g_freeCameraMouse.Take(x, y);
    EXPECT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace tavik::test
