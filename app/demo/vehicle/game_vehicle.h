#pragma once
// The game's vehicles: the table of GameVehicle rows that GameVehicleSystem
// owns, one row per car, addressed by GameVehicleId (slot index + 1). A row
// ties the chassis body, the physics vehicle, the render model, the applied
// car configuration, the script object, the loadout and the vehicle's rows in
// the gameplay component tables together.
#include <utility>

#include "vehicle/vehicle_config.h"
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/input/force_feedback_tuning.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/rendering/clipping_planes.h"
#include "track/track.h"
#include "vehicle/car_config.h"
#include "vehicle/game_vehicle_model.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/spoiler_rotation.h"
// Driver inputs and vehicle commands.
#include "gameplay/user_input.h"
#include "gameplay/component_tables.h"
#include "vehicle/driver_inputs.h"
#include "vehicle/vehicle_commands.h"

namespace tavik {

class VehicleAudioHooks;
class GameVehicleSystem;
class ImGuiGameVehicleWindow;
class CollisionGroup;
class PhysXScene;
class PhysicsActor;
class PlayerSystem;
class TrackAbilitySystem;
struct VehiclePart;
class PhysicsDynamicActor;
class PhysicsMaterial;
class PhysicsVehicle;
class StreamingModelPool;
class VehicleParts;
class GameplayData;
struct Loadout;
struct UpgradeTargetSystems;
struct VehicleDisintegrationEffect;
struct VehicleDriverWidgets;
struct VehicleTrail;
// Per-frame visual export.
struct FrameTimeSample;
struct VehicleData;
struct VehicleVisuals;

// Contact timing of a chassis body, in seconds.
struct CollisionTimer {
    float sinceContact;  // 0: touched something during the last step
    float lastGap;       // sinceContact when the latest contact ended a free stretch
    float contactTime;   // uninterrupted contact
};

class alignas(16) GameVehicle {
public:
    static constexpr u32 kNumTrackAbilities = 5;
    // Reset bits: bit 0 still to be seen by gameplay, bit 1 by the visuals.
    static constexpr u8 kResetAll = 3;

    GameVehicle(Scope& sceneScope, GameVehicleSystem& system);
    GameVehicle(const GameVehicle&) = delete;
    GameVehicle& operator=(const GameVehicle&) = delete;

    // Releases the vehicle's component rows (each id cleared first), then
    // disposes of its script object. A second run finds nothing to do.
    void ReleaseComponents(GameplayData& data, LuaState& lua);
    void ResetDriverState();
    // Hidden and physics off, or back on; the car model switches with the
    // physics flag.
    void SetActive(bool visual, bool physics);
    // The team, mirrored into the vehicle's sector rows.
    void SetTeam(GameplayData& data, s32 team);
    // Turns a transform of the simulated pose into the displayed one.
    void ApplyVisualOffset(Mat4& m) const;

    // --- Frame pre-update and table restore (vehicle_pre_update.cpp, vehicle_smoothing.cpp) ---
    // After a change of parts or configuration: the loadout's ability rows,
    // the fusion and upgrades links and the fitted-part factors. True when
    // it did that work. Also takes a pending lesson restart.
    bool PreUpdate(GameplayData& data, const UpgradeTargetSystems& upgrades, GameVehicleId id);
    // The row was read from a stream: its physics is rebuilt by the
    // table's restore.
    void OnPostRead() { m_restorePending = true; }

