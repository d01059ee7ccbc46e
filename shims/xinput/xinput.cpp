#include "xinput/xinput.h"

#include <cstring>

#include "tavik/core/os_input_source.h"
#include "tavik/core/thread/futex.h"

using tavik::OsInputDeviceInfo;
using tavik::OsInputEvent;
using tavik::OsInputSource;
using tavik::OsInputState;

namespace {

constexpr unsigned kQueue = 64;

struct Pad {
    tavik::u32 device;  // the source's id; 0: no pad
    bool rumble;
    XINPUT_STATE state;
    XINPUT_KEYSTROKE queue[kQueue];
    unsigned head, count;
    WORD thumbKey[2];  // the direction each thumb holds down, 0 centred
    tavik::s32 effect;
    XINPUT_VIBRATION vibration;
};

struct Pads {
    tavik::Futex bind;  // binding to a source; never held with lock
    tavik::Futex lock;
    OsInputSource* source = nullptr;
    bool listening = false;
    Pad pads[XUSER_MAX_COUNT] = {};
};

Pads g_pads;

SHORT ToThumb(float v) {
    if (!(v == v)) return 0;
    if (v >= 1.0f) return 32767;
    if (v <= -1.0f) return -32768;
    const float s = v * (v < 0 ? 32768.0f : 32767.0f);
    return static_cast<SHORT>(s < 0 ? s - 0.5f : s + 0.5f);
}

BYTE ToTrigger(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<BYTE>(v * 255.0f + 0.5f);
}

constexpr WORD kButtonBits[tavik::kPadButtonCount] = {
    XINPUT_GAMEPAD_A,
    XINPUT_GAMEPAD_B,
    XINPUT_GAMEPAD_X,
    XINPUT_GAMEPAD_Y,
    XINPUT_GAMEPAD_LEFT_SHOULDER,
    XINPUT_GAMEPAD_RIGHT_SHOULDER,
    XINPUT_GAMEPAD_BACK,
    XINPUT_GAMEPAD_START,
    0,  // the guide button is not in the kit's word
    XINPUT_GAMEPAD_LEFT_THUMB,
    XINPUT_GAMEPAD_RIGHT_THUMB,
    XINPUT_GAMEPAD_DPAD_UP,
    XINPUT_GAMEPAD_DPAD_DOWN,
    XINPUT_GAMEPAD_DPAD_LEFT,
    XINPUT_GAMEPAD_DPAD_RIGHT,
};

struct ButtonKey {
    WORD bit, key;
};
constexpr ButtonKey kButtonKeys[] = {
    {XINPUT_GAMEPAD_A, VK_PAD_A},
    {XINPUT_GAMEPAD_B, VK_PAD_B},
    {XINPUT_GAMEPAD_X, VK_PAD_X},
    {XINPUT_GAMEPAD_Y, VK_PAD_Y},
    {XINPUT_GAMEPAD_RIGHT_SHOULDER, VK_PAD_RSHOULDER},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, VK_PAD_LSHOULDER},
    {XINPUT_GAMEPAD_DPAD_UP, VK_PAD_DPAD_UP},
    {XINPUT_GAMEPAD_DPAD_DOWN, VK_PAD_DPAD_DOWN},
    {XINPUT_GAMEPAD_DPAD_LEFT, VK_PAD_DPAD_LEFT},
    {XINPUT_GAMEPAD_DPAD_RIGHT, VK_PAD_DPAD_RIGHT},
    {XINPUT_GAMEPAD_START, VK_PAD_START},
    {XINPUT_GAMEPAD_BACK, VK_PAD_BACK},
    {XINPUT_GAMEPAD_LEFT_THUMB, VK_PAD_LTHUMB_PRESS},
    {XINPUT_GAMEPAD_RIGHT_THUMB, VK_PAD_RTHUMB_PRESS},
};

void QueueKeystroke(Pad& pad, unsigned user, WORD key, WORD flags) {
    if (pad.count == kQueue) return;  // full: the newest are dropped
    XINPUT_KEYSTROKE& k = pad.queue[(pad.head + pad.count++) % kQueue];
    k = XINPUT_KEYSTROKE{key, 0, flags, static_cast<BYTE>(user), 0};
}

