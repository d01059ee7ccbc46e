/*
 * Passes once the vehicle has crossed exactly m_checkpoints checkpoints and the last of them lies
 * in the wanted sector and subsector. Without a checkpoint row it keeps waiting.
 */
#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_data.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"

namespace tavik {

TutorialObjective::Result StartSectorObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                      GameplayData& gameplay, GameSystems*, const FrameTimeSample&,
                                                      const VehicleUserInput&, const TutorialCallbacks&) {
    const CheckpointComponent* c = FindCheckpointRow(gameplay, m_vehicle);
    if (!c) return None;
    const CheckpointSystem& system = *gameplay.m_checkpointSystem;
    u32 sector = 0, subsector = 0;  // counted from 1; 0 without a zone
    if (!c->checkpoints_crossed.empty()) {
        const s32 zone = c->checkpoints_crossed.back().zoneid;
        if (zone >= 0 && u32(zone) < system.ZoneCount()) {
            const CheckpointZone& z = system.m_checkpointZones[u32(zone)];
            // The zone's numbers count from 0, so a stored sector 0 is compared as 1.
            sector = u32(z.t_pos.sector + 1);
            subsector = u32(z.t_pos.subsector + 1);
        }
    }
    const u32 passed = u32(c->checkpoints_crossed.size());
    // The count must be equal, so a vehicle that has crossed more does not pass.
    return passed == m_checkpoints && sector == m_sector && subsector == m_subsector ? Pass : None;
}

}  // namespace tavik
