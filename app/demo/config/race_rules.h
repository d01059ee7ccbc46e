#pragma once
// The rules of one race: laps, win condition, sector and cell energy, camera
// overrides, forced vehicles. Scripts read and change them by member name.
#include "tavik/core/bind_formats.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// Each enumeration's record carries the names scripts read (GameRules.TimeTrial).
enum class GameRules : u32 {
    MainMenu = 0,
    Tutorial = 1,  // set by the hub's charge tutorial only: scripts have no name for it
    TeamRace = 2,
    FreeForAll = 3,
    TimeTrial = 4,
    FreeDrive = 5,
    AllSectorsCaptured = 6,
    TeamSectorsCaptured = 7,
};

namespace TrackType {
enum class Type : u32 { Flat = 0, Tube = 1, Mixed = 2, Trick = 3, Sprint = 4 };
}

enum class SectorUpgradeType : u32 { Gift = 0, Steal = 1, Give = 2, Take = 3, Pads = 4, Loadout = 5 };

// Who may drain a part of a sector's cells. Scripts name the values through
// RRCellCollection; this name is native only.
enum class RRCellAccess : u32 { NoOne = 0, Owner = 1, AnyOne = 2 };

struct RRCellCollection {
    using CellCollection = RRCellAccess;
    static constexpr RRCellAccess NoOne = RRCellAccess::NoOne;
    static constexpr RRCellAccess Owner = RRCellAccess::Owner;
    static constexpr RRCellAccess AnyOne = RRCellAccess::AnyOne;

    RRCellAccess top = RRCellAccess::NoOne;      // = NoOne
    RRCellAccess bottom = RRCellAccess::NoOne;   // = NoOne
    RRCellAccess barrier = RRCellAccess::NoOne;  // = NoOne
};

struct RRSectorInGameUpgrade {
    u32 recaptureCountdown = 0;  // = 0
    u32 captureCost = 0;         // = 0
};

// Hundredths of an energy unit.
struct RREnergyBonus {
    u32 raceStart = 0;    // = 0   // times the vehicle tier + 1
    u32 checkpoint = 25;  // = 25
    u32 lap = 75;         // = 75
};

struct alignas(16) RaceRules {
    u32 numLaps = 3;                                                // = 3      // 0 races 999
    u32 difficulty = 1;                                             // = 1
    u32 numRacers = 0;                                              // = 0
    GameRules winCondition = GameRules::MainMenu;                   // = MainMenu
    TrackType::Type trackType = TrackType::Type::Flat;              // = Flat
    u32 timeLimit = 0;                                              // = 0      // seconds; 0: none
    u32 finishCountdown = 0;                                        // = 0
    u32 raceEndsDisplayTime = 0;                                    // = 0
    u32 sectorCaptureRaceCountdown = 0;                             // = 0
    u32 vehicleTier = 0;                                            // = 0
    bool vehicleUpgradesAllowed = false;                            // = false
    bool sectorCaptureAllowed = false;                              // = false
    SectorUpgradeType sectorUpgradeType = SectorUpgradeType::Gift;  // = Gift
    u32 sectorEnergy = 0;                                           // = 0
    bool cellEnergy = false;                                        // = false
    float cellRegenRate = 0.0f;                                     // = 0
    float cellOwnerDrainRate = 0.02f;                               // = 0.02
    float cellOpponentDrainRate = 0.0f;                             // = 0
    float cellFreeDrainRate = 0.02f;                                // = 0.02
    bool overrideSectorRates = false;                               // = false
    float ownerRates1 = 0.01f;                                      // = 0.01
    float ownerRates2 = 0.02f;                                      // = 0.02
    float ownerRates3 = 0.03f;                                      // = 0.03
    float oppositionRates1 = -0.005f;                               // = -0.005
    float oppositionRates2 = -0.01f;                                // = -0.01
    float oppositionRates3 = -0.015f;                               // = -0.015
    bool plasma = false;                                            // = false
    float plasmaRateStage0 = 0.001f;                                // = 0.001
    float plasmaRateStage1 = 0.003f;                                // = 0.003
    float plasmaRateStage2 = 0.006f;                                // = 0.006
    float plasmaRateStage3 = 0.009f;                                // = 0.009
    RRCellCollection sectorStage0;                                  // all NoOne
    RRCellCollection sectorStage1;                                  // all NoOne
    RRCellCollection sectorStage2;                                  // all NoOne
    RRCellCollection sectorStage3;                                  // all NoOne
    RRSectorInGameUpgrade sectorInGameUpgrade;                      // = 0, 0
    RREnergyBonus energyBonus;                                      // = 0, 25, 75
    bool vehicleTrails = true;                                      // = true   // not reflected: event races clear it
    bool isCompetition = false;                                     // = false
    bool fixedThirdPersonCamera = false;                            // = false
    TVec4<float> fixedThirdPersonFrom{0.0f, 60.0f, -60.0f, 0.0f};   // = 0, 60, -60, 0
    TVec4<float> fixedThirdPersonTo{0.0f, 0.0f, -61.0f, 0.0f};      // = 0, 0, -61, 0
    float fixedThirdPersonFov = 90.0f;                              // = 90
    rde::string forcedVehicle;                                      // = ""
    rde::string forcedVehicleSet;                                   // = ""
    rde::string forcedLoadout;                                      // = ""
    rde::string leaderboardName;         // = ""     // not reflected: the board of best laps
    rde::string physicsOverride;         // = ""     // not reflected: replaces every car's physics preset
    bool leaderboardWithoutSeason = false;  // = false  // not reflected: no season name on the board
    bool cheats = false;                 // = false
    bool collision = true;               // = true
    bool isCoop = false;                 // = false  // not reflected: every human on team 0, every AI on 1
    bool inGameTeamSelect = true;        // = true
    bool inGameVehicleSelect = true;     // = true
    bool isTutorial = false;             // = false  // not reflected: a lesson on the tutorial vehicle

