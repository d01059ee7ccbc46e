#pragma once
// The game scene as the game states drive it: built on the Lua thread once
// the services have started, loaded step by step during start-up, run frame
// by frame during play and shut down over the last frames. Per frame the play
// state hands the scene a GameFrameData record in the frame scope.
#include "config/game_scene_config.h"
#include "gameplay/player_menus.h"
#include "scene/gameframedata.h"
#include "render/render_data.h"
#include "records/game_scene_ui.h"
#include "scene/reprediction.h"
#include "scene/scene_transition.h"
#include "scene/sim_tick_callbacks.h"
#include "scene/simulation.h"
#include "scene/step_presentation_hooks.h"
#include "tavik/core/alloc/multi_scope.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/shared.h"
#include "tavik/gx/model_list.h"

namespace tavik {

class AssetScope;
class AudioSystem;
class CameraSystem;
class GameRenderPipe;
class SimpleVehicleHud;
struct CheckpointData;
struct VehicleData;
struct VehicleHuds;
class ControllerTask;
class GameClient;
class GameRecord;
class JobPool;
class GameScene;
class GameSceneWindow;
class GameSystems;
class Scope;
struct FrameTime;
class GameplayData;
class HubMenu;
class HudManager;
class LeaderboardsUpload;
class PauseMenu;
class PlayerNameBillboards;
class PlayerSystem;
class ResultsMenu;
class SimPausedWindow;
class SimpleVehicleHud;
struct VehicleHuds;
class TrackSectorBillboards;
class LuaState;
class LuaTableReference;
struct ControllerFeedback;
struct PlayerNamePos;
struct RaceRules;
struct UserInputs;
struct VehicleBackups;
struct VehicleFeedbackEffects;
namespace gx {
class GpuDevice;
class DrawItemScene;
class GpuContext;
class GpuDevice;
class ModelGroup;
class PipelineCollection;
}  // namespace gx

// Set by developer tools and the scripts' error call; the next physics step
// of a scene takes it and reloads the scripts.
extern constinit Atomic dbg_reloadVehicleConfig;

// An unwatched run (a headless server, the unpaced benchmark) draws one
// frame in this many; 1, the default and the windowed game's, draws every
// frame.
extern constinit Atomic g_unwatchedDrawInterval;
// The launch option's interval (1: leaves it alone), for a run on a display
// (someone may watch: every frame is drawn) or headless; says which.
void SetUnwatchedDrawInterval(s32 every, bool onDisplay);

class GameScene : public Simulation, public PlayerMenus, public StepPresentationHooks {
    tqREFLECT_FRIEND;

public:
    // A configuration handed over by move brings its game record, which
    // the scene plays back; a copied one leaves its record with the caller.
    GameScene(internal::ThreadId& t, GameSystems& systems, const FrameTime& time, GameSceneConfig config);
    ~GameScene();
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    // True once everything has loaded.
    bool UpdateLoading_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const UserInputs& inputs);
    void Update_SPMD(Scope& scratch, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                     ControllerTask& control, GameFrameData& frame, bool devTools);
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

    // --- The HUD markup task (game_scene_markup.cpp) ---
    // On the GUI thread once the physics task is done: the frame's markup
    // lists and HUD camera slots, only in Waiting and Gameplay.
    void Markup(Scope& frameScope, GameSystems& systems, const FrameTime& time, ControllerTask& control,
                GameFrameData& frame);
    using Ui = GameSceneUi;
    // A player row as the markup reads it.
    struct MarkupPlayer {
        s32 controller = -1;  // local controller index; -1: not a player of this machine
        bool localDriver = false;
        bool hasVehicle = false;  // a vehicle with a slot in the frame's records
        u32 vehicleIndex = 0;
    };
    struct MarkupInputs {
        Scope* frameScope = nullptr;
        gx::GpuDevice* device = nullptr;
        GameRenderPipe* pipe = nullptr;
        const FrameTime* time = nullptr;
        const Ui* ui = nullptr;
        ArrayView<const MarkupPlayer> players;
        const RaceRules* rules = nullptr;  // null: no game type, no simple HUD
        bool multiplayer = false;          // more than one human player
        u32 numLocalPlayers = 0;
        // Where the tutorial's on-screen interface goes; size 0: nowhere.
        u32 target = 0;
        u32 targetWidth = 0;
        u32 targetHeight = 0;
    };
    // The markup of one frame into out from what the physics task exported;
    // releases the visual's tutorial view.
    static void WriteMarkup(const MarkupInputs& in, GameVisual& visual, GameFrameData::Markup& out);
    // The distance at which a quad of half size (width, height) fills the
    // camera's view: max((width / aspect) k, height k), k = 1 / tan(fov / 2).
    static float HudScale(float width, float height, float aspect, float fovY);