// The direction key of a thumb (base: its UP code), 0 inside the dead zone.
WORD ThumbKey(SHORT x, SHORT y, int deadZone, WORD base) {
    const bool up = y > deadZone, down = y<-deadZone, right = x> deadZone, left = x < -deadZone;
    if (up && left) return base + 4;
    if (up && right) return base + 5;
    if (down && right) return base + 6;
    if (down && left) return base + 7;
    if (up) return base;
    if (down) return base + 1;
    if (right) return base + 2;
    if (left) return base + 3;
    return 0;
}

void QueueChanges(Pad& pad, unsigned user, const XINPUT_GAMEPAD& was, const XINPUT_GAMEPAD& now) {
    const WORD changed = was.wButtons ^ now.wButtons;
    for (const ButtonKey& b : kButtonKeys)
        if (changed & b.bit)
            QueueKeystroke(pad, user, b.key, now.wButtons & b.bit ? XINPUT_KEYSTROKE_KEYDOWN : XINPUT_KEYSTROKE_KEYUP);
    const bool lt = now.bLeftTrigger > XINPUT_GAMEPAD_TRIGGER_THRESHOLD;
    if (lt != (was.bLeftTrigger > XINPUT_GAMEPAD_TRIGGER_THRESHOLD))
        QueueKeystroke(pad, user, VK_PAD_LTRIGGER, lt ? XINPUT_KEYSTROKE_KEYDOWN : XINPUT_KEYSTROKE_KEYUP);
    const bool rt = now.bRightTrigger > XINPUT_GAMEPAD_TRIGGER_THRESHOLD;
    if (rt != (was.bRightTrigger > XINPUT_GAMEPAD_TRIGGER_THRESHOLD))
        QueueKeystroke(pad, user, VK_PAD_RTRIGGER, rt ? XINPUT_KEYSTROKE_KEYDOWN : XINPUT_KEYSTROKE_KEYUP);
    const WORD thumbs[2] = {
        ThumbKey(now.sThumbLX, now.sThumbLY, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE, VK_PAD_LTHUMB_UP),
        ThumbKey(now.sThumbRX, now.sThumbRY, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE, VK_PAD_RTHUMB_UP)};
    for (int t = 0; t < 2; ++t) {
        if (thumbs[t] == pad.thumbKey[t]) continue;
        if (pad.thumbKey[t]) QueueKeystroke(pad, user, pad.thumbKey[t], XINPUT_KEYSTROKE_KEYUP);
        if (thumbs[t]) QueueKeystroke(pad, user, thumbs[t], XINPUT_KEYSTROKE_KEYDOWN);
        pad.thumbKey[t] = thumbs[t];
    }
}

void Apply(XINPUT_GAMEPAD& g, const OsInputEvent& e) {
    if (e.type == OsInputEvent::kAxis) {
        switch (e.index) {
            case tavik::kPadLeftX:
                g.sThumbLX = ToThumb(e.value);
                break;
            case tavik::kPadLeftY:
                g.sThumbLY = ToThumb(e.value);
                break;
            case tavik::kPadRightX:
                g.sThumbRX = ToThumb(e.value);
                break;
            case tavik::kPadRightY:
                g.sThumbRY = ToThumb(e.value);
                break;
            case tavik::kPadLeftTrigger:
                g.bLeftTrigger = ToTrigger(e.value);
                break;
            case tavik::kPadRightTrigger:
                g.bRightTrigger = ToTrigger(e.value);
                break;
            default:
                break;
        }
    } else if (e.type == OsInputEvent::kButton && e.index < tavik::kPadButtonCount) {
        const WORD bit = kButtonBits[e.index];
        g.wButtons = e.value != 0.0f ? WORD(g.wButtons | bit) : WORD(g.wButtons & ~bit);
    }
}

