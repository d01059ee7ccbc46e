/*
 * Reads gamepads through XInput, turns their raw values into the states that input decoding uses,
 * and sends vibration back. Poll gathers samples and button edges in m_raw, CopyPublicState
 * converts them into m_states, and ClearEdges drops the edges held in both. Edges pile up until
 * ClearEdges, so one seen by an earlier Poll survives later ones before the copy. SendFeedback
 * stands apart from that path and shares only the packet numbers with Poll. The base class methods
 * cast themselves to GamepadDevicesXInput, which is the type New creates.
 */
#include "input/gamepad_devices_xinput.h"

#include <cmath>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/input/controller_feedback.h"

namespace tavik {

namespace {

// The radial dead zone: the rim reads 0, full deflection 1, the direction kept.
void Stick(s16 sx, s16 sy, float& x, float& y) {
    // Summed in float, because two squares of -32768 add up to 2^31 and would overflow int. The
    // factor is 1 / (32767 * 32767), so m is 1 at full deflection along one axis and about 1.414
    // in a corner.
    const float m = std::sqrt((float(sx) * float(sx) + float(sy) * float(sy)) * 9.313794e-10f);
    // Leaving here also keeps a centred stick, where m is 0, away from the divisions below.
    if (m < 0.15f) {
        x = y = 0.0f;
        return;
    }
    // Stretches what lies beyond the rim back to 0..1 by 1 / 0.85. With sx = 16384 and sy = 0, m
    // is about 0.5 and s about 0.41, so x becomes 0.41. A full corner clamps s to 1 and gives
    // about 0.707 on both axes.
    const float s = std::min(std::max((m - 0.15f) * 1.1764706f, 0.0f), 1.0f);
    x = float(sx) / 32767.0f / m * s;
    y = float(sy) / 32767.0f / m * s;
}

// Maps 0..255 to -1..1, so a released trigger reads -1, not 0.
float Trigger(u8 t) { return float(t) * 0.003921569f * 2.0f - 1.0f; }

// Sticks are 0 to 3 and triggers 4 and 5. Other indices give null, so callers check the range
// before they dereference.
float* Axis(GamepadState& s, u32 axis) {
    switch (axis) {
        case 0:
            return &s.leftStickX;
        case 1:
            return &s.leftStickY;
        case 2:
            return &s.rightStickX;
        case 3:
            return &s.rightStickY;
        case 4:
            return &s.leftTrigger;
        case 5:
            return &s.rightTrigger;
        default:
            return nullptr;
    }
}

}  // namespace

float GamepadState::GetAxis(u32 axis) const {
    if (!tqVerifyMsg(axis < kAxes, "axis < 6")) return 0.0f;
    // The cast lets a const state share Axis with ClearAxis; nothing is written through it.
    return *Axis(const_cast<GamepadState&>(*this), axis);
}

void GamepadState::ClearAxis(u32 axis) {
    // Out of range: reported and nothing written.
    if (!tqVerifyMsg(axis < kAxes, "axis < 6")) return;
    // Rest is -1 for a trigger and 0 for a stick.
    const float released = axis >= 4 ? -1.0f : 0.0f;
    *Axis(*this, axis) = released;
    previous[axis] = released;
    smoothed[axis] = released;
}

u16 GamepadVirtualButton(WORD virtualKey) {
    switch (virtualKey) {
        case VK_PAD_LTRIGGER:
            return GamepadState::kLeftTrigger;
        case VK_PAD_RTRIGGER:
            return GamepadState::kRightTrigger;
        case VK_PAD_LTHUMB_UP:
            return GamepadState::kLeftThumbUp;
        case VK_PAD_LTHUMB_DOWN:
            return GamepadState::kLeftThumbDown;
        case VK_PAD_LTHUMB_RIGHT:
            return GamepadState::kLeftThumbRight;
        case VK_PAD_LTHUMB_LEFT:
            return GamepadState::kLeftThumbLeft;
        case VK_PAD_RTHUMB_UP:
            return GamepadState::kRightThumbUp;
        case VK_PAD_RTHUMB_DOWN:
            return GamepadState::kRightThumbDown;
        case VK_PAD_RTHUMB_RIGHT:
            return GamepadState::kRightThumbRight;
        case VK_PAD_RTHUMB_LEFT:
            return GamepadState::kRightThumbLeft;
        default:
            return 0;
    }
}

u16 GamepadMotorSpeed(float value) {
    // NaN would pass through min and max, and converting it to an integer is undefined. Infinity
    // also stops the motor instead of running it at full speed.
    if (!std::isfinite(value)) return 0;
    return static_cast<u16>(std::min(std::max(value, 0.0f), 1.0f) * 65535.0f);
}

GamepadDevices::GamepadDevices() {
    memset(static_cast<void*>(m_states), 0, sizeof m_states);
    memset(m_connected, 0, sizeof m_connected);
}

GamepadDevices* GamepadDevices::New(Scope& scope) { return scope.New<GamepadDevicesXInput>(); }

const GamepadState& GamepadDevices::State(u32 pad) const {
    // A reference must be returned, so a bad index is reported and yields pad 0.
    if (!tqVerifyMsg(pad < kMaxPads, "pad < kMaxPads")) return m_states[0];
    return m_states[pad];
}

bool GamepadDevices::AnyConnected() const {
    for (u32 i = 0; i < kMaxPads; ++i)
        if (m_connected[i]) return true;
    return false;
}

GamepadDevicesXInput::GamepadDevicesXInput() {
    memset(static_cast<void*>(m_sent), 0, sizeof m_sent);
    memset(static_cast<void*>(m_raw), 0, sizeof m_raw);
    memset(m_rawConnected, 0, sizeof m_rawConnected);
    // A pointer may end up null. Poll tests the two it calls and SendFeedback tests m_setState.
    m_getState = reinterpret_cast<GetStateFn>(XInputProcByOrdinal(2));
    m_setState = reinterpret_cast<SetStateFn>(XInputProcByOrdinal(3));
    m_getKeystroke = reinterpret_cast<GetKeystrokeFn>(XInputProcByOrdinal(8));
    if (!m_getState || !m_setState || !m_getKeystroke) tqLogWarn("Input", "XInput is missing: no gamepads");
}

void GamepadDevices::Poll() {
    tqPROFILE_ZONE("GamepadDevices_Poll");
    auto& self = static_cast<GamepadDevicesXInput&>(*this);
    if (!self.m_getState || !self.m_getKeystroke) return;
    for (u32 i = 0; i < kMaxPads; ++i) {
        XINPUT_STATE state;
        const bool ok = self.m_getState(i, &state) == ERROR_SUCCESS;
        self.m_rawConnected[i] = ok;
        GamepadDevicesXInput::Raw& raw = self.m_raw[i];
        // The result is tested first because a failed call leaves nothing usable in state. An
        // equal packet number means the pad has not changed.
        if (!ok || state.dwPacketNumber == raw.packet) continue;
        // For old buttons 0x3 and new 0x6, changed is 0x5, pressed gains 0x4 and released gains
        // 0x1. This needs the old raw.pad, so it is replaced only afterwards.
        const u16 changed = raw.pad.wButtons ^ state.Gamepad.wButtons;
        raw.pressed |= state.Gamepad.wButtons & changed;
        raw.released |= raw.pad.wButtons & changed;
        raw.packet = state.dwPacketNumber;
        raw.pad = state.Gamepad;
        self.m_packets[i] = static_cast<int>(raw.packet);

        XINPUT_KEYSTROKE key;
        while (self.m_getKeystroke(i, 0, &key) == ERROR_SUCCESS) {
            const u16 v = GamepadVirtualButton(key.VirtualKey);
            if (!v) continue;
            const bool down = !(key.Flags & XINPUT_KEYSTROKE_KEYUP);
            // Edges come from comparing with virtualHeld, so a repeat keystroke of a held
            // direction adds no second press. Both tests need the old mask, which is why it is
            // updated last.
            if ((raw.virtualHeld & v) && !down) raw.virtualReleased |= v;
            if (!(raw.virtualHeld & v) && down) raw.virtualPressed |= v;
            raw.virtualHeld = static_cast<u16>((raw.virtualHeld & ~v) | (down ? v : 0));
        }
    }
}

void GamepadDevices::CopyPublicState(float x) {
    auto& self = static_cast<GamepadDevicesXInput&>(*this);
    memcpy(m_connected, self.m_rawConnected, sizeof m_connected);
    const float e = SmoothingFactor(x);
    for (u32 i = 0; i < kMaxPads; ++i) {
        if (!m_connected[i]) continue;
        GamepadState& s = m_states[i];
        const GamepadDevicesXInput::Raw& raw = self.m_raw[i];
        // Must run before the new values are written, since Axis still returns those of the last
        // copy here.
        for (u32 k = 0; k < GamepadState::kAxes; ++k) s.previous[k] = *Axis(s, k);
        // Virtual buttons fill the upper 16 bits and the XInput button bits the lower 16, so one
        // mask can name both kinds.
        s.buttons = (u32(raw.virtualHeld) << 16) | raw.pad.wButtons;
        s.pressed = (u32(raw.virtualPressed) << 16) | raw.pressed;
        s.released = (u32(raw.virtualReleased) << 16) | raw.released;
        s.leftTrigger = Trigger(raw.pad.bLeftTrigger);
        s.rightTrigger = Trigger(raw.pad.bRightTrigger);
        Stick(raw.pad.sThumbLX, raw.pad.sThumbLY, s.leftStickX, s.leftStickY);
        Stick(raw.pad.sThumbRX, raw.pad.sThumbRY, s.rightStickX, s.rightStickY);
        for (u32 k = 0; k < GamepadState::kAxes; ++k) {
            const float current = *Axis(s, k);
            const float blend = s.previous[k] * e + current * (1.0f - e);
            // When the blend no longer moves away from the previous value, the current one is
            // taken, so smoothing cannot stall short of its target.
            s.smoothed[k] = blend == s.previous[k] ? current : blend;
        }
    }
}

void GamepadDevices::ClearEdges() {
    auto& self = static_cast<GamepadDevicesXInput&>(*this);
    for (u32 i = 0; i < kMaxPads; ++i) {
        GamepadDevicesXInput::Raw& raw = self.m_raw[i];
        // virtualHeld stays, because it is a level that the next keystrokes are compared with.
        raw.pressed = raw.released = raw.virtualPressed = raw.virtualReleased = 0;
        m_states[i].pressed = m_states[i].released = 0;
    }
}

void GamepadDevices::SendFeedback(const ControllerFeedback& feedback) {
    tqPROFILE_ZONE("GamepadDevicesXInput_SendFeedback");
    auto& self = static_cast<GamepadDevicesXInput&>(*this);
    if (!self.m_setState) return;
    for (u32 i = 0; i < kMaxPads; ++i) {
        const VehicleFeedbackEffects& r = feedback.effects[i];
        XINPUT_VIBRATION v{0, 0};
        // A paused or inactive pad keeps v at zero, so stopping the motors goes through the same
        // send as starting them.
        if (!feedback.paused && r.active) {
            const float a = std::fabs(r.steeringTorque) + r.abs * 68.0f;
            const float b = r.skid * 0.0003f;
            // With steeringTorque 5000 and the other effects 0, a is 5000, the left blend is 0.25
            // and the right 0.5, which gives speeds 16383 and 32767.
            v.wLeftMotorSpeed = GamepadMotorSpeed(a * 0.00005f + b);
            v.wRightMotorSpeed = GamepadMotorSpeed(a * 0.0001f + b);
        }
        // A pad nobody touched since the last send keeps its vibration.
        const u32 packet = static_cast<u32>(static_cast<int>(self.m_packets[i]));
        GamepadDevicesXInput::Sent& sent = self.m_sent[i];
        if (packet == sent.packet || memcmp(&v, &sent.vibration, sizeof v) == 0) continue;
        sent.packet = packet;
        sent.vibration = v;
        self.m_setState(i, &v);
    }
}

}  // namespace tavik
