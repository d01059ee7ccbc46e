#include "gameplay/controller_task.h"

#include <new>

#include "gameplay/user_input_config.h"
#include "config/game_systems.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include <imgui.h>

#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/input/controls_config_editing.h"
#include "tavik/input/force_feedback_tuning_page.h"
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

constinit ControllerTaskState g_controllerTaskState;

// The feedback's device, by name and ignoring case, selected in the editor;
// none when the editor does not list it.
void SelectFeedbackDevice(ControlsConfigDevWindow& editor, GameInputDevices& input, const char* name) {
    editor.RefreshDeviceNames(&input);
    editor.m_deviceFilter = -1;
    const ArrayView<const ControlsConfigDevice> devices = editor.Devices();
    for (u32 i = 0; i < devices.Size(); ++i) {
        if (IgnoreCaseText::Equal(devices[i].name.c_str(), name)) {
            editor.m_deviceFilter = s32(i);
            break;
        }
    }
}

void DrawForceFeedbackWindow(UserInputConfig& config) {
    ImGuiLock lock;
    if (!lock) return;
    // Takes the keyboard only when the GUI layer asks for it. No close
    // button: the developer switch rewrites the flag every frame.
    const int flags = ImGui::GetIO().WantCaptureKeyboard ? 0 : ImGuiWindowFlags_NoNavInputs;
    ImGuiWindow window(lock, "Force feedback", nullptr, flags);
    if (!window.visible) return;
    bool mouse = int(g_controllerTaskState.enableMouse) != 0;
    if (ImGui::Checkbox("Enable mouse", &mouse)) g_controllerTaskState.enableMouse = mouse ? 1 : 0;
    DrawForceFeedbackTuning(config.GetPlayer(0).editable.forceFeedback);
}

// Under the lock of the basic inputs: the devices' frame from the window's
// events to the spent edges, with the player inputs decoded in between.
void ReadDevices(UserInputs& inputs, GameSystems& systems, const ControllerFeedback& feedback,
                 DebugDrawContext* debugDraw, float delta, bool poll, bool devTools, bool capturing) {
    GameInputDevices& input = *systems.m_input;
    UserInputConfig* config = systems.m_userInputConfig.Get();
    FutexLock lock(input.GetBasicInputs().GetFutex());
    // A device change noted since the last frame rebuilds the mappings
    // here, where no decode can run on them.
    if (config) config->ApplyDeviceChange();
    {
        tqPROFILE_ZONE("WindowMessages");
        input.AddLayer(systems.m_inputLayers, systems.m_windowMessages, nullptr);
    }
    if (poll) {
        {
            tqPROFILE_ZONE("UpdateControllers");
            input.Poll(delta);
        }
        {
            tqPROFILE_ZONE("Copy");
            input.UpdatePublicState(delta);
        }
        tqPROFILE_ZONE("Interpret");
        // The tools own the mouse; while the editor captures, it shows
        // every live value: all contexts, nothing consumed.
        u8 flags = 0;
        if (devTools) flags = capturing ? u8(kDecodeAllContexts | kDecodeNoConsume) : u8(kDecodeNoMouse);
        const bool mouseForced = int(g_controllerTaskState.enableMouse) != 0;
        if (mouseForced) flags &= u8(~kDecodeNoMouse);
        if (config) {
            InputDeviceView devices = DeviceView(input);
            devices.devGuiInput = devices.devGuiInput || mouseForced;
            inputs.Update(&input, devices, feedback, *config, systems.m_joystickDatabase.Get(), flags);
        }
    }
    input.Gamepads().ClearEdges();
    input.StatePollReset();
    {
        tqPROFILE_ZONE("Dev");
        input.DrawDebugGui(debugDraw, systems.m_joystickDatabase.Get());
    }
    bool handled = false;
    if (config && systems.m_controlsEditor) {
        ControlsConfigDevWindow& editor = *systems.m_controlsEditor;
        if (feedback.configName) SelectFeedbackDevice(editor, input, feedback.configName);
        handled = editor.Draw(input, &FrameInputsLiveRecord, &inputs, systems.m_controlsDefaults);
    }
    if (!handled && config && int(g_forceFeedbackOverlay) != 0) DrawForceFeedbackWindow(*config);
}

}  // namespace

ControllerTaskState& GetControllerTaskState() { return g_controllerTaskState; }

void ControllerTask::UpdateControllers(Scope& scratch, GameSystems& systems, const ControllerFeedback& feedback,
                                       DebugDrawContext* debugDraw, float delta, internal::ThreadId& t) {
    // The section's zone names the frame's member.
    Shared<UserInputs, TaskList>& m_control = m_inputs;
    tqTASKLIST_BEGIN(UserInput, m_control.Task(), t)
        UserInputs& inputs = m_inputs.Write();
        inputs.config = systems.m_userInputConfig.Get();
        // The fields keep last frame's values when no decode runs: the
        // frame's copy of the previous inputs carries them.
        const bool devTools = ImGuiRenderer::InputFlag();
        const bool capturing = devTools && ControlsConfigEditor::AnyOpen();
        bool poll = true;
        if (capturing) {
            // Waits for the holder of this worker's GUI frame; a worker
            // without one does not poll.
            ImGuiLock gui;
            poll = bool(gui);
        }
        if (systems.m_input)
            ReadDevices(inputs, systems, feedback, debugDraw, delta, poll, devTools, capturing);
        else
            systems.m_windowMessages.Replay(systems.m_inputLayers);
        if (capturing) inputs.ResetAll();
        const bool profileButton = inputs.numUsers > 0 && inputs.users[0].dev.doProfile.presses != 0;
        if (g_controllerTaskState.profilePending.Swap(0) != 0 || profileButton) systems.m_profileRequested = true;
        if (systems.m_input) {
            // The feedback record belongs to the frame: its jobs end before
            // the frame can reuse it.
            systems.m_input->SendFeedback(scratch, delta, feedback, &inputs.feedbackWork);
            BusyWaitUntilZero(inputs.feedbackWork, 0, true, false);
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
