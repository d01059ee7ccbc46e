// The popups: the queue and its fades, the lines' message, the placement,
// the script data with its reloads, and the pulse of their graphics.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/ui/markup_fixture.h"
#include "scene/gameframedata.h"
#include "hud/popups.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// Steps a popup model by hand-picked time steps and checks both the record it returns for drawing
// and the queue it keeps inside. Message and placement are checked through free functions fed with
// hand-made records, without a queue. The script tests build a Lua table, construct the whole
// popup object from it and then reload it with other answers, while the pulse test renders a small
// markup document at chosen times. Size supplies the data of the queue and placement tests, so its
// width, height and pulse numbers reappear in their expected values.
PopupData Size(float fadeInTime, float fadeOutTime) {
    PopupData d;
    d.width = 600;
    d.height = 200;
    d.fadeInTime = fadeInTime;
    d.fadeOutTime = fadeOutTime;
    d.pulseRate = 1.0f;
    d.pulseScale = 0.5f;
    return d;
}

// A model with both sizes and a frame to step it by.
class PopupQueue : public ::testing::Test {
protected:
    // Fades of one second make a time step equal to the change in opacity: a step of 0.5 is half a
    // fade.
    PopupQueue() { SetData(Size(1.0f, 1.0f)); }
    // Both sizes get the same record, so the large flag of a popup has no influence on the timing
    // in the queue tests.
    void SetData(const PopupData& d) {
        m_model.m_popupData.Allocate(2, MemoryTag());
        m_model.m_popupData[0] = d;
        m_model.m_popupData[1] = d;
    }
    const PopupsVisual* Step(float dt) {
        m_visual.visualTime.dt = dt;
        return m_model.Update(m_frame, m_visual);
    }
    // Needs a queue that is not empty. Call it again after a step, an add or a removal, because
    // the front may then be another popup.
    const PopupsModel::Popup& Front() { return m_model.m_popups.front(); }
    std::vector<s32> Ids() {
        std::vector<s32> ids;
        for (const PopupsModel::Popup& p : m_model.m_popups) ids.push_back(p.id);
        return ids;
    }

    LocalScope<1 << 16> m_frame;
    GameVisual m_visual;
    PopupsModel m_model;
};

TEST_F(PopupQueue, OnlyTheFrontAdvancesAndIdsStartAtOne) {
    // The first three arguments are large, high and high priority. Neither popup here has
    // priority, so the second one queues up behind the first.
    const s32 a = m_model.Add(false, false, false, 0);
    const s32 b = m_model.Add(true, true, false, 4);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // The arguments after the text are the delay and the fade length. This popup waits behind the
    // front for 1.5 seconds of steps, and its line's timer must still read the full 0.5
    // afterwards.
    m_model.AddLine(b, "waits", 0.0f, 0.5f);
    m_model.AddLine(a, "", 0.0f, 0.0f);  // empty texts are dropped
    // No popup has the id 99, so the text must not land on the front popup either.
    m_model.AddLine(99, "nobody", 0.0f, 0.0f);
    EXPECT_EQ(m_model.m_popups[0].lines.size(), 0u);

    Step(0.5f);
    EXPECT_FLOAT_EQ(Front().alpha, 0.5f);
    Step(0.5f);
    EXPECT_EQ(Front().state, PopupsModel::kShown);
    m_model.Remove(a, true);
    EXPECT_EQ(Front().state, PopupsModel::kFadingOut);
    const PopupsVisual* fading = Step(0.5f);
    ASSERT_NE(fading, nullptr);
    // Half opacity is 0.5 * 255 = 127.5, which is cut to 127 and not rounded up.
    EXPECT_EQ(fading->alpha, 127);
    // The second popup and its line have not moved.
    EXPECT_EQ(m_model.m_popups[1].state, PopupsModel::kFadingIn);
    EXPECT_FLOAT_EQ(m_model.m_popups[1].lines[0].timer, 0.5f);

    // The fade-out ends: the next popup shows as it was, then advances.
    const PopupsVisual* next = Step(0.5f);
    // The step that ends the fade-out already returns the next popup, so no empty frame lies
    // between the two. That popup gets none of the step's time, hence the opacity of 0 below.
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Ids(), std::vector<s32>{b});
    EXPECT_TRUE(next->large);
    EXPECT_TRUE(next->high);
    EXPECT_EQ(next->alpha, 0);
    ASSERT_EQ(next->lines.Size(), 1u);
    EXPECT_EQ(next->lines[0].alpha, 0.0f);
    // The line fades along with its popup instead of waiting until the popup is shown: 0.25 of its
    // 0.5 seconds gives 0.5, while the popup itself is a quarter through its fade-in.
    Step(0.25f);
    EXPECT_FLOAT_EQ(m_model.m_popups[0].lines[0].alpha, 0.5f);

    // Without the fade the popup leaves the queue by the next step. With nothing left to draw, the
    // update answers null, which callers have to expect.
    m_model.Remove(b, false);
    EXPECT_EQ(Step(0.1f), nullptr);
}