    // The game type is the win condition: 0 (the main menu) has none.
    bool HasNoGameType() const { return winCondition == GameRules::MainMenu; }
};
static_assert(alignof(RaceRules) == 16);

// The whole-object writer of the replicated configuration records (these and
// the scene's): the framed image, members in the record's order, exactly as
// the generic walk writes it, which also reads it back.
void WriteConfigRecord(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);

}  // namespace tavik

// The enumerations' records hold their names only; scripts and the property
// grid read them. Tutorial stays unnamed.
tqREFLECT(tavik::GameRules, "enum tavik::GameRules::Type", tqENUMERATOR(MainMenu), tqENUMERATOR(TeamRace),
          tqENUMERATOR(FreeForAll), tqENUMERATOR(TimeTrial), tqENUMERATOR(FreeDrive), tqENUMERATOR(AllSectorsCaptured),
          tqENUMERATOR(TeamSectorsCaptured), ::tavik::bind::ScriptName("GameRules"));
tqREFLECT(tavik::TrackType::Type, "enum tavik::TrackType::Type", tqENUMERATOR(Flat), tqENUMERATOR(Tube),
          tqENUMERATOR(Mixed), tqENUMERATOR(Trick), tqENUMERATOR(Sprint), ::tavik::bind::ScriptName("TrackType"));
tqREFLECT(tavik::SectorUpgradeType, "enum tavik::SectorUpgradeType::Type", tqENUMERATOR(Gift), tqENUMERATOR(Steal),
          tqENUMERATOR(Give), tqENUMERATOR(Take), tqENUMERATOR(Pads), tqENUMERATOR(Loadout),
          ::tavik::bind::ScriptName("SectorUpgradeType"));
// No record: the cell members are plain 32-bit values to every reader.
tqTYPE_NAME(tavik::RRCellAccess, "enum tavik::RRCellCollection::CellCollection");
tqREFLECT(tavik::RRCellCollection, "struct tavik::RRCellCollection",
          tqFIELD(top, ::tavik::bind::DataFormatIntRange(0, 2, 32)),
          tqFIELD(bottom, ::tavik::bind::DataFormatIntRange(0, 2, 32)),
          tqFIELD(barrier, ::tavik::bind::DataFormatIntRange(0, 2, 32)), tqENUMERATOR(NoOne), tqENUMERATOR(Owner),
          tqENUMERATOR(AnyOne), ::tavik::bind::LuaExposedWithTable(),
          ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());
tqREFLECT(tavik::RRSectorInGameUpgrade, "struct tavik::RRSectorInGameUpgrade",
          tqFIELD(recaptureCountdown, ::tavik::bind::DataFormatIntRange(0, 3600, 32)),
          tqFIELD(captureCost, ::tavik::bind::DataFormatIntRange(0, 400, 32)), ::tavik::bind::LuaExposedWithTable(),
          ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());
