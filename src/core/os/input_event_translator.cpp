/*
 * Decides from a device's capability bits what kind of device it is, builds tables from raw codes
 * to axes, hats and buttons, and runs the event stream through them. Reset must come first, since
 * Feed looks every axis and key code up in the tables it fills. Feed changes only the pending
 * state; a report marker makes Commit compare it with the committed state and queue one change per
 * control that differs, which Take then hands out. The queue holds one report's worth of changes,
 * so it should be drained before the next report is fed.
 */
#include "core/os/input_event_translator.h"

#include <linux/input.h>

#include <cstring>

namespace tavik {

namespace {

bool AnyKeyIn(const InputDeviceCaps& caps, u32 first, u32 last) {
    for (u32 c = first; c <= last; ++c)
        if (caps.HasKey(c)) return true;
    return false;
}

bool IsHat(u32 code) { return code >= ABS_HAT0X && code <= ABS_HAT3Y; }
// Stick, pedal and slider axes; hats, pen and multi-touch codes are not.
bool IsJoystickAxis(u32 code) {
    return code <= ABS_BRAKE || (code >= ABS_PRESSURE && code <= ABS_MISC && code != ABS_TOOL_WIDTH);
}

// Codes up to ABS_BRAKE serve as their own usage value; the axes above it all share kAxisOther.
u8 UsageOf(u32 code) { return code <= ABS_BRAKE ? static_cast<u8>(code) : u8(kAxisOther); }

// A raw value on the axis's range: -1..1 (0..1 unipolar). The centre of a
// range with an even number of values is its upper middle, so -32768..32767
// reads 0 at 0 and reaches both ends.
float Scale(s32 v, s32 minimum, s32 maximum, bool unipolar) {
    // An empty range, such as 0..0 from a driver that fills nothing in, would divide by zero
    // below.
    if (maximum <= minimum) return 0.0f;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    // Doubles, because the width of a full 32-bit range does not fit in an s32.
    const double lo = minimum, hi = maximum;
    if (unipolar) return static_cast<float>((v - lo) / (hi - lo));
    // For 0..255 the centre is 128: 128 reads 0, 255 reads 127/127 = 1 and 0 reads -128/128 = -1.
    // Each half has its own divisor because the two differ in length by one.
    const s64 centre = (s64(minimum) + s64(maximum) + 1) / 2;
    // In a range of two values, such as 0..1, the centre is the maximum itself and the upper half
    // has no width to divide by.
    if (v >= centre) return centre == maximum ? 0.0f : static_cast<float>((v - centre) / (hi - double(centre)));
    return static_cast<float>((v - centre) / (double(centre) - lo));
}

// Only the signs count, and negative y is up. A diagonal sets two flags; a centred hat gives 0.
u32 HatFlags(s32 x, s32 y) {
    u32 f = 0;
    if (y < 0) f |= kOsHatUp;
    if (y > 0) f |= kOsHatDown;
    if (x < 0) f |= kOsHatLeft;
    if (x > 0) f |= kOsHatRight;
    return f;
}

void SetBit(u64* words, u32 i, bool on) {
    if (on)
        words[i >> 6] |= u64(1) << (i & 63);
    else
        words[i >> 6] &= ~(u64(1) << (i & 63));
}

}  // namespace

// Calls accumulate: down = false does not clear a key that an earlier call marked as held.
void InputDeviceCaps::SetKey(u32 code, bool down) {
    if (code >= kKeyCodes) return;
    eventTypes |= 1u << EV_KEY;
    keyBits[code >> 6] |= u64(1) << (code & 63);
    if (down) keyDown[code >> 6] |= u64(1) << (code & 63);
}

void InputDeviceCaps::SetAbs(u32 code, s32 minimum, s32 maximum, s32 value) {
    if (code >= kAbsCodes) return;
    eventTypes |= 1u << EV_ABS;
    absBits |= u64(1) << code;
    abs[code] = {minimum, maximum, value};
}

void InputDeviceCaps::SetFf(u32 code) {
    if (code >= kFfCodes) return;
    eventTypes |= 1u << EV_FF;
    ffBits[code >> 6] |= u64(1) << (code & 63);
}

OsInputDeviceClass ClassifyInputDevice(const InputDeviceCaps& caps) {
    // Motion sensors of a pad come as a device of their own; they stay out.
    if (caps.properties & (1u << INPUT_PROP_ACCELEROMETER)) return OsInputDeviceClass::kOther;
    // Tested before the touch buttons below, so a pad that also has one of those is still a
    // gamepad.
    if (caps.HasKey(BTN_GAMEPAD)) return OsInputDeviceClass::kGamepad;
    // Touchpads and tablets have absolute axes and tool buttons.
    if (caps.HasKey(BTN_TOUCH) || AnyKeyIn(caps, BTN_TOOL_PEN, BTN_TOOL_QUADTAP)) return OsInputDeviceClass::kOther;
    // Both an axis and a button are required. A keyboard with a volume axis passes the axis test
    // but has none of the button ranges below, so it stays kOther.
    bool axes = false;
    for (u32 c = 0; c < InputDeviceCaps::kAbsCodes; ++c)
        if (caps.HasAbs(c) && (IsJoystickAxis(c) || IsHat(c))) axes = true;
    const bool buttons = AnyKeyIn(caps, BTN_JOYSTICK, BTN_JOYSTICK + 0xF) ||
                         AnyKeyIn(caps, BTN_WHEEL, BTN_WHEEL + 0xF) ||
                         AnyKeyIn(caps, BTN_TRIGGER_HAPPY, BTN_TRIGGER_HAPPY40);
    return axes && buttons ? OsInputDeviceClass::kJoystick : OsInputDeviceClass::kOther;
}

// Safe to call again for another device: maps, states and untaken changes are all replaced. A
// device of class kOther gets no maps, so its events change nothing, yet its effects are still
// listed.
void InputEventTranslator::Reset(const InputDeviceCaps& caps) {
    m_class = ClassifyInputDevice(caps);
    m_layout = OsInputDeviceInfo{};
    for (AbsMap& a : m_abs) a = AbsMap{};
    // Works as a byte fill because kNone is one byte, as are the entries.
    memset(m_keys, kNone, sizeof m_keys);
    memset(m_hatRaw, 0, sizeof m_hatRaw);
    m_committed = OsInputState{};
    m_readyHead = m_readyCount = 0;

    if (m_class == OsInputDeviceClass::kGamepad) {
        struct PadAxis {
            u32 code;
            OsGamepadAxis axis;
            bool invert, unipolar;
        };
        // Triggers come as Z/RZ on most pads, as brake/gas on some.
        static constexpr PadAxis kPadAxes[] = {
            {ABS_X, kPadLeftX, false, false},          {ABS_Y, kPadLeftY, true, false},
            {ABS_RX, kPadRightX, false, false},        {ABS_RY, kPadRightY, true, false},
            {ABS_Z, kPadLeftTrigger, false, true},     {ABS_RZ, kPadRightTrigger, false, true},
            {ABS_BRAKE, kPadLeftTrigger, false, true}, {ABS_GAS, kPadRightTrigger, false, true},
        };
        // An axis the device lacks keeps kNone and rests at 0. When a pad has both codes of a
        // trigger, they drive the same axis and the later event wins.
        for (const PadAxis& p : kPadAxes) {
            if (!caps.HasAbs(p.code)) continue;
            AbsMap& a = m_abs[p.code];
            a.axis = p.axis;
            a.invert = p.invert;
            a.unipolar = p.unipolar;
            a.minimum = caps.abs[p.code].minimum;
            a.maximum = caps.abs[p.code].maximum;
        }
        if (caps.HasAbs(ABS_HAT0X)) m_abs[ABS_HAT0X].hat = 0, m_abs[ABS_HAT0X].dpad = 1;
        if (caps.HasAbs(ABS_HAT0Y)) m_abs[ABS_HAT0Y].hat = 1, m_abs[ABS_HAT0Y].dpad = 1;
        // The Xbox pad driver reports its X button as BTN_X (north) and Y as
        // BTN_Y (west); we follow that driver.
        struct PadKey {
            u32 code;
            u8 target;
        };
        static constexpr PadKey kPadKeys[] = {
            {BTN_SOUTH, kPadA},
            {BTN_EAST, kPadB},
            {BTN_X, kPadX},
            {BTN_Y, kPadY},
            {BTN_TL, kPadLeftShoulder},
            {BTN_TR, kPadRightShoulder},
            {BTN_SELECT, kPadBack},
            {BTN_START, kPadStart},
            {BTN_MODE, kPadGuide},
            {BTN_THUMBL, kPadLeftThumb},
            {BTN_THUMBR, kPadRightThumb},
            {BTN_DPAD_UP, kPadDpadUp},
            {BTN_DPAD_DOWN, kPadDpadDown},
            {BTN_DPAD_LEFT, kPadDpadLeft},
            {BTN_DPAD_RIGHT, kPadDpadRight},
        };
        // The d-pad keys write the same button bits as the hat does in SetAbs, so either form of
        // d-pad looks alike to the reader.
        for (const PadKey& k : kPadKeys)
            if (caps.HasKey(k.code)) m_keys[k.code] = k.target;
        // Digital triggers where there are no analogue ones.
        if (caps.HasKey(BTN_TL2) && !caps.HasAbs(ABS_Z) && !caps.HasAbs(ABS_BRAKE))
            m_keys[BTN_TL2] = kAxisFromKey | kPadLeftTrigger;
        if (caps.HasKey(BTN_TR2) && !caps.HasAbs(ABS_RZ) && !caps.HasAbs(ABS_GAS))
            m_keys[BTN_TR2] = kAxisFromKey | kPadRightTrigger;
        m_layout.numAxes = 6;
        m_layout.numButtons = kPadButtonCount;
    } else if (m_class == OsInputDeviceClass::kJoystick) {
        for (u32 c = 0; c < InputDeviceCaps::kAbsCodes; ++c) {
            if (!caps.HasAbs(c)) continue;
            AbsMap& a = m_abs[c];
            a.minimum = caps.abs[c].minimum;
            a.maximum = caps.abs[c].maximum;
            if (IsHat(c)) {
                const u32 hat = (c - ABS_HAT0X) / 2;
                // X codes are even and Y codes odd from ABS_HAT0X on: ABS_HAT1Y gives 3, which is
                // hat 1 (3 >> 1), y (3 & 1).
                a.hat = static_cast<u8>((c - ABS_HAT0X));
                // The count follows the highest hat, not how many exist: a device with only hat 1
                // reports two, and hat 0 stays centred.
                if (hat + 1 > m_layout.numHats) m_layout.numHats = static_cast<u8>(hat + 1);
            } else if (IsJoystickAxis(c) && m_layout.numAxes < OsInputDeviceInfo::kMaxAxes) {
                a.axis = m_layout.numAxes;
                m_layout.axisUsage[m_layout.numAxes++] = UsageOf(c);
            }
        }
        // Starts at BTN_MISC so that ordinary keyboard keys take no button slots. Buttons are
        // numbered densely in code order, and codes beyond kMaxButtons stay unmapped.
        for (u32 c = BTN_MISC; c < InputDeviceCaps::kKeyCodes && m_layout.numButtons < OsInputDeviceInfo::kMaxButtons;
             ++c) {
            if (!caps.HasKey(c)) continue;
            // The index must stay below kAxisFromKey, or Feed would take the button for a digital
            // trigger.
            m_keys[c] = m_layout.numButtons;
            m_layout.buttonCodes[m_layout.numButtons++] = static_cast<u16>(c);
        }
    }

    struct Effect {
        u32 code;
        u32 bit;
    };
    static constexpr Effect kEffects[] = {{FF_RUMBLE, kEffectRumble},        {FF_CONSTANT, kEffectConstant},
                                          {FF_DAMPER, kEffectDamper},        {FF_SPRING, kEffectSpring},
                                          {FF_PERIODIC, kEffectPeriodic},    {FF_GAIN, kEffectGain},
                                          {FF_AUTOCENTER, kEffectAutocenter}};
    for (const Effect& e : kEffects)
        if (caps.HasFf(e.code)) m_layout.effects |= e.bit;
    m_layout.maxEffects = caps.maxEffects;

    // The device's current values are the first committed state.
    m_pending = OsInputState{};
    for (u32 c = 0; c < InputDeviceCaps::kAbsCodes; ++c)
        if (caps.HasAbs(c)) SetAbs(c, caps.abs[c].value);
    // Held keys go through Feed so that digital triggers are set too. With no report marker sent,
    // nothing is queued: the starting values show in State(), not in Take.
    for (u32 c = 0; c < InputDeviceCaps::kKeyCodes; ++c)
        if (caps.HasKey(c) && ((caps.keyDown[c >> 6] >> (c & 63)) & 1)) Feed(EV_KEY, static_cast<u16>(c), 1);
    m_committed = m_pending;
    // Without this, a lost-events marker before the first report would put the hats' raw values
    // back to zero instead of the device's own.
    memcpy(m_hatRaw[0], m_hatRaw[1], sizeof m_hatRaw[0]);
}

void InputEventTranslator::FillInfo(OsInputDeviceInfo& info) const {
    info.deviceClass = m_class;
    info.numAxes = m_layout.numAxes;
    info.numButtons = m_layout.numButtons;
    info.numHats = m_layout.numHats;
    memcpy(info.axisUsage, m_layout.axisUsage, sizeof info.axisUsage);
    memcpy(info.buttonCodes, m_layout.buttonCodes, sizeof info.buttonCodes);
    info.effects = m_layout.effects;
    info.maxEffects = m_layout.maxEffects;
}

void InputEventTranslator::SetAbs(u32 code, s32 value) {
    const AbsMap& a = m_abs[code];
    if (a.axis != kNone) {
        float v = Scale(value, a.minimum, a.maximum, a.unipolar);
        // An inverted centre is -0.0, which compares equal to 0.0, so it causes no change in
        // Commit.
        m_pending.axes[a.axis] = a.invert ? -v : v;
    } else if (a.hat != kNone) {
        const u32 hat = a.hat >> 1;
        // An event carries one direction only, so the other is remembered here. X = -1 and then Y
        // = 1 gives left and down; X = 0 after that leaves down alone.
        s32(&raw)[2] = m_hatRaw[1][hat];
        raw[a.hat & 1] = value;
        const u32 flags = HatFlags(raw[0], raw[1]);
        if (a.dpad) {
            SetBit(m_pending.buttons, kPadDpadUp, flags & kOsHatUp);
            SetBit(m_pending.buttons, kPadDpadDown, flags & kOsHatDown);
            SetBit(m_pending.buttons, kPadDpadLeft, flags & kOsHatLeft);
            SetBit(m_pending.buttons, kPadDpadRight, flags & kOsHatRight);
        } else {
            m_pending.hats[hat] = flags;
        }
    }
}

void InputEventTranslator::Feed(u16 type, u16 code, s32 value) {
    switch (type) {
        case EV_SYN:
            if (code == SYN_REPORT) {
                Commit();
            } else if (code == SYN_DROPPED) {
                // The raw hat values go back together with the state; otherwise the next
                // single-direction hat event would be combined with a value from the dropped
                // report.
                m_pending = m_committed;
                memcpy(m_hatRaw[1], m_hatRaw[0], sizeof m_hatRaw[1]);
            }
            break;
        case EV_ABS:
            if (code < InputDeviceCaps::kAbsCodes) SetAbs(code, value);
            break;
        case EV_KEY: {
            // The kNone test has to precede the flag test below, because 0xFF also contains the
            // kAxisFromKey bit.
            if (code >= InputDeviceCaps::kKeyCodes || m_keys[code] == kNone) break;
            const u8 target = m_keys[code];
            // 2 is the key's auto-repeat: still down.
            const bool down = value != 0;
            if (target & kAxisFromKey)
                m_pending.axes[target & ~kAxisFromKey] = down ? 1.0f : 0.0f;
            else
                SetBit(m_pending.buttons, target, down);
            break;
        }
        default:
            break;
    }
}

void InputEventTranslator::Push(u8 type, u8 index, float value) {
    // Reports are read one at a time, so one report's changes always fit.
    if (m_readyCount == kMaxChanges) return;
    // The slot is picked with the old count, then the count grows. The flags start at 0; Commit
    // marks the last entry once the whole report is queued.
    m_ready[(m_readyHead + m_readyCount++) % kMaxChanges] = OsInputEvent{type, index, 0, value};
}

// Compares end states, so a button pressed and released within one report yields no change.
void InputEventTranslator::Commit() {
    for (u32 i = 0; i < OsInputDeviceInfo::kMaxAxes; ++i)
        if (m_pending.axes[i] != m_committed.axes[i]) Push(OsInputEvent::kAxis, static_cast<u8>(i), m_pending.axes[i]);
    for (u32 i = 0; i < OsInputDeviceInfo::kMaxHats; ++i)
        if (m_pending.hats[i] != m_committed.hats[i])
            Push(OsInputEvent::kHat, static_cast<u8>(i), static_cast<float>(m_pending.hats[i]));
    for (u32 i = 0; i < OsInputDeviceInfo::kMaxButtons; ++i)
        if (m_pending.Button(i) != m_committed.Button(i))
            Push(OsInputEvent::kButton, static_cast<u8>(i), m_pending.Button(i) ? 1.0f : 0.0f);
    // Lets a reader find the end of a report even when a small capacity splits it over several
    // Take calls.
    if (m_readyCount) m_ready[(m_readyHead + m_readyCount - 1) % kMaxChanges].flags = OsInputEvent::kLastOfReport;
    m_committed = m_pending;
    memcpy(m_hatRaw[0], m_hatRaw[1], sizeof m_hatRaw[0]);
}

// Whatever does not fit in out stays queued, in order, for the next call.
u32 InputEventTranslator::Take(OsInputEvent* out, u32 capacity) {
    u32 n = 0;
    while (n < capacity && m_readyCount) {
        out[n++] = m_ready[m_readyHead];
        m_readyHead = (m_readyHead + 1) % kMaxChanges;
        --m_readyCount;
    }
    return n;
}

}  // namespace tavik
