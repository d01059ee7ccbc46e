/*
 * Turns device state into the fields of a UserInputStructure by way of configured mappings, and
 * packs those fields into a bit stream. SetMappings sorts config items by device class; Update
 * resets the record and runs the available devices through Decode, which adds axis values and
 * counts presses in each field's InputSlot. A wrapper struct per device offers Decode the same
 * operations, so the rules for modes, shaping and consumption are written once. Consumption clears
 * the device state itself, so whatever is decoded earlier can hide an input from what comes later.
 * Serializing and deserializing must walk the same fields in the same order.
 */
#include "tavik/input/input_context.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tavik/core/assert_log.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/input/input_device_states.h"

namespace tavik {

namespace {

// Constant initialization makes the registry usable before dynamic initializers run, so static
// objects elsewhere can register through Get in whatever order they are built.
constinit ControlContextRegistry g_controlContexts;

// The offset counts bytes from the start of the record and has to be that of an InputSlot; it is
// taken as given.
InputSlot& SlotAt(UserInputStructure& record, u32 offset) {
    return *reinterpret_cast<InputSlot*>(reinterpret_cast<u8*>(&record) + offset);
}
const InputSlot& SlotAt(const UserInputStructure& record, u32 offset) {
    return *reinterpret_cast<const InputSlot*>(reinterpret_cast<const u8*>(&record) + offset);
}

void AddPress(InputSlot& slot, const InputMapping* source) {
    // Stops at 255, since wrapping round to 0 would read as not pressed.
    if (slot.presses < 255) ++slot.presses;
    // Only the address is kept, so the mapping has to outlive the use of source. The last mapping
    // to fire is the one remembered.
    slot.source = source;
}

// The values of one axis as a mapping sees it.
struct AxisValues {
    float current = 0.0f;
    float previous = 0.0f;
    float smoothed = 0.0f;
};

// An extra axis joined to (mode 1) or laid over (mode 2) the main one.
AxisValues Combine(AxisValues v, AxisValues e, s32 mode) {
    const auto combine = [mode](float a, float b) {
        // Joins two opposed axes into one: 1 and -1 give 1, -1 and 1 give -1, and equal values
        // cancel to 0.
        if (mode == 1) return a * 0.5f - b * 0.5f;
        if (mode == 2) return a + b;
        return a;
    };
    return {combine(v.current, e.current), combine(v.previous, e.previous), combine(v.smoothed, e.smoothed)};
}

struct ButtonValues {
    bool held = false;
    bool pressed = false;
    bool released = false;
};

// The defaults are neutral: ShapeAxisValue skips a dead zone or exponent of 0 and takes a
// sensitivity of 0 as 1.
struct Shaping {
    float smoothing = 0.0f;
    float sensitivity = 0.0f;
    float exponent = 0.0f;
    float deadzone = 0.0f;
};
Shaping AxisShaping(const InputMapping::Axis& a) { return {a.smoothing, a.sensitivity, a.exponent, a.deadzone}; }

template <u32 N>
bool TestBit(const u64 (&words)[N], u32 bit) {
    // The range test comes first so that words is not indexed past its end. Bit 70, for example,
    // is bit 6 of word 1.
    return bit < N * 64 && (words[bit >> 6] >> (bit & 63)) & 1;
}
template <u32 N>
void ClearBit(u64 (&words)[N], u32 bit) {
    if (bit < N * 64) words[bit >> 6] &= ~(u64(1) << (bit & 63));
}

// Each device below gives the decoder the same operations: whether a mapping
// names this device, a mapping's button and axis values, its shaping and the
// scale of a button driving a range, consumption, and what follows a decode.
// An index outside the device's arrays reads as inactive and is never
// written.

struct KeyboardDevice {
    static constexpr s32 kClass = InputDeviceClass::Keyboard;
    BufferedInput& s;

    bool Valid(s32 key) const { return key >= 0 && key < BufferedInput::kKeys; }
    bool Down(s32 key) const { return Valid(key) && s.keys[key] != 0; }
    // The keyboard keeps no previous state: each press went from up to down
    // and each release back, so this frame's presses minus its releases is
    // how far the key moved since the last frame.
    bool WasDown(s32 key) const {
        if (!Valid(key)) return false;
        // A key that is down with one press and no release gives 1 - 1 = 0, so it was up. A key
        // that is up with one release gives 0 + 1 = 1, so it was down. A full tap within the frame
        // gives 0.
        const s64 moved = s64(s.keyPresses[key]) - s64(s.keyReleases[key]);
        const s64 before = s64(s.keys[key] != 0) - moved;
        return before > 0;
    }

