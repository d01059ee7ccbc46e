// The input task end to end: a scripted pad behind the XInput stand-in, the
// game's input devices, a saved controls file and ControllerTask, inside a
// real task loop on the sample content.
#include <linux/input.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gameplay/controller_task.h"
#include "gameplay/user_input_config.h"
#include "support/fake_pads.h"
#include "support/imgui_headless.h"
#include "app/loop/systems_rig.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_control_config.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "xinput/xinput.h"

namespace tavik::test {
namespace {

// Player 0's inputs after one input task with feedback.
struct Frame {
    float accel = -1.0f;
    u32 flags = 0;
};

Frame RunInputTask(Scope& scratch, GameSystems& systems, const ControllerFeedback& feedback,
                   internal::ThreadId& thread) {
    ControllerTask control;
    control.m_inputs.value.numUsers = UserInputs::kDefaultUsers;
    control.UpdateControllers(scratch, systems, feedback, nullptr, 1.0f / 60.0f, thread);
    // This worker ran the task: the record is complete.
    const UserInputRecord& player = control.m_inputs.value.users[0];
    return {player.vehicle.accel.value, player.flags};
}

// The saved controls (the right trigger drives the accelerator) and the
// scripted input source, for the length of one test.
struct SavedPadControls {
    SavedPadControls() {
        EXPECT_TRUE(WriteFile(file.c_str(), R"({"version": 1, "configName": "Saved",
        "gamepad": {"Vehicle": [{"range": "accel", "axis": "RTrigger"}]}})"));
        xinput_shim::UseSource(&source);
    }
    ~SavedPadControls() {
        xinput_shim::UseSource(nullptr);
        std::error_code error;
        std::filesystem::remove(file, error);
    }
    const std::string file = UserFolder() + "userControls.json";
    FakeInputSource source;
};

TEST(ControllerTaskEndToEnd, PadTriggerDrivesAccelAndFeedbackRumbles) {
    Watchdog watchdog;
    SavedPadControls controls;
    FakeInputSource& source = controls.source;
    const intptr_t pad = source.Plug(PadCaps(), "Pad");

    auto feedback = std::make_unique<ControllerFeedback>();
    bool ran = false;
    SystemsRig rig;
    rig.frame = [&](Scope& scratch, GameSystems& systems, internal::ThreadId& thread) {
        ran = true;
        // The neutral feedback enables no context: nothing decodes.
        Send(source, pad, {{EV_ABS, ABS_RZ, 255}});
        Frame f = RunInputTask(scratch, systems, *feedback, thread);
        EXPECT_EQ(f.accel, 0.0f);
        EXPECT_EQ(f.flags, 0u);

        // The vehicle context of player 0 (byte 2 of its flag word) reads
        // the trigger held from the last frame.
        feedback->flags[0] = 1u << 16;
        f = RunInputTask(scratch, systems, *feedback, thread);
        EXPECT_EQ(f.accel, 1.0f);
        EXPECT_EQ(f.flags, 1u << InputDeviceClass::Gamepad);
        Send(source, pad, {{EV_ABS, ABS_RZ, 0}});
        EXPECT_EQ(RunInputTask(scratch, systems, *feedback, thread).accel, 0.0f);
        EXPECT_FALSE(source.Effects(pad)[0].playing) << "no feedback, no rumble";

        // Active feedback for player 0 rumbles its pad once the pad moved.
        VehicleFeedbackEffects& effects = feedback->effects[0];
        effects.active = 1;
        effects.steeringTorque = 5000.0f;
        Send(source, pad, {{EV_ABS, ABS_RZ, 128}});
        f = RunInputTask(scratch, systems, *feedback, thread);
        EXPECT_NEAR(f.accel, 0.5f, 0.01f);
        const FakeInputSource::Effect& rumble = source.Effects(pad)[0];
        EXPECT_TRUE(rumble.used);
        EXPECT_TRUE(rumble.playing);
        EXPECT_EQ(rumble.effect.type, OsForceEffect::kRumble);
        EXPECT_EQ(rumble.effect.strong, 16383);  // 5000 * 0.00005 of full speed
        EXPECT_EQ(rumble.effect.weak, 32767);    // 5000 * 0.0001

        // Paused: the motors stop.
        feedback->paused = 1;
        Send(source, pad, {{EV_ABS, ABS_RZ, 0}});
        RunInputTask(scratch, systems, *feedback, thread);
        EXPECT_FALSE(source.Effects(pad)[0].playing);
        return true;
    };
    rig.Run();
    EXPECT_TRUE(rig.built);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(rig.releasedEverywhere);
}

// Two scripted pads: the second one's trigger reaches player 1 alone. The
// first run raises the profile request once; a noted device change is
// applied by the next run.
TEST(ControllerTaskEndToEnd, SecondPadDrivesOnlyPlayerOneAndProfileRequestIsOneShot) {
    Watchdog watchdog;
    SavedPadControls controls;
    FakeInputSource& source = controls.source;
    const intptr_t pad0 = source.Plug(PadCaps(), "Pad 0");
    const intptr_t pad1 = source.Plug(PadCaps(), "Pad 1");

    auto feedback = std::make_unique<ControllerFeedback>();
    for (u32 p = 0; p < UserInputs::kDefaultUsers; ++p) feedback->flags[p] = 1u << 16;  // vehicle
    bool ran = false;
    SystemsRig rig;
    rig.frame = [&](Scope& scratch, GameSystems& systems, internal::ThreadId& thread) {
        ran = true;
        GetControllerTaskState().profilePending = 1;  // as at program start
        systems.m_profileRequested = false;
        Send(source, pad0, {{EV_ABS, ABS_RZ, 0}});
        Send(source, pad1, {{EV_ABS, ABS_RZ, 255}});
        ControllerTask control;
        control.m_inputs.value.numUsers = UserInputs::kDefaultUsers;
        control.UpdateControllers(scratch, systems, *feedback, nullptr, 1.0f / 60.0f, thread);
        const UserInputs& inputs = control.m_inputs.value;
        EXPECT_EQ(inputs.config, systems.m_userInputConfig.Get());
        EXPECT_EQ(inputs.users[0].vehicle.accel.value, 0.0f);
        EXPECT_EQ(inputs.users[1].vehicle.accel.value, 1.0f);
        EXPECT_EQ(inputs.users[1].flags, 1u << InputDeviceClass::Gamepad);
        for (u32 p : {2u, 3u}) EXPECT_EQ(inputs.users[p].vehicle.accel.value, 0.0f) << p;
        EXPECT_FALSE(systems.m_userInputConfig->ConnectedDeviceIds().empty());
        EXPECT_TRUE(systems.m_profileRequested);
        EXPECT_EQ(int(inputs.feedbackWork), 0);

        systems.m_profileRequested = false;
        const u64 keyboard[] = {DeviceClassKey(InputDeviceClass::Keyboard)};
        systems.m_userInputConfig->SelectForDevices(keyboard);
        const ArrayView<const u64> before = systems.m_userInputConfig->ConnectedDevices();
        EXPECT_FALSE(before.Size() == 1 && before[0] == keyboard[0]) << "noted, not applied";
        ControllerTask next;
        next.m_inputs.value.numUsers = UserInputs::kDefaultUsers;
        next.UpdateControllers(scratch, systems, *feedback, nullptr, 1.0f / 60.0f, thread);
        EXPECT_FALSE(systems.m_profileRequested);
        const ArrayView<const u64> after = systems.m_userInputConfig->ConnectedDevices();
        EXPECT_TRUE(after.Size() == 1 && after[0] == keyboard[0]);
        return true;
    };
    rig.Run();
    EXPECT_TRUE(rig.built);
    EXPECT_TRUE(ran);
}

// The developer switch "Force Feedback Tuning" alone shows the input task's
// window "Force feedback".
TEST(ControllerTaskEndToEnd, TheForceFeedbackSwitchShowsItsWindow) {
    Watchdog watchdog;
    auto feedback = std::make_unique<ControllerFeedback>();
    bool ran = false;
    SystemsRig rig;
    rig.frame = [&](Scope& scratch, GameSystems& systems, internal::ThreadId& thread) {
        ran = true;
        ImGuiHeadless gui;
        for (const bool on : {true, false}) {
            g_forceFeedbackOverlay = on ? 1 : 0;
            bool shown = false;
            gui.Frame([&] {
                RunInputTask(scratch, systems, *feedback, thread);
                const ::ImGuiWindow* w = ImGui::FindWindowByName("Force feedback");
                shown = w && w->Active;
            });
            EXPECT_EQ(shown, on);
        }
        g_forceFeedbackOverlay = 0;
        return true;
    };
    rig.Run();
    EXPECT_TRUE(rig.built);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tavik::test
