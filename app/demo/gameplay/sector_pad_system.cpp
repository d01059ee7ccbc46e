/*
 * Turns pad triggers into energy changes, one vehicle row at a time. InitializeScene must supply
 * the track before PostTick can pay, and ReloadLua refills the amounts whenever the script
 * changes. PostTick maps a row's physics triggers to a pad, uses the checkpoint lap to allow that
 * pad once per lap, then picks the amount from the sector's bought slot and the owner's team. It
 * applies nothing itself: the results live in the caller's scope.
 */
#include "gameplay/sector_pad_system.h"

#include <algorithm>

#include "gameplay/checkpoint_system.h"
#include "gameplay/sector_lua.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "track/track.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

void SectorPadSystem::InitializeScene(const Track* track, LuaState& lua, const LuaTableReference& table) {
    tqAssertMsg(track, "track");
    m_track = track;
    ReloadLua(lua, table);
}

void SectorPadSystem::ReloadLua(LuaState& lua, const LuaTableReference& table) {
    // Each array holds levels 1 to 3 at indices 0 to 2, hence the level - 1 in PostTick.
    internal::SectorReadThree<s32>(lua, table, "ChargeGive", m_chargeGive);
    internal::SectorReadThree<s32>(lua, table, "DischargeGive", m_dischargeGive);
    internal::SectorReadThree<s32>(lua, table, "PlasmaGive", m_plasmaGive);
    internal::SectorReadThree<s32>(lua, table, "DischargeSteal", m_dischargeSteal);
}

ArrayView<SectorPadSystem::SectorPadOutput> SectorPadSystem::PostTick(Scope& scope, const GameVehicleSystem& vehicles,
                                                                      const s32 (&ownerTeam)[4],
                                                                      const u32 (&stages)[4][4], u32 numRows) {
    tqPROFILE_ZONE("SectorPadSystem_PostTick");
    const u32 worstCase = Capacity();
    SectorPadOutput* out = scope.New<SectorPadOutput[]>(worstCase);
    u32 numEnergyResults = 0;
    if (!m_track) return {};
    // Players can outnumber the rows; a disabled row has no meaning.
    const u32 rows = std::min(numRows, Capacity());
    for (u32 index = 0; index < rows; ++index) {
        if (!Enabled(index)) continue;
        SectorPadComponent& c = *At(index);
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        if (!physics) continue;
        const Pad* pad = nullptr;
        // The first trigger that maps to a usable pad wins, so a row yields at most one result per
        // tick and Capacity() outputs are enough.
        for (const PhysicsTrigger* trigger : physics->triggers) {
            const auto found = m_track->m_pads.find(trigger);
            if (found == m_track->m_pads.end()) continue;
            // Names give sectors 1-4 and pads 1-2; anything else is no pad.
            if (found->second.sector >= kSectors || found->second.padIdx > 1) continue;
            pad = &found->second;
            break;
        }
        if (!pad) continue;

        const CheckpointComponent* checkpoint = m_checkpoints ? m_checkpoints->Find(c.checkpointId) : nullptr;
        // Before any checkpoint the lap is 0, which never exceeds a stored 0, so nothing pays yet.
        // With a last crossing on lap 0 the value is 1: the pad passes once, stores 1, and stays
        // closed until a crossing on lap 1 gives 2.
        const s32 lap = checkpoint && !checkpoint->checkpoints_crossed.empty()
                            ? 1 + checkpoint->checkpoints_crossed.back().pos.lap
                            : 0;
        s32& slot = c.lastLapTouchedPad[2 * pad->sector + pad->padIdx];
        if (slot >= lap) continue;
        // Stored before the energy and level checks, so a crossing that pays nothing also uses up
        // this pad for the lap.
        slot = lap;

        const GameVehicle* v = vehicles.Find(c.vehicle);
        const EnergyComponentId energy = v ? v->m_energy.Get() : EnergyComponentId();
        if (!energy.IsValid()) continue;
        const u32* levels = stages[pad->sector];
        // The lowest slot with a level decides. Levels {0, 2, 0, 0} give k = 1 and level 2, so the
        // owner's team gains m_dischargeGive[1] and others lose m_dischargeSteal[1].
        u32 k = 0;
        while (k < 4 && levels[k] == 0) ++k;
        if (k == 4) continue;
        // Levels come from checked records; a broken one pays as level 3.
        const u32 level = std::min(levels[k], 3u);
        const bool owner = c.teamId == ownerTeam[pad->sector];
        float amount = 0.0f;
        if (k == 0 && owner)
            amount = float(m_chargeGive[level - 1]);
        else if (k == 1)
            amount = owner ? float(m_dischargeGive[level - 1]) : -float(m_dischargeSteal[level - 1]);
        else
            continue;
        if (numEnergyResults < worstCase) out[numEnergyResults++] = {energy, amount};
    }
    tqAssertMsg(numEnergyResults <= worstCase, "numEnergyResults <= worstCase");
    return {out, numEnergyResults};
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::SectorPadComponent);
tqREGISTER_TYPE(tavik::SectorPadSystem);
