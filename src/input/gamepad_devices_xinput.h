#pragma once
// GamepadDevices over XInput 1.3, bound by ordinal.
#include "tavik/core/thread/atomic.h"
#include "tavik/input/gamepad_devices.h"
#include "xinput/xinput.h"

namespace tavik {

class GamepadDevicesXInput final : public GamepadDevices {
public:
    GamepadDevicesXInput();

    using GetStateFn = DWORD (*)(DWORD, XINPUT_STATE*);
    using SetStateFn = DWORD (*)(DWORD, XINPUT_VIBRATION*);
    using GetKeystrokeFn = DWORD (*)(DWORD, DWORD, XINPUT_KEYSTROKE*);

    struct Sent {
        u32 packet;
        XINPUT_VIBRATION vibration;
    };
    struct Raw {
        u32 packet;
        XINPUT_GAMEPAD pad;
        u16 pressed, released;
        u16 virtualHeld, virtualPressed, virtualReleased;
    };

    Sent m_sent[kMaxPads];
    Raw m_raw[kMaxPads];
    u8 m_rawConnected[kMaxPads];
    // The raw packet numbers as the feedback job reads them.
    Atomic m_packets[kMaxPads];
    GetStateFn m_getState;
    SetStateFn m_setState;
    GetKeystrokeFn m_getKeystroke;
};

// The virtual button of a keystroke code, 0 for codes that have none.
u16 GamepadVirtualButton(WORD virtualKey);
// One motor's speed from its blend; 0 for a value that is not finite.
u16 GamepadMotorSpeed(float value);

}  // namespace tavik
