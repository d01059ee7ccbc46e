#include "scene/scene_transition.h"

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
    return data;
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
