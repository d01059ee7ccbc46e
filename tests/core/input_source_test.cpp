/*
 * Tests how raw evdev events become device state and change events, and how a source reports
 * devices and force effects. The translator tests reset an InputEventTranslator with a device's
 * capabilities, feed it type, code and value triples, and then compare the state with the changes
 * taken out. Changes count only once a SYN_REPORT closes their group. The FakeInputSource tests
 * plug and unplug made-up devices, where each arrival or departure takes effect at the next
 * PollHotplug.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <array>
#include <string>
#include <vector>

#include "core/os/fake_input_source.h"
#include "core/os/input_event_translator.h"
#include "support/fake_pads.h"

namespace tavik {
namespace {

using Raw = std::array<s32, 3>;

// Feeds the events and returns the changes they completed. The buffer has room for kMaxChanges and
// is then cut to the number Take returned, so an empty result means nothing was reported. State
// carries over between calls on the same translator.
std::vector<OsInputEvent> FeedAll(InputEventTranslator& t, std::initializer_list<Raw> events) {
    for (const Raw& e : events) t.Feed(u16(e[0]), u16(e[1]), e[2]);
    std::vector<OsInputEvent> out(InputEventTranslator::kMaxChanges);
    out.resize(t.Take(out.data(), u32(out.size())));
    return out;
}

TEST(InputEventTranslator, ScalesAxesFromTheirRanges) {
    // A trigger runs from 0 to 1, so 51 of 255 gives 0.2. Sticks run from -1 to 1, and both uneven
    // ends, -32768 and 32767, must reach full deflection. Pad Y axes are flipped because evdev
    // counts downwards; the wheel's ABS_Y is not, so its 255 gives +1. On joysticks the axis
    // column is a plain index, on pads a named role.
    struct Case {
        const char* what;
        InputDeviceCaps caps;
        u16 code;
        s32 raw;
        u8 axis;
        float expected;
    } cases[] = {
        {"pad stick right end", test::PadCaps(), ABS_X, 32767, kPadLeftX, 1.0f},
        {"pad stick left end", test::PadCaps(), ABS_X, -32768, kPadLeftX, -1.0f},
        {"pad stick y is up positive", test::PadCaps(), ABS_Y, -32768, kPadLeftY, 1.0f},
        {"pad right stick y down", test::PadCaps(), ABS_RY, 32767, kPadRightY, -1.0f},
        {"pad trigger full", test::PadCaps(), ABS_RZ, 255, kPadRightTrigger, 1.0f},
        {"pad trigger half", test::PadCaps(), ABS_Z, 51, kPadLeftTrigger, 0.2f},
        {"wheel centre of an even range", test::WheelCaps(), ABS_X, 32768, 0, 0.0f},
        {"wheel left end", test::WheelCaps(), ABS_X, 0, 0, -1.0f},
        {"pedal released", test::WheelCaps(), ABS_Y, 255, 1, 1.0f},
        {"pedal beyond its range is clamped", test::WheelCaps(), ABS_RZ, 4000, 2, 1.0f},
    };
    for (const Case& c : cases) {
        InputEventTranslator t;
        InputDeviceCaps caps = c.caps;
        caps.abs[c.code].value = c.raw == 0 ? 1 : 0;  // so the value is a change
        t.Reset(caps);
        const auto events = FeedAll(t, {{EV_ABS, c.code, c.raw}, {EV_SYN, SYN_REPORT, 0}});
        EXPECT_NEAR(t.State().axes[c.axis], c.expected, 1e-6) << c.what;
        // Exactly one event: the axes that did not move must stay silent.
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].type, OsInputEvent::kAxis) << c.what;
        EXPECT_EQ(events[0].index, c.axis) << c.what;
    }
}

TEST(InputEventTranslator, HatsAreFlagsOnJoysticksAndTheDpadOnPads) {
    InputEventTranslator wheel;
    wheel.Reset(test::WheelCaps());
    // For evdev hats, -1 means left on X and up on Y. The two halves arrive as separate events but
    // make one hat value.
    auto events = FeedAll(wheel, {{EV_ABS, ABS_HAT0X, -1}, {EV_ABS, ABS_HAT0Y, -1}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_EQ(events.size(), 1u) << "one change for both halves of a report";
    EXPECT_EQ(events[0].type, OsInputEvent::kHat);
    EXPECT_EQ(u32(events[0].value), kOsHatUp | kOsHatLeft);
    events = FeedAll(wheel, {{EV_ABS, ABS_HAT0Y, 0}, {EV_SYN, SYN_REPORT, 0}});
    // Only the Y half returned to 0, so the left flag must survive: each half is remembered on its
    // own.
    EXPECT_EQ(wheel.State().hats[0], u32(kOsHatLeft));

    InputEventTranslator pad;
    pad.Reset(test::PadCaps());
    // On a pad the same codes press two separate buttons, right and down, which gives two events
    // and leaves the hat value at 0.
    events = FeedAll(pad, {{EV_ABS, ABS_HAT0X, 1}, {EV_ABS, ABS_HAT0Y, 1}, {EV_SYN, SYN_REPORT, 0}});
    EXPECT_TRUE(pad.State().Button(kPadDpadRight));
    EXPECT_TRUE(pad.State().Button(kPadDpadDown));
    EXPECT_FALSE(pad.State().Button(kPadDpadUp));
    EXPECT_EQ(pad.State().hats[0], 0u);
    EXPECT_EQ(events.size(), 2u);
}

TEST(InputEventTranslator, ButtonsFollowTheirRoleOnPadsAndCodeOrderOnJoysticks) {
    InputEventTranslator pad;
    pad.Reset(test::PadCaps());
    struct Case {
        u16 code;
        u8 button;
    } padCases[] = {{BTN_SOUTH, kPadA}, {BTN_EAST, kPadB},      {BTN_X, kPadX},
                    {BTN_Y, kPadY},     {BTN_SELECT, kPadBack}, {BTN_THUMBR, kPadRightThumb}};
    // Earlier buttons stay held through the loop, so a single event per step also shows that held
    // buttons are not reported again.
    for (const Case& c : padCases) {
        const auto events = FeedAll(pad, {{EV_KEY, c.code, 1}, {EV_SYN, SYN_REPORT, 0}});
        ASSERT_EQ(events.size(), 1u) << c.code;
        EXPECT_EQ(events[0].index, c.button) << c.code;
        EXPECT_EQ(events[0].value, 1.0f);
    }
    EXPECT_TRUE(FeedAll(pad, {{EV_KEY, KEY_A, 1}, {EV_SYN, SYN_REPORT, 0}}).empty()) << "not a pad code";

    InputEventTranslator wheel;
    wheel.Reset(test::WheelCaps());
    OsInputDeviceInfo info{};
    wheel.FillInfo(info);
    // Joystick buttons are numbered by rising key code. Of the 13 here, BTN_TRIGGER is the lowest
    // and gets index 0, and BTN_TRIGGER_HAPPY1 is the highest and gets 12.
    ASSERT_EQ(info.numButtons, 13);
    EXPECT_EQ(info.buttonCodes[0], BTN_TRIGGER);
    EXPECT_EQ(info.buttonCodes[12], BTN_TRIGGER_HAPPY1);
    EXPECT_EQ(info.numAxes, 3);
    // Axes are numbered in code order too: X, Y, then Rz at index 2.
    EXPECT_EQ(info.axisUsage[2], kAxisRz);
    EXPECT_EQ(info.numHats, 1);
    // Compared as a whole, so an extra effect bit would fail as well. Rumble is not in the set,
    // which the effects test further down relies on.
    EXPECT_EQ(info.effects,
              u32(kEffectConstant | kEffectSpring | kEffectDamper | kEffectPeriodic | kEffectGain | kEffectAutocenter));
    const auto events = FeedAll(wheel, {{EV_KEY, BTN_TRIGGER_HAPPY1, 1}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].index, 12);
}

TEST(InputEventTranslator, NothingCountsBeforeItsReportAndALostReportIsResynced) {
    InputEventTranslator pad;
    pad.Reset(test::PadCaps());
    EXPECT_TRUE(FeedAll(pad, {{EV_KEY, BTN_SOUTH, 1}}).empty()) << "not yet reported";
    EXPECT_FALSE(pad.State().Button(kPadA));
    // The press fed by the earlier call was kept, and the marker alone now completes it.
    EXPECT_EQ(FeedAll(pad, {{EV_SYN, SYN_REPORT, 0}}).size(), 1u);

    // A report cut by lost events is dropped; the resync that follows brings
    // the state the device has now, and only its differences are reported.
    const auto events = FeedAll(pad, {{EV_KEY, BTN_EAST, 1},
                                      {EV_ABS, ABS_X, 32767},
                                      {EV_SYN, SYN_DROPPED, 0},
                                      {EV_KEY, BTN_SOUTH, 0},
                                      {EV_ABS, ABS_Z, 255},
                                      {EV_SYN, SYN_REPORT, 0}});
    // BTN_EAST and ABS_X came before SYN_DROPPED, so they are discarded and both stay at rest. The
    // release of BTN_SOUTH and the full trigger came after it and count.
    EXPECT_FALSE(pad.State().Button(kPadB));
    EXPECT_EQ(pad.State().axes[kPadLeftX], 0.0f);
    EXPECT_FALSE(pad.State().Button(kPadA));
    EXPECT_EQ(pad.State().axes[kPadLeftTrigger], 1.0f);
    ASSERT_EQ(events.size(), 2u);
    // The axis is listed before the button although the button was fed first, so the order of
    // changes within a report is not the order of arrival.
    EXPECT_EQ(events[0].type, OsInputEvent::kAxis);
    EXPECT_EQ(events[1].type, OsInputEvent::kButton);
}

TEST(InputEventTranslator, StartsFromTheDevicesCurrentValues) {
    InputDeviceCaps caps = test::PadCaps();
    // The capabilities also carry the values at the time the device is opened. A trigger already
    // held at 255 and a pressed start button must show in the state right after Reset, without any
    // event.
    caps.abs[ABS_RZ].value = 255;
    caps.SetKey(BTN_START, true);
    InputEventTranslator pad;
    pad.Reset(caps);
    EXPECT_EQ(pad.State().axes[kPadRightTrigger], 1.0f);
    EXPECT_TRUE(pad.State().Button(kPadStart));
    EXPECT_EQ(pad.Ready(), 0u) << "the first state is no change";
}

TEST(InputEventTranslator, ClassifiesByCapabilities) {
    InputDeviceCaps keyboard{};
    for (u32 k = KEY_ESC; k <= KEY_Z; ++k) keyboard.SetKey(k);
    InputDeviceCaps mouse{};
    mouse.eventTypes |= 1u << EV_REL;
    mouse.SetKey(BTN_LEFT);
    mouse.SetKey(BTN_RIGHT);
    // Has absolute axes and a button, much like a stick, but the touch and finger codes must keep
    // it from being taken for one.
    InputDeviceCaps touchpad{};
    touchpad.SetAbs(ABS_X, 0, 1000);
    touchpad.SetAbs(ABS_Y, 0, 1000);
    touchpad.SetKey(BTN_TOUCH);
    touchpad.SetKey(BTN_TOOL_FINGER);
    touchpad.SetKey(BTN_LEFT);
    InputDeviceCaps sensors{};
    sensors.SetAbs(ABS_X, -32768, 32767);
    sensors.SetAbs(ABS_Y, -32768, 32767);
    sensors.properties = 1u << INPUT_PROP_ACCELEROMETER;
    // Identical to a real pad except for the accelerometer property, so that property must
    // outweigh the sticks and buttons.
    InputDeviceCaps padSensors = test::PadCaps();
    padSensors.properties = 1u << INPUT_PROP_ACCELEROMETER;
    InputDeviceCaps stick{};
    stick.SetAbs(ABS_X, 0, 1023);
    stick.SetAbs(ABS_Y, 0, 1023);
    stick.SetKey(BTN_TRIGGER);
    InputDeviceCaps buttonBox{};  // only hats and extra buttons
    buttonBox.SetAbs(ABS_HAT0X, -1, 1);
    buttonBox.SetKey(BTN_TRIGGER_HAPPY5);
    InputDeviceCaps axesOnly{};
    axesOnly.SetAbs(ABS_X, 0, 255);

    struct Case {
        const char* what;
        // A reference member, which avoids copying the capabilities. Temporaries used in the table
        // live as long as the array, because brace initialization of an aggregate extends their
        // life.
        const InputDeviceCaps& caps;
        OsInputDeviceClass expected;
    } cases[] = {
        {"pad", test::PadCaps(), OsInputDeviceClass::kGamepad},
        {"wheel", test::WheelCaps(), OsInputDeviceClass::kJoystick},
        {"stick", stick, OsInputDeviceClass::kJoystick},
        {"button box", buttonBox, OsInputDeviceClass::kJoystick},
        {"keyboard", keyboard, OsInputDeviceClass::kOther},
        {"mouse", mouse, OsInputDeviceClass::kOther},
        {"touchpad", touchpad, OsInputDeviceClass::kOther},
        {"motion sensors", sensors, OsInputDeviceClass::kOther},
        {"a pad's motion sensors", padSensors, OsInputDeviceClass::kOther},
        {"axes without buttons", axesOnly, OsInputDeviceClass::kOther},
    };
    // Keyboards, mice, touchpads and motion sensors must all end as kOther, so they are not
    // offered as game controllers.
    for (const Case& c : cases) EXPECT_EQ(ClassifyInputDevice(c.caps), c.expected) << c.what;
}

TEST(FakeInputSource, DevicesComeAndGoWithTheirListenersTold) {
    FakeInputSource source;
    struct Heard {
        std::vector<std::string> lines;
        // The listener is a plain function with a user pointer. It logs \"+\" or \"-\" and the
        // device name, so the order of calls can be compared as text.
        static void On(void* user, const OsInputDeviceInfo& d, bool arrived) {
            static_cast<Heard*>(user)->lines.push_back(std::string(arrived ? "+" : "-") + d.name);
        }
    } heard;
    // Plug returns a handle for the test's side of the device. The id that the source's own calls
    // take is looked up with IdOf, after the poll has let the device in.
    const intptr_t pad = source.Plug(test::PadCaps(), "Pad");
    source.PollHotplug();
    const u32 id = source.IdOf(pad);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(source.AddListener(&Heard::On, &heard));
    EXPECT_EQ(heard.lines, std::vector<std::string>{"+Pad"}) << "a new listener hears of present devices";

    const intptr_t wheel = source.Plug(test::WheelCaps(), "Wheel");
    source.PollHotplug();
    OsInputDeviceInfo list[OsInputSource::kMaxDevices];
    ASSERT_EQ(source.ListDevices(list, OsInputSource::kMaxDevices), 2u);
    OsInputDeviceInfo info;
    ASSERT_TRUE(source.GetInfo(source.IdOf(wheel), &info));
    EXPECT_EQ(info.deviceClass, OsInputDeviceClass::kJoystick);
    EXPECT_EQ(info.vendorId, 0x046D);

    // This press is not read before the unplug, so the later ReadEvents also shows that waiting
    // events do not outlast the device.
    test::Send(source, pad, {{EV_KEY, BTN_SOUTH, 1}});
    source.Unplug(pad);
    source.PollHotplug();
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"+Pad", "+Wheel", "-Pad"}));
    OsInputEvent events[4];
    EXPECT_EQ(source.ReadEvents(id, events, 4), 0u) << "a departed device reads nothing";
    OsInputState state;
    EXPECT_FALSE(source.GetState(id, &state));
    EXPECT_EQ(source.Upload(id, OsForceEffect{}), -1);

    // The same capabilities and name count as a new device, so a stale id can never reach the
    // wrong one.
    const intptr_t again = source.Plug(test::PadCaps(), "Pad");
    source.PollHotplug();
    EXPECT_NE(source.IdOf(again), id) << "ids are never reused";
    // heard is declared after source and so is destroyed first; removing the listener keeps the
    // source from holding a pointer to it.
    source.RemoveListener(&Heard::On, &heard);
}

TEST(FakeInputSource, EffectsReachTheDeviceAndEndWithIt) {
    FakeInputSource source;
    const intptr_t wheel = source.Plug(test::WheelCaps(), "Wheel");
    // The last argument makes a device that has the same capabilities but accepts no effects.
    const intptr_t readOnly = source.Plug(test::WheelCaps(), "Read only", false);
    source.PollHotplug();
    const u32 id = source.IdOf(wheel);

    OsForceEffect spring;
    spring.type = OsForceEffect::kSpring;
    spring.rightCoefficient = 1000;
    const s32 effect = source.Upload(id, spring);
    ASSERT_GE(effect, 0);
    EXPECT_TRUE(source.Play(id, effect));
    spring.rightCoefficient = 2000;
    // Passing an existing effect id updates that effect in place. The checks below show the new
    // coefficient of 2000 and that the effect kept playing.
    EXPECT_EQ(source.Upload(id, spring, effect), effect) << "an update keeps the id";
    EXPECT_EQ(source.Effects(wheel)[effect].effect.rightCoefficient, 2000);
    EXPECT_TRUE(source.Effects(wheel)[effect].playing);
    EXPECT_EQ(source.Upload(id, OsForceEffect{}), -1) << "no rumble on this wheel";
    EXPECT_TRUE(source.SetGain(id, 0.5f));
    // Gain is scaled to 0..65535 and cut to a whole number: 0.5 * 65535 = 32767.5 becomes 32767.
    EXPECT_EQ(source.Gain(wheel), 32767u);
    // NaN has no defined conversion to an integer, so it must be turned into 0. The call itself
    // still succeeds.
    EXPECT_TRUE(source.SetAutocenter(id, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(source.Autocenter(wheel), 0u);
    EXPECT_TRUE(source.Stop(id, effect));
    EXPECT_FALSE(source.Effects(wheel)[effect].playing);
    EXPECT_TRUE(source.Erase(id, effect));
    EXPECT_FALSE(source.Play(id, effect)) << "erased";

    EXPECT_EQ(source.Upload(source.IdOf(readOnly), spring), -1) << "opened without effects";

    // Leaves an effect playing when the wheel is unplugged, so the final loop shows that departure
    // stops it. The loop looks through the handle, which still works after the device has gone.
    ASSERT_TRUE(source.Play(id, source.Upload(id, spring)));
    source.Unplug(wheel);
    source.PollHotplug();
    for (u32 i = 0; i < FakeInputSource::kMaxEffects; ++i) EXPECT_FALSE(source.Effects(wheel)[i].playing);
}

}  // namespace
}  // namespace tavik
