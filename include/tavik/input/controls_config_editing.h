#pragma once
// What the controls editor edits a configuration with: its device list
// entries, the lookups it builds from the control-context registry (keys
// compare ignoring case), and the operations on EditableControlsConfig
// declared in game_control_config.h.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/input/game_control_config.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"

namespace tavik {

struct ControlContextInfo;
struct InputField;

// One entry of the editor's device list: display name, device key (the
// joystick's own; 0 for the others) and class.
struct ControlsConfigDevice {
    rde::basic_string<char> name;
    u64 key = 0;
    InputDeviceClass::Type deviceClass = InputDeviceClass::None;
};

// Texts that compare ignoring case; null only equals null.
struct IgnoreCaseText {
    static bool Equal(const char* a, const char* b);
    // < 0, 0, > 0; null is ordered by its pointer value.
    static int Compare(const char* a, const char* b);
    static u32 Hash(const char* text);
};

// The context short names and (context, field key) pairs of the registry.
class ControlContextIndex {
public:
    struct ContextKey {
        const char* shortName;
    };
    struct InputFieldKey {
        const char* context;
        const char* field;
    };
    struct KeyHash {
        u32 operator()(const ContextKey& k) const { return IgnoreCaseText::Hash(k.shortName); }
        u32 operator()(const InputFieldKey& k) const {
            return IgnoreCaseText::Hash(k.context) * 31u + IgnoreCaseText::Hash(k.field);
        }
    };
    struct KeyEqual {
        bool operator()(const ContextKey& a, const ContextKey& b) const {
            return IgnoreCaseText::Equal(a.shortName, b.shortName);
        }
        bool operator()(const InputFieldKey& a, const InputFieldKey& b) const {
            return IgnoreCaseText::Equal(a.context, b.context) && IgnoreCaseText::Equal(a.field, b.field);
        }
    };

    // The first entry of a key wins.
    explicit ControlContextIndex(ArrayView<const ControlContextInfo> contexts);

    // The display name of the context, or shortName itself.
    const char* GetContextLabel(const char* shortName) const;
    // Null when no registered context has that field.
    const InputField* FindField(const char* context, const char* field) const;

private:
    rde::hash_map<ContextKey, const char*, KeyHash, KeyEqual> m_labels;
    rde::hash_map<InputFieldKey, const InputField*, KeyHash, KeyEqual> m_fields;
};

}  // namespace tavik
