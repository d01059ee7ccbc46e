/*
 * Resolves an input name once at construction, then switches the module's forcing of that action
 * on or off in one tick and passes. A name that belongs to a range input is reported in the
 * constructor.
 */
#include "tavik/core/assert_log.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

SetActionInputObjective::SetActionInputObjective(const char* input, bool on) : m_on(on) {
    const VehicleInputLookup f = FindVehicleInput(input);
    if (f.range) tqVerifyMsgBreakLog(false, "0", "Invalid action input %s", input);
    // Null when the name gave no action; Check then passes without touching the module.
    m_input = f.action;
}

TutorialObjective::Result SetActionInputObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                         GameplayData&, GameSystems*, const FrameTimeSample&,
                                                         const VehicleUserInput&, const TutorialCallbacks&) {
    // The module holds no forcing for an unset input.
    if (m_input) module.SetActionInput(SetActionValue{m_input}, m_on);
    return Pass;
}

}  // namespace tavik
