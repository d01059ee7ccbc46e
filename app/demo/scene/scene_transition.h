#pragma once
// The switch from one scene to the next: each frame records where a switch
// stands, and the next frame's preparation reads the record to decide
// whether the new scene takes over.
namespace tavik {

class GameScene;
class Scope;

// One frame's view of the switch, in that frame's scope.
struct SceneTransitionData {
    GameScene* prevScene = nullptr;  // still being torn down
    GameScene* nextScene = nullptr;  // being switched to
    bool ready = false;              // nextScene can take over
    bool done = false;
};

class SceneTransition {
public:
    // This frame's record, in frameScope; a null transition has nothing
    // pending. prev: the previous frame's record, or null.
    static const SceneTransitionData* PrepareFrame(SceneTransition* transition, Scope& frameScope,
                                                   const SceneTransitionData* prev);
    // Whether prevFrame lets its next scene take over now.
    static bool CanSwitch(const SceneTransitionData& prevFrame);
    // from hands over to prevFrame's next scene, which is returned.
    static GameScene* Switch(GameScene& from, const SceneTransitionData& prevFrame);

    GameScene* m_prevScene = nullptr;  // the scene this transition leaves
};

}  // namespace tavik
