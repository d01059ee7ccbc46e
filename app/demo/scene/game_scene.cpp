#include "scene/game_scene.h"

#include <cstdio>
#include <utility>

#include "camera/camera_system.h"
#include "gameplay/controller_task.h"
#include "online/leaderboards.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/core/timer/timer.h"
#include "tavik/web/session_logger.h"
#include "dev/game_scene_window.h"
#include "dev/network_prototype_window.h"
#include "dev/color_palette_window.h"
#include "dev/game_record_window.h"
#include "scene/game_record.h"
#include "scene/upgrade_views.h"
#include "tavik/imgui/imgui_lock.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/heap.h"

namespace tavik {

GameScene::HeapBlock::HeapBlock(u64 size) : p(AlignedMalloc(size, 8, memory_tags::kScene)) {
    if (!p) tqFatalError("GameScene: no memory for a block of %llu bytes", static_cast<unsigned long long>(size));
}

GameScene::HeapBlock::~HeapBlock() { AlignedFree(p); }

GameScene::GameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime& time, GameSceneConfig config)
    : m_repredictionBlock(kRepredictionBlockSize),
      m_repredictionAlloc(m_repredictionBlock.p, kRepredictionBlockSize),
      m_repredictionScope(m_repredictionAlloc, "PartialReprediction"),
      m_physicsScratchBlock(kPhysicsScratchBlockSize),
      m_physicsScratchAlloc(m_physicsScratchBlock.p, kPhysicsScratchBlockSize),
      m_systems(&systems),
      m_config(std::move(config)),
      m_workerScopes(u32(t.poolSize), "local", memory_tags::kScene) {
    InitShutdown(t, systems);
    m_transition = &m_ownTransition;
    Scope& scope = GetWorkerScope();

    if (systems.m_assetScope) {
        m_assets = scope.New<AssetScope>(scope, TaskSection::FromMask(t.poolMask), kAssetCapacity, kAssetFactoryCapacity,
                                         *systems.m_assetScope, "GameScene");
    }

    const u32 users = CountUsers(m_config);
    // One input row for every player that drives; records carry at most
    // kMaxUsers (logged).
    if (users > UserInputs::kMaxUsers)
        tqLogWarn("GameScene", "%u users, inputs for the first %u only", users, UserInputs::kMaxUsers);
    m_userInputs = scope.New<UserInputs>(scope, users < UserInputs::kMaxUsers ? users : UserInputs::kMaxUsers);
    m_feedbackInputs = ArrayView<VehicleFeedbackEffects>(scope.New<VehicleFeedbackEffects[]>(kFeedbackInputs),
                                                         kFeedbackInputs);

    m_renderData.Create(scope, systems, m_config, m_assets);
    // The frame timer only seeds the gameplay's script reload, which reads
    // nothing of it.
    (void)time;
    GameplayData::Services services = GameplayData::ServicesOf(systems);
    CameraSystemFactory cameras;
    services.cameras = &cameras;
    services.upgradeViews = &SceneUpgradeViews();
    m_gameplay = scope.New<GameplayData>(scope, services, 0, m_config, m_renderData.m_streamingModelPool);
    m_cameraSystem = cameras.m_made;

    m_initTask = scope.New<InitTask>(scope, *this, systems);
    m_loadStartMs = s64(LoadClockMs());
    if (m_config.recordGame) m_recording = GameRecord::Create(&m_config);
    // The copy keeps no record: the scene alone owns what it plays back.
    m_playbackRecord = m_config.gameRecord.Release();
    m_gameSceneWindow = scope.NewTagged<ImGuiGameSceneWindow>(memory_tags::kDevFeatures);

    const bool raceInterface = !m_config.raceRules.HasNoGameType();
    // Local players here are those that drive: a spectator has no HUD.
    const PlayerSystem* players = m_gameplay ? m_gameplay->m_playerSystem : nullptr;
    if (raceInterface) BuildRaceInterface(scope, systems, players ? players->m_numLocalDrivers : 1);
    if (systems.m_leaderboards) PointLeaderboardUpload(*systems.m_leaderboards, m_config.raceRules, raceInterface);
    char view[256];
    snprintf(view, sizeof(view), "gamescene:%s", m_config.scene.c_str());
    SessionLogger::LogScreenView(view);
    tqLogInfo("GameLoop", "Scene %s created", m_config.scene.c_str());
}