    // --- The audio task (game_scene_audio.cpp) ---
    // On the Lua thread after the physics task: listeners at the local
    // viewports' cameras, the audio script per vehicle, the audio update.
    void Audio(GameSystems& systems, const FrameTime& time, GameFrameData& frame);
    // A vehicle as the audio script sees it.
    struct AudioVehicle {
        LuaTableReference* script = nullptr;
        bool* muted = nullptr;  // the vehicle's muted flag
        const VehicleData* data = nullptr;
        const CheckpointData* checkpoint = nullptr;  // null when the frame has none
    };
    // Mutes the vehicle once while muted or hidden, else "UpdateVehicle".
    static void UpdateVehicleAudio(AudioSystem& audio, const FrameTime& time, const AudioVehicle& vehicle, bool muted,
                                   u32 numLocalPlayers);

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
    // The frame's inputs into the scene's: this machine's players take their
    // controller's record into their input slot (the other machines' players
    // keep what the server's queues gave them), or slot for slot without a
    // player system. reported: a player's slot past the records, logged once.
    static void MapUserInputs(UserInputs& inputs, const UserInputs& frameInputs, const PlayerSystem* players,
                              bool& reported);
    // The controller states and force-feedback effects of the local players.
    void BuildControllerFeedback(ControllerFeedback& feedback, const FrameTime& time, bool suspended,
                                 bool switchRequested);
    bool m_reportedInputSlot = false;  // a player's slot past the records, logged once
    // A race's frames at most the rate this variable gives (frames a
    // second): the tests' slow machine. Each frame's physics waits for the
    // next point of a grid of that interval.
    static constexpr const char* kRaceFrameRateVariable = "TAVIK_RACE_FRAME_RATE";
    void HoldRaceFrameRate(GameSystems& systems);
    double m_heldFrameNext = 0.0;  // the grid's next point
    // The platform client's queued completions, when the platform is there.
    static void PollPlatformClient();
    // Takes the developer flag, and in the hub the reload hot key (the menu
    // actions cheat held and unlockCell pressed on controller slot 0, which
    // also show the hub's hidden items). True when a reload is due.
    bool TakeReloadRequest();
    // Throws away the scripts' data and runs the scripts again, then lets
    // everything that read them read them again. A failing script is
    // logged and the rest still reloads.
    void ReloadScripts(GameSystems& systems);

    // --- What the stepping asks of the presentation (game_scene_present.cpp) ---
    // The stepping reaches the interface objects only through this.
    StepPresentationHooks& Presentation() { return *this; }
    bool TakeHubReloadKey(const UserInputs& inputs) override;
    void ReloadRenderScripts(GameSystems& systems, LuaState& lua) override;
    void ReloadUiScripts(GameSystems& systems, LuaState& lua) override;
    void LoadResultsLayouts(u32 players) override;
    bool IsPauseMenuOpen() const override;
    bool UpdateSimPausedWindow(bool escapePressed) override;
    bool InHub() const override;
    RaceHudHooks* TickHud() override;
    HubMenu* TickHub() override;
    bool IsHubVehicleShown() const override;
    void StepHubTick(GameVehicleSystem* vehicles, const FixedTime& fixedTime) override;
    void StepHubFrame(Scope& frameScope, UserInputs& inputs, const FixedTime& fixedTime, GameVisual& visual,
                      GameSystems* systems) override;
    void StepPauseMenu(Scope& frameScope, const UserInputs& inputs, u32 numLocalPlayers, AudioSystem* audio,
                       bool blockOpen, const PlayerSystem* players, GameVisual& visual) override;
    bool HasResultsMenu(u32 controller) const override;
    ResultsMenuVisual* StepResultsMenu(u32 controller, const ResultsMenuInput& input) override;
    bool IsResultsMenuDone(u32 controller) const override;
    void StepRaceHud(Scope& frameScope, GameVisual& visual, const PlayerSystem* players, bool hideSelects,
                     const UserInputs& inputs) override;
    void StepSectorBillboards(Scope& frameScope, GameVisual& visual, u32 players) override;
    bool HasNameBillboards() const override;
    void StepNameBillboards(Scope& frameScope, GameVisual& visual, ArrayView<PlayerNamePos> names) override;

