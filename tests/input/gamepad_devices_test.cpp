/*
 * Tests the gamepad set through the XInput shim, fed by a fake input source. Events sent to the
 * fake pad are read by Poll(), and CopyPublicState() turns them into the axes, edges and smoothed
 * values in GamepadState. Edges gather there until ClearEdges(). In the other direction
 * SendFeedback() turns vehicle effects into two motor speeds, which the tests read back as the
 * rumble effect the source received.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cmath>
#include <limits>

#include "input/gamepad_devices_xinput.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "tavik/input/controller_feedback.h"
#include "thread/support.h"
#include "xinput/xinput.h"

namespace tavik {
namespace {

class GamepadDevicesTest : public ::testing::Test {
protected:
    GamepadDevicesTest() {
        xinput_shim::UseSource(&source);
        pad = source.Plug(test::PadCaps(), "Pad");
        gamepads = GamepadDevices::New(scope);
    }
    ~GamepadDevicesTest() override {
        // The set goes first, while the shim still has its source; the shim must then let go of
        // source before that member is destroyed.
        scope.Get().Unwind();
        xinput_shim::UseSource(nullptr);
    }

    const GamepadState& Frame(float x = 0.0f) {
        // Poll() may run several times before CopyPublicState() publishes, and the edges from each
        // run are kept. The returned reference is to the live state, so a later call changes what
        // it shows.
        gamepads->Poll();
        gamepads->CopyPublicState(x);
        return gamepads->State(0);
    }
    const FakeInputSource::Effect& Rumble() { return source.Effects(pad)[0]; }

    FakeInputSource source;
    intptr_t pad = 0;
    test::HeapScope scope;
    GamepadDevices* gamepads = nullptr;
};

TEST_F(GamepadDevicesTest, SticksGoThroughTheRadialDeadZone) {
    // The zone ends at magnitude 0.15 and the rest is stretched to 0 to 1: 18841 / 32767 = 0.575,
    // and (0.575 - 0.15) / 0.85 = 0.5. The diagonal row has the same magnitude, so each axis gets
    // 0.5 * 0.7071 and the direction is kept. 4900 is 0.1495 and gives 0.
    struct Case {
        const char* what;
        s32 x, y;  // raw, y as the OS reports it (down positive)
        float expectX, expectY;
    } cases[] = {
        {"full right", 32767, 0, 1.0f, 0.0f},
        {"magnitude 0.1", 3277, 0, 0.0f, 0.0f},
        {"just inside the zone", 4900, 0, 0.0f, 0.0f},
        {"magnitude 0.575", 18841, 0, 0.5f, 0.0f},
        {"magnitude 0.575 up and left", -13323, -13323, -0.3535534f, 0.3535534f},
        {"full left", -32768, 0, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        test::Send(source, pad, {{EV_ABS, ABS_X, c.x}, {EV_ABS, ABS_Y, c.y}, {EV_ABS, ABS_RX, c.x}});
        const GamepadState& s = Frame();
        EXPECT_NEAR(s.leftStickX, c.expectX, 1e-4) << c.what;
        EXPECT_NEAR(s.leftStickY, c.expectY, 1e-4) << c.what;
        // The right stick gets no y here, so its magnitude matches the left one's only when y is
        // 0.
        if (c.y == 0) {
            EXPECT_NEAR(s.rightStickX, c.expectX, 1e-4) << c.what;
        }
        EXPECT_EQ(s.GetAxis(0), s.leftStickX);
    }
}

TEST_F(GamepadDevicesTest, TriggersRunFromMinusOneToOne) {
    test::Send(source, pad, {{EV_ABS, ABS_Z, 0}, {EV_ABS, ABS_RZ, 255}});
    const GamepadState& s = Frame();
    EXPECT_TRUE(gamepads->Connected(0));
    EXPECT_FALSE(gamepads->Connected(1));
    EXPECT_EQ(s.leftTrigger, -1.0f);
    EXPECT_FLOAT_EQ(s.rightTrigger, 1.0f);
    EXPECT_EQ(s.GetAxis(4), -1.0f);
    EXPECT_FLOAT_EQ(s.GetAxis(5), 1.0f);
}

TEST_F(GamepadDevicesTest, EdgesCollectUntilCleared) {
    Frame();
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 1}});
    gamepads->Poll();
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 0}});
    // The trigger's virtual button goes down and up between two polls.
    test::Send(source, pad, {{EV_ABS, ABS_Z, 200}});
    test::Send(source, pad, {{EV_ABS, ABS_Z, 0}, {EV_ABS, ABS_RZ, 255}});
    const GamepadState& s = Frame();
    EXPECT_EQ(s.pressed & XINPUT_GAMEPAD_A, u32(XINPUT_GAMEPAD_A));
    EXPECT_EQ(s.released & XINPUT_GAMEPAD_A, u32(XINPUT_GAMEPAD_A));
    EXPECT_EQ(s.buttons & XINPUT_GAMEPAD_A, 0u);
    // The virtual buttons sit above the 16 real button bits. The left trigger went down and up, so
    // it has both edges; the right one is still held and has no release.
    const u32 lt = GamepadState::kLeftTrigger << 16, rt = GamepadState::kRightTrigger << 16;
    EXPECT_EQ(s.pressed & (lt | rt), lt | rt);
    EXPECT_EQ(s.released & (lt | rt), lt);
    EXPECT_EQ(s.buttons & (lt | rt), rt) << "held";

    gamepads->ClearEdges();
    EXPECT_EQ(gamepads->State(0).pressed, 0u);
    EXPECT_EQ(Frame().pressed, 0u) << "spent edges do not come back";
    EXPECT_EQ(gamepads->State(0).buttons, rt);
}

TEST_F(GamepadDevicesTest, SmoothingBlendsOnlyForPositiveArguments) {
    test::Send(source, pad, {{EV_ABS, ABS_X, 32767}});
    EXPECT_EQ(Frame(0.0f).smoothed[0], 1.0f) << "x = 0 snaps to the value";
    test::Send(source, pad, {{EV_ABS, ABS_X, -32768}});
    const GamepadState& s = Frame(1.0f);
    EXPECT_EQ(s.previous[0], 1.0f);
    // 0.5 * 1 + 0.5 * -1 = 0. NaN and negative arguments below get the factor 1, which takes the
    // new value whole.
    EXPECT_FLOAT_EQ(s.smoothed[0], 0.0f) << "half the old, half the new";
    EXPECT_EQ(SmoothingFactor(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ(SmoothingFactor(-3.0f), 1.0f);
}

TEST_F(GamepadDevicesTest, ClearAxisConsumesAndStaysInRange) {
    test::Send(source, pad, {{EV_ABS, ABS_X, 32767}, {EV_ABS, ABS_RZ, 255}});
    Frame();
    GamepadState s = gamepads->State(0);
    s.ClearAxis(0);
    EXPECT_EQ(s.leftStickX, 0.0f);
    EXPECT_EQ(s.previous[0], 0.0f);
    EXPECT_EQ(s.smoothed[0], 0.0f);
    s.ClearAxis(5);
    // A trigger rests at -1, so clearing it to 0 would leave it half pressed.
    EXPECT_EQ(s.rightTrigger, -1.0f);
    EXPECT_EQ(s.smoothed[5], -1.0f);

    const GamepadState before = s;
    test::ExpectAssertions asserts;
    s.ClearAxis(6);
    s.ClearAxis(0xFFFFFFFFu);
    EXPECT_EQ(s.GetAxis(6), 0.0f);
    // Two from ClearAxis() and one from GetAxis(), which still returns 0.
    EXPECT_EQ(asserts.Count(), 3);
    EXPECT_TRUE(asserts.Saw("axis < 6"));
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0) << "nothing written out of range";
}

TEST_F(GamepadDevicesTest, MotorsFollowTheirPlayersFeedback) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Full speed is 65535. Torque 1000 gives 5 percent left and 10 percent right, cut to 3276 and
    // 6553. Skid 1000 gives 30 percent on both motors, 19660. Torque 40000 is held at the maximum,
    // while NaN and infinity stop the motors.
    struct Case {
        const char* what;
        u8 active, paused;
        float torque, abs, skid;
        u16 left, right;
    } cases[] = {
        {"inactive", 0, 0, 1000, 0, 0, 0, 0},
        {"torque", 1, 0, 1000, 0, 0, 3276, 6553},
        {"abs", 1, 0, 0, 1, 0, 222, 445},
        {"skid", 1, 0, 0, 0, 1000, 19660, 19660},
        {"full", 1, 0, 40000, 0, 0, 65535, 65535},
        {"paused", 1, 1, 1000, 0, 0, 0, 0},
        {"NaN torque", 1, 0, nan, 0, 0, 0, 0},
        {"infinite skid", 1, 0, 0, 0, std::numeric_limits<float>::infinity(), 0, 0},
    };
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 1}});
    Frame();
    // A vibration that differs from every case, so each case is sent.
    ControllerFeedback warm;
    warm.effects[0].active = 1;
    warm.effects[0].steeringTorque = 10000;
    for (const Case& c : cases) {
        ControllerFeedback feedback;
        feedback.effects[0].active = c.active;
        feedback.paused = c.paused;
        feedback.effects[0].steeringTorque = c.torque;
        feedback.effects[0].abs = c.abs;
        feedback.effects[0].skid = c.skid;
        for (const ControllerFeedback* f : {&warm, &feedback}) {
            // Frame() runs first and tells whether A is held; the event then flips it. Without a
            // change the pad would count as untouched and keep its old vibration.
            test::Send(source, pad, {{EV_KEY, BTN_SOUTH, !Frame().buttons}});  // a new packet
            gamepads->SendFeedback(*f);
        }
        const auto* sent = static_cast<GamepadDevicesXInput*>(gamepads)->m_sent;
        EXPECT_EQ(sent[0].vibration.wLeftMotorSpeed, c.left) << c.what;
        EXPECT_EQ(sent[0].vibration.wRightMotorSpeed, c.right) << c.what;
        if (c.left || c.right) {
            EXPECT_TRUE(Rumble().playing) << c.what;
            EXPECT_EQ(Rumble().effect.strong, c.left) << c.what;
            EXPECT_EQ(Rumble().effect.weak, c.right) << c.what;
        } else {
            EXPECT_FALSE(Rumble().playing) << c.what;
        }
    }
    EXPECT_EQ(GamepadMotorSpeed(-1.0f), 0);
}

TEST_F(GamepadDevicesTest, AnUntouchedPadKeepsItsVibration) {
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 1}});
    Frame();
    ControllerFeedback feedback;
    feedback.effects[0].active = 1;
    feedback.effects[0].steeringTorque = 1000;
    gamepads->SendFeedback(feedback);
    EXPECT_EQ(Rumble().effect.strong, 3276);
    const u32 uploads = Rumble().uploads;

    feedback.effects[0].steeringTorque = 2000;
    Frame();
    gamepads->SendFeedback(feedback);
    EXPECT_EQ(Rumble().uploads, uploads) << "nobody touched the pad";
    EXPECT_EQ(Rumble().effect.strong, 3276);

    // Letting go of the button counts as a touch as well, so the torque of 2000 now goes out:
    // twice 3276.75, cut to 6553.
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 0}});
    Frame();
    gamepads->SendFeedback(feedback);
    EXPECT_EQ(Rumble().effect.strong, 6553);
}

TEST(GamepadVirtualButtons, KeystrokeCodesMapToTheirBits) {
    // A diagonal such as VK_PAD_LTHUMB_UPLEFT and an ordinary button such as VK_PAD_A have no
    // virtual bit and give 0.
    struct Case {
        WORD key;
        u16 bit;
    } cases[] = {
        {VK_PAD_LTRIGGER, 0x1},   {VK_PAD_RTRIGGER, 0x2},      {VK_PAD_LTHUMB_UP, 0x4},   {VK_PAD_LTHUMB_LEFT, 0x20},
        {VK_PAD_RTHUMB_UP, 0x40}, {VK_PAD_RTHUMB_LEFT, 0x200}, {VK_PAD_LTHUMB_UPLEFT, 0}, {VK_PAD_A, 0}};
    for (const Case& c : cases) EXPECT_EQ(GamepadVirtualButton(c.key), c.bit) << c.key;
}

}  // namespace
}  // namespace tavik
