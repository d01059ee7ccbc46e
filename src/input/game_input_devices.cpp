#include "tavik/input/game_input_devices.h"

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/service_life.h"

namespace tavik {

GameInputDevices::GameInputDevices(Scope&, OsWindow& window) : m_window(&window) {
    internal::ReportServiceLife("GameInputDevices", this, true);
    m_polledMouse.x = m_polledMouse.y = m_mouse.x = m_mouse.y = -1;
}

GameInputDevices::~GameInputDevices() { internal::ReportServiceLife("GameInputDevices", this, false); }

void GameInputDevices::Poll(JobPool*, float) {
    // The keyboard and the mouse come from the window's events; reading
    // them is a copy, so they need no job of their own.
    m_layer.Lock();
    const BufferedInput& in = m_layer.Input();
    memcpy(m_polledKeyboard.keys, in.keys, sizeof in.keys);
    memcpy(m_polledKeyboard.presses, in.keyPresses, sizeof in.keyPresses);
    m_polledMouse.dx = in.mouseDx;
    m_polledMouse.dy = in.mouseDy;
    m_polledMouse.wheel = in.wheelDelta;
    m_polledMouse.x = in.mouseX;
    m_polledMouse.y = in.mouseY;
    memcpy(m_polledMouse.buttons, in.buttons, sizeof in.buttons);
    memcpy(m_polledMouse.presses, in.buttonPresses, sizeof in.buttonPresses);
    m_layer.EndFrame(false, false, false);
    m_layer.Unlock();
}

void GameInputDevices::UpdatePublicState(float, float) {
    FutexLock lock(m_lock);
    m_keyboard = m_polledKeyboard;
    m_mouse = m_polledMouse;
}

void GameInputDevices::GetConnectedDevices(const KeyboardState** keyboard, const MouseState** mouse) {
    tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
    if (keyboard) *keyboard = &m_keyboard;
    if (mouse) *mouse = &m_mouse;
}

void GameInputDevices::GetConnectedDevices(rde::vector<u64>& out) const {
    tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
    out.push_back(InputDeviceClass::Id(InputDeviceClass::Keyboard));
    out.push_back(InputDeviceClass::Id(InputDeviceClass::Mouse));
}

bool GameInputDevices::ReplayWindowMessages(LayeredInputHandler::Layers& layers, WindowMessageQueue& messages) {
    // The list is at its final size once the first frame has replayed, so
    // the push allocates only then.
    layers.push_back(MakeInputLayer(m_layer));
    messages.Replay(layers);
    layers.pop_back();
    return messages.Quit() != 0;
}

}  // namespace tavik
