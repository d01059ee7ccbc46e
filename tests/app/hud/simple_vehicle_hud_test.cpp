// The full-view text HUD: the end-of-race countdown and what wins over it,
// the waiting prompts, the spectator banner, the slot it fills (or leaves
// all zero) and the context updated only after a change.
#include "hud/simple_vehicle_hud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ui/markup_fixture.h"
#include "support/harness.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// Steps SimpleVehicleHud through single frames on a five-element document and compares the visible
// elements with the slot that RenderHud fills. A test sets race times and flags, calls Hud() to
// build the object, then Frame(), and reads the outcome through Shown() and AllZero(). Hud() has
// to come first, because Frame() and Element() dereference m_hud. The page is served from m_files,
// so a test that wants other elements replaces it before Hud().
constexpr const char* kHudPage =
    "<rml><body><div id=\"race_ends\"/><div id=\"wait_prompt\"/><div id=\"multiplayer_wait_prompt\"/>"
    "<div id=\"waiting_others\"/><div id=\"spectator\"/></body></rml>";

// The cases initialise this by position, in the order RenderHud takes its four flags; reordering
// the members would silently change what {false, true, false, false} asks for.
struct SimpleHudFlags {
    bool spectator = false, waiting = false, teamSelectGame = false, multiplayer = false;
};

class SimpleHud : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before the fixture goes on.
        if (HasFatalFailure()) return;
        m_files.files["hud.rml"] = kHudPage;
    }
    void TearDown() override {
        // The markup is released while the base fixture is still up. m_hud is null when a test
        // never got as far as Hud().
        if (m_hud) m_hud->DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // Time limit 120 s ending at 1000 s, shown for the last 30 s; 10 s after
    // the first finisher.
    SimpleVehicleHud& Hud() {
        // Built on first use and then kept, so visibility left by one frame carries into the next.
        // The finish time is set again on every call.
        if (!m_hud) m_hud = m_scope.New<SimpleVehicleHud>(m_scope, 30.0f, 10.0f);
        m_visual.scheduledRaceFinishTime = 1000.0;
        return *m_hud;
    }
    // One markup step into a fresh slot.
    GameFrameData::Markup::Slot Frame(SimpleHudFlags f = {}) {
        GameFrameData::Markup::Slot slot;
        // RenderHud insists on a null commands pointer, and AllZero() compares raw bytes, so the
        // slot is cleared as memory instead of being left uninitialised.
        memset(static_cast<void*>(&slot), 0, sizeof slot);
        m_hud->RenderHud(m_frame, m_visual, nullptr, nullptr, m_world, f.spectator, f.waiting, f.teamSelectGame,
                         f.multiplayer, slot);
        return slot;
    }
    Rocket::Core::Element* Element(const char* id) {
        return Native(MarkupDocument::GetElementById(m_hud->m_markup.document.Get(), id));
    }
    // The ids that are visible, blank-joined.
    std::string Shown() {
        // Names come out in the order of this array, so an expected single name also proves that
        // the other four are hidden. An element absent from the page counts as hidden.
        std::string out;
        for (const char* id : {SimpleVehicleHud::kRaceEnds, SimpleVehicleHud::kWaitPrompt,
                               SimpleVehicleHud::kMultiplayerWaitPrompt, SimpleVehicleHud::kWaitingOthers,
                               SimpleVehicleHud::kSpectator}) {
            Rocket::Core::Element* e = Element(id);
            if (e && e->GetPropertyText("visibility") == "visible") out += std::string(out.empty() ? "" : " ") + id;
        }
        return out;
    }
    static bool AllZero(const GameFrameData::Markup::Slot& slot) {
        // Looking at bytes instead of fields catches a stray write to any part of the slot, the
        // constants included.
        const auto* bytes = reinterpret_cast<const u8*>(&slot);
        for (size_t i = 0; i < sizeof slot; ++i)
            if (bytes[i]) return false;
        return true;
    }

    LocalScope<32768> m_frame{"Scratch"};
    GameVisual m_visual;
    Mat4 m_world;
    SimpleVehicleHud* m_hud = nullptr;
};