XINPUT_GAMEPAD FromState(const OsInputState& s) {
    XINPUT_GAMEPAD g{};
    for (unsigned i = 0; i < 6; ++i)
        Apply(g, OsInputEvent{OsInputEvent::kAxis, static_cast<tavik::u8>(i), 0, s.axes[i]});
    for (unsigned i = 0; i < tavik::kPadButtonCount; ++i)
        if (s.Button(i)) g.wButtons |= kButtonBits[i];
    return g;
}

// Listener of the source: arrivals take the lowest free pad.
void OnPlug(void*, const OsInputDeviceInfo& device, bool arrived) {
    if (device.deviceClass != tavik::OsInputDeviceClass::kGamepad) return;
    tavik::FutexLock lock(g_pads.lock);
    if (!arrived) {
        for (Pad& pad : g_pads.pads)
            if (pad.device == device.id) {
                // The next arrival here starts its packets after the last one.
                const DWORD packet = pad.state.dwPacketNumber;
                pad = Pad{};
                pad.state.dwPacketNumber = packet;
            }
        return;
    }
    for (unsigned user = 0; user < XUSER_MAX_COUNT; ++user) {
        Pad& pad = g_pads.pads[user];
        if (pad.device) continue;
        OsInputState state{};
        g_pads.source->GetState(device.id, &state);
        pad.device = device.id;
        pad.rumble = device.writable && (device.effects & tavik::kEffectRumble);
        pad.effect = -1;
        pad.state.Gamepad = FromState(state);
        ++pad.state.dwPacketNumber;
        pad.thumbKey[0] = ThumbKey(pad.state.Gamepad.sThumbLX, pad.state.Gamepad.sThumbLY,
                                   XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE, VK_PAD_LTHUMB_UP);
        pad.thumbKey[1] = ThumbKey(pad.state.Gamepad.sThumbRX, pad.state.Gamepad.sThumbRY,
                                   XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE, VK_PAD_RTHUMB_UP);
        return;
    }
}

OsInputSource& Source() {
    // Bound on first use; UseSource rebinds.
    tavik::FutexLock bind(g_pads.bind);
    if (!g_pads.listening) {
        if (!g_pads.source) g_pads.source = &tavik::os::GetInputSource();
        g_pads.listening = true;
        g_pads.source->AddListener(&OnPlug, nullptr);
    }
    return *g_pads.source;
}

// Takes in the device's changes; called with the lock held.
void Pump(unsigned user) {
    Pad& pad = g_pads.pads[user];
    if (!pad.device) return;
    OsInputEvent events[32];
    // Keystrokes come from each report's changes as a whole, as the kit
    // samples a pad.
    XINPUT_GAMEPAD was = pad.state.Gamepad;
    while (tavik::u32 n = g_pads.source->ReadEvents(pad.device, events, 32)) {
        for (tavik::u32 i = 0; i < n; ++i) {
            Apply(pad.state.Gamepad, events[i]);
            if (!(events[i].flags & OsInputEvent::kLastOfReport)) continue;
            if (memcmp(&was, &pad.state.Gamepad, sizeof was) != 0) {
                ++pad.state.dwPacketNumber;
                QueueChanges(pad, user, was, pad.state.Gamepad);
            }
            was = pad.state.Gamepad;
        }
        if (n < 32) break;
    }
}

}  // namespace

DWORD XInputGetState(DWORD dwUserIndex, XINPUT_STATE* pState) {
    if (dwUserIndex >= XUSER_MAX_COUNT || !pState) return ERROR_BAD_ARGUMENTS;
    Source().PollHotplug();
    tavik::FutexLock lock(g_pads.lock);
    Pump(dwUserIndex);
    const Pad& pad = g_pads.pads[dwUserIndex];
    if (!pad.device) return ERROR_DEVICE_NOT_CONNECTED;
    *pState = pad.state;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD dwUserIndex, XINPUT_VIBRATION* pVibration) {
    if (dwUserIndex >= XUSER_MAX_COUNT || !pVibration) return ERROR_BAD_ARGUMENTS;
    Source().PollHotplug();
    tavik::FutexLock lock(g_pads.lock);
    Pad& pad = g_pads.pads[dwUserIndex];
    if (!pad.device) return ERROR_DEVICE_NOT_CONNECTED;
    pad.vibration = *pVibration;
    // A pad without motors takes the call as the kit's pads do.
    if (!pad.rumble) return ERROR_SUCCESS;
    if (!pVibration->wLeftMotorSpeed && !pVibration->wRightMotorSpeed) {
        if (pad.effect >= 0) g_pads.source->Stop(pad.device, pad.effect);
        return ERROR_SUCCESS;
    }
    tavik::OsForceEffect rumble;
    rumble.type = tavik::OsForceEffect::kRumble;
    rumble.strong = pVibration->wLeftMotorSpeed;
    rumble.weak = pVibration->wRightMotorSpeed;
    const tavik::s32 id = g_pads.source->Upload(pad.device, rumble, pad.effect);
    if (id >= 0) {
        pad.effect = id;
        g_pads.source->Play(pad.device, id, 1);
    }
    return ERROR_SUCCESS;
}

