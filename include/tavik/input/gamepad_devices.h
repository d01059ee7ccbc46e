#pragma once
// The four XInput pads: polled into raw records, copied into the public
// GamepadState records under the lock of the basic inputs, and driven by the
// feedback of the matching local player (pad i is player i's).
//
// Threads: Poll runs as one job of the devices' poll and touches only the raw
// records; CopyPublicState and ClearEdges run under the lock of the basic
// inputs; SendFeedback runs as one job of the devices' feedback and touches
// only the last-sent records (the packet numbers it compares are published
// through atomics).
#include "tavik/core/interface.h"
#include "tavik/core/types.h"
#include "tavik/input/input_device_states.h"

namespace tavik {

struct ControllerFeedback;
class Scope;

class GamepadDevices : public Interface<GamepadDevices> {
public:
    static constexpr u32 kMaxPads = 4;

    // The XInput implementation, in scope.
    static GamepadDevices* New(Scope& scope);

    void Poll();
    // x: the smoothing argument; the old value keeps the factor clamp(2^-x, 0, 1).
    void CopyPublicState(float x);
    void SendFeedback(const ControllerFeedback& feedback);
    // The controller task, after interpreting the inputs: the edges collected
    // so far are spent.
    void ClearEdges();

    const GamepadState& State(u32 pad) const;
    bool Connected(u32 pad) const { return pad < kMaxPads && m_connected[pad]; }
    bool AnyConnected() const;

    // The public part.
    GamepadState m_states[kMaxPads];
    u8 m_connected[kMaxPads];

protected:
    GamepadDevices();
    ~GamepadDevices() = default;
};

class GamepadDevicesXInput;
template <>
struct Implementation<GamepadDevices> {
    using Type = GamepadDevicesXInput;
};

}  // namespace tavik
