#pragma once
// All input devices of the game. The window thread feeds the devices'
// buffered input layer (through the window-message replay of the input
// task); the input task polls the device classes and publishes their state
// under the devices' lock, from which the controls read it.
//
// Connected-device ids carry the device class in their top three bits
// (1 keyboard, 2 mouse, 3 VR hands), the same word as the joystick
// database's class keys.
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/interface.h"
#include "tavik/core/layered_input.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JobPool;
class OsWindow;
class Scope;

namespace InputDeviceClass {
enum : u64 { Keyboard = 1, Mouse = 2, VrHands = 3 };
constexpr u64 Id(u64 deviceClass) { return deviceClass << 61; }
}  // namespace InputDeviceClass

// Device names shown by the controls.
inline constexpr const char* kKeyboardDeviceName = "Keyboard";
inline constexpr const char* kMouseDeviceName = "Mouse";
inline constexpr const char* kGamepadDeviceName = "Gamepad";

struct KeyboardState {
    u8 keys[BufferedInput::kKeys];  // 1 down
    u32 presses[BufferedInput::kKeys];
};

struct MouseState {
    int dx, dy, wheel;  // since the previous poll
    int x, y;           // -1 until the first position
    u8 buttons[BufferedInput::kButtons];
    u32 presses[BufferedInput::kButtons];
};

class GameInputDevices : public Interface<GameInputDevices> {
public:
    GameInputDevices(Scope& scope, OsWindow& window);
    ~GameInputDevices();

    // Polls the device classes: as jobs on pool when one is given, else one
    // after another. Input task only.
    void Poll(JobPool* pool, float elapsed);
    // Copies the polled state into the public state under the lock.
    void UpdatePublicState(float elapsed, float weight);

    // The caller holds GetLock(): the keyboard and the mouse (null when
    // absent), then the ids of the connected devices appended to out.
    void GetConnectedDevices(const KeyboardState** keyboard, const MouseState** mouse);
    void GetConnectedDevices(rde::vector<u64>& out) const;
    Futex& GetLock() { return m_lock; }

    // The input task's replay of the window's queued events: appends the
    // devices' layer to layers, replays messages through the list, stores
    // its query answer in messages, takes the layer off again and returns
    // whether the window asked to quit.
    bool ReplayWindowMessages(LayeredInputHandler::Layers& layers, WindowMessageQueue& messages);

    BufferedInputLayer& InputLayer() { return m_layer; }
    OsWindow& Window() const { return *m_window; }

private:
    OsWindow* m_window;
    BufferedInputLayer m_layer{true};
    // Written by Poll, published by UpdatePublicState.
    KeyboardState m_polledKeyboard{};
    MouseState m_polledMouse{};
    KeyboardState m_keyboard{};
    MouseState m_mouse{};
    Futex m_lock;
};

}  // namespace tavik
