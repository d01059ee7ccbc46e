/*
 * Turns the frame's GameVisual into arguments for the Lua HUD scripts: flight attitude, ability
 * slots, sector and team totals, and the leaderboard. An update method returns early when its
 * widget is disabled or the data it needs is missing; otherwise it gathers plain values and hands
 * them to Draw of its script table through a protected call. The vehicle index is the shared key
 * into vehicles, checkpoints, energies and plasmas, whose sizes may differ, so it is checked
 * against them. Texts and lists live in short-lived scopes, so Lua receives copies or a box that
 * is emptied after the call.
 */
#include "hud/race_hud_widgets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/user_input_config.h"
#include "gameplay/vehicle_data.h"
#include "config/race_rules.h"
#include "online/expo_competition.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/log.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/profile.h"
#include "tavik/core/string.h"
#include "tavik/input/control_icon_tracker.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/ui/gui_lua_types.h"
#include "ui/race_time.h"
#include "vehicle/copter.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {

constexpr size_t kRaceHudTimeText = 32;
// Sizes both the ability slots shown by the controls and the upgrade rows that SlotOf searches.
constexpr u32 kUpgradeSlots = 4;
// The most rows the leaderboard draws, and the number it asks a competition for. The stored board
// may be longer.
constexpr u32 kBoardRows = 5;

// A finish time of exactly 0.0 stands for a race that has not ended yet.
bool RaceHudRunning(const GameVisual& visual) { return visual.raceStarted && visual.raceFinishTime == 0.0; }

// Formats into a stack buffer, then copies the text into the scope, because the buffer is gone on
// return. The result lives as long as the scope.
const char* RaceHudTimeText(Scope& scope, float t) {
    char text[kRaceHudTimeText];
    FormatRaceTime(text, sizeof(text), t);
    return ScopePrintf(scope, "%s", text);
}

// The board's gap to the first row, always signed "+".
const char* BoardGapText(Scope& scope, float gap) {
    // The sign is dropped before the split, so gaps of 1.5 and -1.5 both read "+'01:50". Minutes
    // appear only when there are some: 65.5 gives "+1'05:50". A gap the split refuses becomes the
    // no-time text.
    SectorTimeSplit split;
    if (!SplitSectorTime(std::fabs(gap), split)) return kNoRaceTime;
    if (split.minutes > 0) return ScopePrintf(scope, "+%d'%.2d:%.2d", split.minutes, split.seconds, split.hundredths);
    return ScopePrintf(scope, "+'%.2d:%.2d", split.seconds, split.hundredths);
}

// Linear search, first match wins. The pointer goes into the player visual's own string, so it
// must not outlive that visual. Null when no player has the vehicle, which callers pass on to Lua
// as a missing key.
const char* NameOfVehicle(const PlayerVisual& players, u32 vehicle) {
    for (const PlayerVisual::Name& n : players.names)
        if (n.vehicleIndex == s32(vehicle)) return n.name.c_str();
    return nullptr;
}

// The upgrade components are not ordered by vehicle, so the row is found by the index inside its
// handle. Null without an upgrades handle, without upgrade data or without a matching row.
const UpgradesComponentVisual* UpgradesOf(const GameVisual& visual, const VehicleData& vehicle, u32 index) {
    if (!vehicle.upgrades.IsValid() || !visual.upgrades) return nullptr;
    for (const UpgradesComponentVisual& c : visual.upgrades->components)
        if (c.vehicle.IsValid() && c.vehicle.Index() == index) return &c;
    return nullptr;
}

// The handle only tells whether the vehicle has energy at all; the value itself is read from the
// row of the vehicle's index. A missing handle or a row beyond the list counts as 0.
float HeldEnergy(const GameVisual& visual, const VehicleData& vehicle, u32 index) {
    return vehicle.energy.IsValid() && index < visual.energies.Size() ? visual.energies[index].held : 0.0f;
}

float HeldPlasma(const GameVisual& visual, const VehicleData& vehicle, u32 index) {
    return vehicle.plasma.IsValid() && index < visual.plasmas.Size() ? visual.plasmas[index].held : 0.0f;
}

// A view's values as a Lua array (keys 1..n; a null text leaves its key out).
template <class T>
struct LuaArrayArg {
    // Borrowed, not owned: the values must stay alive until the call has pushed its arguments.
    const T* values;
    u32 count;
};