DWORD XInputGetCapabilities(DWORD dwUserIndex, DWORD dwFlags, XINPUT_CAPABILITIES* pCapabilities) {
    if (dwUserIndex >= XUSER_MAX_COUNT || !pCapabilities || (dwFlags & ~DWORD(XINPUT_FLAG_GAMEPAD)))
        return ERROR_BAD_ARGUMENTS;
    Source().PollHotplug();
    tavik::FutexLock lock(g_pads.lock);
    const Pad& pad = g_pads.pads[dwUserIndex];
    if (!pad.device) return ERROR_DEVICE_NOT_CONNECTED;
    XINPUT_CAPABILITIES c{};
    c.Type = XINPUT_DEVTYPE_GAMEPAD;
    c.SubType = XINPUT_DEVSUBTYPE_GAMEPAD;
    c.Flags = pad.rumble ? XINPUT_CAPS_FFB_SUPPORTED : 0;
    // Every control at full resolution.
    c.Gamepad.wButtons = 0xF3FF;
    c.Gamepad.bLeftTrigger = c.Gamepad.bRightTrigger = 0xFF;
    c.Gamepad.sThumbLX = c.Gamepad.sThumbLY = c.Gamepad.sThumbRX = c.Gamepad.sThumbRY = SHORT(-64);
    if (pad.rumble) c.Vibration = XINPUT_VIBRATION{0xFFFF, 0xFFFF};
    *pCapabilities = c;
    return ERROR_SUCCESS;
}

DWORD XInputGetKeystroke(DWORD dwUserIndex, DWORD, XINPUT_KEYSTROKE* pKeystroke) {
    if (dwUserIndex >= XUSER_MAX_COUNT || !pKeystroke) return ERROR_BAD_ARGUMENTS;
    Source().PollHotplug();
    tavik::FutexLock lock(g_pads.lock);
    Pump(dwUserIndex);
    Pad& pad = g_pads.pads[dwUserIndex];
    if (!pad.device) return ERROR_DEVICE_NOT_CONNECTED;
    if (!pad.count) return ERROR_EMPTY;
    *pKeystroke = pad.queue[pad.head];
    pad.head = (pad.head + 1) % kQueue;
    --pad.count;
    return ERROR_SUCCESS;
}

void* XInputProcByOrdinal(unsigned ordinal) {
    switch (ordinal) {
        case 2:
            return reinterpret_cast<void*>(&XInputGetState);
        case 3:
            return reinterpret_cast<void*>(&XInputSetState);
        case 4:
            return reinterpret_cast<void*>(&XInputGetCapabilities);
        case 8:
            return reinterpret_cast<void*>(&XInputGetKeystroke);
        default:
            return nullptr;
    }
}

void xinput_shim::UseSource(OsInputSource* source) {
    {
        tavik::FutexLock bind(g_pads.bind);
        if (g_pads.listening) g_pads.source->RemoveListener(&OnPlug, nullptr);
        g_pads.listening = false;
    }
    {
        tavik::FutexLock lock(g_pads.lock);
        for (Pad& pad : g_pads.pads) pad = Pad{};
        g_pads.source = source;  // null: the OS's, at the next call
    }
}
