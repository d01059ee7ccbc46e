// The ImGui renderer and the developer tools over a headless window and the
// Direct3D 11 shim.
#include <imgui.h>

#include "gx_fixture.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/dma_context.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {
namespace {

internal::ThreadId Worker(s32 index, s32 poolSize) {
    internal::ThreadId t{};
    t.index = index;
    t.mask = 1u << index;
    t.poolSize = poolSize;
    t.poolMask = (1u << poolSize) - 1;
    return t;
}

class ImGuiTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    ImGuiRenderer* MakeRenderer(u32 workers = 3) {
        return GetScope().New<ImGuiRenderer>(GetScope(), *m_window, *m_device, TaskSection::FromMask(workers), false);
    }
    // One frame on worker 0 with the dev tools drawn.
    void Frame(ImGuiRenderer& r, ImGuiDevToolsImpl* tools = nullptr) {
        internal::ThreadId w0 = Worker(0, 2);
        ASSERT_TRUE(r.BeginFrame(w0, 1.0f / 60));
        if (tools) tools->Draw(1.0f / 60, *m_device);
        r.Render(w0, *m_device->GetImmediateContext(), TextureId());
        r.EndFrame(w0);
    }
};

TEST_F(ImGuiTest, OnlyTheFirstWorkerOfTheSectionOpensFrames) {
    ImGuiRenderer* r = MakeRenderer(0b110);
    internal::ThreadId w0 = Worker(0, 3), w1 = Worker(1, 3), w2 = Worker(2, 3);
    EXPECT_FALSE(r->BeginFrame(w0, 0.016f));  // not in the section
    EXPECT_FALSE(r->BeginFrame(w2, 0.016f));
    ASSERT_TRUE(r->BeginFrame(w1, 0.016f));
    r->EndFrame(w2);  // not its frame
    EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
    r->EndFrame(w1);
    ASSERT_TRUE(r->BeginFrame(w1, 0.0f));  // a zero step is still a frame
    r->EndFrame(w1);
}

TEST_F(ImGuiTest, TheFontTextureComesWithTheAssetsAndGoesWithTheRenderer) {
    ImGuiRenderer* r = MakeRenderer();
    EXPECT_FALSE(r->FontTexture().IsValid());
    r->LoadAssets(Assets(), *m_device);
    EXPECT_TRUE(r->FontTexture().IsValid());
    EXPECT_EQ(m_device->NumLiveIds(), 1u);
    GetScope().Delete(r);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ImGuiTest, WindowInputReachesTheNextFrame) {
    ImGuiRenderer* r = MakeRenderer();
    BufferedInputLayer& layer = r->InputLayer();
    layer.MousePos(20, 30, false);
    layer.Key(Key::Escape, InputAction::Press);
    layer.Char('q', InputAction::Press);
    Frame(*r);
    ImGui::SetCurrentContext(r->Context());
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.MousePos.x, 20.0f);
    EXPECT_EQ(io.MousePos.y, 30.0f);
    EXPECT_TRUE(io.KeysDown[Key::Escape]);
    EXPECT_TRUE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Escape)));
    layer.Key(Key::Escape, InputAction::Release);
    Frame(*r);
    EXPECT_FALSE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Escape)));
}

TEST_F(ImGuiTest, TheMenusQuitItemRequestsTheQuit) {
    auto* tools = GetScope().New<ImGuiDevToolsImpl>(GetScope());
    ImGuiRenderer* r = MakeRenderer();
    tools->Initialize(*r);
    BufferedInputLayer& layer = r->InputLayer();
    // Click "File" in the menu bar, then "Quit" below it.
    const int clicks[][2] = {{15, 8}, {20, 31}};
    for (const auto& at : clicks) {
        layer.MousePos(at[0], at[1], false);
        Frame(*r, tools);
        layer.MouseButton(MouseInput::Left, InputAction::Press);
        Frame(*r, tools);
        layer.MouseButton(MouseInput::Left, InputAction::Release);
        Frame(*r, tools);
    }
    EXPECT_TRUE(tools->QuitRequested());
    EXPECT_GT(r->LastFrameTriangles(), 0u);
}

TEST(ImGuiDeveloperWindow, WindowsAreListedWhileTheyLive) {
    struct Repeating : ImGuiDeveloperWindow {
        Repeating() : ImGuiDeveloperWindow("repeating") {}
        const char* GetCategory(int level) const override { return level < 2 ? (level ? "Sub" : "Top") : "Sub"; }
    };
    std::vector<std::string> names;
    auto list = [&] {
        names.clear();
        ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) { names.push_back(w.GetName()); });
    };
    {
        ImGuiDeveloperWindow a("a");
        Repeating b;
        ImGuiDeveloperWindow c("c");
        list();
        EXPECT_EQ(names, (std::vector<std::string>{"a", "repeating", "c"}));
        EXPECT_EQ(a.GetMenuDepth(), 1);
        EXPECT_EQ(b.GetMenuDepth(), 2);
        EXPECT_FALSE(a.IsOpen());
        { ImGuiDeveloperWindow d("d"); }
        list();
        EXPECT_EQ(names.size(), 3u);
    }
    list();
    EXPECT_TRUE(names.empty());
}

TEST_F(ImGuiTest, ToolsAndRendererReportTheirLives) {
    EndScope();
    test::ServiceJournal journal;
    SetUp();
    GetScope().New<ImGuiDevToolsImpl>(GetScope());
    MakeRenderer();
    EndScope();
    EXPECT_EQ(journal.Lines(),
              (std::vector<std::string>{"+GpuInterface", "+GpuDevice", "+ImGuiDevTools", "+ImGuiRenderer",
                                        "-ImGuiRenderer", "-ImGuiDevTools", "-GpuDevice", "-GpuInterface"}));
}

}  // namespace
}  // namespace tavik
