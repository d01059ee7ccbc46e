// The reset prompt: its states over a hold (delay, slide, shown, release),
// the panel's place on the canvas, the number of the hold's half shown in
// its document, and the reveal of each step.
#include "hud/reset_hud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/markup_fixture.h"
#include "scene/gameframedata.h"
#include "support/harness.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// One frame is 1/16 s, so 16 frames add up to exactly the fixture's 1 s delay and 4 frames to its
// 0.25 s slide. A step such as 0.1 would round, and the exact float comparisons below could fail.
constexpr float kDt = 0.0625f;  // exact in binary, so the slide's steps are too

// Drives Update one frame at a time with a fixed delta. The caller passes the hold time itself, so
// a test must advance it by kDt per call to imitate a real hold, or may jump it to sample a single
// moment.
class ResetHudUpdate : public ::testing::Test {
protected:
    ResetHudUpdate() {
        m_hud.m_delay = 1.0f;
        m_hud.m_slideTime = 0.25f;
        m_visual.visualTime.dt = kDt;
    }
    // Unwinds while the allocator and its block still exist. Nothing unwinds between frames, so
    // the whole test has to fit in the one block.
    ~ResetHudUpdate() override { m_scope.Unwind(); }
    const RMLQuad2DVisual* Frame(float held, float duration = 4.0f) {
        return m_hud.Update(m_scope, m_visual, held, duration);
    }

    // Declaration order matters: the allocator points into the block and the scope uses the
    // allocator, so each must be built after the one it needs. The vector is spelled out with
    // parentheses because braces would make the size an element.
    std::vector<u8> m_block = std::vector<u8>(64 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "frame"};
    GameVisual m_visual;
    ResetHud m_hud;
};

TEST_F(ResetHudUpdate, AHoldShorterThanTheDelayShowsNothing) {
    // Stops at 15 frames, 0.9375 s, one frame short of the delay.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(Frame(float(i) * kDt), nullptr) << i;
    EXPECT_EQ(m_hud.m_state, ResetHud::kDelaying);
    EXPECT_EQ(Frame(0.0f), nullptr);
    EXPECT_EQ(m_hud.m_state, ResetHud::kHidden);
    // A new hold starts over with the whole delay.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(Frame(float(i) * kDt), nullptr) << i;
}

TEST_F(ResetHudUpdate, TheSlideRunsFromTheRightEdgeToItsRestAndStays) {
    // The frame the delay runs out is still hidden.
    for (int i = 1; i <= 16; ++i) ASSERT_EQ(Frame(float(i) * kDt), nullptr) << i;
    EXPECT_EQ(m_hud.m_state, ResetHud::kSliding);
    // The panel moves left 114.125 px a frame. A fourth full step would reach 1525.75, past the
    // rest, so it is clamped to 1588, where the 332 px wide panel ends exactly at 1920.
    const float expected[] = {1868.125f, 1754.0f, 1639.875f, 1588.0f, 1588.0f, 1588.0f};
    int frame = 17;
    for (float x : expected) {
        SCOPED_TRACE(frame);
        const RMLQuad2DVisual* r = Frame(float(frame++) * kDt);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->quad.x0, x);
        EXPECT_EQ(r->quad.x1, x + 332.0f);
        EXPECT_EQ(r->quad.y0, 1080.0f - 138.0f);
        EXPECT_EQ(r->quad.y1, 1080.0f);
        EXPECT_EQ(r->quad.u0, 0.0f);
        EXPECT_EQ(r->quad.v1, 1.0f);
        EXPECT_EQ(r->quad.colour, 0xFFFFFFFFu);
        EXPECT_EQ(r->material, m_hud.m_quad.m_materialIndex);
    }
    EXPECT_EQ(m_hud.m_state, ResetHud::kShown);

    // Released: hidden at once, the progress kept until the next hold.
    const float progress = m_hud.m_progress;
    EXPECT_EQ(Frame(0.0f), nullptr);
    EXPECT_EQ(m_hud.m_state, ResetHud::kHidden);
    EXPECT_EQ(m_hud.m_progress, progress);
    // Right after a reset the timer reads -1: no request either.
    EXPECT_EQ(Frame(-1.0f), nullptr);
    EXPECT_EQ(m_hud.m_state, ResetHud::kHidden);
}