void GameScene::BuildRaceInterface(Scope& scope, GameSystems& systems, u32 numLocalPlayers) {
    LuaState* lua = systems.m_lua.Get();
    const LuaTableReference* uidata = m_gameplay ? &m_gameplay->m_luaUiData : nullptr;
    m_ui.m_pauseMenu =
        scope.New<PauseMenu>(scope, systems.m_windowThread, systems.m_luaThread, systems.m_guiThread, lua, uidata);
    if (numLocalPlayers > 0) {
        m_ui.m_hudManager = scope.New<HudManager>(
            scope, systems.m_windowThread, systems.m_luaThread, systems.m_guiThread, lua, uidata, numLocalPlayers,
            m_config.raceRules, m_gameplay ? m_gameplay->m_playerSystem : nullptr, systems.m_gpuDevice.Get(),
            m_renderData.m_guiAssetScope, systems.m_expoCompetition.Get(),
            m_gameplay ? &m_gameplay->m_luaSectorUpgrades : nullptr);
        if (m_gameplay) m_gameplay->m_hudManager = m_ui.m_hudManager;
    }
    tqAssertMsg(kMaxLocalPlayers >= numLocalPlayers,
                "sizeof( ArraySize_( m_ui.m_resultsMenu ).elems ) >= numLocalPlayers");
    tqAssertMsg(kMaxLocalPlayers >= numLocalPlayers,
                "sizeof( ArraySize_( m_ui.m_trackSectorBillboards ).elems ) >= numLocalPlayers");
    // The slots hold four players; the rest race without results or
    // billboards.
    if (numLocalPlayers > kMaxLocalPlayers)
        tqLogWarn("GameScene", "%u local players: results and billboards for the first %u", numLocalPlayers,
                  kMaxLocalPlayers);
    const u32 served = numLocalPlayers < kMaxLocalPlayers ? numLocalPlayers : kMaxLocalPlayers;
    const LuaTableReference* rules = m_gameplay ? &m_gameplay->m_luaGameRules : nullptr;
    for (u32 j = 0; j < served; ++j) {
        m_ui.m_resultsMenu[j] = scope.New<ResultsMenu>(systems.m_windowThread, systems.m_luaThread, systems.m_guiThread,
                                                       lua, uidata, rules, m_config.raceRules.winCondition);
        m_ui.m_trackSectorBillboards[j] = scope.New<TrackSectorBillboards>(scope, lua, uidata, j);
    }
    m_ui.m_playerNameBillboards = scope.New<PlayerNameBillboards>(lua, uidata, &scope);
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
        upload.SetLeaderboard(rules.leaderboardName.c_str(), !rules.leaderboardWithoutSeason);
    else
        upload.SetLeaderboard(nullptr, false);
}

GameScene::~GameScene() {
    SaveRecordingInBackground();
    GameRecord::Destroy(m_playbackRecord);
    m_playbackRecord = nullptr;
    ReleaseUnshutdown();
}

void GameScene::ReleaseUnshutdown() {
    // The shutdown disposes of the scene's scripts and releases its assets
    // on every worker; a scene that never shut down (a tool or test built
    // it) does what is left here. Both steps skip what is already done.
    if (m_gameplay) m_gameplay->DisposeScene(m_systems->m_lua.Get(), nullptr);
    // The interface's documents and every GPU object the shutdown gives
    // back (the world group's node buffers, the model pool's, the vehicles'
    // and the interface's), before the scopes holding their owners unwind.
    if (int(m_shutdownStartFrame) == 0) {
        DisposeInterfaceMarkup();
        DisposeGraphics(*m_systems);
    }
    if (!m_assets || IsShutdownDone()) return;
    // Loads still in flight would complete into the freed scope; the loader
    // takes them over and releases their assets when they end.
    if (!m_assets->CancelLoads()) {
        tqLogError("GameScene", "Scene assets still loading at destruction: left unreleased");
        return;
    }
    // Each user worker's share is released here in its name: the caller's
    // record with that worker's index and mask.
    const internal::ThreadId* self = GetCurrentThreadInfo();
    for (u32 left = m_assets->UserMask(); left; left &= left - 1) {
        internal::ThreadId worker = self ? *self : internal::ThreadId{};
        worker.index = s32(__builtin_ctz(left));
        worker.mask = left & (~left + 1);
        if (!tqVerifyMsg(m_assets->Release(worker), "the scene's loads have ended or been cancelled")) return;
    }
}

void GameScene::DrawDeveloperWindows(GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                                     Scope& frameScope) {
    ImGuiLock lock;
    if (!lock) return;
    ImGuiGameSceneWindow::DrawTimeScale(static_cast<ImGuiGameSceneWindow*>(m_gameSceneWindow.Get()), &lock, *this);
    ImGuiNetworkPrototypeWindow::DrawPanel(
        static_cast<ImGuiNetworkPrototypeWindow*>(systems.m_networkPrototypeWindow.Get()), &lock, time.time,
        float(Time().simTime));
    ImGuiColorPaletteWindow::DrawEditor(static_cast<ImGuiColorPaletteWindow*>(systems.m_colorPaletteWindow.Get()),
                                        &lock);
    auto* records = static_cast<ImGuiGameRecordWindow*>(systems.m_gameRecordWindow.Get());
    if (m_playbackRecord)
        ImGuiGameRecordWindow::DrawTimeline(records, &lock, frameScope, *m_playbackRecord);
    else if (m_transition)
        ImGuiGameRecordWindow::DrawFileList(records, &lock, *m_transition, systems, t, time, *this);
}

}  // namespace tavik
