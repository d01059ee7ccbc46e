#pragma once
// Race progress per vehicle: the gates it crossed and when, its lap, sector
// and subsector, lap and sector times, best lap, race position and finish;
// where it respawns; the sector-time and energy hand-outs of each tick.
#include <utility>

#include "config/race_rules.h"
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/framed_list_replication.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/vector.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class ExpoCompetition;
class GameVehicleSystem;
class GameplayData;
class LeaderboardsUpload;
class TrackSpatial;

// {lap, sector, subsector}, all counted from 0.
struct trackposition {
    s32 lap = 0;
    s32 sector = 0;
    s32 subsector = 0;
    friend bool operator==(const trackposition&, const trackposition&) = default;
};

struct checkpoint_result {
    trackposition pos;
    double time = 0.0;  // simulation time of the crossing
    s32 zoneid = 0;     // 0 also for the finish gate
};
using CheckpointResults = rde::vector<checkpoint_result>;
}  // namespace tavik

// A framed result: markers, the framed position (markers and three 32-bit
// fields), the time and the zone.
template <>
struct tavik::bind::VectorTraits<tavik::checkpoint_result> {
    static constexpr u64 kElementBits = 64 + (64 + 3 * 32 + 64) + 64 + 32 + 64;
    static constexpr bool kResizable = true;
    static bool Accept(const tavik::checkpoint_result&) { return true; }
};

namespace tavik {
using CheckpointResultsReplication = bind::VectorReplicationCallbacks<checkpoint_result>;

struct CheckpointZone {
    // Width and height of every gate; the crossing test takes them from the
    // gate centre each way.
    static constexpr float kGateSize = 30.0f;

    Mat4 spawn;
    // Rows: X axis, Y axis, forward (the gate normal), position.
    Mat4 checkpoint;
    TVec4<float> plane;             // xyz the gate normal, w = -(normal . position)
    TVec4<float> uv_width_height;   // the gate centre along rows 0 and 1, then its size
    trackposition t_pos{-1, 0, 0};  // subsector 0 starts a sector
    float trackLocation = 0.0f;
    bool hasSpawn = false;
    bool initialized = false;
    bool circle = false;

    CheckpointZone() = default;
    // Scripts' "Create": the gate's plane and rectangle derived from its
    // transform; spawn is the gate itself unless it differs. A null name logs "".
    CheckpointZone(const char* name, const Mat4& spawnTransform, const Mat4& checkpointTransform, s32 sector,
                   s32 subsector);
    static CheckpointZone Create(const char* name, const Mat4& spawnTransform, const Mat4& checkpointTransform,
                                 s32 sector, s32 subsector) {
        return CheckpointZone(name, spawnTransform, checkpointTransform, sector, subsector);
    }
    // The segment prev -> position changes side of the gate plane with its
    // midpoint inside the gate.
    bool IsCrossed(const TVec4<float>& position, const TVec4<float>& prev) const;
};

struct CheckpointComponent {
    CheckpointResults checkpoints_crossed;
    TVec4<float> position;
    TVec4<float> prevPos;
    GameVehicleId vehicle;
    double spawnTime = 0.0;
    EnergyComponentId energyComponent;
    float timeInLead = 0.0f;
    float lastKnownTrackPos = 0.0f;  // track location / sample count
    s32 lastKnownSector = 0;
    float lastKnownSectorPos = 0.0f;
    s32 lastKnownLap = 0;  // 1-based, 0 before the first result
    s32 controllerId = 0;
    bool upload = false;  // a local driver's laps go to the leaderboards
    bool outOfRace = false;  // left off a full grid: no finish to wait for
    s32 bestLap = -1;
    s32 prevbestLap = -1;
    bool lapChange = false;
    s32 spawningat = 0;
    u32 finishRacePos = 0;
    u32 currentRacePos = 0;
    double raceTimeElapsed = 0.0;
    float trackDistance = 0.0f;
    float trackLength = 1.0f;
    float m_topSpeed = 0.0f;
    float m_airTime = 0.0f;
    float m_statCollectionWindow = 0.0f;
    float m_minSpeedWindowed = -1.0f;
    TVec4<float> trackPoint;
    TVec4<float> trackDirection;
    s32 pendingZone = -1;  // taken as crossed by the next tick, without the gate test
};
// Rows a stream enables are zero-built with their strings and vectors made empty.
template <>
inline constexpr TableRowMend kTableZeroRowMend<CheckpointComponent> =
    &MendZeroRow<CheckpointComponent, &CheckpointComponent::checkpoints_crossed>;

struct SectorTimeOutput {
    GameVehicleId vehicle;
    SectorUpgradeComponentId sectorUpgrade;
    s32 lap = 0;     // 1-based
    s32 sector = 0;  // 0-based, the completed one
    double time = 0.0;
    u8 finished = 0;
};

struct VehicleFadeFlash {
    GameVehicleId vehicle;
    float fade = 1.0f;  // 0 invisible
    float flash = 0.0f;
};

// One vehicle's race progress for the HUD and renderers.
struct CheckpointData {
    float timeSinceSpawn = 0.0f;
    s32 lap = 0;
    s32 zone = -1;
    s32 sector = 0;
    s32 subsector = 0;
    u32 racePosition = 0;
    s32 lastKnownSector = 0;
    s32 reserved0 = 0;
    float lastKnownSectorPos = 0.0f;
    float trackDistance = 0.0f;
    float trackLength = 0.0f;
    float reserved1 = 0.0f;
    double raceTime = 0.0;
    float timeInLead = 0.0f;
    float topSpeed = 0.0f;
    float airTime = 0.0f;
    float lapStart = 0.0f;
    float sectorStart = 0.0f;
    float subsectorStart = 0.0f;
    float lapElapsed = 0.0f;
    float sectorElapsed = 0.0f;
    float subsectorElapsed = 0.0f;
    float previousLapTime = 0.0f;
    float previousSectorTime = 0.0f;
    float previousSubsectorTime = 0.0f;
    s32 bestLap = -1;
    s32 prevbestLap = -1;
    float previousBestLapTime = 0.0f;
    float bestLapTime = 0.0f;
    float bestLapEnd = 0.0f;
    float bestLapSubsectorTime = 0.0f;
    float splitTime = 0.0f;
    float bestSplitTime = 0.0f;
    float splitStart = 0.0f;
    float bestSectorTimes[4] = {};
    float latestSectorTimes[4] = {};
    float bestLapSectorTimes[4] = {};
    bool finished = false;
};

class CheckpointSystem : public Table<CheckpointComponent, CheckpointComponentId, CheckpointSystem> {
public:
    struct EnergyOutput {
        EnergyComponentId energy;
        u8 lap = 0;  // 1: a lap or the finish; 0: a sector start
    };
    struct RespawnInput {
        CheckpointComponentId id;
        u8 restartLap = 0;
    };
    struct RespawnOutput {
        GameVehicleId vehicle;
        Mat4 transform;
        s32 zone = -1;
        u8 atSpawnPoint = 0;
        s32 lap = 1;
        s32 previousSector = 0;
    };
    struct TickOutputs {
        ArrayView<EnergyOutput> energy;
        ArrayView<SectorTimeOutput> sectorTimes;
    };
    // Where the best laps go; either may be absent.
    struct LapSubmission {
        LeaderboardsUpload* leaderboards = nullptr;
        ExpoCompetition* competition = nullptr;
    };

