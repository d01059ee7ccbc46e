/*
 * Turns a list of named vehicle inputs on or off through the tutorial module, as a step that
 * passes whenever it is checked. The constructor looks the names up once and keeps the results in
 * two parallel arrays, which Check hands to the module together.
 */
#include <cstring>

#include "tavik/core/assert.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

DisableInputObjective::DisableInputObjective(ArrayView<const char* const> inputs, bool enable)
    : m_actions(inputs.Size(), MemoryTag()), m_ranges(inputs.Size(), MemoryTag()), m_enable(enable) {
    const u32 n = inputs.Size();
    // An empty list must stop here, because the assert at the end reads inputs[0].
    if (!tqVerifyMsg(n != 0, "disabledInputs.length > 0")) return;
    bool found = false;
    for (u32 i = 0; i < n; ++i) {
        const VehicleInputLookup f = FindVehicleInput(inputs[i]);
        // Slot i of both arrays is written even for a name that was not found, so the indices keep
        // matching.
        m_actions[i] = f.action;
        m_ranges[i] = f.range;
        found = found || f.Found();
    }
    // "begin" alone names no input on purpose.
    tqAssertMsg(found || (inputs[0] && 0 == strcmp(inputs[0], "begin")),
                "found || 0==strcmp(disabledInputs[0],\"begin\")");
}

TutorialObjective::Result DisableInputObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                       GameplayData&, GameSystems*, const FrameTimeSample&,
                                                       const VehicleUserInput&, const TutorialCallbacks&) {
    if (m_enable)
        module.EnableInputs(m_actions.View(), m_ranges.View());
    else
        module.DisableInputs(m_actions.View(), m_ranges.View());
    return Pass;
}

}  // namespace tavik
