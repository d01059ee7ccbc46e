// The hub's controls pages, splash and error popup: the gamepad panel's
// slides and its per-frame reads of the scripts, the full-screen page's
// states and strip, the splash's page sequence and prompts, the error
// popup's life; their markup over libRocket with documents in memory.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "app/menu/markup_pass_fixture.h"
#include "app/menu/menu_time.h"
#include "config/preferences.h"
#include "lua/lua_support.h"
#include "menu/hub_controls_pages.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Drives the hub's controls pages, splash and error popup frame by frame, with made-up input and
// time steps, and compares what they hand to drawing. A page is built in a memory scope and fed
// through Update, which fills a visual; the visual tells whether the page shows, where its quads
// lie and which material they use. The Lua fixture supplies scripted layouts and counts how often
// they are read. The markup fixture goes one step further, passing the visual to RenderMarkup and
// counting the renders. The splash depends on state shared by the whole run, so its tests renew it
// around themselves.
MenuUserInput ControlsInput(bool ok, bool cancel) {
    MenuUserInput input{};
    input.ok.presses = ok ? 1 : 0;
    input.cancel.presses = cancel ? 1 : 0;
    return input;
}

// A fixed device for the panel's prompts; the tests do not depend on which one it is.
UserInputDeviceId ControlsPad() { return UserInputDeviceId{rde::string("pad"), 0, 0, InputDeviceClass::Type()}; }

// Turns a vector into a list, so one EXPECT_EQ compares all three components and prints both sides
// on failure.
std::vector<float> ControlsXyz(const TVec3<float>& v) { return {v.x, v.y, v.z}; }

// ---- Gamepad pages ----------------------------------------------------------------

class GamePadPage : public ::testing::Test {
protected:
    // Builds a panel for the given id without a script state, which is why the slide values are
    // filled in by hand. The panel lives in the fixture's scope, so the returned reference holds
    // until the test ends.
    GamePadMenu& Menu(const char* id) {
        GamePadMenu& menu =
            *m_scope.Get().New<GamePadMenu>(m_scope.Get(), nullptr, "pad.tga", "pad.rml", id, ControlsPad());
        // Distinct offsets and times, so each slide tells which it is.
        menu.m_slide = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.1f, 0.2f, 0.3f, 0.4f};
        return menu;
    }
    HeapScope m_scope{1 << 18};
};

