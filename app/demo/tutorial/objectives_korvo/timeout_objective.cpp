/*
 * Subtracts dt from the seconds left on each check until they run out.
 */
#include "gameplay/frame_time_sample.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"

namespace tavik {

TutorialObjective::Result TimeoutObjective::Check(Scope&, TutorialModule&, ObjectiveContext&, GameplayData&,
                                                  GameSystems*, const FrameTimeSample& time, const VehicleUserInput&,
                                                  const TutorialCallbacks&) {
    m_remaining -= time.dt;
    // Zero itself passes, so a zero timeout passes on its first check.
    return m_remaining > 0.0f ? None : Pass;
}

}  // namespace tavik
