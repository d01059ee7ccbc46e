// A wheel on the scripted input source, turned by a script of inputs: its
// axis feeds the force-feedback model, whose records go through the input
// devices' feedback and end as the kernel effects the source records.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cmath>

#include "gameplay/feedback_effects.h"
#include "support/fake_pads.h"
#include "support/input_rig.h"
#include "support/sysfs_folder.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/joystick_devices.h"
#include "thread/support.h"

namespace tavik {
namespace {

class ScriptedWheel : public ::testing::Test {
protected:
    ScriptedWheel() {
        source.SetSysfsRoot(sysfs.root.c_str());
        wheel = source.Plug(test::LogitechWheelCaps(), "Logitech G27 Racing Wheel");
        sysfs.MakeWheelFiles(wheel);
        window = test::NewHeadlessWindow(scope);
        devices = scope.Get().New<GameInputDevices>(scope, *window);
    }
    ~ScriptedWheel() override { scope.Get().Unwind(); }

    struct Step {
        s32 steering;  // the wheel's raw axis, 0..65535
        float airborne;
        float dirt;
        float rpm;
    };

    // One frame of the controller task with the wheel where the script puts
    // it, then the model's tick and the frame's feedback.
    float Frame(const Step& step) {
        test::Send(source, wheel, {{EV_ABS, ABS_X, step.steering}});
        float position;
        {
            FutexLock lock(devices->GetBasicInputs().GetFutex());
            devices->Poll(0.0f);
            devices->UpdatePublicState(0.0f);
            position = devices->Joysticks().m_states[0].axes[0];
        }
        VehicleFeedbackEffects& r = feedback.effects[0];
        r.active = 1;
        r.wheelPosition = position;
        r.wheelTarget = 0.0f;
        r.steeringTorque = -position;  // the road pulls the wheel back to the middle
        r.speed = 20.0f;
        r.displaySpeed = 120.0f;
        r.airborne = step.airborne;
        r.dirt = step.dirt;
        r.rpm = step.rpm;
        r.maxWheelAngle = 540.0f;
        ComputeFeedbackEffects(model, r, 1.0f / 60.0f, false);
        r.outputs = model;
        Atomic working{0};
        devices->SendFeedback(scope, 0.0f, feedback, &working);
        EXPECT_EQ(int(working), 0);
        return position;
    }
    const FakeInputSource::Effect* Effect(OsForceEffect::Type type, int nth = 0) {
        return test::FindEffect(source, wheel, type, nth);
    }

    test::SysfsFolder sysfs;
    FakeInputSource source;
    test::KitsOnSource kits{source};
    intptr_t wheel = 0;
    test::HeapScope scope;
    OsWindow* window = nullptr;
    GameInputDevices* devices = nullptr;
    ControllerFeedback feedback;
    FeedbackEffectOutputs model;
};

TEST_F(ScriptedWheel, TurningTheWheelComesBackAsKernelEffects) {
    // Held to the right: the constant force pushes left, the spring centres.
    float position = 0.0f;
    for (int i = 0; i < 30; ++i) position = Frame({60000, 0.0f, 0.0f, 6000.0f});
    EXPECT_GT(position, 0.8f);
    ASSERT_NE(Effect(OsForceEffect::kConstant), nullptr);
    EXPECT_LT(Effect(OsForceEffect::kConstant)->effect.level, 0);
    EXPECT_TRUE(Effect(OsForceEffect::kConstant)->playing);
    ASSERT_NE(Effect(OsForceEffect::kSpring), nullptr);
    EXPECT_TRUE(Effect(OsForceEffect::kSpring)->playing);
    EXPECT_GT(Effect(OsForceEffect::kSpring)->effect.rightSaturation, 0);
    EXPECT_EQ(test::ReadFile(sysfs.Hid(wheel) + "/range"), "540\n");
    EXPECT_EQ(sysfs.Leds(wheel), "11100");  // 6000 of 1000..10000
    EXPECT_EQ(source.Gain(wheel), 0xFFFFu);

    // Over to the left: the force turns round.
    for (int i = 0; i < 30; ++i) position = Frame({5000, 0.0f, 0.0f, 9000.0f});
    EXPECT_LT(position, -0.8f);
    EXPECT_GT(Effect(OsForceEffect::kConstant)->effect.level, 0);
    EXPECT_EQ(sysfs.Leds(wheel), "11110");

    // A jump: everything pauses in the air and comes back on landing.
    Frame({32768, 1.0f, 0.0f, 3000.0f});
    EXPECT_FALSE(Effect(OsForceEffect::kConstant)->playing);
    EXPECT_FALSE(Effect(OsForceEffect::kSpring)->playing);
    Frame({32768, 0.0f, 0.0f, 3000.0f});
    EXPECT_TRUE(Effect(OsForceEffect::kConstant)->playing);
    EXPECT_TRUE(Effect(OsForceEffect::kSpring)->playing);

    // Off the road: the dirt's square wave rattles, softer back on the road.
    for (int i = 0; i < 5; ++i) Frame({32768, 0.0f, 1.0f, 3000.0f});
    const FakeInputSource::Effect* dirt = Effect(OsForceEffect::kPeriodic, 1);
    ASSERT_NE(dirt, nullptr);
    EXPECT_EQ(dirt->effect.waveform, OsForceEffect::kSquare);
    EXPECT_TRUE(dirt->playing);
    const s16 offRoad = dirt->effect.magnitude;
    for (int i = 0; i < 5; ++i) Frame({32768, 0.0f, 0.0f, 3000.0f});
    EXPECT_LT(dirt->effect.magnitude, offRoad);
}

}  // namespace
}  // namespace tavik
