// Which scene a scene asks for when it leaves: the race's restart or exit
// by the menus, the hub's start with or without a network client or an event
// competition, the client's load progress, a single load per scene and the
// record request of the developer window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scene/scene_rig.h"
#include "config/game_app_config.h"
#include "dev/game_record_window.h"
#include "hud/pause_menu.h"
#include "hud/results_menu.h"
#include "menu/hub_menu.h"
#include "net/game_client.h"
#include "net/net_config.h"
#include "online/expo_competition.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

constexpr const char* kSwitchTrack = "switch_ring";

// The load a decision started, undone again.
struct SwitchDecision {
    // While this is false the other fields hold their defaults and say nothing about a scene.
    bool loaded = false;
    // Copied text, because the scene it comes from is freed before the decision is returned.
    std::string scene;
    GameRules rules = GameRules::MainMenu;
    bool record = false;
    bool competitionEntry = false;
};

// Asks the scene once and, if a load started, notes what it asked for and takes it back. The
// transition is then free again, so one scene can go through many decisions in a row. A caller
// that needs the load to stay pending has to call DecideSceneSwitch itself.
SwitchDecision DecideAndUndo(GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
    SwitchDecision d;
    GameScene* next = scene.DecideSceneSwitch(systems, t, FrameTime{});
    if (!next) return d;
    d.loaded = true;
    d.scene = next->Config().scene.c_str();
    d.rules = next->Config().raceRules.winCondition;
    d.record = next->Config().recordGame;
    d.competitionEntry = next->Config().competitionEntry;
    // The returned scene must also be the one the transition holds as its request, or clearing
    // that request below would not undo this load.
    EXPECT_EQ(scene.m_transition->m_nextSceneRequest.load(), next);
    // Cleared before the scene is freed, so the transition never holds a pointer to freed memory.
    // While a request is pending, a further decision returns null.
    scene.m_transition->m_nextSceneRequest = nullptr;
    FreeGameScene(next);
    return d;
}

// A race for one local player, whose scene brings its own first results menu and pause menu. Tests
// of the hub use a plain SceneRig instead.
SceneRig RaceRig() {
    SceneRig rig;
    rig.config.scene = kSwitchTrack;
    rig.config.raceRules.winCondition = GameRules::FreeDrive;
    return rig;
}

// Extra local players' results menus beside the scene's own first one.
struct ExtraResultsMenus {
    // Fills slots 1 up to the player count: 4 players add menus 1, 2 and 3, and 1 player adds
    // none. Slot 0 stays the scene's own.
    ExtraResultsMenus(GameSystems& systems, GameScene& scene, u32 players) : m_scene(scene) {
        for (u32 i = 1; i < players && i < GameScene::kMaxLocalPlayers; ++i) {
            m_menus[i] = std::make_unique<ResultsMenu>(systems.m_windowThread, systems.m_luaThread,
                                                       systems.m_guiThread, nullptr, nullptr, nullptr, GameRules::FreeDrive);
            scene.m_ui.m_resultsMenu[i] = m_menus[i].get();
        }
    }
    // The body runs before the menus are destroyed, so the scene's slots are empty by the time the
    // objects go. Slots that were not filled here are left alone.
    ~ExtraResultsMenus() {
        for (u32 i = 1; i < GameScene::kMaxLocalPlayers; ++i)
            if (m_menus[i]) m_scene.m_ui.m_resultsMenu[i] = nullptr;
    }
    GameScene& m_scene;
    std::unique_ptr<ResultsMenu> m_menus[GameScene::kMaxLocalPlayers];
};