TEST_F(PopupQueue, AHighPriorityPopupReplacesAFadingFrontAndOtherwisePushesItBack) {
    struct Case {
        const char* name;
        bool fadeFront;
        // A shown front is pushed back and stays queued, giving 3, 1, 2. A front that is already
        // fading out is dropped by the add, giving 3, 2.
        std::vector<s32> ids;  // after the high-priority add (id 3)
    } cases[] = {{"FrontShown", false, {3, 1, 2}}, {"FrontFadingOut", true, {3, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.m_popups.clear();
        // The cases share one model, so the id counter has to restart as well for the ids in the
        // table to hold.
        m_model.m_nextId = 1;
        m_model.Add(false, false, false, 0);
        m_model.Add(false, false, false, 0);
        // Exactly the fade-in length, so the front counts as shown when the third popup arrives.
        Step(1.0f);
        if (c.fadeFront) m_model.Remove(1, true);
        const float timer = Front().timer;
        EXPECT_EQ(m_model.Add(false, false, true, 0), 3);
        EXPECT_EQ(Ids(), c.ids);
        if (!c.fadeFront) {
            // The pushed-back popup keeps its state and timers.
            EXPECT_EQ(m_model.m_popups[1].state, PopupsModel::kShown);
            EXPECT_EQ(m_model.m_popups[1].timer, timer);
        }
    }
}

TEST_F(PopupQueue, ARemovalWhileFadingInFadesOutFromTheCurrentOpacity) {
    const s32 id = m_model.Add(false, false, false, 0);
    Step(0.5f);
    m_model.Remove(id, true);
    EXPECT_EQ(Front().state, PopupsModel::kFadingOut);
    // The fade-out starts where the fade-in had got to: 0.5 seconds left of a length of 1.0, thus
    // opacity 0.5. Starting with the full second would make the popup flash to full opacity first.
    // After another 0.25 seconds the opacity is 0.25.
    EXPECT_FLOAT_EQ(Front().timer, 0.5f);
    EXPECT_FLOAT_EQ(Front().fadeOutTime, 1.0f);
    const PopupsVisual* r = Step(0.25f);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(Front().alpha, 0.25f);
}

// Fades without length end at once; nothing divides by them.
TEST_F(PopupQueue, FadesWithoutLengthEndAtOnce) {
    // A negative length has to act like zero. The steps below have no duration either, so a fade
    // that ends here ends because of its length and not because time has passed.
    for (float length : {0.0f, -1.0f}) {
        SCOPED_TRACE(length);
        SetData(Size(length, length));
        m_model.m_popups.clear();
        const s32 id = m_model.Add(false, false, false, 0);
        const PopupsVisual* shown = Step(0.0f);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->alpha, 255);
        m_model.Remove(id, true);
        EXPECT_EQ(Step(0.0f), nullptr);
        EXPECT_TRUE(m_model.m_popups.empty());
    }
}

TEST_F(PopupQueue, LinesWaitFadeAndShow) {
    const s32 id = m_model.Add(false, false, false, 0);
    m_model.AddLine(id, "now", 0.0f, 0.0f);
    m_model.AddLine(id, "fades", 0.0f, 1.0f);
    m_model.AddLine(id, "later", 0.5f, 0.0f);
    m_model.AddLine(id, "later fades", 0.5f, 1.0f);
    // The steps add up to 0, 0.5 and 1.0 seconds. A line first uses up its delay and then its
    // fade: the last one is still at 0 after 0.5 seconds, when its delay has just run out, and
    // reaches 0.5 at one second.
    struct Frame {
        float dt;
        float alphas[4];
    } frames[] = {{0.0f, {1.0f, 0.0f, 0.0f, 0.0f}}, {0.5f, {1.0f, 0.5f, 1.0f, 0.0f}}, {0.5f, {1.0f, 1.0f, 1.0f, 0.5f}}};
    for (const Frame& f : frames) {
        const PopupsVisual* r = Step(f.dt);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->lines.Size(), 4u);
        for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(r->lines[i].alpha, f.alphas[i]) << i;
    }
    EXPECT_STREQ(Step(0.0f)->lines[3].text, "later fades");
}