    Ptr<VehicleTrail> m_trail;
    Ptr<VehicleDisintegrationEffect> m_disintegration;
    Ptr<Loadout> m_loadout;
    Ptr<PhysicsVehicle> m_physicsVehicle;
    Ptr<PhysicsDynamicActor> m_body;
    TVec4<float> m_wheelTopPositions[4];    // body frame
    TVec4<float> m_wheelOuterPositions[4];  // 0.1 further out in x and z, w 1
    LuaTableReference m_script;
    GameVehicleModel m_model;
    rde::string m_vehicleConfigName;
    VehicleConfig m_vehicleConfig;
    bool m_animatedConfig = false;
    bool m_hasSeparateCapacitor = false;
    bool m_configLoaded = false;
    bool m_scriptFlag = true;
    bool m_joystickSteering = false;
    bool m_partsDirty = false;
    float m_kersFitted = 1.0f;
    float m_boostFitted = 1.0f;
    float m_aeroFitted = 1.0f;
    float m_wingsFitted = 1.0f;
    ForceFeedbackTuning m_forceFeedback;
    Ptr<VehicleDriverWidgets> m_driverWidgets;
    Ptr<CollisionTimer> m_collisionTimer;
    CarConfig m_carConfig;
    // Copies of m_carConfig the frame records point at, refreshed only when
    // it changes: a copy is rewritten no sooner than three changes later,
    // past both frames in flight.
    static constexpr u32 kExportConfigCopies = 3;
    CarConfig m_exportConfigs[kExportConfigCopies];
    u8 m_exportConfig = 0;
    bool m_exportConfigTaken = false;
    rde::string m_configName;
    rde::vector<PhysicsTrigger*> m_triggers;
    OwnId<EnergyComponentId> m_energy;
    OwnId<PlasmaComponentId> m_plasma;
    OwnId<WindComponentId> m_wind;
    OwnId<WrongWayComponentId> m_wrongWay;
    OwnId<BoosterComponentId> m_booster;
    OwnId<FusionComponentId> m_fusion;
    OwnId<UpgradesComponentId> m_upgrades;
    OwnId<KersComponentId> m_kers;
    OwnId<GliderComponentId> m_glider;
    OwnId<CheckpointComponentId> m_checkpoint;
    OwnId<SectorUpgradeComponentId> m_sectorUpgrade;
    OwnId<SectorCellComponentId> m_sectorCell;
    OwnId<SectorPadComponentId> m_sectorPad;
    OwnId<DeathzoneComponentId> m_deathzone;
    OwnId<ResetComponentId> m_reset;
    OwnId<TrackAbilityComponentId> m_trackAbilities[kNumTrackAbilities];
    rde::vector<VehicleWing> m_wings;
    TVec4<float> m_externalForce;  // world forces summed this tick
    bool m_activeVisual = true;
    bool m_activePhysics = true;
    bool m_hideVisuals = false;
    bool m_drawAero = false;
    bool m_drawCollision = false;
    bool m_drawWheels = false;
    bool m_drawForces = false;
    bool m_restorePending = false;
    s32 m_teamId = 0;
    u8 m_resetFlags = 0;
    TVec3<float> m_visualPositionOffset;
    TVec4<float> m_visualRotationOffset{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    LocalScope<128> m_scope;  // configuration-dependent objects, emptied by each new configuration
    HShifter m_shifterState;
    VehiclePhysicsResult m_physicsResult;
    Ptr<ImGuiGameVehicleWindow> m_devWindow;

    // --- Scene set-up and the per-tick glue (vehicle_instantiate.cpp, vehicle_tick.cpp) ---
    // Makes what the vehicle still lacks: developer window, dissolve effect,
    // trail and its component rows, in a fixed order; existing rows stay.
    void CreateComponents(Scope& scope, GameplayData& data, const UpgradeTargetSystems& upgrades, s32 team,
                          s32 controllerId, const char* name, bool local, GameVehicleId id);
    // The chassis body's callbacks during a physics step. A body whose user
    // pointer is not a row owning it is reported and ignored.
    static void TouchCallback(PhysicsDynamicActor* me, PhysicsActor* other);
    static void TriggerCallback(PhysicsDynamicActor* me, PhysicsActor* trigger);

    // ---- Configuration from the scripts ----
    // Applies the car configuration configName ("all": the scripts'
    // "default"); with a chassis, the assembled-vehicle configuration with
    // the chassis' parts. Replaces the loadout, the physics and the looks.
    void ApplyConfig(LuaState& lua, GameplayData& data, VehicleAudioHooks* audio, const char* configName,
                     const VehiclePart* chassis, VehicleParts* parts, TrackType::Type trackType,
                     const RaceRules& rules);
    // The configuration's part lists from an assembled vehicle; none empties
    // them.
    void UpdateParts(const VehiclePart* chassis);
    // The physics preset of m_carConfig for the track type, stored and
    // applied to the physics vehicle when there is one.
    void LoadPhysics(LuaState& lua, TrackType::Type trackType, VehicleParts* parts);
    // Physics sent in as script code; false, with nothing changed, when the
    // scripts do not accept it.
    bool LoadCustomPhysics(LuaState& lua, const char* code);
    // Per frame: the animated preset at this speed, and the "VehicleTuning"
    // window when the option tuning is on.
    void AnimateVehicleConfig(LuaState& lua, float speed);

    // --- Per-frame visual export (vehicle_export.cpp) ---
    // The row's own state into its slot's record; nothing before the row
    // is configured. Consumes the visuals' reset bit.
    void ExportVisualData(Scope& frameScope, double time, VehicleData& out, const GameplayData& data, u32 slot);
    // The copy of m_carConfig this frame's record points at.
    const CarConfig& ExportConfig();
};

// --- Frame pre-update and correction smoothing (vehicle_pre_update.cpp, vehicle_smoothing.cpp) ---
// Vehicle restarts still owed after a lesson's simulation start: every
// vehicle's frame update takes one while any are left.
struct PendingVehicleRestarts {
    Atomic count;
    void Set(int n) { count = n; }
    // True when one was left; the count never goes below 0.
    bool Take();
};
extern constinit PendingVehicleRestarts g_pendingVehicleRestarts;

// The displayed pose of one vehicle before a re-prediction, with its slot so
// that the end step pairs it with the same row.
struct VehicleBackup {
    Mat4 transform;
    u32 slot = 0;
    u32 padding[3] = {};
};
struct VehicleBackups {
    VehicleBackup* backups = nullptr;
    u32 capacity = 0;
    u32 used = 0;
};

// A scope over one block taken from a parent scope: per-tick scratch that a
// full field of vehicles fits without overflow blocks.
class BlockScope {
public:
    BlockScope(Scope& parent, u64 size, const char* name);
    operator Scope&() { return m_scope; }
    Scope* operator->() { return &m_scope; }
    Scope& Get() { return m_scope; }
    u64 BlockSize() const { return m_alloc.Capacity(); }

private:
    StackAlloc m_alloc;
    Scope m_scope;
};

class alignas(16) GameVehicleSystem : public Table<GameVehicle, GameVehicleId, GameVehicleSystem> {
public:
    // Per row: the tick's wheel contacts and probes and a few touched triggers.
    static constexpr u32 kTickTriggersPerRow = 8;
    static u64 TickScopeSize(u32 capacity);

