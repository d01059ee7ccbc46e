// The pause menu's state machine driven by the local players' inputs: every
// page's transitions with the sounds they make, how several players' and
// several buttons' presses combine, and the frame record each frame gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio/empty_audio_loader.h"
#include "audio/audio_system.h"
#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/pause_menu_model.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

using S = PauseMenuM::State;
// Set uses these values as indices into its slot table, so the order here and there must stay the
// same.
enum Action { kToMenu, kUp, kDown, kOk, kCancel, kFusion };
struct Press {
    u32 controller;
    Action action;
};
// A record can itself carry the state -1, when the menu is no longer drawn, so the lack of a
// record needs a value of its own.
constexpr s32 kNoRecord = -2;

// One frame of the menu: the state before it, the presses, and what must follow. selectedAfter is
// the index within the page while recordItem is the id put in the record, and they can differ:
// index 0 on a confirm page is item 4, and the controls page gives -1. Rows may leave out the last
// two fields for the usual two players and an unblocked menu.
struct Row {
    const char* name;
    std::vector<S> stack;  // pushed in order before the frame
    u32 selected;          // the entry selected before the frame
    std::vector<Press> presses;
    std::vector<S> after;
    u32 selectedAfter;
    const char* sounds;  // the frame's events, blank separated
    s32 recordState;     // kNoRecord: no record
    s32 recordItem;
    float exposure;
    u32 numLocalPlayers = 2;
    bool blockOpen = false;
};

// Two local players on controllers 0 and 1 and an AI driver; the audio
// script notes the events.
class PauseMenuModel : public LuaFixture {
protected:
    // Builds the players the menu reads its controllers from. Three racers with two local players
    // leave one for the AI, and the vehicle system comes first because PlayerSystem takes a
    // reference to it.
    PauseMenuModel() {
        GameSceneConfig cfg;
        cfg.clients[0].numPlayers = 2;
        cfg.clients[0].players[0].localController = 0;
        cfg.clients[0].players[1].localController = 1;
        cfg.raceRules.numRacers = 3;
        auto* vehicles = m_scope.Get().New<GameVehicleSystem>(m_scope.Get(), 3, nullptr, nullptr, false);
        m_players = m_scope.Get().New<PlayerSystem>(m_scope.Get(), m_data, cfg, m_noClient, *vehicles);
        Run("function TryGetGlobal(name) return _G[name] end; events = {}; "
            "GameAudio = { New = function(self) return { OnEvent = function(a, n) "
            "events[#events + 1] = n end } end }");
        m_audio = std::make_unique<AudioSystem>(*state, EmptyAudioLoader(), nullptr, nullptr, 60.0f);
        m_audio->LoadScript();
    }
    // Joins the names noted since the last call and empties the list, so one row's sounds do not
    // leak into the next.
    std::string Events() {
        Run("joined = table.concat(events, ' '); events = {}");
        return Eval("joined");
    }
    // Marks one press on top of those already set, so several presses can share a frame. The
    // controller is the index of the user, and the table must follow the order of Action.
    static void Set(UserInputs& inputs, const Press& p) {
        UserInputs::UserInput& u = inputs.users[p.controller];
        InputSlot* slots[] = {&u.vehicle.toMenu, &u.menu.up, &u.menu.down, &u.menu.ok, &u.menu.cancel,
                              &u.vehicle.fusion};
        slots[p.action]->presses = 1;
    }
    // One frame of the row on a fresh model; the audio may be left out.
    void RunRow(const Row& r, AudioSystem* audio) {
        SCOPED_TRACE(r.name);
        PauseMenuM model;
        // Pushing a page chooses its own start entry, so the row's selection has to be written
        // after the last push.
        for (S s : r.stack) model.PushMenu(s);
        model.m_activeItemIdx = r.selected;
        UserInputs inputs(UserInputs::kDefaultUsers);
        for (const Press& p : r.presses) Set(inputs, p);
        HeapScope frame(4096);
        const PauseMenuVisual* v =
            model.Update(frame, inputs, r.numLocalPlayers, audio, r.blockOpen, m_players);
        EXPECT_EQ(std::vector<S>(model.m_state.begin(), model.m_state.end()), r.after);
        EXPECT_EQ(model.m_activeItemIdx, r.selectedAfter);
        // Without an audio system nothing is noted, so the sounds are compared in the first pass
        // alone.
        if (audio) {
            EXPECT_EQ(Events(), r.sounds);
        }
        // Leaves before the record is read, as a row without one has nothing further to check.
        if (r.recordState == kNoRecord) {
            EXPECT_EQ(v, nullptr);
            return;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->state, r.recordState);
        EXPECT_EQ(v->activeItemId, r.recordItem);
        // State -1 is the sign of a hidden menu, and the visible flag must say the same.
        EXPECT_EQ(v->visible, r.recordState != -1);
        EXPECT_EQ(v->exposureScale, r.exposure);
    }
    void RunRows(const std::vector<Row>& rows) {
        for (const Row& r : rows) RunRow(r, m_audio.get());
        // Without an audio system the menu behaves the same, silently.
        for (const Row& r : rows) RunRow(r, nullptr);
    }

