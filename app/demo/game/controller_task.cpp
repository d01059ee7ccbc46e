#include "game/controller_task.h"

#include <new>

#include "loop/game_systems.h"

namespace tavik {

void ControllerTask::UpdateControllers(Scope&, GameSystems& systems, const ControllerFeedback&, DebugDrawContext*,
                                       float, internal::ThreadId& t) {
    tqTASKLIST_BEGIN(UserInput, m_inputs.Task(), t)
        UserInputs& inputs = m_inputs.Write();
        const u32 replayed = systems.m_windowMessages.Replay(systems.m_inputLayers);
        for (u32 i = 0; i < inputs.numUsers && i < UserInputs::kMaxUsers; ++i)
            inputs.users[i].eventsReplayed = replayed;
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
