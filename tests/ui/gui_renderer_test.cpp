// The script GUI's renderer: where layout units land in a target, and a
// frame's contexts converted into one shared buffer and submitted by group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/gui_kit.h"
#include "support/harness.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/gui_renderer.h"

namespace tavik {
namespace {

// ---- Mapping ------------------------------------------------------------------

struct MapCase {
    const char* what;
    // The target is measured in pixels and the layout in layout units; the two meet only through
    // the scale and offset.
    u32 targetW, targetH, layoutW, layoutH;
    float x, y;      // a layout point
    float px, py;    // the target pixel it lands on
};

TEST(GuiRendererMapping, LayoutPointsLandOnTheirPixelsWithBarsWhereTheAspectDiffers) {
    const MapCase cases[] = {
        {"full screen at twice the size", 3840, 2160, 1920, 1080, 100, 100, 200, 200},
        {"same size", 1920, 1080, 1920, 1080, 1920, 1080, 1920, 1080},
        // Rows 224 to 800: bars above and below.
        {"letterboxed, top", 1024, 1024, 1920, 1080, 0, 0, 0, 224},
        {"letterboxed, bottom", 1024, 1024, 1920, 1080, 1920, 1080, 1024, 800},
        // Aspects 1.7786 and 1.7778: no bars.
        {"aspects within 0.01", 1366, 768, 1920, 1080, 1920, 1080, 1366, 768},
        // Columns 320 to 2240: bars left and right.
        {"pillarboxed, left", 2560, 1080, 1920, 1080, 0, 0, 320, 0},
        {"pillarboxed, right", 2560, 1080, 1920, 1080, 1920, 1080, 2240, 1080},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds scale x, scale y, offset x, offset y. They map a layout point to a fraction of the
        // target, which is why the checks multiply by the target size. For the 1024 square target
        // the picture is 1080 * 1024 / 1920 = 576 pixels high, so (1024 - 576) / 2 = 224 rows
        // remain above it and the last row lands at 800.
        float so[4];
        GuiRenderer::ScaleOffset(c.targetW, c.targetH, c.layoutW, c.layoutH, so);
        // The tolerance is tight enough to tell stretching from uniform scaling. At 1366 x 768 a
        // uniform scale of 768 / 1080 would put x 1920 at 1365.33, whereas the expected 1366 needs
        // each axis scaled on its own.
        EXPECT_NEAR((c.x * so[0] + so[2]) * float(c.targetW), c.px, 1e-2f);
        EXPECT_NEAR((c.y * so[1] + so[3]) * float(c.targetH), c.py, 1e-2f);
    }
}

TEST(GuiRendererMapping, ScissorsCoverTheClipInTargetPixelsClampedAndOffsetByTheViewport) {
    const struct {
        const char* what;
        u32 targetW, targetH, layoutW, layoutH;
        bool viewport;
        // The clip is x, y, width and height in layout units, the scissor is four edges in pixels.
        // At twice the size, (100, 100, 200, 50) gives left and top 200, right (100 + 200) * 2 =
        // 600 and bottom (100 + 50) * 2 = 300. In the last case the bottom of 2080 is the top of
        // 1000 plus the target's height of 1080.
        struct nk_rect clip;
        GuiRenderer::Scissor scissor;
    } cases[] = {
        {"twice the size", 3840, 2160, 1920, 1080, false, {100, 100, 200, 50}, {200, 200, 600, 300}},
        // The right half of a 1920 x 1080 target.
        {"a viewport at x 960", 960, 1080, 960, 1080, true, {100, 100, 200, 50}, {1060, 100, 1260, 150}},
        {"clamped to the target", 1920, 1080, 1920, 1080, false, {-50, 1000, 5000, 5000}, {0, 1000, 1920, 2080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuiRenderer::Output out;
        out.width = c.targetW;
        out.height = c.targetH;
        out.hasViewport = c.viewport;
        // The order is x, width, y, height and then the depth range. It is filled in for every
        // case but counts only with hasViewport: the 960 is added to left and right in the
        // viewport case (100 becomes 1060) and is absent from the others.
        out.viewport = {960, u16(c.targetW), 0, u16(c.targetH), 0.0f, 1.0f};
        float so[4];
        GuiRenderer::ScaleOffset(c.targetW, c.targetH, c.layoutW, c.layoutH, so);
        const GuiRenderer::Scissor s = GuiRenderer::ScissorOf(out, so, c.clip);
        EXPECT_EQ(s.left, c.scissor.left);
        EXPECT_EQ(s.top, c.scissor.top);
        EXPECT_EQ(s.right, c.scissor.right);
        EXPECT_EQ(s.bottom, c.scissor.bottom);
    }
}

// ---- Frames -------------------------------------------------------------------

class GuiRendererFrame : public test::GuiFixture {
protected:
    // As the base setup can stop early, m_renderer may stay null; teardown tests for that.
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        m_renderer = GetScope().New<GuiRenderer>(GetScope(), *m_gui, *m_device);
    }
    void TearDown() override {
        // The renderer lets go of its graphics first, then the targets are released, and both need
        // the device that the base teardown takes down.
        if (m_renderer) m_renderer->DisposeGraphics(*m_device);
        for (TextureId id : m_textures) m_device->ReleaseTexture(id);
        GuiFixture::TearDown();
    }
    // Each target is remembered in m_textures, so a test never releases one itself.
    TextureId Target(u32 w, u32 h) {
        const TextureId id = m_device->CreateTexture(nullptr, {"gui target"},
                                                     gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead, w, h,
                                                     1, 1, gx::TextureFormat::RGBA8);
        EXPECT_TRUE(id.IsValid());
        m_textures.push_back(id);
        return id;
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
    // The passes one group submits, as the device logs them.
    std::vector<std::string> Submit(u32 group) {
        // The capture is in place before logging is switched on, and logging covers just the one
        // call, so the lines belong to this group's submission.
        test::LogCapture logs;
        gx::SetSubmitLoggingEnabled(true);
        m_renderer->SubmitDrawGroup(group, Context());
        gx::SetSubmitLoggingEnabled(false);
        std::vector<std::string> passes;
        // Keeps what follows the seven characters of "Submit ", whatever stands before them: a
        // line ending in "Submit Nuklear / 0" yields "Nuklear / 0". Lines without the word are
        // dropped, so the size of the result is the number of passes.
        for (const std::string& line : logs.Lines())
            if (const size_t at = line.find("Submit "); at != std::string::npos) passes.push_back(line.substr(at + 7));
        return passes;
    }
    const float* Constants() {
        // The lists of a frame share this buffer, so after a submission it shows the constants of
        // the last list that was submitted.
        return static_cast<const float*>(m_device->MapPersistentUnsynchronized(m_renderer->Constants()));
    }

    GuiRenderer* m_renderer = nullptr;
    std::vector<TextureId> m_textures;
};

TEST_F(GuiRendererFrame, ContextsShareOneBufferEachDrawReachingItsSliceByBaseVertexAndFirstIndex) {
    // The first window has an empty body and records just its background, one rectangle of four
    // vertices and six indices. That gives the second context a known starting point.
    test::GuiKit one, two;
    one.Window(0, 0, 100, 50, [](nk_context*) {});
    two.Window(10, 10, 300, 200, [](nk_context* ctx) {
        nk_layout_row_dynamic(ctx, 30, 1);
        nk_label(ctx, "ab", NK_TEXT_LEFT);
    });
    GuiContext first(m_gui), second(m_gui);
    // The contexts borrow the command lists of the kits, so the kits are declared first and
    // outlive them.
    first.m_kit = one.Context();
    second.m_kit = two.Context();
    const TextureId target = Target(64, 32);
    test::ExpectAssertions asserts;
    m_renderer->Reset();
    m_renderer->EnsureDrawGroups(2);
    // The last three arguments are the viewport, the clear and anti-aliasing. Only the second
    // context asks for anti-aliasing, which its draw list must carry.
    m_renderer->AddContext(0, *m_device, first, target, nullptr, nullptr, false);
    m_renderer->AddContext(1, *m_device, second, target, nullptr, nullptr, true);
    // Contexts have to be added before this conversion, and the groups must exist before that; the
    // draws read below are available only after it.
    m_renderer->BuildDrawables(*m_device);
    m_renderer->StreamVertexData(Context());

    const GuiRenderer::DrawList& a = m_renderer->DrawGroup(0)[0];
    const GuiRenderer::DrawList& b = m_renderer->DrawGroup(1)[0];
    ASSERT_EQ(a.numDraws, 1u);  // the window's background
    ASSERT_GE(b.numDraws, 1u);
    const GuiRenderer::Draw* da = m_renderer->DrawsOf(a);
    const GuiRenderer::Draw* db = m_renderer->DrawsOf(b);
    EXPECT_EQ(da[0].baseVertex, 0u);
    EXPECT_EQ(da[0].firstIndex, 0u);
    EXPECT_EQ(da[0].elements, 6u);
    // The second context's indices count from its own first vertex. Base vertex 4 skips the
    // background's vertices and first index 6 skips its indices, so the index values need no
    // rewriting.
    EXPECT_EQ(db[0].baseVertex, 4u);
    EXPECT_EQ(db[0].firstIndex, 6u);
    EXPECT_FALSE(db[0].scissored);
    // Later commands of a context keep its base vertex and follow its indices.
    for (u32 i = 1; i < b.numDraws; ++i) {
        EXPECT_EQ(db[i].baseVertex, 4u);
        // The index ranges of one context touch without gaps: each draw starts where the previous
        // one ended.
        EXPECT_EQ(db[i].firstIndex, db[i - 1].firstIndex + db[i - 1].elements);
    }
    EXPECT_TRUE(b.antiAliasing);
    EXPECT_EQ(asserts.Count(), 0);
}

TEST_F(GuiRendererFrame, ADrawListIsSubmittedWithItsConstantsWhenItDrewOrClears) {
    test::GuiKit drawn, empty;
    drawn.Window(0, 0, 100, 50, [](nk_context*) {});
    empty.Empty();
    // Four ways for a list to end up: drawn commands, no commands, no commands but a clear, and no
    // command list at all.
    GuiContext withDraws(m_gui), nothing(m_gui), nothingCleared(m_gui), noKit(m_gui);
    withDraws.m_kit = drawn.Context();
    nothing.m_kit = empty.Context();
    nothingCleared.m_kit = empty.Context();
    // A layout of twice the target's size.
    withDraws.m_virtualWidth = 128.0f;
    withDraws.m_virtualHeight = 64.0f;
    // The values do not matter here; passing a pointer to a clear is what makes an otherwise empty
    // list worth submitting.
    gx::ClearCommand clear{};
    const TextureId target = Target(64, 32);
    test::ExpectAssertions asserts;
    m_renderer->Reset();
    m_renderer->EnsureDrawGroups(1);
    m_renderer->AddContext(0, *m_device, nothing, target, nullptr, nullptr, false);
    m_renderer->AddContext(0, *m_device, noKit, target, nullptr, nullptr, false);
    m_renderer->AddContext(0, *m_device, nothingCleared, target, nullptr, &clear, false);
    // Added last on purpose, so that its constants are the ones left in the shared buffer when
    // they are read.
    m_renderer->AddContext(0, *m_device, withDraws, target, nullptr, nullptr, false);
    m_renderer->BuildDrawables(*m_device);
    m_renderer->StreamVertexData(Context());
    // All four contexts get a list; leaving out the two with nothing to do happens at submission,
    // which is why two passes follow.
    ASSERT_EQ(m_renderer->DrawGroup(0).size(), 4u);

    const std::vector<std::string> passes = Submit(0);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_NE(passes[0].find("Nuklear / 0 - with clear"), std::string::npos) << passes[0];
    // Position 0 means that nothing comes before the name, and the next check makes sure that this
    // pass is not marked as a clear.
    EXPECT_EQ(passes[1].find("Nuklear / 0"), 0u) << passes[1];
    EXPECT_EQ(passes[1].find("clear"), std::string::npos) << passes[1];
    // The last list's scale-offset, then zeros.
    const float* c = Constants();
    ASSERT_NE(c, nullptr);
    // Layout 128 x 64 and target 64 x 32 have the same aspect, so there are no bars and both
    // offsets are 0. The scale is one over the layout size: x 128 gives 1, the right edge of the
    // target.
    const float expected[8] = {1.0f / 128.0f, 1.0f / 64.0f, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(c[i], expected[i]) << i;
    // A group past the list is ignored.
    EXPECT_TRUE(Submit(5).empty());
    EXPECT_EQ(asserts.Count(), 0);
}

TEST_F(GuiRendererFrame, ProgrammingErrorsAddNothing) {
    GuiContext context(m_gui);
    const TextureId target = Target(64, 32);
    m_renderer->Reset();
    m_renderer->EnsureDrawGroups(1);
    test::ExpectAssertions asserts;
    // One group exists, so index 1 is the first one out of range; the next call has a valid group
    // but a default, invalid texture.
    m_renderer->AddContext(1, *m_device, context, target, nullptr, nullptr, false);
    m_renderer->AddContext(0, *m_device, context, TextureId(), nullptr, nullptr, false);
    EXPECT_TRUE(asserts.Saw("group < m_drawGroups.size()"));
    EXPECT_TRUE(asserts.Saw("texture"));
    // The bad index did not create a group, and neither call left a list in the one that exists.
    EXPECT_EQ(m_renderer->NumDrawGroups(), 1u);
    EXPECT_TRUE(m_renderer->DrawGroup(0).empty());
}

TEST_F(GuiRendererFrame, AFrameWithMoreVerticesThanBeforeGrowsTheVertexBufferWhichLaterFramesKeep) {
    // A label of blocks, four vertices each: more than the buffer holds.
    const u32 blocks = GuiRenderer::kVertexBytes / (4 * GuiRenderer::kVertexSize) + 100;
    const std::string text(blocks, 'x');
    test::GuiKit kit(2 * blocks + (32u << 10));
    kit.Window(0, 0, 400, 300, [&](nk_context* ctx) {
        nk_layout_row_dynamic(ctx, 30, 1);
        nk_label(ctx, text.c_str(), NK_TEXT_LEFT);
    });
    GuiContext context(m_gui);
    context.m_kit = kit.Context();
    const TextureId target = Target(64, 32);
    // Noted before any growth, because the id must stay the same while the storage behind it gets
    // larger.
    const BufferId before = m_renderer->VertexBuffer();
    test::ExpectAssertions asserts;
    test::LogCapture logs;
    // The first pass makes the buffer grow; the second repeats the frame to show that the larger
    // size survives Reset.
    for (int frame = 0; frame < 2; ++frame) {
        m_renderer->Reset();
        m_renderer->EnsureDrawGroups(1);
        m_renderer->AddContext(0, *m_device, context, target, nullptr, nullptr, false);
        m_renderer->BuildDrawables(*m_device);
        m_renderer->StreamVertexData(Context());
        EXPECT_EQ(m_renderer->VertexBuffer(), before);
        EXPECT_GT(m_renderer->VertexBufferBytes(), GuiRenderer::kVertexBytes);
        // The added one is the window's background, another four vertices on top of the label's
        // blocks.
        EXPECT_GE(m_renderer->VertexBufferBytes(), (blocks + 1) * 4 * GuiRenderer::kVertexSize);
    }
    EXPECT_EQ(logs.Count("is full"), 0);
    // Made to be re-created in place: the frame's draw items stay valid.
    EXPECT_EQ(logs.Count("Recycling a buffer"), 0);
    EXPECT_EQ(asserts.Count(), 0);
}

TEST_F(GuiRendererFrame, AContextPastWhatItsIndicesReachWarnsAndDrawsWhatWasConverted) {
    // 16-bit indices: one context reaches at most 65536 vertices, 16384 blocks.
    const std::string text(20000, 'x');
    test::GuiKit kit(2 * text.size() + (32u << 10));
    kit.Window(0, 0, 400, 300, [&](nk_context* ctx) {
        nk_layout_row_dynamic(ctx, 30, 1);
        nk_label(ctx, text.c_str(), NK_TEXT_LEFT);
    });
    GuiContext context(m_gui);
    context.m_kit = kit.Context();
    const TextureId target = Target(64, 32);
    test::ExpectAssertions asserts;
    test::LogCapture logs;
    m_renderer->Reset();
    m_renderer->EnsureDrawGroups(1);
    m_renderer->AddContext(0, *m_device, context, target, nullptr, nullptr, false);
    m_renderer->BuildDrawables(*m_device);
    m_renderer->StreamVertexData(Context());
    EXPECT_TRUE(logs.Has("Vertex buffer is full!"));
    const GuiRenderer::DrawList& list = m_renderer->DrawGroup(0)[0];
    // Summed over the list because a context's geometry may be spread over several draws.
    u32 elements = 0;
    for (u32 i = 0; i < list.numDraws; ++i) elements += m_renderer->DrawsOf(list)[i].elements;
    EXPECT_EQ(m_renderer->StagedVertexBytes(), 65536u * GuiRenderer::kVertexSize);
    // 65536 vertices make 16384 whole blocks of six indices, 98304 in all, so conversion stops at
    // the limit and keeps what came before it.
    EXPECT_EQ(elements, 65536u / 4 * 6);
    // A cut-off context is still submitted, as a single pass.
    EXPECT_EQ(Submit(0).size(), 1u);
    EXPECT_EQ(asserts.Count(), 0);
}

TEST_F(GuiRendererFrame, ATargetWithoutAreaAddsNoDrawList) {
    test::GuiKit kit;
    kit.Window(0, 0, 100, 50, [](nk_context*) {});
    GuiContext context(m_gui);
    context.m_kit = kit.Context();
    const TextureId target = Target(64, 32);
    // The width, second in the order, is 0 while the height is 32: one empty side is enough for
    // the viewport to have no area.
    const gx::RenderPassViewport empty{0, 0, 0, 32, 0.0f, 1.0f};
    test::ExpectAssertions asserts;
    test::LogCapture logs;
    m_renderer->Reset();
    m_renderer->EnsureDrawGroups(1);
    m_renderer->AddContext(0, *m_device, context, target, &empty, nullptr, false);
    // Checked straight after adding: the list is refused there, not later while converting. The
    // refusal is logged and raises no assertion.
    EXPECT_TRUE(m_renderer->DrawGroup(0).empty());
    EXPECT_TRUE(logs.Has("has no area"));
    EXPECT_EQ(asserts.Count(), 0);
}

// What the device ran: each context's draws reach their slice through base
// vertex and first index, with the list's constants at slot 2, the textured
// commands with their texture and the clipped ones with a scissor.
TEST_F(GuiRendererFrame, TheJournalShowsEachDrawAtItsSliceWithItsConstantsTextureAndScissor) {
    const TextureId image = Target(8, 8);
    test::GuiKit one;
    one.Window(0, 0, 100, 50, [](nk_context*) {});
    GuiContext first(m_gui);
    first.m_kit = one.Context();
    // A script's context: a 2160 x 1080 layout.
    GuiContext& second = *GetScope().New<GuiContext>(GetScope(), *m_gui);
    // A display of 128 x 64 with a layout width of 2160 gives a layout height of 2160 * 64 / 128 =
    // 1080.
    second.BeginFrame(0, 0, 128, 64, 2160.0f);
    ASSERT_TRUE(second.FullWindow());
    GuiCanvas* canvas = second.GetCanvas();
    gui_canvas::EnableScissor(canvas, 100, 100, 200, 50);
    gui_canvas::FillRect(canvas, 0, 0, 400, 400, 0, 0xFF0000FFu);
    // Turned off before the image, so that the fill is clipped and the image is recorded as a
    // separate, last command.
    gui_canvas::DisableScissor(canvas);
    // The texture id travels through Nuklear as the image's integer handle and comes back in the
    // draw's texture field, which is compared at the end.
    const nk_image img = nk_image_id(image.Value());
    gui_canvas::DrawImage(canvas, 0, 0, 8, 8, &img, 0xFFFFFFFFu);
    second.End();
    const TextureId target = Target(128, 64);
    test::ExpectAssertions asserts;
    m_renderer->Reset();
    m_renderer->EnsureDrawGroups(2);
    // Both contexts go into group 1 and group 0 stays empty, so the lists of one group are seen to
    // run in the order they were added.
    m_renderer->AddContext(1, *m_device, first, target, nullptr, nullptr, false);
    m_renderer->AddContext(1, *m_device, second, target, nullptr, nullptr, false);
    m_renderer->BuildDrawables(*m_device);
    m_renderer->StreamVertexData(Context());
    // Emptied right before submitting, so that the records match this group's draws one to one.
    d3d11shim::ClearDrawJournal();
    EXPECT_EQ(Submit(1).size(), 2u);

    const GuiRenderer::DrawList& a = m_renderer->DrawGroup(1)[0];
    const GuiRenderer::DrawList& b = m_renderer->DrawGroup(1)[1];
    // Flattens both lists in submission order, so that the journal entry at an index belongs to
    // the draw at the same index.
    std::vector<const GuiRenderer::Draw*> draws;
    for (const GuiRenderer::DrawList* list : {&a, &b})
        for (u32 i = 0; i < list->numDraws; ++i) draws.push_back(&m_renderer->DrawsOf(*list)[i]);
    const std::vector<d3d11shim::DrawRecord> journal = d3d11shim::DrawJournal();
    ASSERT_EQ(journal.size(), draws.size());
    for (size_t i = 0; i < journal.size(); ++i) {
        SCOPED_TRACE(i);
        const d3d11shim::DrawRecord& r = journal[i];
        EXPECT_EQ(r.call, "DrawIndexed");
        // DrawIndexed takes the index count, the start index and the base vertex, in that order;
        // the base vertex is signed in Direct3D, hence the casts.
        EXPECT_EQ(r.args[0], draws[i]->elements);
        EXPECT_EQ(r.args[1], draws[i]->firstIndex);
        EXPECT_EQ(s32(r.args[2]), s32(draws[i]->baseVertex));
        if (draws[i]->scissored) {
            EXPECT_GT(r.scissors, 0u);
        }
        bool slot2 = false;
        for (const d3d11shim::ConstantSnapshot& c : r.constants)
            if (c.slot == GuiRenderer::kConstantSlot && c.stage == d3d11shim::Stage::Vertex && c.bytes.size() >= 16) {
                slot2 = true;
                float so[4];
                std::memcpy(so, c.bytes.data(), sizeof(so));
                // Draws of the first list come first, so an index below its count selects its
                // constants and a higher one those of the second. Comparing per draw matters
                // because the two lists write different values into one buffer.
                const float* want = (i < a.numDraws ? a : b).constants;
                for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(so[k], want[k]) << k;
            }
        EXPECT_TRUE(slot2);
    }
    // The second context starts after the first one's vertices and indices.
    ASSERT_GE(b.numDraws, 2u);
    const GuiRenderer::Draw* db = m_renderer->DrawsOf(b);
    EXPECT_EQ(db[0].baseVertex, 4u);
    EXPECT_EQ(db[0].firstIndex, 6u);
    // The fill clipped to (100, 100, 200, 50) of the layout: 2160 x 1080 in
    // 128 x 64 pixels, the scale 64 / 1080.
    const GuiRenderer::Draw* clipped = nullptr;
    for (u32 i = 0; i < b.numDraws; ++i)
        if (db[i].scissored) clipped = &db[i];
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->scissor.left, 5);    // 5.93
    EXPECT_EQ(clipped->scissor.top, 5);     // 5.93
    // Edges are added up before the fraction is dropped: 5.93 + 11.85 = 17.78 gives 17, while
    // cutting each part first would give 16. The bottom edge likewise is 8.89, cut to 8.
    EXPECT_EQ(clipped->scissor.right, 17);  // 5.93 + 11.85
    EXPECT_EQ(clipped->scissor.bottom, 8);  // 5.93 + 2.96
    // The image was the last thing drawn, so the final draw must carry its texture.
    EXPECT_EQ(db[b.numDraws - 1].texture, s32(image.Value()));
    EXPECT_NE(db[b.numDraws - 1].item, nullptr);
    EXPECT_EQ(asserts.Count(), 0);
}

}  // namespace
}  // namespace tavik