TEST_F(SimpleHud, TheTimeLimitCountdownRoundsUpAndHidesBeforeItsWindow) {
    Hud();
    // 29.2 s are left: inside the 30 s window, and rounded up to 30.
    m_visual.visualTime.time = 1000.0 - 29.2;
    GameFrameData::Markup::Slot slot = Frame();
    EXPECT_EQ(Shown(), "race_ends");
    EXPECT_EQ(Element("race_ends")->GetInnerRML(), "Race ends in 30 secs");
    EXPECT_TRUE(slot.flags & GameFrameData::Markup::Slot::kValid);
    EXPECT_NE(slot.commands, nullptr);

    // 30.5 s are left, just outside the window, so the countdown shown a moment ago has to be
    // hidden again.
    m_visual.visualTime.time = 1000.0 - 30.5;
    slot = Frame();
    EXPECT_EQ(Shown(), "");
    EXPECT_TRUE(AllZero(slot)) << "nothing shown: the slot stays empty";
}

TEST_F(SimpleHud, TheFinishersCountdownWinsAndAFinishTimeHidesBoth) {
    Hud();
    // By the time limit alone 1000 - 990 = 10 secs would be shown, so the 7 below can only come
    // from the first finisher.
    m_visual.visualTime.time = 990.0;  // inside the time limit's window too
    m_visual.raceFinishingTime = 986.5;
    Frame();
    EXPECT_EQ(Element("race_ends")->GetInnerRML(), "Race ends in 7 secs") << "10 - 3.5, rounded up";

    // The finish time lies after the current 990, yet it hides the countdown at once.
    m_visual.raceFinishTime = 995.0;
    EXPECT_TRUE(AllZero(Frame()));
    EXPECT_EQ(Shown(), "");
}

TEST_F(SimpleHud, PromptsByPlayersAndTeamSelect) {
    struct Case {
        const char* what;
        SimpleHudFlags flags;
        bool othersChoosing;
        const char* shown;
    };
    const Case cases[] = {
        {"one human waiting", {false, true, false, false}, false, "wait_prompt"},
        {"two humans waiting", {false, true, false, true}, false, "multiplayer_wait_prompt"},
        {"team select", {false, true, true, true}, false, ""},
        {"ready, others choosing", {}, true, "waiting_others"},
        {"waiting, others choosing", {false, true, false, false}, true, "wait_prompt"},
        {"spectator", {true, false, false, false}, true, "spectator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hud();
        // 100 s before the end the countdown is out of its window and can't mix with the prompts.
        // One HUD serves all cases, so each must also hide what the case before it showed.
        m_visual.visualTime.time = 900.0;
        m_visual.waiting.othersChoosing = c.othersChoosing;
        const GameFrameData::Markup::Slot slot = Frame(c.flags);
        EXPECT_EQ(Shown(), c.shown);
        // An empty expected string means nothing is visible, which must go together with an
        // untouched slot.
        EXPECT_EQ(AllZero(slot), c.shown[0] == 0);
    }
}

TEST_F(SimpleHud, ASpectatorNeverSeesTheCountdownAndFillsTheSlotEveryFrame) {
    Hud();
    // With 5 s left a driver would see the countdown; the spectator flag has to suppress it.
    m_visual.visualTime.time = 1000.0 - 5.0;
    // The twelve axis and position values all differ, so a swapped row or component shows up in
    // the constants.
    m_world.rows[0] = {1.0f, 2.0f, 3.0f, 0.0f};
    m_world.rows[1] = {4.0f, 5.0f, 6.0f, 0.0f};
    m_world.rows[2] = {7.0f, 8.0f, 9.0f, 0.0f};
    m_world.rows[3] = {10.0f, 11.0f, 12.0f, 1.0f};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const GameFrameData::Markup::Slot slot = Frame({true, false, false, false});
        EXPECT_EQ(Shown(), "spectator");
        EXPECT_EQ(slot.flags, GameFrameData::Markup::Slot::kValid);
        EXPECT_NE(slot.commands, nullptr);
        // The groups of four begin with the position, the negated first row, the second row and
        // the third row. memcmp compares bits, so a -0.0f in place of 0.0f would fail here.
        const float block[20] = {10.0f, 11.0f, 12.0f, 12.0f, -1.0f, -2.0f, -3.0f, 4.4444447f, 4.0f, 5.0f,
                                 6.0f,  2.5f,  7.0f,  8.0f,  9.0f,  6.0f,  1.0f,  0.0f,       0.0f, 0.0f};
        EXPECT_EQ(memcmp(slot.constants, block, sizeof block), 0);
    }
    EXPECT_EQ(m_hud->m_recorded, 3u);
}

