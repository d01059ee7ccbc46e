/*
 * Shows or hides a list of HUD groups in one tick, giving the module the same delay for each name.
 * It passes without waiting for that delay, and an empty list passes with no effect.
 */
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

ShowHUDGroupsObjective::ShowHUDGroupsObjective(ArrayView<const rde::string> names, bool show, float delay)
    : m_names(CopyOwnedList(names)), m_show(show), m_delay(delay) {}

TutorialObjective::Result ShowHUDGroupsObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                        GameplayData&, GameSystems*, const FrameTimeSample&,
                                                        const VehicleUserInput&, const TutorialCallbacks&) {
    for (const rde::string& name : m_names) module.ShowHUDGroup(name, m_show, m_delay);
    return Pass;
}

}  // namespace tavik