TEST_F(GamePadPage, TransitionsSlideThePanelOfTheIdsEntryInOrOut) {
    // The two scroll kinds map to one method, TransitionSideways, whose last argument is true for
    // leftward.
    enum Kind { Up, Down, LeftwardScroll, RightwardScroll };
    const struct {
        Kind kind;
        const char* from;
        const char* to;
        // With moves false the animation must stay untouched and the point and duration are
        // ignored. Otherwise arrives selects between the checks for a panel coming in and one
        // going out.
        bool moves, arrives;
        TVec3<float> point;  // arrival start or departure target
        float duration;
    } cases[] = {
        {Up, "other", "pad", true, true, {0, 4, 0}, 0.3f},
        {Up, "pad", "other", true, false, {0, 1, 0}, 0.1f},
        {Up, "pad", "pad", true, false, {0, 1, 0}, 0.1f},  // both: it departs
        {Up, "a", "b", false, false, {}, 0},
        {Up, "Pad", "PAD", false, false, {}, 0},  // ids are exact
        {Down, "other", "pad", true, true, {0, 2, 0}, 0.3f},
        {Down, "pad", "other", true, false, {0, 3, 0}, 0.1f},
        {LeftwardScroll, "other", "pad", true, true, {5, 0, 0}, 0.4f},   // in from the right
        {LeftwardScroll, "pad", "other", true, false, {6, 0, 0}, 0.2f},  // out to the left
        {RightwardScroll, "other", "pad", true, true, {6, 0, 0}, 0.4f},
        {RightwardScroll, "pad", "other", true, false, {5, 0, 0}, 0.2f},
        {RightwardScroll, "pad", "pad", true, false, {5, 0, 0}, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.from << " -> " << c.to);
        // The panel's own id is "pad" in all cases, so the from and to of a case decide whether it
        // comes, goes or stays out of it.
        GamePadMenu& menu = Menu("pad");
        HubAnimation& a = *menu.m_animation;
        // A place that no case uses as its point. A departure must start from here, where the
        // panel stands at that moment, and not jump to the origin first.
        a.position = {7, 7, 7};
        a.alpha = 1.0f;
        // Markers for an untouched animation: a slide resets the time to 0 and takes a duration
        // between 0.1 and 0.4, so a 9 left in duration means that nothing began.
        a.time = a.duration = 9.0f;
        switch (c.kind) {
            case Up:
                menu.TransitionUp(c.from, c.to);
                break;
            case Down:
                menu.TransitionDown(c.from, c.to);
                break;
            case LeftwardScroll:
                menu.TransitionSideways(c.from, c.to, true);
                break;
            case RightwardScroll:
                menu.TransitionSideways(c.from, c.to, false);
                break;
        }
        if (!c.moves) {
            EXPECT_EQ(a.duration, 9.0f) << "untouched";
            continue;
        }
        EXPECT_EQ(a.time, 0.0f);
        EXPECT_FLOAT_EQ(a.duration, c.duration);
        if (c.arrives) {
            // An arrival starts at the offset and ends at the origin, fully opaque. Going up from
            // "other" to "pad" starts at y = 4 and takes 0.3.
            EXPECT_EQ(ControlsXyz(a.startPosition), ControlsXyz(c.point));
            EXPECT_EQ(ControlsXyz(a.endPosition), (std::vector<float>{0, 0, 0}));
            EXPECT_EQ(a.endAlpha, 1.0f);
        } else {
            EXPECT_EQ(ControlsXyz(a.startPosition), (std::vector<float>{7, 7, 7}));
            // A departure heads for the offset and fades to zero. Going up from "pad" to "other"
            // ends at y = 1 after 0.1. With "pad" on both sides this branch applies as well.
            EXPECT_EQ(ControlsXyz(a.endPosition), ControlsXyz(c.point));
            EXPECT_EQ(a.endAlpha, 0.0f);
        }
    }
}

