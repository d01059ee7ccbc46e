/*
 * Hands its own list of node names and the hide flag to the tutorial module, then passes in the
 * same check.
 */
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

// Copied because Check reads the names after the caller's view may be gone.
HideHUDNodesObjective::HideHUDNodesObjective(ArrayView<const rde::string> names, bool hide)
    : m_names(CopyOwnedList(names)), m_hide(hide) {}

TutorialObjective::Result HideHUDNodesObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                      GameplayData&, GameSystems*, const FrameTimeSample&,
                                                      const VehicleUserInput&, const TutorialCallbacks&) {
    module.HideHUDNodes(m_names.View(), m_hide);
    return Pass;
}

}  // namespace tavik
