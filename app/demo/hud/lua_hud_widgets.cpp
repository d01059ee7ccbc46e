/*
 * Turns a frame's race state into texts, signs and flags and hands them to Lua objects that draw
 * the panels. NewLuaHudWidget makes such an object, a LuaHudWidget takes over its reference, and
 * UpdateGui then calls the object's draw method through m_table with the table itself as the first
 * argument. The early returns of UpdateGui come before the pointers and the vehicle index are
 * used, so a new use of frame data belongs below them. The arguments are positional: their order
 * is a contract with the scripts.
 */
#include "hud/lua_hud_widgets.h"

#include <array>

#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/profile.h"
#include "tavik/core/string.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/bindlua.h"
#include "tavik/ui/gui_lua_types.h"
#include "ui/race_time.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {

constexpr u32 kSectors = 4;
constexpr size_t kTimeTextSize = 32;

// The stack buffer dies on return, so the text is copied into scope and the result lives as long
// as that scope. Going through "%s" keeps the text itself from being read as a format.
const char* RaceTimeText(Scope& scope, float t) {
    char text[kTimeTextSize];
    FormatRaceTime(text, sizeof(text), t);
    return ScopePrintf(scope, "%s", text);
}

// The difference text in scope; its sign.
s32 DifferenceText(Scope& scope, float d, const char*& out) {
    char text[kTimeTextSize];
    const s32 sign = FormatRaceTimeDifference(text, sizeof(text), d);
    out = ScopePrintf(scope, "%s", text);
    return sign;
}

// Subtracts before narrowing to float, so the precision of the clock's own type is spent on the
// difference and not on two large times. The result is negative before the start time.
float RaceElapsed(const FrameTimeSample& time, const GameVisual& visual) {
    return float(time.time - visual.raceStartTime);
}

// A finish time of exactly 0.0 stands for a race that has not finished.
bool RaceRunning(const GameVisual& visual) { return visual.raceStarted && visual.raceFinishTime == 0.0; }

// The sum of the first count of four sector times.
float FirstSectors(const float (&times)[kSectors], s32 count) {
    // A count of zero or less gives 0 and a count above four stops at the fourth sector. Times of
    // 20, 21, 22 and 23 with a count of 2 give 41.
    float sum = 0.0f;
    for (s32 i = 0; i < count && i < s32(kSectors); ++i) sum += times[i];
    return sum;
}

}  // namespace

void NewLuaHudWidget(LuaTableReference& out, LuaState& lua, const char* table, Scope* scope,
                     gx::GpuDevice* device, GuiAssetScope* assets) {
    LuaPCall3(out, lua, internal::LuaGlobalNewKey{table}, scope, device, assets);
}

void NewLuaHudWidget(LuaTableReference& out, LuaState& lua, const char* table, gx::GpuDevice* device,
                     GuiAssetScope* assets) {
    LuaPCall2(out, lua, internal::LuaGlobalNewKey{table}, device, assets);
}

LuaHudWidget::LuaHudWidget(LuaState& lua, LuaTableReference& object, bool enabled, bool raceStarted)
    : m_enabled(enabled), m_raceStarted(raceStarted), m_lua(&lua) {
    m_table.Consume(object);
}

LuaHudWidget::~LuaHudWidget() {
    // Releasing the reference needs an open Lua state, so it is skipped once L is null. The
    // LuaState object itself is read here and must outlive the widget.
    if (!m_table.Empty() && m_lua && m_lua->L) m_table.Release(m_lua->L);
}

void SectorHud2::UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                           const FrameTimeSample& time, const GameVisual& visual, s32 vehicle) {
    tqPROFILE_ZONE("SectorHud2_UpdateGui");
    if (!m_enabled) return;
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    if (!visual.checkpoints.Size() || !visual.players || !vehicles || !visual.sectorData) return;
    // The same index must fit both the checkpoints and the vehicles, whose sizes are not assumed
    // to agree.
    if (vehicle < 0 || u32(vehicle) >= visual.checkpoints.Size() || u32(vehicle) >= vehicles->vehicles.Size()) return;
    const CheckpointData& own = visual.checkpoints[u32(vehicle)];
    // Leaving here before the start keeps m_raceStarted as it is, so a set flag waits for the
    // first frame that draws.
    if (!RaceRunning(visual) || own.finished) return;

    const SectorData& sectors = *visual.sectorData;
    std::array<const char*, kSectors> names{}, bestTexts{}, diffTexts{};
    std::array<s32, kSectors> signs{}, owners{};
    for (u32 i = 0; i < kSectors; ++i) {
        // The name is not copied: the pointer belongs to the sector data, which must stay
        // unchanged until the Lua call returns. Without sector capture the script gets null names.
        names[i] = m_sectorCapture ? sectors.ownerName[i].c_str() : nullptr;
        const float best = sectors.sectorTime[i];
        bestTexts[i] = best > 0.0f ? RaceTimeText(frameScope, best) : kNoRaceTime;
        char diff[kTimeTextSize];
        signs[i] = FormatSectorDifference(diff, sizeof(diff), best, own.latestSectorTimes[i], sectors.lastSectorTime[i]);
        diffTexts[i] = ScopePrintf(frameScope, "%s", diff);
        // Shifts the team index by one for the script: team 0 arrives as 1, and -1 as 0.
        owners[i] = sectors.ownerTeam[i] + 1;
    }
    LuaPCall11(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, m_raceStarted, names,
               bestTexts, diffTexts, signs, owners, m_sectorCapture);
    m_raceStarted = false;
}

