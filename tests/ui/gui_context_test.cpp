// Script GUI contexts: windows opened per frame and what the canvas records
// into their command lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/harness.h"
#include "tavik/gx/dma_context.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"

namespace tavik {
namespace {

namespace canvas = gui_canvas;

// Draws through a script GUI context and checks the Nuklear commands that result, so the tests
// compare recorded data and not pixels. The fixture begins a 1920 x 1080 frame before each test; a
// typical test then opens a window, takes its canvas, calls drawing functions on it and inspects
// the command list while the window is still open. Window() hands back the context itself, so
// calls through the returned pointer and through m_context reach the same object. Tests that need
// another size or a second frame begin it themselves.
constexpr u32 kRed = 0xFF0000FFu;
// The top byte is the alpha: 0xFF in the colour above and 0x00 here, with the other three bytes
// unchanged.
constexpr u32 kClearRed = 0x000000FFu;

class GuiContextTest : public test::GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before m_gui is dereferenced.
        if (HasFatalFailure()) return;
        m_context = GetScope().New<GuiContext>(GetScope(), *m_gui);
        Frame(1920, 1080);
    }
    void Frame(u32 w, u32 h) {
        // The layout is 1080 units high and its width follows the aspect ratio: 1280 x 1024 gives
        // 1.25 * 1080 = 1350. Rounding removes the float error the division can leave, so the
        // width is a whole number.
        m_context->BeginFrame(0, 0, s32(w), s32(h), std::round(float(w) / float(h) * 1080.0f));
    }
    // The pointers lead into the context's own command memory and are not copies, so they must not
    // be used once another frame has begun.
    std::vector<const nk_command*> Commands() {
        std::vector<const nk_command*> out;
        const nk_command* c;
        nk_foreach(c, m_context->m_kit) out.push_back(c);
        return out;
    }
    // Looks at the newest command only, so null means either an empty list or that something else
    // was recorded last. The cast holds because Nuklear's command structs start with an nk_command
    // header.
    template <class T>
    const T* Last(nk_command_type type) {
        const auto all = Commands();
        if (all.empty() || all.back()->type != type) return nullptr;
        return reinterpret_cast<const T*>(all.back());
    }
    const nk_user_font* Font() { return &m_gui->m_fonts.DefaultFont()->handle; }

    GuiContext* m_context = nullptr;
};

TEST_F(GuiContextTest, WindowsAreNamedByNameOrTitleAndThinWindowsCountOnAcrossFrames) {
    // With an empty name the title identifies the window. The second window has the same title and
    // a name of its own, and there the name wins.
    CurrentGuiWindow* a = m_context->Window("Title", "", 0, 0, 100, 100, 0);
    ASSERT_EQ(a, m_context);
    EXPECT_TRUE(m_context->WasDrawn());
    a->End();
    ASSERT_TRUE(m_context->Window("Title", "other", 0, 0, 100, 100, 0));
    m_context->End();
    std::vector<std::string> names;
    for (const nk_window& w : m_context->m_kit->windows)
        if (w.used) names.push_back(w.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Title", "other"}));

    names.clear();
    // Each pass is a new frame with two thin windows. Their counter runs on: the first frame gives
    // _full_0 and _full_1, the second _full_2 and _full_3.
    for (int frame = 0; frame < 2; ++frame) {
        Frame(1920, 1080);
        // Windows of the frame before had set the flag, so this shows that BeginFrame clears it.
        EXPECT_FALSE(m_context->WasDrawn());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(m_context->ThinWindow(0, 0, 10, 10));
            // The name is read before End, while the window is still the current one.
            names.push_back(m_context->m_kit->current->name);
            m_context->End();
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"_full_0", "_full_1", "_full_2", "_full_3"}));
    // The seven style values are back.
    EXPECT_EQ(m_context->m_kit->style.window.padding.x, 4.0f);
    EXPECT_EQ(m_context->m_kit->style.window.fixed_background.data.color.a, 255);
    // The counts can't be negative, so a sum of zero means that all four stacks are empty and no
    // push is left without its pop.
    EXPECT_EQ(m_context->m_kit->stacks.vec2_count + m_context->m_kit->stacks.float_count +
                  m_context->m_kit->stacks.color_count + m_context->m_kit->stacks.item_count,
              0);
}

