/*
 * Removes the billboard icon stored under m_iconName from the module in a single tick and passes,
 * without checking whether such an icon was there.
 */
#include "tutorial/objectives_korvo/track_point_objectives.h"
#include "tutorial/tutorial_module.h"

namespace tavik {

TutorialObjective::Result RemoveBillboardIconObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                              GameplayData&, GameSystems*, const FrameTimeSample&,
                                                              const VehicleUserInput&, const TutorialCallbacks&) {
    module.RemoveBillboardIcon(m_iconName.c_str());
    return Pass;
}

}  // namespace tavik
