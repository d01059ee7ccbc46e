#pragma once
// The gameplay simulation of one loaded scene: its tables and systems. A
// system the race rules do not call for stays null.
#include "ai/ai_controller.h"
#include "ai/vehicle_replay.h"
#include "config/race_rules.h"
#include "scene/gameframedata.h"
#include "gameplay/component_tables.h"
#include "gameplay/game_scene_state.h"
#include "gameplay/gameplay_clocks.h"
#include "gameplay/race_start_cues.h"
#include "gameplay/race_state.h"
#include "gameplay/vehicle_hud_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "track/track.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/vector.h"
#include "vehicle/driver_inputs.h"

#include <vector>

namespace tavik {

class AbilityUpgradeMenuHooks;
struct IndexBatch;
class ExpoCompetition;
class HubMenu;
class RaceAudioHooks;
class RaceHudHooks;
class JoystickDatabase;
class MotionOutput;
struct FrameTimeSample;
struct SectorTimeOutput;
struct TrackAbilityActivation;
class AssetScope;
class BillboardQuads;
class DebugDrawContext;
class GameSystems;
struct ControllerFeedback;
struct VehicleUserInput;
namespace internal {
struct ThreadId;
}
class GuiContext;
class ImGuiLock;
class LessonModuleHooks;
class LuaVehicle;
class MenuRenderer;
class PlayerMenus;
class PlayerSystem;
class SectorUpgradeMenuHooks;
class UpgradeViewFactory;
class VehicleParts;
struct CB_ClippingPlanes;
struct TrackAbilityActivation;
struct GameSceneConfig;
namespace gx {
class GpuDevice;
class ModelGroup;
class ModelList;
}  // namespace gx
class GameVehicleSystem;
class RaceCameraFactory;
class RaceCameraHooks;
class AreaOfEffectSystem;
class TrackEffectSystem;
class PhysXCollisionGroup;
class PhysXScene;
class Scope;
class Track;
class GameClient;
class GuiDevice;
class JobPool;
class PhysicsApi;
class PhysicsMaterial;
class VrSystem;
class LuaState;
struct UserInputs;

// The fixed stepper's tick as the simulation override reads it.
struct SimTickRecord {
    double simTime = 0.0;  // seconds
    u32 tick = 0;
    float dt = 0.0f;  // the step, seconds: the vehicles' correction smoothing decays over it
};

class GameplayData {
public:
    // A bare gameplay: no tables, no systems (tests and tools).
    GameplayData() = default;
    // --- Scene set-up stages and disposal (gameplay_data.cpp) ---
    void InitializePhysics(Scope& scope, GameSystems& systems, rde::vector<PhysXCollisionGroup*>& groups);
    void InitializeScene(Scope& scope, GameSystems& systems, gx::ModelGroup* modelGroup, gx::ModelList* modelList);
    void InitializeGraphics(Scope& scope, GameSystems& systems, MenuRenderer* iconRenderer,
                            const CB_ClippingPlanes* clipping, void* upgradeGraphics);
    void DisposeScene(GameSystems& systems);
    void DisposeGraphics(gx::GpuDevice& device);
    // The player system's counts; 1 without one.
    u32 GetNumPlayers() const;
    u32 GetNumLocalPlayers() const;
    u32 GetNumHumanPlayers() const;
    u32 GetNumLocalViewports() const;

    // --- Script values and precache (gameplay_reload.cpp) ---
    void ReloadLua(GameSystems& systems, u64 unused);
    void Precache(Scope& scope, GameSystems& systems, const GameSceneConfig& config, AssetScope& assets);
    void ApplyVehicleTeamColours();

    // --- Team balancing (gameplay_teams.cpp) ---
    void BalanceTeamMatch(LuaState& lua, VehicleParts* parts, RaceAudioHooks* audio);
    void ChangeAIPlayersTeam(LuaState& lua, s32 oldTeamId, s32 newTeamId, u32 numToMove, VehicleParts* parts,
                             RaceAudioHooks* audio);

