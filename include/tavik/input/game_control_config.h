#pragma once
// Controls configurations: which physical input drives which input field of
// which control context, how analogue values are shaped, and the wheel's
// force-feedback tuning; their JSON files ("userControls.json" in the user
// folder and the controller files the joystick database lists).
//
// Threads: loading, saving and choosing run on the task that calls them; they
// share only the joystick database, which takes its own lock.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/input/force_feedback_tuning.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class ControlContextIndex;
class GameInputDevices;
class JoystickDatabase;
class Scope;
struct ControlContextInfo;
struct ControlsConfigDevice;

namespace InputDeviceClass {
enum Type : s32 { None = 0, Keyboard = 1, Mouse = 2, Gamepad = 3, Joystick = 4, VrHands = 5 };
}  // namespace InputDeviceClass

// The class in the top three bits of a 32-bit word; a class outside 0..7 is fatal.
u32 DeviceClassVid(s32 deviceClass);
// The device key of a keyboard, mouse or gamepad (all gamepads share one).
u64 DeviceClassKey(s32 deviceClass);
// The device key of a VR hands model: class and model number high, the name's FNV-1a low.
u64 VrHandsDeviceKey(const char* model);

// One physical input bound to one input field. A fresh mapping is all zero
// but kind (Action); 0 in sensitivity, exponent, deadzone or smoothing means
// "not set".
struct InputMapping {
    enum Kind : s32 { Range = 0, Action = 1 };
    static constexpr u32 kModelLength = 32;  // VR model names: at most 31 characters

    struct KeyAction {
        s32 key;
        float sensitivity;
    };
    struct KeyRange {
        s32 keyHi;  // drives the value towards +1; -1 none
        s32 keyLo;  // towards -1
    };
    struct Mouse {
        s32 index;  // button 0..7 or axis 0..2
        float sensitivity;
        float smoothing;
        float exponent;
    };
    // Gamepad, joystick and VR hands: the same shaping after the device.
    struct Axis {
        s32 index;  // action: button (gamepad: mask); range: axis
        float sensitivity;
        float exponent;
        float deadzone;
        s32 extraAxisMode;  // 0 none, 1 and 2 the two ways of combining
        s32 extraAxis;
        float smoothing;
    };
    struct Joystick {
        u64 vidPid;  // vendor id high, product id low
        Axis input;
    };
    struct VrHands {
        char model[kModelLength];
        Axis input;
    };

    InputMapping();

    // The device key this mapping belongs to.
    u64 VidPid() const;
    InputDeviceClass::Type Device() const;
    const char* VrModel() const;
    // Keyboard and mouse always; a gamepad when any is connected; a joystick
    // or VR hands when a device with the mapping's key is.
    bool IsDevicePresent(GameInputDevices& devices) const;
    // Copies at most 31 characters of name into model (VR hands only).
    void SetVrModel(const char* name);
    // The joystick's device key (joysticks only).
    void SetVidPid(u64 key);

    s32 kind;
    s32 device;  // InputDeviceClass::Type
    union {
        KeyAction keyAction;
        KeyRange keyRange;
        Mouse mouse;
        Axis gamepad;
        Joystick joystick;
        VrHands vr;
    };
};
static_assert(sizeof(InputMapping) == 72);

struct ControlsConfig {
    struct Item {
        const char* context;  // control context short name
        const char* name;     // input field key
        InputMapping mapping;
    };

    const char* name = nullptr;
    ArrayView<const Item> items;
    bool alternative = false;  // never chosen from
    ArrayView<const u64> devices;
    ForceFeedbackTuning forceFeedback;
};

// The configuration a player's input and the editor work on. The texts its
// items point to belong to whoever made them.
struct EditableControlsConfig {
    rde::basic_string<char> name;
    rde::vector<ControlsConfig::Item> items;
    rde::vector<u64> devices;
    ForceFeedbackTuning forceFeedback;

    void AddItems(ArrayView<const ControlsConfig::Item> add);
    // Rebuilds the device list; the view is valid until this changes.
    ControlsConfig GetConfig();

    // The controls editor's operations (controls_config_editing.h).
    // Stable: by context, field, class, then joystick key or VR model; by
    // device: class, joystick key or VR model, else context and field. Texts
    // ignore case.
    void SortItems(bool byDevice);
    // Removes unbound items and those no registered field accepts; order is
    // not kept.
    void PruneUnregisteredItems(const ControlContextIndex& fields);
    // Appends the default items whose field has no item yet.
    void AddMissingDefaultItems(const ControlsConfig& defaults);
    // Appends an unbound item for every field of contexts that has no item
    // fitting device (null: any item).
    void AddUnboundItems(const ControlsConfigDevice* device, ArrayView<const ControlContextInfo> contexts);
};

// A controls file is a few kilobytes; anything far larger is not one.
inline constexpr u64 kMaxControlsFileBytes = 4u << 20;

// Reads a controls file into config, all memory from scope. path null: the
// user folder's name + ".json". False (config untouched) when the file cannot
// be read (or is over the cap), is no JSON object or its version is below
// minVersion. database may be null; otherwise it receives the device names and
// nicknames of the file.
bool LoadControlsConfig(Scope& scope, ControlsConfig& config, JoystickDatabase* database, const char* name,
                        u32 minVersion, const char* path);
// Writes the user's "userControls.json" through a temporary file; false (old
// file kept) when it cannot be written.
bool SaveControlsConfig(const ControlsConfig& config, JoystickDatabase* database);
// Appends the items of configurations that suit the connected devices and
// merges their tuning; returns the number of items appended.
u32 SelectControlsConfig(EditableControlsConfig& editable, ArrayView<const ControlsConfig> configs,
                         ArrayView<const u64> connected);

// The "ControlsConfig" log channel (on by default).
void SetControlsConfigLogging(bool enabled);
bool ControlsConfigLogging();

}  // namespace tavik