tqREFLECT(tavik::RREnergyBonus, "struct tavik::RREnergyBonus",
          tqFIELD(raceStart, ::tavik::bind::DataFormatIntRange(0, 400, 32)),
          tqFIELD(checkpoint, ::tavik::bind::DataFormatIntRange(0, 400, 32)),
          tqFIELD(lap, ::tavik::bind::DataFormatIntRange(0, 400, 32)), ::tavik::bind::LuaExposedWithTable(),
          ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());
// The order scripts, replication and the property grid walk them.
#define tqRR_RAW(name) tqFIELD(name, ::tavik::bind::DataFormatRaw(32))
#define tqRR_BIT(name) tqFIELD(name, ::tavik::bind::DataFormatBit())
#define tqRR_RANGE(name, max) tqFIELD(name, ::tavik::bind::DataFormatIntRange(0, max, 32))
#define tqRR_NESTED(name) tqFIELD(name, ::tavik::bind::DataFormatSubObject())
#define tqRR_TEXT(name) tqFIELD(name, ::tavik::bind::DataFormatString())
tqREFLECT(tavik::RaceRules, "struct tavik::RaceRules", tqRR_RANGE(numRacers, 256), tqRR_RANGE(numLaps, 999),
          tqRR_RANGE(difficulty, 2), tqRR_RANGE(winCondition, 7), tqRR_RANGE(trackType, 4),
          tqRR_RANGE(timeLimit, 3600), tqRR_RANGE(finishCountdown, 3600), tqRR_RANGE(raceEndsDisplayTime, 3600),
          tqRR_RANGE(sectorCaptureRaceCountdown, 3600), tqRR_RANGE(vehicleTier, 3), tqRR_BIT(vehicleUpgradesAllowed),
          tqRR_BIT(sectorCaptureAllowed), tqRR_RANGE(sectorUpgradeType, 5), tqRR_RANGE(sectorEnergy, 1),
          tqRR_BIT(cellEnergy), tqRR_RAW(cellRegenRate), tqRR_RAW(cellOwnerDrainRate), tqRR_RAW(cellOpponentDrainRate),
          tqRR_RAW(cellFreeDrainRate), tqRR_BIT(overrideSectorRates), tqRR_RAW(ownerRates1), tqRR_RAW(ownerRates2),
          tqRR_RAW(ownerRates3), tqRR_RAW(oppositionRates1), tqRR_RAW(oppositionRates2), tqRR_RAW(oppositionRates3),
          tqRR_BIT(plasma), tqRR_RAW(plasmaRateStage0), tqRR_RAW(plasmaRateStage1), tqRR_RAW(plasmaRateStage2),
          tqRR_RAW(plasmaRateStage3), tqRR_NESTED(sectorStage0), tqRR_NESTED(sectorStage1), tqRR_NESTED(sectorStage2),
          tqRR_NESTED(sectorStage3), tqRR_NESTED(sectorInGameUpgrade), tqRR_NESTED(energyBonus),
          tqRR_TEXT(forcedLoadout), tqRR_TEXT(forcedVehicle), tqRR_TEXT(forcedVehicleSet), tqRR_BIT(isCompetition),
          tqRR_BIT(cheats), tqRR_BIT(collision), tqRR_BIT(inGameTeamSelect), tqRR_BIT(inGameVehicleSelect),
          tqRR_BIT(fixedThirdPersonCamera), tqRR_RAW(fixedThirdPersonFrom), tqRR_RAW(fixedThirdPersonTo),
          tqFIELD(fixedThirdPersonFov, ::tavik::bind::DataFormatFloatRange(10.0f, 180.0f)),
          ::tavik::bind::LuaExposedWithTable(), ::tavik::bind::SerializeCustom<&::tavik::WriteConfigRecord>());
#undef tqRR_RAW
#undef tqRR_BIT
#undef tqRR_RANGE
#undef tqRR_NESTED
#undef tqRR_TEXT

namespace tavik {
template <class T>
struct LuaRecord;
// Their texts and enumerations follow rules of their own (race_rules_lua.cpp);
// every unit that sees the records sees these, so none builds the generic one.
template <>
struct LuaRecord<RaceRules> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<RRCellCollection> {
    static const bind::TypeBinding& Get();
};
}  // namespace tavik
