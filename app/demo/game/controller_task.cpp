#include "game/controller_task.h"

#include <new>

#include "gameplay/user_input_config.h"
#include "loop/game_systems.h"
#include "tavik/core/profile.h"
#include "tavik/input/game_input_devices.h"

namespace tavik {

namespace {

// What the input devices hand to the mapping, under their lock.
InputDeviceView DeviceView(GameInputDevices& input) {
    InputDeviceView view;
    view.basic = &input.InputLayer().Input();
    return view;
}

}  // namespace

void ControllerTask::UpdateControllers(Scope&, GameSystems& systems, const ControllerFeedback& feedback,
                                       DebugDrawContext*, float, internal::ThreadId& t) {
    tqTASKLIST_BEGIN(UserInput, m_inputs.Task(), t)
        UserInputs& inputs = m_inputs.Write();
        // The window's queued events go through the game's layers, the
        // input devices' own layer last.
        if (systems.m_input) {
            systems.m_input->ReplayWindowMessages(systems.m_inputLayers, systems.m_windowMessages);
        } else {
            systems.m_windowMessages.Replay(systems.m_inputLayers);
        }
        if (systems.m_input && systems.m_userInputConfig) {
            BufferedInputLayer& layer = systems.m_input->InputLayer();
            layer.Lock();
            {
                tqPROFILE_ZONE("Interpret");
                const InputDeviceView devices = DeviceView(*systems.m_input);
                DecodeUserInputs(inputs, *systems.m_userInputConfig, devices, feedback,
                                 devices.devGuiInput ? kDecodeNoMouse : 0);
            }
            layer.Unlock();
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
