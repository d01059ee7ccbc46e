/*
 * Drives the XInput entry points against a fake input source: a test plugs a pad, sends it Linux
 * input events, and reads the outcome back as XInput state, keystrokes, capabilities or motor
 * effects. The fixture makes its own source the shim's source for the length of a test, so XInput
 * calls and fake devices meet there without real hardware. A pad must be plugged before events are
 * sent to it, and tests that compare packet numbers or keystrokes depend on the order of the
 * events.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <vector>

#include "support/fake_pads.h"
#include "xinput/xinput.h"

namespace tavik {
namespace {

class XInputShim : public ::testing::Test {
protected:
    // The shim gets a pointer to a member of this fixture, so the destructor has to take it back;
    // its body runs before source is destroyed.
    XInputShim() { xinput_shim::UseSource(&source); }
    ~XInputShim() override { xinput_shim::UseSource(nullptr); }

    // Drains the queue up to the first result other than success, so a second call sees just what
    // was queued since.
    std::vector<std::pair<WORD, WORD>> Keystrokes(DWORD user) {
        std::vector<std::pair<WORD, WORD>> keys;
        XINPUT_KEYSTROKE k;
        while (XInputGetKeystroke(user, 0, &k) == ERROR_SUCCESS) {
            EXPECT_EQ(k.UserIndex, user);
            keys.emplace_back(k.VirtualKey, k.Flags);
        }
        return keys;
    }

    FakeInputSource source;
};

TEST_F(XInputShim, PadsComeAndGoTakingTheLowestFreePad) {
    XINPUT_STATE state;
    // Index 0 is valid but empty, which is a different answer from the bad-arguments one given for
    // index 4.
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    const intptr_t first = source.Plug(test::PadCaps(), "First");
    const intptr_t second = source.Plug(test::PadCaps(), "Second");
    source.Plug(test::WheelCaps(), "A wheel is no pad");
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(XInputGetState(1, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(XInputGetState(2, &state), DWORD(ERROR_DEVICE_NOT_CONNECTED));

    source.Unplug(first);
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    // A press sent to the second device has to show at index 1, which proves that the index still
    // means the same device and did not shift down to 0.
    test::Send(source, second, {{EV_KEY, BTN_SOUTH, 1}});
    ASSERT_EQ(XInputGetState(1, &state), DWORD(ERROR_SUCCESS)) << "the other pad keeps its place";
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);

    source.Plug(test::PadCaps(), "Third");
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS)) << "the lowest free pad";

    XINPUT_CAPABILITIES caps;
    ASSERT_EQ(XInputGetCapabilities(1, XINPUT_FLAG_GAMEPAD, &caps), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(caps.Type, XINPUT_DEVTYPE_GAMEPAD);
    EXPECT_EQ(caps.Flags, XINPUT_CAPS_FFB_SUPPORTED);
}

TEST_F(XInputShim, RefusesBadArguments) {
    XINPUT_STATE state;
    XINPUT_VIBRATION vibration{};
    XINPUT_KEYSTROKE key;
    XINPUT_CAPABILITIES caps;
    EXPECT_EQ(XInputGetState(4, &state), DWORD(ERROR_BAD_ARGUMENTS));
    // No pad is plugged in this test, so the null pointer has to be judged before the missing
    // device.
    EXPECT_EQ(XInputGetState(0, nullptr), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputSetState(4, &vibration), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputSetState(0, nullptr), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputGetKeystroke(255, 0, &key), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputGetKeystroke(0, 0, nullptr), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputGetCapabilities(0, 2, &caps), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputGetCapabilities(0, 0, nullptr), DWORD(ERROR_BAD_ARGUMENTS));

    EXPECT_EQ(XInputProcByOrdinal(2), reinterpret_cast<void*>(&XInputGetState));
    EXPECT_EQ(XInputProcByOrdinal(3), reinterpret_cast<void*>(&XInputSetState));
    EXPECT_EQ(XInputProcByOrdinal(8), reinterpret_cast<void*>(&XInputGetKeystroke));
    EXPECT_EQ(XInputProcByOrdinal(100), nullptr);
}

TEST_F(XInputShim, PacketsMoveOnChangesOnly) {
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    XINPUT_STATE a, b;
    ASSERT_EQ(XInputGetState(0, &a), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(XInputGetState(0, &b), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(a.dwPacketNumber, b.dwPacketNumber);
    // The OS's y grows down, so -32768 has to change sign; 32768 does not fit a signed 16-bit
    // value and the expected result is 32767.
    test::Send(source, pad, {{EV_ABS, ABS_X, 32767}, {EV_ABS, ABS_Y, -32768}, {EV_ABS, ABS_RZ, 255}});
    ASSERT_EQ(XInputGetState(0, &b), DWORD(ERROR_SUCCESS));
    EXPECT_GT(b.dwPacketNumber, a.dwPacketNumber);
    EXPECT_EQ(b.Gamepad.sThumbLX, 32767);
    EXPECT_EQ(b.Gamepad.sThumbLY, 32767) << "y up positive";
    EXPECT_EQ(b.Gamepad.bRightTrigger, 255);
    test::Send(source, pad, {{EV_ABS, ABS_X, 32767}});
    ASSERT_EQ(XInputGetState(0, &a), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(a.dwPacketNumber, b.dwPacketNumber) << "a report that changes nothing";
}

TEST_F(XInputShim, ChangesQueueKeystrokes) {
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    XINPUT_STATE state;
    XInputGetState(0, &state);
    EXPECT_TRUE(Keystrokes(0).empty());
    XINPUT_KEYSTROKE key;
    EXPECT_EQ(XInputGetKeystroke(0, 0, &key), DWORD(ERROR_EMPTY));

    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 1}});
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 0}, {EV_ABS, ABS_Z, 31}});
    test::Send(source, pad, {{EV_ABS, ABS_Z, 30}, {EV_ABS, ABS_X, 7850}});
    test::Send(source, pad, {{EV_ABS, ABS_Y, -8000}});  // up (the OS's y grows down) and right
    test::Send(source, pad, {{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_Y, 0}, {EV_ABS, ABS_RX, -8689}});
    // The values sit at the thresholds: a trigger at 31 is down and at 30 is up, and a left thumb
    // at 7850 has left its centre. Moving from right to up-right releases the old direction before
    // pressing the new one. RX at -8689 adds nothing.
    const std::vector<std::pair<WORD, WORD>> expected = {
        {VK_PAD_A, XINPUT_KEYSTROKE_KEYDOWN},
        {VK_PAD_A, XINPUT_KEYSTROKE_KEYUP},
        {VK_PAD_LTRIGGER, XINPUT_KEYSTROKE_KEYDOWN},
        {VK_PAD_LTRIGGER, XINPUT_KEYSTROKE_KEYUP},
        {VK_PAD_LTHUMB_RIGHT, XINPUT_KEYSTROKE_KEYDOWN},
        {VK_PAD_LTHUMB_RIGHT, XINPUT_KEYSTROKE_KEYUP},
        {VK_PAD_LTHUMB_UPRIGHT, XINPUT_KEYSTROKE_KEYDOWN},
        {VK_PAD_LTHUMB_UPRIGHT, XINPUT_KEYSTROKE_KEYUP},
    };
    EXPECT_EQ(Keystrokes(0), expected) << "the right thumb at its dead zone is still centred";

    // The queue holds 64; the newest are dropped.
    for (int i = 0; i < 80; ++i) test::Send(source, pad, {{EV_KEY, BTN_EAST, !(i & 1)}});
    // Even values of i press and odd ones release, so the loop makes 80 changes on a queue emptied
    // just before; 64 are kept and 16 are lost.
    EXPECT_EQ(Keystrokes(0).size(), 64u);
}

TEST_F(XInputShim, VibrationIsOneRumbleEffect) {
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    XINPUT_VIBRATION v{0xFFFF, 0x1000};
    ASSERT_EQ(XInputSetState(0, &v), DWORD(ERROR_SUCCESS));
    v = {0x2000, 0x3000};
    ASSERT_EQ(XInputSetState(0, &v), DWORD(ERROR_SUCCESS));
    const FakeInputSource::Effect* effects = source.Effects(pad);
    ASSERT_TRUE(effects[0].used);
    EXPECT_FALSE(effects[1].used) << "one effect, updated";
    EXPECT_EQ(effects[0].effect.type, OsForceEffect::kRumble);
    EXPECT_EQ(effects[0].effect.strong, 0x2000) << "left motor is the strong one";
    EXPECT_EQ(effects[0].effect.weak, 0x3000);
    EXPECT_TRUE(effects[0].playing);
    // Both speeds at zero stop the effect; effects still points at the fake's live record, so the
    // change shows without asking again.
    v = {0, 0};
    ASSERT_EQ(XInputSetState(0, &v), DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(effects[0].playing);

    const intptr_t quiet = source.Plug(test::PadCaps(false), "No motors");
    // A pad without motors accepts the call with success; it differs in its capability flags and
    // in having no effect uploaded.
    ASSERT_EQ(XInputSetState(1, &v), DWORD(ERROR_SUCCESS));
    XINPUT_CAPABILITIES caps;
    ASSERT_EQ(XInputGetCapabilities(1, 0, &caps), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(caps.Flags, 0);
    EXPECT_FALSE(source.Effects(quiet)[0].used);
}

}  // namespace
}  // namespace tavik
