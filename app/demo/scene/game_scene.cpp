#include "scene/game_scene.h"

#include <cstdio>

#include "game/controller_task.h"
#include "game/leaderboards.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/core/timer/timer.h"
#include "tavik/web/session_logger.h"
#include "game/dev/game_scene_window.h"
#include "game/dev/network_prototype_window.h"
#include "game/dev/color_palette_window.h"
#include "game/dev/game_record_window.h"
#include "scene/game_record.h"
#include "tavik/imgui/imgui_lock.h"
#include "loop/game_loop.h"
#include "loop/game_systems.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

GameScene::GameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime&, const GameSceneConfig& config)
    : m_config(config), m_workerScopes(u32(t.poolSize), "worker", memory_tags::kScene) {
    TaskSection::Init(m_shutdownTask);
    m_transition = &m_ownTransition;
    Scope& scope = GetWorkerScope();

    const u32 users = CountUsers(m_config);
    // The input record holds four users; the rest have no inputs (logged).
    if (users > UserInputs::kMaxUsers)
        tqLogWarn("GameScene", "%u users, inputs for the first %u only", users, UserInputs::kMaxUsers);
    m_userInputs = scope.New<UserInputs>(users < UserInputs::kMaxUsers ? users : UserInputs::kMaxUsers);
    m_feedbackInputs = ArrayView<VehicleFeedbackEffects>(scope.New<VehicleFeedbackEffects[]>(kFeedbackInputs),
                                                         kFeedbackInputs);

    m_initTask = scope.New<InitTask>(scope, *this, systems);
    m_loadStartMs = s64(LoadClockMs());
    m_gameSceneWindow = scope.NewTagged<ImGuiGameSceneWindow>(memory_tags::kDevFeatures);

    if (systems.m_leaderboards)
        PointLeaderboardUpload(*systems.m_leaderboards, m_config.raceRules, !m_config.raceRules.HasNoGameType());
    char view[256];
    snprintf(view, sizeof(view), "gamescene:%s", m_config.scene.c_str());
    SessionLogger::LogScreenView(view);
    tqLogInfo("GameLoop", "Scene %s created", config.scene.c_str());
}

u32 GameScene::CountUsers(const GameSceneConfig& config) {
    const u32 players = config.CountPlayers();
    const u32 active = config.CountActivePlayers();
    const u32 field = config.raceRules.numRacers;
    return players + (field > active ? field - active : 0);
}

void GameScene::PointLeaderboardUpload(LeaderboardsUpload& upload, const RaceRules& rules, bool raceInterface) {
    const bool timeTrial = raceInterface && rules.winCondition == GameRules::TimeTrial;
    if (timeTrial && rules.isCompetition && !rules.leaderboardName.empty())
        upload.SetLeaderboard(rules.leaderboardName.c_str(), !rules.noSeason);
    else
        upload.SetLeaderboard(nullptr, false);
}

GameScene::~GameScene() {
    GameRecord::Destroy(m_playbackRecord);
    m_playbackRecord = nullptr;
}

void GameScene::DrawDeveloperWindows(GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                                     Scope& frameScope) {
    ImGuiLock lock;
    if (!lock) return;
    ImGuiGameSceneWindow::DrawTimeScale(static_cast<ImGuiGameSceneWindow*>(m_gameSceneWindow.Get()), &lock, *this);
    ImGuiNetworkPrototypeWindow::DrawPanel(
        static_cast<ImGuiNetworkPrototypeWindow*>(systems.m_networkPrototypeWindow.Get()), &lock, time.time,
        time.delta);
    ImGuiColorPaletteWindow::DrawEditor(static_cast<ImGuiColorPaletteWindow*>(systems.m_colorPaletteWindow.Get()),
                                        &lock);
    auto* records = static_cast<ImGuiGameRecordWindow*>(systems.m_gameRecordWindow.Get());
    if (m_playbackRecord)
        ImGuiGameRecordWindow::DrawTimeline(records, &lock, frameScope, *m_playbackRecord);
    else if (m_transition)
        ImGuiGameRecordWindow::DrawFileList(records, &lock, *m_transition, systems, t, time, *this);
}

void GameScene::ShutdownScene_SPMD(GameSystems&, internal::ThreadId& t, u32) {
    // Called in every shutdown frame; each worker takes part once.
    if (u32(int(m_shutdownTask.workersDone)) & t.mask) return;
    tqTASK_BEGIN(ShutdownScene, m_shutdownTask, t)
    tqTASK_END
}

bool GameScene::IsShutdownDone() const { return internal::IsTaskSectionDone(m_shutdownTask); }

}  // namespace tavik
