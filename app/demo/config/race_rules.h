#pragma once
// The rules of one race: laps, win condition, sector and cell energy, camera
// overrides, forced vehicles. Scripts read and change them by member name.
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

enum class GameRules : u32 {
    MainMenu = 0,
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

// Who may use a part of a sector's cells.
enum class RRCellAccess : u32 { NoOne = 0, Owner = 1, AnyOne = 2 };

struct RRCellCollection {
    // Scripts read the access values off the record's own type.
    static constexpr RRCellAccess NoOne = RRCellAccess::NoOne;
    static constexpr RRCellAccess Owner = RRCellAccess::Owner;
    static constexpr RRCellAccess AnyOne = RRCellAccess::AnyOne;

    RRCellAccess top = RRCellAccess::NoOne;
    RRCellAccess bottom = RRCellAccess::NoOne;
    RRCellAccess barrier = RRCellAccess::NoOne;
};

struct RRSectorInGameUpgrade {
    u32 recaptureCountdown = 0;
    u32 captureCost = 0;
};

struct RREnergyBonus {
    u32 raceStart = 0;
    u32 checkpoint = 25;
    u32 lap = 75;
};

struct alignas(16) RaceRules {
    u32 numLaps = 3;                                                // = 3
    u32 difficulty = 1;                                             // = 1
    u32 numRacers = 0;                                              // = 0
    GameRules winCondition = GameRules::MainMenu;                   // = MainMenu
    TrackType::Type trackType = TrackType::Type::Flat;              // = Flat
    u32 timeLimit = 0;                                              // = 0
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
    bool nonEventRace = true;                                       // = true   // not reflected: cleared for an event's race
    bool isCompetition = false;                                     // = false
    bool fixedThirdPersonCamera = false;                            // = false
    TVec4<float> fixedThirdPersonFrom{0.0f, 60.0f, -60.0f, 0.0f};   // = 0, 60, -60, 0
    TVec4<float> fixedThirdPersonTo{0.0f, 0.0f, -61.0f, 0.0f};      // = 0, 0, -61, 0
    float fixedThirdPersonFov = 90.0f;                              // = 90
    rde::string forcedVehicle;                                      // = ""
    rde::string forcedVehicleSet;                                   // = ""
    rde::string forcedLoadout;                                      // = ""
    rde::string forcedContent;        // = ""     // not reflected: the content a preset mode forces
    rde::string physicsOverride;      // = ""     // not reflected: replaces every car's physics preset
    rde::string trackName;            // = ""     // not reflected: the chosen track, the board of best laps
    bool isEvent = false;             // = false  // not reflected: no season name on the board
    bool cheats = false;              // = false
    bool collision = true;            // = true   // the start-up configuration turns it off
    bool isCoop = false;              // = false  // not reflected: every human on team 0, every AI on 1
    bool inGameTeamSelect = true;     // = true
    bool inGameVehicleSelect = true;  // = true
    bool isTutorial = false;          // = false  // not reflected: a lesson on the tutorial vehicle

    // The game type is the win condition: 0 (the main menu) has none.
    bool HasNoGameType() const { return winCondition == GameRules::MainMenu; }
};
static_assert(alignof(RaceRules) == 16);

}  // namespace tavik

// Scripts and developer tools reach the rules by these names; what the hub
// alone sets stays unreflected.
tqREFLECT(tavik::GameRules, "enum tavik::GameRules::Type", tqENUMERATOR(MainMenu), tqENUMERATOR(TeamRace),
          tqENUMERATOR(FreeForAll), tqENUMERATOR(TimeTrial), tqENUMERATOR(FreeDrive), tqENUMERATOR(AllSectorsCaptured),
          tqENUMERATOR(TeamSectorsCaptured), ::tavik::bind::ScriptName("GameRules"));
tqREFLECT(tavik::TrackType::Type, "enum tavik::TrackType::Type", tqENUMERATOR(Flat), tqENUMERATOR(Tube),
          tqENUMERATOR(Mixed), tqENUMERATOR(Trick), tqENUMERATOR(Sprint), ::tavik::bind::ScriptName("TrackType"));
tqREFLECT(tavik::SectorUpgradeType, "enum tavik::SectorUpgradeType", tqENUMERATOR(Gift), tqENUMERATOR(Steal),
          tqENUMERATOR(Give), tqENUMERATOR(Take), tqENUMERATOR(Pads), tqENUMERATOR(Loadout));