    // --- Simulation override and race end (gameplay_race.cpp) ---
    void OnSimOverride(Scope& tickScope, const SimTickRecord& tick, const Track& track);
    // One AI driver's step of the override: its standing, read in slot
    // order, and what its search found.
    struct GhostStep {
        GameVehicleId vehicle;
        AiController2* follower = nullptr;
        VehiclePhysicsResult result;
        s32 lap = 0;
        bool catchUp = false, ahead = false, fullPlasma = false;
        GhostSearch search;
    };
    void SearchGhosts(Scope& scratch, GhostStep* steps, u32 count, float dt);
    bool IsRaceFinished(GameVehicleId vehicle) const;
    void StartRace(GameSystems& systems, double startTime);
    void StartRace(RaceAudioHooks* audio, double startTime);
    // A race start's music and event, once per race: reprediction and the
    // server's corrections run the start again, and a client may learn of it
    // from a server's state alone. Without audio only the event.
    void AnnounceRaceStart(RaceAudioHooks* audio, double startTime);
    RaceStartCues m_raceStartCues;  // not replicated: this machine's own
    float GetRespawnSpeed(GameVehicleId vehicle, u32 n) const;
    // dt: the frame's, for the vehicle windows' contact history.
    void DeveloperDraw(Scope& frameScope, GameSystems& systems, DebugDrawContext* draw, ImGuiLock* lock,
                       float dt);
    // What DeveloperDraw adds after the script's drawing: the lesson
    // modules' windows, the vehicles' windows and drawing, the ghosts.
    void DrawDeveloperViews(DebugDrawContext* draw, const ImGuiLock* lock, float dt);
    bool HasRaceStartTime() const;
    bool IsRaceStarted() const;
    bool HasRaceEnded() const;
    bool IsTeamSelectEnabled() const;

    Futex m_moduleLock;  // guards m_tutorialModules while a frame's visuals view them
    ArrayView<Ptr<LuaVehicle>> m_luaVehicles;
    ArrayView<Ptr<LessonModuleHooks>> m_tutorialModules;
    ArrayView<LocalScope<1024>> m_moduleScopes;
    u8 m_flag0 = 1;
    TaskSection m_luaTask;
    PhysXScene* m_physicsScene = nullptr;
    StreamingModelPool* m_modelPool = nullptr;
    u8 m_flag1 = 0;
    rde::string m_replayPrefix;  // the scene name and "_"
    RaceRules m_raceRules;
    rde::string m_sceneName;
    PhysicsMaterialTable m_physicsMaterials;
    PhysXCollisionGroup* m_trackCollisionGroup = nullptr;
    PhysXCollisionGroup* m_vehicleCollisionGroup = nullptr;
    ArrayPtr<VehicleReplay*> m_replayRecorders;  // one slot per vehicle slot; local drivers only
    ArrayView<AiController2*> m_ghostReplay;      // one slot per vehicle; never more than the capacity
    // The race's random numbers: the AI drivers' timers and the pre-update
    // draw from it in a fixed order, never from a worker's generator, so a
    // race seeded alike runs alike. A record seeds it at its first frame.
    std::mt19937 m_random;
    // Seeds m_random and starts every AI driver afresh, in slot order.
    void SeedRandom(u32 seed);
    VehicleReplayPack* m_replayPack = nullptr;    // "pack"
    IndexBatch* m_ghostSearch = nullptr;          // the drivers' searches on the pool
    u8 m_aiAheadFlags[128] = {};                  // by player index
    AiController* m_aiController = nullptr;
    VehicleInputSettings m_vehicleInputSettings;  // the steering assist: 7.0, 0.9 until read
    Track* m_track = nullptr;
    gx::ModelGroup* m_modelGroup = nullptr;
    LuaTableReference m_luaGameRules;  // "GameRules"
    LuaTableReference m_luaRules;      // the rules instance
    LuaTableReference m_luaSceneClass;  // "Scene"
    LuaTableReference m_luaScene;      // the scene instance ("New" of "Scene")
    // The optional hooks, looked up once when m_luaScene is made: the frame
    // neither searches for nor calls an absent one.
    bool m_sceneHasGetAofx = false;        // the global "GetAofx"
    bool m_sceneHasDeveloperDraw = false;  // the scene's "DeveloperDraw"
    LuaTableReference m_luaPhysics;    // "physics"
    LuaTableReference m_luaVehicleUpgrades;  // "vehicleupgrades"
    LuaTableReference m_luaSectorUpgrades;   // "sectorupgrades"
    LuaTableReference m_luaUiData;           // "uidata"
    rde::hash_map<rde::string, u32> m_abilityIcons;  // icon texture name -> texture id
    // Per vehicle slot: "GetHudConfig" of its car configuration, asked again
    // only when the slot's configuration name changes (hash in m_hudConfigNames).
    static constexpr u32 kHudConfigSlots = 64;
    HudConfig m_hudConfigs[kHudConfigSlots];
    u32 m_hudConfigNames[kHudConfigSlots] = {};
    LuaTableReference m_luaFurther;
    ArrayView<Ptr<GuiContext>> m_guiContexts;
    rde::vector<GuiTarget> m_scriptGuiDrawLists[2];
    Futex m_guiLock;

