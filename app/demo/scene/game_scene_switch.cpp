// Leaving the scene: the fade-out that holds a loaded next scene back, and
// the decisions that start the next scene's load.
#include <algorithm>

#include "config/game_app_config.h"
#include "gameplay/controller_task.h"
#include "dev/game_record_window.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "hud/pause_menu.h"
#include "hud/results_menu.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "menu/hub_menu.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "online/expo_competition.h"
#include "records/camera_data.h"
#include "scene/game_scene.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

// Camera 0 at or below one step of an 8-bit channel counts as black.
constexpr float kSwitchFadeBlack = 1.0f / 255.0f;
// How long a loaded next scene waits before the fade starts anyway.
constexpr float kSwitchHoldSeconds = 2.0f;

bool IsSwitchSkipHeld(const UserInputs& inputs) {
    if (inputs.numUsers == 0) return false;
    const MenuUserInput& menu = inputs.users[0].menu;
    return menu.ok.presses != 0 || menu.cancel.presses != 0;
}

// The developer window's request to record the next scene travels with its
// configuration, once.
void ApplySwitchRecordRequest(GameSystems& systems, GameSceneConfig& config) {
    auto* window = static_cast<ImGuiGameRecordWindow*>(systems.m_gameRecordWindow.Get());
    if (!window || !window->m_recordNextSession) return;
    window->m_recordNextSession = false;
    config.recordGame = true;
}

}  // namespace

const RaceRules& GameScene::Rules() const { return m_gameplay ? m_gameplay->m_raceRules : m_config.raceRules; }

bool GameScene::IsRaceOver() const {
    const RaceState* race = m_gameplay ? m_gameplay->m_gameplay.Get() : nullptr;
    if (!race) return false;
    const GameSceneState state = m_gameplay->m_state;
    return state == GameSceneState::Outro ||
           (state == GameSceneState::Gameplay && race->m_raceResultsFinishedTime > 0.0);
}

bool GameScene::StepFade(const FadeInput& in, float& fade, float& fadeWait, ArrayView<CameraData> cameras) {
    if (!in.leaving && in.nextReady) {
        bool hold = in.hub;
        // After a race the player may cut the wait short.
        if (in.raceOver && !in.skipHeld && fade >= 1.0f) hold = true;
        if (!hold || fadeWait > kSwitchHoldSeconds) {
            fade = std::clamp(fade - in.deltaTime, 0.0f, 1.0f);
            for (CameraData& camera : cameras) camera.toneScale = std::min(camera.toneScale, fade);
        }
    }
    if (cameras.Empty()) return true;
    const bool allow = cameras[0].toneScale <= kSwitchFadeBlack;
    if (!allow && in.nextReady) fadeWait += in.deltaTime;
    return allow;
}

GameScene::SwitchChoice GameScene::ChooseSwitch(bool raceOver, const PauseMenu* pause,
                                                const ResultsMenu* const* results, u32 numResults) {
    SwitchChoice choice;
    choice.exit = raceOver;
    if (pause) {
        const s32 top = pause->TopState();
        if (top == PauseMenu::kQuitToHub) choice.exit = true;
        choice.restart = top == PauseMenu::kRestart;
    }
    if (choice.exit) return choice;
    u32 count = 0, restarts = 0, leaves = 0;
    for (u32 i = 0; i < numResults; ++i) {
        if (!results[i]) continue;
        ++count;
        if (results[i]->m_state == ResultsMenu::kRestart) ++restarts;
        if (results[i]->m_state == ResultsMenu::kDone) ++leaves;
    }
    if (count == 0 || restarts + leaves != count) return choice;
    // count / 2 is 0 for a single menu: a vote without any restart leaves.
    if (restarts > 0 && restarts >= count / 2)
        choice.restart = true;
    else
        choice.exit = true;
    return choice;
}