TEST(PopupMessage, LinesNotFullyShownAreWrappedInTheirAlpha) {
    // The three opacities cover the cases of the message: a fully shown line goes in bare, 0.5
    // becomes 127, and a line at 0 is still written, with a transparent colour.
    const PopupsVisual::PopupVisualString lines[] = {{"A", 1.0f}, {"B", 0.5f}, {"C", 0.0f}};
    rde::string text;
    BuildPopupMessage(ArrayView<const PopupsVisual::PopupVisualString>(lines, 3), text);
    EXPECT_STREQ(text.c_str(),
                 "A<span style=\"color:rgba(255, 255, 255, 127);\">B</span>"
                 "<span style=\"color:rgba(255, 255, 255, 0);\">C</span>");
}

TEST(PopupPlacement, AroundTheCentreOfItsSizeWithItsMaterialAndOpacity) {
    LocalScope<1 << 16> local;
    Scope& scope = local;
    PopupsView view;
    view.m_popupData.Allocate(2, MemoryTag());
    view.m_popupData[0] = Size(0.0f, 0.0f);
    // Centres are offsets from the middle of a 1920 by 1080 screen with y pointing up. For the
    // small low popup that is 960 + 10 - 300 = 670 on the left and 540 - 20 - 100 = 420 at the
    // top.
    view.m_popupData[0].lowCentre = {10.0f, 20.0f};
    view.m_popupData[0].highCentre = {0.0f, 300.0f};
    view.m_popupData[1] = Size(0.0f, 0.0f);
    view.m_popupData[1].width = 900;
    view.m_popupData[1].height = 400;
    view.m_popupData[1].pulseRate = 3.0f;
    // Just the large size gets a quad. The small one has none, and its expected material is
    // therefore -1.
    view.m_quads[1] = scope.New<RMLQuad2D>("large.rml", 900, 400);
    view.m_quads[1]->m_materialIndex = 7;
    struct Case {
        bool large, high;
        float x0, y0, x1, y1;
        s32 material;
    } cases[] = {{false, false, 670.0f, 420.0f, 1270.0f, 620.0f, -1},
                 {false, true, 660.0f, 140.0f, 1260.0f, 340.0f, -1},
                 {true, false, 510.0f, 340.0f, 1410.0f, 740.0f, 7}};
    for (const Case& c : cases) {
        PopupsVisual r;
        r.large = c.large;
        r.high = c.high;
        // The opacity ends up in the top byte of the quad's colour, above a white 0xFFFFFF.
        r.alpha = 0x80;
        PlacePopup(view, r);
        EXPECT_EQ(r.draw.quad.x0, c.x0);
        EXPECT_EQ(r.draw.quad.y0, c.y0);
        EXPECT_EQ(r.draw.quad.x1, c.x1);
        EXPECT_EQ(r.draw.quad.y1, c.y1);
        EXPECT_EQ(r.draw.quad.u1, 1.0f);
        EXPECT_EQ(r.draw.quad.colour, 0x80FFFFFFu);
        EXPECT_EQ(r.draw.material, c.material);
        EXPECT_EQ(r.pulseRate, c.large ? 3.0f : 1.0f);
    }
}

