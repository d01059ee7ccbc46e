#pragma once
// Input devices over a scripted source in a headless window, and a joystick
// database that reads no folder, in a scope of the test's own.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/input_rig.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/vr_hands_devices.h"
#include "thread/support.h"

namespace tavik::test {

class InputDevicesTest : public ::testing::Test {
protected:
    InputDevicesTest() {
        window = NewHeadlessWindow(scope);
        devices = scope.Get().New<GameInputDevices>(scope, *window, vrHands);
        database = scope.Get().New<JoystickDatabase>(scope, "/nonexistent/");
    }
    ~InputDevicesTest() override { scope.Get().Unwind(); }

    FakeInputSource source;
    KitsOnSource kits{source};
    VrHandsShared vrHands;
    HeapScope scope{4 << 20};
    OsWindow* window = nullptr;
    GameInputDevices* devices = nullptr;
    JoystickDatabase* database = nullptr;
};

}  // namespace tavik::test
