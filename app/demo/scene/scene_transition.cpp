#include "scene/scene_transition.h"

#include "loop/game_states.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"

namespace tavik {

const SceneTransitionData* SceneTransition::PrepareFrame(SceneTransition* transition, Scope& frameScope,
                                                         const SceneTransitionData* prev) {
    auto* data = frameScope.New<SceneTransitionData>();
    if (!transition) return data;
    data->prevScene = transition->m_prevScene;
    if (prev) data->nextScene = prev->nextScene;
    if (GameScene* requested = transition->m_nextSceneRequest.load()) data->nextScene = requested;
    // The scene being entered may take over once its loading's last checks passed.
    if (data->nextScene) data->ready = data->nextScene->IsLoaded();
    return data;
}

GameScene* SceneTransition::Load(internal::ThreadId& t, GameSystems& systems, const FrameTime& time,
                                 GameSceneConfig& config, GameScene& from) {
    if (!tqVerifyMsg(from.m_transition.Get() == this, "from.m_transition.Raw() == this")) return nullptr;
    if (!tqVerifyMsg(!IsLoading(), "!IsLoading()")) return nullptr;
    GameScene* next = NewGameScene(t, systems, time, config);
    next->m_playbackRecord = config.gameRecord.Release();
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
    return next;
}

}  // namespace tavik
