/*
 * Keeps the shared state of the sector contest and declares the calls that change and report it.
 * The base table holds the rows that belong to vehicles, while a fixed array in the system holds
 * the sector records, and these refer back to rows by id. New sector times and the tick answer
 * with lists of energy, plasma and stage changes addressed by id, and the menu calls go through an
 * ownership check on sector, slot and row. The reflection records at the end decide what is
 * replicated: the sector records first, then the rows, after which the row check runs over both.
 * Rates, prices and the pointers to other systems are not in those records, so each side must set
 * them up itself.
 */
#pragma once
// Sector ownership: the fastest time through a sector captures it for the
// driver's team, and the sector's upgrade levels decide what it does to the
// vehicles driving in it. One record per sector, one row per vehicle.
#include "config/race_rules.h"
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_text.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "track/track.h"
#include "gameplay/generated_writer.h"

namespace tavik {

// Declarations are enough here because these types appear only as pointers, references or view
// elements in function signatures and members.
class CheckpointSystem;
class GameVehicleSystem;
class LuaState;
class LuaTableReference;
class PlayerSystem;
class Scope;
struct EnergyData;
struct SectorTimeOutput;

// Shared by the replicated row and the per-vehicle HUD export. -1 means no sector or no count,
// since 0 is a real value for both.
struct CaptureData {
    s32 mostBattledSector = -1;
    s32 mostSectorOwners = -1;
    float nextBestSectorTimes[4] = {};
};

struct SectorUpgradeComponent {
    GameVehicleId vehicle;
    CheckpointComponentId checkpoint;
    CaptureData captureData;
    float sectorOwnershipTime = 0.0f;  // seconds, summed over sectors
    // 0 is a value a row can really hold, which is why GetTeam reports a missing row as -1 and not
    // as 0.
    s32 teamId = 0;
};

// The fastest vehicle and the owner are stored apart, so a sector can have a fastest driver who
// does not own it. Each is named twice, by vehicle id and by row id in this system's table, and
// the two must be changed together.
struct BestSectorTime {
    GameVehicleId fastestVehicle;
    SectorUpgradeComponentId fastestSectorComponent;
    double sectorTime = 0.0;
    double lastSectorTime = 0.0;
    s32 lastUpgradeLap = -1;
    GameVehicleId ownerVehicle;  // 0: not captured
    SectorUpgradeComponentId ownerSectorComponent;
    s32 ownerTeam = -1;
    u32 stage[4] = {};  // level of each slot, 0 to 3
    // Must stay within 0 to 400, the range its stream format declares.
    float collectedEnergy = 0.0f;
    u32 ownerTeamCount = 0;
    double ownerVehicleTime = 0.0;
};

// The fields are reflected to Lua by name, so renaming one changes what the scripts have to write.
struct OwnerRates {
    float ownerRates1 = 0.0f;
    float ownerRates2 = 0.0f;
    float ownerRates3 = 0.0f;
};
struct OppositionRates {
    float oppositionRates1 = 0.0f;
    float oppositionRates2 = 0.0f;
    float oppositionRates3 = 0.0f;
};
struct BuySectorOptions {
    bool ResetEnergy = false;
};
// Per sector level 1 to 3; the scripts price and read these, no native
// system does.
struct OwnerBonuses {
    float ownerBonus1 = 0.0f;
    float ownerBonus2 = 0.0f;
    float ownerBonus3 = 0.0f;
};
struct OppositionPenalties {
    float oppositionPenalty1 = 0.0f;
    float oppositionPenalty2 = 0.0f;
    float oppositionPenalty3 = 0.0f;
};
struct OppositionPenaltyToOwners {
    float oppositionPenaltyToOwner1 = 0.0f;
    float oppositionPenaltyToOwner2 = 0.0f;
    float oppositionPenaltyToOwner3 = 0.0f;
};
struct OppositionPenaltyOwnerPickups {
    float oppositionPenaltyOwnerPickup1 = 0.0f;
    float oppositionPenaltyOwnerPickup2 = 0.0f;
    float oppositionPenaltyOwnerPickup3 = 0.0f;
};
// The price of each level of the four records above.
struct SectorUpgradeCosts {
    // The owner pickup costs stand before the to-owner costs, the reverse of the order in which
    // the two penalty records are declared. Create takes twelve floats by position, so swapping
    // the groups would still compile.
    float ownerBonusCost1 = 0.0f;
    float ownerBonusCost2 = 0.0f;
    float ownerBonusCost3 = 0.0f;
    float oppositionPenaltyCost1 = 0.0f;
    float oppositionPenaltyCost2 = 0.0f;
    float oppositionPenaltyCost3 = 0.0f;
    float oppositionPenaltyOwnerPickupCost1 = 0.0f;
    float oppositionPenaltyOwnerPickupCost2 = 0.0f;
    float oppositionPenaltyOwnerPickupCost3 = 0.0f;
    float oppositionPenaltyToOwnerCost1 = 0.0f;
    float oppositionPenaltyToOwnerCost2 = 0.0f;
    float oppositionPenaltyToOwnerCost3 = 0.0f;
};

struct SectorStageOutput {
    GameVehicleId vehicle;
    s32 team = 0;
    s32 sector = 0;
    u32 stage = 0;  // the sector's stage[0] after the change
    float timeDelta = 0.0f;
};

// The HUD's view of all sectors, one per frame.
struct SectorData {
    // Smaller than the team range of the stream formats, which reaches 16, and ownerTeam can also
    // be -1. A team number is therefore not by itself a valid index into these palettes.
    static constexpr u32 kColours = 10;
    u32 stages[4][4] = {};
    s32 ownerTeam[4] = {-1, -1, -1, -1};
    TVec4<float> barrierColours[kColours] = {};
    TVec4<float> hudColours[kColours] = {};
    TVec4<float> nameHudColours[kColours] = {};
    TVec4<float> trackColours[kColours] = {};
    FrameText ownerName[4];  // frame-scope copies
    float sectorTime[4] = {};
    float lastSectorTime[4] = {};
    bool sectorCaptureAllowed = true;
};

// One per vehicle slot, at vehicle id - 1.
struct SectorUpgradeData {
    bool isFastest[4] = {};
    bool isOwner[4] = {};
    u32 ownedStages[4][4] = {};
    float upgradeProgress[4][4] = {};
    u32 upgradeCost[4][4] = {};
    u32 cheapestCost[4] = {};
    float cheapestProgress[4] = {};
    double sectorOwnershipTime = 0.0;
    CaptureData captureData;
};

class SectorUpgradeSystem : public Table<SectorUpgradeComponent, SectorUpgradeComponentId, SectorUpgradeSystem> {
public:
    // The structs above write this size as a plain 4, UpgradeOptions uses 16 for sectors times
    // slots, and the stream range of mostBattledSector ends at 3. All of them have to change with
    // it.
    static constexpr u32 s_numSectors = 4;
    static constexpr u32 kSlots = 4;
    // Also the upper end of the stream range of BestSectorTime::stage.
    static constexpr u32 kMaxLevel = 3;