    bool Matches(const InputMapping&) const { return true; }
    ButtonValues Button(const InputMapping& how) const {
        const s32 k = how.keyAction.key;
        if (!Valid(k)) return {};
        return {s.keys[k] != 0, s.keyPresses[k] != 0, s.keyReleases[k] != 0};
    }
    float Scale(const InputMapping& how) const { return how.keyAction.sensitivity; }
    // The pair +1 for keyHi, -1 for keyLo.
    AxisValues Axis(const InputMapping& how) const {
        const s32 hi = how.keyRange.keyHi, lo = how.keyRange.keyLo;
        // Both keys held cancel to 0.
        const float now = float(Down(hi)) - float(Down(lo));
        return {now, float(WasDown(hi)) - float(WasDown(lo)), now};
    }
    // A key pair is already -1, 0 or 1 and takes no shaping. Only a single key has a sensitivity,
    // which Scale returns.
    Shaping Shape(const InputMapping&) const { return {}; }
    // The level and both counts go together: a press count left behind would still fire a kPressed
    // action, and WasDown works from all three.
    void ClearKey(s32 key) {
        if (!Valid(key)) return;
        s.keys[key] = 0;
        s.keyPresses[key] = 0;
        s.keyReleases[key] = 0;
    }
    void ConsumeButton(const InputMapping& how) { ClearKey(how.keyAction.key); }
    void ConsumeAxis(const InputMapping& how) {
        ClearKey(how.keyRange.keyHi);
        ClearKey(how.keyRange.keyLo);
    }
    void AfterDecode(const InputMapping&, const InputSlot&) {}
};

struct MouseDevice {
    static constexpr s32 kClass = InputDeviceClass::Mouse;
    static constexpr u32 kAxes = 3;  // x, y, wheel
    BufferedInput& s;
    // Gates movement and wheel only; Button does not look at it.
    bool enabled;

    // The array is a temporary, but the pointers in it lead into the device state. The axis is not
    // checked here, so callers compare it with kAxes first.
    int* Delta(u32 axis) const {
        int* deltas[kAxes] = {&s.mouseDx, &s.mouseDy, &s.wheelDelta};
        return deltas[axis];
    }
    int* Previous(u32 axis) const {
        int* previous[kAxes] = {&s.previousMouseDx, &s.previousMouseDy, &s.previousWheelDelta};
        return previous[axis];
    }
    float* Smoothed(u32 axis) const {
        float* smoothed[kAxes] = {&s.smoothedMouseDx, &s.smoothedMouseDy, &s.smoothedWheelDelta};
        return smoothed[axis];
    }

    bool Matches(const InputMapping&) const { return true; }
    ButtonValues Button(const InputMapping& how) const {
        // The cast turns a negative index into a huge one, so a single comparison rejects both
        // ends of the range.
        const u32 b = static_cast<u32>(how.mouse.index);
        if (b >= u32(BufferedInput::kButtons)) return {};
        return {s.buttons[b] != 0, s.buttonPresses[b] != 0, s.buttonReleases[b] != 0};
    }
    float Scale(const InputMapping& how) const { return how.mouse.sensitivity; }
    AxisValues Axis(const InputMapping& how) const {
        const u32 a = static_cast<u32>(how.mouse.index);
        if (!enabled || a >= kAxes) return {};
        const float now = float(*Delta(a));
        return {now, float(*Previous(a)), *Smoothed(a)};
    }
    // The mouse has no dead zone.
    Shaping Shape(const InputMapping& how) const {
        return {how.mouse.smoothing, how.mouse.sensitivity, how.mouse.exponent, 0.0f};
    }
    void ConsumeButton(const InputMapping& how) {
        const u32 b = static_cast<u32>(how.mouse.index);
        if (b >= u32(BufferedInput::kButtons)) return;
        s.buttons[b] = 0;
        s.buttonPresses[b] = 0;
        s.buttonReleases[b] = 0;
    }
    void ConsumeAxis(const InputMapping& how) {
        const u32 a = static_cast<u32>(how.mouse.index);
        if (a >= kAxes) return;
        *Delta(a) = 0;
        *Previous(a) = 0;
        *Smoothed(a) = 0.0f;
    }
    void AfterDecode(const InputMapping&, const InputSlot&) {}
};

struct GamepadDevice {
    static constexpr s32 kClass = InputDeviceClass::Gamepad;
    GamepadState& s;

