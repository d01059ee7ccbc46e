#pragma once
// All input devices of the game: the keyboard and mouse as the buffered input
// layer the window's events reach (the basic inputs), and the four device
// sets (gamepads, joysticks and wheels, VR hands, serial and WebSocket OIS
// devices) with the "Input Devices" window.
//
// Threads: the lock of the basic inputs (GetBasicInputs().GetFutex())
// serialises the window handlers (run by AddLayer), the controller task's
// per-frame work and every reader of the basic inputs. Poll runs one job per
// device class, each touching only its own set; SendFeedback's jobs run after
// the lock is released and may outlive the call: the caller reuses neither
// the feedback record nor the working counter before the counter reads 0.
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/interface.h"
#include "tavik/core/layered_input.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/input/input_device_states.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/vr_hands_devices.h"
#include "tavik/rde/vector.h"

namespace tavik {

class DebugDrawContext;
class GameInputDevicesDebugGui;
class GamepadDevices;
class JoystickDatabase;
class JoystickDevices;
class OsWindow;
class Scope;
class SerialDevices;
struct ControllerFeedback;
struct VehicleFeedbackEffects;
struct WebsocketHandlerType;

// The records listed for the keyboard, the mouse and all gamepads.
const UserInputDeviceId& KeyboardDeviceId();
const UserInputDeviceId& MouseDeviceId();
const UserInputDeviceId& GamepadDeviceId();

// The VR haptic pulse of a feedback record: floor(clamp(abs + skid, 0, 1) *
// 12), 0 for a value that is not finite; -1 when the record is not active.
s32 VrHapticPulse(const VehicleFeedbackEffects& record);

class GameInputDevices : public Interface<GameInputDevices> {
public:
    static constexpr u32 MAX_GAMEPADS = 4;
    static constexpr u32 MAX_JOYSTICKS = 8;
    static constexpr u32 MAX_VRHANDS = VrHandsDevicesImpl::MAX_VRHANDS;
    static constexpr u32 MAX_SERIAL = 32;

    // Creates the gamepad, joystick, VR hands and serial sets and the debug
    // window in scope, then clears the basic inputs. The VR hands set reads
    // the record the VR runtime writes (the process's own unless given).
    GameInputDevices(Scope& scope, OsWindow& window, VrHandsShared& vrHands = VrHandsShared::Get());
    ~GameInputDevices();

    // Under the lock: appends the devices' layer to layers, drains the
    // window's queued events through the list, hands back whether a layer
    // wants the input (wantsInput may be null) and takes the layer off.
    // Returns whether the window asked to quit.
    bool AddLayer(LayeredInputHandler::Layers& layers, WindowMessageQueue& events, bool* wantsInput);

    // Polls the four device classes: one job each on the calling worker's
    // pool (helping until all are done), else one after another.
    void Poll(float x, void* jobContext = nullptr);
    // Under the lock: copies each set's polled state into its public records
    // and smooths the mouse deltas; x is the smoothing argument.
    void UpdatePublicState(float x);
    // Under the lock: the edges and deltas of the basic inputs are spent.
    void StatePollReset();
    void DrawDebugGui(DebugDrawContext* debugDraw, JoystickDatabase* database);
    // working (not null) reads 4 at once and 0 when all four classes are
    // done; on a pool worker the jobs' record comes from scope.
    void SendFeedback(Scope& scope, float x, const ControllerFeedback& feedback, Atomic* working);

    // Appends the connected devices: keyboard and mouse when asked for, one
    // record for all gamepads, VR hands, joysticks, serial devices (named by
    // the database when it knows them).
    void GetConnectedDevices(rde::vector<UserInputDeviceId>& list, bool withKeyboard, bool withMouse,
                             JoystickDatabase* database);
    // Changes whenever the list above would (a device comes, goes or is
    // replaced in its slot); lists nothing, so it may run every frame.
    u64 ConnectedDevicesSignature(bool withKeyboard, bool withMouse) const;
    // The device keys of the same devices in the same order.
    void GetDeviceKeys(rde::vector<u64>& list, bool withKeyboard, bool withMouse);

    BufferedInputLayer& GetBasicInputs() { return m_basicInputs; }
    // The valid state with these ids: joysticks first, then serial slots; null if none.
    const JoystickState* FindJoystickState(u32 vendorId, u32 productId) const;
    const VrHandsState* FindVrHandsByKey(u64 key) const;
    // Model names compare without regard to case.
    const VrHandsState* FindVrHandsByName(const char* name) const;
    // The live devices, for the joystick database to name a device it does
    // not know yet (JoystickDatabase::GetDeviceName). Under the lock.
    const LiveDeviceNames* LiveDevices() const { return &m_liveDevices; }

    GamepadDevices& Gamepads();
    JoystickDevices& Joysticks();
    SerialDevices& Serial();
    // The serial set's "input" WebSocket endpoint, for the web host.
    const WebsocketHandlerType& GetInputSocketHandler() const;
    VrHandsDevicesImpl& VrHands() { return *m_vrHands; }
    GameInputDevicesDebugGui& DebugGui();
    OsWindow& Window() const { return *m_window; }

    // The per-class steps of Poll and SendFeedback, for their jobs.
    void PollClass(u32 deviceClass, float x, void* jobContext);
    void FeedbackClass(u32 deviceClass, float x, const ControllerFeedback& feedback);

private:
    // VR hands slot i when valid, else null.
    const VrHandsState* VrHandsSlot(u32 i) const;

    class Live final : public LiveDeviceNames {
    public:
        explicit Live(const GameInputDevices& owner) : m_owner(owner) {}
        const char* FindJoystickName(u32 vendorId, u32 productId) const override;
        const char* FindVrHandsModel(u64 key) const override;

    private:
        const GameInputDevices& m_owner;
    };

    BufferedInputLayer m_basicInputs{false};
    Ptr<GamepadDevices> m_gamepads;
    Ptr<JoystickDevices> m_joysticks;
    Ptr<VrHandsDevicesImpl> m_vrHands;
    Ptr<SerialDevices> m_serial;
    Ptr<GameInputDevicesDebugGui> m_debugGui;
    OsWindow* m_window;
    Live m_liveDevices{*this};
};

}  // namespace tavik