class GamePadPageLua : public LuaFixture {
protected:
    GamePadPageLua() {
        RegisterGameLuaTypes(L);
        // The counter rises in four functions: the curved setup, the quad and the two glows.
        // HubInfoAnimation does not count, as the panel reads it once when it is built. Both slide
        // times are 1, so half a second is half a slide, and glow(e) fills its record from one
        // number so that selected (3) and unselected (1) can be told apart.
        Run(R"(
            HubMenu = {} calls = 0
            function TryGetGlobal(name) return rawget(_G, name) end
            local glow = function(e) return { emissive = e, holoFxTint = { e, 0, 0, 0 }, edgeGlow = { e, e, e, e } } end
            function HubMenu.CurvedMenuSetup() calls = calls + 1
                return { circlePosition = { 0, 1, 0 }, up = { 0, 1, 0 }, radiusBase = 6, radiusSecondary = 6,
                         heightSecondary = 0, rotation = 10, curveSegmentSize = 1, innerBevel = 0, outerBevel = 0 } end
            function HubMenu.LevelSelectQuad(a) calls = calls + 1 return { -2, 1, 2, -1 } end
            function HubMenu.GetSelectedHoloEdgeGlowSetup(a) calls = calls + 1 return glow(3) end
            function HubMenu.GetHoloEdgeGlowSetup(a) calls = calls + 1 return glow(1) end
            function HubMenu.HubInfoAnimation(a)
                return { upOutOffset = 1, upInOffset = 2, downOutOffset = 3, downInOffset = 4, rightOffset = 5,
                         leftOffset = 6, verticalOutTime = 1, horizontalOutTime = 1, verticalInTime = 1,
                         horizontalInTime = 1 } end
        )");
    }
    // Reads the counter from Lua and pops it again, leaving the stack as it was.
    int Calls() {
        lua_getglobal(L, "calls");
        const int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
    // Holds the panel for the whole test, while the second scope takes the records that Update
    // makes for a frame.
    HeapScope m_scope{1 << 18};
    HeapScope m_frame{1 << 18};
};

TEST_F(GamePadPageLua, OnlyAShowingPanelReadsTheScriptsAndMakesRecords) {
    // This time the panel gets a script state, and so fills its slides from HubInfoAnimation while
    // it is being built.
    GamePadMenu& menu =
        *m_scope.Get().New<GamePadMenu>(m_scope.Get(), state.get(), "pad.tga", "pad.rml", "pad", ControlsPad());
    EXPECT_EQ(menu.m_slide.downInOffset, 4.0f) << "the slides from the scripts";
    // Set by hand as a recognisable number; it must come out again as the material of the layout
    // record.
    menu.m_layout->m_materialKey = 7;
    GamePadMenuVisual visual;
    menu.Update(m_frame.Get(), MenuDt(0.5f), state.get(), visual);
    EXPECT_FALSE(visual.visible) << "never arrived";
    EXPECT_EQ(visual.layoutQuads.Size(), 0u);
    // Still zero after construction and one update: a panel that has not arrived costs no script
    // calls in its frames.
    EXPECT_EQ(Calls(), 0);

    menu.TransitionUp("home", "pad");
    // Half of the one-second slide is over, so the panel shows at a place between offset and
    // origin. The checks below therefore use the animation's present position instead of fixed
    // numbers.
    menu.Update(m_frame.Get(), MenuDt(0.5f), state.get(), visual);
    ASSERT_TRUE(visual.visible);
    EXPECT_EQ(Calls(), 4) << "four reads per shown frame, none cached";
    ASSERT_EQ(visual.layoutQuads.Size(), 1u);
    const GamePadLayoutQuad& record = visual.layoutQuads[0];
    EXPECT_EQ(record.material, 7u);
    EXPECT_EQ(record.radiusOffset, 0.0f);
    const HubAnimation& a = *menu.m_animation;
    const MenuRendererQuad& q = record.quads[0];
    // The corner is the scripted one, { -2, 1, 2, -1 }, moved by the animation: with the panel at
    // x = 0 the left edge would be -2.
    EXPECT_FLOAT_EQ(q.x0, a.position.x - 2.0f);
    EXPECT_FLOAT_EQ(q.y0, a.position.y + 1.0f);
    EXPECT_FLOAT_EQ(q.y1, a.position.y - 1.0f);
    // v runs from 1 at y0 to 0 at y1, so the upper edge takes the far end of the texture.
    EXPECT_EQ(q.v0, 1.0f);
    EXPECT_EQ(q.v1, 0.0f);
    // White with the animation's alpha in the top byte, cut and not rounded: an alpha of 0.5 gives
    // 127.5, stored as 127, so 0x7FFFFFFF.
    EXPECT_EQ(q.colour, (u32(a.alpha * 255.0f) << 24) | 0xFFFFFFu);
    EXPECT_EQ(visual.selectedGlow.emissive, 3.0f);
    EXPECT_EQ(visual.unselectedGlow.emissive, 1.0f);
    EXPECT_EQ(visual.setup.rotation, 10.0f);
    ASSERT_EQ(visual.prompts.quads.Size(), 1u);

    menu.TransitionUp("pad", "deeper");
    // Three half seconds outlast the one-second way out, so the panel is gone by the last of them.
    for (int i = 0; i < 3; ++i) menu.Update(m_frame.Get(), MenuDt(0.5f), state.get(), visual);
    EXPECT_FALSE(visual.visible) << "slid out";
    // The frames of the slide out may still have read the scripts. Only from here on, with the
    // panel hidden, must the counter stand still.
    const int before = Calls();
    menu.Update(m_frame.Get(), MenuDt(0.5f), state.get(), visual);
    EXPECT_EQ(Calls(), before);
    EXPECT_FALSE(visual.visible);
}

// ---- Full-screen controls --------------------------------------------------------

TEST(FullscreenControlsPage, OpensTheFrameAfterAndClosesOnAcceptOrBack) {
    HeapScope scope(1 << 18);
    HeapScope frame(1 << 16);
    FullscreenControlsMenu menu(scope.Get(), "keys.tga", "keys.rml");
    EXPECT_EQ(menu.m_quad->m_width, 1920u);
    EXPECT_EQ(menu.m_quad->m_height, 100u);
    EXPECT_EQ(menu.m_layout.m_quadFunction, "FullscreenControlsLayoutQuad");
    // No scripts run in this test, so the picture's corners and both material numbers are set
    // directly, each different from the others.
    menu.m_layout.m_quad = {100, 50, 1820, 1030};
    menu.m_layout.m_materialKey = 4;
    menu.m_quad->m_materialIndex = 9;
    // One continuous run, not separate cases: a row starts from the state that the row before it
    // left. Opening shows the page one frame later, accept or back hides it in the same frame, and
    // the last row checks that it stays closed.
    const struct {
        bool open;
        MenuUserInput input;
        bool visible;
    } frames[] = {
        {false, {}, false},
        {true, ControlsInput(true, false), false},   // the opening press is still in the frame
        {false, ControlsInput(false, true), false},  // closed at once: never shown
        {true, {}, false},
        {false, {}, true},
        {false, {}, true},
        {false, ControlsInput(true, false), false},
        {false, {}, false},
    };
    for (u32 f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(f);
        // Opens before the update, so the same frame's input meets a page just opened. This is
        // what the second row tests, where accept is still pressed from the opening.
        if (frames[f].open) menu.Open();
        // Made new for each frame, so that no value from the frame before can satisfy a check.
        FullscreenControlsVisual visual;
        menu.Update(frame.Get(), frames[f].input, MenuDt(0.016f), visual);
        EXPECT_EQ(visual.visible, frames[f].visible);
        if (!visual.visible) continue;
        // The strip covers the canvas's bottom 100 units, whatever the picture.
        const MenuRendererQuad& strip = visual.rml.quad;
        // The strip uses the material of the markup quad (9) and the picture that of the layout
        // (4); swapping the two would fail here and below.
        EXPECT_EQ(visual.rml.material, 9);
        EXPECT_EQ((std::vector<float>{strip.x0, strip.y0, strip.x1, strip.y1}),
                  (std::vector<float>{0, 980, 1920, 1080}));
        EXPECT_EQ((std::vector<float>{strip.u0, strip.v0, strip.u1, strip.v1}), (std::vector<float>{0, 0, 1, 1}));
        EXPECT_EQ(strip.colour, 0xFFFFFFFFu);
        ASSERT_EQ(visual.layoutQuads.Size(), 1u);
        EXPECT_EQ(visual.layoutQuads[0].material, 4u);
        // The picture keeps the layout's corners as they are: no animation moves it and its colour
        // is opaque white.
        const MenuRendererQuad& picture = visual.layoutQuads[0].quads[0];
        EXPECT_EQ((std::vector<float>{picture.x0, picture.y0, picture.x1, picture.y1}),
                  (std::vector<float>{100, 50, 1820, 1030}));
        EXPECT_EQ(picture.colour, 0xFFFFFFFFu);
    }
}

// ---- Splash ----------------------------------------------------------------------

ArrayData<HubSplashConfig> SplashPages(const std::vector<std::pair<float, float>>& times) {
    // Makes one page per pair, the first number being the time after which the page moves on and
    // the second the delay of its prompts. A continue time of 0 marks a page that waits for the
    // player.
    ArrayData<HubSplashConfig> out(u32(times.size()), MemoryTag());
    for (u32 i = 0; i < times.size(); ++i) {
        out[i].continueTime = times[i].first;
        out[i].promptTime = times[i].second;
        out[i].texture = "splash.tga";
        out[i].rml = "splash.rml";
    }
    return out;
}

class SplashPage : public ::testing::Test {
protected:
    // Only the first splash of a run shows, and that fact is kept in a global. It is renewed
    // before a test, so earlier tests cannot block its splash, and afterwards for the tests that
    // follow.
    void SetUp() override { g_hubSplashRun.Renew(); }
    void TearDown() override { g_hubSplashRun.Renew(); }
    HubSplash& Splash(const std::vector<std::pair<float, float>>& times, bool firstRun = false) {
        // Must be set before the splash is built, since the preferences are handed to its
        // constructor.
        m_preferences.firstRun = firstRun;
        return *m_scope.Get().New<HubSplash>(m_scope.Get(), SplashPages(times), m_preferences);
    }
    // Plays one frame into a fresh visual and returns it, so a hidden frame cannot carry over
    // quads from a shown one.
    FullscreenControlsVisual Frame(HubSplash& splash, const MenuUserInput& input, float dt) {
        FullscreenControlsVisual visual;
        splash.Update(m_frame.Get(), input, MenuDt(dt), visual);
        return visual;
    }