    PlayerSystem* m_playerSystem = nullptr;
    GameVehicleSystem* m_vehicles = nullptr;
    RaceCameraHooks* m_cameraSystem = nullptr;  // null: no cameras
    EnergySystem* m_energySystem = nullptr;
    PlasmaSystem* m_plasmaSystem = nullptr;
    WindSystem* m_windSystem = nullptr;
    WrongWaySystem* m_wrongWaySystem = nullptr;
    BoosterSystem* m_boosterSystem = nullptr;
    FusionSystem* m_fusionSystem = nullptr;
    UpgradesSystem* m_upgradesSystem = nullptr;
    KersSystem* m_kersSystem = nullptr;
    GliderSystem* m_gliderSystem = nullptr;
    SectorUpgradeSystem* m_sectorUpgradeSystem = nullptr;
    SectorCellsSystem* m_sectorCellsSystem = nullptr;
    SectorPadSystem* m_sectorPadSystem = nullptr;
    CheckpointSystem* m_checkpointSystem = nullptr;
    ResetSystem* m_resetSystem = nullptr;
    DeathzoneSystem* m_deathzoneSystem = nullptr;
    TrackAbilitySystem* m_trackAbilitySystem = nullptr;
    TrackEffectSystem* m_trackEffectSystem = nullptr;
    AreaOfEffectSystem* m_areaOfEffectSystem = nullptr;
    BillboardQuads* m_trackIconBillboards = nullptr;
    // Made by the services' upgrade views; null without them.
    AbilityUpgradeMenuHooks* m_abilityUpgradeMenu = nullptr;
    SectorUpgradeMenuHooks* m_sectorUpgradeMenu = nullptr;

    u64 m_word0 = 0;
    Ptr<RaceState> m_gameplay;
    double m_outroTime = 0.0;
    GameSceneState m_state = GameSceneState::Intro;

    // Entry 0 the neutral colour, entry 1 + team that team's.
    TVec4<float> m_barrierColours[10] = {};
    TVec4<float> m_sectorHudColours[10] = {};
    TVec4<float> m_nameHudColours[10] = {};
    TVec4<float> m_trackColours[10] = {};
    ArrayData<rde::string> m_teamColourNames;  // entry i names colour entry i
    u64 m_word1 = 0;
    bool m_matchVehicleColours = false;
    rde::vector<NodeMovementRequest> m_nodeMovementRequests;
    rde::vector<NodeMovementRequest> m_nodeMovementRequests2;
    u16 m_word2 = 0;
    LocalScope<128> m_localScope{"local"};
    float m_uiInputDeadzone = 0.0f;
    float m_vrMenuElevation = 1.0f;
    u64 m_word3 = 0;
    u64 m_word4 = 0;

