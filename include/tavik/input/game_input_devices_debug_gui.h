#pragma once
// The developer window "Input Devices": a live view of every input device
// class as the rest of the game sees it (the public state), labelled with the
// names the controls editor uses. Joysticks and serial devices can be given
// names for the device, its axes and its buttons, kept in the joystick
// database. With a debug-draw context it also draws the VR hand poses.
//
// Threads: drawn by the controller task under the lock of the basic inputs;
// database changes are made under the database's lock.
#include "tavik/core/interface.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class BufferedInputLayer;
class DebugDrawContext;
class GamepadDevices;
class ImGuiLock;
class JoystickDatabase;
class JoystickDevices;
class Scope;
class SerialDevices;
class VrHandsDevicesImpl;
struct JoystickState;

class GameInputDevicesDebugGui : public ImGuiDeveloperWindow, public Interface<GameInputDevicesDebugGui> {
public:
    static constexpr u32 kRenameBuffer = 256;

    // What the window lists, by kind, index (0-based) and label: a hook for
    // tests, which cannot read labels back from Dear ImGui.
    enum class Listed : u32 { kDevice, kKey, kAxis, kHat, kButton };
    using ListHook = void (*)(void* user, Listed kind, s32 index, const char* label);

    static GameInputDevicesDebugGui* New(Scope& scope);

    GameInputDevicesDebugGui();
    ~GameInputDevicesDebugGui() override;

    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 0; }
    // The content needs the devices: the aggregate draws it (below).
    void Draw() override {}

    // The hand poses into debugDraw when given; the window when gui holds
    // the calling thread's developer GUI. database may be null: no names and
    // no renames then.
    void Draw(DebugDrawContext* debugDraw, const ImGuiLock* gui, JoystickDatabase* database, GamepadDevices& gamepads,
              JoystickDevices& joysticks, VrHandsDevicesImpl& vrHands, SerialDevices& serial,
              BufferedInputLayer& basicInputs);

    bool FilterInputs() const { return m_filter; }
    void SetListHook(ListHook hook, void* user) {
        m_listHook = hook;
        m_listUser = user;
    }

private:
    void DrawWindow(JoystickDatabase* database, GamepadDevices& gamepads, JoystickDevices& joysticks,
                    VrHandsDevicesImpl& vrHands, SerialDevices& serial, BufferedInputLayer& basicInputs);
    void DrawKeyboard(BufferedInputLayer& basicInputs);
    void DrawMouse(BufferedInputLayer& basicInputs);
    void DrawVrHands(VrHandsDevicesImpl& vrHands, JoystickDatabase* database);
    void DrawGamepads(GamepadDevices& gamepads);
    // renamable: a device rename and the filter check box (joysticks, not
    // serial devices).
    void DrawJoystick(JoystickState& state, s32 slot, JoystickDatabase* database, bool renamable);
    void List(Listed kind, s32 index, const char* label) const {
        if (m_listHook) m_listHook(m_listUser, kind, index, label);
    }

    char m_renameBuffer[kRenameBuffer] = {};
    bool m_filter = true;
    ListHook m_listHook = nullptr;
    void* m_listUser = nullptr;
};

}  // namespace tavik
