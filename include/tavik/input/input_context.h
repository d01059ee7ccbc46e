#pragma once
// Control contexts: the field tables of the game's input records and the
// process-wide list of contexts that the controls editor and the input
// mapping walk. Tables are constant data; the registry is filled before main
// by the game's user-input unit and only read afterwards.
#include <cstddef>
#include <type_traits>

#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

struct InputMapping;

// One entry of a context's field table.
struct InputField {
    enum Kind : u32 { kRange = 0, kAction = 1 };
    enum RangeMode : u32 { kBipolar = 0, kUnipolar = 1 };
    enum ActionMode : u32 { kHeld = 0, kPressed = 1, kReleased = 2 };

    const char* name;  // display name
    const char* key;   // configuration key
    u32 kind;
    u32 offset;  // of the field's slot in the context's input record
    u32 mode;
    float maxValue;  // ranges: 1, or +infinity for unbounded fields
    u8 consumesInput;
};

// The slot of a range field and of an action field in an input record.
struct RangeSlot {
    float output;  // written by the game, copied to device outputs
    const InputMapping* source;
    float value;
};
struct ActionSlot {
    float output;
    const InputMapping* source;
    u8 value;  // press count, saturating at 255
};

// Start of every context's input record.
struct UserInputStructure {
    u32 flags;  // 1 << device class of every class active this frame
    u8 leftHandTracked;
    u8 rightHandTracked;
    float leftHandPose[16];
    float rightHandPose[16];
};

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

// Field tables from one list, so every offset is the slot's offsetof in the
// record. X(key, "name", kind, mode, maxValue), kind Range or Action.
#define tqINPUT_SLOT_Range RangeSlot
#define tqINPUT_SLOT_Action ActionSlot
#define tqINPUT_RECORD_MEMBER(key, name, kind, mode, maxValue) ::tavik::tqINPUT_SLOT_##kind key;
#define tqINPUT_FIELD_ENTRY(key, name, kind, mode, maxValue) \
    {name, #key, ::tavik::InputField::k##kind, offsetof(Self, key), ::tavik::InputField::k##mode, maxValue, 0},

// struct Record { UserInputStructure header; slots }, and Record::kFields.
#define tqINPUT_RECORD(Record, LIST)                                                      \
    struct Record {                                                                       \
        using Self = Record;                                                              \
        ::tavik::UserInputStructure header;                                               \
        LIST(tqINPUT_RECORD_MEMBER)                                                       \
        static const ::tavik::InputField kFields[];                                       \
    };                                                                                    \
    inline constexpr ::tavik::InputField Record::kFields[] = {LIST(tqINPUT_FIELD_ENTRY)}; \
    static_assert(std::is_standard_layout_v<Record>)