    GameVehicleSystem(Scope& scope, u32 capacity, StreamingModelPool* streamingModelPool, VehicleParts* vehicleParts,
                      bool probeLighting);
    ~GameVehicleSystem();

    // A new row in the lowest free slot (the player table makes one per
    // player); 0 when the table is full.
    GameVehicleId CreateVehicle(Scope& sceneScope);

    // Queries. An id outside the table is reported; there and on a disabled
    // slot (which holds no row) they answer 0, null, false or "", and the
    // setters do nothing.
    GameVehicleId GetVisibleVehicle(u32 slot) const;
    GameVehicleId GetVehicleId(u32 slot) const;
    bool IsVehicleVisible(GameVehicleId id) const;
    const VehiclePhysicsResult* GetPhysicsResult(GameVehicleId id) const;
    const char* GetConfigName(GameVehicleId id) const;
    const CarConfig* GetConfig(GameVehicleId id) const;
    // out is left untouched when the vehicle has no body.
    void GetTransform(GameVehicleId id, Mat4& out) const;
    s32 GetTeamId(GameVehicleId id) const;
    void SetTeamId(GameplayData& data, GameVehicleId id, s32 team);
    Loadout* GetLoadout(GameVehicleId id) const;
    // The script object and the flag handed out with it.
    std::pair<LuaTableReference*, bool*> GetScript(GameVehicleId id) const;
    PhysicsVehicle* GetPhysicsVehicle(GameVehicleId id) const;
    PhysicsDynamicActor* GetDynamicActor(GameVehicleId id) const;
    const TVec4<float>* GetWheelTopPositions(GameVehicleId id) const;
    VehicleDriverWidgets* GetDriverWidgets(GameVehicleId id) const;
    void SetTrailEnabled(GameVehicleId id, bool on);
    void ActivateAllVehicles();
    // The enabled, configured vehicles in slot order, in memory of scope.
    void ListVehicles(ArrayView<GameVehicleId>& out, Scope& scope) const;