    // The vehicle and player systems are allocated in this scope. It is declared before m_audio,
    // so it outlives the audio system, and the Lua state in the base outlives both.
    HeapScope m_scope{4u << 20};
    GameplayData m_data;
    GameClient* m_noClient = nullptr;
    PlayerSystem* m_players = nullptr;
    std::unique_ptr<AudioSystem> m_audio;
};

constexpr S kPause = PauseMenuM::Pause, kControls = PauseMenuM::Controls, kQuit = PauseMenuM::ConfirmReturnToPits,
            kRestart = PauseMenuM::ConfirmRestart, kPits = PauseMenuM::ReturnToPits,
            kRestartRace = PauseMenuM::RestartRace, kTutorial = PauseMenuM::Tutorial;

TEST_F(PauseMenuModel, EveryPageMovesAsItsEntriesSay) {
    // Opening gives no record in its own frame; the first comes a frame later. While a page is
    // open the exposure is 0.05, and the frame that closes the menu still gives a record, with
    // state -1 and exposure 1, so the scene is restored. Confirming the return to the pits also
    // hides the menu but keeps 0.05, and after that neither input nor records follow. Leaving a
    // sub-page selects entry 3 of the pause page, whichever entry led there.
    RunRows({
        {"closed: toMenu opens on the last entry", {}, 0, {{0, kToMenu}}, {kPause}, 3, "menuConfirm", kNoRecord, 0, 0},
        {"open: the first record", {kPause}, 3, {}, {kPause}, 3, "", 1, 3, 0.05f},
        {"pause: return to pits", {kPause}, 0, {{0, kOk}}, {kPause, kQuit}, 0, "menuConfirm", 3, 4, 0.05f},
        {"pause: restart", {kPause}, 1, {{1, kOk}}, {kPause, kRestart}, 0, "menuConfirm", 4, 4, 0.05f},
        {"pause: controls", {kPause}, 2, {{0, kOk}}, {kPause, kControls}, 0, "menuConfirm", 2, -1, 0.05f},
        {"pause: back to racing", {kPause}, 3, {{0, kOk}}, {}, 3, "menuConfirm", -1, -1, 1.0f},
        {"pause: cancel", {kPause}, 1, {{1, kCancel}}, {}, 1, "menuCancel", -1, -1, 1.0f},
        {"controls: ok", {kPause, kControls}, 0, {{0, kOk}}, {kPause}, 3, "menuCancel", 1, 3, 0.05f},
        {"controls: fusion", {kPause, kControls}, 0, {{1, kFusion}}, {kPause}, 3, "menuCancel", 1, 3, 0.05f},
        {"controls: cancel", {kPause, kControls}, 0, {{0, kCancel}}, {kPause}, 3, "menuCancel", 1, 3, 0.05f},
        {"quit: back", {kPause, kQuit}, 0, {{0, kOk}}, {kPause}, 3, "menuConfirm", 1, 3, 0.05f},
        {"quit: cancel", {kPause, kQuit}, 1, {{0, kCancel}}, {kPause}, 3, "menuCancel", 1, 3, 0.05f},
        {"quit: confirm", {kPause, kQuit}, 1, {{0, kOk}}, {kPause, kQuit, kPits}, 0, "menuConfirm", -1, -1, 0.05f},
        {"restart: back", {kPause, kRestart}, 0, {{1, kOk}}, {kPause}, 3, "menuConfirm", 1, 3, 0.05f},
        {"restart: cancel", {kPause, kRestart}, 0, {{1, kCancel}}, {kPause}, 3, "menuCancel", 1, 3, 0.05f},
        {"restart: confirm", {kPause, kRestart}, 1, {{0, kOk}}, {kPause, kRestart, kRestartRace}, 0, "menuConfirm",
         6, -1, 0.05f},
        {"pits: input is ignored for good", {kPause, kQuit, kPits}, 0, {{0, kCancel}, {1, kToMenu}},
         {kPause, kQuit, kPits}, 0, "", kNoRecord, 0, 0},
        {"restart race: ok", {kPause, kRestart, kRestartRace}, 0, {{0, kOk}}, {kPause, kRestart}, 0, "", 4, 4, 0.05f},
        {"restart race: fusion", {kPause, kRestart, kRestartRace}, 0, {{1, kFusion}}, {kPause, kRestart}, 0, "", 4, 4,
         0.05f},
        {"restart race: cancel", {kPause, kRestart, kRestartRace}, 0, {{0, kCancel}}, {kPause, kRestart}, 0, "", 4, 4,
         0.05f},
        {"tutorial: ok", {kTutorial}, 0, {{0, kOk}}, {}, 0, "", -1, -1, 1.0f},
        {"tutorial: fusion", {kTutorial}, 0, {{0, kFusion}}, {}, 0, "", -1, -1, 1.0f},
        {"tutorial: cancel", {kTutorial}, 0, {{1, kCancel}}, {}, 0, "", -1, -1, 1.0f},
        {"tutorial: no local players", {kTutorial}, 0, {}, {}, 0, "", kNoRecord, 0, 0, 0},
    });
}

