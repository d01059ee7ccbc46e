#include "game/controller_task.h"

#include <new>

#include "loop/game_systems.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/input/game_input_devices.h"

namespace tavik {

void ControllerTask::UpdateControllers(Scope& scratch, GameSystems& systems, const ControllerFeedback& feedback,
                                       DebugDrawContext*, float delta, internal::ThreadId& t) {
    tqTASKLIST_BEGIN(UserInput, m_inputs.Task(), t)
        m_inputs.Write();
        // The window's queued events go through the game's layers, the
        // input devices' own layer last.
        if (systems.m_input) {
            {
                FutexLock lock(systems.m_input->GetBasicInputs().GetFutex());
                systems.m_input->AddLayer(systems.m_inputLayers, systems.m_windowMessages, nullptr);
            }
            // The feedback record belongs to the frame: its jobs end before
            // the frame can reuse it.
            Atomic working{0};
            systems.m_input->SendFeedback(scratch, delta, feedback, &working);
            BusyWaitUntilZero(working, 0, true, false);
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