    // ---- Driver inputs (driver_inputs.cpp) and vehicle commands
    // (vehicle_commands.cpp). An id outside 1..capacity does nothing.

    // Every vehicle with a physics vehicle held still: brake, hand brake and
    // clutch fully on.
    void ApplyNeutralInputs(float dt);
    // One player's controls into the car's next input step. feedback and
    // gliders may be null; droneTilt holds the rotor tilts of vehicle id n
    // at entry n - 1. Writes the engine read-outs back into input's
    // feedback slots.
    void ApplyUserInputs(GameVehicleId id, VehicleUserInput& input, const ForceFeedbackTuning* feedback,
                         const VehicleInputSettings& settings, float dt, bool drivingAllowed, GliderSystem* gliders,
                         ArrayView<const TVec4<float>> droneTilt = {});

    // Every configured vehicle to one pose, at rest.
    void PlaceAllVehicles(const Mat4& transform);
    // Forward speed in m/s along the body's z axis.
    void SetForwardSpeed(GameVehicleId id, float speed);
    void SetGravityEnabled(GameVehicleId id, bool on);
    // Drops the vehicle onto the ground below the pose (10 m at most), then
    // shows and starts it.
    void SpawnVehicle(GameVehicleId id, const Mat4& transform);
    void PlaceVehicles(ArrayView<const VehicleTeleport> requests);
    // Sets both activity flags and records the call for the frame's export.
    void SetVehicleActive(GameVehicleId id, bool visual, bool physics);
    // A telemetry client's physics code for the vehicle; true when the
    // scripts accepted it and it was applied. Refused unless the race's
    // cheats allow custom physics.
    bool ApplyConfigText(GameVehicleId id, LuaState* lua, const char* text);
    // ---- end of driver inputs and vehicle commands

    BlockScope m_tickScope;
    TVec3<float> m_minPosition;
    TVec3<float> m_maxPosition;
    // The bounds the rows' packed positions were last made under.
    TVec3<float> m_packedMinPosition;
    TVec3<float> m_packedMaxPosition;
    float m_correctionSmoothing = 0.0f;
    rde::vector<GameVehicleId> m_activityChanged;
    StreamingModelPool* m_streamingModelPool;
    VehicleParts* m_vehicleParts;
    SpoilerRotation m_spoilerRotation;
    CB_ClippingPlanes m_disintegrate;
    bool m_probeLighting;
    bool m_customPhysicsEnabled = false;
    s32 m_trackType = 0;
    // ---- Configuration from the scripts ----
    // Chooses and applies a configuration for every vehicle of the scene.
    void LoadConfigs(LuaState& lua, GameplayData& data, VehicleAudioHooks* audio, const VehiclePart* chassis,
                     VehicleParts* parts, const char* playerConfig, const char* filter, bool alternateTeams,
                     const RaceRules& rules, const char* teamFilter1, const char* teamFilter2,
                     const PlayerSystem* players);
    // The two orderings that spread the names over the field, in place,
    // drawing from the calling thread's generator.
    static void ShuffleConfigs(rde::vector<rde::string>& names, const char* playerConfig, const char* filter);
    static void ShuffleAlternateTeams(rde::vector<rde::string>& names, const char* playerConfig, const char* filter,
                                      const char* teamFilter1, const char* teamFilter2);
    // The hub's vehicle display: "all" with the chassis on one vehicle.
    void HackLoadConfig(LuaState& lua, GameplayData& data, VehicleAudioHooks* audio, const VehiclePart* chassis,
                        VehicleParts* parts, GameVehicleId id);
    // A named configuration without chassis on one vehicle.
    void ReloadConfig(GameVehicleId id, LuaState& lua, GameplayData& data, VehicleAudioHooks* audio, VehicleParts* parts,
                      const char* configName);
    // After a script reload: the physics, the loadouts and their track
    // abilities again. Loadout texts go to scope.
    void ReloadLuaData(Scope& scope, LuaState& lua, TrackAbilitySystem* abilities, VehicleParts* parts);
    // Every configured vehicle's physics, the spoiler rotation and the
    // dissolve planes from the scripts.
    void LoadVehicleConfig(LuaState& lua, TrackType::Type trackType, VehicleParts* parts);

