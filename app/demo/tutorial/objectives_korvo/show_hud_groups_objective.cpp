#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

ShowHUDGroupsObjective::ShowHUDGroupsObjective(Scope& scope, ArrayView<const rde::string> names, bool show,
                                               float delay)
    : m_names(CopyObjectiveList(scope, names)), m_show(show), m_delay(delay) {}

TutorialObjective::Result ShowHUDGroupsObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                        GameplayData&, GameSystems*, const FrameTimeSample&,
                                                        const VehicleUserInput&, const TutorialCallbacks&) {
    for (const rde::string& name : m_names) module.ShowHUDGroup(name, m_show, m_delay);
    return Pass;
}

}  // namespace tavik