    struct SectorEnergyOutput {
        EnergyComponentId energy;
        float amount = 0.0f;  // signed
        float transferEfficiency = 0.0f;
        EnergyComponentId otherEnergy;  // a steal's receiver
    };
    struct SectorPlasmaOutput {
        PlasmaComponentId plasma;
        float amount = 0.0f;
    };
    // The views own nothing, so read them while the scope given to the call is still open. Because
    // stages has one entry per vehicle, it can hold only one sector change for a vehicle per call;
    // vehicle 3 is found at index 2.
    struct SectorTimesResult {
        ArrayView<SectorEnergyOutput> energy;
        ArrayView<SectorStageOutput> stages;  // at vehicle id - 1
    };
    struct TickResult {
        ArrayView<SectorEnergyOutput> energy;
        ArrayView<SectorPlasmaOutput> plasma;
    };
    // Look at vehicle before team: a default result has team 0, which is also a possible team
    // number.
    struct Ownership {
        GameVehicleId vehicle;
        s32 team = 0;
    };
    struct TeamSectorKeyMasks {
        SectorKeyMask::Type teamSectorKeyMask[SectorKeyMask::kTeams] = {};
    };
    struct UpgradeOptions {
        // Sector 2, slot 1 is at 2 x 4 + 1 = 9, and the last entry, sector 3, slot 3, is at 15.
        float progress[16] = {};  // sector x 4 + slot
        // In a fresh object a sector the row does not own shows 0 here, which does not mean the
        // upgrade is free; in a reused object it shows the previous caller's price.
        u32 cost[16] = {};
        u32 cheapestCost[4] = {};
        float cheapestProgress[4] = {};
    };