TEST_F(GuiContextTest, FullWindowsCoverTheLayoutAreaOfTheirViewport) {
    const struct {
        u32 w, h;
        float layoutWidth;
    } cases[] = {{1920, 1080, 1920}, {2560, 1080, 2560}, {1280, 1024, 1350}};
    for (const auto& c : cases) {
        Frame(c.w, c.h);
        CurrentGuiWindow* window = m_context->FullWindow();
        ASSERT_TRUE(window);
        const struct nk_rect b = window->GetBounds();
        EXPECT_EQ(b.x, 0);
        EXPECT_EQ(b.y, 0);
        EXPECT_EQ(b.w, c.layoutWidth);
        EXPECT_EQ(b.h, 1080);
        EXPECT_TRUE(window->IsHovered()) << "the pointer at (0, 0) lies inside";
        window->End();
        // The viewport is in pixels and the layout in its own units: the last case has a width of
        // 1280 against a layoutWidth of 1350.
        const GuiViewportAndLayout v = m_context->GetDisplayViewportAndLayoutSize();
        EXPECT_EQ(v.width, c.w);
        EXPECT_EQ(v.layoutWidth, u32(c.layoutWidth));
        EXPECT_EQ(v.layoutHeight, 1080u);
    }
    // The end of the content region is absolute, not relative to the window: 10 + 100 = 110 and 10
    // + 50 = 60. The pointer at (0, 0) now falls outside.
    CurrentGuiWindow* inset = m_context->ThinWindow(10, 10, 100, 50);
    ASSERT_TRUE(inset);
    EXPECT_FALSE(inset->IsHovered());
    const struct nk_vec2 max = inset->GetContentRegionMax();
    EXPECT_EQ(max.x, 110);
    EXPECT_EQ(max.y, 60);
    inset->End();
}

TEST_F(GuiContextTest, ClearColoursRecordNothingForTheShapesThatTestAlpha) {
    CurrentGuiWindow* w = m_context->FullWindow();
    ASSERT_TRUE(w);
    GuiCanvas* c = w->GetCanvas();
    // Counted with the window already open, so that whatever opening it recorded stays out of the
    // comparison.
    const size_t before = Commands().size();
    float points[] = {1, 2, 3, 4, 5, 6};
    canvas::StrokeCurve(c, 0, 0, 1, 1, 2, 2, 3, 3, 1, kClearRed);
    canvas::StrokeArc(c, 50, 50, 10, 0, 90, 1, kClearRed);
    canvas::StrokeTriangle(c, 0, 0, 10, 0, 5, 5, 1, kClearRed);
    canvas::StrokePolyline(c, points, 6, 1, kClearRed);
    canvas::StrokePolygon(c, points, 6, 1, kClearRed);
    canvas::FillPolygon(c, points, 6, kClearRed);
    canvas::FillArc(c, 50, 50, 10, 0, 90, kClearRed);
    // The colour is opaque here, which leaves the zero thickness as the reason to skip the curve.
    canvas::StrokeCurve(c, 0, 0, 1, 1, 2, 2, 3, 3, 0, kRed);  // no thickness
    EXPECT_EQ(Commands().size(), before);
    w->End();
}

TEST_F(GuiContextTest, ArcsTakeDegreesAndStrokeAndFillCoverTheSameArc) {
    ASSERT_TRUE(m_context->FullWindow());
    GuiCanvas* c = m_context->GetCanvas();
    canvas::StrokeArc(c, 50, 60, 10, 0, 90, 2, kRed);
    const auto* stroke = Last<nk_command_arc>(NK_COMMAND_ARC);
    ASSERT_TRUE(stroke);
    canvas::FillArc(c, 50, 60, 10, 0, 90, kRed);
    const auto* fill = Last<nk_command_arc_filled>(NK_COMMAND_ARC_FILLED);
    ASSERT_TRUE(fill);
    EXPECT_EQ(stroke->cx, fill->cx);
    EXPECT_EQ(stroke->r, fill->r);
    EXPECT_FLOAT_EQ(stroke->a[0], fill->a[0]);
    EXPECT_FLOAT_EQ(stroke->a[1], fill->a[1]);
    // The recorded angles are in radians, so a sweep of 90 degrees comes out as pi / 2. The start
    // angle itself is only required to agree between stroke and fill.
    EXPECT_FLOAT_EQ(stroke->a[1] - stroke->a[0], 3.14159265f / 2);
    m_context->End();
}

TEST_F(GuiContextTest, AScissorMovesTheOriginAndDisablingItRestoresTheLayoutOrigin) {
    ASSERT_TRUE(m_context->FullWindow());
    GuiCanvas* c = m_context->GetCanvas();
    canvas::EnableScissor(c, 100, 100, 50, 50);
    // Coordinates count from the scissor's corner, so (0, 0) is recorded as (100, 100).
    canvas::FillRect(c, 0, 0, 10, 10, 0, kRed);
    const auto* inside = Last<nk_command_rect_filled>(NK_COMMAND_RECT_FILLED);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->x, 100);
    EXPECT_EQ(inside->y, 100);
    canvas::DisableScissor(c);
    canvas::FillRect(c, 0, 0, 10, 10, 0, kRed);
    const auto* outside = Last<nk_command_rect_filled>(NK_COMMAND_RECT_FILLED);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->x, 0);
    EXPECT_EQ(outside->y, 0);
    // Points move in place by the origin; an odd last value is left alone.
    canvas::EnableScissor(c, 100, 200, 50, 50);
    // Five floats make two points: (1, 2) becomes (101, 202), (3, 4) becomes (103, 204), and the 5
    // stays. The caller's own array is changed, so drawing it a second time would shift it again.
    float points[] = {1, 2, 3, 4, 5};
    canvas::StrokePolyline(c, points, 5, 1, kRed);
    const auto* line = Last<nk_command_polygon>(NK_COMMAND_POLYLINE);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->point_count, 2);
    EXPECT_EQ(points[0], 101);
    EXPECT_EQ(points[3], 204);
    EXPECT_EQ(points[4], 5);
    m_context->End();
}