// ---- Script data -------------------------------------------------------------

class PopupScripts : public LuaFixture {
protected:
    PopupScripts() { RegisterGameLuaTypes(L); }
    // Runs before the base fixture's destructor, so the reference is given back while the Lua
    // state can still be used.
    ~PopupScripts() override {
        if (!m_uidata.Empty()) m_uidata.Release(L);
    }
    // Replaces the global table and the reference to it, which stands in for an edited script
    // before a reload. The old reference is released first because the member is about to be
    // filled again.
    void UiData(const std::string& popups) {
        if (!m_uidata.Empty()) m_uidata.Release(L);
        Run(("uidata = {} function uidata.PopupData() return " + popups + " end").c_str());
        TryGetGlobal(m_uidata, L, LuaGlobalKey("uidata", true));
        ASSERT_FALSE(m_uidata.Empty());
    }
    // One centre is written as a plain Lua table and the other as a vector object, so reading a
    // record has to cope with both forms. The fractions are exact in binary, which lets the tests
    // compare them with EXPECT_EQ.
    static std::string Record(const char* rml, int width) {
        return std::string("{ rml = '") + rml + "', width = " + std::to_string(width) +
               ", height = 100, lowCentre = { 1, 2 }, highCentre = GcNew.Vec2(3, 4), fadeInTime = 0.5,"
               " fadeOutTime = 0.25, pulseRate = 2, pulseScale = 0.5 }";
    }
    LuaTableReference m_uidata;
    LocalScope<1 << 17> m_scope;
};

TEST_F(PopupScripts, ASecondReloadKeepsTheQuadsAndOnlyRenamesAndReloadsThem) {
    UiData("{ " + Record("small.rml", 300) + ", " + Record("large.rml", 600) + " }");
    ExpectAssertions none;
    Popups popups(m_scope, {}, {}, {}, state.get(), &m_uidata);
    const PopupsModel& model = *popups.m_model;
    ASSERT_EQ(model.m_popupData.Length(), 2u);
    EXPECT_STREQ(model.m_popupData[1].rml.c_str(), "large.rml");
    EXPECT_EQ(model.m_popupData[0].highCentre.y, 4.0f);
    EXPECT_EQ(model.m_popupData[1].fadeOutTime, 0.25f);
    // The addresses are kept to show after the reload that the quads are the same objects and were
    // not created anew.
    RMLQuad2D* quads[2] = {popups.m_view->m_quads[0].Get(), popups.m_view->m_quads[1].Get()};
    ASSERT_TRUE(quads[0] && quads[1]);
    EXPECT_EQ(quads[1]->m_width, 600u);
    EXPECT_TRUE(quads[1]->m_reloadRequested);

    // Construction has already requested a load, so the flag is cleared; otherwise the check after
    // the reload would pass without the reload doing anything.
    quads[1]->m_reloadRequested = false;
    UiData("{ " + Record("small2.rml", 111) + ", " + Record("large2.rml", 222) + " }");
    popups.ReloadLua(m_scope, *state, m_uidata);
    EXPECT_EQ(popups.m_view->m_quads[1].Get(), quads[1]);
    EXPECT_STREQ(quads[1]->Document(), "large2.rml");
    EXPECT_TRUE(quads[1]->m_reloadRequested);
    // The quad keeps the width it was created with although the new record says 222. The new
    // widths reach the popup data alone, as the next check shows for the small size.
    EXPECT_EQ(quads[1]->m_width, 600u);
    EXPECT_EQ(popups.m_view->m_popupData[0].width, 111u);
    EXPECT_EQ(none.Count(), 0);
}