GameScene* GameScene::DecideSceneSwitch(GameSystems& systems, internal::ThreadId& t, const FrameTime& time) {
    if (!m_transition) return nullptr;
    GameClient* client = systems.m_client;
    if (m_transition->IsLoading()) {
        if (client) client->SetLoadProgress(0.5f);
        return nullptr;
    }
    SwitchChoice choice = ChooseSwitch(IsRaceOver(), m_ui.m_pauseMenu, m_ui.m_resultsMenu, kMaxLocalPlayers);
    // A networked race whose server is gone (it left, or went silent past
    // the time-out) has nothing more to show: back to the hub.
    if (client && client->GetState() == GameClient::Disconnected && m_config.ClientCount() > 1 &&
        !Rules().HasNoGameType() && !choice.exit) {
        tqLogWarn("Network", "Lost the connection to the server: back to the hub");
        choice.exit = true;
        choice.restart = false;
    }
    // The record window itself is drawn with the scene's developer windows.

    HubMenu* hub = m_ui.m_hubMenu && Rules().HasNoGameType() ? m_ui.m_hubMenu : nullptr;
    // Most frames load nothing: the configuration and its strings are made
    // only on the way to a load.
    if (!hub && !choice.restart && !choice.exit) {
        if (client) client->SetLoadProgress(1.0f);
        return nullptr;
    }
    if (hub && !client && !hub->m_startRequest) return nullptr;
    GameSceneConfig config;
    if (hub) {
        if (client) {
            switch (client->GetState()) {
                case GameClient::LoadingScene: {
                    if (!client->GetSceneConfig(config)) return nullptr;
                    ApplySwitchRecordRequest(systems, config);
                    GameScene* next = m_transition->Load(t, systems, time, config, *this);
                    client->SetLoadProgress(0.0f);
                    return next;
                }
                case GameClient::Disconnected: {
                    GameSceneConfig selection;
                    hub->FillSceneConfig(selection, client);
                    client->SetClientConfig(selection.clients[0]);
                    return nullptr;
                }
                default:
                    return nullptr;
            }
        }
        if (!hub->m_startRequest) return nullptr;
        config = m_config;
        hub->FillSceneConfig(config, client);
        if (ExpoCompetition* competition = systems.m_expoCompetition.Get()) {
            if (config.competitionEntry) {
                competition->BeginEntry(config);
                bool cancelled = false;
                if (!competition->EnterPlayerDetails(config, cancelled, time.time)) {
                    if (cancelled) hub->m_startRequest = false;
                    return nullptr;
                }
            } else {
                competition->ClearPlayerDetails();
            }
        }
    } else {
        if (client) client->SetLoadProgress(1.0f);
        if (!choice.restart && !choice.exit) return nullptr;
        if (choice.restart)
            config = m_config;
        else
            config = GameAppConfig().sceneConfig;
    }

    ApplySwitchRecordRequest(systems, config);
    // The hosted race takes in the clients connected now; the server sends
    // them its own copy.
    if (systems.m_server) systems.m_server->SetSceneConfig(config);
    return m_transition->Load(t, systems, time, config, *this);
}

void GameScene::UpdateSceneSwitch(GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                                  const UserInputs& frameInputs, GameFrameData& frame, GameVisual& visual) {
    tqTASKLIST_BEGIN(, frame.allowSceneSwitch.Task(), t)
        const SceneTransitionData* transition = frame.sceneTransition.Get();
        FadeInput in;
        in.leaving = transition && transition->prevScene;
        in.nextReady = transition && transition->nextScene && transition->ready;
        in.hub = Rules().HasNoGameType();
        in.raceOver = IsRaceOver();
        in.skipHeld = IsSwitchSkipHeld(frameInputs);
        in.deltaTime = time.delta;
        frame.allowSceneSwitch.Write() = StepFade(in, m_fade, m_fadeWait, visual.cameraData);
    tqTASKLIST_END
    DecideSceneSwitch(systems, t, time);
}

}  // namespace tavik
