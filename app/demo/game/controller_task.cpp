#include "game/controller_task.h"

#include <new>

#include "loop/game_systems.h"
#include "tavik/input/game_input_devices.h"

namespace tavik {

void ControllerTask::UpdateControllers(Scope&, GameSystems& systems, const ControllerFeedback&, DebugDrawContext*,
                                       float, internal::ThreadId& t) {
    tqTASKLIST_BEGIN(UserInput, m_inputs.Task(), t)
        m_inputs.Write();
        // The window's queued events go through the game's layers, the
        // input devices' own layer last.
        if (systems.m_input) {
            systems.m_input->ReplayWindowMessages(systems.m_inputLayers, systems.m_windowMessages);
        } else {
            systems.m_windowMessages.Replay(systems.m_inputLayers);
        }
    tqTASKLIST_END
}

void WriteNeutralFeedback(ControllerTask& control, internal::ThreadId& t) {
    tqTASKLIST_BEGIN(ControllerFeedback, control.m_controlFeedback.Task(), t)
        ControllerFeedback& slot = control.m_controlFeedback.Write();
        slot.~ControllerFeedback();
        new (&slot) ControllerFeedback();
    tqTASKLIST_END
}

}  // namespace tavik
