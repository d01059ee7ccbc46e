/*
 * Runs a popup that closes by itself or waits for the player's inputs. The constructor resolves
 * the button names into three lists, PopupSequence drives opening, line feed and closing, and
 * Check takes over in state 2 to look for a dismissal. Any one of the lists being satisfied is
 * enough.
 */
#include <cmath>

#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "tavik/core/log.h"
#include "tutorial/objectives_korvo/popup_objectives.h"

namespace tavik {

namespace {

// The result keeps the order and length of the buttons; a found one has at most one of its two
// members set, according to the field's kind.
ArrayData<PopupObjective::DismissInput> MakeDismissInputs(ArrayView<const DismissButton> buttons) {
    ArrayData<PopupObjective::DismissInput> inputs(buttons.Size(), MemoryTag());
    for (u32 i = 0; i < buttons.Size(); ++i) {
        const VehicleInputLookup found = FindVehicleInput(buttons[i].button);
        // Left unset, the button is skipped by the checks.
        if (!found.Found())
            tqLogWarn(kObjectiveChannel, "PopupObjective dismiss button %s names no input",
                      buttons[i].button ? buttons[i].button : "(null)");
        inputs[i].actionInput = found.action;
        inputs[i].rangeInput = found.range;
        inputs[i].direction = buttons[i].direction;
    }
    return inputs;
}

}  // namespace

PopupObjective::PopupObjective(GameVehicleId vehicle, bool large, bool high, bool highPriority, float openDelay,
                               ArrayView<const PopupLine> lines, ArrayView<const DismissButton> all,
                               ArrayView<const DismissButton> any, ArrayView<const DismissButton> each,
                               float closeDelay)
    : m_allInputs(MakeDismissInputs(all)),
      m_anyInputs(MakeDismissInputs(any)),
      m_eachInputs(MakeDismissInputs(each)),
      m_popup(vehicle, large, high, highPriority, openDelay, lines, closeDelay) {}

// Any press of an action counts, whatever the direction. For a range with dead zone 0.2, direction
// 1 needs a value above 0.2, direction -1 one below -0.2, and direction 0 takes either side.
bool PopupObjective::IsActive(const DismissInput& d, const VehicleUserInput& input, float deadZone, bool allList) {
    if (d.actionInput && (input.*d.actionInput).presses != 0) return true;
    if (!d.rangeInput) return false;
    const float v = (input.*d.rangeInput).value;
    if (d.direction > deadZone) return v > deadZone;
    if (d.direction < -deadZone) return v < -deadZone;
    // Only the all list accepts a value exactly at the dead zone.
    return allList ? std::fabs(v) >= deadZone : std::fabs(v) > deadZone;
}

// There is no early return, so the each list records its inputs on every call.
bool PopupObjective::IsDismissed(const VehicleUserInput& input, float deadZone) {
    bool dismissed = false;
    for (const DismissInput& d : m_anyInputs)
        if (d.IsSet() && IsActive(d, input, deadZone, false)) dismissed = true;

    // A list judges its set inputs; one with none never dismisses.
    u32 set = 0, active = 0;
    for (const DismissInput& d : m_allInputs) {
        if (!d.IsSet()) continue;
        ++set;
        if (IsActive(d, input, deadZone, true)) ++active;
    }
    // All of these must be active in the same check.
    if (set != 0 && active == set) dismissed = true;

    set = active = 0;
    for (DismissInput& d : m_eachInputs) {
        if (!d.IsSet()) continue;
        ++set;
        // Latched, so the inputs of this list may be used one after another.
        if (IsActive(d, input, deadZone, false)) d.seen = true;
        if (d.seen) ++active;
    }
    if (set != 0 && active == set) dismissed = true;
    return dismissed;
}

TutorialObjective::Result PopupObjective::Check(Scope&, TutorialModule&, ObjectiveContext&, GameplayData& gameplay,
                                                GameSystems*, const FrameTimeSample& time,
                                                const VehicleUserInput& input, const TutorialCallbacks&) {
    // Step does nothing in state 2. Dismiss only starts the closing delay, which counts down from
    // the next check on.
    if (m_popup.state == 2) {
        if (IsDismissed(input, gameplay.m_uiInputDeadzone)) m_popup.Dismiss();
        return None;
    }
    // With no buttons listed, the popup starts closing right after its last line.
    const bool waits = m_allInputs.Length() != 0 || m_anyInputs.Length() != 0 || m_eachInputs.Length() != 0;
    return m_popup.Step(gameplay, time.dt, waits);
}

// Takes the popup down without changing the sequence's state; the id becomes -1.
void PopupObjective::RemovePopup(GameplayData& gameplay, bool fade) {
    RemoveVehiclePopup(gameplay, m_popup.vehicle, m_popup.popupId, fade);
}

}  // namespace tavik
