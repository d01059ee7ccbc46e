#pragma once
// Our stand-in for the part of DirectInput 8 the joystick code reads: the
// extended joystick state record, with the kit's names and layout.
//
// [x] DIJOYSTATE2   the polled state of one game controller
// [ ] everything else of the kit (devices, effects, enumeration): not offered;
//     the steering-wheel kit stand-in fills the records.
#include <cstdint>

// Axes are ±32767 from the device's range; a hat is in hundredths of a degree
// clockwise from up, with 0xFFFF in its low word when centred; button bytes
// have bit 7 set while held.
struct DIJOYSTATE2 {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[128];
    int32_t lVX, lVY, lVZ;
    int32_t lVRx, lVRy, lVRz;
    int32_t rglVSlider[2];
    int32_t lAX, lAY, lAZ;
    int32_t lARx, lARy, lARz;
    int32_t rglASlider[2];
    int32_t lFX, lFY, lFZ;
    int32_t lFRx, lFRy, lFRz;
    int32_t rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272, "the kit's record size");
