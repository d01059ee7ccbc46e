#include "game/controller_task.h"

#include <new>

#include "gameplay/user_input_config.h"
#include "loop/game_systems.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/input/controls_config_editor.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/gamepad_devices.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/serial_devices.h"

namespace tavik {

namespace {

static_assert(InputDeviceView::kGamepads == GamepadDevices::kMaxPads);
static_assert(InputDeviceView::kJoysticks == JoystickDevices::kMaxJoysticks);
static_assert(InputDeviceView::kSerial == SerialDevices::kMaxSlots);
static_assert(InputDeviceView::kVrHands == GameInputDevices::MAX_VRHANDS);

// What the input devices hand to the mapping, under their lock.
InputDeviceView DeviceView(GameInputDevices& input) {
    InputDeviceView view;
    view.basic = &input.GetBasicInputs().Input();
    GamepadDevices& pads = input.Gamepads();
    view.gamepads = pads.m_states;
    view.gamepadConnected = pads.m_connected;
    JoystickDevices& joysticks = input.Joysticks();
    view.joysticks = joysticks.m_states;
    view.joystickValid = joysticks.m_valid;
    SerialDevices& serial = input.Serial();
    view.serial = serial.m_states;
    view.serialValid = serial.m_valid;
    VrHandsDevicesImpl& vrHands = input.VrHands();
    view.vrHands = vrHands.m_states;
    view.vrHandsValid = vrHands.m_valid;
    view.devGuiInput = ImGuiRenderer::InputFlag();
    return view;
}

// Under the lock of the basic inputs: the devices' frame from the window's
// events to the spent edges, with the player inputs decoded in between.
void ReadDevices(UserInputs& inputs, GameSystems& systems, const ControllerFeedback& feedback,
                 DebugDrawContext* debugDraw, float delta) {
    GameInputDevices& input = *systems.m_input;
    FutexLock lock(input.GetBasicInputs().GetFutex());
    {
        tqPROFILE_ZONE("WindowMessages");
        input.AddLayer(systems.m_inputLayers, systems.m_windowMessages, nullptr);
    }
    {
        tqPROFILE_ZONE("UpdateControllers");
        input.Poll(delta);
    }
    {
        tqPROFILE_ZONE("Copy");
        input.UpdatePublicState(delta);
    }
    if (systems.m_userInputConfig) {
        tqPROFILE_ZONE("Interpret");
        const InputDeviceView devices = DeviceView(input);
        // While the GUI takes input, the open editor shows every live value:
        // all contexts, nothing consumed; otherwise the mouse is the GUI's.
        u8 flags = 0;
        if (devices.devGuiInput)
            flags = ControlsConfigEditor::AnyOpen() ? u8(kDecodeAllContexts | kDecodeNoConsume) : u8(kDecodeNoMouse);
        DecodeUserInputs(inputs, *systems.m_userInputConfig, devices, feedback, flags);
    }
    {
        tqPROFILE_ZONE("Dev");
        input.Gamepads().ClearEdges();
        input.StatePollReset();
        input.DrawDebugGui(debugDraw, systems.m_joystickDatabase.Get());
    }
    if (systems.m_controlsEditor && systems.m_userInputConfig)
        systems.m_controlsEditor->Draw(input, &ControlsEditorLiveRecord, systems.m_userInputConfig.Get(),
                                       systems.m_controlsDefaults);
}

}  // namespace

void ControllerTask::UpdateControllers(Scope& scratch, GameSystems& systems, const ControllerFeedback& feedback,
                                       DebugDrawContext* debugDraw, float delta, internal::ThreadId& t) {
    tqTASKLIST_BEGIN(UserInput, m_inputs.Task(), t)
        UserInputs& inputs = m_inputs.Write();
        // The window's queued events go through the game's layers, the
        // input devices' own layer last.
        if (systems.m_input) {
            ReadDevices(inputs, systems, feedback, debugDraw, delta);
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