    // --- The vehicles' fixed-tick hooks and what they read of the scene (gameplay_vehicle_ticks.cpp) ---
    // Simulation override: the vehicles' read-back against the track's
    // sector materials.
    void OnVehicleSimOverride(float dt);
    // The copter's four rotor tilts of a vehicle; null for an id outside
    // the table.
    TVec4<float>* DroneTilt(GameVehicleId id) const;
    void AllocateDroneTilt(Scope& scope, u32 vehicleCapacity);

    bool m_drivingAllowed = true;  // players may drive
    bool m_settleRequested = false;  // the next frame settles the physics first
    ArrayView<TVec4<float>> m_droneTilt;
    // The pre-tick's lists, members so that their storage is reused from
    // tick to tick: the tick's forces, the copters' forces (applied at once)
    // and the wings of the aerodynamics. Empty between ticks.
    rde::vector<VehicleForce> m_tickForces;
    rde::vector<VehicleForce> m_tickForces2;
    rde::vector<VehicleWing> m_tickWings;

    // --- Copter flight of drone vehicles (gameplay_vehicle_ticks.cpp, vehicle/copter.h) ---
    // In the pre-tick: every drone's controller, in slot order, into the
    // copter force list and the drone tilt table.
    void OnCopterPreTick(float dt);
    // Frame pre-update: the axes of every drone a local player drives, from
    // that player's controller.
    void OnCopterPreUpdate(const UserInputs& inputs);

    // --- Construction and set-up over the services they use (gameplay_data.cpp) ---
    // What construction and set-up take from GameSystems; tools and tests
    // hand over their own. Any pointer may be null: its part is left out.
    struct Services {
        GameSystems* systems = nullptr;  // null: construction ends without ReloadLua
        LuaState* lua = nullptr;
        VehicleParts* parts = nullptr;
        gx::GpuDevice* gpu = nullptr;
        GameClient* const* client = nullptr;  // where the network client appears
        RaceAudioHooks* audio = nullptr;
        JobPool* background = nullptr;
        GuiDevice* gui = nullptr;
        PhysicsApi* physics = nullptr;
        VrSystem* vr = nullptr;
        const char* userFolder = nullptr;  // null: the process's user folder
        // The fixed-tick hooks' services.
        ExpoCompetition* competition = nullptr;
        MotionOutput* motion = nullptr;
        // Makes the race's cameras; null: none (ServicesOf leaves it so).
        RaceCameraFactory* cameras = nullptr;
        // Construction's: the upgrade menus and effect materials; null
        // leaves them out.
        UpgradeViewFactory* upgradeViews = nullptr;
    };
    static Services ServicesOf(GameSystems& systems);
    // Builds the tables and, outside the main menu, the systems the race
    // rules call for; ends with ReloadLua when services.systems is set.
    // Everything lives in scope.
    GameplayData(Scope& scope, const Services& services, u64 reloadWord, const GameSceneConfig& config,
                 StreamingModelPool* modelPool);
    // groups: the list of m_physicsScene, which the new groups join.
    void InitializePhysics(Scope& scope, const Services& services, rde::vector<PhysXCollisionGroup*>& groups);
    void InitializeScene(Scope& scope, const Services& services, gx::ModelGroup* modelGroup,
                         gx::ModelList* modelList);
    // The lowest bit from 3 up that no group of the list holds; -1 when none is left.
    static s32 FindFreeCollisionBit(const rde::vector<PhysXCollisionGroup*>& groups);
    // One context per viewport; a split screen adds one over the whole screen.
    static u32 GuiContextCount(u32 localViewports);

    // The scene's disposal with the services it calls; either may be null.
    void DisposeScene(LuaState* lua, RaceAudioHooks* audio);

    u32 m_vehicleCapacity = 0;
    PhysicsMaterial* m_vehicleBodyMaterial = nullptr;

