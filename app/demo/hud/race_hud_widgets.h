#pragma once
// The race HUD's script-drawn instruments: flight read-out, controls,
// sector boxes with team statistics, and the time trial's leaderboard.
//
// Threads: as the other script widgets (lua_hud_widgets.h).
#include "hud/lua_hud_widgets.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class ControlIconTracker;
class ExpoCompetition;
class JoystickDatabase;
struct LeaderboardScore;
struct Mat4;
struct UpgradesComponentVisual;
struct UserInputs;
struct VehicleData;

namespace lua_hud_widgets {
constexpr const char* kFlightHud = "FlightHud";
constexpr const char* kControlsHud = "ControlsHud";
constexpr const char* kSectorBoxesHud = "SectorBoxesHud";
constexpr const char* kTeamStatsHud = "TeamStatsHud";
constexpr const char* kLeaderboardHud = "LeaderboardHud";
constexpr const char* kLayout = "Layout";
}  // namespace lua_hud_widgets

// Per player: the flight read-out of a vehicle in flight mode (attitude,
// altitude, heading, speed, the copter controller's motors, sticks and
// mode). It has no start flag of its own.
class FlightHud : public LuaHudWidget {
public:
    FlightHud(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, false) {}
    void UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                   const GameVisual& visual, s32 vehicle);
};

// The flight read-out's attitude of a world transform (rows right, up,
// forward, position): sines of pitch and roll against the horizontal,
// the up axis' height, and the heading in radians (atan2 of z over x).
struct FlightAttitude {
    float pitch = 0.0f;
    float roll = 0.0f;
    float upY = 0.0f;
    float heading = 0.0f;
};
FlightAttitude FlightAttitudeOf(const Mat4& transform);
// The copter mode's name; "?" for a value without one.
const char* CopterModeName(s32 mode);

// Per player: the control prompts. The script's icon tracker ("GetIconTracker")
// is taken with the prompts themselves.
class ControlsHud : public LuaHudWidget {
public:
    // The object's "GetIconTracker" gives the tracker (nil: none).
    ControlsHud(LuaState& lua, LuaTableReference& object);
    // The icons are refreshed when there is a joystick database, the
    // player has a controller and the inputs carry their configuration; a
    // widget without a tracker skips the refresh (reported).
    void Update(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                const GameVisual& visual, s32 vehicle, u32 playerSlot, const UserInputs& inputs,
                const JoystickDatabase* joysticks);
    // The loadout's five slot texts and icon names, as two arrays.
    void SetLoadout(LuaState& lua, ArrayView<const char* const> texts, ArrayView<const char* const> icons);

    // One upgrade slot as the panel shows it.
    struct Slot {
        s32 level = 0;
        float fill = 0.0f;
    };
    // Loadout slot s of vehicle (the upgrades row's entry when it has one;
    // energy unscaled).
    static Slot SlotOf(const VehicleData& vehicle, const UpgradesComponentVisual* upgrades, u32 s, float energy);

    // The script's: the widget only refreshes it.
    ControlIconTracker* m_iconTracker = nullptr;
};

// What both sector objects draw from, built afresh every frame: per sector,
// per team (slots 0..7) and per vehicle. The vehicle views point into the
// frame scope; a copy shares them. Scripts read the members by name.
struct SectorBoxesHudInputs {
    static constexpr u32 kSectors = 4;
    static constexpr u32 kTeams = 8;

    u32 NumTeams = 0;  // teams with at least one vehicle
    const char* BestTimesText[kSectors] = {};
    const char* DiffTimesText[kSectors] = {};
    s32 DiffColors[kSectors] = {};
    float BestTimes[kSectors] = {};  // 0 or less: none
    s32 Owners[kSectors] = {};       // -1: none
    u32 PlayersPerTeam[kTeams] = {};
    float EnergyHeld[kTeams] = {};
    float EnergySpent[kTeams] = {};
    float EnergyWasted[kTeams] = {};
    float PlasmaHeld[kTeams] = {};
    float PlasmaSpent[kTeams] = {};
    float PlasmaWasted[kTeams] = {};
    s32 UpgradeCount[kTeams] = {};
    s32 SectorCount[kTeams] = {};
    bool ShowFinish = false;  // the leader is on or past the last lap
    u32 NumVehicles = 0;
    ArrayView<bool> VehicleLocalPlayer;
    ArrayView<s32> VehiclePosition;
    ArrayView<s32> VehicleTeams;
    ArrayView<s32> VehicleSector;
    ArrayView<s32> VehicleRaceNumber;
    ArrayView<const char*> VehicleName;  // null: none
    ArrayView<float> VehicleLocation;
    ArrayView<float> VehicleFusionTime;  // -1 without fusion
    ArrayView<float> VehicleDistance;    // laps x lap length + into the lap

    // What a script reads of Member, for a queued call: a number as it is, a
    // list as a view of its elements.
    template <auto Member>
    auto Input() const {
        using M = std::remove_cvref_t<decltype(this->*Member)>;
        if constexpr (std::is_array_v<M>)
            return ArrayView<const std::remove_extent_t<M>>(this->*Member);
        else
            return this->*Member;
    }
};