    // The system's entry among the live ones, through which script handles
    // (which can outlive the scene) find it.
    VehicleSystemSerial m_serial{*this};

    // --- Frame pre-update, correction smoothing and restore (vehicle_pre_update.cpp, vehicle_smoothing.cpp) ---
    // The rows shown this frame: components refreshed where due (their ids
    // in the returned list, from scope) and tuning animated.
    Vector<GameVehicleId>& PreUpdate(Scope& scope, LuaState& lua, GameplayData& data,
                                     const UpgradeTargetSystems& upgrades);
    // Before a re-prediction: the displayed poses (null with smoothing 0,
    // which switches smoothing off). After it: offsets that keep those poses
    // on screen, dropped beyond 30 m or 90 degrees.
    VehicleBackups* BeginCorrectionSmoothing(Scope& scope, float smoothing);
    void EndCorrectionSmoothing(const VehicleBackups* backups);
    // After the table was read: each restored row's body, car state and
    // result from its replicated members.
    void PostDeserializeTable();
    // After the packing bounds were read: under bounds other than the ones
    // the rows were packed under, every row's packed position means another
    // place, so every row is restored, the rows a diff left unchanged too.
    void AfterBoundsRead();
    // Whether v's body, packed now, gives the bits its row holds.
    bool BodyWritesItsRow(const GameVehicle& v) const;

    // --- Scene set-up and the per-tick glue (vehicle_instantiate.cpp, vehicle_tick.cpp) ---
    // Gives every row its chassis body and physics vehicle (none, with an
    // ERROR line, when the configuration cannot make a body) and its
    // components; every row leaves hidden with its physics off.
    void InstantiateScene(Scope& sceneScope, GameplayData& data, const UpgradeTargetSystems& upgrades,
                          PhysXScene& scene, const CollisionGroup* vehicleGroup, const PhysicsMaterial& chassisMaterial,
                          PlayerSystem& players);
    // Per tick: the reset of the accumulators, the wing lists, the force
    // requests (ids outside the table and non-finite requests are skipped),
    // the read-back after the physics step and the bump pass. No heap use
    // but the growth of the wing and trigger lists.
    void PreTick(float dt);
    void AssignWings(ArrayView<const VehicleWing> wings);
    void AddForces(float dt, ArrayView<const VehicleForce> forces);
    void OnSimOverride(float dt, const SectorMaterialMap* sectorMaterials);
    // A pose as a row's result packs it: the position inside the packing
    // volume, the unit rotation in four 12-bit fields.
    TVec3<float> PackPosition(const Mat4& transform) const;
    float PackPositionAxis(u32 axis, float position) const;
    // The position whose packing gives the stored code of packed back: a
    // restored row writes its own image again.
    float UnpackPositionAxis(u32 axis, float packed) const;
    static u64 PackOrientation(const Mat4& transform);
    // The fusion rows of vehicles reset since the last pass, from scope.
    ArrayView<FusionComponentId> ProcessBumps(Scope& scope, LuaState& lua);

    PhysXScene* m_physicsScene = nullptr;  // its display pool shows the smoothed poses
    bool m_badForceLogged = false;

    // --- Per-frame visual export (vehicle_export.cpp) ---
    // After the frame's ticks: every row's record, the dissolve visuals (a
    // finished dissolve switches its row off) and, when trailsEnabled, the
    // trails with this frame's samples, all in frameScope. teamColours holds
    // 8 entries; resets may be null. Empties m_activityChanged.
    VehicleVisuals* PostUpdate(Scope& frameScope, const FrameTimeSample& time, const GameplayData& data,
                               ArrayView<const TVec4<float>> teamColours, const ResetSystem* resets,
                               bool trailsEnabled);

    // The gameplay whose tables a streamed row's component handles must lie
    // in; without one every table counts as absent.
    const GameplayData* m_gameplay = nullptr;

private:
    // The row of an id inside the table and enabled; null otherwise, with a
    // report when the id lies outside the table.
    GameVehicle* Row(GameVehicleId id) const;
};

}  // namespace tavik

// The table finds its row and system records where it is instantiated: every
// user of the table must see them.
#include "vehicle/game_vehicle_reflect.h"
