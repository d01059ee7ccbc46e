/*
 * Turns raw DirectInput joystick readings into the public joystick records.
 * CopyJoystickPublicState walks the device slots and, for each one present, scales its axes
 * through JoystickAxisValue and its hats through DecodeJoystickHat, then finds button and hat
 * edges by comparing the current reading with the previous one. The edges belong to a pair of
 * readings, so the copy should run once per new reading: a second run on the same pair reports the
 * same presses again.
 */
#include <cmath>

#include "tavik/input/joystick_raw_state.h"

namespace tavik {

namespace {

constexpr float kAxisRange = 32767.0f;

// Axes 6 and 7 are the two entries of rglSlider, so the axis must stay below 8.
s32 RawAxis(const DIJOYSTATE2& s, u32 axis) {
    switch (axis) {
        case 0:
            return s.lX;
        case 1:
            return s.lY;
        case 2:
            return s.lZ;
        case 3:
            return s.lRx;
        case 4:
            return s.lRy;
        case 5:
            return s.lRz;
        default:
            return s.rglSlider[axis - 6];
    }
}

// The list's buffer is kept, so a copy allocates only when the list grows.
void CopyNames(rde::vector<const char*>& to, const rde::vector<const char*>& from) {
    // Without this check, clearing the target would also empty the source.
    if (&to == &from) return;
    to.clear();
    to.reserve(from.size());
    for (const char* n : from) to.push_back(n);
}

void SetBits(JoystickBits& bits, u32 hat, u32 flags) {
    // Directions in bit order: up, down, left, right.
    for (u32 d = 0; d < 4; ++d)
        if (flags & (1u << d)) bits.Set(JoystickState::kButtons + 4 * hat + d);
}

// Hundredths of a degree of a rotation in degrees; only a finite value
// becomes an integer, clamped first.
s64 RotationHundredths(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    const double h = std::trunc(double(degrees) * 100.0);
    return static_cast<s64>(std::fmax(std::fmin(h, 2e9), -2e9));
}

}  // namespace

// With a dead zone of 0.1, z is 3276, so a raw 20000 gives 16724 / 29491, about 0.567. Subtracting
// z makes the value start from 0 at the zone's edge instead of jumping.
float JoystickAxisValue(s32 raw, float deadZone, bool invert) {
    // A dead zone of 1 would divide by zero; a NaN one is none.
    const float dz = deadZone > 0.0f ? std::fmin(deadZone, 0.999f) : 0.0f;
    const float v = static_cast<float>(raw);
    float value;
    if (dz != 0.0f) {
        const float z = std::trunc(dz * kAxisRange);
        if (-z < v && v < z)
            value = 0.0f;
        else if (v > 0.0f)
            value = (v - z) / (kAxisRange - z);
        else
            value = (v + z) / (kAxisRange - z);
    } else {
        value = v / kAxisRange;
    }
    if (invert) value = -value;
    // A raw -32768 divides to slightly below -1, or slightly above 1 when inverted, so the clamp
    // comes last.
    return std::fmin(std::fmax(value, -1.0f), 1.0f);
}

// A raw 0 turned by -90 degrees gives -9000, which % leaves negative; adding 36000 makes it 27000,
// in the left range.
JoystickState::Hat DecodeJoystickHat(u32 raw, float rotation) {
    if ((raw & 0xFFFF) == 0xFFFF) return JoystickState::Hat{0, -1.0f, 0.0f, 0.0f};
    // Signed, so a negative rotation turns back rather than wrapping through 2^32.
    s64 n = (s64(raw) + RotationHundredths(rotation)) % 36000;
    if (n < 0) n += 36000;
    u32 flags = 0;
    if (n < 3000 || n >= 33000) flags |= JoystickState::kHatUp;
    if (n >= 6000 && n < 12000) flags |= JoystickState::kHatRight;
    if (n >= 15000 && n < 21000) flags |= JoystickState::kHatDown;
    if (n >= 24000 && n < 30000) flags |= JoystickState::kHatLeft;
    const float angle = static_cast<float>(double(n) * 0.01 * 3.14159265358979323846 / 180.0);
    return JoystickState::Hat{flags, angle, std::sin(angle), std::cos(angle)};
}

void CopyJoystickPublicState(const JoystickCopySlots& slots, float x) {
    const float e = SmoothingFactor(x);
    for (u32 i = 0; i < slots.count; ++i) {
        slots.valid[i] = slots.present[i];
        // An absent device keeps its last public record; only its valid flag changes.
        if (!slots.present[i]) continue;
        const JoystickRawState& d = slots.raw[i];
        const JoystickSettings& set = slots.settings[i];
        JoystickState& s = slots.states[i];

        s.vendorId = d.vendorId;
        s.productId = d.productId;
        s.name = d.name ? d.name : "";
        s.axisMask = d.caps.axisMask;
        s.hatMask = d.caps.hatMask;
        for (u32 w = 0; w < 4; ++w) s.buttonMask[w] = d.caps.buttonMask[w];
        if (slots.axisNames) CopyNames(s.axisNames, slots.axisNames[i]);
        if (slots.buttonNames) CopyNames(s.buttonNames, slots.buttonNames[i]);

        for (u32 k = 0; k < JoystickState::kAxes; ++k) {
            s.previous[k] = s.axes[k];
            s.axes[k] = JoystickAxisValue(RawAxis(d.current, k), set.deadZones[k], set.invertAxes[k] != 0);
            // e is the weight of the old smoothed value: with e at 0.75, an axis that steps from 0
            // to 1 gives 0.25, then 0.4375.
            s.smoothed[k] = (1.0f - e) * s.axes[k] + e * s.smoothed[k];
        }

        s.held = s.pressed = s.released = JoystickBits{};
        for (u32 b = 0; b < JoystickState::kButtons; ++b) {
            const bool u = d.current.rgbButtons[b] != 0;
            const bool p = d.previous.rgbButtons[b] != 0;
            // An inverted button counts as held while its raw byte is zero, so going from nonzero
            // to zero sets pressed.
            const bool n = set.invertButtons[b] != 0;
            if (u != n) s.held.Set(b);
            if (u != n && p == n) s.pressed.Set(b);
            if (u == n && p != n) s.released.Set(b);
        }

        for (u32 h = 0; h < JoystickState::kHats; ++h) {
            const JoystickState::Hat now = DecodeJoystickHat(d.current.rgdwPOV[h], set.hatRotations[h]);
            // The old reading is decoded with the present rotation, so changing that setting alone
            // makes no edge.
            const JoystickState::Hat was = DecodeJoystickHat(d.previous.rgdwPOV[h], set.hatRotations[h]);
            s.hats[h] = now;
            s.hatChanges[h] = JoystickState::HatChange{now.directions & ~was.directions, now.angle - was.angle,
                                                       now.sine - was.sine, now.cosine - was.cosine};
            SetBits(s.held, h, now.directions);
            SetBits(s.pressed, h, now.directions & ~was.directions);
            SetBits(s.released, h, was.directions & ~now.directions);
        }
    }
}

}  // namespace tavik