    // --- Fixed-tick pre-tick (gameplay_pre_tick.cpp) ---
    // What the tick hooks read of the scene. Any pointer may be null.
    struct TickScene {
        const UserInputs* inputs = nullptr;  // the frame's
        RaceHudHooks* hud = nullptr;
        const void* firstViewport = nullptr;  // the motion outputs' view
        u8 cameraOption = 0;                   // the tick context's option byte
        u64 sceneValue = 0;                    // handed on to the cameras
        HubMenu* hub = nullptr;                // the menu scene's: it places the cameras
        bool hubVehicleReady = false;          // the hub shows its vehicle: the cameras may take it
    };
    // Before the vehicles' and physics step of one tick: the systems in their
    // fixed order, the energy and plasma they pay, the race, then every force
    // to the vehicles. While re-predicting, what must happen once (camera
    // history, HUD notices, replay saving) is left out.
    void OnPreTick(Scope& tickScope, const Services& services, const FrameTimeSample& time, const TickScene& scene,
                   bool isReprediction);
    void OnPreTick(Scope& tickScope, GameSystems& systems, const FrameTimeSample& time, const TickScene& scene,
                   bool isReprediction);
    // The aerodynamics' working lists (the helper fills standard vectors),
    // kept so that their storage is reused.
    std::vector<VehicleForce> m_aeroForces;
    std::vector<VehicleWing> m_aeroWings;
    // The tick's checkpoint bonuses and sector energy, kept likewise.
    rde::vector<EnergyRequest> m_checkpointBonus;
    rde::vector<EnergyRequest> m_sectorEnergy;
    // The checkpoint step's sector times: analytics for vehicle 1, lap ends
    // of recordings, finishers, and at most one sound per tick.
    void PreTickSectorTimes(const Services& services, const FrameTimeSample& time,
                            ArrayView<const SectorTimeOutput> sectorTimes, bool isReprediction);
    // Replays are finished but not written (tools and record playback).
    u8 m_suppressReplaySave = 0;

    // --- Fixed-tick post-tick (gameplay_post_tick.cpp) ---
    // After the vehicles' step and the simulation override: replay samples,
    // the lessons' judging, bumps, the sector passes and their energy, the
    // cameras and the motion outputs, and the energy ramps.
    void OnPostTick(Scope& tickScope, const Services& services, const FrameTimeSample& time, const TickScene& scene,
                    bool isReprediction);
    void OnPostTick(Scope& tickScope, GameSystems& systems, const FrameTimeSample& time, const TickScene& scene,
                    bool isReprediction);
    // The gameplay state beside a vehicle's replay keyframe.
    VehicleSampleGameplay GetVehicleSampleGameplay(GameVehicleId vehicle) const;
    // --- Frame pre-update (gameplay_pre_update.cpp) ---
    // Once per frame before the ticks: the frame's inputs into vehicle
    // inputs, AI drivers, lessons, the phases, cheats, indicators, purchases.
    // Takes the module and sector-cells locks that OnPostUpdate hands to
    // the frame's visuals (not again when this frame's view holds them).
    // value goes on to the vehicle pre-update.
    void OnPreUpdate(Scope& scope, GameSystems& systems, const FrameTimeSample& frameTime,
                     const FrameTimeSample& simTime, s32 value, UserInputs& inputs, GameVisual& visual,
                     PlayerMenus& menus, bool isReprediction);
    void OnPreUpdate(Scope& scope, const Services& services, const FrameTimeSample& frameTime,
                     const FrameTimeSample& simTime, s32 value, UserInputs& inputs, GameVisual& visual,
                     PlayerMenus* menus, bool isReprediction);
    bool IsLesson() const;
    bool IsTeamMatch() const;  // TeamRace or TeamSectorsCaptured
    void StartRaceAt(const Services& services, double startTime);
    bool m_startActivityPending = true;  // the scene's start activity is still to be jumped to
    u32 m_startActivity = 0;             // the scene's start activity id; 0 for none
    u8 m_introSeen[2] = {};              // set on the first Intro frame
    const VehicleUserInput* m_motionInput = nullptr;  // what the motion outputs read