TEST_F(GuiContextTest, AlignedTextShiftsByTheMeasuredSize) {
    ASSERT_TRUE(m_context->FullWindow());
    GuiCanvas* c = m_context->GetCanvas();
    const nk_user_font* f = Font();
    const float tw = f->width(f->userdata, f->height, "Hi", 2), th = f->height;
    canvas::DrawText(c, 100, 100, 200, 80, "Hi", f, kRed);
    const auto* plain = Last<nk_command_text>(NK_COMMAND_TEXT);
    ASSERT_TRUE(plain);
    const short px = plain->x, py = plain->y;
    // Alignment 0 has to land exactly where the unaligned call did.
    canvas::DrawTextAligned(c, 100, 100, 200, 80, "Hi", f, kRed, 0);
    const auto* left = Last<nk_command_text>(NK_COMMAND_TEXT);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->x, px);
    EXPECT_EQ(left->y, py);
    // Alignment 4 centres on both axes by putting half of the free space before the text. The
    // casts below repeat the truncation to the command's short fields.
    canvas::DrawTextAligned(c, 100, 100, 200, 80, "Hi", f, kRed, 4);
    const auto* centred = Last<nk_command_text>(NK_COMMAND_TEXT);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->x, short(100 + (200 - tw) * 0.5f));
    EXPECT_EQ(centred->y, short(100 + (80 - th) * 0.5f));
    // Only the start moves; the command keeps the full width of the box.
    EXPECT_EQ(centred->w, 200);
    // Alignment 8 puts the free space on the left, so the text ends at 100 + 200 = 300.
    canvas::DrawTextAligned(c, 100, 100, 200, 80, "Hi", f, kRed, 8);
    EXPECT_EQ(Last<nk_command_text>(NK_COMMAND_TEXT)->x, short(100 + 200 - tw));
    m_context->End();
}

TEST_F(GuiContextTest, NullImagesAndFontsAreLoggedAndRecordNothing) {
    ASSERT_TRUE(m_context->FullWindow());
    GuiCanvas* c = m_context->GetCanvas();
    const size_t before = Commands().size();
    test::LogCapture log;
    canvas::DrawImage(c, 0, 0, 10, 10, nullptr, kRed);
    canvas::DrawText(c, 0, 0, 10, 10, "score", nullptr, kRed);
    EXPECT_TRUE(log.Has("Tried to draw null image"));
    EXPECT_TRUE(log.Has("Tried to draw text with null font (score)"));
    EXPECT_EQ(Commands().size(), before);
    m_context->End();
}

TEST_F(GuiContextTest, WithoutAnOpenWindowOperationsAssertAndGiveZeros) {
    // Declared before the first call, because it collects the assertions raised below while the
    // test goes on to check the fallback values.
    test::ExpectAssertions expect;
    EXPECT_EQ(m_context->GetBounds().w, 0.0f);
    EXPECT_EQ(m_context->GetContentRegionMax().x, 0.0f);
    EXPECT_EQ(m_context->GetCanvas(), nullptr);
    EXPECT_FALSE(m_context->IsHovered());
    m_context->End();
    canvas::FillRect(nullptr, 0, 0, 10, 10, 0, kRed);
    EXPECT_TRUE(expect.Saw("window open"));
    EXPECT_TRUE(expect.Saw("canvas"));
    EXPECT_FALSE(m_context->WasDrawn());
}

TEST_F(GuiContextTest, HugeAndNaNCoordinatesSaturateInTheCommand) {
    ASSERT_TRUE(m_context->FullWindow());
    GuiCanvas* c = m_context->GetCanvas();
    // With clipping off, a test against the clip rectangle can't decide what happens to a line
    // this far outside it.
    c->use_clipping = nk_false;
    // Positions are stored as short and the thickness as unsigned short. Converting a float that
    // doesn't fit is undefined in C++, so the values must be limited first: 1e12 ends at 32767,
    // -1e12 at -32768, 1e9 at 65535, and NaN becomes 0.
    canvas::StrokeLine(c, 1e12f, -1e12f, std::nanf(""), 0, 1e9f, kRed);
    const auto* line = Last<nk_command_line>(NK_COMMAND_LINE);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->begin.x, 32767);
    EXPECT_EQ(line->begin.y, -32768);
    EXPECT_EQ(line->end.x, 0);
    EXPECT_EQ(line->line_thickness, 65535);
    m_context->End();
}

}  // namespace
}  // namespace tavik