// Anything but two records is reported and the data read before stays.
TEST_F(PopupScripts, AnAnswerThatIsNotTwoRecordsKeepsThePreviousData) {
    UiData("{ " + Record("small.rml", 300) + ", " + Record("large.rml", 600) + " }");
    Popups popups(m_scope, {}, {}, {}, state.get(), &m_uidata);
    for (const char* answer : {"{}", "nil", "{ {}, {}, {} }", "5"}) {
        SCOPED_TRACE(answer);
        UiData(answer);
        // Created anew for each answer, so a report from an earlier answer cannot satisfy the
        // check of a later one.
        ExpectAssertions asserts;
        LogCapture log;
        popups.ReloadLua(m_scope, *state, m_uidata);
        EXPECT_TRUE(asserts.Saw("m_popupData.Size() == NUM_SIZES"));
        EXPECT_TRUE(log.Has("the popups keep their data"));
        ASSERT_EQ(popups.m_model->m_popupData.Length(), 2u);
        EXPECT_STREQ(popups.m_view->m_popupData[1].rml.c_str(), "large.rml");
    }
}

// ---- Pulse ---------------------------------------------------------------------

class PopupPulse : public MarkupFixture {};

TEST_F(PopupPulse, SizesSwingBetweenTheScaledAndTheFullAttribute) {
    m_files.files["pulse.rml"] =
        "<rml><body><div id=\"message\"></div>"
        "<div id=\"g\" class=\"graphic_pulsing\" width=\"64\" height=\"32\"><div width=\"1\" height=\"1\"></div></div>"
        "</body></rml>";
    PopupsView view;
    view.m_popupData.Allocate(2, MemoryTag());
    // Both sizes get a loaded document although just the large one is drawn; both are disposed of
    // again at the end of the test.
    for (Ptr<RMLQuad2D>& quad : view.m_quads) {
        quad = m_scope.New<RMLQuad2D>("pulse.rml", 332, 138);
        quad->InitializeMarkup(m_scope);
    }
    RMLQuad2D& quad = *view.m_quads[1];
    ASSERT_TRUE(quad.m_document);
    MarkupElement* pulsing = MarkupDocument::GetElementById(quad.m_document.Get(), "g");
    ASSERT_NE(pulsing, nullptr);

    const PopupsVisual::PopupVisualString line{"Hello", 1.0f};
    PopupsVisual record;
    record.large = true;
    record.lines = ArrayView<const PopupsVisual::PopupVisualString>(&line, 1);
    record.pulseRate = 2.0f;
    record.pulseScale = 0.5f;
    MarkupDrawList list(nullptr);
    // The expected sizes follow full * (scale + (1 - scale) * sin(pi * rate * time)). At 0.125
    // seconds the sine is 0.707, so the width is 64 * 0.854 = 54.6, written as 55, and the height
    // 27.3, written as 27.
    struct Case {
        const char* name;
        double time;
        const char* width;
        const char* height;
    } cases[] = {{"Start", 0.0, "width=\"32\"", "height=\"16\""},
                 {"QuarterPeriod", 0.125, "width=\"55\"", "height=\"27\""},
                 {"HalfPeriod", 0.25, "width=\"64\"", "height=\"32\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.RenderMarkup(m_scope, list, c.time, &record);
        // The computed sizes are written to the child, while the full 64 and 32 are read from the
        // outer element. Frames therefore do not shrink the result of the frame before.
        const std::string inner = pulsing->GetInnerRML();
        EXPECT_NE(inner.find(c.width), std::string::npos) << inner;
        EXPECT_NE(inner.find(c.height), std::string::npos) << inner;
    }
    MarkupElement* message = MarkupDocument::GetElementById(quad.m_document.Get(), "message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetInnerRML(), "Hello");
    for (Ptr<RMLQuad2D>& q : view.m_quads) q->DisposeMarkup();
}

}  // namespace
}  // namespace tavik::test