    CheckpointSystem(Scope& scope, u32 capacity, GameRules rules = GameRules::MainMenu, s32 numLaps = 3);
    // A vehicle's row; 0 when full. local: the driver's laps are uploaded.
    CheckpointComponentId Create(GameplayData& data, GameVehicleId vehicle, EnergyComponentId energy,
                                 s32 controllerId, bool local, bool noGlider);

    // Always at least one zone afterwards. track may be null.
    void SetCheckpointZones(ArrayView<const CheckpointZone> zones, const TrackSpatial* track);

    ArrayView<RespawnOutput> Respawn(Scope& scope, ArrayView<const RespawnInput> inputs, double time);
    TickOutputs PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                        const TrackSpatial* track);
    void ClearLapChanges();
    ArrayView<VehicleFadeFlash> PostUpdate(Scope& scope, const LapSubmission& systems, float frameDt,
                                           const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                                           bool raceStarted, bool raceEnded, bool wantFadeFlash,
                                           bool noSubmissions, const RaceRules& rules);
    void ExportVisualData(double time, ArrayView<CheckpointData> out) const;

    // --- Queries and edits ---
    bool IsFinished(CheckpointComponentId id) const;
    u32 GetRacePosition(CheckpointComponentId id) const;
    s32 GetCurrentLap(CheckpointComponentId id) const;
    s32 GetCurrentLap(const CheckpointResults& results) const;
    s32 GetCurrentSector(const CheckpointResults& results) const;
    s32 GetCurrentSubsector(const CheckpointResults& results) const;
    double GetRaceTime(CheckpointComponentId id) const;
    const CheckpointZone& GetCheckpointZone(s32 index) const;
    double GetTimeAtPosition(const CheckpointResults& results, trackposition pos) const;
    double GetLapStartTime(const CheckpointResults& results, s32 lap) const;
    float GetLapTime(const CheckpointResults& results, s32 lap) const;
    double GetSectorStartTime(const CheckpointResults& results, s32 lap, s32 sector) const;
    float GetSectorTime(const CheckpointResults& results, s32 lap, s32 sector) const;
    float GetSectorTime(CheckpointComponentId id, s32 lap, s32 sector) const;
    double GetSubsectorStartTime(const CheckpointResults& results, s32 lap, s32 sector, s32 subsector) const;
    float GetPreviousSubsectorTime(CheckpointComponentId id, s32 lap, s32 sector, s32 subsector) const;
    float GetPreviousSubsectorTime(const CheckpointResults& results, s32 lap, s32 sector, s32 subsector) const;
    float GetBestSectorTime(const CheckpointResults& results, s32 sector) const;
    float GetBestSectorTimeOfOthers(const CheckpointComponent& component, s32 sector) const;
    s32 GetLastRespawnZone(const CheckpointResults& results) const;
    void AddCheckpointResult(CheckpointResults& results, s32 zone, double time) const;
    void SetRaceFinished(CheckpointComponent* c);
    void SetRaceTimeForAll(double time);
    bool AllFinished() const;
    GameVehicleId GetWinner() const;
    void Teleport(CheckpointComponent& c, float target, double time);