    // The three pointers are stored, not owned, so their targets must outlive the system. The
    // capacity is fixed for the table's life, and a stream whose capacity is larger is refused on
    // reading.
    SectorUpgradeSystem(Scope& scope, u32 capacity, const RaceRules* rules = nullptr,
                        const CheckpointSystem* checkpoints = nullptr, const PlayerSystem* players = nullptr)
        : Table(scope, capacity), m_raceRules(rules), m_checkpoints(checkpoints), m_players(players) {}

    // The rates and prices from the script's "sectorupgrades" table.
    void ReloadLua(LuaState& lua, const LuaTableReference& table);

    // The vehicles are read only; energy changes are reported in the result by component id.
    SectorTimesResult NewSectorTimes(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                                     ArrayView<const SectorTimeOutput> sectorTimes);
    // -1 for a vehicle without row.
    s32 GetTeam(GameVehicleId vehicle) const;
    TickResult PostTick(Scope& scope, const Track* track, const FrameTimeSample& time,
                        const GameVehicleSystem& vehicles);
    TeamSectorKeyMasks GetBestSectorLevels() const;
    void FinishCapture(double now);
    Ownership GetBestSectorOwnership() const;

    // The menus' purchases. A sector or slot outside 0..3, or a sector the
    // row does not own, is refused.
    bool CanBeUpgraded(SectorUpgradeComponentId id, u32 sector, u32 slot) const;
    u32 GetUpgradeCost(SectorUpgradeComponentId id, u32 sector, u32 slot) const;
    void Upgrade(SectorUpgradeComponentId id, u32 sector, u32 slot);
    void Downgrade(SectorUpgradeComponentId id, u32 sector);
    // out's costs of sectors the row does not own keep what they held.
    void GetUpgradeOptions(SectorUpgradeComponentId id, float held, UpgradeOptions& out) const;

    // The owner names inside are copies in the frame scope, so the result must not be kept beyond
    // it.
    SectorData* GetSectorData(Scope& frameScope) const;
    // out is indexed by vehicle, not by table row: the row of vehicle 7 belongs in out[6] whatever
    // its slot. It therefore has to reach the highest vehicle id.
    void ExportVisualData(ArrayView<SectorUpgradeData> out, ArrayView<const EnergyData> energy) const;

