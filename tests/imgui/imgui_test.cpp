// The ImGui renderer over a headless window and the Direct3D 11 shim: the
// frame protocol of its users, the modes, the input it hands to ImGui and
// its "imgui.ini" section.
#include <imgui.h>
#include <imgui_internal.h>

#include <barrier>
#include <cmath>
#include <thread>
#include <vector>

#include "sample_stream_formats.h"
#include "d3d11/d3d11.h"
#include "lua_support.h"
#include "support/harness.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/core/log.h"
#include "tavik/imgui/imgui_builtin_windows.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_lua_types.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/web/session_logger.h"
#include "tavik/web/websocket_endpoint.h"
#include "tavik/core/thread/futex.h"

namespace tavik {
namespace {

// Builds a thread id by hand, so that one real thread can play any worker. Worker(2, 4) has mask
// 4, the bit of index 2, and poolMask 15, the low four bits. Index and pool size must stay below
// 32, since a shift by the full width of the type is undefined.
internal::ThreadId Worker(s32 index, s32 poolSize) {
    internal::ThreadId t{};
    t.index = index;
    t.mask = 1u << index;
    t.poolSize = poolSize;
    t.poolMask = (1u << poolSize) - 1;
    return t;
}

class ImGuiTest : public test::SampleFormatsFixture {
protected:
    void TearDown() override {
        // Done before the base class tears down, while m_device is still there to take the slot
        // back. A slot of -1 means that the test acquired no pack.
        if (m_packSlot >= 0) m_device->GetShaderPackPool().Release(m_packSlot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }
    // The sample "pipeline.fxp" as the renderer's shader pack.
    void UsePipeline(ImGuiRenderer& r) {
        m_packSlot = AcquireSamplePack("pipeline.fxp");
        // A fatal assertion leaves only this function, not the test that called it, so the caller
        // goes on without a shader pack.
        ASSERT_GE(m_packSlot, 0);
        // The slot is stored plus one in the pointer field, so that slot 0 becomes 1 and does not
        // look like a null pointer.
        m_packStorage.m_data = reinterpret_cast<void*>(uintptr_t(m_packSlot + 1));
        r.SetShaderPack(gx::ShaderPackAsset(&m_packStorage));
    }
    s32 m_packSlot = -1;
    // Handed to the renderer's asset by address, so it is a member of the fixture and not a local
    // of UsePipeline.
    AssetStorage m_packStorage;

    // workers is a bit mask of the workers that use the renderer: 1 is worker 0 alone, 0x3 workers
    // 0 and 1, 0xF workers 0 to 3. The scope owns the result. A test that wants it gone earlier
    // deletes it through the scope, not with delete.
    ImGuiRenderer* MakeRenderer(u32 workers = 1) {
        ImGuiRenderer* r =
            GetScope().New<ImGuiRenderer>(GetScope(), *m_window, *m_device, TaskSection::FromMask(workers), false);
        // Tests read and write no "imgui.ini" unless they ask for one.
        r->SetSettingsFile(nullptr, nullptr);
        // Empties the list whatever construction left in it, so each test starts with no window
        // listed as open.
        r->OpenWindows().Clear();
        return r;
    }
    // Game frames on worker 0 until one opens an ImGui frame; draw() inside it.
    template <class F>
    bool Frame(ImGuiRenderer& r, F&& draw) {
        internal::ThreadId w0 = Worker(0, 1);
        // With one user every third BeginFrame opens a frame, so three tries are enough from any
        // starting point. After an open in game frame 3, the next call runs 4 and 5 closed and
        // opens in 6. False means that none opened, as in mode Off.
        for (int i = 0; i < 3; ++i) {
            if (r.BeginFrame(w0, 1.0f / 60)) {
                draw();
                r.EndFrame(w0);
                return true;
            }
            // Reached only in game frames without an ImGui frame. The one that opens returns right
            // after EndFrame.
            r.Render(w0);
        }
        return false;
    }
    bool Frame(ImGuiRenderer& r) {
        return Frame(r, [] {});
    }
    static void Press(ImGuiRenderer& r, int key) {
        r.InputLayer().Key(key, InputAction::Press);
    }
    static void Release(ImGuiRenderer& r, int key) {
        r.InputLayer().Key(key, InputAction::Release);
    }
};

TEST_F(ImGuiTest, OneUserOpensAFrameAtEveryThirdBeginFrame) {
    ImGuiRenderer* r = MakeRenderer();
    internal::ThreadId w0 = Worker(0, 1);
    for (u32 n = 1; n <= 9; ++n) {
        const bool open = r->BeginFrame(w0, 1.0f / 60);
        EXPECT_EQ(open, n % 3 == 0) << n;
        // The current renderer is set only between a successful BeginFrame and its EndFrame.
        EXPECT_EQ(ImGuiRenderer::Current(), open ? r : nullptr) << n;
        if (!open) continue;
        // Counts game frames, not ImGui frames, so it reads 3, 6 and 9 at the three opens.
        EXPECT_EQ(r->WorkingFrame(), n);
        r->EndFrame(w0);
        EXPECT_EQ(ImGuiRenderer::Current(), nullptr);
    }
}

TEST_F(ImGuiTest, FourUsersJoinOneFrameAndTheLastEndCloses) {
    ImGuiRenderer* r = MakeRenderer(0xF);
    ASSERT_EQ(r->NumUsers(), 4u);
    internal::ThreadId w[4] = {Worker(0, 4), Worker(1, 4), Worker(2, 4), Worker(3, 4)};
    for (int frame = 1; frame <= 6; ++frame) {
        // All four users must get the same answer within one game frame. A user told false while
        // the others draw would leave the count of ends short of the count of begins.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r->BeginFrame(w[i], 0.016f), frame % 3 == 0);
        if (frame % 3 != 0) continue;
        EXPECT_EQ(r->Begun(), 4u);
        // Taken after the four begins and compared after the four ends: joining or leaving must
        // not start another ImGui frame.
        const int before = ImGui::GetFrameCount();
        for (int i = 0; i < 4; ++i) {
            // GImGui follows the current context, so the renderer's own is chosen before its state
            // is read.
            ImGui::SetCurrentContext(r->Context());
            EXPECT_EQ(GImGui->WithinFrameScope, true) << "ended before the last user, " << i;
            r->EndFrame(w[i]);
        }
        EXPECT_EQ(r->Ended(), 4u);
        EXPECT_FALSE(GImGui->WithinFrameScope);
        EXPECT_EQ(ImGui::GetFrameCount(), before);
    }
}

TEST_F(ImGuiTest, FourUsersOnFourThreadsShareTheFrames) {
    ImGuiRenderer* r = MakeRenderer(0xF);
    constexpr int kFrames = 30;
    // One place for each user thread. The count must match the number of threads, or
    // arrive_and_wait would block for good or let a game frame go before everyone is done.
    std::barrier step(4);
    // Atomic, because four threads add to it. It is read only after they have been joined.
    std::atomic<int> opened{0};
    auto user = [&](int index) {
        internal::ThreadId id = Worker(index, 4);
        for (int frame = 1; frame <= kFrames; ++frame) {
            if (r->BeginFrame(id, 0.016f)) {
                ++opened;
                r->EndFrame(id);
            }
            // All users begin and end within one game frame.
            step.arrive_and_wait();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(user, i);
    for (std::thread& t : threads) t.join();
    // 30 game frames contain 10 ImGui frames, and each of the four users counts every one: 40.
    EXPECT_EQ(opened.load(), 4 * kFrames / 3);
    // The counter moves once for each game frame and not once for each user, or it would read 120
    // here.
    EXPECT_EQ(r->WorkingFrame(), u32(kFrames));
    ImGui::SetCurrentContext(r->Context());
    EXPECT_EQ(ImGui::GetFrameCount(), kFrames / 3);
}

TEST_F(ImGuiTest, AWorkerOutsideTheUsersIsTurnedAway) {
    // The mask admits workers 0 and 1. The outsider below is worker 5 of 8.
    ImGuiRenderer* r = MakeRenderer(0x3);
    internal::ThreadId outsider = Worker(5, 8);
    test::ExpectAssertions asserts;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(r->BeginFrame(outsider, 0.016f));
    r->EndFrame(outsider);
    // Three calls of BeginFrame and one of EndFrame, each reported once.
    EXPECT_EQ(asserts.Count(), 4);
    EXPECT_TRUE(asserts.Saw("m_users.IsCurrent()"));
    // Both counters stay untouched, so a stray worker cannot complete or hold up a frame of the
    // real users.
    EXPECT_EQ(r->Begun(), 0u);
    EXPECT_EQ(r->Ended(), 0u);
}

TEST_F(ImGuiTest, OffNeverBeginsAFrame) {
    ImGuiRenderer* r = MakeRenderer();
    r->SetMode(ImGuiRenderer::Off);
    // Each call makes three BeginFrame attempts, so two calls cover six game frames, in which an
    // active mode would open two ImGui frames.
    EXPECT_FALSE(Frame(*r));
    EXPECT_FALSE(Frame(*r));
    ImGui::SetCurrentContext(r->Context());
    EXPECT_EQ(ImGui::GetFrameCount(), 0);
    EXPECT_FALSE(ImGuiRenderer::InputFlag());
}

TEST_F(ImGuiTest, TheToggleKeySwitchesBetweenTheClosedAndTheOpenMode) {
    ImGuiRenderer* r = MakeRenderer();
    EXPECT_EQ(r->GetMode(), ImGuiRenderer::Minimal);
    // Only the moment of pressing switches the mode. The first press goes from Minimal to Full,
    // the second entry shows that holding the key changes nothing, and a new press after a release
    // goes back.
    const ImGuiRenderer::Mode expected[] = {ImGuiRenderer::Full, ImGuiRenderer::Full, ImGuiRenderer::Minimal};
    // Pressed, held, released and pressed again.
    Press(*r, ImGuiRenderer::kToggleKey);
    ASSERT_TRUE(Frame(*r));
    EXPECT_EQ(r->GetMode(), expected[0]);
    ASSERT_TRUE(Frame(*r));
    EXPECT_EQ(r->GetMode(), expected[1]);
    Release(*r, ImGuiRenderer::kToggleKey);
    // Gives the release a frame of its own, so that the press after it counts as a new one and not
    // as the key still being held.
    Frame(*r);
    Press(*r, ImGuiRenderer::kToggleKey);
    Frame(*r);
    EXPECT_EQ(r->GetMode(), expected[2]);

    // Hidden: the closed mode is Off, and the key still brings the tools.
    Release(*r, ImGuiRenderer::kToggleKey);
    Frame(*r);
    r->SetClosedMode(ImGuiRenderer::Off);
    // SetClosedMode names the mode that the key falls back to, SetMode the one in force now. Both
    // are needed for the tools to start out hidden.
    r->SetMode(ImGuiRenderer::Off);
    EXPECT_FALSE(Frame(*r));
    Press(*r, ImGuiRenderer::kToggleKey);
    // The key is read even though mode Off opens no ImGui frame, and the switch takes effect soon
    // enough for a frame to open within the same three game frames.
    EXPECT_TRUE(Frame(*r));
    EXPECT_EQ(r->GetMode(), ImGuiRenderer::Full);
}

TEST_F(ImGuiTest, TheToggleKeyIsIgnoredWhileATextFieldHoldsTheKeyboard) {
    ImGuiRenderer* r = MakeRenderer();
    r->SetMode(ImGuiRenderer::Full);
    char text[32] = "";
    auto field = [&] {
        ImGui::Begin("Edit");
        // Asked for in every frame. ImGui acts on a focus request in a later frame, which is why
        // the field is drawn several times before the capture is checked.
        ImGui::SetKeyboardFocusHere();
        ImGui::InputText("name", text, sizeof text);
        ImGui::End();
    };
    for (int i = 0; i < 3; ++i) Frame(*r, field);
    // The input layer is read under its lock.
    r->InputLayer().Lock();
    const bool captured = r->InputLayer().CaptureKeyboard();
    r->InputLayer().Unlock();
    // The premise: if the field did not hold the keyboard, the toggle would be allowed and the
    // rest would test nothing.
    ASSERT_TRUE(captured);
    Press(*r, ImGuiRenderer::kToggleKey);
    Frame(*r, field);
    EXPECT_EQ(r->GetMode(), ImGuiRenderer::Full);
}

TEST_F(ImGuiTest, AtMostSixteenCharactersReachImGuiAFrame) {
    ImGuiRenderer* r = MakeRenderer();
    // Queues 'a' to 't', four more than one frame passes on.
    for (char c = 'a'; c < 'a' + 20; ++c) r->InputLayer().Char(c, InputAction::Press);
    ImVector<ImWchar> seen;
    // The queue is read by NewFrame.
    internal::ThreadId w0 = Worker(0, 1);
    r->BeginFrame(w0, 0.016f);
    r->BeginFrame(w0, 0.016f);
    ASSERT_TRUE(r->BeginFrame(w0, 0.016f));
    ImGui::SetCurrentContext(r->Context());
    // Copied while the frame is open, because ImGui empties this queue in EndFrame.
    seen = ImGui::GetIO().InputQueueCharacters;
    r->EndFrame(w0);
    ASSERT_EQ(seen.Size, 16);
    // The sixteenth letter counted from 'a', so the first characters were kept, and in their
    // order.
    EXPECT_EQ(seen[15], ImWchar('p'));
    r->InputLayer().Lock();
    // The queue is empty although four characters did not reach ImGui: 'q' to 't' are dropped, not
    // held over for the next frame.
    EXPECT_EQ(r->InputLayer().Input().characterCount, 0u);
    r->InputLayer().Unlock();
}

TEST_F(ImGuiTest, TheMinimalGuiSetsTheSharedFlagAtTheNextFrame) {
    ImGuiRenderer* r = MakeRenderer();
    // The announcement is made under the renderer's lock in one frame and shows as the flag in the
    // next. The second frame announces nothing, so the third sees the flag cleared again.
    Frame(*r, [&] {
        r->Lock();
        r->MinimalGuiIsOpen();
        r->Unlock();
    });
    Frame(*r, [] { EXPECT_TRUE(ImGuiRenderer::InputFlag()); });
    Frame(*r, [] { EXPECT_FALSE(ImGuiRenderer::InputFlag()); });
    // Minimal without a minimal GUI: no cursor of either kind.
    r->InputLayer().Lock();
    EXPECT_FALSE(r->InputLayer().ShowSystemCursor());
    r->InputLayer().Unlock();
}

TEST_F(ImGuiTest, TheFontTextureComesWithTheAssetsAndGoesWithTheRenderer) {
    ImGuiRenderer* r = MakeRenderer();
    EXPECT_FALSE(r->FontTexture().IsValid());
    r->LoadAssets(Assets(), *m_device);
    ASSERT_TRUE(r->FontTexture().IsValid());
    EXPECT_EQ(m_device->NumLiveIds(), 4u);  // with the two geometry buffers and the constants
    ImGui::SetCurrentContext(r->Context());
    // ImGui carries its texture id as an opaque pointer-sized value. The renderer packs a number
    // into it, which is unpacked here for the comparison.
    const u64 ref = u64(uintptr_t(ImGui::GetIO().Fonts->TexID));
    // View 14 and kind 1, with the texture's own id in front. Kind 1 is the alpha kind of the
    // options table further down.
    EXPECT_EQ(ref, ImGuiTextureRef::Make(u16(r->FontTexture().Value()), 14, 1));
    // Destroyed through its scope in the middle of the test, so that the live ids can be counted
    // before the fixture takes down the rest.
    GetScope().Delete(r);
    EXPECT_EQ(m_device->NumLiveIds(), 0u);
}

TEST_F(ImGuiTest, TheFontSlotsHoldTheirFacesAndIcons) {
    ImGuiRenderer* r = MakeRenderer();
    const struct {
        int slot;
        const char* face;
        float size;
        bool icons;
    } cases[] = {{ImGuiFont::Roboto16, "Roboto", 16, true},   {ImGuiFont::Cousine16, "Cousine", 16, false},
                 {ImGuiFont::Digital16, "Digital", 16, false}, {ImGuiFont::Pirulen14, "Pirulen", 14, true},
                 {ImGuiFont::Pirulen28, "Pirulen", 28, true}};
    Frame(*r, [&] {
        EXPECT_EQ(ImGuiFont::Get(ImGuiFont::Default), nullptr);  // ImGui's first font
        for (const auto& c : cases) {
            ImFont* font = ImGuiFont::Get(c.slot);
            ASSERT_NE(font, nullptr) << c.slot;
            EXPECT_STREQ(font->ConfigData[0].Name, c.face);
            EXPECT_EQ(font->FontSize, c.size);
            // FindGlyphNoFallback returns null for a missing glyph, where FindGlyph would give the
            // replacement glyph and make every font seem to have icons.
            EXPECT_EQ(font->FindGlyphNoFallback(0xF120) != nullptr, c.icons) << c.face;
            EXPECT_EQ(ImGuiFontSlot(c.slot), font) << "the widgets' lookup agrees";
        }
        test::ExpectAssertions asserts;
        // COUNT is one past the last slot. It must be reported and answered with null, not used as
        // an index.
        EXPECT_EQ(ImGuiFont::Get(ImGuiFont::COUNT), nullptr);
        EXPECT_TRUE(asserts.Saw("t>=0 && t <ImGuiFont::COUNT"));
    });
    ImGui::SetCurrentContext(r->Context());
    // ImGui uses the first font of the atlas when none is set as default, so the order in which
    // the fonts are added decides the look of plain text.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], ImGuiFontSlot(ImGuiFont::Pirulen14));
}

TEST_F(ImGuiTest, TheThemeSetsItsSlotsAndLeavesTheRest) {
    ImGuiRenderer* r = MakeRenderer();
    ImGui::SetCurrentContext(r->Context());
    const ImGuiStyle& style = ImGui::GetStyle();
    // A default-constructed style holds the library's own colours. Comparing with it, not with
    // fixed numbers, keeps the last two cases valid when the library changes its palette.
    const ImGuiStyle library;
    const struct {
        ImGuiCol slot;
        ImVec4 rgba;
    } cases[] = {{ImGuiCol_Text, {0.90f, 0.90f, 0.90f, 1.0f}},     {ImGuiCol_ChildBg, {1.0f, 1.0f, 1.0f, 0.0f}},
                 {ImGuiCol_FrameBg, {0.32f, 0.33f, 0.38f, 0.54f}},  {ImGuiCol_ButtonActive, {0.06f, 0.53f, 0.98f, 1.0f}},
                 {ImGuiCol_PlotLinesHovered, {1.0f, 0.43f, 0.35f, 1.0f}},
                 {ImGuiCol_ModalWindowDimBg, {0.80f, 0.80f, 0.80f, 0.35f}},
                 // not in the theme: the library's own
                 {ImGuiCol_Tab, library.Colors[ImGuiCol_Tab]},
                 {ImGuiCol_NavWindowingDimBg, library.Colors[ImGuiCol_NavWindowingDimBg]}};
    for (const auto& c : cases) {
        const ImVec4& got = style.Colors[c.slot];
        // Put into vectors so that one expectation compares all four components and prints them
        // when they differ.
        EXPECT_EQ((std::vector<float>{got.x, got.y, got.z, got.w}),
                  (std::vector<float>{c.rgba.x, c.rgba.y, c.rgba.z, c.rgba.w}))
            << ImGui::GetStyleColorName(c.slot);
    }
}

TEST(ImGuiTextureRef, ShaderOptionsOfEveryViewAndKind) {
    // Views 0..15 for kinds 0 (colour) and 1 (alpha); kind 2 is kind 0 | 0x20.
    const u32 colour[16] = {2, 1, 0x1E, 0x1D, 0x1A, 0x19, 0x06, 0x05, 0x16, 0x15, 0x0A, 0x09, 0x0E, 0x0D, 0x11, 2};
    // Here two neighbouring views share a value, as views 2 and 3 both give 0x1F, where the colour
    // table tells them apart as 0x1E and 0x1D. Views 14 and 15 are the exception.
    const u32 alpha[16] = {3, 3, 0x1F, 0x1F, 0x1B, 0x1B, 0x07, 0x07, 0x17, 0x17, 0x0B, 0x0B, 0x0F, 0x0F, 0x13, 3};
    for (u32 view = 0; view < 16; ++view) {
        EXPECT_EQ(ImGuiTextureRef::ShaderOptions(ImGuiTextureRef::Make(7, view, 0)), colour[view]) << view;
        EXPECT_EQ(ImGuiTextureRef::ShaderOptions(ImGuiTextureRef::Make(7, view, 1)), alpha[view]) << view;
        // Kind 2 adds one bit to the value of kind 0: view 2 gives 0x1E | 0x20 = 0x3E.
        EXPECT_EQ(ImGuiTextureRef::ShaderOptions(ImGuiTextureRef::Make(7, view, 2)), colour[view] | 0x20) << view;
        // Texture id 0 stands for no texture and gives 0 whatever the view, where id 7 of the same
        // kind gives at least 3.
        EXPECT_EQ(ImGuiTextureRef::ShaderOptions(ImGuiTextureRef::Make(0, view, 1)), 0u) << "no texture";
    }
}

TEST(ImGuiScissorEdge, EdgesSaturateToSixteenBits) {
    // Fractions are cut off, not rounded: 12.7 gives 12. Converting a float outside the range of
    // the integer type is undefined in C++, so negative, too large, infinite and NaN edges have to
    // be sorted out before the cast.
    const struct {
        float edge;
        u16 expected;
    } cases[] = {{-3.5f, 0}, {0.0f, 0}, {12.7f, 12}, {65535.0f, 65535}, {70000.0f, 65535}, {NAN, 0}, {INFINITY, 65535}};
    for (const auto& c : cases) EXPECT_EQ(ImGuiScissorEdge(c.edge), c.expected) << c.edge;
}

// Conversion and submission on the stand-in: the render task's worker
// renders one game frame after the ImGui frame closed.
class ImGuiDrawTest : public ImGuiTest {
protected:
    void SetUp() override {
        // The base class comes first, since the renderer and the target are made on its device.
        ImGuiTest::SetUp();
        m_renderer = MakeRenderer();
        m_renderer->SetMode(ImGuiRenderer::Full);
        // Brings the font texture, without which text has nothing to sample. The shader pack comes
        // separately from the sample file in the next step.
        m_renderer->LoadAssets(Assets(), *m_device);
        UsePipeline(*m_renderer);
        m_target = m_device->CreateTexture(nullptr, {"target"}, gx::TextureFlags::RenderTarget, 640, 360, 1, 1,
                                           gx::TextureFormat::RGBA8);
    }
    void TearDown() override {
        // Released while the device still exists, so before the base class tears down. The check
        // covers a SetUp that stopped before it made the target.
        if (m_target.IsValid()) m_device->ReleaseTexture(m_target);
        ImGuiTest::TearDown();
    }
    // Three game frames: the ImGui frame around draw(), then renders on the
    // frames after it; the draws the stand-in ran.
    template <class F>
    std::vector<d3d11shim::DrawRecord> Frames(F&& draw, TextureId target) {
        // Cleared at the start, so that the returned journal holds the draws of these three game
        // frames alone.
        d3d11shim::ClearDrawJournal();
        internal::ThreadId w0 = Worker(0, 1);
        gx::GpuContext& ctx = *m_device->GetImmediateContext();
        for (int i = 0; i < 3; ++i) {
            if (m_renderer->BeginFrame(w0, 1.0f / 60)) {
                draw();
                m_renderer->EndFrame(w0);
            }
            // Called in each game frame, also in the one that has just closed an ImGui frame. This
            // is what lets a converted pass be submitted again while the next one is being built.
            m_renderer->Render(w0, ctx, target);
        }
        return d3d11shim::DrawJournal();
    }
    std::vector<d3d11shim::DrawRecord> Frames(TextureId target) {
        return Frames([] { ImGui::Begin("Panel"); ImGui::Text("hello"); ImGui::End(); }, target);
    }

    ImGuiRenderer* m_renderer = nullptr;
    TextureId m_target;
};

TEST_F(ImGuiDrawTest, TheFrameBecomesOnePassSubmittedAgainUntilTheNextConversion) {
    Frames(m_target);  // the first ImGui frame: nothing converted yet
    // Game frames 4 to 6. The ImGui frame closed in frame 3 is converted in 4 and submitted in 4,
    // 5 and 6, which gives three times the number of items.
    const auto draws = Frames(m_target);
    ASSERT_NE(m_renderer->Pass(), nullptr);
    const size_t items = m_renderer->DrawItems().size();
    ASSERT_GT(items, 0u);
    // Converted at the frame after the ImGui frame, then submitted on every
    // frame until the next conversion, the next ImGui frame's own among them.
    ASSERT_EQ(draws.size(), 3 * items);
    for (const auto& d : draws) {
        EXPECT_EQ(d.call, "DrawIndexed");
        // The first argument of DrawIndexed is the index count, which must make up whole
        // triangles.
        EXPECT_EQ(d.args[0] % 3, 0u);
        EXPECT_NE(d.indexBuffer, nullptr);
        EXPECT_NE(d.renderTargets[0], nullptr);
        EXPECT_EQ(d.depthStencil, nullptr);
        // Each draw carries its scissor rectangle, which ImGui's clipping depends on. The
        // rasterizer state checked below must have scissoring enabled for it to count.
        EXPECT_EQ(d.scissors, 1u);
        // Blended over the frame, with both windings: under the device's
        // opaque, back-culling defaults the windows vanish on a rasteriser.
        D3D11_BLEND_DESC blend{};
        D3D11_RASTERIZER_DESC raster{};
        ASSERT_NE(d.blendState, nullptr);
        ASSERT_NE(d.rasterizerState, nullptr);
        // The journal keeps the state objects as untyped pointers. They are cast back to their
        // interfaces to read the descriptions they were created with.
        static_cast<ID3D11BlendState*>(const_cast<void*>(d.blendState))->GetDesc(&blend);
        static_cast<ID3D11RasterizerState*>(const_cast<void*>(d.rasterizerState))->GetDesc(&raster);
        EXPECT_TRUE(blend.RenderTarget[0].BlendEnable);
        EXPECT_EQ(blend.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
        EXPECT_EQ(blend.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
        EXPECT_EQ(raster.CullMode, D3D11_CULL_NONE);
        EXPECT_TRUE(raster.ScissorEnable);
    }
    EXPECT_EQ(std::string(m_renderer->Pass()->name), "ImGui");
}

TEST_F(ImGuiDrawTest, ATargetWithoutAreaConvertsNothing) {
    // An invalid id stands for a target without area. This call only closes the first ImGui frame;
    // the next one is the first that could convert it.
    Frames(TextureId());
    EXPECT_TRUE(Frames(TextureId()).empty());
    EXPECT_EQ(m_renderer->Pass(), nullptr);
    // Once converted, the pass stays and is submitted again.
    Frames(m_target);
    // One call with a real target is enough, because the ImGui frame left over from the call
    // before is converted in its first game frame.
    const size_t items = m_renderer->DrawItems().size();
    ASSERT_GT(items, 0u);
    // The new ImGui frames are not converted without an area, so the three submissions repeat the
    // pass built for m_target, with the same number of items.
    EXPECT_EQ(Frames(TextureId()).size(), 3 * items);
}

TEST_F(ImGuiDrawTest, AScriptRendersIntoTheTextureItNamesByNumber) {
    test::ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &test::ErrorAnswers::OnError};
    // Built with the handler above, so both the handler and the errors object it points to are
    // declared before it and outlive it.
    LuaState lua(nullptr, &handler);
    lua_State* L = lua.L;
    ASSERT_NE(L, nullptr);
    RegisterImGuiTypes(L);
    internal::ThreadId w0 = Worker(0, 1);
    // The script gets the objects as globals holding plain pointers. The renderer, the thread id
    // and the context must therefore exist for as long as scripts run.
    LuaPushPointer(L, m_renderer);
    lua_setglobal(L, "renderer");
    LuaPushPointer(L, &w0);
    lua_setglobal(L, "thread");
    LuaPushPointer(L, m_device->GetImmediateContext());
    lua_setglobal(L, "context");
    auto run = [&](const std::string& source) {
        std::string message;
        // A compile error and a runtime error both leave their message on the Lua stack. It is
        // copied and popped so that the stack is level for the next script. An empty result means
        // that the script ran through.
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            message = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        return message;
    };
    // Lua itself would turn the string '5' into a number where one is needed. The binding checks
    // the type and refuses it, and the message names the type it expected.
    const std::string refused = run("renderer:Render(thread, context, '5')");
    EXPECT_NE(refused.find("Expected struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_TextureId,1> , "
                           "received string (5)"),
              std::string::npos)
        << refused;
    const std::string render = "renderer:Render(thread, context, " + std::to_string(m_target.Value()) + ")";
    // Six game frames: the first ImGui frame opens in the third and is converted in the fourth, so
    // a pass exists well before the loop ends.
    for (int frame = 0; frame < 6; ++frame) {
        if (m_renderer->BeginFrame(w0, 1.0f / 60)) {
            ImGui::Begin("Panel");
            ImGui::Text("hello");
            ImGui::End();
            m_renderer->EndFrame(w0);
        }
        EXPECT_EQ(run(render), "");
    }
    ASSERT_NE(m_renderer->Pass(), nullptr);
    EXPECT_EQ(m_renderer->Pass()->targets[0], m_target);
}

TEST_F(ImGuiDrawTest, ALargerFrameReportsOnceAndDrawsWithAGrownBuffer) {
    // 170,000 rectangles of 4 vertices, 20 bytes each: about 13 MiB.
    auto many = [] {
        ImGui::Begin("Many");
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Each rectangle is one pixel in size and the positions repeat after 300, which keeps them
        // all inside a small area while their vertices add up to 680,000.
        for (int i = 0; i < 170000; ++i) list->AddRectFilled(ImVec2(float(i % 300), 0), ImVec2(float(i % 300) + 1, 1), 0xFFFFFFFF);
        ImGui::End();
    };
    // A new window shows from its second frame on.
    Frames(many, m_target);
    Frames(many, m_target);
    // Placed after the second call on purpose. That call closes the first ImGui frame in which the
    // window shows, and the third call converts it, so the report falls inside this capture.
    test::ExpectAssertions asserts;
    const auto draws = Frames(many, m_target);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_TRUE(asserts.Saw("false"));
    // Drawn, past where the first buffer ended.
    u32 lastBase = 0;
    // The third argument of DrawIndexed is the base vertex, which tells how far into the vertex
    // buffer a draw begins.
    for (const auto& d : draws) lastBase = std::max(lastBase, d.args[2]);
    // 0xA00000 bytes are 10 MiB, which at 20 bytes a vertex is 524,288 vertices. A base above that
    // lies beyond the end of a buffer of this size.
    EXPECT_GT(lastBase, 0xA00000u / 20);
    // The next conversion fits.
    test::ExpectAssertions none;
    Frames(many, m_target);
    EXPECT_EQ(none.Count(), 0);
}

// "imgui.ini": the "[Tavik][OpenWindows]" section beside ImGui's own.
class ImGuiSettingsTest : public ImGuiTest {
protected:
    std::vector<std::string> Names(ImGuiRenderer& r) {
        std::vector<std::string> names;
        r.OpenWindows().ForEach([&](const char* n) { names.push_back(n); });
        return names;
    }
};

TEST_F(ImGuiSettingsTest, TheSectionListsTheOpenWindows) {
    // Blanks and tabs before a name are skipped. Names count only below the exact header
    // "[Tavik][OpenWindows]": the "Log" under "[Tavik][Closed]" or under "[Other][OpenWindows]" is
    // passed over.
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"[Tavik][OpenWindows]\n\tLog\n  Performance\n", {"Log", "Performance"}},
        {"[Tavik][Closed]\nLog\n[Tavik][OpenWindows]\nDisplay\n", {"Display"}},
        {"[Other][OpenWindows]\nLog\n", {}},
        {"[Window][Log]\nPos=10,10\n", {}},
        {"", {}},
    };
    ImGuiRenderer* r = MakeRenderer();
    for (const auto& c : cases) {
        // Needed between cases, since loading a text without the section leaves the list as it is.
        // The names of an earlier case would otherwise show up in the later ones that expect none.
        r->OpenWindows().Clear();
        r->LoadSettings(c.text, std::strlen(c.text));
        EXPECT_EQ(Names(*r), c.names) << c.text;
    }
}

// A table header ImGui would take for a count it cannot hold corrupted the
// heap; such a section goes with one WARN and the rest of the file is read.
TEST_F(ImGuiSettingsTest, ADamagedTableSectionIsDropped) {
    // A table header is kept when its id is followed by a column count from 1 to 64: 64 passes,
    // while 0, 65 and -5 do not. A missing count or text between the brackets drops the section
    // too. "[Tables]" is a different section type and is left alone whatever its numbers.
    const struct {
        const char* header;
        bool dropped;
    } cases[] = {
        {"[Table][0x00000001,-5]", true},
        {"[Table][0x00000001,0]", true},
        {"[Table][0x00000001,65]", true},
        {"[Table][0x00000001,2147483647]", true},
        {"[Table][0x1]", true},
        {"[Table]junk[0x00000001,-5]", true},
        {"[Table][0x00000001,64]", false},
        {"[Table][0xA1b2C3d4,3]", false},
        {"[Tables][0x00000001,-5]", false},
    };
    ImGuiRenderer* r = MakeRenderer();
    for (const auto& c : cases) {
        // Every header is tried with all three line endings, because the end of the header line
        // and the start of the next section are found by them.
        for (const char* end : {"\n", "\r\n", "\r"}) {
            // The columns belong to the table and go with it. The section after them must survive,
            // which the "Log" entry shows.
            const std::string text = std::string(c.header) + end + "Column 0 Width=20\nColumn 70 Order=90" + end +
                                     "[Tavik][OpenWindows]" + end + "Log" + end;
            r->OpenWindows().Clear();
            test::LogCapture log;
            r->LoadSettings(text.data(), text.size());
            EXPECT_EQ(log.Count("Dropped 1 damaged table sections"), c.dropped ? 1 : 0) << c.header;
            EXPECT_EQ(Names(*r), std::vector<std::string>{"Log"}) << c.header;
        }
    }
    std::string kept = "[Window][Log]\nPos=1,1\n[Table][0x00000002,3]\nColumn 1 Width=5\n";
    // Edits the string in place and returns how many sections it removed. With nothing damaged the
    // text must stay the same to the byte.
    EXPECT_EQ(DropDamagedTableSections(kept), 0u);
    EXPECT_EQ(kept, "[Window][Log]\nPos=1,1\n[Table][0x00000002,3]\nColumn 1 Width=5\n");
}

TEST_F(ImGuiSettingsTest, ANameThatWouldReadAsAHeaderIsNotWritten) {
    ImGuiRenderer* r = MakeRenderer();
    // Two of the names would change their meaning in the file: "[Window][x]" would start a new
    // section, and ";note" begins with a semicolon. They are left out of the saved text and the
    // other two keep their order.
    for (const char* name : {"Log", "[Window][x]", ";note", "Display"}) r->OpenWindows().Append(name);
    const std::string text = r->SaveSettings();
    // Emptied first, so that the names compared below can come only from the saved text.
    r->OpenWindows().Clear();
    r->LoadSettings(text.data(), text.size());
    EXPECT_EQ(Names(*r), (std::vector<std::string>{"Log", "Display"})) << text;
    r->LoadSettings("", 0);  // nothing, and nothing read past the text
    EXPECT_EQ(Names(*r).size(), 2u);
}

TEST_F(ImGuiSettingsTest, ASaveRoundTripsThroughTheUserFile) {
    const std::string path = test::UserFolder() + "imgui_roundtrip.ini";
    // Removes what an interrupted earlier run may have left, which would make the check for an
    // unwritten file fail.
    std::remove(path.c_str());
    {
        ImGuiRenderer* r = MakeRenderer();
        r->SetSettingsFile(path.c_str(), nullptr);
        r->OpenWindows().Append("Log");
        r->OpenWindows().Append("Hide HUDs");
        const std::string text = r->SaveSettings();
        EXPECT_NE(text.find("[Tavik][OpenWindows]\nLog\nHide HUDs\n"), std::string::npos) << text;
        // Written when the renderer goes, never in a frame.
        Frame(*r);
        // The file does not exist at this point, and ReadFile answers with an empty string.
        EXPECT_EQ(test::ReadFile(path), "");
        GetScope().Delete(r);
    }
    ImGuiRenderer* again = MakeRenderer();
    // Setting the path also reads the file, so the names are there without a call of LoadSettings.
    again->SetSettingsFile(path.c_str(), nullptr);
    EXPECT_EQ(Names(*again), (std::vector<std::string>{"Log", "Hide HUDs"}));
    // Detaches the file before it is removed. The renderer writes its settings when it is
    // destroyed, and the scope does that after this test, so the file would come back.
    again->SetSettingsFile(nullptr, nullptr);
    std::remove(path.c_str());
}


// A developer window with a fixed menu path.
class FakeWindow : public ImGuiDeveloperWindow {
public:
    // Construction alone enters the window in the global list that the menu is built from, so the
    // tests just declare windows as locals.
    FakeWindow(const char* name, std::vector<std::string> categories, int categoryOrder = 1000, int itemOrder = 1000,
               bool minimal = false)
        : ImGuiDeveloperWindow(name),
          m_categories(std::move(categories)),
          m_categoryOrder(categoryOrder),
          m_itemOrder(itemOrder),
          m_minimal(minimal) {}
    // Null ends the menu path. With {"Game", "Menu"} levels 0 and 1 have names and level 2 gives
    // null, which makes the depth 2.
    const char* GetCategory(int level) const override {
        return level < int(m_categories.size()) ? m_categories[level].c_str() : nullptr;
    }
    int GetCategoryOrder(int) const override { return m_categoryOrder; }
    int GetItemOrder() const override { return m_itemOrder; }
    bool ShowInMinimalGui() const override { return m_minimal; }
    // Counts the draws and submits nothing, so a test can tell whether the tools chose to draw the
    // window without looking at ImGui's state.
    void Draw() override { ++drawn; }

    int drawn = 0;

private:
    std::vector<std::string> m_categories;
    int m_categoryOrder, m_itemOrder;
    bool m_minimal;
};

std::vector<std::string> MenuOrder() {
    std::vector<std::string> names;
    // Held over the sort, the count and each access, as the functions ending in _Locked expect.
    // Without it another thread could add or remove a window between reading the count and using
    // an index.
    FutexLock lock(ImGuiDeveloperWindow::ListLock());
    // Sorting is put off until somebody needs the order, so it has to come before the first index
    // is used.
    ImGuiDeveloperWindow::SortIfNeeded_Locked();
    for (u32 i = 0; i < ImGuiDeveloperWindow::Count_Locked(); ++i)
        names.push_back(ImGuiDeveloperWindow::At_Locked(i)->GetName());
    return names;
}

TEST(ImGuiDeveloperWindowMenu, TheMenuOrderMixesSubmenusAndItemsByOrderThenName) {
    // Declared in an order unlike the expected one, so the order in which windows are made cannot
    // pass for the sorted one.
    FakeWindow late("Zed", {"Game"}, 1000, 2000);
    FakeWindow sub("Sub item", {"Game", "Menu"});
    FakeWindow item("Item", {"Game"});
    FakeWindow early("Early", {"Game", "Aaa"}, 1000);
    FakeWindow tools("Tool", {"Tools"}, 0);
    FakeWindow hardware("Pad", {"Hardware"}, 1000);
    // Submenu "Aaa" and "Menu" beside the item "Item" by name; "Zed" by its
    // order; the menu "Tools" (order 0) first, "Game" before "Hardware".
    EXPECT_EQ(MenuOrder(), (std::vector<std::string>{"Tool", "Early", "Item", "Sub item", "Zed", "Pad"}));
}

TEST(ImGuiDeveloperWindowMenu, DepthCountsLevelsUntilACategoryEndsOrRepeats) {
    // Gives the same name for every level and no null at all. The depth count must stop at the
    // repetition, after one level, or it would not end.
    struct Repeating : ImGuiDeveloperWindow {
        Repeating() : ImGuiDeveloperWindow("Tools window") {}
        const char* GetCategory(int) const override { return "Tools"; }
    };
    std::vector<std::string> deep;
    for (int i = 0; i < 17; ++i) deep.push_back("L" + std::to_string(i));
    const Repeating repeating;
    const FakeWindow two("two", {"Game", "Menu"}), seventeen("deep", deep);
    EXPECT_EQ(repeating.GetMenuDepth(), 1);
    EXPECT_EQ(two.GetMenuDepth(), 2);
    // The whole path is counted. The limit on nested menus plays no part here; it shows only when
    // the menu is drawn.
    EXPECT_EQ(seventeen.GetMenuDepth(), 17);
    // The second argument is joined to the name with a space, which gives windows of one kind
    // names that differ.
    const ImGuiDeveloperWindow suffixed("Vehicle", "2"), plain(std::string("Plain"));
    EXPECT_STREQ(suffixed.GetName(), "Vehicle 2");
    EXPECT_EQ(plain.GetOpenState(), ImGuiDeveloperWindow::Undecided);
}

class ImGuiDevToolsTest : public ImGuiTest {
protected:
    void SetUp() override {
        ImGuiTest::SetUp();
        m_tools = GetScope().New<ImGuiDevToolsImpl>(GetScope());
        m_renderer = MakeRenderer();
        m_tools->Initialize(*m_renderer);
        // The renderer starts in Minimal, where the menu bar is not drawn, so the tests of the
        // full tools begin by switching.
        m_renderer->SetMode(ImGuiRenderer::Full);
    }
    bool DrawFrame() {
        return Frame(*m_renderer, [&] {
            m_tools->Draw(1.0f / 60, *m_device);
            menuBarDrawn = false;
            // ImGui keeps a window it has once seen, so finding it by name does not mean that it
            // was drawn. The frame it was last active in must be the current one, and that can
            // only be compared inside the frame.
            if (::ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar"))
                menuBarDrawn = bar->LastFrameActive == ImGui::GetFrameCount();
            ::ImGuiWindow* header = ImGui::FindWindowByName("version");
            headerDrawn = header && header->LastFrameActive == ImGui::GetFrameCount();
        });
    }
    static bool Shown(const char* window) {
        ::ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w && w->LastFrameActive == ImGui::GetFrameCount() - 1;
    }

    ImGuiDevToolsImpl* m_tools = nullptr;
    ImGuiRenderer* m_renderer = nullptr;
    bool menuBarDrawn = false, headerDrawn = false;
};

TEST_F(ImGuiDevToolsTest, TheBuiltInWindowsFillToolsThenHardware) {
    // The list is complete and in order, so a built-in window that is added, renamed or moved has
    // to be entered here too.
    EXPECT_EQ(MenuOrder(), (std::vector<std::string>{"Analytics", "Debug Control", "Eternal Loading", "Hide HUDs",
                                                     "Hide ImGui", "Log", "Performance", "ImGui Demo",
                                                     "ImGui Style Editor", "Quit", "Display",
                                                     "Force Feedback Tuning"}));
}

TEST_F(ImGuiDevToolsTest, AListedWindowOpensAndTheOthersClose) {
    m_renderer->LoadSettings("[Tavik][OpenWindows]\nLog\n", 26);
    FakeWindow mine("Mine", {"Game"});
    // The loaded names take effect at the first draw, when each undecided window becomes open if
    // it is listed and closed if not. That includes windows made after the text was loaded, such
    // as this one.
    ASSERT_TRUE(DrawFrame());
    ImGuiDeveloperWindow::ForEach([](ImGuiDeveloperWindow& w) {
        EXPECT_EQ(w.GetOpenState(), std::strcmp(w.GetName(), "Log") == 0 ? ImGuiDeveloperWindow::Open
                                                                           : ImGuiDeveloperWindow::Closed)
            << w.GetName();
    });
    EXPECT_EQ(mine.drawn, 0);
    // The menu rebuilds the list from the open windows.
    mine.SetOpen(true);
    // Draws the window that was opened by hand, and in the same pass writes the list anew from the
    // states the windows have now.
    DrawFrame();
    EXPECT_EQ(mine.drawn, 1);
    std::vector<std::string> names;
    m_renderer->OpenWindows().ForEach([&](const char* n) { names.push_back(n); });
    EXPECT_EQ(names, (std::vector<std::string>{"Log", "Mine"}));  // menu order
}

TEST_F(ImGuiDevToolsTest, WithoutAListEveryWindowStaysUndecided) {
    FakeWindow mine("Mine", {"Game"});
    DrawFrame();
    DrawFrame();
    ImGuiDeveloperWindow::ForEach([](ImGuiDeveloperWindow& w) {
        EXPECT_EQ(w.GetOpenState(), ImGuiDeveloperWindow::Undecided) << w.GetName();
    });
    EXPECT_TRUE(menuBarDrawn);
    EXPECT_TRUE(headerDrawn);
    // Undecided counts as not open: the window is not drawn, but it has not been closed either, so
    // a list loaded later can still decide.
    EXPECT_EQ(mine.drawn, 0);
}

TEST_F(ImGuiDevToolsTest, TheMinimalGuiHasTheHeaderAndOnlyMinimalWindows) {
    FakeWindow minimal("Shown", {"Game"}, 1000, 1000, true), full("Hidden", {"Game"});
    minimal.SetOpen(true);
    full.SetOpen(true);
    m_renderer->SetMode(ImGuiRenderer::Minimal);
    ASSERT_TRUE(DrawFrame());
    EXPECT_FALSE(menuBarDrawn);
    EXPECT_TRUE(headerDrawn);
    EXPECT_EQ(minimal.drawn, 1);
    // The window stays open while the mode hides it. Its state is not touched, so it is drawn as
    // soon as the mode is Full again, as checked at the end.
    EXPECT_EQ(full.drawn, 0);
    m_renderer->SetMode(ImGuiRenderer::Full);
    DrawFrame();
    EXPECT_TRUE(menuBarDrawn);
    EXPECT_EQ(full.drawn, 1);
}

TEST_F(ImGuiDevToolsTest, AWindowDeeperThanTheLimitIsReportedAndDrawn) {
    std::vector<std::string> deep;
    for (int i = 0; i < 17; ++i) deep.push_back("L" + std::to_string(i));
    // "After" sits in a menu that sorts behind the deep one. The menu has to unwind all the levels
    // it did open before it can go on with that one.
    FakeWindow tooDeep("Deep", deep), after("After", {"Zzz"});
    tooDeep.SetOpen(true);
    test::ExpectAssertions asserts;
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(asserts.Saw("newLevel < MAX_LEVELS"));
    EXPECT_EQ(tooDeep.drawn, 1);
    ImGui::SetCurrentContext(m_renderer->Context());
    // An empty window stack shows that each menu which was begun was also ended, although the path
    // was cut off at the limit.
    EXPECT_EQ(GImGui->CurrentWindowStack.Size, 0);
}

TEST_F(ImGuiDevToolsTest, TheQuitWindowAsksBeforeRequesting) {
    ImGuiDeveloperWindow* quit = nullptr;
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) {
        if (std::strcmp(w.GetName(), "Quit") == 0) quit = &w;
    });
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(quit->ShowInMinimalGui());
    EXPECT_STREQ(quit->GetShortcut(), "Alt+F4");
    // Choosing the item in the menu sets the same open state. The window takes it as an order to
    // ask, clears it again and opens the popup.
    quit->SetOpen(true);
    DrawFrame();
    EXPECT_FALSE(quit->IsOpen());  // a command, not a window
    EXPECT_FALSE(m_tools->QuitRequested());
    ImGui::SetCurrentContext(m_renderer->Context());
    ::ImGuiWindow* popup = ImGui::FindWindowByName("Quit?");
    ASSERT_NE(popup, nullptr);
    // A button directly in a window has as its id the hash of its label seeded with the window's
    // id. It can therefore be pressed without a mouse position.
    ImGui::ActivateItem(ImHashStr("Quit", 0, popup->ID));
    // One frame to take up the activation and one more for the press to have run its course, as
    // elsewhere in these tests.
    DrawFrame();
    DrawFrame();
    EXPECT_TRUE(m_tools->QuitRequested());
}

TEST_F(ImGuiDevToolsTest, AnUnbalancedWindowStackIsReported) {
    test::ExpectAssertions asserts;
    Frame(*m_renderer, [] {
        ImGuiLock lock;
        {
            ImGuiStackCheck check;
            // Notes the depth of the window stack, here the depth before "left open". The
            // destructor compares it with the depth at the closing brace, which is one more, and
            // reports the difference. A depth of -1 means that nothing was noted and there is
            // nothing to compare.
            check.PreOpen();
            ImGui::Begin("left open");
        }
        ImGui::End();  // ImGui itself aborts on a stack left unbalanced
    });
    EXPECT_TRUE(asserts.Saw("depth == -1 || depth == GImGui->CurrentWindowStack.Size"));
}

TEST_F(ImGuiDevToolsTest, ASecondToolsObjectOrRendererIsReported) {
    test::ExpectAssertions asserts;
    m_tools->Initialize(*m_renderer);
    EXPECT_TRUE(asserts.Saw("!renderer"));
    // The second call must leave the global pointing at the tools that were set up first.
    EXPECT_EQ(g_devGui, m_tools);
}


// ---- The built-in windows ------------------------------------------------------

class ImGuiBuiltInWindowsTest : public ImGuiDevToolsTest {
protected:
    ImGuiDevToolsImpl::BuiltInWindows& BuiltIn() { return *m_tools->m_builtIn; }
    // Passes on a frame time of the test's choosing, in seconds, which the performance window
    // records in milliseconds.
    bool DrawFrameAfter(float elapsed) {
        return Frame(*m_renderer, [&] { m_tools->Draw(elapsed, *m_device); });
    }
    // Draws a frame; whether the window was drawn in it.
    bool Drawn(const char* window) {
        bool drawn = false;
        Frame(*m_renderer, [&] {
            m_tools->Draw(1.0f / 60, *m_device);
            ::ImGuiWindow* w = ImGui::FindWindowByName(window);
            // Evaluated inside the frame, so it compares with the current count. After the frame a
            // window drawn earlier could not be told from one drawn now without knowing how the
            // count moves.
            drawn = w && w->LastFrameActive == ImGui::GetFrameCount();
        });
        return drawn;
    }
};

TEST(ImGuiLogWindowColours, ErrorsAnywhereAreRedWarningsFirstAreOrange) {
    const ImVec4 red(1, 100.0f / 255, 100.0f / 255, 1), orange(1, 200.0f / 255, 150.0f / 255, 1), white(1, 1, 1, 1);
    // "ERROR:" is looked for in the whole line and wins over a leading "WARN:", which counts only
    // at the very start. Both need the exact capitals and the full word: a line that merely begins
    // with "WA" stays white.
    const struct {
        const char* line;
        ImVec4 colour;
    } cases[] = {
        {"ERROR: [Gx] lost", red},
        {"INFO: a line quoting ERROR: inside", red},
        {"WARN: ERROR: both", red},
        {"WARN: slow", orange},
        {"WA then something else", white},
        {"INFO: WARN: not first", white},
        {"error: lower case", white},
        {"", white},
    };
    for (const auto& c : cases) {
        const ImVec4 got = ImGuiLogWindow::LineColour(c.line);
        EXPECT_TRUE(got.x == c.colour.x && got.y == c.colour.y && got.z == c.colour.z && got.w == c.colour.w)
            << c.line;
    }
}

TEST(ImGuiPerfWindowMemory, TheTotalThenTheBigHeapsThenTheRestByNameIgnoringCase) {
    const char* names[] = {"zeta", "native c++", "Beta", "GlobalHeap", "alpha", "SCOPE", "Gamma", "Delta"};
    const s64 usage[] = {3 << 20, 1 << 20, 2000, 2 << 20, 500, 1 << 19, 1000, 1001};
    // One place more than there are heaps, for the total in front.
    ImGuiMemoryLine lines[9];
    const u32 n = ImGuiPerfWindow::MemoryLines(8 << 20, names, usage, 8, lines);
    std::vector<std::string> texts;
    std::vector<int> sections;
    for (u32 i = 0; i < n; ++i) {
        texts.push_back(lines[i].text);
        sections.push_back(lines[i].section);
    }
    // More than 1000 bytes are written in MB, the rest in KB: Delta's 1001 bytes give 0.001MB,
    // while Gamma's 1000 give 1000 / 1024 = 0.977KB. The heaps after the first three follow by
    // name without regard to case, so "alpha" comes before "Beta" and "zeta" last, although it is
    // the largest.
    EXPECT_EQ(texts, (std::vector<std::string>{"System RAM = 8.000MB", "GlobalHeap = 2.000MB", "SCOPE = 0.500MB",
                                               "native c++ = 1.000MB", "alpha = 0.488KB", "Beta = 0.002MB",
                                               "Delta = 0.001MB", "Gamma = 0.977KB", "zeta = 3.000MB"}));
    // The section numbers mark the groups: 0 for the total, 1 for the big heaps and 2 for the
    // rest.
    EXPECT_EQ(sections, (std::vector<int>{0, 1, 1, 1, 2, 2, 2, 2, 2}));
    // Without the big heaps the rest follows the total at once.
    const char* one[] = {"Only"};
    const s64 small[] = {0};
    ASSERT_EQ(ImGuiPerfWindow::MemoryLines(0, one, small, 1, lines), 2u);
    EXPECT_STREQ(lines[1].text, "Only = 0.000KB");
}

TEST_F(ImGuiBuiltInWindowsTest, PauseFreezesTheFrameTimesAndScrollPutsTheNewestLast) {
    ImGuiPerfWindow& perf = BuiltIn().performance;
    perf.SetOpen(true);
    // Each call opens exactly one ImGui frame and so records one sample, whatever number of game
    // frames it takes.
    for (float ms : {10.0f, 20.0f, 30.0f}) ASSERT_TRUE(DrawFrameAfter(ms / 1000.0f));
    EXPECT_EQ(perf.m_next, 3u);
    EXPECT_NEAR(perf.m_frameTimes[2], 30.0f, 1e-3f);
    // Without scrolling the plot starts at slot 0 and the newest sample moves through it from left
    // to right.
    EXPECT_EQ(perf.FirstSample(), 0u);
    perf.m_scroll = true;
    // The last plotted slot is the one before the write position. With 3 samples written that is
    // (3 + 128 - 1) % 128 = 2, the slot holding 30 ms.
    EXPECT_NEAR(perf.m_frameTimes[(perf.FirstSample() + ImGuiPerfWindow::kSamples - 1) % ImGuiPerfWindow::kSamples],
                30.0f, 1e-3f);

    perf.m_paused = true;
    DrawFrameAfter(0.5f);
    EXPECT_EQ(perf.m_next, 3u);
    for (float t : perf.m_frameTimes) EXPECT_NE(t, 500.0f);
    // Closed, it keeps sampling; the index wraps after 128 samples.
    perf.m_paused = false;
    perf.SetOpen(false);
    // A full round of 128 samples brings the write position back to 3 and overwrites every slot,
    // so slot 2 changes from 30 ms to 1 ms.
    for (u32 i = 0; i < ImGuiPerfWindow::kSamples; ++i) DrawFrameAfter(0.001f);
    EXPECT_EQ(perf.m_next, 3u);
    EXPECT_NEAR(perf.m_frameTimes[2], 1.0f, 1e-3f);
}

TEST_F(ImGuiBuiltInWindowsTest, TheLogAndPerformanceWindowsDrawTheirSections) {
    BuiltIn().log.SetOpen(true);
    BuiltIn().performance.SetOpen(true);
    // Gives the log window at least one line to colour and draw.
    tqLogWarn("ImGuiTest", "a warning for the log window");
    ASSERT_TRUE(DrawFrame());
    ImGui::SetCurrentContext(m_renderer->Context());
    // Open every collapsing header of "Performance" and draw again.
    ::ImGuiWindow* perf = ImGui::FindWindowByName("Performance");
    // The window exists from the first draw on, and its id is needed to find the headers. That is
    // why a frame runs before they are opened.
    ASSERT_NE(perf, nullptr);
    // ImGui keeps whether a header is open in the window's storage, under the header's id. Writing
    // 1 there opens it in the next frame, as a click would.
    for (const char* header : {"Memory Stats", "GPU Memory Stats", "GPU Stats"})
        perf->StateStorage.SetInt(ImHashStr(header, 0, perf->ID), 1);
    EXPECT_TRUE(Drawn("Performance"));
    EXPECT_TRUE(Drawn("Log"));
    EXPECT_EQ(GImGui->CurrentWindowStack.Size, 0);
}

// The lines "GPU Stats" writes for these statistics, as text.
static std::string GpuStatsText(const gx::GpuStats& stats) {
    std::string text;
    ImGui::Begin("GpuStatsProbe");
    ImGui::LogToBuffer();
    ImGuiPerfWindow::DrawGpuStats(stats);
    // Taken before LogFinish, which clears the buffer. Nothing is copied if the lines wrote no
    // text at all.
    if (GImGui->LogBuffer.size()) text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    return text;
}

TEST_F(ImGuiBuiltInWindowsTest, GpuStatsWritesEachCountOnItsOwnLineOnlyOnceTheDeviceHasDrawn) {
    // Every count distinct, so a line showing another's field shows.
    gx::GpuStats stats{};
    u32* counts[] = {&stats.triCount,           &stats.lineCount,          &stats.pointCount,
                     &stats.vertCount,          &stats.drawCount,          &stats.texturesCount,
                     &stats.constantsCount,     &stats.samplersCount,      &stats.renderTargetsCount,
                     &stats.vertexBuffersCount, &stats.indexBufferCount,   &stats.shaderCount,
                     &stats.cbUpdateCount,      &stats.inputAssemblerCount, &stats.rasterCount,
                     &stats.depthTestCount,     &stats.blendCount};
    // The seventeen counters get 101 to 117 in the order of the array above.
    u32 next = 101;
    for (u32* c : counts) *c = next++;
    std::string text, idle;
    Frame(*m_renderer, [&] {
        text = GpuStatsText(stats);
        // All counters zero, the state of a device that has not drawn. The section must write no
        // line then.
        gx::GpuStats none{};
        idle = GpuStatsText(none);
    });
    char expected[1024];
    // The order is that of the lines on screen, not that of the array above: cbUpdateCount stands
    // last.
    std::snprintf(expected, sizeof expected,
                  "triCount = %d\nlineCount = %d\npointCount = %d\nvertCount = %d\ndrawCount = %d\n"
                  "texturesCount = %d\nconstantsCount = %d\nsamplersCount = %d\nrenderTargetsCount = %d\n"
                  "vertexBuffersCount = %d\nindexBufferCount = %d\nshaderCount = %d\ninputAssemblerCount = %d\n"
                  "rasterCount = %d\ndepthTestCount = %d\nblendCount = %d\ncbUpdateCount = %d",
                  int(stats.triCount), int(stats.lineCount), int(stats.pointCount), int(stats.vertCount),
                  int(stats.drawCount), int(stats.texturesCount), int(stats.constantsCount), int(stats.samplersCount),
                  int(stats.renderTargetsCount), int(stats.vertexBuffersCount), int(stats.indexBufferCount),
                  int(stats.shaderCount), int(stats.inputAssemblerCount), int(stats.rasterCount),
                  int(stats.depthTestCount), int(stats.blendCount), int(stats.cbUpdateCount));
    // ImGui's text log puts line breaks in front of the first line, which are cut off before
    // comparing.
    EXPECT_EQ(text.substr(text.find_first_not_of('\n')), expected);
    EXPECT_EQ(idle.find_first_not_of('\n'), std::string::npos) << idle;
    // The constant buffer cache lines only when it has counted something.
    stats.cbUploads = 3;
    stats.cbCacheHit = 1;
    Frame(*m_renderer, [&] { text = GpuStatsText(stats); });
    // The rate is hits over hits and uploads together: 1 / (1 + 3) = 25.0%.
    EXPECT_NE(text.find("cbUploads = 3\ncbCacheHit = 25.0%"), std::string::npos) << text;
}

TEST_F(ImGuiBuiltInWindowsTest, HideImGuiTurnsTheToolsOffUntilChosenAgain) {
    ImGuiHide& hide = BuiltIn().hide;
    // The item's shortcut text depends on whether the tools are hidden. It is kept here to show
    // that it changes and later comes back.
    const std::string shown = hide.GetShortcut();
    hide.SetOpen(true);
    ASSERT_TRUE(DrawFrame());
    EXPECT_FALSE(hide.IsOpen());
    // Only the closed mode changes. The open mode stays Full, so the toggle key can still bring
    // the tools back.
    EXPECT_EQ(m_renderer->GetClosedMode(), ImGuiRenderer::Off);
    EXPECT_EQ(m_renderer->GetOpenMode(), ImGuiRenderer::Full);
    EXPECT_NE(hide.GetShortcut(), shown);
    // The toggle key now closes the tools entirely.
    Press(*m_renderer, ImGuiRenderer::kToggleKey);
    // No ImGui frame opens once the mode is Off, so the result is not checked here, unlike after
    // the second press.
    Frame(*m_renderer);
    EXPECT_EQ(m_renderer->GetMode(), ImGuiRenderer::Off);
    Release(*m_renderer, ImGuiRenderer::kToggleKey);
    // Lets the release be seen, so that the press after it counts as a new one.
    Frame(*m_renderer);
    Press(*m_renderer, ImGuiRenderer::kToggleKey);
    ASSERT_TRUE(Frame(*m_renderer));
    EXPECT_EQ(m_renderer->GetMode(), ImGuiRenderer::Full);
    Release(*m_renderer, ImGuiRenderer::kToggleKey);
    // Chosen again: the minimal GUI is the closed mode once more.
    hide.SetOpen(true);
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(m_renderer->GetClosedMode(), ImGuiRenderer::Minimal);
    EXPECT_EQ(hide.GetShortcut(), shown);
}

TEST_F(ImGuiBuiltInWindowsTest, CancellingQuitLeavesTheGameRunningAndTheItemUnchecked) {
    ImGuiQuit& quit = BuiltIn().quit;
    quit.SetOpen(true);
    ASSERT_TRUE(DrawFrame());
    ImGui::SetCurrentContext(m_renderer->Context());
    ::ImGuiWindow* popup = ImGui::FindWindowByName("Quit?");
    ASSERT_NE(popup, nullptr);
    // Same way of pressing as for "Quit" in the test above, with the other button's label.
    ImGui::ActivateItem(ImHashStr("Cancel", 0, popup->ID));
    DrawFrame();
    DrawFrame();
    EXPECT_FALSE(m_tools->QuitRequested());
    EXPECT_FALSE(quit.IsOpen());
    // One more frame shows that the popup has closed and does not come back by itself.
    EXPECT_FALSE(Drawn("Quit?"));
}

TEST_F(ImGuiBuiltInWindowsTest, TheSwitchesFollowTheirWindowsOpenState) {
    const struct {
        ImGuiSwitchWindow* window;
        Atomic* flag;
    } cases[] = {
        {&BuiltIn().forceFeedback, &g_forceFeedbackOverlay},
        {&BuiltIn().hideHuds, &g_hideHuds},
        {&BuiltIn().eternalLoading, &g_eternalLoading},
    };
    for (const auto& c : cases) {
        c.window->SetOpen(true);
        ASSERT_TRUE(DrawFrame());
        // Goes through all the switches, so a window that sets a neighbour's flag is noticed:
        // while "Hide HUDs" is open, the other two flags must be 0.
        for (const auto& other : cases) EXPECT_EQ(int(*other.flag) != 0, other.flag == c.flag) << c.window->GetName();
        // Screenshot mode follows the HUD switch alone.
        EXPECT_EQ(ImGuiScreenshotModeActive(), c.flag == &g_hideHuds);
        // The flags are globals that outlive the fixture. Closing the window and drawing once more
        // puts each back to 0 for the next case and for other tests.
        c.window->SetOpen(false);
        ASSERT_TRUE(DrawFrame());
        EXPECT_EQ(int(*c.flag), 0) << c.window->GetName();
    }
}


TEST(ImGuiDisplayFlags, OneBitAtATimeAndReportedOtherwise) {
    // Two kinds of wrong input are told apart. 0x802 has two bits and 0 has none, so the bit count
    // is reported. 0x8000 is a single bit but has no name, which is reported from the end of the
    // lookup. All three give an empty string and not null.
    const struct {
        u32 flag;
        const char* text;
        const char* report;  // null: none
    } cases[] = {
        {0x1, "Contains Window", nullptr},
        {0x800, "HDR10 BT.2020 PQ", nullptr},
        {0x4000, "Freesync2", nullptr},
        {0x802, "", "CountBitsSet(flag) == 1"},
        {0, "", "CountBitsSet(flag) == 1"},
        {0x8000, "", "false"},
    };
    for (const auto& c : cases) {
        test::ExpectAssertions asserts;
        EXPECT_STREQ(DisplayFlagsString(c.flag), c.text) << c.flag;
        if (c.report) {
            EXPECT_TRUE(asserts.Saw(c.report)) << c.flag;
        }
    }
}

TEST(ImGuiDisplayWindowLines, AnHdrDisplayListsItsLuminanceOrSaysItIsUnknown) {
    // Luminance appears only for an HDR display: 0x106 ends in "SDR" and its three values are
    // ignored, although they are set. With HDR and all three at 0, one line says that they are
    // unknown. The direct connection comes from its own argument and stands first.
    const struct {
        u32 flags;
        bool direct;
        double luminance[3];
        std::vector<std::string> lines;
    } cases[] = {
        {0x802, false, {0.5, 600, 300},
         {"Primary", "HDR10 BT.2020 PQ", "Min Luminance: 0.500000nits", "Max Luminance: 600.000000nits",
          "Average Luminance: 300.000000nits"}},
        {0x802, true, {0, 0, 0},
         {"Direct adapter connection", "Primary", "HDR10 BT.2020 PQ", "Unknown HDR luminance capabilities"}},
        {0x106, false, {0.5, 600, 300}, {"Primary", "Attached to desktop", "SDR"}},
    };
    for (const auto& c : cases) {
        gx::DisplayInfo display{};
        display.flags = c.flags;
        display.minLuminance = c.luminance[0];
        display.maxLuminance = c.luminance[1];
        display.averageLuminance = c.luminance[2];
        ImGuiDisplayWindow::Line lines[ImGuiDisplayWindow::kMaxDisplayLines];
        const u32 n = ImGuiDisplayWindow::DisplayLines(display, c.direct, lines);
        // The array has a fixed size, and the returned count tells how many of its lines are
        // filled.
        EXPECT_EQ(std::vector<std::string>(lines, lines + n), c.lines) << c.flags;
    }
}

TEST_F(ImGuiBuiltInWindowsTest, TheDisplayWindowDrawsTheDevicesRecords) {
    BuiltIn().display.SetOpen(true);
    ASSERT_TRUE(DrawFrame());
    ImGui::SetCurrentContext(m_renderer->Context());
    ::ImGuiWindow* display = ImGui::FindWindowByName("Display");
    ASSERT_NE(display, nullptr);
    // Both sections start closed, and closed headers would skip the code that reads the device's
    // records.
    for (const char* header : {"GPU Capabilities", "Displays"})
        display->StateStorage.SetInt(ImHashStr(header, 0, display->ID), 1);
    // Started after the headers are open, so it covers the frame that draws their contents.
    test::ExpectAssertions none;
    EXPECT_TRUE(Drawn("Display"));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(GImGui->CurrentWindowStack.Size, 0);
}


TEST_F(ImGuiBuiltInWindowsTest, DebugControlSwitchesTheQuietLogChannels) {
    // The switches are of different types, so each case reads its own through a small function.
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    const struct {
        const char* label;
        bool (*on)();
    } cases[] = {
        {"SessionLogger", [] { return g_sessionLoggerLog.On(); }},
        {"SessionLoggerDebug", [] { return g_sessionLoggerDebugLog.On(); }},
        {"Webby", [] { return int(g_webbyLogging) != 0; }},
        {"BlobLoader", [] { return int(g_logBlobLoader) != 0; }},
        {"Pool", [] { return int(g_logPool) != 0; }},
    };
    BuiltIn().debugControl.SetOpen(true);
    ASSERT_TRUE(DrawFrame());
    ImGui::SetCurrentContext(m_renderer->Context());
    ::ImGuiWindow* window = ImGui::FindWindowByName("Debug Control");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->SizeFull.x, 520.0f);
    EXPECT_EQ(window->SizeFull.y, 600.0f);
    for (const auto& c : cases) {
        const bool before = c.on();
        // Each switch is pressed twice, so the test sees both directions and leaves the global
        // channel as it found it.
        for (bool expected : {!before, before}) {
            ImGui::ActivateItem(ImHashStr(c.label, 0, window->ID));
            DrawFrame();
            DrawFrame();
            EXPECT_EQ(c.on(), expected) << c.label;
        }
    }
}

TEST_F(ImGuiBuiltInWindowsTest, AnalyticsIsEnabledAndDrawnOnlyWithALogger) {
    ImGuiSessionWindow& analytics = BuiltIn().analytics;
    // The premise: a logger left over from elsewhere would enable the window from the start.
    ASSERT_EQ(g_sessionlogger.load(), nullptr);
    EXPECT_FALSE(analytics.IsEnabled());
    EXPECT_EQ(analytics.GetWindowFlags(), ImGuiWindowFlags_AlwaysAutoResize);
    analytics.SetOpen(true);
    // The window is marked open and still not drawn, because without a logger it is not enabled.
    EXPECT_FALSE(Drawn("Analytics"));

    SessionLogger::SetServiceAddress("http://127.0.0.1:9");
    {
        // Enabled follows the lifetime of this object: the window can be used as soon as the
        // logger exists and is disabled again after the closing brace. The service address is set
        // before the logger is made and cleared after it has gone.
        SessionLogger logger;
        SessionLogger::SetParameter("an", "Korvo");
        EXPECT_TRUE(analytics.IsEnabled());
        EXPECT_TRUE(Drawn("Analytics"));
        // The logger's lock is free again after the drawing.
        EXPECT_FALSE(logger.m_lock.dbg_IsLocked());
    }
    SessionLogger::SetServiceAddress(nullptr);
    EXPECT_FALSE(analytics.IsEnabled());
}

}  // namespace
}  // namespace tavik