// Runs each case on the same scene: sets the players' choices and the pause menu's stack, takes
// one decision and undoes it. The cases must therefore leave the menus as they found them.
TEST(SceneSwitchDecision, TheRaceRestartsItselfOrExitsToTheStartUpScene) {
    enum Outcome { kStay, kRestart, kExit };
    struct Case {
        const char* name;
        std::vector<s32> results;  // one per local player
        s32 pauseTop;              // -1: empty stack
        Outcome outcome;
    };
    // Among the players a tie goes to the restart: two votes of four are enough, one of four is
    // not and the race exits. With two players, one vote while the other is still looking decides
    // nothing. The pause menu's choice decides at once, even though the results menu has none.
    const Case cases[] = {
        {"1 player: restart vote", {6}, -1, kRestart},
        {"1 player: leaves", {5}, -1, kExit},
        {"1 player: still looking", {0}, -1, kStay},
        {"2 players: one vote", {6, 0}, -1, kStay},
        {"2 players: two votes", {6, 6}, -1, kRestart},
        {"4 players: two restart, two leave", {6, 6, 5, 5}, -1, kRestart},
        {"4 players: one restart, three leave", {6, 5, 5, 5}, -1, kExit},
        {"pause: quit", {0}, PauseMenu::kQuitToHub, kExit},
        {"pause: restart", {0}, PauseMenu::kRestart, kRestart},
    };
    Watchdog watchdog(120);
    SceneRig rig = RaceRig();
    // The exit's target is read from a default configuration, so the test follows a change of the
    // start-up scene.
    const GameAppConfig defaults;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_NE(scene.m_ui.m_resultsMenu[0], nullptr);
        ASSERT_NE(scene.m_ui.m_pauseMenu, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Made anew for each case and gone at its end, so the votes of four players cannot
            // count in a later case with one.
            ExtraResultsMenus extra(systems, scene, u32(c.results.size()));
            for (u32 i = 0; i < c.results.size(); ++i) scene.m_ui.m_resultsMenu[i]->m_state = c.results[i];
            PauseMenu& pause = *scene.m_ui.m_pauseMenu;
            pause.m_model->m_state.clear();
            // The choice goes on top of the pause page, as the menu would have it. With -1 the
            // stack stays empty and the results menus alone decide.
            if (c.pauseTop >= 0) {
                pause.m_model->m_state.push_back(PauseMenuM::Pause);
                pause.m_model->m_state.push_back(PauseMenuM::State(c.pauseTop));
            }
            const SwitchDecision d = DecideAndUndo(systems, t, scene);
            EXPECT_EQ(d.loaded, c.outcome != kStay);
            if (c.outcome == kRestart) {
                EXPECT_EQ(d.scene, kSwitchTrack);
                // A restart has to carry over the rules of the race as well as its track.
                EXPECT_EQ(d.rules, GameRules::FreeDrive);
            }
            if (c.outcome == kExit) {
                EXPECT_EQ(d.scene, defaults.sceneConfig.scene.c_str());
                EXPECT_EQ(d.rules, defaults.sceneConfig.raceRules.winCondition);
            }
            pause.m_model->m_state.clear();
            // Only slot 0 needs resetting: the other menus go with the extra ones at the end of
            // the pass.
            scene.m_ui.m_resultsMenu[0]->m_state = 0;
        }
    });
    EXPECT_TRUE(rig.ran);
}

TEST(SceneSwitchDecision, OneLoadPerSceneAndTheClientsLoadProgress) {
    Watchdog watchdog(120);
    SceneRig rig = RaceRig();
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        // Holds the client, which the systems only borrow. The pointer is therefore cleared below,
        // before this scope ends.
        HeapScope clientScope(8u << 20);
        NetConfig net;
        GameClient& client = *clientScope.Get().New<GameClient>(clientScope.Get(), net, 0.0);
        systems.m_client = &client;

        EXPECT_EQ(scene.DecideSceneSwitch(systems, t, FrameTime{}), nullptr);
        // A race that wants no other scene reports its load as complete. Once a load is pending,
        // the same client reports 0.5.
        EXPECT_EQ(client.GetLoadProgress(), 1.0f) << "a race without a decision";

        // With one local player a single vote is enough for the restart.
        scene.m_ui.m_resultsMenu[0]->m_state = ResultsMenu::kRestart;
        // Called directly, not through DecideAndUndo, because the load has to stay pending for the
        // frames that follow.
        GameScene* next = scene.DecideSceneSwitch(systems, t, FrameTime{});
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(scene.m_transition->IsLoading());
        // The vote still stands in each of these frames, so only the pending load keeps a second
        // one from starting.
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(scene.DecideSceneSwitch(systems, t, FrameTime{}), nullptr) << "a second load";
            EXPECT_EQ(client.GetLoadProgress(), 0.5f);
        }
        EXPECT_EQ(scene.m_transition->m_nextSceneRequest.load(), next);

        systems.m_client = nullptr;
        scene.m_ui.m_resultsMenu[0]->m_state = 0;
        // The same order as in DecideAndUndo: the request is cleared first, then its scene is
        // freed.
        scene.m_transition->m_nextSceneRequest = nullptr;
        FreeGameScene(next);
    });
    EXPECT_TRUE(rig.ran);
}