    AxisValues Read(s32 index) const {
        const u32 a = static_cast<u32>(index);
        // Checked here so that a bad index from a config reads as zeros without reaching the
        // report in GetAxis.
        if (a >= GamepadState::kAxes) return {};
        return {s.GetAxis(a), s.previous[a], s.smoothed[a]};
    }
    // A file's index out of range is no device fault: nothing to clear.
    void Clear(s32 index) {
        if (static_cast<u32>(index) < GamepadState::kAxes) s.ClearAxis(static_cast<u32>(index));
    }

    bool Matches(const InputMapping&) const { return true; }
    // A mapping holds a mask of buttons; an empty mask is never down.
    ButtonValues Button(const InputMapping& how) const {
        const u32 mask = static_cast<u32>(how.gamepad.index);
        if (mask == 0) return {};
        // The mask is a chord. A press needs one of its buttons to go down while all are held, so
        // it fires when the chord completes. A release needs one to go up while the rest are still
        // held or went up as well. With mask 0x3, buttons 0x1 and released 0x2, the union is 0x3
        // and the release fires; with buttons 0 and released 0x2 it does not.
        const bool held = (s.buttons & mask) == mask;
        return {held, (s.pressed & mask) != 0 && held,
                (s.released & mask) != 0 && ((s.buttons | s.released) & mask) == mask};
    }
    float Scale(const InputMapping& how) const { return how.gamepad.sensitivity; }
    AxisValues Axis(const InputMapping& how) const {
        const InputMapping::Axis& a = how.gamepad;
        if (a.extraAxisMode == 0) return Read(a.index);
        return Combine(Read(a.index), Read(a.extraAxis), a.extraAxisMode);
    }
    Shaping Shape(const InputMapping& how) const { return AxisShaping(how.gamepad); }
    void ConsumeButton(const InputMapping& how) {
        const u32 mask = static_cast<u32>(how.gamepad.index);
        // Every bit of the chord is cleared, so a later mapping that shares just one of these
        // buttons reads as inactive too.
        s.buttons &= ~mask;
        s.pressed &= ~mask;
        s.released &= ~mask;
    }
    void ConsumeAxis(const InputMapping& how) {
        Clear(how.gamepad.index);
        // In mode 0 the extra axis takes no part in the value, so it is left for other mappings.
        if (how.gamepad.extraAxisMode != 0) Clear(how.gamepad.extraAxis);
    }
    void AfterDecode(const InputMapping&, const InputSlot&) {}
};

// Joysticks, wheels and serial OIS devices.
struct JoystickDevice {
    static constexpr s32 kClass = InputDeviceClass::Joystick;
    JoystickState& s;

    AxisValues Read(s32 index) const {
        const u32 a = static_cast<u32>(index);
        if (a >= JoystickState::kAxes) return {};
        return {s.axes[a], s.previous[a], s.smoothed[a]};
    }
    void Clear(s32 index) {
        const u32 a = static_cast<u32>(index);
        if (a >= JoystickState::kAxes) return;
        s.axes[a] = s.previous[a] = s.smoothed[a] = 0.0f;
    }

