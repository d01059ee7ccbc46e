#pragma once
// Control contexts: the evaluation that turns the public device states into
// the values of a context's input fields, once per frame, player and
// context, and the process-wide list of contexts that the controls editor
// walks.
//
// Threads: evaluation runs in the input task under the lock of the basic
// inputs; it writes into device states only when it consumes inputs or
// copies output values. The registry is filled before main and only read
// afterwards.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/input_field.h"
#include "tavik/rde/vector.h"

namespace tavik {

// The input a mapping reads: its payload's index (the keyboard's key, or
// keyHi of a key pair). A class outside 1..5 asserts and gives the first
// payload member.
namespace ActionMapping {
s32 Button(const InputMapping& mapping);
}  // namespace ActionMapping
namespace RangeMapping {
s32 Axis(const InputMapping& mapping);
}  // namespace RangeMapping

class InputContext {
public:
    // A field and one configuration item's mapping for it.
    struct Mapping {
        InputField field;
        InputMapping mapping;
    };
    // The arrays, by device class 1..5.
    static constexpr u32 kClasses = 5;

    InputContext(const char* name, ArrayView<const InputField> fields);
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;

    // Rebuilds the mapping arrays from the items of this context (matched by
    // name, ignoring case).
    void SetMappings(ArrayView<const ControlsConfig::Item> items);
    // Resets record and evaluates every mapping. keyboard, mouse: the basic
    // inputs to read, or null. Gamepad p drives player p; the other devices
    // drive player 0 only. consume: clear what fields with consumesInput read.
    void Update(UserInputStructure& record, const InputDeviceView& devices, BufferedInput* keyboard,
                BufferedInput* mouse, u32 player, bool consume) const;
    // Flags and every field's value and source to 0; hands stay.
    void ResetState(UserInputStructure& record) const;

    const char* Name() const { return m_name; }
    ArrayView<const InputField> Fields() const { return m_fields; }
    // deviceClass 1..5; other classes have none.
    ArrayView<const Mapping> Mappings(s32 deviceClass) const;

private:
    const char* m_name;
    ArrayView<const InputField> m_fields;
    rde::vector<Mapping> m_mappings[kClasses];
};

// Views of the basic inputs as the keyboard and as the mouse.
struct KeyboardInputState {
    BufferedInput& state;
};
struct MouseInputState {
    BufferedInput& state;  // the deltas and their smoothed values
    bool enabled;          // the enabled byte or the developer GUI's input flag
};

// Evaluates one device class's mappings against one device; true when any
// of them saw activity.
bool DecodeInputState(UserInputStructure& record, KeyboardInputState state,
                      ArrayView<const InputContext::Mapping> mappings, bool consume);
bool DecodeInputState(UserInputStructure& record, MouseInputState state,
                      ArrayView<const InputContext::Mapping> mappings, bool consume);
bool DecodeInputState(UserInputStructure& record, GamepadState& state, ArrayView<const InputContext::Mapping> mappings,
                      bool consume);
// Joysticks and serial devices.
bool DecodeInputState(UserInputStructure& record, JoystickState& state, ArrayView<const InputContext::Mapping> mappings,
                      bool consume);
bool DecodeInputState(UserInputStructure& record, VrHandsState& state, ArrayView<const InputContext::Mapping> mappings,
                      bool consume);

struct ControlContextInfo {
    const char* shortName;  // the context key of configuration items
    const char* name;       // display text
    const ArrayView<const InputField>* fields;
};

class ControlContextRegistry {
public:
    static constexpr u32 MAX_COUNT = 64;

    constexpr ControlContextRegistry() = default;
    ControlContextRegistry(const ControlContextRegistry&) = delete;
    ControlContextRegistry& operator=(const ControlContextRegistry&) = delete;

    // Appends a context; a full registry reports and keeps its first 64.
    bool Add(const ControlContextInfo& info);
    u32 Count() const { return m_count; }
    ArrayView<const ControlContextInfo> Entries() const { return {m_entries, m_count}; }

    // The process's registry.
    static ControlContextRegistry& Get();

private:
    u32 m_count = 0;
    ControlContextInfo m_entries[MAX_COUNT] = {};
};

}  // namespace tavik