TEST_F(PauseMenuModel, PressesOfSeveralPlayersAndButtonsCombine) {
    // Scrolling is settled first, from all players together: two downs make one step, while an up
    // and a down cancel out and let an ok through. If a step remains, the ok in that frame is
    // dropped. The selection wraps at both ends, so up from 0 gives 3 on the pause page and down
    // from 1 gives 0 on a confirm page.
    RunRows({
        {"two players down: one step", {kPause}, 0, {{0, kDown}, {1, kDown}}, {kPause}, 1, "menuScroll", 1, 1, 0.05f},
        {"up and down cancel: ok confirms", {kPause}, 3, {{0, kUp}, {1, kDown}, {1, kOk}}, {}, 3, "menuConfirm", -1,
         -1, 1.0f},
        {"up with ok only scrolls", {kPause}, 3, {{0, kUp}, {0, kOk}}, {kPause}, 2, "menuScroll", 1, 2, 0.05f},
        {"up on the first entry", {kPause}, 0, {{1, kUp}}, {kPause}, 3, "menuScroll", 1, 3, 0.05f},
        {"down on the last entry", {kPause}, 3, {{0, kDown}}, {kPause}, 0, "menuScroll", 1, 0, 0.05f},
        {"down on the last of two", {kPause, kQuit}, 1, {{0, kDown}}, {kPause, kQuit}, 0, "menuScroll", 3, 4, 0.05f},
        {"the first slot's cancel beats a later ok", {kPause}, 0, {{0, kCancel}, {1, kOk}}, {}, 0, "menuCancel", -1,
         -1, 1.0f},
        {"fusion does not close a page with entries", {kPause}, 3, {{0, kFusion}}, {kPause}, 3, "", 1, 3, 0.05f},
        {"toMenu does nothing on an open page", {kPause}, 3, {{0, kToMenu}}, {kPause}, 3, "", 1, 3, 0.05f},
        {"the second player opens it", {}, 0, {{1, kToMenu}}, {kPause}, 3, "menuConfirm", kNoRecord, 0, 0},
        {"a controller no player holds cannot open it", {}, 0, {{2, kToMenu}, {3, kToMenu}}, {}, 0, "", kNoRecord, 0,
         0},
        {"blockOpen keeps it closed", {}, 0, {{0, kToMenu}}, {}, 0, "", kNoRecord, 0, 0, 2, true},
        {"blockOpen leaves an open menu working", {kPause}, 3, {{0, kUp}}, {kPause}, 2, "menuScroll", 1, 2, 0.05f, 2,
         true},
    });
}

TEST_F(PauseMenuModel, OpenedByInputThenShownThenClosedInTheSameFrameAsTheChoice) {
    PauseMenuM model;
    UserInputs inputs(UserInputs::kDefaultUsers);
    HeapScope frame(4096);
    auto step = [&](std::vector<Press> presses) {
        // One UserInputs serves every step, so it is cleared first; otherwise an earlier press
        // would act again in the next frame.
        inputs.ResetAll();
        for (const Press& p : presses) Set(inputs, p);
        return model.Update(frame, inputs, 2, m_audio.get(), false, m_players);
    };
    // The press opens the page but gives no record yet; the empty step after it does.
    EXPECT_EQ(step({{0, kToMenu}}), nullptr);
    const PauseMenuVisual* shown = step({});
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->activeItemId, 3);
    // Away to the controls and back: the pause page opens on its start entry again.
    step({{0, kUp}});
    step({{0, kOk}});
    EXPECT_EQ(model.Top(), kControls);
    step({{1, kCancel}});
    // Back on 3 and not on the 2 it was left on, so the ok that follows closes the menu instead of
    // opening the controls again.
    EXPECT_EQ(model.m_activeItemIdx, 3u);
    const PauseMenuVisual* closed = step({{0, kOk}});
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->visible);
    EXPECT_EQ(closed->exposureScale, 1.0f);
    // The closing record is given once; the next frame has none.
    EXPECT_EQ(step({}), nullptr);
    // In order: opening, the step up, entering the controls, leaving them, and closing. The frames
    // without a press add no sound.
    EXPECT_EQ(Events(), "menuConfirm menuScroll menuConfirm menuCancel menuConfirm");
}

TEST_F(PauseMenuModel, PoppingAClosedMenuIsReportedAndHarmless) {
    PauseMenuM model;
    // Must be in place before the pop, whose assertion it catches.
    ExpectAssertions expect;
    model.PopState();
    EXPECT_TRUE(expect.Saw("!empty()"));
    EXPECT_FALSE(model.IsOpen());
    // With no page on the stack Top gives -1, the same value a closing record carries as its
    // state.
    EXPECT_EQ(model.Top(), -1);
}

}  // namespace
}  // namespace tavik::test
