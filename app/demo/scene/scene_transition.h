#pragma once
// The switch from one scene to the next: each frame records where a switch
// stands, and the next frame's preparation reads the record to decide
// whether the new scene takes over. The scene being left is destroyed by the
// transition of the scene that replaced it, once no frame can still reach it.
#include <atomic>

namespace tavik {

class GameScene;
class GameSystems;
class Scope;
struct FrameTime;
struct GameSceneConfig;
namespace internal {
struct ThreadId;
}

// One frame's view of the switch, in that frame's scope.
struct SceneTransitionData {
    GameScene* prevScene = nullptr;  // still being torn down
    GameScene* nextScene = nullptr;  // being switched to
    bool ready = false;              // nextScene has loaded and may take over
    bool done = false;               // prevScene has finished its shutdown
};

class SceneTransition {
public:
    // This frame's record, in frameScope; a null transition has nothing
    // pending. prev: the previous frame's record, or null on the first frame.
    // A scene being left is destroyed here on the second preparation in a
    // row that finds it shut down (at once when there is no previous frame):
    // by then no frame that saw it running is still executing.
    static const SceneTransitionData* PrepareFrame(SceneTransition* transition, Scope& frameScope,
                                                   const SceneTransitionData* prev);
    // Whether prevFrame lets its next scene take over now.
    static bool CanSwitch(const SceneTransitionData& prevFrame);
    // from hands over to prevFrame's next scene, which is returned.
    static GameScene* Switch(GameScene& from, const SceneTransitionData& prevFrame);
    // Loaded, and the developer mode "Eternal Loading" is off.
    static bool IsReady(const GameScene& next);

    // Starts the switch from `from`, whose transition this must be, to a new
    // scene built from config; the scene takes config's game record over.
    // Null, changing nothing, while a switch is already under way.
    GameScene* Load(internal::ThreadId& t, GameSystems& systems, const FrameTime& time, GameSceneConfig& config,
                    GameScene& from);
    bool IsLoading() const { return m_nextSceneRequest.load() != nullptr; }

    GameScene* m_prevScene = nullptr;                     // the scene this transition leaves, owned
    std::atomic<GameScene*> m_nextSceneRequest{nullptr};  // made by Load, read by the frames' preparation
    GameScene* m_nextScene = nullptr;                     // the request, once a preparation took it
};

// The developer mode "Eternal Loading": while it is on no next scene is
// reported ready, so the loading screen stays up.
void SetEternalLoading(bool on);
bool IsEternalLoading();

}  // namespace tavik
