#pragma once
// Devices for the scripted input source: an Xbox-style pad and a wheel.
#include <linux/input.h>

#include <array>
#include <initializer_list>

#include "core/os/fake_input_source.h"

namespace tavik::test {

inline InputDeviceCaps PadCaps(bool rumble = true) {
    InputDeviceCaps c{};
    for (u32 axis : {ABS_X, ABS_Y, ABS_RX, ABS_RY}) c.SetAbs(axis, -32768, 32767);
    c.SetAbs(ABS_Z, 0, 255);
    c.SetAbs(ABS_RZ, 0, 255);
    c.SetAbs(ABS_HAT0X, -1, 1);
    c.SetAbs(ABS_HAT0Y, -1, 1);
    for (u32 key :
         {BTN_SOUTH, BTN_EAST, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR})
        c.SetKey(key);
    if (rumble) c.SetFf(FF_RUMBLE);
    c.vendorId = 0x045E;
    c.productId = 0x028E;
    c.maxEffects = 16;
    return c;
}

inline InputDeviceCaps WheelCaps() {
    InputDeviceCaps c{};
    c.SetAbs(ABS_X, 0, 65535, 32768);
    c.SetAbs(ABS_Y, 0, 255, 255);
    c.SetAbs(ABS_RZ, 0, 255, 255);
    c.SetAbs(ABS_HAT0X, -1, 1);
    c.SetAbs(ABS_HAT0Y, -1, 1);
    for (u32 key = BTN_TRIGGER; key <= BTN_BASE6; ++key) c.SetKey(key);
    c.SetKey(BTN_TRIGGER_HAPPY1);
    for (u32 ff : {FF_CONSTANT, FF_SPRING, FF_DAMPER, FF_PERIODIC, FF_SINE, FF_GAIN, FF_AUTOCENTER}) c.SetFf(ff);
    c.vendorId = 0x046D;
    c.productId = 0xC29B;
    return c;
}

// The device's nth effect of a type that it holds, null when none.
inline const FakeInputSource::Effect* FindEffect(FakeInputSource& source, intptr_t device, OsForceEffect::Type type,
                                                 int nth = 0) {
    const FakeInputSource::Effect* effects = source.Effects(device);
    for (u32 i = 0; effects && i < FakeInputSource::kMaxEffects; ++i)
        if (effects[i].used && effects[i].effect.type == type && nth-- == 0) return &effects[i];
    return nullptr;
}

// A wheel as hid-lg4ff offers it: the effects of WheelCaps and square waves.
inline InputDeviceCaps LogitechWheelCaps() {
    InputDeviceCaps c = WheelCaps();
    c.SetFf(FF_SQUARE);
    return c;
}

// One report of raw events.
inline void Send(FakeInputSource& source, intptr_t device, std::initializer_list<std::array<s32, 3>> events) {
    for (const auto& e : events) source.Push(device, u16(e[0]), u16(e[1]), e[2]);
    source.Report(device);
}

}  // namespace tavik::test