// The frame's texts and views dropped from a copy handed to a script, so a
// copy kept past its "Draw" reads empty lists rather than a freed frame.
void ReleaseFrameViews(SectorBoxesHudInputs& in);

// Script entry of the inputs' accessor of Member: the record alone, answered
// with a number, a boolean or a new table (keys 1..n).
template <auto Member>
int LuaSectorBoxesInput(lua_State* L);

// The sector scripts' own tuning; the engine only names it.
struct SectorBoxesHudData {
    float animateInTime = 0.0f;
    float flashTime = 0.0f;
    float flashRate = 0.0f;
    float fusionIconAnimationTime = 0.0f;
    float fusionIconMinScale = 0.0f;
    float fusionIconMaxScale = 0.0f;
};
static_assert(sizeof(SectorBoxesHudData) == 24);


// Shared: the sectors' boxes and the teams' statistics, two objects fed the
// same record, every frame of the layout pass (also before the start).
class SectorBoxesHud2 {
public:
    SectorBoxesHud2(LuaState& lua, LuaTableReference& boxes, LuaTableReference& teamStats);
    ~SectorBoxesHud2();
    SectorBoxesHud2(const SectorBoxesHud2&) = delete;
    SectorBoxesHud2& operator=(const SectorBoxesHud2&) = delete;
    void UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                   const FrameTimeSample& time, const GameVisual& visual, u32 numLaps);
    // The frame's record; false when the frame lacks players, vehicles or
    // sectors. A vehicle without a checkpoint row gets zero entries.
    static bool BuildInputs(Scope& frameScope, const GameVisual& visual, u32 numLaps, SectorBoxesHudInputs& out);

    bool m_enabled = true;
    bool m_raceStarted = false;
    LuaTableReference m_boxesTable;
    LuaTableReference m_teamStatsTable;

private:
    LuaState* m_lua;
};

// Shared, time trials: the best times' table.
class LeaderboardHud2 : public LuaHudWidget {
public:
    LeaderboardHud2(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, false) {}
    // vehicle: the first viewport's.
    void UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                   const GameVisual& visual, s32 vehicle, ExpoCompetition* competition,
                   ArrayView<LeaderboardScore> entries);

    struct Entry {
        rde::string name;
        float time = 0.0f;  // seconds
    };
    // The player's best lap into a board ordered best first: moved up or
    // improved in place, added when new and timed, else left alone.
    static void MergeBest(rde::vector<Entry>& board, const char* name, float best);

    bool m_dirty = false;  // a stored board has come in; stays set
    rde::vector<Entry> m_entries;
};

}  // namespace tavik

#define tqSECTOR_INPUT_METHOD(m)                                                                           \
    ::tavik::bind::NativeLuaMethodItem<&Self::Input<&Self::m>, &tavik::LuaSectorBoxesInput<&Self::m>> { #m }
tqREFLECT(tavik::SectorBoxesHudInputs, "struct tavik::SectorBoxesHudInputs", tqSECTOR_INPUT_METHOD(NumTeams),
          tqSECTOR_INPUT_METHOD(BestTimesText), tqSECTOR_INPUT_METHOD(DiffTimesText), tqSECTOR_INPUT_METHOD(DiffColors),
          tqSECTOR_INPUT_METHOD(BestTimes), tqSECTOR_INPUT_METHOD(Owners), tqSECTOR_INPUT_METHOD(PlayersPerTeam),
          tqSECTOR_INPUT_METHOD(EnergyHeld), tqSECTOR_INPUT_METHOD(EnergySpent), tqSECTOR_INPUT_METHOD(EnergyWasted),
          tqSECTOR_INPUT_METHOD(PlasmaHeld), tqSECTOR_INPUT_METHOD(PlasmaSpent), tqSECTOR_INPUT_METHOD(PlasmaWasted),
          tqSECTOR_INPUT_METHOD(UpgradeCount), tqSECTOR_INPUT_METHOD(SectorCount), tqSECTOR_INPUT_METHOD(ShowFinish),
          tqSECTOR_INPUT_METHOD(NumVehicles), tqSECTOR_INPUT_METHOD(VehicleLocalPlayer),
          tqSECTOR_INPUT_METHOD(VehiclePosition), tqSECTOR_INPUT_METHOD(VehicleTeams),
          tqSECTOR_INPUT_METHOD(VehicleSector), tqSECTOR_INPUT_METHOD(VehicleRaceNumber),
          tqSECTOR_INPUT_METHOD(VehicleName), tqSECTOR_INPUT_METHOD(VehicleLocation),
          tqSECTOR_INPUT_METHOD(VehicleFusionTime), tqSECTOR_INPUT_METHOD(VehicleDistance),
          bind::LuaExposedWithTable());
#undef tqSECTOR_INPUT_METHOD
tqREFLECT(tavik::SectorBoxesHudData, "struct tavik::SectorBoxesHudData", tqFIELD(animateInTime), tqFIELD(flashTime),
          tqFIELD(flashRate), tqFIELD(fusionIconAnimationTime), tqFIELD(fusionIconMinScale),
          tqFIELD(fusionIconMaxScale), bind::LuaExposedWithTable());
