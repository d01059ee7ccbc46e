#pragma once
// The stand-in vJoy driver's state: what the feeder library answers, set by
// tests, and what it was asked. Defaults: not enabled, no device installed.
#include "vjoy/vjoyinterface.h"

struct VJoyStandinDevice {
    VjdStat status = VJD_STAT_MISS;
    bool axes[6] = {};  // X, Y, Z, RX, RY, RZ
    int buttons = 0;
    // --- Record ---
    int updates = 0;  // UpdateVJD calls that took a record
    JOYSTICK_POSITION_V2 last = {};
};

struct VJoyStandinDriver {
    bool enabled = false;
    SHORT version = 0;
    const wchar_t* manufacturer = L"";
    const wchar_t* product = L"";
    const wchar_t* serial = L"";
    WORD libraryVersion = 0;
    WORD driverVersion = 0;
    bool ffb = false;
    int maxDevices = VJOY_MAX_DEVICES;
    VJoyStandinDevice devices[VJOY_MAX_DEVICES];  // device n at n - 1
    // --- Record ---
    RemovalCB removal = nullptr;
    void* removalUser = nullptr;
    int acquires = 0;
    int relinquishes = 0;
};

// The process's driver; a test resets it before use.
VJoyStandinDriver& VJoyStandin();
void VJoyStandinReset();
// Reports a driver change to the registered callback, as the driver does.
void VJoyStandinRemoval(bool removed, bool first);
