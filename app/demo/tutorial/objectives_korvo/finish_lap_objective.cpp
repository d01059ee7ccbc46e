/*
 * Passes when the vehicle's crossed-checkpoint count reaches one more than m_checkpoints, or when
 * the countdown runs out.
 */
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"

namespace tavik {

TutorialObjective::Result FinishLapObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                    GameplayData& gameplay, GameSystems*, const FrameTimeSample& time,
                                                    const VehicleUserInput&, const TutorialCallbacks&) {
    m_remaining -= time.dt;
    // Tested before the row lookup, so the timeout also ends the wait for a vehicle without a
    // checkpoint row.
    if (m_remaining <= 0.0f) return Pass;
    const CheckpointComponent* c = FindCheckpointRow(gameplay, m_vehicle);
    return c && c->checkpoints_crossed.size() == m_checkpoints + 1 ? Pass : None;
}

}  // namespace tavik