// A client's networked race whose server is gone goes back to the hub, with
// one line; while connected, or in a race of its own, it stays.
TEST(SceneSwitchDecision, ANetworkedRaceWhoseServerLeftGoesBackToTheHub) {
    Watchdog watchdog(120);
    SceneRig rig = RaceRig();
    // A second client with a player of its own makes this a networked race.
    rig.config.numClients = 2;
    rig.config.clients[1].numPlayers = 1;
    const GameAppConfig defaults;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        HeapScope clientScope(8u << 20);
        NetConfig net;
        GameClient& client = *clientScope.Get().New<GameClient>(clientScope.Get(), net, 0.0);
        systems.m_client = &client;
        LogCapture log;
        // The connected state is the control: same race, same client and no menu choice, so only
        // the change to Disconnected can cause the load below.
        client.m_state = GameClient::Ready;
        EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded) << "still connected";
        client.m_state = GameClient::Disconnected;
        const SwitchDecision d = DecideAndUndo(systems, t, scene);
        EXPECT_TRUE(d.loaded);
        EXPECT_EQ(d.scene, defaults.sceneConfig.scene.c_str());
        EXPECT_EQ(d.rules, defaults.sceneConfig.raceRules.winCondition);
        // The capture began before the connected decision, so the count of one also shows that
        // nothing was logged while the server was there.
        EXPECT_EQ(log.Count("Lost the connection to the server: back to the hub"), 1);
        systems.m_client = nullptr;
    });
    EXPECT_TRUE(rig.ran);
}

TEST(SceneSwitchDecision, TheRecordRequestGoesWithTheNextSceneOnce) {
    Watchdog watchdog(120);
    SceneRig rig = RaceRig();
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        // The cast is unchecked, so it relies on the systems' record window being of this type.
        // The next line only rules out null.
        auto* window = static_cast<ImGuiGameRecordWindow*>(systems.m_gameRecordWindow.Get());
        ASSERT_NE(window, nullptr);
        scene.m_ui.m_resultsMenu[0]->m_state = ResultsMenu::kRestart;
        window->m_recordNextSession = true;
        SwitchDecision d = DecideAndUndo(systems, t, scene);
        ASSERT_TRUE(d.loaded);
        EXPECT_TRUE(d.record);
        EXPECT_FALSE(window->m_recordNextSession) << "the request is taken";
        EXPECT_FALSE(scene.Config().recordGame) << "the scene's own configuration is left alone";
        // The restart vote is still set, and the undo freed the transition, so this loads again.
        // The record request was used up by the first load.
        d = DecideAndUndo(systems, t, scene);
        ASSERT_TRUE(d.loaded);
        EXPECT_FALSE(d.record);
        scene.m_ui.m_resultsMenu[0]->m_state = 0;
    });
    EXPECT_TRUE(rig.ran);
}

// The service's registration as a test steers it.
class SwitchTestCompetition final : public ExpoCompetition {
public:
    // The decision tests steer the answers through the fields below, so there is nothing to do as
    // time passes.
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    // Keeps a copy of each scene name in order, so the test can compare both the number of entries
    // begun and their tracks.
    void BeginEntry(const GameSceneConfig& config) override { begun.push_back(config.scene.c_str()); }
    // Answers at once from the two flags: ready is the result, cancel goes out through the
    // reference. With both false the registration is still going on.
    bool EnterPlayerDetails(const GameSceneConfig&, bool& cancelled, double) override {
        ++entered;
        cancelled = cancel;
        return ready;
    }
    void ClearPlayerDetails() override { ++cleared; }

    ExpoCompetitionConfig m_config;
    std::vector<std::string> begun;
    int entered = 0, cleared = 0;
    bool ready = false, cancel = false;
};

