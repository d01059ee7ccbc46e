#pragma once
// Input fields and records: the field tables of the game's control contexts,
// the slots their values live in, and the bit form in which a record's
// fields travel in network messages and game records. The evaluation that
// fills them is InputContext (input_context.h).
#include <cstddef>
#include <type_traits>

#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

struct InputMapping;
struct BufferedInput;
struct GamepadState;
struct JoystickState;
struct VrHandsState;
template <int Write>
class BitStream;
struct UserInputs;

// The slot of one field in a context's input record. Both kinds share the
// shape, so slot n of a record lies at n * sizeof(InputSlot) after the header.
struct InputSlot {
    float output;                // written by the game, copied to device outputs
    const InputMapping* source;  // the mapping that last contributed, or null
    union {
        float value;  // ranges
        u8 presses;   // actions: press count, saturating at 255
    };
};
static_assert(sizeof(InputSlot) == 24);

// Start of every context's input record.
struct UserInputStructure {
    u32 flags;  // 1 << device class of every class active this frame
    u8 leftHandTracked;
    u8 rightHandTracked;
    float leftHandPose[16];
    float rightHandPose[16];
};

// One entry of a context's field table.
struct InputField {
    enum Kind : u32 { kRange = 0, kAction = 1 };
    enum RangeMode : u32 { kBipolar = 0, kUnipolar = 1 };
    enum ActionMode : u32 { kHeld = 0, kPressed = 1, kReleased = 2 };

    // What a range field's evaluation works on.
    struct Range {
        u32 offset;
        u32 mode;
        float maxValue;  // 0 reads as 1; +infinity: never clamped

        // Adds the shaped value of x (smoothed towards y) to the slot; true
        // when it added a non-zero amount.
        bool Accumulate(UserInputStructure& record, float x, float y, float smoothing, float sensitivity,
                        float exponent, float deadzone, const InputMapping* source) const;
        void Clamp(UserInputStructure& record) const;
    };
    struct Action {
        u32 offset;
        u32 mode;

        // An axis as a button: over 0.5 after shaping is down. True when the
        // action fired.
        bool AccumulateFromAxis(UserInputStructure& record, float current, float previous, float sensitivity,
                                float exponent, float deadzone, const InputMapping* source) const;
    };

    const char* name;  // display name
    const char* key;   // configuration key
    u32 kind;
    u32 offset;  // of the field's slot in the context's input record
    u32 mode;
    float maxValue;  // ranges: 1, or +infinity for unbounded fields
    u8 consumesInput;

    Range AsRange() const { return {offset, mode, maxValue}; }
    Action AsAction() const { return {offset, mode}; }
    // The field's slot in record.
    InputSlot& GetBaseInput(UserInputStructure& record) const;
};

// A field found by name: the record its slot lives in and its table entry.
struct InputFieldRef {
    UserInputStructure* record = nullptr;
    const InputField* field = nullptr;
    explicit operator bool() const { return record && field; }
};
// The game's lookup of a field by name in its per-frame user inputs (the
// first user's); an empty reference when there is none.
using UserInputFieldLookup = InputFieldRef (*)(UserInputs& inputs, const char* name);

// Dead zone, then sensitivity (0 reads as 1), then exponent (0 and 1: none).
float ShapeAxisValue(float x, float deadzone, float exponent, float sensitivity);

// The device states one evaluation reads, as the input devices hand them
// over under the lock of the basic inputs. A null array means no such
// devices; each array has its fixed count of entries and, beside it, one
// connected (valid) byte per entry.
struct InputDeviceView {
    static constexpr u32 kGamepads = 4;
    static constexpr u32 kJoysticks = 8;
    static constexpr u32 kSerial = 32;
    static constexpr u32 kVrHands = 2;

    BufferedInput* basic = nullptr;  // keyboard and mouse, with the smoothed mouse deltas
    GamepadState* gamepads = nullptr;
    const u8* gamepadConnected = nullptr;
    JoystickState* joysticks = nullptr;
    const u8* joystickValid = nullptr;
    JoystickState* serial = nullptr;  // serial and WebSocket OIS devices
    const u8* serialValid = nullptr;
    VrHandsState* vrHands = nullptr;
    const u8* vrHandsValid = nullptr;
    // The developer GUI took input this frame: the mouse's axes read even
    // while the mouse is not enabled.
    bool devGuiInput = false;
};

// The bit form of a record's fields, in table order: an action as 1 bit, a
// range as 8. Reading with accumulate adds presses and eases ranges towards
// the read values.
void SerializeInputFields(ArrayView<const InputField> fields, const UserInputStructure& record, BitStream<1>& out);
void DeserializeInputFields(ArrayView<const InputField> fields, UserInputStructure& record, BitStream<0>& in,
                            bool accumulate);
// Press counts of the Pressed and Released actions back to 0.
void ResetInputEdges(ArrayView<const InputField> fields, UserInputStructure& record);

}  // namespace tavik

// Input records from two lists: SLOTS(X) names every slot in record order
// (X(member)), FIELDS(X) the fields in table order (X(key, "name", kind, mode,
// maxValue), kind Range or Action), each key a slot of SLOTS. So every offset
// is the slot's offsetof in the record, whatever the table order.
#define tqINPUT_RECORD_SLOT(member) ::tavik::InputSlot member;
#define tqINPUT_FIELD_ENTRY(key, name, kind, mode, maxValue) \
    {name, #key, ::tavik::InputField::k##kind, offsetof(Self, key), ::tavik::InputField::k##mode, maxValue, 0},

// struct Record { UserInputStructure header; slots }, and Record::kFields;
// declarations after FIELDS (member functions) join the struct.
#define tqINPUT_RECORD(Record, SLOTS, FIELDS, ...)                                          \
    struct Record {                                                                         \
        using Self = Record;                                                                \
        ::tavik::UserInputStructure header;                                                 \
        SLOTS(tqINPUT_RECORD_SLOT)                                                          \
        static const ::tavik::InputField kFields[];                                         \
        __VA_ARGS__                                                                         \
    };                                                                                      \
    inline constexpr ::tavik::InputField Record::kFields[] = {FIELDS(tqINPUT_FIELD_ENTRY)}; \
    static_assert(std::is_standard_layout_v<Record>)