    // The vendor id fills the upper 32 bits. It is widened before the shift, as shifting a 32-bit
    // value by 32 is undefined.
    bool Matches(const InputMapping& how) const { return how.joystick.vidPid == (u64(s.vendorId) << 32 | s.productId); }
    ButtonValues Button(const InputMapping& how) const {
        const u32 b = static_cast<u32>(how.joystick.input.index);
        return {s.held.Test(b), s.pressed.Test(b), s.released.Test(b)};
    }
    float Scale(const InputMapping& how) const { return how.joystick.input.sensitivity; }
    AxisValues Axis(const InputMapping& how) const {
        const InputMapping::Axis& a = how.joystick.input;
        if (a.extraAxisMode == 0) return Read(a.index);
        return Combine(Read(a.index), Read(a.extraAxis), a.extraAxisMode);
    }
    Shaping Shape(const InputMapping& how) const { return AxisShaping(how.joystick.input); }
    void ConsumeButton(const InputMapping& how) {
        const u32 b = static_cast<u32>(how.joystick.input.index);
        ClearBit(s.held.words, b);
        ClearBit(s.pressed.words, b);
        ClearBit(s.released.words, b);
    }
    void ConsumeAxis(const InputMapping& how) {
        Clear(how.joystick.input.index);
        if (how.joystick.input.extraAxisMode != 0) Clear(how.joystick.input.extraAxis);
    }
    // The game's output value of the field goes back to the device.
    void AfterDecode(const InputMapping& how, const InputSlot& slot) {
        // The same index names an axis for a range and a button for an action, so the limit it is
        // checked against depends on the kind.
        const u32 index = static_cast<u32>(how.joystick.input.index);
        if (how.kind == InputMapping::Range) {
            if (index < JoystickState::kAxes) s.outputAxes[index] = slot.output;
        } else if (index < JoystickBits::kBits) {
            s.outputButtons[index] = slot.output;
        }
    }
};

struct VrHandsDevice {
    static constexpr s32 kClass = InputDeviceClass::VrHands;
    VrHandsState& s;

    AxisValues Read(s32 index) const {
        const u32 a = static_cast<u32>(index);
        if (a >= VrHandsState::MAX_AXES) return {};
        return {s.axes[a], s.previous[a], s.smoothed[a]};
    }
    void Clear(s32 index) {
        const u32 a = static_cast<u32>(index);
        if (a >= VrHandsState::MAX_AXES) return;
        s.axes[a] = s.previous[a] = s.smoothed[a] = 0.0f;
    }

