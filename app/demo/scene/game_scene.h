#pragma once
// The game scene as the game states drive it: built on the Lua thread once
// the services have started, loaded step by step during start-up, run frame
// by frame during play and shut down over the last frames. Per frame the play
// state hands the scene a GameFrameData record in the frame scope.
#include "config/game_scene_config.h"
#include "tavik/core/thread/shared.h"

namespace tavik {

class ControllerTask;
class GameScene;
class GameSystems;
class Scope;
struct FrameTime;
struct UserInputs;

struct SceneTransitionData {
    GameScene* prevScene = nullptr;  // still waiting to be released
    GameScene* nextScene = nullptr;  // being switched to
    bool ready = false;              // nextScene can take over
};

// One play frame's hand-over record.
class GameFrameData {
public:
    GameFrameData(Scope& frameScope, GameSystems& systems, GameScene& scene, GameFrameData* prev);
    GameFrameData(const GameFrameData&) = delete;
    GameFrameData& operator=(const GameFrameData&) = delete;

    Shared<u32, TaskSection> m_quit;  // non-zero: the game is to end
    Shared<bool, TaskList> m_transition;
    SceneTransitionData m_transitionData;
};

class GameScene {
public:
    GameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime& time, const GameSceneConfig& config);
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    // True once everything has loaded.
    bool UpdateLoading_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const UserInputs& inputs);
    void Update_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                     ControllerTask& control, GameFrameData& frame, bool devTools);
    void ShutdownScene_SPMD(GameSystems& systems, internal::ThreadId& t, u32 frameIndex);
    bool IsShutdownDone() const;

    const GameSceneConfig& Config() const { return m_config; }

private:
    const GameSceneConfig& m_config;
    TaskSection m_shutdownTask;
};

}  // namespace tavik