// Takes one hub through a plain start and then through the event's entry: waiting, given up,
// registered, and last a race that is no entry. The steps build on each other, because the start
// request and the counters carry over from one to the next.
TEST(SceneSwitchDecision, TheHubStartsTheChosenRace) {
    Watchdog watchdog(120);
    SceneRig rig;  // the hub's rules: no game type
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        HubMenu hub;
        hub.m_selectedScene = kSwitchTrack;
        hub.m_selectedRules.winCondition = GameRules::TeamRace;
        scene.m_ui.m_hubMenu = &hub;

        EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded) << "no start request";
        hub.m_startRequest = true;
        // The load leaves the start request standing, which is why the waiting entry below needs
        // no new one.
        SwitchDecision d = DecideAndUndo(systems, t, scene);
        EXPECT_TRUE(d.loaded);
        EXPECT_EQ(d.scene, kSwitchTrack);
        EXPECT_EQ(d.rules, GameRules::TeamRace);

        // The event competition: an entry waits for the registration; a
        // race that is no entry drops a pending one.
        SwitchTestCompetition competition;
        // Kept so that the systems get their own service back before the test's object, a local of
        // this callback, is gone.
        Ptr<ExpoCompetition> services = systems.m_expoCompetition;
        systems.m_expoCompetition = &competition;
        hub.m_competitionEntry = true;
        EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded) << "not registered yet";
        // The request survives the wait, so the next frame asks for the registration again.
        EXPECT_TRUE(hub.m_startRequest);
        competition.cancel = true;
        EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded);
        EXPECT_FALSE(hub.m_startRequest) << "the player gave up";
        // Set again because giving up has just dropped it.
        hub.m_startRequest = true;
        competition.cancel = false;
        competition.ready = true;
        d = DecideAndUndo(systems, t, scene);
        EXPECT_TRUE(d.loaded);
        EXPECT_TRUE(d.competitionEntry);
        // One call for each of the three decisions so far: waiting, given up and registered. The
        // entry is begun anew each time too, so the track's name is there three times.
        EXPECT_EQ(competition.entered, 3);
        EXPECT_EQ(competition.begun, std::vector<std::string>(3, kSwitchTrack));
        hub.m_competitionEntry = false;
        EXPECT_TRUE(DecideAndUndo(systems, t, scene).loaded);
        // A race that is no entry clears the details once and does not ask for them, so the count
        // of entries stays at 3.
        EXPECT_EQ(competition.cleared, 1);
        EXPECT_EQ(competition.entered, 3);
        systems.m_expoCompetition = services;

        scene.m_ui.m_hubMenu = nullptr;
    });
    EXPECT_TRUE(rig.ran);
}

// Moves one client by hand through its states while the hub's start request stays set. Up to the
// server's configuration nothing may load, and then the server's scene must load and not the hub's
// choice.
TEST(SceneSwitchDecision, TheHubWithAClientFollowsTheServer) {
    Watchdog watchdog(120);
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        HubMenu hub;
        hub.m_selectedScene = kSwitchTrack;
        hub.m_selectedRules.winCondition = GameRules::TeamRace;
        hub.m_startRequest = true;  // a network race is the server's choice
        scene.m_ui.m_hubMenu = &hub;
        HeapScope clientScope(8u << 20);
        NetConfig net;
        GameClient& client = *clientScope.Get().New<GameClient>(clientScope.Get(), net, 0.0);
        systems.m_client = &client;

        // Disconnected: the hub's players go to the client, nothing loads.
        EXPECT_EQ(client.GetClientConfig().numPlayers, 0u);
        EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded);
        // The decision loads nothing here but still has an effect: the client's player count goes
        // from 0 to the hub's one.
        EXPECT_EQ(client.GetClientConfig().numPlayers, 1u);

        client.m_state = GameClient::ClockSyncing;
        EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded);

        // A client that claims a scene it does not hold loads nothing.
        client.m_state = GameClient::LoadingScene;
        {
            // The client's state says it is loading while its server configuration is null. The
            // two must agree, so the assertion is expected here and the decision has to return no
            // scene.
            ExpectAssertions expect;
            EXPECT_FALSE(DecideAndUndo(systems, t, scene).loaded);
            EXPECT_TRUE(expect.Saw("(m_state >= LoadingScene) == !!m_serverConfig"));
        }

        GameSceneConfig server;
        server.scene = "server_track";
        server.raceRules.winCondition = GameRules::FreeForAll;
        // With the state still at LoadingScene, this makes the client consistent again. The
        // configuration is a local of the callback, so the pointer is cleared before it goes.
        client.m_serverConfig = &server;
        // Any value but 0 would do: it makes the reset to 0 by the new load visible.
        client.SetLoadProgress(0.7f);
        const SwitchDecision d = DecideAndUndo(systems, t, scene);
        EXPECT_TRUE(d.loaded);
        // Track and rules both differ from the hub's choice, switch_ring with team rules, so
        // neither can have come from the hub.
        EXPECT_EQ(d.scene, "server_track");
        EXPECT_EQ(d.rules, GameRules::FreeForAll);
        EXPECT_EQ(client.GetLoadProgress(), 0.0f);

        // The pointer and the state go back together, since a configuration may be held only from
        // LoadingScene on. No decision is taken between the two lines.
        client.m_serverConfig = nullptr;
        client.m_state = GameClient::Disconnected;
        systems.m_client = nullptr;
        scene.m_ui.m_hubMenu = nullptr;
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
