/*
 * Resolves an input name once at construction, then hands the module a fixed value for that range
 * input in one tick and passes. A name that belongs to an action input is reported in the
 * constructor.
 */
#include "tavik/core/assert_log.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

SetRangeInputObjective::SetRangeInputObjective(const char* input, float value) : m_value(value) {
    const VehicleInputLookup f = FindVehicleInput(input);
    if (f.action) tqVerifyMsgBreakLog(false, "0", "Invalid range input %s", input);
    // Null when the name gave no range; Check then passes without touching the module.
    m_input = f.range;
}

TutorialObjective::Result SetRangeInputObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                        GameplayData&, GameSystems*, const FrameTimeSample&,
                                                        const VehicleUserInput&, const TutorialCallbacks&) {
    // The module holds no override for an unset input.
    if (m_input) module.SetRangeInput(SetRangeValue{m_input, m_value});
    return Pass;
}

}  // namespace tavik
