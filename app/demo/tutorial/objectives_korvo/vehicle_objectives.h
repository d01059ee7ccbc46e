#pragma once
// Objectives that set up the player's car or the race and pass at once
// (start the race, speed, energy, plasma, upgrades, a respawn), and those
// that wait for time or race progress, with the wrong-way watcher.
#include "tutorial/objectives_korvo/objective_support.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/bind.h"

namespace tavik {

class StartRaceObjective final : public TutorialObjective, NonCopyable {
public:
    const char* GetTypeName() override { return "StartRace"; }
    tqOBJECTIVE_CHECK;
};

// Counts down only while current; a spent timeout passes at once.
class TimeoutObjective final : public TutorialObjective, NonCopyable {
public:
    explicit TimeoutObjective(float seconds) : m_remaining(seconds) {}
    const char* GetTypeName() override { return "Timeout"; }
    tqOBJECTIVE_CHECK;

    float m_remaining;
};

class SetSpeedObjective final : public TutorialObjective, NonCopyable {
public:
    SetSpeedObjective(GameVehicleId vehicle, float kmh) : m_speed(kmh * kObjectiveKmhToMs), m_vehicle(vehicle) {}
    const char* GetTypeName() override { return "SetSpeed"; }
    tqOBJECTIVE_CHECK;

    float m_speed;  // m/s
    GameVehicleId m_vehicle;
};

class FillEnergyObjective final : public TutorialObjective, NonCopyable {
public:
    explicit FillEnergyObjective(GameVehicleId vehicle) : m_vehicle(vehicle) {}
    const char* GetTypeName() override { return "FillEnergy"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
};

class FillPlasmaObjective final : public TutorialObjective, NonCopyable {
public:
    explicit FillPlasmaObjective(GameVehicleId vehicle) : m_vehicle(vehicle) {}
    const char* GetTypeName() override { return "FillPlasma"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
};

// Every slot but track abilities to the top level, applied to its row.
class FillUpgradesObjective final : public TutorialObjective, NonCopyable {
public:
    explicit FillUpgradesObjective(GameVehicleId vehicle) : m_vehicle(vehicle) {}
    const char* GetTypeName() override { return "FillUpgrades"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
};

// Sector and subsector counted from 1.
class StartSectorObjective final : public TutorialObjective, NonCopyable {
public:
    StartSectorObjective(GameVehicleId vehicle, u32 checkpoints, u32 sector, u32 subsector)
        : m_checkpoints(checkpoints), m_sector(sector), m_subsector(subsector), m_vehicle(vehicle) {}
    const char* GetTypeName() override { return "StartSector"; }
    tqOBJECTIVE_CHECK;

    u32 m_checkpoints;
    u32 m_sector;
    u32 m_subsector;
    GameVehicleId m_vehicle;
};

// Passes at checkpoints + 1 results, or when the time limit runs out.
class FinishLapObjective final : public TutorialObjective, NonCopyable {
public:
    FinishLapObjective(GameVehicleId vehicle, u32 checkpoints, float timeLimit)
        : m_checkpoints(checkpoints), m_remaining(timeLimit), m_vehicle(vehicle) {}
    const char* GetTypeName() override { return "FinishLap"; }
    tqOBJECTIVE_CHECK;

    u32 m_checkpoints;
    float m_remaining;
    GameVehicleId m_vehicle;
};

// Shows its popup while the car is in trouble (wrong way, or airborne just
// after a collision) for longer than the delay, hides it when the trouble
// ends, and passes when the car finishes.
class WrongWayObjective final : public TutorialObjective, NonCopyable {
public:
    WrongWayObjective(GameVehicleId vehicle, float collisionWindow, float delay, ArrayView<const PopupLine> lines);
    // A script's lines, which live only during the call.
    WrongWayObjective(GameVehicleId vehicle, float collisionWindow, float delay, const ArrayData<PopupLine>& lines)
        : WrongWayObjective(vehicle, collisionWindow, delay, lines.View()) {}
    const char* GetTypeName() override { return "WrongWay"; }
    tqOBJECTIVE_CHECK;
    void Abort(GameplayData& gameplay) override;

