#pragma once
// The game scene as the game states drive it: built on the Lua thread once
// the services have started, loaded step by step during start-up, run frame
// by frame during play and shut down over the last frames. Per frame the play
// state hands the scene a GameFrameData record in the frame scope.
#include "config/game_scene_config.h"
#include "game/gameframedata.h"
#include "render/render_data.h"
#include "scene/reprediction.h"
#include "scene/scene_transition.h"
#include "scene/sim_tick_callbacks.h"
#include "scene/simulation.h"
#include "tavik/core/alloc/multi_scope.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/shared.h"
#include "tavik/gx/model_list.h"

namespace tavik {

class ControllerTask;
class GameClient;
class GameRecord;
class GameScene;
class GameSceneWindow;
class GameSystems;
class Scope;
struct FrameTime;
class GameplayData;
class HudManager;
class LeaderboardsUpload;
class PauseMenu;
class PlayerNameBillboards;
class PlayerSystem;
class ResultsMenu;
class TrackSectorBillboards;
class LuaState;
struct ControllerFeedback;
struct RaceRules;
struct UserInputs;
struct VehicleBackups;
struct VehicleFeedbackEffects;
namespace gx {
class DrawItemScene;
class PipelineCollection;
}  // namespace gx

class GameScene : public Simulation {
public:
    GameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime& time, const GameSceneConfig& config);
    ~GameScene();
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    // True once everything has loaded.
    bool UpdateLoading_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const UserInputs& inputs);
    void Update_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                     ControllerTask& control, GameFrameData& frame, bool devTools);
    void ShutdownScene_SPMD(GameSystems& systems, internal::ThreadId& t, u32 frameIndex);
    bool IsShutdownDone() const;
    // No loading record, or its last checks passed (streaming and inventory).
    bool IsLoaded() const;

    const GameSceneConfig& Config() const { return m_config; }

    // --- The frame's tasks (game_scene_frame.cpp) ---
    // The physics task, on the Lua thread's worker only.
    void Update(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                ControllerTask& control, GameFrameData& frame, bool devTools, bool hostPause);
    // The HDR UI factor from "HdrUiNits" of "uidata": nits x 0.0125; 0 when
    // the script has no such function or the call fails.
    static float ReadHdrUiFactor(LuaState* lua);
    // The quit task's conditions, in their order.
    bool IsQuitRequested(GameSystems& systems, const UserInputs& inputs) const;
    // The leaderboard pairs of a finished download of the requested board;
    // an empty list otherwise. Allocated in frameScope.
    static ArrayView<LeaderboardScore> ExportLeaderboard(Scope& frameScope, const LeaderboardsUpload* boards);

    // --- The physics step (game_scene_physics.cpp) ---
    // The physics task's body on the Lua thread: outside callbacks, the
    // network, the inputs, settling, pausing, the record hooks, the fixed
    // steps and the controller feedback. Returns the frame's fixed time.
    FixedTime Physics(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      ControllerTask& control, GameVisual& visual, ControllerFeedback& feedback, bool hostPause,
                      bool transitionPending);
    // Ticks of the settling run: trunc(1 / step) in single precision.
    static u32 GetSettleTicks(double fixedStep);
    // Who may pause: every human plays here (with a player system: humans
    // > 0 and humans == locals). wanted: the game, popup or pause menu asks.
    static bool ResolvePause(bool wanted, bool hasPlayerSystem, u32 numHumans, u32 numLocals, bool hostPause);
    // One controller's four state bytes (in use, menu mode, driving, rule
    // control held) as the feedback's flag word.
    struct ControllerStateInput {
        bool hasGameType = false;
        bool inMenu = false;
        bool racing = false;  // Gameplay state, started, not finished
        bool pauseMenuOpen = false;
        bool switchRequested = false;
        bool hasVehicle = false;
        bool vehicleFinished = false;
        bool ruleControlHeld = false;
    };
    static u32 GetControllerState(const ControllerStateInput& in);
    // The frame's inputs into m_userInputs: by the players' input slots and
    // controller slots, or slot for slot without a player system.
    void MapUserInputs(const UserInputs& frameInputs, const PlayerSystem* players);
    // The controller states and force-feedback effects of the local players.
    void BuildControllerFeedback(ControllerFeedback& feedback, const FrameTime& time, bool suspended,
                                 bool switchRequested);
    bool m_reportedInputSlot = false;  // a player's slot past the records, logged once

    // --- Network step and the simulation seam (game_scene_network.cpp, game_scene_simulation.cpp) ---
    // The client's update with reprediction, the server's receive and input
    // consumption; the server's send follows the input mapping.
    void UpdateNetwork(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                       const UserInputs& frameInputs, GameVisual& visual, ControllerFeedback& feedback,
                       bool& serverMatches);
    Clock Time() const override;
    void SetTime(double simTime, u32 simFrame, bool clearOwed) override;
    void BeginRepredicting(const FrameTime& timer) override;
    void EndRepredicting() override;
    u32 Step(u32 ticks) override;
    u32 NumUsers() const override;
    bool WriteSnapshot(BitStream<1>& out, bool withInputs) override;
    bool ReadInputs(BitStream<0>& in) override;
    bool ReadGameplay(BitStream<0>& in) override;
    bool ApplyReplay(u32 user, BitStream<0>& in, bool reset) override;
    ArrayView<const ControllerFrame> GetControllerReplays(Scope& scope, u32 from, u32 to) override;
    void BeginCorrectionSmoothing(Scope& scope, float smoothing) override;
    void EndCorrectionSmoothing() override;
    u64* PartialBuffer() override;
    u64* BackupBuffer() override;

    // The state an unfinished reprediction reached.
    PartialReprediction m_partialReprediction;
    // The frame the seam works in, set by the network step.
    struct RepredictionFrame {
        Scope* frameScope = nullptr;
        GameSystems* systems = nullptr;
        internal::ThreadId* thread = nullptr;
        GameVisual* visual = nullptr;
        ControllerFeedback* feedback = nullptr;
        GameClient* client = nullptr;
    };
    RepredictionFrame m_repredictionFrame;
    // Reused by every reprediction: the callbacks point into it.
    SimTickCallbacks m_repredictionCallbacks;
    FixedTime m_repredictionTime;
    bool m_repredicting = false;
    const FrameTime* m_repredictionTimer = nullptr;  // while repredicting
    VehicleBackups* m_correctionBackups = nullptr;
    u64* m_repredictionBuffers = nullptr;  // two of kBufferWords, made once
    // The record being written, not owned; null when none.
    GameRecord* m_recording = nullptr;

    // --- Construction's counts and targets (game_scene.cpp) ---
    // Every client's players, plus the players the race rules add to fill
    // the field.
    static u32 CountUsers(const GameSceneConfig& config);
    // A time-trial competition with a named board is the upload target; any
    // other scene clears it.
    static void PointLeaderboardUpload(LeaderboardsUpload& upload, const RaceRules& rules, bool raceInterface);

    // --- The physics scene's callbacks (game_scene_ticks.cpp) ---
    // Sets fixedTime from the physics scene and builds the five callbacks
    // into out.
    void GetSimTickCallbacks(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, SimTickCallbacks& out,
                             float stepLength, FixedTime& fixedTime, const FrameTime& time, GameVisual& visual,
                             ControllerFeedback& feedback, const bool& repredicting);
    void OnPreUpdate(Scope& frameScope, GameSystems& systems, const FrameTime& time, FixedTime& fixedTime, u32 steps,
                     UserInputs& inputs, GameVisual& visual, ControllerFeedback& feedback, bool repredicting);
    void OnPostUpdate(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      FixedTime& fixedTime, UserInputs& inputs, GameVisual& visual, ControllerFeedback& feedback,
                      bool repredicting);

    // This scene's switches: the one that made it and the one it asks for.
    Ptr<SceneTransition> m_transition;

    // Time-scale settings the scene's time stepping follows; the "Game"
    // window edits them.
    struct TimeScale {
        float fast = 10.0f;
        float slow = 0.1f;
        float normal = 1.0f;
        float smoothingUp = 0.1f;
        float smoothingDown = 0.1f;
        float current = 1.0f;
    };
    TimeScale m_timeScale;
    // The record the scene plays back, owned; null when it records or runs live.
    GameRecord* m_playbackRecord = nullptr;
    Ptr<GameSceneWindow> m_gameSceneWindow;  // in a worker scope
    float m_fade = 1.0f;  // 1: fully visible
    float m_fadeWait = 0.0f;
    bool m_paused = false;
    // Every player's inputs, in the constructing worker's scope.
    UserInputs* m_userInputs = nullptr;
    // One record per local controller index, written by the vehicles.
    ArrayView<VehicleFeedbackEffects> m_feedbackInputs;
    static constexpr u32 kFeedbackInputs = 256;
    // Milliseconds of the process clock; read without the lock, written
    // under m_loadWarningLock.
    Atomic64 m_loadStartMs{0};
    Futex m_loadWarningLock;

    // --- Worker scopes, the loading record and the world step (game_scene_world.cpp) ---
    static constexpr u32 kWorkerScopeSize = 4194304;

    // The calling worker's own scope. Never rewound while the scene runs:
    // World lives there. A thread that is not exactly one worker of the
    // scene's pool is a fatal error.
    Scope& GetWorkerScope();

    // The staged loading's record: a section per stage, the readiness
    // flags, the model lists of the loading and the script's tick rate.
    struct InitTask {
        // In scope, which also destroys it.
        InitTask(Scope& workerScope, GameScene& scene, GameSystems& systems);

        // The stages that are due on this worker; loadStartMs: the scene's.
        void Update(GameScene& scene, GameSystems& systems, internal::ThreadId& t, u64 loadStartMs);

        // The physics scene's stepping from the tick rate.
        struct PhysicsSteps {
            double stepLength;
            int maxSteps;
            double quantizeRate;
        };
        static PhysicsSteps GetPhysicsSteps(double tickRate, double minFrameRate, bool vsync);
        // "GetTickRate" of the "physics" table: rate, lowest frame rate and
        // parameter. Anything missing, failing, non-finite or not positive
        // keeps the values given (logged) and answers false.
        static bool ReadTickRate(LuaState* lua, double& tickRate, double& minFrameRate, s32& tickParam);

        TaskSection m_precache;
        TaskSection m_initLua;
        TaskSection m_initPhysics;
        TaskSection m_initGui;
        TaskSection m_initGraphics;
        TaskSection m_initLuaGraphics;
        TaskSection m_initSubmitLuaGraphics;
        Atomic m_gpuReady{0};
        Atomic m_streamingReady{0};
        Atomic m_inventoryReady{0};
        Atomic m_assetsReady{0};
        gx::ModelList m_staticModels;
        gx::ModelList m_sceneModels;
        void* m_luaGraphicsContext = nullptr;
        s32 m_tickParam = 10;
        double m_minFrameRate = 10.0;
        double m_tickRate = 300.0;
    };

    // Milliseconds of the process clock (its 100-nanosecond ticks / 10,000).
    static u64 LoadClockMs();
    // Logs the loading warning when more than a minute passed since
    // m_loadStartMs, once per minute however many workers ask.
    void WarnSlowLoading();

    // The Lua loading stage's world step: the track's and the render data's
    // static models and whatever the scene script's "OnLoaded" adds become
    // the render data's "World" group, and the track learns every model of it.
    static void InitializeWorld(GameScene& scene, GameSystems& systems);

    // Screen objects of the interface, one per local player; one that
    // exists takes its placement from its world node.
    struct Interface {
        gx::NodeInitializer screens[4];
    };

    GameplayData* m_gameplay = nullptr;

    // --- The players' interface queries (game_scene_menus.cpp) ---
    // Each finds the player's local controller (-1 for another machine's
    // player); without a HUD manager or outside controllers 0..3 the answer
    // is false (or -1).
    static constexpr u32 kMaxLocalPlayers = 4;
    struct Ui {
        PauseMenu* m_pauseMenu = nullptr;
        HudManager* m_hudManager = nullptr;
        ResultsMenu* m_resultsMenu[kMaxLocalPlayers] = {};
        TrackSectorBillboards* m_trackSectorBillboards[kMaxLocalPlayers] = {};
        PlayerNameBillboards* m_playerNameBillboards = nullptr;
    };
    // The race's interface objects in scope: the pause menu and the name
    // billboards always; with local players the HUD manager and per player
    // (the first four) a results menu and sector billboards.
    void BuildRaceInterface(Scope& scope, GameSystems& systems, u32 numLocalPlayers);
    Ui m_ui;
    // Its team select, in-game vehicle select or PIN entry is shown.
    bool IsPlayerInMenu(int player) const;
    bool IsVehicleSelectOpen(int player) const;
    // The team chosen in the player's team select (-1 for none), which closes.
    s32 TakeSelectedTeam(int player);
    bool IsTeamSelectOpen(int player) const;
    void OpenTeamSelect(int player);
    void SetVehicleSelectActive(int player, bool active);
    Ptr<gx::DrawItemScene> m_drawItemScene;
    Ptr<gx::PipelineCollection> m_pipelines;
    RenderData m_renderData;
    Interface m_interface;
    InitTask* m_initTask = nullptr;

private:
    // The gameplay developer windows, on the worker that has the GUI frame.
    void DrawDeveloperWindows(GameSystems& systems, internal::ThreadId& t, const FrameTime& time, Scope& frameScope);

    GameSceneConfig m_config;  // a copy: the scene outlives whoever asked for it
    SceneTransition m_ownTransition;
    TaskSection m_shutdownTask;
    MultiScope<kWorkerScopeSize> m_workerScopes;
};

}  // namespace tavik