// Progress counts down from 2 to 0 over the hold: 2 - 2 * held / duration, so 0.5 s of 4 gives
// 1.75. The reveal is one minus its fractional part, so a whole progress (1 or 0) reads as fully
// revealed, not as zero. Both are updated from the first call, while the delay still hides the
// panel.
TEST_F(ResetHudUpdate, ProgressAndRevealFollowTheHold) {
    const struct {
        float held;  // of 4 s
        float progress;
        float reveal;
    } cases[] = {{0.5f, 1.75f, 0.25f}, {2.0f, 1.0f, 1.0f}, {3.0f, 0.5f, 0.5f}, {4.0f, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        Frame(c.held);
        EXPECT_EQ(m_hud.m_progress, c.progress);
        EXPECT_EQ(m_hud.Reveal(), c.reveal);
    }
}

// The limit is inclusive: the table above holds for exactly 4 s of 4 without a report, and only a
// longer hold trips the assertion.
TEST_F(ResetHudUpdate, AHoldBeyondItsDurationIsReported) {
    ExpectAssertions expect;
    Frame(5.0f, 4.0f);
    EXPECT_TRUE(expect.Saw("requestTimer <= requestDuration"));
}

constexpr const char* kDocument =
    "<rml><body><div id=\"num_1\">1</div><div id=\"num_2\">2</div><div id=\"num_3\">3</div></body></rml>";

class ResetHudMarkup : public MarkupFixture {
protected:
    // A fatal failure inside the base SetUp returns only from that function, so it is checked
    // before going on. The document has to be registered before a test calls InitializeMarkup.
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        m_files.files["ResetHud.rml"] = kDocument;
    }
    // The markup goes first, while the base fixture is still up; m_hud itself is destroyed only
    // after TearDown.
    void TearDown() override {
        m_hud.DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // "v" or "h" per number.
    std::string Shown() {
        std::string out;
        for (const char* id : ResetHud::kNumberIds) {
            MarkupElement* e = MarkupDocument::GetElementById(m_hud.m_quad.m_document.Get(), id);
            out += !e ? "-" : Native(e)->GetPropertyText("visibility") == "hidden" ? "h" : "v";
        }
        return out;
    }

    ResetHud m_hud;
    RMLQuad2DVisual m_record;
};

// The whole part of the progress picks the element: 1.75 and 1.0 both give the second, 0.5 the
// first. The third appears only at 2.0, the very start of a hold. Zero and below hide all three,
// although 0.0 has the same whole part as 0.5.
TEST_F(ResetHudMarkup, TheHoldsHalfPicksTheNumber) {
    m_hud.InitializeMarkup(m_scope);
    ASSERT_TRUE(m_hud.m_quad.m_document);
    MarkupDrawList list(nullptr);
    const struct {
        float progress;
        const char* shown;
    } cases[] = {{1.75f, "hvh"}, {1.0f, "hvh"}, {0.5f, "vhh"}, {2.0f, "hhv"}, {0.0f, "hhh"}, {-1.0f, "hhh"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        m_hud.m_progress = c.progress;
        m_hud.RenderMarkup(m_scope, list, &m_record);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_FALSE(m_hud.m_markupCache.m_dirty);
    }
    // Without a record nothing changes.
    m_hud.m_progress = 1.5f;
    m_hud.RenderMarkup(m_scope, list, nullptr);
    EXPECT_EQ(Shown(), "hhh");
}

TEST_F(ResetHudMarkup, AMissingNumberIsReportedAndTheOthersStillWork) {
    m_files.files["ResetHud.rml"] = "<rml><body><div id=\"num_1\">1</div><div id=\"num_3\">3</div></body></rml>";
    m_hud.InitializeMarkup(m_scope);
    MarkupDrawList list(nullptr);
    {
        // Each block has its own guard, so each count covers one render: the absent element is
        // reported once per call, whether or not it is the one to show.
        ExpectAssertions expect;
        m_hud.m_progress = 0.5f;
        m_hud.RenderMarkup(m_scope, list, &m_record);
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("name"));
        EXPECT_EQ(Shown(), "v-h");
    }
    {
        // The missing one's step: reported, nothing shown.
        ExpectAssertions expect;
        m_hud.m_progress = 1.5f;
        m_hud.RenderMarkup(m_scope, list, &m_record);
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_EQ(Shown(), "h-h");
    }
}

TEST_F(ResetHudMarkup, AReloadBindsTheNewDocument) {
    m_hud.InitializeMarkup(m_scope);
    MarkupDrawList list(nullptr);
    m_hud.m_progress = 0.5f;
    m_hud.RenderMarkup(m_scope, list, &m_record);
    // The progress stays at 0.5 across the reload, so the visibility must be applied again because
    // the document changed, not because the number did. Elements still bound to the old document
    // would leave all three numbers visible in the new one.
    m_hud.m_quad.m_reloadRequested = true;
    m_hud.RenderMarkup(m_scope, list, &m_record);
    EXPECT_FALSE(m_hud.m_quad.m_reloadRequested);
    EXPECT_EQ(m_hud.m_markupCache.m_document, m_hud.m_quad.m_document.Get());
    EXPECT_EQ(Shown(), "vhh");
}

}  // namespace
}  // namespace tavik::test
