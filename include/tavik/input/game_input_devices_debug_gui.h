#pragma once
// The developer window "Input Devices": what every input device reports. It
// draws with the developer GUI once that window's own work lands; until then
// it only keeps its name and open flag.
#include "tavik/core/interface.h"
#include "tavik/core/types.h"

namespace tavik {

class BufferedInputLayer;
class DebugDrawContext;
class GamepadDevices;
class JoystickDatabase;
class JoystickDevices;
class Scope;
class SerialDevices;
class VrHandsDevicesImpl;

class GameInputDevicesDebugGui : public Interface<GameInputDevicesDebugGui> {
public:
    static GameInputDevicesDebugGui* New(Scope& scope);

    const char* GetName() const { return "Input Devices"; }
    void Draw(DebugDrawContext*, JoystickDatabase*, GamepadDevices&, JoystickDevices&, VrHandsDevicesImpl*,
              SerialDevices&, BufferedInputLayer&) {}

    u8 m_open = 0;
};

}  // namespace tavik
