/*
 * Hands its own list of group names and the hide flag to the tutorial module, then passes in the
 * same check.
 */
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

// Copied because Check reads the names after the caller's view may be gone.
HideHUDGroupsObjective::HideHUDGroupsObjective(ArrayView<const rde::string> names, bool hide)
    : m_names(CopyOwnedList(names)), m_hide(hide) {}

TutorialObjective::Result HideHUDGroupsObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                      GameplayData&, GameSystems*, const FrameTimeSample&,
                                                      const VehicleUserInput&, const TutorialCallbacks&) {
    module.HideHUDGroups(m_names.View(), m_hide);
    return Pass;
}

}  // namespace tavik
