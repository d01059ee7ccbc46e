// The notifications: the countdown queue and its texts, the view's scale,
// fades and end flash, its markup, the script look, and the HUD manager's
// forwarding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/ui/markup_fixture.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "config/race_rules.h"
#include "hud/hud_manager.h"
#include "hud/notifications.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// Drives the queue without a HUD or a view around it. A test adds notifications to m_model and
// moves time on through Step, then judges what UpdateQueue returns: a record when the shown text
// changes, null while it stays the same.
class NotificationQueue : public ::testing::Test {
protected:
    // UpdateQueue takes the frame's step from m_visual, so dt has to be written there before the
    // call. A zero step reads a notification just added without ageing it.
    const NotificationsVisual* Step(float dt) {
        m_visual.visualTime.dt = dt;
        return m_model.UpdateQueue(m_frame, m_visual);
    }
    LocalScope<1 << 16> m_frame;
    GameVisual m_visual;
    NotificationsM m_model;
};

// Steps of 0.25 s are exact in binary, so the summed lives can be compared for equality. With a
// lifetime of 5, frame 4 reaches life 1 and shows 4, frame 16 reaches life 4 and shows 1, and
// frame 20 reaches life 5 and ends the countdown.
TEST_F(NotificationQueue, ACountdownShowsEachWholeSecondOnceAndEnds) {
    EXPECT_EQ(m_model.AddHighPriority("Victory in ", 5.0f, 0.0f, 1), 1);
    std::vector<std::string> shown;
    std::vector<float> at;
    // The zero step of the first frame lets the full count of 5 appear at life 0. The other 23
    // frames add up to 5.75 s, which leaves three frames after the end in which a second empty
    // record would be noticed.
    for (u32 frame = 0; frame < 24; ++frame) {
        if (const NotificationsVisual* r = Step(frame ? 0.25f : 0.0f)) {
            shown.push_back(r->text);
            at.push_back(r->life);
        }
    }
    // The end arrives as a record with an empty text and life 0, not as null, because RenderUi
    // hides the element on an empty text.
    EXPECT_EQ(shown, (std::vector<std::string>{"Victory in 5 secs", "Victory in 4 secs", "Victory in 3 secs",
                                               "Victory in 2 secs", "Victory in 1 secs", ""}));
    EXPECT_EQ(at, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 0.0f}));
    EXPECT_TRUE(m_model.m_queue.empty());
    EXPECT_EQ(Step(0.25f), nullptr);
}

TEST_F(NotificationQueue, ANewNotificationReplacesTheShownOneAndRemovalEmptiesTheRecord) {
    const s32 first = m_model.AddHighPriority("old ", 10.0f, 0.0f, 0);
    Step(0.5f);
    const s32 second = m_model.AddHighPriority("new ", 3.0f, 1.0f, 2);
    // The replacement gets an id of its own, so a caller still holding the old id cannot remove
    // the newer notification with it.
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(m_model.m_queue.size(), 1u);
    const NotificationsVisual* r = Step(0.0f);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->text, "new 3 secs");
    EXPECT_EQ(r->endFlashTime, 1.0f);
    EXPECT_FALSE(m_model.Remove(first));
    EXPECT_TRUE(m_model.Remove(second));
    // A removal must give an empty record on the next update even when no time passes; a null
    // would carry no word of it to the view.
    r = Step(0.0f);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->text, "");
}

// The count and the suffix fit the record's 256 characters or are left
// out; a remaining time without a whole-second count shows the missing time.
TEST_F(NotificationQueue, TheCountdownTextKeepsToTheRecord) {
    // One of the 256 characters is the terminating zero, so 255 can be kept. After 245 characters
    // the count and " secs" end at 251 and fit. After 251 the digit ends at 252 and the five
    // characters of " secs" would reach 257, so they are dropped whole. At 252 the count goes too,
    // and a text of 300 is itself cut to 255.
    struct Case {
        const char* name;
        u32 length;      // of the text, 'x' repeated
        float lifeTime;
        const char* tail;  // what follows the text's kept part
        u32 kept;
    } cases[] = {{"Short", 10, 5.0f, "5 secs", 10},
                 {"Room", 245, 5.0f, "5 secs", 245},
                 {"NoRoomForTheSuffix", 251, 5.0f, "5", 251},
                 {"At252", 252, 5.0f, "", 252},
                 {"Long", 300, 5.0f, "", 255},
                 {"ThousandSeconds", 10, 1000.0f, " secs", 10},
                 {"Infinite", 10, std::numeric_limits<float>::infinity(), "-'--:-- secs", 10},
                 {"TooLargeForMinutes", 10, 1e12f, "-'--:-- secs", 10}};
    // One model serves all cases: each add replaces the notification before it, so the zero step
    // reads the new text at its full lifetime.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text(c.length, 'x');
        m_model.AddHighPriority(text.c_str(), c.lifeTime, 0.0f, 0);
        const NotificationsVisual* r = Step(0.0f);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(r->text), std::string(c.kept, 'x') + c.tail);
    }
}