tqREFLECT(tavik::RRCellAccess, "enum tavik::RRCellAccess", tqENUMERATOR(NoOne), tqENUMERATOR(Owner),
          tqENUMERATOR(AnyOne));
tqREFLECT(tavik::RRCellCollection, "struct tavik::RRCellCollection", tqFIELD(top, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(bottom, ::tavik::bind::DataFormatRaw(32)), tqFIELD(barrier, ::tavik::bind::DataFormatRaw(32)), tqENUMERATOR(NoOne), tqENUMERATOR(Owner),
          tqENUMERATOR(AnyOne), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::RRSectorInGameUpgrade, "struct tavik::RRSectorInGameUpgrade",
          tqFIELD(recaptureCountdown, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(captureCost, ::tavik::bind::DataFormatRaw(32)), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::RREnergyBonus, "struct tavik::RREnergyBonus", tqFIELD(raceStart, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(checkpoint, ::tavik::bind::DataFormatRaw(32)), tqFIELD(lap, ::tavik::bind::DataFormatRaw(32)),
          ::tavik::bind::LuaExposedWithTable());
// Listed in the order scripts, replication and the property grid walk them.
tqREFLECT(
    tavik::RaceRules, "struct tavik::RaceRules", tqFIELD(numRacers, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(numLaps, ::tavik::bind::DataFormatRaw(32)), tqFIELD(difficulty, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(winCondition, ::tavik::bind::DataFormatRaw(32)), tqFIELD(trackType, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(timeLimit, ::tavik::bind::DataFormatRaw(32)), tqFIELD(finishCountdown, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(raceEndsDisplayTime, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(sectorCaptureRaceCountdown, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(vehicleTier, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(vehicleUpgradesAllowed, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(sectorCaptureAllowed, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(sectorUpgradeType, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(sectorEnergy, ::tavik::bind::DataFormatRaw(32)), tqFIELD(cellEnergy, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(cellRegenRate, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(cellOwnerDrainRate, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(cellOpponentDrainRate, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(cellFreeDrainRate, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(overrideSectorRates, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(ownerRates1, ::tavik::bind::DataFormatRaw(32)), tqFIELD(ownerRates2, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(ownerRates3, ::tavik::bind::DataFormatRaw(32)), tqFIELD(oppositionRates1, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(oppositionRates2, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(oppositionRates3, ::tavik::bind::DataFormatRaw(32)), tqFIELD(plasma, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(plasmaRateStage0, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(plasmaRateStage1, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(plasmaRateStage2, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(plasmaRateStage3, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(sectorStage0, ::tavik::bind::DataFormatSubObject()),
    tqFIELD(sectorStage1, ::tavik::bind::DataFormatSubObject()),
    tqFIELD(sectorStage2, ::tavik::bind::DataFormatSubObject()),
    tqFIELD(sectorStage3, ::tavik::bind::DataFormatSubObject()),
    tqFIELD(sectorInGameUpgrade, ::tavik::bind::DataFormatSubObject()),
    tqFIELD(energyBonus, ::tavik::bind::DataFormatSubObject()),
    tqFIELD(forcedLoadout, ::tavik::bind::DataFormatString()),
    tqFIELD(forcedVehicle, ::tavik::bind::DataFormatString()),
    tqFIELD(forcedVehicleSet, ::tavik::bind::DataFormatString()),
    tqFIELD(isCompetition, ::tavik::bind::DataFormatRaw(1)), tqFIELD(cheats, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(collision, ::tavik::bind::DataFormatRaw(1)), tqFIELD(inGameTeamSelect, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(inGameVehicleSelect, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(fixedThirdPersonCamera, ::tavik::bind::DataFormatRaw(1)),
    tqFIELD(fixedThirdPersonFrom, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(fixedThirdPersonTo, ::tavik::bind::DataFormatRaw(32)),
    tqFIELD(fixedThirdPersonFov, ::tavik::bind::DataFormatRaw(32)), ::tavik::bind::LuaExposedWithTable());

namespace tavik {
template <class T>
struct LuaRecord;
// Its texts follow rules of their own (race_rules_lua.cpp); every unit that
// sees the record sees this, so none builds the generic one.
template <>
struct LuaRecord<RaceRules> {
    static const bind::TypeBinding& Get();
};
}  // namespace tavik
