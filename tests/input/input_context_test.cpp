/*
 * Checks how raw device states turn into the values of a record's input fields, and how such a
 * record is then sent as bits, reset and clamped. Devices holds one frame of input at rest; a test
 * changes a few members, and Evaluation builds a context from a list of mappings and runs it on
 * those states to fill a fresh TestRecord. Field, Slot and Value look results up by field name, so
 * that tables of cases can share one loop. An evaluation reaches the Devices through pointers and
 * may write to them, by consuming inputs or setting joystick outputs, so runs on the same Devices
 * can affect each other. The later tests fill the record by hand instead.
 */
#include "tavik/input/input_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/heap.h"
#include "tavik/core/keys.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/input/input_device_states.h"

namespace tavik {
namespace {

// spare has a slot but no row in the field table below, so the record holds one slot that no field
// describes. The bit form test relies on this when it counts six fields.
#define TEST_SLOTS(X) X(accel) X(steer) X(held) X(tap) X(lift) X(free) X(spare)
// The last column is the limit of a range: Unipolar runs from 0 to it, Bipolar from minus the
// limit to plus the limit. INFINITY leaves free unclamped, so tests can read raw sums from it.
#define TEST_FIELDS(X)                       \
    X(accel, "Accel", Range, Unipolar, 1.0f) \
    X(steer, "Steer", Range, Bipolar, 1.0f)  \
    X(held, "Held", Action, Held, 0.0f)      \
    X(tap, "Tap", Action, Pressed, 0.0f)     \
    X(lift, "Lift", Action, Released, 0.0f)  \
    X(free, "Free", Range, Bipolar, INFINITY)
// Gives the record its header, one slot per name above and the static kFields table that the
// lookups below search.
tqINPUT_RECORD(TestRecord, TEST_SLOTS, TEST_FIELDS);

// The vendor id sits in the upper 32 bits and the product id in the lower 32; Devices splits the
// key the same way when it labels a joystick.
constexpr u64 kWheel = u64(0x046D) << 32 | 0xC29B;

InputMapping Make(s32 kind, s32 device) {
    InputMapping m;
    m.kind = kind;
    m.device = device;
    return m;
}
// On a range a key that is up counts as minus its scale: with 0.5 on steer, held gives 0.5 and up
// gives -0.5. A scale of 0 acts as 1, so a plain mapping on accel runs from 0 to 1.
InputMapping MappingKey(s32 key, float scale = 0.0f) {
    InputMapping m = Make(InputMapping::Action, InputDeviceClass::Keyboard);
    m.keyAction = {key, scale};
    return m;
}
// hi pulls the range to 1 and lo to -1; both together cancel to 0. The same pair can also drive an
// action field.
InputMapping KeyPair(s32 hi, s32 lo) {
    InputMapping m = Make(InputMapping::Range, InputDeviceClass::Keyboard);
    m.keyRange = {hi, lo};
    return m;
}
// A sensitivity of 0 means unscaled: 500 counts of movement arrive as 500.
InputMapping MouseAxis(s32 axis, float sensitivity = 0.0f) {
    InputMapping m = Make(InputMapping::Range, InputDeviceClass::Mouse);
    m.mouse = {axis, sensitivity, 0.0f, 0.0f};
    return m;
}
InputMapping MouseButton(s32 button) {
    InputMapping m = Make(InputMapping::Action, InputDeviceClass::Mouse);
    m.mouse.index = button;
    return m;
}
InputMapping::Axis Shaped(s32 index, float sensitivity, float exponent, float deadzone, s32 extraMode = 0,
                          s32 extra = 0) {
    return {index, sensitivity, exponent, deadzone, extraMode, extra, 0.0f};
}
// Axes 0 and 1 are the left stick's x and y, 2 is the right stick's x, and 4 and 5 are the left
// and right triggers. extra names a second axis by the same numbers, and extraMode says how it is
// combined with the first.
InputMapping PadAxis(s32 axis, float sensitivity = 1.0f, float exponent = 1.0f, float deadzone = 0.0f,
                     s32 extraMode = 0, s32 extra = 0) {
    InputMapping m = Make(InputMapping::Range, InputDeviceClass::Gamepad);
    m.gamepad = Shaped(axis, sensitivity, exponent, deadzone, extraMode, extra);
    return m;
}
// The index carries a bit mask here, not a button number. The whole mask has to be held: kA | kB
// with just kA down gives 0. An empty mask, which such a check would let through, counts as up.
InputMapping PadButtons(u32 mask) {
    InputMapping m = Make(InputMapping::Action, InputDeviceClass::Gamepad);
    m.gamepad.index = s32(mask);
    return m;
}
// The zero shape values mean no shaping, so an axis at -0.25 arrives as -0.25.
InputMapping JoyAxis(u64 key, s32 axis) {
    InputMapping m = Make(InputMapping::Range, InputDeviceClass::Joystick);
    m.joystick.vidPid = key;
    m.joystick.input = Shaped(axis, 0.0f, 0.0f, 0.0f);
    return m;
}
// The device is found by its ids, not by its place in the joystick array, so a key that differs by
// 1 reads nothing.
InputMapping JoyButton(u64 key, s32 button) {
    InputMapping m = Make(InputMapping::Action, InputDeviceClass::Joystick);
    m.joystick.vidPid = key;
    m.joystick.input.index = button;
    return m;
}
InputMapping VrButton(const char* model, s32 button) {
    InputMapping m = Make(InputMapping::Action, InputDeviceClass::VrHands);
    // Copies at most kModelLength - 1 characters and so leaves the last byte of the array as Make
    // built it.
    strncpy(m.vr.model, model, InputMapping::kModelLength - 1);
    m.vr.input.index = button;
    return m;
}

constexpr u32 kA = 0x1000, kB = 0x2000;  // two pad buttons

// Every device the evaluation reads, at rest: pads connected, triggers released.
struct Devices {
    // Zeroed members already mean rest except on triggers, which run from -1 to 1. A trigger left
    // at 0 would read as half pulled on a one-sided field: (0 + 1) / 2 = 0.5.
    Devices() {
        for (GamepadState& pad : pads) {
            pad.leftTrigger = pad.rightTrigger = -1.0f;
            // Entries 4 and 5 are the triggers, as in the axis numbers of PadAxis; their earlier
            // and smoothed values have to agree with the current -1.
            for (u32 a = 4; a < 6; ++a) pad.previous[a] = pad.smoothed[a] = -1.0f;
        }
        for (u8& on : padOn) on = 1;
        // Slot 0 answers to kWheel. The other joysticks and the serial devices stay invalid until
        // a test gives them ids and turns them on.
        joys[0].vendorId = u32(kWheel >> 32);
        joys[0].productId = u32(kWheel);
        joyOn[0] = 1;
        strcpy(vr[0].modelName, "Oculus");
        vrOn[0] = 1;
    }
    // The view holds pointers into this object, so it must not outlive it, and a consumed input or
    // joystick output written through it shows up in the members here.
    InputDeviceView View() {
        InputDeviceView v;
        v.basic = &basic;
        v.gamepads = pads;
        v.gamepadConnected = padOn;
        v.joysticks = joys.get();
        v.joystickValid = joyOn;
        v.serial = serial.get();
        v.serialValid = serialOn;
        v.vrHands = vr;
        v.vrHandsValid = vrOn;
        return v;
    }
    // Sets both the down state and this frame's press edge. Hold sets the down state alone, which
    // is a key that went down in an earlier frame.
    void Press(s32 key) {
        basic.keys[key] = 1;
        basic.keyPresses[key] = 1;
    }
    void Hold(s32 key) { basic.keys[key] = 1; }
    // Adds to the buttons already held and leaves the pressed and released edges to the test.
    void HoldPad(u32 mask, u32 pad = 0) { pads[pad].buttons |= mask; }