TEST_F(SimpleHud, TheContextIsUpdatedOnlyAfterAChange) {
    Hud();
    // 20 s are left. At 980.5 it is 19.5, which still rounds up to 20 and leaves the text alone;
    // at 981.5 it is 18.5, which gives 19 and a second update.
    m_visual.visualTime.time = 980.0;
    Frame();
    Frame();
    EXPECT_EQ(m_hud->m_contextUpdates, 1u);
    m_visual.visualTime.time = 980.5;  // the same whole second
    Frame();
    EXPECT_EQ(m_hud->m_contextUpdates, 1u);
    m_visual.visualTime.time = 981.5;
    Frame();
    EXPECT_EQ(m_hud->m_contextUpdates, 2u);
    EXPECT_EQ(m_hud->m_recorded, 4u) << "recorded whenever shown";
}

TEST_F(SimpleHud, MissingElementsAreSkippedAndCountForNothing) {
    // Must be replaced before Hud() builds the HUD from it.
    m_files.files["hud.rml"] = "<rml><body><div id=\"spectator\"/></body></rml>";
    Hud();
    m_visual.visualTime.time = 990.0;
    // At 990 the countdown is due and a waiting prompt is asked for, but neither has an element,
    // so nothing counts as shown.
    EXPECT_TRUE(AllZero(Frame({false, true, false, false})));
    EXPECT_FALSE(AllZero(Frame({true, false, false, false})));
}

TEST_F(SimpleHud, ASlotThatHoldsCommandsIsReportedAndLeftAlone) {
    Hud();
    GameFrameData::Markup::Slot slot;
    memset(static_cast<void*>(&slot), 0, sizeof slot);
    MarkupDrawList pending(nullptr);
    // Only the address matters: any non-null pointer marks the slot as still holding commands.
    slot.commands = &pending;
    slot.constants[0] = 5.0f;
    ExpectAssertions expect;
    m_hud->RenderHud(m_frame, m_visual, nullptr, nullptr, m_world, true, false, false, false, slot);
    EXPECT_TRUE(expect.Saw("!out.commands"));
    EXPECT_EQ(slot.commands, &pending);
    EXPECT_EQ(slot.constants[0], 5.0f);
    // The refusal comes before the render is counted.
    EXPECT_EQ(m_hud->m_renders, 0u);
}

TEST_F(SimpleHud, DisposalUnloadsOnceAndAHudWithoutMarkupNeverRecords) {
    Hud();
    m_hud->DisposeMarkup();
    EXPECT_EQ(m_hud->m_markup.context, nullptr);
    EXPECT_FALSE(m_hud->m_markup.document);
    m_hud->DisposeMarkup();  // nothing left to do, nothing reported

    SimpleVehicleHud bare;
    GameFrameData::Markup::Slot slot;
    // Filled with ones so that the zeros found below must have been written by RenderHud. The
    // pointer alone is reset, since a non-null one would trip the check on pending commands.
    memset(static_cast<void*>(&slot), 0xff, sizeof slot);
    slot.commands = nullptr;
    bare.RenderHud(m_frame, m_visual, nullptr, nullptr, m_world, true, false, false, false, slot);
    EXPECT_TRUE(AllZero(slot));
}

}  // namespace
}  // namespace tavik::test