    // --- Frame post-update and GUI export (gameplay_post_update.cpp) ---
    // Once per frame after the ticks and the interpolation: the visual
    // exports into the frame's GameVisual, the locked views of what the
    // pre-update locked, force feedback, the race start and countdown.
    void OnPostUpdate(Scope& scope, GameSystems& systems, internal::ThreadId* worker, const FrameTimeSample& frameTime,
                      const FrameTimeSample& simTime, const FrameTimeSample& visualTime, UserInputs& inputs,
                      GameVisual& visual, ControllerFeedback& feedback, bool isReprediction);
    void OnPostUpdate(Scope& scope, const Services& services, internal::ThreadId* worker,
                      const FrameTimeSample& frameTime, const FrameTimeSample& simTime,
                      const FrameTimeSample& visualTime, UserInputs& inputs, GameVisual& visual,
                      ControllerFeedback& feedback, bool isReprediction);
    // The GUI export, not while re-predicting: every script-GUI context fitted
    // to its viewport, the HUD's GUI pass, the drawn contexts to rendering
    // under m_guiLock.
    struct GuiScreen {
        u32 width = 0, height = 0;              // the back buffer
        u32 headsetWidth = 0, headsetHeight = 0;  // the headset GUI target; 0 for none
        bool vr = false;
    };
    // What the HUD's pass hands on to its widgets; either may be null.
    struct HudServices {
        const JoystickDatabase* joysticks = nullptr;
        ExpoCompetition* competition = nullptr;
    };
    void UpdateGui(Scope& scope, GameSystems& systems, const FrameTimeSample& visualTime, const UserInputs& inputs,
                   GameVisual& visual);
    void UpdateGui(Scope& scope, LuaState* lua, const GuiScreen& screen, const FrameTimeSample& visualTime,
                   const UserInputs& inputs, GameVisual& visual, const HudServices& hud);
    // The export's two halves around the HUD's pass: every context begun
    // (the mask of those begun), then the drawn ones handed to rendering.
    u32 BeginGuiFrames(const GuiScreen& screen, GameVisual& visual);
    void ExportGuiTargets(u32 begun, GameVisual& visual);
    RaceHudHooks* m_hudManager = nullptr;  // the scene's HUD; null without one
    rde::vector<GuiScreenTarget> m_guiTargets;  // kept across frames

private:
    void ExportFrameVisuals(Scope& scope, const FrameTimeSample& simTime, const FrameTimeSample& visualTime,
                            const UserInputs& inputs, GameVisual& visual);
    void ApplyCheats(UserInputs& inputs);
    void UpdateIndicators(UserInputs& inputs, RaceAudioHooks* audio);
    void ApplyPurchases(Scope& scope, const FrameTimeSample& simTime, UserInputs& inputs, RaceAudioHooks* audio);

public:

private:
    // --- Steps of the pre-tick (gameplay_pre_tick.cpp) ---
    void PreTickRespawns(Scope& tickScope, const FrameTimeSample& time);
    // Completes track-ability activations (team, physics state, surface) and
    // fires them; one whose vehicle has no physics result is dropped. Callers
    // check for the track-ability, effect, area and billboard systems.
    void ActivateTrackAbilities(Scope& scope, double now, ArrayView<TrackAbilityActivation> activations);
    void PreTickRace(Scope& tickScope, const Services& services, const FrameTimeSample& time,
                     const TickScene& scene, bool isReprediction);
    // --- Steps of the post-tick (gameplay_post_tick.cpp) ---
    void PostTickReplaySamples(const FrameTimeSample& time);
    void PostTickSectors(Scope& tickScope, const FrameTimeSample& time);
    void PostTickMotion(const Services& services, const FrameTimeSample& time, const TickScene& scene);

    void BuildAiDrivers(Scope& scope, const Services& services);
    void BuildSystems(Scope& scope, const Services& services);
    void RegisterAbilityIcons(const Services& services);
    void InitializeModules(Scope& scope, const Services& services);
    void InitializeCheckpoints(LuaState& lua);
    static void DeleteAiController2(void* follower);
};

}  // namespace tavik