    bool Matches(const InputMapping& how) const {
        // Ignores case and compares no more than the size of the name buffer, so a name that fills
        // it without a terminator is not read past its end.
        return strncasecmp(how.VrModel(), s.modelName, sizeof s.modelName) == 0;
    }
    ButtonValues Button(const InputMapping& how) const {
        const u32 b = static_cast<u32>(how.vr.input.index);
        return {TestBit(s.held.words, b), TestBit(s.pressed.words, b), TestBit(s.released.words, b)};
    }
    float Scale(const InputMapping& how) const { return how.vr.input.sensitivity; }
    AxisValues Axis(const InputMapping& how) const {
        const InputMapping::Axis& a = how.vr.input;
        if (a.extraAxisMode == 0) return Read(a.index);
        return Combine(Read(a.index), Read(a.extraAxis), a.extraAxisMode);
    }
    Shaping Shape(const InputMapping& how) const { return AxisShaping(how.vr.input); }
    void ConsumeButton(const InputMapping& how) {
        const u32 b = static_cast<u32>(how.vr.input.index);
        ClearBit(s.held.words, b);
        ClearBit(s.pressed.words, b);
        ClearBit(s.released.words, b);
    }
    void ConsumeAxis(const InputMapping& how) {
        Clear(how.vr.input.index);
        if (how.vr.input.extraAxisMode != 0) Clear(how.vr.input.extraAxis);
    }
    void AfterDecode(const InputMapping&, const InputSlot&) {}
};

// The wrapper is passed by value but holds a reference, so consumption and outputs reach the
// caller's device state. Returns whether a mapping was active, which Update turns into the flag of
// the device class.
template <class Device>
bool Decode(UserInputStructure& record, Device device, ArrayView<const InputContext::Mapping> mappings, bool consume) {
    bool activity = false;
    for (const InputContext::Mapping& m : mappings) {
        const InputField& field = m.field;
        const InputMapping& how = m.mapping;
        // A bad kind or a foreign device is reported and skipped, and the remaining mappings are
        // still decoded.
        if (!tqVerifyMsg(how.kind >= 0 && how.kind <= 2, "false")) continue;
        if (!tqVerifyMsg(how.device == Device::kClass, "how.Device() == state.Class()")) continue;
        // Only ranges and actions carry a payload to decode.
        if (how.kind != InputMapping::Range && how.kind != InputMapping::Action) continue;
        // One class list can hold mappings for several models. Those of another model neither
        // consume input nor write outputs here.
        if (!device.Matches(how)) continue;

        InputSlot& slot = SlotAt(record, field.offset);
        const bool consumes = consume && field.consumesInput;
        if (how.kind == InputMapping::Action) {
            const ButtonValues b = device.Button(how);
            if (field.kind == InputField::kAction) {
                const bool fire = (field.mode == InputField::kHeld && b.held) ||
                                  (field.mode == InputField::kPressed && b.pressed) ||
                                  (field.mode == InputField::kReleased && b.released);
                if (fire) {
                    AddPress(slot, &how);
                    activity = true;
                }
            } else if (field.kind == InputField::kRange) {
                // A button acts as an axis at one of its ends. On a one-sided range Accumulate
                // turns +1 into 1 and -1 into 0, so a released button adds nothing. With a
                // sensitivity of -1 this is reversed: held gives -1 + 1 = 0 and released gives 1.
                field.AsRange().Accumulate(record, b.held ? 1.0f : -1.0f, 0.0f, 0.0f, device.Scale(how), 0.0f, 0.0f,
                                           &how);
                // Taken from the button and not from the result of Accumulate, because a released
                // button can add a value too and must not count as activity.
                activity |= b.held;
            }
            // Comes after the values were read, so this mapping still gets the input while later
            // ones in the list find it cleared.
            if (consumes) device.ConsumeButton(how);
        } else {
            const AxisValues a = device.Axis(how);
            const Shaping shape = device.Shape(how);
            if (field.kind == InputField::kRange) {
                // Both the current and the smoothed value are passed, and the mapping's smoothing
                // decides their mix.
                activity |= field.AsRange().Accumulate(record, a.current, a.smoothed, shape.smoothing,
                                                       shape.sensitivity, shape.exponent, shape.deadzone, &how);
                if (consumes) device.ConsumeAxis(how);
            } else if (field.kind == InputField::kAction) {
                // Takes the previous value instead of the smoothed one, since a press or release
                // is found by comparing two frames.
                activity |= field.AsAction().AccumulateFromAxis(record, a.current, a.previous, shape.sensitivity,
                                                                shape.exponent, shape.deadzone, &how);
            }
        }
        device.AfterDecode(how, slot);
    }
    // Values add up over the class's mappings and are clamped once after.
    for (const InputContext::Mapping& m : mappings) {
        // Contributions of 0.8, 0.8 and -0.7 give 0.9 when clamped at the end to a limit of 1;
        // clamping after each step would give 0.3. Decode runs per device, so the total is brought
        // back into range after each device.
        if (m.field.kind == InputField::kRange) m.field.AsRange().Clamp(record);
    }
    return activity;
}

// Device classes count from 1, so bit 0 of the flags is not used.
constexpr u32 ClassFlag(s32 deviceClass) { return 1u << deviceClass; }

}  // namespace

namespace {
// Which part of the mapping holds the index depends on the device. A key pair has two keys and is
// represented by its positive one, keyHi.
s32 PayloadIndex(const InputMapping& m) {
    switch (m.device) {
        case InputDeviceClass::Keyboard:
            return m.kind == InputMapping::Range ? m.keyRange.keyHi : m.keyAction.key;
        case InputDeviceClass::Mouse:
            return m.mouse.index;
        case InputDeviceClass::Gamepad:
            return m.gamepad.index;
        case InputDeviceClass::Joystick:
            return m.joystick.input.index;
        case InputDeviceClass::VrHands:
            return m.vr.input.index;
        default:
            tqAssertMsg(false, "false");
            return m.keyAction.key;
    }
}
}  // namespace

s32 ActionMapping::Button(const InputMapping& mapping) { return PayloadIndex(mapping); }
s32 RangeMapping::Axis(const InputMapping& mapping) { return PayloadIndex(mapping); }

InputSlot& InputField::GetBaseInput(UserInputStructure& record) const {
    tqAssertMsg(kind <= 2, "false");
    return SlotAt(record, offset);
}

float ShapeAxisValue(float x, float deadzone, float exponent, float sensitivity) {
    // A dead zone of 1 or more would make the divisor zero or negative, so it is ignored, as is a
    // negative one.
    if (deadzone > 0.0f && deadzone < 1.0f) {
        const float m = std::max(0.0f, (std::fabs(x) - deadzone) / (1.0f - deadzone));
        x = x >= 0.0f ? m : -m;
    }
    // A sensitivity of 0 counts as not set and leaves the value unscaled.
    x *= sensitivity != 0.0f ? sensitivity : 1.0f;
    // The magnitude is raised and the sign put back, because pow of a negative base with a
    // fractional exponent is NaN and an even exponent would lose the direction.
    if (exponent != 0.0f && exponent != 1.0f) x = (x >= 0.0f ? 1.0f : -1.0f) * std::pow(std::fabs(x), exponent);
    return x;
}

// Adds one mapping's shaped contribution to the slot and returns whether there was one. The sum
// can exceed the field's limits until Clamp runs.
bool InputField::Range::Accumulate(UserInputStructure& record, float x, float y, float smoothing, float sensitivity,
                                   float exponent, float deadzone, const InputMapping* source) const {
    // Here x is the current and y the smoothed value: a smoothing of 0 uses only the current one,
    // 1 only the smoothed one.
    float v = (1.0f - smoothing) * x + smoothing * y;
    // Moves -1..1 to 0..1 before shaping, so a trigger resting at -1 becomes 0 and the dead zone
    // is measured from its released end.
    if (mode == kUnipolar) v = std::clamp((v + 1.0f) * 0.5f, 0.0f, 1.0f);
    v = ShapeAxisValue(v, deadzone, exponent, sensitivity);
    // A negative sensitivity inverts a one-sided range.
    if (mode == kUnipolar && sensitivity < 0.0f) v += 1.0f;
    // Infinite like NaN: an exponent <= 0 from a file must not put infinity
    // into the unbounded fields.
    if (v == 0.0f || !std::isfinite(v)) return false;
    // Reached only with a real contribution, so an idle mapping does not replace the source set by
    // an active one.
    InputSlot& slot = SlotAt(record, offset);
    slot.value += v;
    slot.source = source;
    return true;
}

void InputField::Range::Clamp(UserInputStructure& record) const {
    // An infinite maximum marks a field without bounds.
    if (maxValue == INFINITY) return;
    tqAssertMsg(maxValue >= 0.0f, "maxValue >= 0");
    // A maximum of 0 stands for the default limit of 1.
    const float m = maxValue > 0.0f ? maxValue : 1.0f;
    float& value = SlotAt(record, offset).value;
    value = std::clamp(value, mode == kUnipolar ? 0.0f : -m, m);
}

bool InputField::Action::AccumulateFromAxis(UserInputStructure& record, float current, float previous,
                                            float sensitivity, float exponent, float deadzone,
                                            const InputMapping* source) const {
    // The threshold is half of the shaped travel. A trigger rests at -1, so with neutral shaping
    // it has to be pulled past three quarters to count as down. The previous value gets the same
    // shaping, so both sides of an edge are judged alike.
    const bool now = ShapeAxisValue(current, deadzone, exponent, sensitivity) > 0.5f;
    const bool before = ShapeAxisValue(previous, deadzone, exponent, sensitivity) > 0.5f;
    const bool fire =
        (mode == kHeld && now) || (mode == kPressed && now && !before) || (mode == kReleased && !now && before);
    if (fire) AddPress(SlotAt(record, offset), source);
    return fire;
}

bool DecodeInputState(UserInputStructure& record, KeyboardInputState state,
                      ArrayView<const InputContext::Mapping> mappings, bool consume) {
    // This overload and those below differ only in the wrapper they choose; the decoding rules are
    // all in Decode.
    return Decode(record, KeyboardDevice{state.state}, mappings, consume);
}

bool DecodeInputState(UserInputStructure& record, MouseInputState state,
                      ArrayView<const InputContext::Mapping> mappings, bool consume) {
    return Decode(record, MouseDevice{state.state, state.enabled}, mappings, consume);
}

bool DecodeInputState(UserInputStructure& record, GamepadState& state, ArrayView<const InputContext::Mapping> mappings,
                      bool consume) {
    return Decode(record, GamepadDevice{state}, mappings, consume);
}

bool DecodeInputState(UserInputStructure& record, JoystickState& state, ArrayView<const InputContext::Mapping> mappings,
                      bool consume) {
    return Decode(record, JoystickDevice{state}, mappings, consume);
}

bool DecodeInputState(UserInputStructure& record, VrHandsState& state, ArrayView<const InputContext::Mapping> mappings,
                      bool consume) {
    return Decode(record, VrHandsDevice{state}, mappings, consume);
}

InputContext::InputContext(const char* name, ArrayView<const InputField> fields) : m_name(name), m_fields(fields) {}

ArrayView<const InputContext::Mapping> InputContext::Mappings(s32 deviceClass) const {
    // Classes are 1-based while m_mappings is 0-based. The returned view points into the vector,
    // so it must not be kept across SetMappings.
    if (deviceClass < 1 || deviceClass > s32(kClasses)) return {};
    const rde::vector<Mapping>& list = m_mappings[deviceClass - 1];
    return {list.data(), static_cast<u32>(list.size())};
}

// Replaces the whole set: the lists of all classes are emptied first, so mappings absent from
// items are gone afterwards. Records decoded earlier may still point at old mappings through their
// source.
void InputContext::SetMappings(ArrayView<const ControlsConfig::Item> items) {
    for (rde::vector<Mapping>& list : m_mappings) list.clear();
    for (const ControlsConfig::Item& item : items) {
        if (!item.context || strcasecmp(item.context, m_name) != 0) continue;
        // A missing name is treated as an empty one, since strcasecmp and strstr cannot take null.
        const char* key = item.name ? item.name : "";
        const InputField* match = nullptr;
        for (const InputField& field : m_fields) {
            if (strcasecmp(field.key, key) == 0) {
                match = &field;
                // The first field with a matching key wins.
                break;
            }
        }
        if (!match) {
            // Unknown items with "debug" in their name are dropped silently; others are logged if
            // config logging is on.
            if (!strstr(key, "debug") && ControlsConfigLogging())
                tqLogInfo("ControlsConfig", "Config item %s/%s doesn't exist in this game", item.context, key);
            continue;
        }
        const s32 deviceClass = item.mapping.device;
        if (deviceClass < 1 || deviceClass > s32(kClasses)) continue;
        // Several items may name the same field. They are kept in config order, which is also the
        // order in which Decode reads and consumes.
        m_mappings[deviceClass - 1].push_back({*match, item.mapping});
    }
}

// Clears what decoding builds up but leaves each slot's output alone, because Decode later hands
// that value to the joystick.
void InputContext::ResetState(UserInputStructure& record) const {
    record.flags = 0;
    for (const InputField& field : m_fields) {
        InputSlot& slot = SlotAt(record, field.offset);
        if (field.kind == InputField::kRange) {
            slot.value = 0.0f;
        } else {
            slot.presses = 0;
        }
        slot.source = nullptr;
    }
}

void InputContext::Update(UserInputStructure& record, const InputDeviceView& devices, BufferedInput* keyboard,
                          BufferedInput* mouse, u32 player, bool consume) const {
    // Has to come first, because Decode adds to the slots and does not overwrite them.
    ResetState(record);
    // Only player 0 gets the mouse, keyboard, VR hands and joysticks; a gamepad belongs to the
    // player with its index. The order of decoding is fixed, and the last device to contribute to
    // a slot remains its source.
    if (player == 0) {
        if (mouse) {
            // Movement counts while the mouse is locked or devGuiInput is set; the buttons are
            // decoded either way.
            const MouseInputState state{*mouse, mouse->mouseLocked || devices.devGuiInput};
            if (DecodeInputState(record, state, Mappings(InputDeviceClass::Mouse), consume))
                record.flags |= ClassFlag(InputDeviceClass::Mouse);
        }
        if (keyboard &&
            DecodeInputState(record, KeyboardInputState{*keyboard}, Mappings(InputDeviceClass::Keyboard), consume))
            record.flags |= ClassFlag(InputDeviceClass::Keyboard);
        if (devices.vrHands && devices.vrHandsValid) {
            for (u32 i = 0; i < InputDeviceView::kVrHands; ++i) {
                if (!devices.vrHandsValid[i]) continue;
                VrHandsState& hands = devices.vrHands[i];
                record.leftHandTracked = hands.leftPresent;
                record.rightHandTracked = hands.rightPresent;
                // The pose of an absent hand is not copied, so the record keeps the last one and
                // readers need the tracked flag beside it.
                if (hands.leftPresent) memcpy(record.leftHandPose, hands.leftPose, sizeof record.leftHandPose);
                if (hands.rightPresent) memcpy(record.rightHandPose, hands.rightPose, sizeof record.rightHandPose);
                if (DecodeInputState(record, hands, Mappings(InputDeviceClass::VrHands), consume))
                    record.flags |= ClassFlag(InputDeviceClass::VrHands);
            }
        }
        // Joysticks and serial devices share the state type and the mapping list, so one loop
        // serves both arrays. A missing array is skipped.
        const auto joysticks = [&](JoystickState* states, const u8* valid, u32 count) {
            if (!states || !valid) return;
            for (u32 i = 0; i < count; ++i) {
                if (valid[i] && DecodeInputState(record, states[i], Mappings(InputDeviceClass::Joystick), consume))
                    record.flags |= ClassFlag(InputDeviceClass::Joystick);
            }
        };
        joysticks(devices.joysticks, devices.joystickValid, InputDeviceView::kJoysticks);
        joysticks(devices.serial, devices.serialValid, InputDeviceView::kSerial);
    }
    // The player index is checked before it is used on the gamepad arrays, whose pointers may be
    // null.
    if (player < InputDeviceView::kGamepads && devices.gamepads && devices.gamepadConnected &&
        devices.gamepadConnected[player] &&
        DecodeInputState(record, devices.gamepads[player], Mappings(InputDeviceClass::Gamepad), consume))
        record.flags |= ClassFlag(InputDeviceClass::Gamepad);
}

// Writes one bit for an action and eight for a range, with no count or keys, so the reader needs
// the same field list. Only whether an action fired is sent, not how often.
void SerializeInputFields(ArrayView<const InputField> fields, const UserInputStructure& record, BitStream<1>& out) {
    for (const InputField& field : fields) {
        const InputSlot& slot = SlotAt(record, field.offset);
        if (field.kind == InputField::kAction) {
            out.WriteBit(slot.presses != 0);
            continue;
        }
        // A one-sided value of 0..1 becomes 0..255. A two-sided value of -1..1 becomes 0..254 with
        // zero at exactly 127, so a centred axis survives the trip unchanged. A two-sided 0.5
        // gives 63.5, rounds to 64 and is sent as 191.
        const bool unipolar = field.mode == InputField::kUnipolar;
        // Clamped before rounding, so unbounded and NaN values stay in range.
        float scaled = slot.value * (unipolar ? 255.0f : 127.0f);
        scaled = std::isnan(scaled) ? 0.0f : std::clamp(scaled, -256.0f, 256.0f);
        const s32 b = s32(std::round(scaled)) + (unipolar ? 0 : 127);
        out.WriteBits(u64(std::clamp(b, 0, 255)), 8);
    }
}

// Reads the widths written by SerializeInputFields in the same order. With accumulate set, the
// values are merged into the record instead of replacing its contents; source is not touched in
// either case.
void DeserializeInputFields(ArrayView<const InputField> fields, UserInputStructure& record, BitStream<0>& in,
                            bool accumulate) {
    for (const InputField& field : fields) {
        InputSlot& slot = SlotAt(record, field.offset);
        if (field.kind == InputField::kAction) {
            const u32 bit = u32(in.ReadBits(1));
            // The addition is done in a wider type and capped at 255, so merging many records
            // cannot wrap the count to 0.
            slot.presses = accumulate ? u8(std::min(255u, slot.presses + bit)) : u8(bit);
            continue;
        }
        // Byte 191 reads back as 64 / 127, about 0.504. Byte 255 would give slightly more than 1
        // on a two-sided range, hence the clamp.
        const float b = float(in.ReadBits(8));
        const float v = field.mode == InputField::kUnipolar ? b * (1.0f / 255.0f)
                                                            : std::clamp((b - 127.0f) * (1.0f / 127.0f), -1.0f, 1.0f);
        // Accumulating follows the incoming value slowly: from 0 with v at 1, the slot goes to
        // 0.05 and then 0.0975.
        slot.value = accumulate ? slot.value * 0.95f + v * 0.05f : v;
    }
}

void ResetInputEdges(ArrayView<const InputField> fields, UserInputStructure& record) {
    for (const InputField& field : fields) {
        // Presses and releases are single events that must not be seen twice. A kHeld action
        // describes a lasting state, so its count stays.
        if (field.kind == InputField::kAction && field.mode != InputField::kHeld)
            SlotAt(record, field.offset).presses = 0;
    }
}

bool ControlContextRegistry::Add(const ControlContextInfo& info) {
    // A full table is reported and the entry refused, so m_count cannot pass the end of m_entries.
    if (!tqVerifyMsgBreakLog(m_count < MAX_COUNT, "count < MAX_COUNT", "ControlContextRegistry::MAX_COUNT is too low"))
        return false;
    m_entries[m_count++] = info;
    return true;
}

ControlContextRegistry& ControlContextRegistry::Get() { return g_controlContexts; }

}  // namespace tavik
