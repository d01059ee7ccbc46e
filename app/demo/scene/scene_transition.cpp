#include "scene/scene_transition.h"

#include <utility>

#include "loop/game_states.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/imgui/imgui_dev_tools.h"

namespace tavik {

// The developer window's switch, read by the frames' preparation.
void SetEternalLoading(bool on) { g_eternalLoading = on ? 1 : 0; }
bool IsEternalLoading() { return int(g_eternalLoading) != 0; }

bool SceneTransition::IsReady(const GameScene& next) { return next.IsLoaded() && !IsEternalLoading(); }

const SceneTransitionData* SceneTransition::PrepareFrame(SceneTransition* transition, Scope& frameScope,
                                                         const SceneTransitionData* prev) {
    auto* data = frameScope.New<SceneTransitionData>();
    if (!transition) return data;
    if (GameScene* left = transition->m_prevScene) {
        data->prevScene = left;
        data->done = left->IsShutdownDone();
        // The previous frame's record may be another transition's (the
        // first frame after a switch): only its finding about this scene counts.
        const bool foundBefore = !prev || (prev->prevScene == left && prev->done);
        if (data->done && foundBefore) {
            transition->m_prevScene = nullptr;
            data->prevScene = nullptr;
            data->done = false;
            FreeGameScene(left);
        }
    }
    GameScene* requested = transition->m_nextSceneRequest.load();
    if (requested) {
        tqAssertMsg(!transition->m_nextScene || transition->m_nextScene == requested,
                    "!m_nextScene || m_nextScene == next");
        transition->m_nextScene = requested;
    }
    GameScene* next = transition->m_nextScene;
    if (!next) return data;
    tqAssertMsg(requested == next, "m_nextSceneRequest == m_nextScene");
    data->nextScene = next;
    data->ready = IsReady(*next);
    return data;
}

GameScene* SceneTransition::Load(internal::ThreadId& t, GameSystems& systems, const FrameTime& time,
                                 GameSceneConfig& config, GameScene& from) {
    if (!tqVerifyMsg(from.m_transition.Get() == this, "from.m_transition.Raw() == this")) return nullptr;
    if (!tqVerifyMsg(!IsLoading(), "!IsLoading()")) return nullptr;
    // The caller keeps its settings; only the record moves on.
    GameSceneConfig handed = config;
    handed.gameRecord = std::move(config.gameRecord);
    GameScene* next = NewGameScene(t, systems, time, std::move(handed));
    next->m_transition->m_prevScene = &from;
    m_nextSceneRequest.store(next);
    return next;
}

bool SceneTransition::CanSwitch(const SceneTransitionData& prevFrame) {
    return !prevFrame.prevScene && prevFrame.nextScene && prevFrame.ready;
}

GameScene* SceneTransition::Switch(GameScene& from, const SceneTransitionData& prevFrame) {
    GameScene* next = prevFrame.nextScene;
    tqAssertMsg(next && next->m_transition && next->m_transition->m_prevScene == &from,
                "prevFrame.nextScene->m_transition->m_prevScene == &from");
    // The record may name a scene that is not from's successor: staying keeps
    // both scenes where their owners expect them.
    if (!next || !next->m_transition || next->m_transition->m_prevScene != &from) return &from;
    return next;
}

}  // namespace tavik