// ---- View ----------------------------------------------------------------------

class NotificationLookTest : public ::testing::Test {
protected:
    NotificationLookTest() : m_view(m_scope, 0) {
        m_data.scaleInTime = 1.0f;
        m_data.startScale = 0.5f;
        m_data.fadeInTime = 0.5f;
        m_data.fadeOutTime = 1.0f;
        m_data.endFlashTimeScale = 3.0f;
        // The fields are the lowest and highest colour, the lowest and highest emissive value,
        // then attack, sustain, decay and release in seconds. The first envelope lasts 1 + 1 = 2 s
        // and the second 1 s, and the phases expected below rest on these lengths.
        m_flash1 = {{0, 0, 0, 1}, {1, 1, 1, 1}, 0.0f, 10.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        m_flash2 = {{0, 0, 0, 1}, {0, 0, 1, 1}, 2.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f};
        // Left, top, width and height: the band spans x 0 to 1920 and y 100 to 180, from which the
        // quad's expected corners follow.
        m_view.m_rect[0] = 0.0f;
        m_view.m_rect[1] = 100.0f;
        m_view.m_rect[2] = 1920.0f;
        m_view.m_rect[3] = 80.0f;
    }
    // Sets the view's timing fields directly instead of through a record and RenderUi, so a case
    // can look at one moment of a notification's life. The life decides the scale, the alpha and
    // whether the flash window is open; time moves the flash through its envelopes.
    NotificationLook At(float life, float lifeTime, float endFlashTime, double time = 0.0) {
        m_view.m_life = life;
        m_view.m_lifeTime = lifeTime;
        m_view.m_endFlashTime = endFlashTime;
        return m_view.Advance(time, 0.0f, m_data, m_flash1, m_flash2);
    }
    LocalScope<1 << 14> m_scope;
    NotificationsV m_view;
    NotificationData m_data;
    NotificationFlashData m_flash1, m_flash2;
};

TEST_F(NotificationLookTest, ScalesAndFadesInThenFadesOutAtTheEnd) {
    // At life 0.25 the scale-in is a quarter through, and the smooth curve 3t^2 - 2t^3 gives
    // 0.15625 of the way from 0.5 to 1. The fade-in is then halfway, 127.5 cut to 127. At 9.5 half
    // of the 1 s fade-out is left, which gives 127 again, and past the lifetime alpha is held at
    // 0.
    struct Case {
        float life;
        float scale;
        s32 alpha;
    } cases[] = {{0.0f, 0.5f, 0}, {0.25f, 0.5f + 0.5f * 0.15625f, 127}, {0.5f, 0.75f, 255},
                 {5.0f, 1.0f, 255}, {9.5f, 1.0f, 127}, {10.5f, 1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.life);
        const NotificationLook look = At(c.life, 10.0f, 0.0f);
        EXPECT_FLOAT_EQ(look.scale, c.scale);
        EXPECT_EQ(look.alpha, c.alpha);
        // Alpha sits in the top byte of the quad's colour and must agree with the value reported
        // beside it.
        EXPECT_EQ(look.quad.colour >> 24, u32(c.alpha));
        // Scaling keeps the horizontal centre at 960 but shrinks vertically towards y 0, not
        // towards the band's middle: at scale 0.5 the left edge is 480 and the bottom edge 90.
        EXPECT_FLOAT_EQ(look.quad.x0, (1.0f - c.scale) * 960.0f);
        EXPECT_FLOAT_EQ(look.quad.y1, 180.0f * c.scale);
    }
    // A fade-out longer than the life left falls linearly to 0 at its end.
    m_data.fadeOutTime = 20.0f;
    // Five seconds left of a 20 s fade-out give 0.25, and 63.75 is cut to 63.
    EXPECT_EQ(At(5.0f, 10.0f, 0.0f).alpha, 63);
    // Without a fade-out length it stays opaque.
    m_data.fadeOutTime = 0.0f;
    // This life is past the lifetime of 10, where the 1 s fade-out above gave 0.
    EXPECT_EQ(At(10.5f, 10.0f, 0.0f).alpha, 255);
}

TEST_F(NotificationLookTest, TheEndFlashRunsInItsWindowFasterTowardsTheEnd) {
    // The window opens 2 s before the end, at life 8, and that first instant still counts as
    // outside. Inside it the time scale rises linearly from 1 to endFlashTimeScale: at life 9 half
    // the window has passed, so it is 1 + 0.5 x (3 - 1) = 2.
    struct Case {
        const char* name;
        float life;
        bool flashing;
        float timeScale;
    } cases[] = {{"Before", 7.9f, false, 1.0f}, {"AtTheWindow", 8.0f, false, 1.0f}, {"Middle", 9.0f, true, 2.0f},
                 {"End", 10.0f, true, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotificationLook look = At(c.life, 10.0f, 2.0f, 0.5);
        EXPECT_EQ(look.flashing, c.flashing);
        EXPECT_FLOAT_EQ(look.flashTimeScale, c.timeScale);
        if (!c.flashing) {
            EXPECT_EQ(look.emissive, 1.0f);
            EXPECT_EQ(look.emissiveRGB.x, 1.0f);
        }
    }
    // Phase 0.25 x 2 of the first envelope (rise 1): halfway up.
    NotificationLook look = At(9.0f, 10.0f, 2.0f, 0.25);
    // The value climbs from 0 to 10 and the colour from black to white, so half the rise gives 5
    // and 0.5.
    EXPECT_FLOAT_EQ(look.emissive, 5.0f);
    EXPECT_FLOAT_EQ(look.emissiveRGB.x, 0.5f);
    // Phase 2.5 of the 3-second pair: the second envelope, halfway up.
    look = At(9.0f, 10.0f, 2.0f, 1.25);
    // Taking off the first envelope's 2 s leaves 0.5 s of the second, which climbs from 2 to 4.
    // Its colour rises in blue alone, so red stays 0.
    EXPECT_FLOAT_EQ(look.emissive, 3.0f);
    EXPECT_FLOAT_EQ(look.emissiveRGB.z, 0.5f);
    EXPECT_FLOAT_EQ(look.emissiveRGB.x, 0.0f);
    // Envelopes without length do not flash.
    m_flash1 = m_flash2 = NotificationFlashData();
    // Life 9 is inside the window, yet with both envelopes cleared there is no length to run a
    // phase over, and the look falls back to the neutral 1.
    look = At(9.0f, 10.0f, 2.0f, 0.5);
    EXPECT_FALSE(look.flashing);
    EXPECT_EQ(look.emissive, 1.0f);
    EXPECT_EQ(look.emissiveRGB.z, 1.0f);
}

TEST(NotificationsWindow, NamedAfterItsHudUnderGameAndMenu) {
    LocalScope<1 << 14> local;
    NotificationsV view(local, 2);
    ASSERT_NE(view.m_window, nullptr);
    EXPECT_STREQ(view.m_window->GetName(), "NotificationsV 2");
    EXPECT_STREQ(view.m_window->GetCategory(0), "Game");
    EXPECT_STREQ(view.m_window->GetCategory(1), "Menu");
    // A null category ends the list after its two entries.
    EXPECT_EQ(view.m_window->GetCategory(2), nullptr);
    EXPECT_EQ(view.m_window->GetWindowFlags(), 64);
}

// ---- Markup --------------------------------------------------------------------

class NotificationMarkup : public MarkupFixture {};

TEST_F(NotificationMarkup, ARecordShowsOrHidesTheElementAndAMissingOneIsSkipped) {
    // Documents are served from this map by file name, so they must be in it before the view loads
    // them. Element ids count from 1: the view with index 0 fills notification1.
    m_files.files["notifications.rml"] = "<rml><body><div id=\"notification1\"></div></body></rml>";
    m_files.files["other.rml"] = "<rml><body><div id=\"other\"></div></body></rml>";
    NotificationsV view(m_scope, 0);
    view.InitializeMarkup(m_scope);
    ASSERT_TRUE(view.m_document);
    MarkupDrawList list(nullptr);
    NotificationsVisual record{};
    snprintf(record.text, sizeof(record.text), "%s", "Go 3 secs");
    record.life = 1.0f;
    record.lifeTime = 4.0f;
    record.endFlashTime = 2.0f;
    view.RenderUi(m_scope, list, &record);
    MarkupElement* e = MarkupDocument::GetElementById(view.m_document.Get(), "notification1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetInnerRML(), "Go 3 secs");
    EXPECT_TRUE(e->IsVisible());
    EXPECT_TRUE(view.m_active);
    // RenderUi hands the record's times to the view's own fields, the same ones the look tests set
    // before calling Advance.
    EXPECT_EQ(view.m_lifeTime, 4.0f);
    EXPECT_EQ(view.m_endFlashTime, 2.0f);

    record.text[0] = 0;
    view.RenderUi(m_scope, list, &record);
    EXPECT_FALSE(e->IsVisible());
    EXPECT_FALSE(view.m_active);
    view.DisposeMarkup();
    EXPECT_FALSE(view.m_document);

    // A document without the element: reported, nothing shown.
    view.m_document = view.m_context->LoadDocument("other.rml");
    // The text must be filled again, or the empty one would explain the inactive view and the
    // missing element would go untested.
    snprintf(record.text, sizeof(record.text), "%s", "Again");
    {
        // The block ends the capture right after the one call that is expected to assert.
        ExpectAssertions asserts;
        view.RenderUi(m_scope, list, &record);
        EXPECT_TRUE(asserts.Saw("element"));
    }
    EXPECT_FALSE(view.m_active);
    view.DisposeMarkup();
}

// ---- Script look ---------------------------------------------------------------

class NotificationScripts : public LuaFixture {
protected:
    NotificationScripts() { RegisterGameLuaTypes(L); }
    // A derived destructor runs before its base's, so the Lua state still exists when the
    // reference is released. The check covers a test that ended before the global was found.
    ~NotificationScripts() override {
        if (!m_uidata.Empty()) m_uidata.Release(L);
    }
    LuaTableReference m_uidata;
    LocalScope<1 << 15> m_scope;
};

TEST_F(NotificationScripts, TheLookComesFromThreeFunctionsAndAMissingOneReadsAsZero) {
    Run(R"(uidata = {}
function uidata.NotificationData()
  return { sectorColor = { 1, 2, 3, 4 }, lifeTime = 5, scaleInTime = 6, startScale = 7, fadeInTime = 8,
           fadeOutTime = 9, endFlashTimeScale = 10 }
end
function uidata.NotificationFlash1Data()
  return { flashMinRGB = { 1, 1, 1, 1 }, flashMaxRGB = { 2, 2, 2, 2 }, flashMin = 11, flashMax = 12,
           flashAttack = 13, flashSustain = 14, flashDecay = 15, flashRelease = 16 }
end)");
    TryGetGlobal(m_uidata, L, LuaGlobalKey("uidata", true));
    // The capture has to stand before the constructor below, which is where the script's functions
    // are called.
    ExpectAssertions asserts;  // the missing second envelope
    Notifications n(m_scope, {}, {}, {}, state.get(), &m_uidata, 0);
    // The fourth number of the Lua list must land in w, which checks the order as well as the
    // values.
    EXPECT_EQ(n.notificationData.sectorColor.w, 4.0f);
    EXPECT_EQ(n.notificationData.fadeOutTime, 9.0f);
    EXPECT_EQ(n.notificationData.endFlashTimeScale, 10.0f);
    EXPECT_EQ(n.notificationFlash1Data.flashMaxRGB.y, 2.0f);
    EXPECT_EQ(n.notificationFlash1Data.flashRelease, 16.0f);
    EXPECT_EQ(n.notificationFlash2Data.flashMax, 0.0f);
    EXPECT_TRUE(n.m_model->m_enabled);
    // Ids start at 1, which leaves 0 free as the answer for an add that was refused.
    EXPECT_EQ(n.m_model->m_nextId, 1u);
    EXPECT_EQ(n.m_view->m_material, -1);
}

// ---- HUD manager ---------------------------------------------------------------

TEST(HudManagerNotifications, AddRemoveAndSwitchByHudAndIgnoreOtherIndices) {
    LocalScope<1 << 16> local;
    HudManager hud(local, {}, {}, {}, nullptr, nullptr, 2, RaceRules(), nullptr, nullptr, nullptr);
    const s32 id = hud.AddHighPriorityNotification(1, "A ", 5.0f, 1.0f, 3);
    EXPECT_EQ(id, 1);
    ASSERT_EQ(hud.m_notifications[1]->m_model->m_queue.size(), 1u);
    EXPECT_EQ(hud.m_notifications[1]->m_model->m_queue[0].teamId, 3);
    // An id that is not in the queue changes nothing, so a late removal is harmless.
    hud.RemoveHighPriorityNotification(1, id + 1);
    EXPECT_EQ(hud.m_notifications[1]->m_model->m_queue.size(), 1u);
    hud.RemoveHighPriorityNotification(1, id);
    EXPECT_TRUE(hud.m_notifications[1]->m_model->m_queue.empty());

    hud.AddHighPriorityNotification(0, "B ", 5.0f, 0.0f, 0);
    // Disabling drops what is queued at once, and a later add is refused with id 0 until the HUD
    // is enabled again.
    hud.SetNotificationEnabled(0, false);
    EXPECT_TRUE(hud.m_notifications[0]->m_model->m_queue.empty());
    EXPECT_EQ(hud.AddHighPriorityNotification(0, "C ", 5.0f, 0.0f, 0), 0);
    EXPECT_EQ(hud.GetPopups(1).Get(), hud.m_popups[1].Get());

    // With two local players the valid indices are 0 and 1, so 2 is the first one outside. Each of
    // the four calls asserts once and does nothing more, which makes the count 4.
    for (u32 index : {2u, 4u}) {
        SCOPED_TRACE(index);
        ExpectAssertions asserts;
        EXPECT_EQ(hud.AddHighPriorityNotification(index, "D ", 5.0f, 0.0f, 0), 0);
        hud.RemoveHighPriorityNotification(index, 1);
        hud.SetNotificationEnabled(index, true);
        EXPECT_EQ(hud.GetPopups(index).Get(), nullptr);
        EXPECT_EQ(asserts.Count(), 4);
        EXPECT_TRUE(asserts.Saw("hudIdx < m_numLocalPlayers"));
    }
}

// The post-update places the front popup and hands on the notification.
TEST(HudManagerNotifications, ThePostUpdateCarriesEachHudsRecords) {
    LocalScope<1 << 16> local;
    // The manager lives in one scope and the records of a single update in the other.
    LocalScope<1 << 16> frame;
    HudManager hud(local, {}, {}, {}, nullptr, nullptr, 2, RaceRules(), nullptr, nullptr, nullptr);
    PopupsModel& model = *hud.m_popups[1]->m_model;
    model.m_popupData.Allocate(2, MemoryTag());
    // The model and the view each keep a popup table of their own, so both are allocated before
    // the update. The size used for placing comes from the view's entry.
    hud.m_popups[1]->m_view->m_popupData.Allocate(2, MemoryTag());
    hud.m_popups[1]->m_view->m_popupData[0].width = 100;
    hud.m_popups[1]->m_view->m_popupData[0].height = 50;
    model.Add(false, false, false, 0);
    // The popup belongs to HUD 1 and the notification to HUD 0, so crossed indices would show as
    // swapped nulls below.
    hud.AddHighPriorityNotification(0, "N ", 5.0f, 0.0f, 0);
    GameVisual visual;
    UserInputs inputs;
    const HudManagerVisual* out = hud.OnPostUpdate(frame, visual, nullptr, nullptr, true, inputs);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->popups[0], nullptr);
    ASSERT_NE(out->popups[1], nullptr);
    // A popup of 100 by 50 is centred on 960, 540: its left edge is 960 - 50 = 910 and its bottom
    // edge 540 + 25 = 565.
    EXPECT_EQ(out->popups[1]->draw.quad.x0, 910.0f);
    EXPECT_EQ(out->popups[1]->draw.quad.y1, 565.0f);
    ASSERT_NE(out->notifications[0], nullptr);
    EXPECT_STREQ(out->notifications[0]->text, "N 5 secs");
    EXPECT_EQ(out->notifications[1], nullptr);
}

}  // namespace
}  // namespace tavik::test