    bool IsInTrouble(const TutorialModule& module, const GameplayData& gameplay, float dt) const;

    GameVehicleId m_vehicle;
    ArrayData<rde::string> m_texts;  // the lines' own, before them
    ArrayData<PopupLine> m_lines;
    float m_collisionWindow;
    float m_delay;
    s32 m_state = 0;
    float m_timer = 0.0f;
    u32 m_nextLine = 0;
    s32 m_popupId = -1;
};

// Back to the respawn point of the last zone passed, at speed.
class ResetVehicleObjective final : public TutorialObjective, NonCopyable {
public:
    ResetVehicleObjective(GameVehicleId vehicle, float kmh) : m_vehicle(vehicle), m_speed(kmh * kObjectiveKmhToMs) {}
    const char* GetTypeName() override { return "ResetVehicle"; }
    tqOBJECTIVE_CHECK;

    GameVehicleId m_vehicle;
    float m_speed;  // m/s
};

}  // namespace tavik

tqTYPE_NAME(tavik::StartRaceObjective, "class tavik::StartRaceObjective");
tqBASE_TYPE_LIST(tavik::StartRaceObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::TimeoutObjective, "class tavik::TimeoutObjective");
tqBASE_TYPE_LIST(tavik::TimeoutObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::SetSpeedObjective, "class tavik::SetSpeedObjective");
tqBASE_TYPE_LIST(tavik::SetSpeedObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::FillEnergyObjective, "class tavik::FillEnergyObjective");
tqBASE_TYPE_LIST(tavik::FillEnergyObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::FillPlasmaObjective, "class tavik::FillPlasmaObjective");
tqBASE_TYPE_LIST(tavik::FillPlasmaObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::FillUpgradesObjective, "class tavik::FillUpgradesObjective");
tqBASE_TYPE_LIST(tavik::FillUpgradesObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::StartSectorObjective, "class tavik::StartSectorObjective");
tqBASE_TYPE_LIST(tavik::StartSectorObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::FinishLapObjective, "class tavik::FinishLapObjective");
tqBASE_TYPE_LIST(tavik::FinishLapObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::WrongWayObjective, "class tavik::WrongWayObjective");
tqBASE_TYPE_LIST(tavik::WrongWayObjective, tavik::TutorialObjective);
tqTYPE_NAME(tavik::ResetVehicleObjective, "class tavik::ResetVehicleObjective");
tqBASE_TYPE_LIST(tavik::ResetVehicleObjective, tavik::TutorialObjective);

// The one objective built without arguments: its entry "Nil" holds the
// default construction's script functions.
tqREFLECT_NAMED(tavik::StartRaceObjective, (::tavik::bind::ConstructorItem<Self>{"Nil"}), bind::RefuseCopy(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::TimeoutObjective, tqCONSTRUCTOR(float), bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::SetSpeedObjective, tqCONSTRUCTOR(GameVehicleId, float), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::FillEnergyObjective, tqCONSTRUCTOR(GameVehicleId), bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::FillPlasmaObjective, tqCONSTRUCTOR(GameVehicleId), bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::FillUpgradesObjective, tqCONSTRUCTOR(GameVehicleId), bind::NotConstructible(),
                bind::LuaExposed());
tqREFLECT_NAMED(tavik::StartSectorObjective,
                (::tavik::bind::ConstructorItem<Self, GameVehicleId, u32, u32, u32>{"GameVehicleId, uint, uint, uint"}),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::FinishLapObjective,
                (::tavik::bind::ConstructorItem<Self, GameVehicleId, u32, float>{"GameVehicleId, uint, float"}),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::WrongWayObjective, tqCONSTRUCTOR(GameVehicleId, float, float, ArrayData<PopupLine>),
                bind::NotConstructible(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::ResetVehicleObjective, tqCONSTRUCTOR(GameVehicleId, float), bind::NotConstructible(),
                bind::LuaExposed());