template <class T>
void PushRaceHudValue(lua_State* L, const T& v) {
    // The order of the branches matters: bool is an integral type too, so it is tested before the
    // integers. Pushed as an integer, false would become 0, which Lua treats as true. A null text
    // is pushed as nil.
    if constexpr (std::is_same_v<T, const char*>)
        lua_pushstring(L, v);
    else if constexpr (std::is_same_v<T, bool>)
        lua_pushboolean(L, v);
    else if constexpr (std::is_integral_v<T>)
        lua_pushinteger(L, lua_Integer(v));
    else
        lua_pushnumber(L, lua_Number(v));
}

template <class T>
void PushRaceHudArray(lua_State* L, const T* values, u32 count) {
    // The table is presized to count. lua_rawseti pops the value it stores, so the table is back
    // on top after each round, and C index 0 lands on Lua key 1.
    lua_createtable(L, int(count), 0);
    for (u32 i = 0; i < count; ++i) {
        PushRaceHudValue(L, values[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
}

// Found by argument-dependent lookup from the protected call's argument push.
template <class T>
void PushArg(lua_State* L, const LuaArrayArg<T>& arg) {
    PushRaceHudArray(L, arg.values, arg.count);
}

// The inputs as a box of their own, held by a registry reference until the
// call is over: then the HUD drops the frame's texts and views from it, so a
// box the script kept reads empty lists rather than a freed frame. A retry
// pushes again, and the box of the attempt before is let go first.
struct HandedSectorInputs {
    SectorBoxesHudInputs* box = nullptr;
    int ref = LUA_NOREF;
    void Let(lua_State* L) {
        // The order is essential: the registry reference keeps the collector from freeing the box,
        // so the box is emptied while it is still held and let go afterwards. With nothing held,
        // box is null and luaL_unref ignores LUA_NOREF, so a repeated call does nothing.
        if (box) ReleaseFrameViews(*box);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        box = nullptr;
        ref = LUA_NOREF;
    }
};
struct BoxedSectorInputs {
    const SectorBoxesHudInputs* inputs;
    HandedSectorInputs* handed;
};
void PushArg(lua_State* L, const BoxedSectorInputs& arg) {
    arg.handed->Let(L);
    // The box gets its own copy of the inputs, so emptying it later leaves the original whole for
    // the next script table.
    arg.handed->box = new (LuaNewBox<SectorBoxesHudInputs>(L)) SectorBoxesHudInputs(*arg.inputs);
    // luaL_ref pops what it stores. The duplicate goes to the registry and the first one stays on
    // the stack as the call's argument.
    lua_pushvalue(L, -1);
    arg.handed->ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

template <class T>
void PushInputsMember(lua_State* L, const T& v) {
    PushRaceHudValue(L, v);
}
// Overload for the fixed arrays inside the inputs; being more specialised, it wins over the scalar
// version above. All N entries are pushed, used or not.
template <class T, size_t N>
void PushInputsMember(lua_State* L, const T (&values)[N]) {
    PushRaceHudArray(L, values, u32(N));
}
template <class T>
void PushInputsMember(lua_State* L, const ArrayView<T>& view) {
    lua_createtable(L, int(view.Size()), 0);
    for (u32 i = 0; i < view.Size(); ++i) {
        PushRaceHudValue(L, view[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
}

}  // namespace

// Clears just the members that can point into the frame's memory. Numbers and fixed number arrays
// are held by value and stay readable. A new text or view member of the inputs must be cleared
// here too, or a box kept by a script would point at freed memory.
void ReleaseFrameViews(SectorBoxesHudInputs& in) {
    for (const char*& t : in.BestTimesText) t = nullptr;
    for (const char*& t : in.DiffTimesText) t = nullptr;
    in.VehicleLocalPlayer = {};
    in.VehiclePosition = {};
    in.VehicleTeams = {};
    in.VehicleSector = {};
    in.VehicleRaceNumber = {};
    in.VehicleName = {};
    in.VehicleLocation = {};
    in.VehicleFusionTime = {};
    in.VehicleDistance = {};
}

// One getter body for all input members, picked by the member pointer at compile time. An array or
// view member is built as a new Lua table on each read, so a script that loops over one should
// read it once, and changes to the table do not reach the inputs.
template <auto Member>
int LuaSectorBoxesInput(lua_State* L) {
    LuaCheckArgCount(L, 1, "tavik::LuaCallWrapper");
    const SectorBoxesHudInputs* in = FetchLuaStrictSelf<SectorBoxesHudInputs>(L);
    PushInputsMember(L, in->*Member);
    return 1;
}

// The template's body exists only in this source file, so each member's getter is instantiated
// explicitly for use from other ones. A member added to the inputs needs its entry in this list
// before its getter can be linked there.
#define tqSECTOR_INPUT(m) template int LuaSectorBoxesInput<&SectorBoxesHudInputs::m>(lua_State*);
tqSECTOR_INPUT(NumTeams) tqSECTOR_INPUT(BestTimesText) tqSECTOR_INPUT(DiffTimesText) tqSECTOR_INPUT(DiffColors)
tqSECTOR_INPUT(BestTimes) tqSECTOR_INPUT(Owners) tqSECTOR_INPUT(PlayersPerTeam) tqSECTOR_INPUT(EnergyHeld)
tqSECTOR_INPUT(EnergySpent) tqSECTOR_INPUT(EnergyWasted) tqSECTOR_INPUT(PlasmaHeld) tqSECTOR_INPUT(PlasmaSpent)
tqSECTOR_INPUT(PlasmaWasted) tqSECTOR_INPUT(UpgradeCount) tqSECTOR_INPUT(SectorCount) tqSECTOR_INPUT(ShowFinish)
tqSECTOR_INPUT(NumVehicles) tqSECTOR_INPUT(VehicleLocalPlayer) tqSECTOR_INPUT(VehiclePosition)
tqSECTOR_INPUT(VehicleTeams) tqSECTOR_INPUT(VehicleSector) tqSECTOR_INPUT(VehicleRaceNumber)
tqSECTOR_INPUT(VehicleName) tqSECTOR_INPUT(VehicleLocation) tqSECTOR_INPUT(VehicleFusionTime)
tqSECTOR_INPUT(VehicleDistance)
#undef tqSECTOR_INPUT

// ---- Flight ------------------------------------------------------------------

namespace {
// The horizontal part of a direction, normalised; straight up or down: (0, y, 0).
TVec4<float> Horizontal(const TVec4<float>& d) {
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    // Avoids a division by zero. Keeping y makes FlightAttitudeOf cancel the matching term: with a
    // unit forward pointing straight up, roll becomes right.y - right.y * 1 = 0.
    if (length == 0.0f) return {0.0f, d.y, 0.0f, 0.0f};
    return {d.x / length, 0.0f, d.z / length, 0.0f};
}
float Dot3(const TVec4<float>& a, const TVec4<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

// Takes the matrix rows as right, up and forward axes. For unit axes pitch and roll are sines, not
// angles: a nose raised by 30 degrees with level wings gives a pitch of 0.5. Heading is in
// radians, 0 along +x and pi/2 along +z. upY turns negative when the vehicle is upside down.
FlightAttitude FlightAttitudeOf(const Mat4& transform) {
    const TVec4<float>& right = transform.rows[0];
    const TVec4<float>& up = transform.rows[1];
    const TVec4<float>& forward = transform.rows[2];
    const TVec4<float> nF = Horizontal(forward), nR = Horizontal(right);
    FlightAttitude a;
    a.pitch = forward.y - Dot3(forward, nR) * nR.y;
    a.roll = right.y - Dot3(right, nF) * nF.y;
    a.upY = up.y;
    a.heading = std::atan2(nF.z, nF.x);
    return a;
}

const char* CopterModeName(s32 mode) {
    // The position in the list is the mode's number, so 2 gives "Horizon"; a new mode must go at
    // its own index. Negative modes are refused before the unsigned cast, and modes past the end
    // give "?".
    static constexpr const char* kNames[] = {"None", "Rate", "Horizon", "Angle", "Position"};
    return mode >= 0 && u32(mode) < sizeof(kNames) / sizeof(kNames[0]) ? kNames[mode] : "?";
}

void FlightHud::UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                          const FrameTimeSample& time, const GameVisual& visual, s32 vehicle) {
    tqPROFILE_ZONE("FlightHud_UpdateGui");
    (void)layout;
    if (!m_enabled) return;
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    if (!visual.checkpoints.Size() || !visual.players || !vehicles || !visual.sectorData) return;
    // The sign is tested first, since a negative index would become a huge one in the unsigned
    // comparisons.
    if (vehicle < 0 || u32(vehicle) >= visual.checkpoints.Size() || u32(vehicle) >= vehicles->vehicles.Size()) return;
    const u32 k = u32(vehicle);
    const VehicleData& d = vehicles->vehicles[k];
    if (!d.isAirmode) return;

    const FlightAttitude attitude = FlightAttitudeOf(d.bodyTransform);
    const TVec4<float>& v = d.linearVelocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The world velocity seen from the vehicle's own axes. With w = 0 it is treated as a
    // direction, so the translation in the matrix has no effect on it.
    const TVec4<float> local = TransformVec4(InverseMat4(d.bodyTransform), TVec4<float>{v.x, v.y, v.z, 0.0f});

    // Defaults for a vehicle without a copter record: zeros and an empty mode name. Draw then
    // still gets the same number of arguments in the same places.
    std::array<float, 4> motors{}, sticks{};
    const char* modeName = "";
    // The controller's records cover the first vehicle slots only.
    if (const CopterState* copter = FindCopterState(GameVehicleId::FromIndex(k))) {
        for (u32 i = 0; i < 4; ++i) motors[i] = copter->motorOutputs[i];
        sticks = {copter->inputY, copter->inputT, copter->inputR, copter->inputP};
        modeName = CopterModeName(copter->mode);
    }
    // Handed to the flight script in percent: held energy of 0.42 arrives as 42. The controls
    // widget passes the same value unscaled.
    const float energy = 100.0f * HeldEnergy(visual, d, k);
    const float plasma = 100.0f * HeldPlasma(visual, d, k);
    // The arguments are positional, so their order here must match the script's Draw. Row 3 of the
    // body transform is the position; its y is the height.
    LuaPCall16(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, time.dt, d.bodyTransform.rows[3].y,
               attitude.pitch, attitude.roll, attitude.upY, attitude.heading, speed, motors, sticks, local.y, local.x,
               modeName, energy, plasma);
}

// ---- Controls ----------------------------------------------------------------

ControlsHud::ControlsHud(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, false) {
    if (m_table.Empty() || !lua.L) return;
    // The script is asked once, at construction, for its icon tracker; null is the fallback
    // result. Only the pointer is kept, so the script's object has to outlive its use in Update.
    m_iconTracker = LuaPCallResult<1>(
        lua, LuaTableKey(&m_table, "GetIconTracker"), 1, static_cast<ControlIconTracker*>(nullptr),
        [](lua_State* L, int index, ControlIconTracker*& out, LuaErrorSink sink) {
            out = FetchLuaUserdataPointer<ControlIconTracker>(L, index, lua_type(L, index), sink);
        },
        m_table);
}

ControlsHud::Slot ControlsHud::SlotOf(const VehicleData& vehicle, const UpgradesComponentVisual* upgrades, u32 s,
                                      float energy) {
    Slot out;
    // Without an upgrades row, or for a slot beyond the vehicle's abilities, the slot keeps its
    // default values.
    if (!upgrades || s >= VehicleData::kNumAbilities) return out;
    const s32 type = s32(vehicle.abilityType[s]);
    constexpr s32 kFirstVehicleUpgrade = 5, kLastVehicleUpgrade = 8, kTrackAbility = 9;
    constexpr u32 kMaxLevel = 3;
    // These types are matched with the vehicle's upgrade rows by type, not by slot position. Level
    // 2 with progress 0.4 shows level 2 and fill 0.4; at the top level there is nothing left to
    // progress to, so the fill is 0.
    if (type >= kFirstVehicleUpgrade && type <= kLastVehicleUpgrade) {
        for (u32 k = 0; k < kUpgradeSlots; ++k) {
            if (upgrades->types[k] != type) continue;
            out.level = s32(upgrades->levels[k]);
            out.fill = upgrades->levels[k] == kMaxLevel ? 0.0f : upgrades->progress[k];
            break;
        }
    } else if (type == kTrackAbility) {
        // The share of the cost the held energy covers, on a scale where held 1.0 is worth 100.
        // Held 0.3 against a cost of 60 gives 0.5; with a readiness of 0.8 the fill is 0.4.
        const float x = energy * 100.0f / vehicle.abilityEnergyCost[s];
        // A cost of 0 makes x infinite or NaN: full, or (0/0) empty.
        const float clamped = x < 0.0f || std::isnan(x) ? 0.0f : std::min(x, 1.0f);
        out.fill = clamped * vehicle.abilityReadiness[s];
    }
    return out;
}

void ControlsHud::Update(LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                         const FrameTimeSample& time, const GameVisual& visual, s32 vehicle, u32 playerSlot,
                         const UserInputs& inputs, const JoystickDatabase* joysticks) {
    tqPROFILE_ZONE("ControlsHud_Update");
    // The cast also refuses a slot number that was -1 before it became unsigned.
    if (!m_enabled || vehicle < 0 || s32(playerSlot) < 0) return;
    const PlayerVisual* players = visual.players.Get();
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    if (!players || !vehicles || u32(vehicle) >= vehicles->vehicles.Size()) return;
    const u32 k = u32(vehicle);
    const VehicleData& d = vehicles->vehicles[k];

    // Maps the player slot to its input device; -1, for a slot outside the list, skips the icon
    // update below but not the drawing.
    const s32 controller = playerSlot < players->inputIndices.Size() ? players->inputIndices[playerSlot] : -1;
    if (joysticks && controller >= 0 && inputs.config) {
        if (tqVerifyMsg(m_iconTracker, "m_iconTracker")) {
            const u32 flags = playerSlot < players->inputWords.Size() ? players->inputWords[playerSlot] : 0;
            // The configuration's database is the one the HUD was handed.
            m_iconTracker->Update(*inputs.config, inputs.config->Database(), u32(controller), flags);
        }
    }

    const float energy = HeldEnergy(visual, d, k);
    const float plasma = HeldPlasma(visual, d, k);
    std::array<s32, kUpgradeSlots> levels{};
    std::array<float, kUpgradeSlots> fills{};
    const UpgradesComponentVisual* upgrades = UpgradesOf(visual, d, k);
    for (u32 s = 0; s < kUpgradeSlots; ++s) {
        const Slot slot = SlotOf(d, upgrades, s, energy);
        levels[s] = slot.level;
        fills[s] = slot.fill;
    }
    LuaPCall12(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, m_raceStarted,
               d.isFusionOn, d.isBoosting, d.isDrsActive, energy, plasma, levels, fills);
    // Cleared only after Draw was called, so a start signalled during frames that return early is
    // still delivered with the next drawn one.
    m_raceStarted = false;
}

void ControlsHud::SetLoadout(LuaState& lua, ArrayView<const char* const> texts, ArrayView<const char* const> icons) {
    LuaTableReference result;
    LuaPCall3(result, lua, LuaTableKey(&m_table, "SetLoadout"), m_table,
              LuaArrayArg<const char*>{texts.Data(), texts.Size()}, LuaArrayArg<const char*>{icons.Data(), icons.Size()});
    // The script's result is not used, but its reference still has to be released, or it would
    // keep the returned table alive in Lua.
    if (!result.Empty() && lua.L) result.Release(lua.L);
}

// ---- Sector boxes --------------------------------------------------------------

SectorBoxesHud2::SectorBoxesHud2(LuaState& lua, LuaTableReference& boxes, LuaTableReference& teamStats)
    : m_lua(&lua) {
    // Takes over both table references. The destructor gives them back through m_lua, so the
    // LuaState object must outlive this widget.
    m_boxesTable.Consume(boxes);
    m_teamStatsTable.Consume(teamStats);
}

SectorBoxesHud2::~SectorBoxesHud2() {
    // Once the Lua state is closed there is nothing left to release the references from.
    if (!m_lua || !m_lua->L) return;
    if (!m_boxesTable.Empty()) m_boxesTable.Release(m_lua->L);
    if (!m_teamStatsTable.Empty()) m_teamStatsTable.Release(m_lua->L);
}

namespace {
// Value-initialises the elements, so entries BuildInputs skips read 0, false or null. No
// destructor runs for them, so T should be a trivial type. A count of 0 gives an empty view
// without allocating.
template <class T>
ArrayView<T> FrameArray(Scope& scope, u32 n) {
    T* data = n ? scope.Alloc<T>(n) : nullptr;
    for (u32 i = 0; i < n; ++i) new (data + i) T();
    return ArrayView<T>(data, n);
}
}  // namespace

bool SectorBoxesHud2::BuildInputs(Scope& frameScope, const GameVisual& visual, u32 numLaps,
                                  SectorBoxesHudInputs& in) {
    const PlayerVisual* players = visual.players.Get();
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    if (!players || !vehicles || !visual.sectorData) return false;
    const ArrayView<VehicleData>& all = vehicles->vehicles;
    // The per-vehicle lists cover only indices that have both a vehicle and a checkpoint row. With
    // 8 vehicles and 6 checkpoints they hold 6 entries.
    const u32 n = std::min(all.Size(), visual.checkpoints.Size());
    in = SectorBoxesHudInputs();
    in.NumVehicles = n;
    in.VehicleLocalPlayer = FrameArray<bool>(frameScope, n);
    in.VehiclePosition = FrameArray<s32>(frameScope, n);
    in.VehicleTeams = FrameArray<s32>(frameScope, n);
    in.VehicleSector = FrameArray<s32>(frameScope, n);
    in.VehicleRaceNumber = FrameArray<s32>(frameScope, n);
    in.VehicleName = FrameArray<const char*>(frameScope, n);
    in.VehicleLocation = FrameArray<float>(frameScope, n);
    in.VehicleFusionTime = FrameArray<float>(frameScope, n);
    in.VehicleDistance = FrameArray<float>(frameScope, n);

    // Team totals run over all vehicles, not just the first n. A team outside the fixed arrays is
    // skipped, which also keeps the indexing below in range.
    for (u32 i = 0; i < all.Size(); ++i) {
        const VehicleData& d = all[i];
        if (d.team < 0 || d.team >= s32(SectorBoxesHudInputs::kTeams)) continue;
        const u32 t = u32(d.team);
        in.PlayersPerTeam[t] += 1;
        if (d.energy.IsValid() && i < visual.energies.Size()) {
            const EnergyData& e = visual.energies[i];
            in.EnergyHeld[t] += e.held;
            in.EnergySpent[t] += e.spent;
            in.EnergyWasted[t] += e.wasted;
        }
        if (d.plasma.IsValid() && i < visual.plasmas.Size()) {
            const PlasmaData& p = visual.plasmas[i];
            in.PlasmaHeld[t] += p.held;
            in.PlasmaSpent[t] += p.spent;
            in.PlasmaWasted[t] += p.wasted;
        }
        if (const UpgradesComponentVisual* u = UpgradesOf(visual, d, i)) in.UpgradeCount[t] += s32(u->totalLevel);
    }
    // Counts the teams that have at least one vehicle: with 2, 0 and 1 vehicles NumTeams is 2.
    for (u32 t : in.PlayersPerTeam) in.NumTeams += t != 0;

    const SectorData& sectors = *visual.sectorData;
    for (u32 i = 0; i < SectorBoxesHudInputs::kSectors; ++i) {
        const float best = sectors.sectorTime[i];
        const s32 owner = sectors.ownerTeam[i];
        in.BestTimes[i] = best;
        in.Owners[i] = owner;
        // A sector nobody owns, or one with a team out of range, keeps its raw owner value but
        // counts for no team.
        if (owner >= 0 && owner < s32(SectorBoxesHudInputs::kTeams)) in.SectorCount[owner] += 1;
        in.BestTimesText[i] = best > 0.0f ? RaceHudTimeText(frameScope, best) : kNoRaceTime;
        in.DiffColors[i] = 0;
        in.DiffTimesText[i] = kNoSectorDifference;
    }

    for (u32 i = 0; i < n; ++i) {
        const VehicleData& d = all[i];
        in.VehicleTeams[i] = d.team;
        in.VehicleLocalPlayer[i] = d.viewport >= 0;
        // -1 tells a vehicle without active fusion apart from one whose fusion time is 0.
        in.VehicleFusionTime[i] = d.isFusionOn ? d.fusionTime : -1.0f;
        in.VehicleRaceNumber[i] = s32(d.raceNumber);
        // May be null, which leaves a hole in the Lua array; the script should count with
        // NumVehicles rather than with the length operator.
        in.VehicleName[i] = NameOfVehicle(*players, i);
        if (!d.checkpoint.IsValid()) {
            // Slots without a vehicle have none either; only a vehicle's is a fault.
            if (d.id.IsValid()) tqLogWarn("SectorBoxesHud2", "vehicle %u has no checkpoint row", i);
            continue;
        }
        const CheckpointData& c = visual.checkpoints[i];
        in.VehicleSector[i] = c.sector;
        in.VehicleLocation[i] = c.lastKnownSectorPos;
        in.VehiclePosition[i] = s32(c.racePosition);
        // Total distance, so vehicles on different laps compare directly: lap 2 on a track of 3000
        // with 450 covered gives 6450.
        in.VehicleDistance[i] = float(c.lap) * c.trackLength + c.trackDistance;
        // Set once the leader has reached the last lap: with numLaps 3, a first-placed vehicle on
        // lap 3 sets it and one on lap 2 does not.
        if (c.racePosition == 1 && c.lap >= s32(numLaps)) in.ShowFinish = true;
    }
    return true;
}

void SectorBoxesHud2::UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                                const FrameTimeSample& time, const GameVisual& visual, u32 numLaps) {
    tqPROFILE_ZONE("SectorBoxesHud2_Update");
    if (!m_enabled) return;
    SectorBoxesHudInputs inputs;
    if (!BuildInputs(frameScope, visual, numLaps, inputs)) return;
    const PlayerVisual* players = visual.players.Get();
    const s32 viewportCount = s32(players->viewports.Size());
    // Without race rules the mode falls back to the main menu's, which is not a sector game.
    const GameRules rules = visual.raceRules ? visual.raceRules->winCondition : GameRules::MainMenu;
    const bool isSectorGame = rules == GameRules::AllSectorsCaptured || rules == GameRules::TeamSectorsCaptured;
    // Lives outside the loop because the argument push writes the box into it and the loop empties
    // that box after the call.
    HandedSectorInputs handed;
    const BoxedSectorInputs boxed{&inputs, &handed};
    for (LuaTableReference* object : {&m_boxesTable, &m_teamStatsTable}) {
        LuaPCall8(lua, LuaTableKey(object, lua_hud_widgets::kDraw), *object, gui, layout, time.dt, m_raceStarted,
                  boxed, viewportCount, isSectorGame);
        // Done right after each call, while the frame's memory is still valid. Without it a box
        // kept by the script would point into the frame scope after that is freed.
        handed.Let(lua.L);
    }
    m_raceStarted = false;
}

// ---- Leaderboard ---------------------------------------------------------------

void LeaderboardHud2::MergeBest(rde::vector<Entry>& board, const char* name, float best) {
    // Expects the board in ascending order of time and keeps it so. mine is the first row with
    // this name, at the first row strictly slower than best, so a tie is placed behind the
    // existing row. A best of 0 or less finds no place and changes nothing.
    s32 mine = -1, at = -1;
    for (u32 i = 0; i < board.size(); ++i)
        if (board[i].name == name) {
            mine = s32(i);
            break;
        }
    if (best > 0.0f)
        for (u32 i = 0; i < board.size(); ++i)
            if (board[i].time > best) {
                at = s32(i);
                break;
            }
    if (mine >= 0) {
        // No earlier row is slower than best, so the improved time can be written in place without
        // breaking the order.
        if (mine == at) {
            board[u32(mine)].time = best;
        } else if (at >= 0 && at < mine) {
            // at lies before mine, so erasing first does not shift it. With rows 60, 62 and an own
            // 65, a best of 61 gives at 1 and mine 2, and the board becomes 60, 61, 62.
            board.erase(board.begin() + mine);
            board.insert(board.begin() + at, Entry{rde::string(name), best});
        }
        // Reached without a change when the own row is already as fast as best or faster, so
        // merging the same time every frame adds no duplicates.
        return;
    }
    if (at >= 0)
        board.insert(board.begin() + at, Entry{rde::string(name), best});
    else if (best > 0.0f)
        board.push_back(Entry{rde::string(name), best});
}

void LeaderboardHud2::UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                                const FrameTimeSample& time, const GameVisual& visual, s32 vehicle,
                                ExpoCompetition* competition, ArrayView<LeaderboardScore> entries) {
    tqPROFILE_ZONE("LeaderboardHud2_UpdateGui");
    if (!m_enabled) return;
    const PlayerVisual* players = visual.players.Get();
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    const ArrayView<CheckpointData>& checkpoints = visual.checkpoints;
    if (!checkpoints.Size() || !players || !vehicles || !visual.sectorData) return;
    const u32 numVehicles = vehicles->vehicles.Size();
    if (vehicle < 0 || u32(vehicle) >= checkpoints.Size() || u32(vehicle) >= numVehicles) return;
    // Nothing is drawn before the start, after the race's end, or once this vehicle has finished.
    if (!RaceHudRunning(visual) || checkpoints[u32(vehicle)].finished) return;

    if (competition) {
        // The board of the scene the competition entered, under the
        // service's lock; nothing while its request is pending, so the last
        // board stays.
        rde::vector<ExpoLeaderboardEntry> board;
        bool delivered = false;
        {
            // The lock covers just the fetch into the local board; the conversion below runs
            // without it.
            FutexLock lock(competition->m_lock);
            delivered = competition->_GetLeaderboard(board, nullptr, s32(kBoardRows));
        }
        if (delivered) {
            m_entries.clear();
            for (const ExpoLeaderboardEntry& e : board) m_entries.push_back(Entry{e.name, e.time});
            m_dirty = true;
        }
    } else if (entries.Size()) {
        m_entries.clear();
        for (u32 i = 0; i < entries.Size(); ++i)
            m_entries.push_back(Entry{rde::string(entries[i].name ? entries[i].name : ""), entries[i].score});
        // From here on the widget shows the stored board instead of the race order. Nothing in
        // this method resets the flag, so a frame without new entries keeps the last board.
        m_dirty = true;
    }

    // Holds the formatted texts until Draw has been called; it must stay in scope through that
    // call, since times only points into it.
    LocalScope<1024> scratch;
    Scope& texts = scratch.Get();
    std::array<s32, kBoardRows> teams{};
    std::array<const char*, kBoardRows> names{}, times{};
    u32 n = 0;
    if (m_dirty) {
        // Shows the driver's own best lap among the received times without waiting for a new
        // board.
        const char* myName = NameOfVehicle(*players, u32(vehicle));
        // A vehicle without a name is neither found nor added.
        if (myName) MergeBest(m_entries, myName, checkpoints[u32(vehicle)].bestLapTime);
        n = std::min(u32(m_entries.size()), kBoardRows);
        const float t0 = n ? m_entries[0].time : 0.0f;
        for (u32 r = 0; r < n; ++r) {
            names[r] = m_entries[r].name.c_str();
            // The first row shows its full time, the others their gap to it: 60.5 and 62 give a
            // time and "+'01:50".
            times[r] = r == 0 ? RaceHudTimeText(texts, t0) : BoardGapText(texts, m_entries[r].time - t0);
        }
    } else {
        // No board has arrived yet, so the rows follow the race order: row r shows the first
        // vehicle at position r + 1. A position nobody holds keeps the no-time text and a null
        // name.
        n = std::min(numVehicles, kBoardRows);
        float t0 = 0.0f;
        for (u32 r = 0; r < n; ++r) {
            times[r] = kNoRaceTime;
            for (u32 i = 0; i < numVehicles && i < checkpoints.Size(); ++i) {
                if (checkpoints[i].racePosition != r + 1) continue;
                // Keeps the team number within 0 to 7 even when it is negative: -1 becomes 7.
                teams[r] = vehicles->vehicles[i].team & 7;
                names[r] = NameOfVehicle(*players, i);
                const float best = checkpoints[i].bestLapTime;
                if (best > 0.0f) {
                    if (r == 0) t0 = best;
                    times[r] = r == 0 ? RaceHudTimeText(texts, best) : BoardGapText(texts, best - t0);
                }
                break;
            }
        }
    }
    // The row count is passed separately because null names leave holes in their array, so its Lua
    // length would not be reliable.
    LuaPCall9(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, m_raceStarted,
              s32(n), LuaArrayArg<s32>{teams.data(), n}, LuaArrayArg<const char*>{names.data(), n},
              LuaArrayArg<const char*>{times.data(), n});
    m_raceStarted = false;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::SectorBoxesHudInputs);
tqREGISTER_TYPE(tavik::SectorBoxesHudData);