    // Table::Release knows nothing of these records. Row ids stored here must be cleared before
    // the row goes, because Allocate hands out the lowest free slot again and an old id would then
    // name another vehicle's row.
    BestSectorTime m_bestSectorTimes[s_numSectors];
    float m_energyAdditionRate[4] = {};
    float m_energySubtractionRate[4] = {};
    float m_transferEfficiency[4] = {};
    BuySectorOptions m_buySectorOptions;
    // Nine entries fit slots 0 to 2 with a level term of 0 to 2: slot 1, level 2 is at 5, and slot
    // 2, level 2 is at 8, the last. A stored 250 is 2.5 energy units.
    u32 m_padUpgradeCosts[9] = {};  // hundredths of an energy unit, slot x 3 + level
    const RaceRules* m_raceRules = nullptr;
    const CheckpointSystem* m_checkpoints = nullptr;
    const PlayerSystem* m_players = nullptr;

private:
    const RaceRules& Rules() const;
    // The sector's record when sector and slot are in range and id owns it.
    const BestSectorTime* OwnedSector(SectorUpgradeComponentId id, u32 sector, u32 slot) const;
};

// Owner and fastest rows must be live or none, levels at most 3.
template <>
struct TableRowCheck<SectorUpgradeSystem> {
    // Called after every read or applied diff, once records and rows are both in. The records come
    // first in the stream, so their row ids can only be judged when the table has its new set of
    // rows. It also runs when the stream is already flagged, so it must cope with half-read data.
    // False flags the stream and skips any post-read step.
    static bool Check(BitStreamBase&, SectorUpgradeSystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::CaptureData, "struct tavik::CaptureData",
          tqFIELD(mostBattledSector, ::tavik::bind::DataFormatIntRange(-1, 3, 32)),
          tqFIELD(mostSectorOwners, ::tavik::bind::DataFormatIntRange(-1, 64, 32)),
          tqFIELD(nextBestSectorTimes, ::tavik::bind::DataFormatRaw(32)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::CaptureData>>());
// Refusing the default means a row enabled by a stream is not built by its constructor: NewRowOf
// chooses zeroed memory when the type has nothing to destroy. The initializers above then do not
// apply, and mostBattledSector starts at 0, not -1. The diff writer compares against the same
// zeroed row, so a -1 is still sent.
tqREFLECT(tavik::SectorUpgradeComponent, "struct tavik::SectorUpgradeComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), tqFIELD(checkpoint, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(captureData, ::tavik::bind::DataFormatSubObject()),
          tqFIELD(sectorOwnershipTime, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(teamId, ::tavik::bind::DataFormatIntRange(0, 16, 32)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::SectorUpgradeComponent>>());
// 16 bits are enough for the row ids because a table has at most 0xFFFF slots: the last index,
// 65534, has id 65535, and 0 remains for no row.
tqREFLECT(tavik::BestSectorTime, "struct tavik::BestSectorTime",
          tqFIELD(fastestVehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(fastestSectorComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(sectorTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(lastSectorTime, ::tavik::bind::DataFormatRaw(64)),
          tqFIELD(lastUpgradeLap, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(ownerVehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(ownerSectorComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(ownerTeam, ::tavik::bind::DataFormatIntRange(-1, 16, 32)),
          tqFIELD(stage, ::tavik::bind::DataFormatIntRange(0, 3, 32)),
          tqFIELD(collectedEnergy, ::tavik::bind::DataFormatFraction(0.0f, 400.0f, 10)),
          tqFIELD(ownerTeamCount, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(ownerVehicleTime, ::tavik::bind::DataFormatRaw(64)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::BestSectorTime>>());
// Only members listed here travel with the system. A new member that both sides must agree on has
// to be added.
tqREFLECT(tavik::SectorUpgradeSystem, "class tavik::SectorUpgradeSystem",
          tqFIELD(m_bestSectorTimes, ::tavik::bind::DataFormatSubObject()), ::tavik::bind::NotConstructible(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::SectorUpgradeSystem>>());
tqREFLECT(tavik::OwnerRates, "struct tavik::OwnerRates", tqFIELD(ownerRates1), tqFIELD(ownerRates2),
          tqFIELD(ownerRates3), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::OppositionRates, "struct tavik::OppositionRates", tqFIELD(oppositionRates1),
          tqFIELD(oppositionRates2), tqFIELD(oppositionRates3), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::BuySectorOptions, "struct tavik::BuySectorOptions", tqFIELD(ResetEnergy),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::OwnerBonuses, "struct tavik::OwnerBonuses", tqFIELD(ownerBonus1), tqFIELD(ownerBonus2),
          tqFIELD(ownerBonus3), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::OppositionPenalties, "struct tavik::OppositionPenalties", tqFIELD(oppositionPenalty1),
          tqFIELD(oppositionPenalty2), tqFIELD(oppositionPenalty3), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::OppositionPenaltyToOwners, "struct tavik::OppositionPenaltyToOwners",
          tqFIELD(oppositionPenaltyToOwner1), tqFIELD(oppositionPenaltyToOwner2), tqFIELD(oppositionPenaltyToOwner3),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::OppositionPenaltyOwnerPickups, "struct tavik::OppositionPenaltyOwnerPickups",
          tqFIELD(oppositionPenaltyOwnerPickup1), tqFIELD(oppositionPenaltyOwnerPickup2),
          tqFIELD(oppositionPenaltyOwnerPickup3), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::SectorUpgradeCosts, "struct tavik::SectorUpgradeCosts", tqFIELD(ownerBonusCost1),
          tqFIELD(ownerBonusCost2), tqFIELD(ownerBonusCost3), tqFIELD(oppositionPenaltyCost1),
          tqFIELD(oppositionPenaltyCost2), tqFIELD(oppositionPenaltyCost3), tqFIELD(oppositionPenaltyOwnerPickupCost1),
          tqFIELD(oppositionPenaltyOwnerPickupCost2), tqFIELD(oppositionPenaltyOwnerPickupCost3),
          tqFIELD(oppositionPenaltyToOwnerCost1), tqFIELD(oppositionPenaltyToOwnerCost2),
          tqFIELD(oppositionPenaltyToOwnerCost3),
          tqNAMED_CONSTRUCTOR("Create", float, float, float, float, float, float, float, float, float, float, float,
                              float),
          ::tavik::bind::LuaExposedWithTable());