    // --- Switching and the fade-out (game_scene_switch.cpp) ---
    // After the controller feedback: the fade and the frame's switch
    // permission, then whether to leave this scene and for which
    // configuration.
    void UpdateSceneSwitch(GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                           const UserInputs& frameInputs, GameFrameData& frame, GameVisual& visual);
    // What the fade of a frame reads.
    struct FadeInput {
        bool leaving = false;    // a scene is still being left
        bool nextReady = false;  // the entered scene has loaded
        bool hub = false;        // no game type: the loaded scene is held back
        bool raceOver = false;   // Outro, or the results are finished
        bool skipHeld = false;   // either skip input of controller slot 0
        float deltaTime = 0.0f;
    };
    // Steps fade and fadeWait and dims the cameras; true when the switch
    // may happen (camera 0 black, or no cameras).
    static bool StepFade(const FadeInput& in, float& fade, float& fadeWait, ArrayView<CameraData> cameras);
    // The race's end as the menus decide it.
    struct SwitchChoice {
        bool restart = false;
        bool exit = false;
    };
    // results: the results menus' slots, null where none exists.
    static SwitchChoice ChooseSwitch(bool raceOver, const PauseMenu* pause, const ResultsMenu* const* results,
                                     u32 numResults);
    // The decisions; the scene whose load was started, or null.
    GameScene* DecideSceneSwitch(GameSystems& systems, internal::ThreadId& t, const FrameTime& time);
    // Outro, or Gameplay with the results finished.
    bool IsRaceOver() const;
    // The rules the scene runs: the gameplay's, else the configuration's.
    const RaceRules& Rules() const;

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
    // UpdatePhysics with its per-update scratch (4 MiB) from a block made
    // with the scene, so no frame's scope overflows to the heap for it.
    int RunPhysics(PhysicsScene& physics, Scope& frameScope, float frameDelta, const PhysicsStepCallbacks& callbacks,
                   bool adjustDelta, int forcedSteps);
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
    u64* m_repredictionBuffers = nullptr;  // two of kBufferWords in m_repredictionScope, made once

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
    // Pre-update, not repredicting: the hub's frame on player row 0's
    // controller (none without one, logged; in game_scene_present.cpp), and
    // the race results' frame, which ends the results once all local
    // players but one are done.
    void UpdateHubMenu(HubMenu& hub, Scope& frameScope, UserInputs& inputs, const FixedTime& fixedTime,
                       GameVisual& visual, GameSystems* systems = nullptr);
    void UpdateRaceResults(Scope& frameScope, GameSystems& systems, const FrameTime& time, const FixedTime& fixedTime,
                           UserInputs& inputs, GameVisual& visual);
    // Race state present, in Gameplay, with a start time.
    bool IsRaceClockRunning() const;
    // The race has ended: its results, not the pause menu, take the keys.
    bool IsPauseMenuBlocked() const;
    // One entry per player row with a vehicle, in frameScope.
    ArrayView<PlayerNamePos> ExportPlayerNames(Scope& frameScope, const GameVisual& visual) const;

    // This scene's switches: the one that made it and the one it asks for.
    Ptr<SceneTransition> m_transition;

    // The scene's assets: a child of the services' top scope, updated and
    // released by every worker of the pool.
    static constexpr u32 kAssetCapacity = 1024;
    static constexpr u32 kAssetFactoryCapacity = 16;
    AssetScope* m_assets = nullptr;

