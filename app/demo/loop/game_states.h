#pragma once
// The game's states: start-up (splash screens while the services finish
// starting and the scene loads), play (the scene frame by frame) and
// shutdown (the scene's shutdown over the last frames).
#include <atomic>
#include <new>
#include <utility>

#include "loop/game_state.h"
#include "render/splash_screens.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/ptr.h"

namespace tavik {

class GameScene;
struct GameSceneConfig;
class LuaState;

// The start-up splash images from "SplashScreens" of the scripts' "uidata"
// table; empty when the call or its result fails (reported).
ArrayData<SplashConfig> ReadStartupSplashConfigs(LuaState& lua);

class BaseStartupState : public GameState {
public:
    explicit BaseStartupState(const GameSceneConfig* sceneConfig);

    StateData PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, StateData previousData,
                           GameState** nextState) override;
    void ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      ControllerTask& control, StateData data, bool devTools) override;
    GameStateDestroyer GetDestroyer() override;
    virtual GameState* CreateNextState(GameScene* scene, GameSystems& systems) = 0;

    // Worker 0 only.
    static void Destroy(void* self, GameSystems& systems, internal::ThreadId& t);

    // Written by the Lua-thread task, read by a later frame's preparation.
    std::atomic<GameScene*> m_scene{nullptr};
    std::atomic<GameState*> m_nextState{nullptr};
    const GameSceneConfig* m_sceneConfig;
    // Made by a preparation while the frame before may still read it.
    std::atomic<SplashScreens*> m_splash{nullptr};
    LocalScope<1024> m_local{"local"};
    ArrayData<SplashConfig> m_splashCfgs;
    Atomic m_splashRequested{0};

private:
    void ReadSplashConfigs(GameSystems& systems);
    // Whether a scene being loaded when the player asked to quit may now be
    // played, to end in order: once it has loaded, or when its loading
    // will not end (past kQuitLoadingSeconds). A script that holds the
    // loading is asked to stop every kQuitStopScriptsSeconds.
    bool QuitLoadingDone(GameSystems& systems, const GameScene& scene);
    static constexpr double kQuitStopScriptsSeconds = 1.0;
    static constexpr double kQuitLoadingSeconds = 4.0;
    double m_rateTotal = 0.0;  // worker 0
    u32 m_rateFrames = 0;
    double m_quitSeenAt = -1.0;  // the preparations' own
    u32 m_quitStops = 0;
};

class PlayState final : public GameState {
public:
    explicit PlayState(GameScene* scene) : m_scene(scene) {}

    StateData PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, StateData previousData,
                           GameState** nextState) override;
    void ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      ControllerTask& control, StateData data, bool devTools) override;
    // Frees the state once no frame refers to it (the scene goes on with
    // the shutdown state).
    GameStateDestroyer GetDestroyer() override { return {&PlayState::Destroy, this}; }
    static void Destroy(void* self, GameSystems& systems, internal::ThreadId& t);

    GameScene* m_scene;

private:
    double m_rateTotal = 0.0;  // worker 0
    u32 m_rateFrames = 0;
    u32 m_rateReports = 0;
};

// The game's last frames: the running scene shuts down, and so do the scenes
// of a switch the quit interrupted: the one being left, and the one being
// entered once it has loaded (its loading goes on until then). The state
// ends when all of them are shut down and no record save is pending.
class ShutdownState final : public GameState {
public:
    explicit ShutdownState(GameScene* scene) : m_scene(scene) {}

    StateData PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, StateData previousData,
                           GameState** nextState) override;
    void ExecuteFrame(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      ControllerTask& control, StateData data, bool devTools) override;
    GameStateDestroyer GetDestroyer() override { return {&ShutdownState::Destroy, this}; }

    // Worker 0 only: destroys the scene and the state.
    static void Destroy(void* self, GameSystems& systems, internal::ThreadId& t);

    // What one frame runs besides the running scene's shutdown; in the
    // frame scope.
    struct Frame {
        GameScene* leaving = nullptr;   // shuts down
        GameScene* entering = nullptr;  // loads, or shuts down once loaded
        bool enteringLoads = false;
    };

    // A scene of the interrupted switch, owned by the state from the first
    // preparations on. Preparation only.
    struct SwitchScene {
        GameScene* scene = nullptr;
        bool shuttingDown = false;
        bool foundDone = false;  // the previous preparation found it shut down
    };

    GameScene* m_scene;
    SwitchScene m_leaving;
    SwitchScene m_entering;
    u32 m_preparations = 0;
    bool m_executeLogged = false;  // by worker 0 only

private:
    // The last play frame may still start or advance a switch while the
    // first shutdown frame is prepared; it has ended by the second.
    void TakeSwitchScenes();
    // Destroys the scene on the second preparation in a row that finds it
    // shut down; true while it lives.
    static bool StepSwitchScene(SwitchScene& s);
};

template <class Next>
class StartupState final : public BaseStartupState {
public:
    using BaseStartupState::BaseStartupState;
    GameState* CreateNextState(GameScene* scene, GameSystems& systems) override;
};

// Game states live on the engine heap and are freed by their destroyers.
template <class T, class... A>
T* NewGameState(A&&... args) {
    return new (AlignedMalloc(sizeof(T), alignof(T), memory_tags::kScene)) T(std::forward<A>(args)...);
}
void FreeGameState(GameState* state);
GameScene* NewGameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime& time,
                        GameSceneConfig config);
void FreeGameScene(GameScene* scene);

template <class Next>
GameState* StartupState<Next>::CreateNextState(GameScene* scene, GameSystems&) {
    return NewGameState<Next>(scene);
}

}  // namespace tavik