    // Declared first and so destroyed last, after the scope that holds the splashes built with it.
    Preferences m_preferences;
    HeapScope m_scope{1 << 18};
    HeapScope m_frame{1 << 18};
};

// One frame of a splash case: what goes in, and what the splash must show and hold afterwards.
struct SplashStep {
    MenuUserInput input;
    float dt;
    bool visible, prompt;
    // In the cases below the state is 1 on a timed page, 2 while waiting without prompts, 3 with
    // prompts, 4 after the last page and 5 once back has skipped the rest. The page is an index
    // and equals the page count when the splash ends normally; a skip leaves it where it was.
    s32 page, state;
};

TEST_F(SplashPage, PagesMoveOnByTimeOrByThePlayer) {
    const MenuUserInput none{}, ok = ControlsInput(true, false), back = ControlsInput(false, true);
    // The time steps add up exactly in floating point where a limit is met: 0.5 + 0.25 + 0.25
    // reaches the prompt delay of 1 with no rounding. In that first-launch case accept and back do
    // nothing until the third frame, and only the accept after it ends the splash. On a timed page
    // accept has no effect either.
    const struct {
        const char* name;
        std::vector<std::pair<float, float>> pages;
        bool firstRun;
        std::vector<SplashStep> steps;
    } cases[] = {
        {"waits at once with prompts",
         {{0, 2}, {0, 2}},
         false,
         {{none, 5, true, true, 0, 3}, {ok, 0.1f, true, true, 1, 3}, {ok, 0.1f, false, false, 2, 4}}},
        {"a first launch waits without prompts and ignores input",
         {{0, 1}},
         true,
         {{ok, 0.5f, true, false, 0, 2},
          {back, 0.25f, true, false, 0, 2},
          {none, 0.25f, true, true, 0, 3},
          {ok, 0.1f, false, false, 1, 4}}},
        {"back skips the rest",
         {{0, 0}, {0, 0}, {0, 0}},
         false,
         {{back, 0.1f, false, false, 0, 5}, {ok, 0.1f, false, false, 0, 5}}},
        {"a timed page moves on by itself",
         {{1, 0}, {0, 0}},
         false,
         {{ok, 0.5f, true, false, 0, 1}, {none, 0.5f, true, true, 1, 3}, {back, 0, false, false, 1, 5}}},
        {"the last timed page ends it",
         {{0.5f, 0}},
         true,
         {{none, 0.25f, true, false, 0, 1}, {none, 0.25f, false, false, 1, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds another splash in the same test; without the renewal all but the first
        // would stay idle.
        g_hubSplashRun.Renew();
        HubSplash& splash = Splash(c.pages, c.firstRun);
        for (u32 s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE(s);
            const SplashStep& step = c.steps[s];
            const FullscreenControlsVisual visual = Frame(splash, step.input, step.dt);
            EXPECT_EQ(visual.visible, step.visible);
            EXPECT_EQ(splash.m_page, step.page);
            EXPECT_EQ(splash.m_state, step.state);
            // For a hidden frame only the page and state count; the rest of the visual is not
            // looked at.
            if (!visual.visible) continue;
            EXPECT_EQ(visual.prompt, step.prompt);
            EXPECT_EQ(visual.pageIndex, step.page);
            EXPECT_EQ(
                (std::vector<float>{visual.rml.quad.x0, visual.rml.quad.y0, visual.rml.quad.x1, visual.rml.quad.y1}),
                (std::vector<float>{0, 0, 1920, 1080}));
            EXPECT_EQ(visual.layoutQuads.Size(), 1u);
        }
    }
}

TEST_F(SplashPage, OnlyTheFirstSplashOfARunShows) {
    // Checked before any update: the constructor itself claims the run and makes one quad for the
    // page.
    HubSplash& first = Splash({{0, 0}});
    EXPECT_EQ(first.m_state, HubSplash::kWaiting);
    EXPECT_EQ(first.m_quads.Size(), 1u);
    HubSplash& second = Splash({{0, 0}});
    EXPECT_EQ(second.m_state, HubSplash::kIdle);
    // A splash that may not show makes no quads at all, so it needs no textures or documents
    // either.
    EXPECT_EQ(second.m_quads.Size(), 0u);
    EXPECT_FALSE(Frame(second, ControlsInput(true, false), 0.1f).visible);

    // With the run renewed, only the empty page list can be the reason for the next splash staying
    // idle.
    g_hubSplashRun.Renew();
    HubSplash& empty = Splash({});
    EXPECT_EQ(empty.m_state, HubSplash::kIdle) << "no pages: nothing to show";
    EXPECT_FALSE(Frame(empty, {}, 0.1f).visible);
}

// ---- Error popup -----------------------------------------------------------------

TEST(HubErrorPopup, ShowsWhilePendingAndShownUntilAcceptOrBack) {
    HeapScope scope(1 << 18);
    HeapScope frame(1 << 16);
    HubError error(scope.Get());
    EXPECT_EQ(error.m_quad->m_width, 800u);
    EXPECT_EQ(error.m_quad->m_height, 300u);
    EXPECT_STREQ(error.m_quad->Document(), "vehicleeditorerror.rml");
    error.m_quad->m_materialIndex = 3;
    // Plays one frame; shown says whether the popup may appear in it, apart from whether an error
    // is waiting.
    auto frameOf = [&](const MenuUserInput& input, bool shown) {
        HubErrorVisual visual;
        error.Update(frame.Get(), input, MenuDt(0.016f), visual, shown);
        return visual;
    };
    EXPECT_FALSE(frameOf({}, true).visible) << "nothing raised";
    error.Raise("No vehicles");
    // Accept is pressed while the popup cannot be seen. The press must not dismiss an error that
    // the player has not read.
    EXPECT_FALSE(frameOf(ControlsInput(true, false), false).visible) << "not shown: stays pending";
    EXPECT_TRUE(error.m_pending);
    const HubErrorVisual visual = frameOf({}, true);
    ASSERT_TRUE(visual.visible);
    EXPECT_EQ(visual.message, "No vehicles");
    EXPECT_EQ(visual.rml.material, 3);
    // Centred on the 1920 by 1080 canvas: (1920 - 800) / 2 = 560 and (1080 - 300) / 2 = 390, and
    // the far corner adds the size to give 1360 and 690.
    EXPECT_EQ((std::vector<float>{visual.rml.quad.x0, visual.rml.quad.y0, visual.rml.quad.x1, visual.rml.quad.y1}),
              (std::vector<float>{560, 390, 1360, 690}));
    EXPECT_EQ(visual.rml.quad.colour, 0xFFFFFFFFu);
    // Accept and back do the same. Either hides the popup in its own frame and clears the pending
    // error, so the error must be raised again for the second round.
    for (const MenuUserInput& input : {ControlsInput(true, false), ControlsInput(false, true)}) {
        error.Raise("again");
        EXPECT_FALSE(frameOf(input, true).visible);
        EXPECT_FALSE(error.m_pending);
        EXPECT_FALSE(frameOf({}, true).visible);
    }
}

// ---- Markup ----------------------------------------------------------------------

constexpr const char* kSplashDocument =
    "<rml><body><div id=\"buttonA\">A</div><div id=\"promptA\">go</div><div id=\"buttonB\">B</div>"
    "<div id=\"promptB\">skip</div></body></rml>";
// Has the elements of all three prompts, ok, yes and no, so a test can see that the popup picks
// out one and hides the others.
constexpr const char* kErrorDocument =
    "<rml><body><div id=\"message\"></div><div id=\"ok_prompt\"></div><div id=\"ok_button\"></div>"
    "<div id=\"yes_prompt\"></div><div id=\"yes_button\"></div><div id=\"no_prompt\"></div>"
    "<div id=\"no_button\"></div></body></rml>";

// Renders the overlays' documents from memory and keeps track of the quads, so their markup and
// targets are given back at the end.
class HubOverlayMarkup : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        g_hubSplashRun.Renew();
        m_files.files["splash.rml"] = kSplashDocument;
        m_files.files["plain.rml"] = "<rml><body><div id=\"t\">plain</div></body></rml>";
        m_files.files["vehicleeditorerror.rml"] = kErrorDocument;
    }
    void TearDown() override {
        g_hubSplashRun.Renew();
        MarkupPassFixture::TearDown();
    }
    // Gives back what Ready set up: for each quad the markup first, then its render target.
    void DisposeMarkupOwners() override {
        for (RMLQuad2D* quad : m_quads) {
            quad->DisposeMarkup();
            Release(quad->m_rmlTextureId);
        }
    }
    // Prepares a quad for rendering and notes it for disposal. A quad that skips this step has
    // neither a target nor a document.
    void Ready(RMLQuad2D& quad) {
        quad.m_rmlTextureId = rml_quad::CreateTarget(*m_device, "RMLQuad2DRML", 64, 36);
        quad.InitializeMarkup(m_scope);
        m_quads.push_back(&quad);
    }
    // False both for a hidden element and for an id that the document lacks. An EXPECT_FALSE means
    // "hidden" only where the document is known to contain the id.
    static bool Shown(RMLQuad2D& quad, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(quad.m_document.Get(), id);
        return e && e->IsVisible();
    }

    Preferences m_preferences;
    // Pointers only; the quads belong to the splash or popup that the test built.
    std::vector<RMLQuad2D*> m_quads;
};

TEST_F(HubOverlayMarkup, SplashPromptsShowOnlyWhileWaitingAndRendersOnlyWhenAsked) {
    m_preferences.firstRun = true;
    // The first page shows its prompts after one second, the second page after none. The second
    // also gets a document without prompt elements, to show that switching prompts copes with
    // their absence.
    ArrayData<HubSplashConfig> pages = SplashPages({{0, 1}, {0, 0}});
    pages[1].rml = "plain.rml";
    HubSplash& splash = *m_scope.New<HubSplash>(m_scope, pages, m_preferences);
    for (RMLQuad2D* quad : splash.m_quads) Ready(*quad);
    HeapScope frame(1 << 16);
    // Runs update and rendering as one frame and returns how many renders the pass made.
    auto step = [&](const MenuUserInput& input, float dt) {
        FullscreenControlsVisual visual;
        splash.Update(frame.Get(), input, MenuDt(dt), visual);
        return Pass([&](Scope& s, MarkupDrawList& l) { splash.RenderMarkup(s, l, visual); });
    };
    RMLQuad2D& first = *splash.m_quads[0];
    EXPECT_EQ(step({}, 0.5f), 1u) << "the first page's first frame";
    for (const char* id : HubSplash::kPromptIds) EXPECT_FALSE(Shown(first, id)) << id;
    // At 0.75 seconds the page looks the same as before, so the finished texture is used again and
    // nothing is rendered.
    EXPECT_EQ(step({}, 0.25f), 0u) << "nothing asked";
    // 0.5 + 0.25 + 0.25 reaches the delay of 1. The prompts become visible, and that change asks
    // for one new render.
    EXPECT_EQ(step({}, 0.25f), 1u) << "the prompts appear";
    for (const char* id : HubSplash::kPromptIds) EXPECT_TRUE(Shown(first, id)) << id;

    EXPECT_EQ(step(ControlsInput(true, false), 0.1f), 1u) << "the next page, without prompt elements";
    EXPECT_TRUE(Shown(*splash.m_quads[1], "t"));
    // On this first launch the second page also begins without prompts and passes its delay of 0
    // one frame later. The change asks for a render even though the document has no prompt to
    // show.
    EXPECT_EQ(step({}, 0.1f), 1u) << "its prompt delay of 0 over";
    EXPECT_TRUE(Shown(*splash.m_quads[1], "t"));
    EXPECT_EQ(step(ControlsInput(true, false), 0.1f), 0u) << "finished: nothing";
}

TEST_F(HubOverlayMarkup, TheErrorWritesItsMessageAndOnlyTheOkPrompt) {
    HubError& error = *m_scope.New<HubError>(m_scope);
    Ready(*error.m_quad);
    HubErrorVisual visual;
    // The visual is filled by hand, without Raise or Update, so only the rendering is under test
    // here.
    visual.message = "Loading failed";
    visual.visible = false;
    // Takes the visual by reference, so the changes made between the passes reach the next one.
    auto pass = [&] { return Pass([&](Scope& s, MarkupDrawList& l) { error.RenderMarkup(s, l, visual); }); };
    EXPECT_EQ(pass(), 0u) << "hidden";
    visual.visible = true;
    EXPECT_EQ(pass(), 1u);
    MarkupElement* message = MarkupDocument::GetElementById(error.m_quad->m_document.Get(), "message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetInnerRML(), "Loading failed");
    for (const char* id : {"ok_prompt", "ok_button"}) EXPECT_TRUE(Shown(*error.m_quad, id)) << id;
    for (const char* id : {"yes_prompt", "yes_button", "no_prompt", "no_button"})
        EXPECT_FALSE(Shown(*error.m_quad, id)) << id;
    // The same message again needs no render; only a new text, as in the next pass, does.
    EXPECT_EQ(pass(), 0u) << "unchanged";
    visual.message = "Other";
    EXPECT_EQ(pass(), 1u);

    // A document without the message or prompts renders once as it is, then
    // a new message changes nothing.
    m_files.files["vehicleeditorerror.rml"] = "<rml><body></body></rml>";
    // Makes the next pass load the document anew, so the replaced text in memory takes effect.
    error.m_quad->m_reloadRequested = true;
    EXPECT_EQ(pass(), 1u);
    visual.message = "Third";
    // The message differs, but the new document has no element to put it in, so there is nothing
    // to render again.
    EXPECT_EQ(pass(), 0u);
}

}  // namespace
}  // namespace tavik::test