    // An unfinished network reprediction keeps its state in a block of its
    // own, so discarding it never touches the worker scopes.
    static constexpr u64 kRepredictionBlockSize = 2u << 20;
    struct HeapBlock {
        explicit HeapBlock(u64 size);  // fatal when the heap has no room
        ~HeapBlock();
        HeapBlock(const HeapBlock&) = delete;
        HeapBlock& operator=(const HeapBlock&) = delete;
        void* p;
    };
    HeapBlock m_repredictionBlock;  // freed after the scope over it
    StackAlloc m_repredictionAlloc;
    Scope m_repredictionScope;
    // The physics update's scratch, plus room to align it.
    static constexpr u64 kPhysicsScratchBlockSize = (4u << 20) + 16;
    HeapBlock m_physicsScratchBlock;
    StackAlloc m_physicsScratchAlloc;
    // Script data dropped when the vehicle configurations reload.
    LocalScope<128> m_luaScope{"local"};
    // The record this scene writes, owned; null unless the configuration
    // asks for one.
    GameRecord* m_recording = nullptr;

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
    // The pause screen's prompt, owned elsewhere; none by default.
    Ptr<SimPausedWindow> m_simPausedWindow;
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
        // Recorded by the Lua graphics stage, executed once by the submission.
        gx::GpuContext* m_luaGraphicsContext = nullptr;
        u32 m_luaGraphicsSubmits = 0;
        s32 m_tickParam = 10;
        double m_minFrameRate = 10.0;
        double m_tickRate = 300.0;
    };

    // --- The interface's loading stages (game_scene_interface.cpp) ---
    // The precache stage: the gameplay's, the render data's and the
    // interface's assets into the scene's asset scope, which it then closes;
    // the vehicle HUDs or, in the main menu, the hub are made here.
    void Precache(GameSystems& systems);
    // The interface's part: the pause menu's assets; outside the main menu
    // the vehicle HUDs of each local driver (by controller, the first four)
    // and the results menus' assets; in the main menu the hub.
    void PrecacheInterface(GameSystems& systems, AssetScope& assets);
    // The GUI stage: the simple HUDs, then the markup contexts and documents.
    void InitializeGui(GameSystems& systems);
    // The graphics stage: the GPU objects of the render data and interface.
    void InitializeGraphics(GameSystems& systems, gx::ModelList& staticModels, gx::ModelList& sceneModels);
    // The Lua graphics stage: the render scenes, the starting line and the
    // script GUI's font work, recorded on the deferred context returned
    // (null without a GUI asset scope).
    gx::GpuContext* InitializeLuaGraphics(GameSystems& systems, gx::ModelList& staticModels,
                                          gx::ModelList& sceneModels);
    // The submission stage: executes what the Lua graphics stage recorded,
    // once.
    static void SubmitLuaGraphics(GameSystems& systems, InitTask& task);
    // The two race-rule values the vehicle HUDs take: sectors upgraded by
    // pads, and plasma.
    struct VehicleHudSwitches {
        bool padUpgrades;
        bool plasma;
    };
    static VehicleHudSwitches GetVehicleHudSwitches(const RaceRules& rules);
    // The interface's GPU objects and documents; second calls release nothing.
    void DisposeInterfaceGraphics(gx::GpuDevice& device);
    void DisposeInterfaceMarkup();

    // Milliseconds of the process clock (its 100-nanosecond ticks / 10,000).
    static u64 LoadClockMs();
    // Logs the loading warning when more than a minute passed since
    // m_loadStartMs, once per minute however many workers ask.
    void WarnSlowLoading();

    // The Lua loading stage's world step: the track's and the render data's
    // static models and whatever the scene script's "OnLoaded" adds become
    // the render data's "World" group, and the track learns every model of it.
    static void InitializeWorld(GameScene& scene, GameSystems& systems);
    // The world's named nodes go to the track child of every viewport
    // camera's replay mixer, which keeps the outro markers as its spots.
    static void CollectTrackCameraSpots(CameraSystem& cameras, gx::ModelGroup& world);

    // Screen objects of the interface, one per local player; one that
    // exists takes its placement from its world node.
    struct Interface {
        gx::NodeInitializer screens[4];
    };

    GameplayData* m_gameplay = nullptr;
    // The cameras the scene's factory made for m_gameplay, which steps them
    // through RaceCameraHooks; the scene's own calls take them here.
    CameraSystem* m_cameraSystem = nullptr;

    // --- The players' interface queries (game_scene_menus.cpp) ---
    // Each finds the player's local controller (-1 for another machine's
    // player); without a HUD manager or outside controllers 0..3 the answer
    // is false (or -1).
    static constexpr u32 kMaxLocalPlayers = 4;
    // The race's interface objects in scope: the pause menu and the name
    // billboards always; with local players the HUD manager and per player
    // (the first four) a results menu and sector billboards.
    void BuildRaceInterface(Scope& scope, GameSystems& systems, u32 numLocalPlayers);
    Ui m_ui;
    // The player's controller on this machine; -1 for AI drivers and other
    // machines' players.
    s32 LocalController(int player) const;
    // Its team select, in-game vehicle select or PIN entry is shown.
    bool IsPlayerInMenu(int player) const override;
    bool IsVehicleSelectOpen(int player) const override;
    // The team chosen in the player's team select (-1 for none), which closes.
    s32 TakeSelectedTeam(int player) override;
    bool IsTeamSelectOpen(int player) const override;
    void OpenTeamSelect(int player) override;
    void SetVehicleSelectActive(int player, bool active) override;
    RenderData m_renderData;
    Interface m_interface;
    InitTask* m_initTask = nullptr;

    // --- Shutdown in phases (game_scene_shutdown.cpp) ---
    // Every worker once per frame until IsShutdownDone: the start waits
    // until no streaming load is pending; then a frame of pool updates, a
    // slack frame, and phases 0 (releases), 1 (each worker unwinds its
    // scope) and 2 (the worker scopes are freed) in the next three frames.
    void ShutdownScene_SPMD(GameSystems& systems, internal::ThreadId& t, u32 frameIndex);
    // Phase 2 is done on every worker: the scene may be destroyed.
    bool IsShutdownDone() const;
    // The window thread's part of phase 0; a second call releases nothing.
    void DisposeGraphics(GameSystems& systems);
    // The GUI thread's part of phase 0.
    void DisposeMarkup();
    // Hands m_recording to a job of the background pool that writes it to a
    // new file and destroys it (run here without a pool): frames do no file
    // I/O. The game's end waits until PendingRecordSaves is 0.
    void SaveRecordingInBackground();
    static u32 PendingRecordSaves();

    // 0 until the shutdown starts; then the start frame + 1.
    Atomic m_shutdownStartFrame{0};
    // Shutdown steps each worker ran since the start frame; written by that
    // worker only.
    u32 m_shutdownCounters[kMaxPoolWorkers] = {};
    u32 m_numShutdownCounters = 0;
    TaskSection m_shutdownPhases[3];
    // Where the recording's save runs; null: on the destroying thread.
    JobPool* m_recordSaveJobs = nullptr;

private:
    // Sets the counters and the phase sections up for the pool of t.
    void InitShutdown(internal::ThreadId& t, GameSystems& systems);
    void RunShutdownPhase0(GameSystems& systems, internal::ThreadId& t);
    void RunShutdownPhase1(internal::ThreadId& t);
    void RunShutdownPhase2(GameSystems& systems, internal::ThreadId& t);
    // The scene's assets and script references that no shutdown released.
    void ReleaseUnshutdown();
    GameSystems* m_systems;  // the services the scene was built with

    // The gameplay developer windows, on the worker that has the GUI frame.
    void DrawDeveloperWindows(GameSystems& systems, internal::ThreadId& t, const FrameTime& time, Scope& frameScope);

    GameSceneConfig m_config;  // a copy: the scene outlives whoever asked for it
    SceneTransition m_ownTransition;
    MultiScope<kWorkerScopeSize> m_workerScopes;
};

}  // namespace tavik