    // Carries subsectors into sectors and sectors into laps, both ways.
    trackposition Normalise(trackposition pos) const;
    // The same over wide values, so that a step past a snapshot's extreme
    // cannot overflow.
    trackposition NormaliseAt(s64 lap, s64 sector, s64 subsector) const;

    // --- Sector ownership's end-of-race statistics ---
    // Per sector 1 to 4 at out[sector - 1]: the others' best where this
    // vehicle has a time, else -1. Returns the count written (4, or fewer
    // when out is shorter).
    u32 GetNextBestSectorTimes(CheckpointComponentId id, ArrayView<float> out) const;
    s32 MaxSector() const { return m_maxSector; }
    s32 MaxSubsector() const { return m_maxSubsector; }
    u32 ZoneCount() const { return m_checkpointZones.Length(); }
    // After a stream: the next finishing place follows the places the rows
    // hold, or a restored race would hand out places twice or skip some.
    void PostDeserializeTable();

    bool m_pointToPoint = false;
    ArrayData<CheckpointZone> m_checkpointZones;
    ArrayData<Mat4> m_spawnPoints;
    CheckpointZone m_finishZone;
    GameRules m_gameRules = GameRules::MainMenu;
    u32 m_nextSpawnPoint = 0;
    u32 m_nextFinishPos = 1;
    s32 m_numLaps = 0;

private:
    // Per system, not per process, and 1 until zones are installed.
    s32 m_maxSector = 1;
    s32 m_maxSubsector = 1;

    void TrackProgress(CheckpointComponent& c, const TrackSpatial& track) const;
    void RankPositions(u32 counted, float dt);
};

// A replicated row naming a zone that does not exist is refused.
template <>
struct TableRowCheck<CheckpointSystem> {
    static bool Check(BitStreamBase&, CheckpointSystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::trackposition, "struct tavik::trackposition",
          tqFIELD(lap, ::tavik::bind::DataFormatIntRange(0, 999, 32)),
          tqFIELD(sector, ::tavik::bind::DataFormatIntRange(0, 3, 32)),
          tqFIELD(subsector, ::tavik::bind::DataFormatIntRange(0, 1, 32)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::trackposition>>());
tqREFLECT(tavik::checkpoint_result, "struct tavik::checkpoint_result",
          tqFIELD(pos, ::tavik::bind::DataFormatSubObject()), tqFIELD(time, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(zoneid, ::tavik::bind::DataFormatIntRange(0, 15, 32)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::checkpoint_result>>());
// Rows are made by the system, not built from the record. The vectors travel
// as their four float bit patterns.
tqREFLECT(tavik::CheckpointComponent, "struct tavik::CheckpointComponent",
          tqFIELD(checkpoints_crossed, ::tavik::bind::DataFormatCustom(&::tavik::CheckpointResultsReplication::kCallbacks)),
          tqFIELD(position, ::tavik::bind::DataFormatRaw(32)), tqFIELD(prevPos, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), tqFIELD(spawnTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(energyComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(timeInLead, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(lastKnownTrackPos, ::tavik::bind::DataFormatFraction(0.0f, 1.0f, 16)),
          tqFIELD(lastKnownSector, ::tavik::bind::DataFormatIntRange(0, 3, 32)),
          tqFIELD(lastKnownSectorPos, ::tavik::bind::DataFormatFraction(-0.5f, 1.5f, 7)),
          tqFIELD(lastKnownLap, ::tavik::bind::DataFormatIntRange(0, 100, 32)),
          tqFIELD(controllerId, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(bestLap, ::tavik::bind::DataFormatIntRange(-1, 100, 32)),
          tqFIELD(prevbestLap, ::tavik::bind::DataFormatIntRange(-1, 100, 32)),
          tqFIELD(lapChange, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(spawningat, ::tavik::bind::DataFormatIntRange(-1, 16, 32)),
          tqFIELD(finishRacePos, ::tavik::bind::DataFormatIntRange(0, 16, 32)),
          tqFIELD(currentRacePos, ::tavik::bind::DataFormatIntRange(0, 16, 32)),
          tqFIELD(raceTimeElapsed, ::tavik::bind::DataFormatRaw(64)), tqFIELD(m_topSpeed, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(m_airTime, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(m_statCollectionWindow, ::tavik::bind::DataFormatFraction(0.0f, 0.25f, 7)),
          tqFIELD(m_minSpeedWindowed, ::tavik::bind::DataFormatRaw(32)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::CheckpointComponent>>());
// No members of its own: its state travels in its rows.
tqREFLECT(tavik::CheckpointSystem, "class tavik::CheckpointSystem", ::tavik::bind::NotConstructible());
