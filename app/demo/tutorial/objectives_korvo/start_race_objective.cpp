/*
 * Starts the race at the current frame time and passes in the same tick.
 */
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"

namespace tavik {

TutorialObjective::Result StartRaceObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                    GameplayData& gameplay, GameSystems* systems,
                                                    const FrameTimeSample& time, const VehicleUserInput&,
                                                    const TutorialCallbacks&) {
    // StartRace takes either a reference to the systems or a null, so the pointer has to be tested
    // before it is dereferenced.
    if (systems)
        gameplay.StartRace(*systems, time.time);
    else
        gameplay.StartRace(nullptr, time.time);
    return Pass;
}

}  // namespace tavik
