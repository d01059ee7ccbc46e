#pragma once
// The game scene as the game states drive it: built on the Lua thread once
// the services have started, loaded step by step during start-up, run frame
// by frame during play and shut down over the last frames. Per frame the play
// state hands the scene a GameFrameData record in the frame scope.
#include "config/game_scene_config.h"
#include "game/gameframedata.h"
#include "scene/scene_transition.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/shared.h"

namespace tavik {

class ControllerTask;
class GameScene;
class GameSystems;
class Scope;
struct FrameTime;
struct GameplayData;
struct UserInputs;
namespace gx {
class DrawItemScene;
class PipelineCollection;
}  // namespace gx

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

    // Null while no switch to this scene is under way.
    Ptr<SceneTransition> m_transition;

private:
    const GameSceneConfig& m_config;
    TaskSection m_shutdownTask;
};

}  // namespace tavik
