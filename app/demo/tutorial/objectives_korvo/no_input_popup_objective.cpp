/*
 * A popup that is skipped when the player has used a given input recently enough. The constructor
 * resolves the button name to a field index, and each check compares that field's last press with
 * the limit before the base class runs the popup.
 */
#include "gameplay/frame_time_sample.h"
#include "tavik/core/assert_log.h"
#include "tutorial/objectives_korvo/popup_objectives.h"
#include "tutorial/tutorial_module.h"

namespace tavik {

NoInputPopupObjective::NoInputPopupObjective(GameVehicleId vehicle, const char* button,
                                             float noInputTime, bool large, bool high, bool highPriority,
                                             float openDelay, ArrayView<const PopupLine> lines,
                                             ArrayView<const DismissButton> all, ArrayView<const DismissButton> any,
                                             ArrayView<const DismissButton> each, float closeDelay)
    : PopupObjective(vehicle, large, high, highPriority, openDelay, lines, all, any, each, closeDelay),
      m_noInputTime(noInputTime) {
    if (!tqVerifyMsg(button, "button")) return;
    const VehicleInputLookup found = FindVehicleInput(button);
    // An unknown name is logged and stores index -1, which turns the shortcut in Check off, so the
    // popup always shows.
    tqVerifyMsgBreakLog(found.Found(), "found", "NoInputPopupObjective Failed to find input button %s", button);
    m_inputIndex = found.index;
}

// The shortcut holds only in state 0, so a press during the open delay still cancels the popup,
// while an opened one must go through its normal closing. With m_noInputTime 5, a last press of 3
// passes and one of 5 does not.
TutorialObjective::Result NoInputPopupObjective::Check(Scope& scope, TutorialModule& module,
                                                       ObjectiveContext& context, GameplayData& gameplay,
                                                       GameSystems* systems, const FrameTimeSample& time,
                                                       const VehicleUserInput& input,
                                                       const TutorialCallbacks& hooks) {
    // Used recently: the player needs no reminder.
    if (m_popup.state == 0 && m_inputIndex >= 0 && module.GetLastPress(u32(m_inputIndex)) < m_noInputTime)
        return Pass;
    return PopupObjective::Check(scope, module, context, gameplay, systems, time, input, hooks);
}

}  // namespace tavik
