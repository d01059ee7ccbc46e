// The input task end to end: a scripted pad behind the XInput stand-in, the
// game's input devices, a saved controls file and ControllerTask, inside a
// real task loop on the sample content.
#include <linux/input.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/controller_task.h"
#include "support/fake_pads.h"
#include "systems_rig.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_control_config.h"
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
    control.m_inputs.value.numUsers = UserInputs::kMaxUsers;
    control.UpdateControllers(scratch, systems, feedback, nullptr, 1.0f / 60.0f, thread);
    // This worker ran the task: the record is complete.
    const UserInputRecord& player = control.m_inputs.value.users[0];
    return {player.vehicle.accel.value, player.flags};
}

TEST(ControllerTaskEndToEnd, PadTriggerDrivesAccelAndFeedbackRumbles) {
    Watchdog watchdog;
    const std::string file = UserFolder() + "userControls.json";
    ASSERT_TRUE(WriteFile(file.c_str(), R"({"version": 1, "configName": "Saved",
        "gamepad": {"Vehicle": [{"range": "accel", "axis": "RTrigger"}]}})"));
    FakeInputSource source;
    xinput_shim::UseSource(&source);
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
    xinput_shim::UseSource(nullptr);
    std::error_code error;
    std::filesystem::remove(file, error);
    EXPECT_TRUE(rig.built);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(rig.releasedEverywhere);
}

}  // namespace
}  // namespace tavik::test
