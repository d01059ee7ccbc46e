#include "scene/game_scene.h"

#include "game/controller_task.h"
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
    m_initTask = GetWorkerScope().New<InitTask>(GetWorkerScope(), *this, systems);
    m_gameSceneWindow = GetWorkerScope().NewTagged<ImGuiGameSceneWindow>(memory_tags::kDevFeatures);
    tqLogInfo("GameLoop", "Scene %s created", config.scene.c_str());
}

GameScene::~GameScene() {
    GameRecord::Destroy(m_playbackRecord);
    m_playbackRecord = nullptr;
}

bool GameScene::UpdateLoading_SPMD(Scope&, GameSystems&, internal::ThreadId&, const UserInputs&) { return true; }

void GameScene::Update_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                            ControllerTask& control, GameFrameData& frameData, bool) {
    // The window (or the developer menu) asked to quit: the play state hands
    // the scene to the shutdown state.
    tqTASK_BEGIN(, frameData.quitRequest.Task(), t)
        frameData.quitRequest.Write() = u32(int(systems.m_windowMessages.Quit()));
    tqTASK_END
    tqTASK_BEGIN(Physics, frameData.physicsTask.Task(), t)
        DrawDeveloperWindows(systems, t, time, scratch);
    tqTASK_END
    tqTASK_BEGIN(HUD, frameData.markup.Task(), t)
    tqTASK_END
    tqTASKLIST_BEGIN(, frameData.allowSceneSwitch.Task(), t)
        frameData.allowSceneSwitch.Write() = false;
    tqTASKLIST_END
    WriteNeutralFeedback(control, t);
    // Everything this worker does before rendering is done.
    tqTASK_BEGIN(EverythingButRender, frameData.everythingButRender, t)
    tqTASK_END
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