    BufferedInput basic{};
    GamepadState pads[4]{};
    u8 padOn[4]{};
    std::unique_ptr<JoystickState[]> joys{new JoystickState[8]()};
    u8 joyOn[8]{};
    std::unique_ptr<JoystickState[]> serial{new JoystickState[32]()};
    u8 serialOn[32]{};
    VrHandsState vr[2]{};
    u8 vrOn[2]{};
};

// The comparison is exact in case. An unknown key fails the test but still returns the first
// field, so that callers have a valid reference. The reference points into the static table, which
// lets tests pass &Field(...) as a table of one.
const InputField& Field(const char* key) {
    for (const InputField& f : TestRecord::kFields)
        if (!strcmp(f.key, key)) return f;
    ADD_FAILURE() << key;
    return TestRecord::kFields[0];
}
// The field's offset counts from the start of the record, not from the end of its header.
const InputSlot& Slot(const TestRecord& r, const char* key) {
    return *reinterpret_cast<const InputSlot*>(reinterpret_cast<const u8*>(&r) + Field(key).offset);
}
// Takes the route through the header that the field itself offers. Tests write here and read back
// through Slot, so both must reach the same bytes.
InputSlot& MutableSlot(TestRecord& r, const char* key) { return Field(key).GetBaseInput(r.header); }
// An action yields its press count as a float, so one expected number can serve both kinds of
// field.
float Value(const TestRecord& r, const char* key) {
    const InputField& f = Field(key);
    return f.kind == InputField::kRange ? Slot(r, key).value : float(Slot(r, key).presses);
}

// Keep this alive as long as a record it returned is in use: a slot's source points at a mapping
// stored in the context.
struct Evaluation {
    // Without a table of its own, a test gets fields that do not consume their inputs.
    explicit Evaluation(std::vector<ControlsConfig::Item> items,
                        ArrayView<const InputField> fields = TestRecord::kFields)
        : m_items(std::move(items)), context("Test", fields) {
        // Reads m_items, since the items parameter has been moved from by now.
        context.SetMappings({m_items.data(), u32(m_items.size())});
    }
    // Starts from a zeroed record, so press counts and flags do not carry over between runs. The
    // devices do carry over: what one run consumes is gone for the next.
    TestRecord Run(Devices& d, u32 player = 0, bool consume = true) {
        TestRecord r{};
        context.Update(r.header, d.View(), &d.basic, &d.basic, player, consume);
        return r;
    }
    std::vector<ControlsConfig::Item> m_items;
    InputContext context;
};

// The context name has to match the one Evaluation gives its context, or SetMappings drops the
// item.
ControlsConfig::Item Item(const char* field, InputMapping m) { return {"Test", field, m}; }

struct EdgeCase {
    const char* what;
    std::vector<ControlsConfig::Item> items;
    std::function<void(Devices&)> setup;
    const char* field;
    float expected;
};

TEST(InputContext, EdgeCases) {
    const auto none = [](Devices&) {};
    // A one-sided field maps -1..1 onto 0..1, which is why a resting stick gives 0.5 on accel.
    // With two keys on steer, scaled 1 and -1, rest is -1 + 1 = 0; holding D makes it 1 + 1 = 2,
    // which the limit cuts to 1. The dead zone case is (0.6 - 0.2) / (1 - 0.2) = 0.5.
    const std::vector<EdgeCase> cases = {
        {"trigger at rest", {Item("accel", PadAxis(5))}, none, "accel", 0.0f},
        {"trigger fully pressed",
         {Item("accel", PadAxis(5))},
         [](Devices& d) { d.pads[0].rightTrigger = 1.0f; },
         "accel",
         1.0f},
        {"stick at rest on a one-sided field", {Item("accel", PadAxis(0))}, none, "accel", 0.5f},
        {"key held on accel", {Item("accel", MappingKey('W'))}, [](Devices& d) { d.Hold('W'); }, "accel", 1.0f},
        {"key up on accel", {Item("accel", MappingKey('W'))}, none, "accel", 0.0f},
        {"key held on steer", {Item("steer", MappingKey('D', 0.5f))}, [](Devices& d) { d.Hold('D'); }, "steer", 0.5f},
        {"key up on steer", {Item("steer", MappingKey('D', 0.5f))}, none, "steer", -0.5f},
        {"two keys at rest",
         {Item("steer", MappingKey('D', 1.0f)), Item("steer", MappingKey('A', -1.0f))},
         none,
         "steer",
         0.0f},
        {"two keys, one held, clamped from 2",
         {Item("steer", MappingKey('D', 1.0f)), Item("steer", MappingKey('A', -1.0f))},
         [](Devices& d) { d.Hold('D'); },
         "steer",
         1.0f},
        {"key pair high", {Item("steer", KeyPair('D', 'A'))}, [](Devices& d) { d.Hold('D'); }, "steer", 1.0f},
        {"key pair low", {Item("steer", KeyPair('D', 'A'))}, [](Devices& d) { d.Hold('A'); }, "steer", -1.0f},
        {"key pair both",
         {Item("steer", KeyPair('D', 'A'))},
         [](Devices& d) {
             d.Hold('D');
             d.Hold('A');
         },
         "steer",
         0.0f},
        {"dead zone 0.2 on 0.6",
         {Item("steer", PadAxis(0, 1.0f, 1.0f, 0.2f))},
         [](Devices& d) { d.pads[0].leftStickX = 0.6f; },
         "steer",
         0.5f},
        {"exponent 2 on 0.5",
         {Item("steer", PadAxis(0, 1.0f, 2.0f))},
         [](Devices& d) { d.pads[0].leftStickX = 0.5f; },
         "steer",
         0.25f},
        {"negative sensitivity inverts a one-sided range",
         {Item("accel", PadAxis(0, -1.0f))},
         [](Devices& d) { d.pads[0].leftStickX = -0.5f; },
         "accel",
         0.75f},
        {"join with the extra axis",
         {Item("steer", PadAxis(0, 1.0f, 1.0f, 0.0f, 1, 2))},
         [](Devices& d) {
             // Axis 0 is the mapping's main axis and the right stick's x, number 2, is its extra
             // one.
             d.pads[0].leftStickX = 0.6f;
             d.pads[0].rightStickX = -0.2f;
         },
         "steer",
         0.4f},
        {"overlay the extra axis",
         {Item("steer", PadAxis(0, 1.0f, 1.0f, 0.0f, 2, 2))},
         [](Devices& d) {
             // Mode 2 adds the two axes: 0.3 + 0.2 = 0.5.
             d.pads[0].leftStickX = 0.3f;
             d.pads[0].rightStickX = 0.2f;
         },
         "steer",
         0.5f},
        {"two firing mappings count twice",
         {Item("held", PadButtons(kA)), Item("held", MappingKey('J'))},
         [](Devices& d) {
             // Each mapping that fires adds one press, so the pad button and the key make 2.
             d.HoldPad(kA);
             d.Hold('J');
         },
         "held",
         2.0f},
        {"unbounded field is not clamped",
         {Item("free", MouseAxis(0))},
         [](Devices& d) {
             // Mouse axes read as 0 unless this is set, as the next case shows with the same
             // movement.
             d.basic.mouseLocked = true;
             d.basic.mouseDx = 500;
         },
         "free",
         500.0f},
        {"mouse reads nothing while not enabled",
         {Item("free", MouseAxis(0))},
         [](Devices& d) { d.basic.mouseDx = 500; },
         "free",
         0.0f},
        // An exponent <= 0 from a file turns a rest value into infinity.
        {"infinite shaped value adds nothing",
         {Item("free", MouseAxis(0)), Item("free", PadAxis(0, 1.0f, -1.0f))},
         [](Devices& d) {
             // The resting stick with exponent -1 gives 0 to the power of -1, which is infinite.
             // That mapping is skipped, and the 3 from the mouse has to survive it.
             d.basic.mouseLocked = true;
             d.basic.mouseDx = 3;
         },
         "free",
         3.0f},
        {"mask needs every button held",
         {Item("held", PadButtons(kA | kB))},
         [](Devices& d) { d.HoldPad(kA); },
         "held",
         0.0f},
        {"mask pressed: one pressed, all held",
         {Item("tap", PadButtons(kA | kB))},
         [](Devices& d) {
             // Both buttons are down, but just one has its edge in this frame; that is the moment
             // the combination becomes complete.
             d.HoldPad(kA | kB);
             d.pads[0].pressed = kB;
         },
         "tap",
         1.0f},
        {"mask released: one released, the other held",
         {Item("lift", PadButtons(kA | kB))},
         [](Devices& d) {
             // kB has already left the held buttons, so the release shows in its edge while kA is
             // still down.
             d.HoldPad(kA);
             d.pads[0].released = kB;
         },
         "lift",
         1.0f},
        {"empty mask is never down", {Item("held", PadButtons(0))}, none, "held", 0.0f},
        // The pair's previous value comes from down and this frame's edges.
        {"key pair pressed this frame",
         {Item("tap", KeyPair('D', 'A'))},
         [](Devices& d) { d.Press('D'); },
         "tap",
         1.0f},
        {"key pair held from before", {Item("tap", KeyPair('D', 'A'))}, [](Devices& d) { d.Hold('D'); }, "tap", 0.0f},
        {"key pair released this frame",
         {Item("lift", KeyPair('D', 'A'))},
         [](Devices& d) { d.basic.keyReleases['D'] = 1; },
         "lift",
         1.0f},
        {"key pair released and pressed again",
         {Item("tap", KeyPair('D', 'A'))},
         [](Devices& d) {
             // Down now with both edges set means the key was also down before this frame. The
             // pair's value is the same before and after, so no press is counted.
             d.Press('D');
             d.basic.keyReleases['D'] = 1;
         },
         "tap",
         0.0f},
        {"joystick of another device",
         {Item("held", JoyButton(kWheel + 1, 3))},
         [](Devices& d) { d.joys[0].held.Set(3); },
         "held",
         0.0f},
        {"joystick button",
         {Item("held", JoyButton(kWheel, 3))},
         [](Devices& d) { d.joys[0].held.Set(3); },
         "held",
         1.0f},
        {"serial device by its ids",
         {Item("steer", JoyAxis(kWheel, 7))},
         [](Devices& d) {
             // The last serial slot is used, so the search has to cover the whole array. joys[0]
             // has the same ids but its axis 7 rests at 0.
             d.serial[31].vendorId = u32(kWheel >> 32);
             d.serial[31].productId = u32(kWheel);
             d.serial[31].axes[7] = -0.25f;
             d.serialOn[31] = 1;
         },
         "steer",
         -0.25f},
        // Indices from user files beyond the device arrays read as inactive.
        {"indices out of range",
         {Item("held", JoyButton(kWheel, 144)), Item("held", JoyButton(kWheel, -1)), Item("steer", JoyAxis(kWheel, 8)),
          Item("held", MappingKey(Key::Last + 1)), Item("held", MappingKey(-1)), Item("held", MouseButton(8)),
          Item("steer", MouseAxis(3, 1.0f)), Item("steer", PadAxis(6)), Item("steer", KeyPair(-1, 4000)),
          Item("held", VrButton("Oculus", 256)), Item("held", VrButton("Oculus", -5))},
         [](Devices& d) {
             // Turns on the inputs that do exist, so that a bad index which wrapped or was cut to
             // the last entry would count as a press.
             memset(d.joys[0].held.words, 0xFF, sizeof d.joys[0].held.words);
             memset(d.vr[0].held.words, 0xFF, sizeof d.vr[0].held.words);
             memset(d.basic.keys, 1, sizeof d.basic.keys);
             memset(d.basic.buttons, 1, sizeof d.basic.buttons);
             d.basic.mouseLocked = true;
         },
         "held",
         0.0f},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New devices for each case, as setup and evaluation both may change them.
        Devices d;
        c.setup(d);
        Evaluation e(c.items);
        const TestRecord r = e.Run(d);
        EXPECT_NEAR(Value(r, c.field), c.expected, 1e-6f);
    }
}

// Shaping works on the size of the value and puts the sign back: -0.5 squared gives -0.25. An
// exponent or sensitivity of 0 acts as 1. The result is not clamped here: 0.5 * 3 = 1.5.
TEST(InputContext, ShapeAxisValue) {
    const struct {
        float x, deadzone, exponent, sensitivity, expected;
    } cases[] = {
        {0.6f, 0.2f, 0.0f, 0.0f, 0.5f},  {-0.6f, 0.2f, 0.0f, 0.0f, -0.5f},  {0.1f, 0.2f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.0f, 2.0f, 0.0f, 0.25f}, {-0.5f, 0.0f, 2.0f, 0.0f, -0.25f}, {0.5f, 0.0f, 1.0f, 3.0f, 1.5f},
        {0.5f, 1.0f, 0.0f, 0.0f, 0.5f},  // a dead zone of 1 or more is none
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ShapeAxisValue(c.x, c.deadzone, c.exponent, c.sensitivity), c.expected) << c.x;
}

TEST(InputContext, NonFiniteValuesAddNothing) {
    TestRecord r{};
    // free has no finite limit, so clamping cannot hide an infinity that slipped into the sum.
    const InputField::Range range = Field("free").AsRange();
    for (float x : {NAN, INFINITY, -INFINITY}) {
        EXPECT_FALSE(range.Accumulate(r.header, x, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, nullptr)) << x;
    }
    // 0 to a negative power.
    EXPECT_FALSE(range.Accumulate(r.header, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, nullptr));
    // A rejected value leaves both the sum and the source as they were.
    EXPECT_EQ(r.free.value, 0.0f);
    EXPECT_EQ(r.free.source, nullptr);
}

TEST(InputContext, SourceIsTheLaterMapping) {
    Devices d;
    d.HoldPad(kA);
    d.Hold('J');
    Evaluation e({Item("held", MappingKey('J')), Item("held", PadButtons(kA))});
    const TestRecord r = e.Run(d);
    // Keyboard before gamepads.
    EXPECT_EQ(r.held.source, &e.context.Mappings(InputDeviceClass::Gamepad)[0].mapping);
    // Each device class has its own bit; 0x2 is the keyboard and 0x8 the gamepad.
    EXPECT_EQ(r.header.flags, 0x2u | 0x8u);
}

// Keyboard, mouse, joystick and VR input go to player 0, while a pad goes to the player with its
// number. Player 0 thus gets 7 from the mouse plus 0.5 from the joystick on free, and two presses
// on held, from the key and the VR button.
TEST(InputContext, GamepadReachesOnlyItsPlayer) {
    Devices d;
    for (u32 p = 0; p < 4; ++p) d.pads[p].leftStickX = 0.1f * float(p + 1);
    d.basic.mouseLocked = true;
    d.basic.mouseDx = 7;
    d.Hold('K');
    d.joys[0].axes[0] = 0.5f;
    memset(d.vr[0].held.words, 0xFF, sizeof d.vr[0].held.words);
    Evaluation e({Item("steer", PadAxis(0)), Item("free", MouseAxis(0)), Item("held", MappingKey('K')),
                  Item("free", JoyAxis(kWheel, 0)), Item("held", VrButton("oculus", 1))});
    const struct {
        u32 player;
        float steer, free;
        u32 flags;
    } cases[] = {
        {0, 0.1f, 7.5f, 0x2 | 0x4 | 0x8 | 0x10 | 0x20},
        {1, 0.2f, 0.0f, 0x8},
        {2, 0.3f, 0.0f, 0x8},
        {3, 0.4f, 0.0f, 0x8},
        {4, 0.0f, 0.0f, 0},  // beyond the pads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        const TestRecord r = e.Run(d, c.player);
        EXPECT_FLOAT_EQ(r.steer.value, c.steer);
        EXPECT_FLOAT_EQ(r.free.value, c.free);
        EXPECT_EQ(r.held.presses, c.player == 0 ? 2 : 0);
        EXPECT_EQ(r.header.flags, c.flags);
    }
    // A disconnected pad gives nothing, not its player's neighbour's.
    d.padOn[2] = 0;
    EXPECT_EQ(e.Run(d, 2).steer.value, 0.0f);
}

// Model names match without regard to case, so vIVE serves a mapping for Vive. The hand poses do
// not depend on that match: the Oculus row gives no press and no flag, yet its tracked left hand
// is still copied.
TEST(InputContext, VrMappingsNeedTheirModel) {
    const struct {
        const char* model;
        u8 valid;
        u8 presses;
        u32 flags;
    } cases[] = {
        {"Oculus", 1, 0, 0},
        {"vIVE", 1, 1, 0x20},
        {"Vive", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Devices d;
        strcpy(d.vr[1].modelName, c.model);
        d.vrOn[1] = c.valid;
        d.vr[1].held.words[0] = 1 << 4;
        // A pose is copied when its hand is marked present; the right hand is left unmarked.
        d.vr[1].leftPresent = 1;
        d.vr[1].leftPose[3] = 2.0f;
        d.vr[1].rightPose[3] = 5.0f;  // not tracked: not copied
        Evaluation e({Item("held", VrButton("Vive", 4))});
        const TestRecord r = e.Run(d);
        EXPECT_EQ(r.held.presses, c.presses);
        EXPECT_EQ(r.header.flags, c.flags);
        EXPECT_EQ(r.header.leftHandTracked, c.valid);
        EXPECT_EQ(r.header.leftHandPose[3], c.valid ? 2.0f : 0.0f);
        EXPECT_EQ(r.header.rightHandPose[3], 0.0f);
    }
}

// Two contexts over one table whose fields consume: the first evaluation
// leaves nothing for the second, unless consumption is off.
TEST(InputContext, ConsumedInputsAreGoneForLaterContexts) {
    // The shared table is constant, so the flag is set on a copy. The contexts view this array,
    // which therefore has to outlive them.
    InputField consuming[std::size(TestRecord::kFields)];
    for (u32 i = 0; i < std::size(consuming); ++i) {
        consuming[i] = TestRecord::kFields[i];
        consuming[i].consumesInput = 1;
    }
    const struct {
        const char* what;
        ControlsConfig::Item item;
        std::function<void(Devices&)> setup;
        const char* field;
        float value;
        bool consumed;
    } cases[] = {
        {"key", Item("held", MappingKey('Q')), [](Devices& d) { d.Press('Q'); }, "held", 1.0f, true},
        {"key pair", Item("steer", KeyPair('Q', 'E')), [](Devices& d) { d.Hold('Q'); }, "steer", 1.0f, true},
        {"pad buttons", Item("held", PadButtons(kA | kB)), [](Devices& d) { d.HoldPad(kA | kB); }, "held", 1.0f, true},
        {"pad trigger rests at -1", Item("accel", PadAxis(4)), [](Devices& d) { d.pads[0].leftTrigger = 1.0f; },
         "accel", 1.0f, true},
        {"pad stick with its extra axis", Item("steer", PadAxis(0, 1.0f, 1.0f, 0.0f, 2, 1)),
         [](Devices& d) {
             // The sum is 0.25 + 0.5 = 0.75. Both axes have to be consumed: if the extra one
             // stayed, the second context would still read 0.5.
             d.pads[0].leftStickX = 0.25f;
             d.pads[0].leftStickY = 0.5f;
         },
         "steer", 0.75f, true},
        {"mouse axis", Item("free", MouseAxis(1)),
         [](Devices& d) {
             // The mouse has to be enabled, or the first context would read 0 and the case would
             // show nothing.
             d.basic.mouseLocked = true;
             d.basic.mouseDy = -4;
         },
         "free", -4.0f, true},
        {"joystick button", Item("held", JoyButton(kWheel, 130)), [](Devices& d) { d.joys[0].held.Set(130); }, "held",
         1.0f, true},
        {"vr button", Item("held", VrButton("Oculus", 200)),
         [](Devices& d) { d.vr[0].held.words[3] = u64(1) << (200 - 192); }, "held", 1.0f, true},
        {"axis driving an action is kept", Item("held", PadAxis(0)), [](Devices& d) { d.pads[0].leftStickX = 1.0f; },
         "held", 1.0f, false},
    };
    for (const auto& c : cases) {
        for (bool consume : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (consume ? " consumed" : " kept"));
            Devices d;
            c.setup(d);
            // Two separate contexts with the same mapping run on the same devices, so what the
            // first one consumes can be seen in the second one's result.
            Evaluation first({c.item}, consuming), second({c.item}, consuming);
            EXPECT_NEAR(Value(first.Run(d, 0, consume), c.field), c.value, 1e-6f);
            // Consuming takes both the field's flag and the argument to Update. An axis mapped to
            // an action is left alone even then.
            const bool gone = consume && c.consumed;
            // Every consumed input reads as its field's 0 (a trigger rests at -1).
            EXPECT_NEAR(Value(second.Run(d, 0, consume), c.field), gone ? 0.0f : c.value, 1e-6f);
        }
    }
    // The tables of the game never consume.
    Devices d;
    d.Press('Q');
    Evaluation first({Item("held", MappingKey('Q'))}), second({Item("held", MappingKey('Q'))});
    first.Run(d);
    EXPECT_EQ(second.Run(d).held.presses, 1);
}

// Here data flows the other way: Update copies each slot's output to the input its mapping names
// on the matched joystick. Button 144 lies past the end of the buttons, so that mapping must be
// passed over without a write.
TEST(InputContext, JoystickGetsTheFieldsOutputValues) {
    Devices d;
    Evaluation e({Item("steer", JoyAxis(kWheel, 2)), Item("held", JoyButton(kWheel, 140)),
                  Item("held", JoyButton(kWheel, 144))});
    TestRecord r{};
    r.steer.output = 0.75f;
    r.held.output = 1.0f;
    // Called directly, since Run would start from a zeroed record and lose the outputs set above.
    e.context.Update(r.header, d.View(), nullptr, nullptr, 0, true);
    EXPECT_EQ(d.joys[0].outputAxes[2], 0.75f);
    EXPECT_EQ(d.joys[0].outputButtons[140], 1.0f);
    // Only the matched device.
    EXPECT_EQ(d.joys[1].outputAxes[2], 0.0f);
}

TEST(InputContext, ResetStateClearsValuesAndSourcesButNotHands) {
    Devices d;
    d.Hold('W');
    Evaluation e({Item("accel", MappingKey('W')), Item("held", MappingKey('W'))});
    TestRecord r = e.Run(d);
    // Set by hand after the run, because no VR hand is present in the devices.
    r.header.leftHandTracked = 1;
    r.header.leftHandPose[0] = 3.0f;
    r.accel.output = 0.5f;
    e.context.ResetState(r.header);
    EXPECT_EQ(r.header.flags, 0u);
    EXPECT_EQ(r.accel.value, 0.0f);
    EXPECT_EQ(r.accel.source, nullptr);
    EXPECT_EQ(r.held.presses, 0);
    // The output belongs to the game's side of the slot and outlasts the reset of what was read.
    EXPECT_EQ(r.accel.output, 0.5f);
    EXPECT_EQ(r.header.leftHandTracked, 1);
    EXPECT_EQ(r.header.leftHandPose[0], 3.0f);
}

TEST(InputContext, UpdateTakesNoHeapMemory) {
    Devices d;
    d.Hold('W');
    Evaluation e({Item("accel", MappingKey('W')), Item("steer", PadAxis(0)), Item("held", JoyButton(kWheel, 1)),
                  Item("tap", VrButton("Oculus", 1))});
    // Taken after the devices and the context are built, since both allocate while they are set
    // up.
    const s64 before = GetTotalMemoryUsage();
    for (u32 p = 0; p < 4; ++p) e.Run(d, p);
    EXPECT_EQ(GetTotalMemoryUsage(), before);
}

TEST(InputContext, SetMappingsSortsByClassAndReportsUnknownFields) {
    InputMapping other = MappingKey('X');
    // The classes run from 1 to 5, so 6 has no list to go into.
    other.device = 6;
    const std::vector<ControlsConfig::Item> items = {
        {"TEST", "ACCEL", PadAxis(5)},             // names ignore case
        {"Other", "accel", MappingKey('A')},       // another context
        {nullptr, "accel", MappingKey('A')},       // no context
        {"Test", "nitro", MappingKey('N')},        // reported
        {"Test", "debugCamera", MappingKey('D')},  // silent: a debug item
        {"Test", "held", other},                   // no such class: silent
        {"Test", "held", JoyButton(kWheel, 1)},
        {"test", "steer", MouseAxis(0)},
    };
    test::LogCapture log;
    InputContext context("Test", TestRecord::kFields);
    context.SetMappings({items.data(), u32(items.size())});
    EXPECT_EQ(log.Count("doesn't exist in this game"), 1);
    EXPECT_TRUE(log.Has("Config item Test/nitro doesn't exist in this game"));
    // Three of the eight items are kept: one each for mouse, gamepad and joystick. The keyboard's
    // list stays empty, as its items fail on their context, field or class.
    const u32 counts[] = {0, 1, 1, 1, 0};
    for (s32 c = 1; c <= 5; ++c) EXPECT_EQ(context.Mappings(c).Size(), counts[c - 1]) << c;
    EXPECT_STREQ(context.Mappings(InputDeviceClass::Gamepad)[0].field.key, "accel");
    // Class 0 has no mappings and gives an empty view.
    EXPECT_EQ(context.Mappings(0).Size(), 0u);

    // Silent while the channel is off; a second call replaces the first.
    SetControlsConfigLogging(false);
    test::LogCapture quiet;
    // The first four items still include the unknown nitro, so silence is due to the channel. They
    // leave out the mouse item, so an empty mouse list shows that the old mappings are gone.
    context.SetMappings({items.data(), 4});
    // The switch outlives this test, so it has to be turned back on for the others.
    SetControlsConfigLogging(true);
    EXPECT_EQ(quiet.Count("doesn't exist in this game"), 0);
    EXPECT_EQ(context.Mappings(InputDeviceClass::Gamepad).Size(), 1u);
    EXPECT_EQ(context.Mappings(InputDeviceClass::Mouse).Size(), 0u);
}

// The bit form: one field at a time.
struct BitCase {
    const char* field;
    float value;
    u64 bits;
    float readBack;
};

// A range takes 8 bits. Two-sided values are stored as (v + 1) * 127, so 0 is exactly 127 and 1 is
// 254; one-sided values as v * 255, so 0.5 gives 127.5 and rounds to 128. Huge values stop at 0 or
// 255, and NaN is sent as 127, which reads as 0.
TEST(InputContext, BitFormOfRanges) {
    const BitCase cases[] = {
        {"steer", -1.0f, 0, -1.0f},         {"steer", 0.0f, 127, 0.0f},    {"steer", 1.0f, 254, 1.0f},
        {"accel", 0.5f, 128, 128 / 255.0f}, {"accel", 1.0f, 255, 1.0f},    {"accel", 0.0f, 0, 0.0f},
        {"free", 1e9f, 255, 1.0f},          {"free", -INFINITY, 0, -1.0f}, {"free", NAN, 127, 0.0f},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        const InputField& f = Field(c.field);
        TestRecord r{};
        MutableSlot(r, c.field).value = c.value;
        u64 word = 0;
        BitStream<1> out(&word, 1);
        SerializeInputFields({&f, 1}, r.header, out);
        EXPECT_EQ(out.BitPosition(), 8u);
        EXPECT_EQ(word, c.bits);
        BitStream<0> in(&word, 1);
        TestRecord back{};
        DeserializeInputFields({&f, 1}, back.header, in, false);
        EXPECT_FLOAT_EQ(Slot(back, c.field).value, c.readBack);
    }
    // 255 on a two-sided field reads as 1.
    const u64 full = 255;
    BitStream<0> in(&full, 1);
    TestRecord r{};
    DeserializeInputFields({&Field("steer"), 1}, r.header, in, false);
    EXPECT_EQ(r.steer.value, 1.0f);
}

TEST(InputContext, BitFormRoundTripWithAccumulate) {
    TestRecord sent{};
    sent.steer.value = 1.0f;
    sent.accel.value = 0.5f;
    sent.held.presses = 1;
    // An action takes one bit, so a count of 3 is sent as a single press.
    sent.tap.presses = 3;
    u64 words[2] = {};
    BitStream<1> out(words, 2);
    SerializeInputFields(TestRecord::kFields, sent.header, out);
    // Three ranges of 8 bits and three actions of 1 bit make 27.
    EXPECT_EQ(out.BitPosition(), 3u * 8 + 3);

    // Three packets with the same bits.
    TestRecord got{};
    for (int i = 0; i < 3; ++i) {
        // A new reader for each round, since reading moves the position forward.
        BitStream<0> in(words, 2);
        DeserializeInputFields(TestRecord::kFields, got.header, in, true);
    }
    // One press from each of the three packets, not the 3 that was sent.
    EXPECT_EQ(got.tap.presses, 3);
    EXPECT_EQ(got.held.presses, 3);
    EXPECT_EQ(got.lift.presses, 0);
    // When accumulating, a range moves 5% of the way to the received value with each packet. After
    // three packets from 0 that is 1 - 0.95^3, about 0.143 of the target.
    const float eased = 1.0f - std::pow(0.95f, 3.0f);
    EXPECT_NEAR(got.steer.value, eased, 1e-5f);
    EXPECT_NEAR(got.accel.value, eased * 128 / 255.0f, 1e-5f);

    // Edges go; held actions and ranges stay.
    ResetInputEdges(TestRecord::kFields, got.header);
    EXPECT_EQ(got.tap.presses, 0);
    EXPECT_EQ(got.held.presses, 3);
    EXPECT_NEAR(got.steer.value, eased, 1e-5f);

    // Press counts saturate; an exhausted reader gives no presses.
    got.tap.presses = 255;
    BitStream<0> in(words, 2);
    DeserializeInputFields(TestRecord::kFields, got.header, in, true);
    EXPECT_EQ(got.tap.presses, 255);
    BitStream<0> empty(words, 0);
    // Without accumulation the counts are replaced, so even the saturated 255 drops to 0.
    DeserializeInputFields(TestRecord::kFields, got.header, empty, false);
    EXPECT_EQ(got.tap.presses, 0);
    EXPECT_EQ(got.held.presses, 0);
}

TEST(InputContext, ClampKeepsRangesInTheirLimits) {
    const struct {
        const char* field;
        float value, expected;
    } cases[] = {
        {"accel", 1.5f, 1.0f},
        {"accel", -0.5f, 0.0f},
        {"steer", -3.0f, -1.0f},
        {"free", -1e30f, -1e30f},
    };
    for (const auto& c : cases) {
        TestRecord r{};
        MutableSlot(r, c.field).value = c.value;
        Field(c.field).AsRange().Clamp(r.header);
        EXPECT_EQ(Slot(r, c.field).value, c.expected) << c.field;
    }
    // A limit of 0 reads as 1.
    InputField zero = Field("steer");
    zero.maxValue = 0.0f;
    TestRecord r{};
    r.steer.value = 2.0f;
    zero.AsRange().Clamp(r.header);
    EXPECT_EQ(r.steer.value, 1.0f);
}

// Button and Axis take the index from the member that belongs to the mapping's class, whatever its
// kind: a pair answers with its high key and a pad button mapping with its mask.
TEST(InputContext, MappingsNameTheirInput) {
    InputMapping none = MappingKey(5);
    // Class 0 matches no device. Both calls assert on it and still return the key's number, 5.
    none.device = 0;
    const struct {
        InputMapping mapping;
        s32 index;
    } cases[] = {
        {MappingKey('K'), 'K'},  {KeyPair('D', 'A'), 'D'},     {MouseAxis(2), 2}, {PadButtons(kA), s32(kA)},
        {JoyAxis(kWheel, 7), 7}, {VrButton("Vive", 200), 200}, {none, 5},
    };
    // Has to exist before the loop, so that the assertions raised there are counted.
    test::ExpectAssertions asserts;
    for (const auto& c : cases) {
        EXPECT_EQ(ActionMapping::Button(c.mapping), c.index);
        EXPECT_EQ(RangeMapping::Axis(c.mapping), c.index);
    }
    EXPECT_EQ(asserts.Count(), 2);  // the class-less mapping, once per call
}

}  // namespace
}  // namespace tavik