void LapTimeHud2::UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                            const FrameTimeSample& time, const GameVisual& visual, s32 vehicle) {
    tqPROFILE_ZONE("LapTimeHud_UpdateGui");
    if (!m_enabled) return;
    const ArrayView<CheckpointData>& all = visual.checkpoints;
    if (!all.Size() || !visual.players || vehicle < 0 || u32(vehicle) >= all.Size()) return;
    const CheckpointData& own = all[u32(vehicle)];

    const char* currentText = RaceTimeText(frameScope, own.lapElapsed);
    const CheckpointData* fastest = nullptr;
    // Only times above 0 count as a lap. The strict comparison leaves a tie with the vehicle of
    // the lower index.
    for (u32 i = 0; i < all.Size(); ++i)
        if (all[i].bestLapTime > 0.0f && (!fastest || all[i].bestLapTime < fastest->bestLapTime)) fastest = &all[i];
    const char* bestText = own.bestLapTime >= 0.0f ? RaceTimeText(frameScope, own.bestLapTime) : kNoRaceTime;

    const char* diffText = kNoRaceTime;
    s32 sign = 0;
    // In the first sector of the first lap there is nothing to compare yet, so the placeholder
    // text and sign 0 stay.
    if (own.sector > 1 || own.lap > 1) {
        // Sectors count from 1, so s - 1 of them are complete: in sector 3 the sum covers the
        // first two. A sector below 1 is treated as 1.
        const s32 s = own.sector < 1 ? 1 : own.sector;
        const float ownSum = FirstSectors(own.latestSectorTimes, s - 1);
        if (!fastest) {
            // The quickest vehicle that has reached this sector.
            float reference = -1.0f;
            // A reference of -1 means none found yet. The vehicle itself takes part, so the leader
            // gets a difference of 0. With sums of 41.0 and 40.5, the slower one shows 0.5. In
            // sector 1 every sum is 0, no reference is found and the placeholder stays.
            for (u32 i = 0; i < all.Size(); ++i) {
                const float sum = FirstSectors(all[i].latestSectorTimes, s - 1);
                if (all[i].sector >= s && sum > 0.0f && (reference < 0.0f || sum < reference)) reference = sum;
            }
            if (reference > 0.0f) sign = DifferenceText(frameScope, ownSum - reference, diffText);
        } else if (s == 1) {
            // No sector of the new lap is complete here, so the lap just driven is compared as a
            // whole: 92.0 against a best of 90.5 gives 1.5.
            sign = DifferenceText(frameScope, own.previousLapTime - fastest->bestLapTime, diffText);
        } else {
            // Compares both laps at the same point of the track, using the sector times of the
            // fastest lap and not that vehicle's latest ones.
            sign = DifferenceText(frameScope, ownSum - FirstSectors(fastest->bestLapSectorTimes, s - 1), diffText);
        }
    }
    LuaPCall9(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, m_raceStarted,
              currentText, bestText, diffText, sign);
    m_raceStarted = false;
}

void RaceTimeHud2::UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                             const FrameTimeSample& time, const GameVisual& visual) {
    tqPROFILE_ZONE("RaceTimeHud_UpdateGui");
    if (!m_enabled) return;
    const float elapsed = RaceElapsed(time, visual);
    const bool hasTimeLimit = m_timeLimit > 0.0f;
    float shown = elapsed;
    // The countdown stops at 0: with a limit of 120 seconds, 50 elapsed show 70 and 130 elapsed
    // show 0.
    if (hasTimeLimit) shown = m_timeLimit - elapsed > 0.0f ? m_timeLimit - elapsed : 0.0f;
    LuaPCall7(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, m_raceStarted,
              RaceTimeText(frameScope, shown), hasTimeLimit);
    m_raceStarted = false;
}

void PlayerNameHud::UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                              const FrameTimeSample& time, const GameVisual& visual, s32 vehicle) {
    tqPROFILE_ZONE("RaceTimeHud_UpdateGui");
    if (!m_enabled) return;
    const PlayerVisual* players = visual.players.Get();
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    if (!players || !vehicles || vehicle < 0 || u32(vehicle) >= vehicles->vehicles.Size()) return;
    const PlayerVisual::Viewport* viewport = nullptr;
    for (const PlayerVisual::Viewport& v : players->viewports)
        if (v.vehicleIndex == vehicle) {
            viewport = &v;
            break;
        }
    if (!viewport) return;
    const char* name = nullptr;
    for (const PlayerVisual::Name& n : players->names)
        if (n.vehicleIndex == vehicle) {
            // Points into the player data without a copy, which is why this widget needs no frame
            // scope.
            name = n.name.c_str();
            break;
        }
    if (!name) return;
    const s32 team = vehicles->vehicles[u32(vehicle)].team;
    LuaPCall9(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, m_raceStarted,
              RaceElapsed(time, visual), name, team, viewport->viewportIndex);
    m_raceStarted = false;
}

}  // namespace tavik
