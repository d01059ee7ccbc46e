// Controls files: reading one into a configuration in the caller's scope,
// writing the user's file, and choosing mappings for the connected devices.
#include "tavik/input/game_control_config.h"

#include <rapidjson/document.h>
#include <strings.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/os/os_file.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/json_writer.h"
#include "tavik/core/log.h"
#include "tavik/core/string.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/input/input_names.h"
#include "tavik/input/joystick_database.h"

namespace tavik {

namespace {

// The unit's texts, as the log shows them.
namespace texts {
constexpr const char* kConfigChannel = "ControlsConfig";
constexpr const char* kFileName = "userControls";
// The placeholders in these texts are filled by position at the calls, so a change in their
// number, order or type has to be made there too. kJsonError, for example, takes the path, the
// offset as an int and the parser's text.
constexpr const char* kUnableToRead = "Unable to read config file: %s";
constexpr const char* kLoading = "Loading config file: %s";
constexpr const char* kJsonError = "JSON error in: %s (offset %d) - %s";
constexpr const char* kNotObject = "JSON error: Document is not an object";
constexpr const char* kOlderVersion = "Controls file %s is from an older version. Ignoring...";
constexpr const char* kTooLarge = "Controls file %s is over %llu bytes. Ignoring...";
constexpr const char* kMissingPidVid = "Invalid entry in joysticks - missing pid/vid";
constexpr const char* kMissingModel = "Invalid entry in vrHands - missing model";
constexpr const char* kInvalidContext = "Invalid %s context";
constexpr const char* kInvalidEntry = "Invalid entry in %s/%s";
constexpr const char* kNoKind = "Invalid entry in %s/%s - item should be an action or a range";
constexpr const char* kKindNotString = "Invalid entry in %s/%s - %s should be a string";
constexpr const char* kKeyNotString = "Invalid entry in keyboard/%s/%s - key should be a string";
constexpr const char* kKeysMissing = "Invalid entry in keyboard/%s/%s - keyHi/keyLo missing";
constexpr const char* kMouseButton = "Invalid entry in mouse/%s/%s - button should be a string";
constexpr const char* kMouseAxis = "Invalid entry in mouse/%s/%s - axis should be a string";
constexpr const char* kGamepadButton = "Invalid entry in gamepad/%s/%s - button should be a string";
constexpr const char* kGamepadUnknown = "Invalid entry in gamepad/%s/%s - button %s not recognised";
constexpr const char* kGamepadAxis = "Invalid entry in gamepad/%s/%s - axis should be a string";
constexpr const char* kGamepadExtraAxis = "Invalid entry in gamepad/%s/%s - extraAxis should be a string";
constexpr const char* kJoystickButton = "Invalid entry in joystick/%s/%s - button should be a number";
constexpr const char* kJoystickAxis = "Invalid entry in joystick/%s/%s - axis should be a number";
constexpr const char* kJoystickExtraAxis = "Invalid entry in joystick/%s/%s - extraAxis should be a number";
constexpr const char* kVrButton = "Invalid entry in vrHands/%s/%s - button should be a number or valid name";
constexpr const char* kVrAxis = "Invalid entry in vrHands/%s/%s - axis should be a number or valid name";
constexpr const char* kVrExtraAxis = "Invalid entry in vrHands/%s/%s - extraAxis should be a number or a valid name";
constexpr const char* kUnableToWrite = "Unable to write config file: %s";
}  // namespace texts

// Read by tqCONTROLS_LOG before each message. It starts at 1, so messages appear until
// SetControlsConfigLogging(false), and constinit gives it that value before any dynamic
// initialisation runs.
constinit Atomic s_configLogging{1};

// The do/while wrapper makes the macro a single statement, so it can stand unbraced after an if.
// The arguments are evaluated only while logging is on and must therefore have no side effects
// that the caller relies on.
#define tqCONTROLS_LOG(...)                                                      \
    do {                                                                         \
        if (s_configLogging != 0) tqLogInfo(texts::kConfigChannel, __VA_ARGS__); \
    } while (0)

constexpr u32 kPathMax = 4096;
// Space reserved up front for the items of one load; a file with more mappings just makes the
// vector grow.
constexpr u32 kFirstItemCapacity = 46;
// The largest button index a joystick action can get from a file. ReadMapping stores this one for
// numbers above it and for negative ones.
constexpr s32 kJoystickLastInput = 143;

// The sections of the classes whose mappings need no device key, in file
// order; the writer and the reader share them.
struct SimpleSection {
    const char* section;
    s32 deviceClass;
};
constexpr SimpleSection kSimpleSections[] = {
    {"keyboard", InputDeviceClass::Keyboard},
    {"mouse", InputDeviceClass::Mouse},
    {"gamepad", InputDeviceClass::Gamepad},
};

using Value = rapidjson::Value;

// The object must really be a JSON object, as rapidjson requires for FindMember. Null means that
// the key is absent; a key whose value is JSON null still gives a pointer, so callers test the
// type as well.
const Value* Member(const Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}
// Treats a member of another type like an absent one, so callers need a single null test.
const Value* StringMember(const Value& object, const char* name) {
    const Value* v = Member(object, name);
    return v && v->IsString() ? v : nullptr;
}
// Takes the possibly null result of Member directly. A number written with a fraction, such as
// 3.0, is parsed as a double and does not count as an integer.
bool IsInteger(const Value* v) { return v && (v->IsInt64() || v->IsUint64()); }

// An integer clamped to lo..hi (integers beyond 64-bit signed are above hi).
s32 ClampInteger(const Value& v, s64 lo, s64 hi) {
    // Expects a value that has passed IsInteger; what is then not an Int64 must be larger than the
    // signed 64-bit maximum. With limits 0 and 5, 9 gives 5, -2 gives 0 and 2^63 gives 5.
    if (!v.IsInt64()) return static_cast<s32>(hi);
    const s64 x = v.GetInt64();
    return static_cast<s32>(x < lo ? lo : x > hi ? hi : x);
}

// A number truncated towards zero, saturating at the 32-bit limits.
s32 Truncate(double d) {
    // NaN has to be caught first, since it fails both comparisons below and would reach the cast.
    // Converting a double outside the s32 range is undefined, so the limits are handled before the
    // cast too: 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT32_MAX.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<s32>(d);
}

// A number as float32; absent, not a number or not finite as float32: fallback.
float ReadFloat(const Value& object, const char* name, float fallback = 0.0f) {
    const Value* v = Member(object, name);
    if (!v || !v->IsNumber()) return fallback;
    const double d = v->GetDouble();
    // Written as a negated comparison so that NaN, which compares false, also takes the fallback.
    // A finite double such as 1e39 is refused as well, because it has no finite float32 value.
    if (!(std::fabs(d) <= FLT_MAX)) return fallback;
    return static_cast<float>(d);
}

// A pid or vid: any integer of the signed or unsigned 32-bit range, as its bits.
bool ReadId(const Value& entry, const char* name, u32* id) {
    const Value* v = Member(entry, name);
    if (!v) return false;
    // Both forms are needed: numbers above 2147483647 fit only the unsigned test, negative ones
    // only the signed test. An id of -1 becomes 0xFFFFFFFF. On failure *id is left as it was.
    if (v->IsUint()) {
        *id = v->GetUint();
        return true;
    }
    if (v->IsInt()) {
        *id = static_cast<u32>(v->GetInt());
        return true;
    }
    return false;
}

// The 24 tuning values by key, in the order the file writes them.
struct TuningField {
    // The offset locates the value inside ForceFeedbackTuning, and the integer flag tells whether
    // the four bytes there are an s32 or a float.
    const char* key;
    size_t offset;
    bool integer;
};
// The member's name becomes both the JSON key and the offset, so renaming a member of
// ForceFeedbackTuning also changes the key that files are read and written with.
#define tqTUNING_FIELD(name, integer) \
    { #name, offsetof(ForceFeedbackTuning, name), integer }
constexpr TuningField kTuningFields[] = {
    tqTUNING_FIELD(power, false),
    tqTUNING_FIELD(minimumForce, false),
    tqTUNING_FIELD(damping, false),
    tqTUNING_FIELD(lowSpeedDamping, false),
    tqTUNING_FIELD(steerSmoothing, false),
    tqTUNING_FIELD(roadEffect, false),
    tqTUNING_FIELD(dirtEffect, false),
    tqTUNING_FIELD(wetEffect, false),
    tqTUNING_FIELD(slipEffect, false),
    tqTUNING_FIELD(skidEffect, false),
    tqTUNING_FIELD(rumbleStripEffect, false),
    tqTUNING_FIELD(vibrationEffect, false),
    tqTUNING_FIELD(absEffect, false),
    tqTUNING_FIELD(steerEffect, false),
    tqTUNING_FIELD(sandEffect, false),
    tqTUNING_FIELD(selfCenterEffect, false),
    tqTUNING_FIELD(heavyWheelEffect, false),
    tqTUNING_FIELD(airborneEffect, false),
    tqTUNING_FIELD(antiOscillateDeadzone, false),
    tqTUNING_FIELD(antiOscillateStrength, false),
    tqTUNING_FIELD(algorithm, true),
    tqTUNING_FIELD(advanced_scalePre, false),
    tqTUNING_FIELD(advanced_scalePost, false),
    tqTUNING_FIELD(advanced_gamma, false),
};
#undef tqTUNING_FIELD
// Every value takes four bytes, so 24 rows must make up 96 bytes. A member added to the struct
// without a row here stops the build. The check also rules out padding, which the memcmp in
// Writer::Write would otherwise compare.
static_assert(std::size(kTuningFields) * 4 == sizeof(ForceFeedbackTuning));

// The caller must have checked that f.integer is false; the s32 counterpart below needs it to be
// true.
float& FloatAt(ForceFeedbackTuning& t, const TuningField& f) {
    return *reinterpret_cast<float*>(reinterpret_cast<u8*>(&t) + f.offset);
}
s32& IntAt(ForceFeedbackTuning& t, const TuningField& f) {
    return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(&t) + f.offset);
}
// The const_cast only lets the read share the other overload's offset arithmetic. The result is
// returned by value, so the const object cannot be changed through it.
float FloatAt(const ForceFeedbackTuning& t, const TuningField& f) {
    return FloatAt(const_cast<ForceFeedbackTuning&>(t), f);
}
s32 IntAt(const ForceFeedbackTuning& t, const TuningField& f) { return IntAt(const_cast<ForceFeedbackTuning&>(t), f); }

// Starts from a default tuning and overwrites just the values the file gives usable data for. This
// is what allows Writer::Write to leave out values that equal their defaults.
ForceFeedbackTuning ReadTuning(const Value& object) {
    ForceFeedbackTuning tuning;
    for (const TuningField& f : kTuningFields) {
        const Value* v = Member(object, f.key);
        if (!v) continue;
        if (f.integer) {
            // A fraction is cut off, so 1.7 is read as 1. Anything that is not a number leaves the
            // default.
            if (v->IsNumber()) IntAt(tuning, f) = Truncate(v->GetDouble());
        } else if (v->IsBool() && !strcmp(f.key, "airborneEffect")) {
            // This key may also be a JSON boolean: true becomes full strength, false none. A
            // boolean for another float key falls through to ReadFloat, which keeps the default.
            FloatAt(tuning, f) = v->GetBool() ? 1.0f : 0.0f;
        } else {
            // The fallback is the value already in the tuning, which is still the default at this
            // point.
            FloatAt(tuning, f) = ReadFloat(object, f.key, FloatAt(tuning, f));
        }
    }
    return tuning;
}

// The name a configuration gets from the name it was loaded by: the part
// before ".json", or the whole name.
const char* NameFromFileName(Scope& scope, const char* name) {
    // A null name stays null. Otherwise the result is a fresh copy in the scope, so it does not
    // depend on the lifetime of the caller's string.
    if (!name) return nullptr;
    const char* json = StringFindInsensitive(name, ".json");
    return json ? ScopeStrNDup(scope, name, static_cast<u32>(json - name)) : ScopeStrDup(scope, name);
}

// A name that would leave the user folder as a file name.
bool IsUnsafeFileName(const char* name) {
    // Null is tested first, so the string functions after it never receive it. Only a name that is
    // exactly \"..\" matches the last test; one that merely contains two dots passes.
    return !name || strchr(name, '/') || strchr(name, '\\') || !strcmp(name, "..");
}

// What one load collects before it is copied into the caller's scope.
class Loader {
public:
    // The scope is held by reference and has to outlive the loader, as the names handed out live
    // in it. The database may be null, in which case nicknames in the file are ignored.
    Loader(Scope& scope, JoystickDatabase* database) : m_scope(scope), m_database(database) {
        m_items.reserve(kFirstItemCapacity);
    }

    void ReadSection(const Value& section, const char* sectionName, s32 deviceClass, u64 key, const char* model);
    rde::vector<ControlsConfig::Item>& Items() { return m_items; }
    rde::vector<u64>& Devices() { return m_devices; }

private:
    // One copy in the scope per distinct text.
    const char* Intern(const char* text) {
        // Looks up by content, not by address, so equal names from different places in the file
        // end up with the same pointer.
        const auto it = m_names.find(text);
        if (it != m_names.end()) return it->second;
        const char* copy = ScopeStrDup(m_scope, text);
        // The map key views the new copy and not the argument, so it stays valid whatever happens
        // to the buffer the argument came from.
        m_names.emplace(copy, copy);
        return copy;
    }
    bool ReadMapping(const Value& item, s32 deviceClass, const char* context, const char* field, u64 key,
                     InputMapping& m);
    bool ReadAxisShaping(const Value& item, InputMapping::Axis& a);

    Scope& m_scope;
    JoystickDatabase* m_database;
    std::unordered_map<std::string_view, const char*> m_names;
    rde::vector<ControlsConfig::Item> m_items;
    // Gets one key per section or entry read, without a check for repeats: two joystick entries
    // with the same pid and vid list their key twice. SelectControlsConfig only asks whether some
    // listed device is connected, so repeats do no harm there.
    rde::vector<u64> m_devices;
};

// Takes each array member of the section as a context and each object in the array as one mapping.
// An unusable element is logged and skipped, so it does not cost the rest of the section. The key
// matters for joysticks and the model for VR hands; the other classes pass 0 and null.
void Loader::ReadSection(const Value& section, const char* sectionName, s32 deviceClass, u64 key, const char* model) {
    for (auto member = section.MemberBegin(); member != section.MemberEnd(); ++member) {
        const char* memberName = member->name.GetString();
        if (!member->value.IsArray()) {
            // Device entries carry their identity next to their contexts, so these members are
            // passed over without a message. Only the leading characters are compared, ignoring
            // case: \"Name\" and \"nameplate\" are both accepted silently.
            const bool known = !strncasecmp(memberName, "pid", 3) || !strncasecmp(memberName, "vid", 3) ||
                               !strncasecmp(memberName, "model", 5) || !strncasecmp(memberName, "name", 4);
            if (!known) tqCONTROLS_LOG(texts::kInvalidContext, sectionName);
            continue;
        }
        const char* context = Intern(memberName);
        for (const Value& element : member->value.GetArray()) {
            if (!element.IsObject()) {
                tqCONTROLS_LOG(texts::kInvalidEntry, sectionName, context);
                continue;
            }
            // \"action\" is looked up first, so an element with both keys becomes an action and
            // its \"range\" is ignored. kindName follows the choice because the message for a name
            // that is not a string quotes it.
            const char* kindName = "action";
            const Value* fieldName = Member(element, kindName);
            InputMapping mapping;
            mapping.kind = InputMapping::Action;
            if (!fieldName) {
                kindName = "range";
                fieldName = Member(element, kindName);
                mapping.kind = InputMapping::Range;
            }
            if (!fieldName) {
                tqCONTROLS_LOG(texts::kNoKind, sectionName, context);
                continue;
            }
            if (!fieldName->IsString()) {
                tqCONTROLS_LOG(texts::kKindNotString, sectionName, context, kindName);
                continue;
            }
            const char* field = Intern(fieldName->GetString());
            mapping.device = deviceClass;
            if (deviceClass == InputDeviceClass::Joystick) mapping.joystick.vidPid = key;
            // Has to be filled before ReadMapping, which takes the model from the mapping to look
            // up button and axis names. LoadControlsConfig has already refused models too long for
            // the field, which strcpy relies on.
            if (deviceClass == InputDeviceClass::VrHands) strcpy(mapping.vr.model, model);  // checked: < 32
            // ReadMapping has logged the reason when it returns false, so the mapping is dropped
            // here without another message.
            if (!ReadMapping(element, deviceClass, context, field, key, mapping)) continue;
            m_items.push_back({context, field, mapping});
        }
    }
}

// A key or mouse action's input: the string member `name` by its name table;
// false, with the `missing` line, when it is no string.
bool ReadNamedAction(const Value& item, const char* name, const char* missing, const char* context,
                     const char* field, s32 (*fromName)(const char*), s32& index) {
    // Any string passes; the index becomes whatever the name table returns for it.
    const Value* named = StringMember(item, name);
    if (!named) {
        tqCONTROLS_LOG(missing, context, field);
        return false;
    }
    index = fromName(named->GetString());
    return true;
}

// Fills the shaping values shared by gamepad, joystick and VR ranges, with 0 for missing ones, and
// tells the caller whether an extra axis is required. Without an integer mode the field keeps the
// 0 from the constructor and the answer is false. The answer depends on the number as given: 7 is
// stored as 2 and gives true, while -3 is stored as 0 and still gives true.
bool Loader::ReadAxisShaping(const Value& item, InputMapping::Axis& a) {
    a.sensitivity = ReadFloat(item, "sensitivity");
    a.exponent = ReadFloat(item, "exponent");
    a.deadzone = ReadFloat(item, "deadzone");
    a.smoothing = ReadFloat(item, "smoothing");
    const Value* mode = Member(item, "extraAxisMode");
    if (!IsInteger(mode)) return false;
    a.extraAxisMode = ClampInteger(*mode, 0, 2);
    // Whether the extra axis must be read: the given integer is not 0.
    return !(mode->IsInt64() && mode->GetInt64() == 0);
}

// Fills the part of m that belongs to the device class. The kind, the device and, for VR hands,
// the model must already be set. False means the mapping is unusable and must not be stored; m may
// then be partly filled. The key is used just for filing joystick nicknames in the database.
bool Loader::ReadMapping(const Value& item, s32 deviceClass, const char* context, const char* field, u64 key,
                         InputMapping& m) {
    const bool action = m.kind == InputMapping::Action;
    switch (deviceClass) {
        case InputDeviceClass::Keyboard: {
            if (action) {
                if (!ReadNamedAction(item, "key", texts::kKeyNotString, context, field, StringToKey, m.keyAction.key)) {
                    return false;
                }
                m.keyAction.sensitivity = ReadFloat(item, "range_sensitivity");
                return true;
            }
            const Value* hi = StringMember(item, "keyHi");
            const Value* lo = StringMember(item, "keyLo");
            // One of the two keys is enough; the end that is missing gets -1 below.
            if (!hi && !lo) {
                tqCONTROLS_LOG(texts::kKeysMissing, context, field);
                return false;
            }
            m.keyRange.keyHi = hi ? StringToKey(hi->GetString()) : -1;
            m.keyRange.keyLo = lo ? StringToKey(lo->GetString()) : -1;
            return true;
        }
        case InputDeviceClass::Mouse: {
            if (action) {
                if (!ReadNamedAction(item, "button", texts::kMouseButton, context, field, StringToMouseButton,
                                     m.mouse.index)) {
                    return false;
                }
                m.mouse.sensitivity = ReadFloat(item, "range_sensitivity");
                return true;
            }
            const Value* axis = Member(item, "axis");
            if (axis && axis->IsString()) {
                m.mouse.index = StringToMouseAxis(axis->GetString());
            } else if (IsInteger(axis)) {
                // An axis given as a number is clamped instead of refused, so 9 becomes 5.
                m.mouse.index = ClampInteger(*axis, 0, 5);
            } else {
                tqCONTROLS_LOG(texts::kMouseAxis, context, field);
                return false;
            }
            m.mouse.sensitivity = ReadFloat(item, "sensitivity");
            m.mouse.smoothing = ReadFloat(item, "smoothing");
            m.mouse.exponent = ReadFloat(item, "exponent");
            return true;
        }
        case InputDeviceClass::Gamepad: {
            InputMapping::Axis& a = m.gamepad;
            if (action) {
                const Value* b = StringMember(item, "button");
                if (!b) {
                    tqCONTROLS_LOG(texts::kGamepadButton, context, field);
                    return false;
                }
                // A result of 0 means that no button was recognised, so it is refused below. The
                // cast to s32 keeps the bits, and the writer casts back to u32 before it turns
                // them into text.
                a.index = static_cast<s32>(StringToGamepadButtons(b->GetString()));
                if (a.index == 0) {
                    tqCONTROLS_LOG(texts::kGamepadUnknown, context, field, b->GetString());
                    return false;
                }
                a.sensitivity = ReadFloat(item, "range_sensitivity");
                return true;
            }
            // Used for both the main and the extra axis, so the two accept the same forms, a name
            // or a number. On false the target is untouched.
            auto readAxis = [](const Value* v, s32* out) {
                if (v && v->IsString()) {
                    *out = StringToGamepadAxis(v->GetString());
                } else if (IsInteger(v)) {
                    *out = ClampInteger(*v, 0, 5);
                } else {
                    return false;
                }
                return true;
            };
            if (!readAxis(Member(item, "axis"), &a.index)) {
                tqCONTROLS_LOG(texts::kGamepadAxis, context, field);
                return false;
            }
            // The order matters: ReadAxisShaping must run for every range because it stores the
            // shaping values, and the extra axis is looked at only when it returns true. A missing
            // extra axis then refuses the whole mapping.
            if (ReadAxisShaping(item, a) && !readAxis(Member(item, "extraAxis"), &a.extraAxis)) {
                tqCONTROLS_LOG(texts::kGamepadExtraAxis, context, field);
                return false;
            }
            return true;
        }
        case InputDeviceClass::Joystick: {
            InputMapping::Axis& a = m.joystick.input;
            const Value* nickname = StringMember(item, "nickname");
            if (action) {
                const Value* b = Member(item, "button");
                if (!IsInteger(b)) {
                    tqCONTROLS_LOG(texts::kJoystickButton, context, field);
                    return false;
                }
                // Read as unsigned: negative numbers are beyond the last input too.
                const u64 button = b->IsUint64() ? b->GetUint64() : static_cast<u64>(b->GetInt64());
                // Button 200 is stored as 143. So is -1, which as an unsigned number is 2^64 - 1.
                a.index = static_cast<s32>(button < kJoystickLastInput ? button : kJoystickLastInput);
                a.sensitivity = ReadFloat(item, "range_sensitivity");
                // The nickname is not part of the mapping. It goes to the database under the
                // device key and the limited index, so a name given for button 200 is filed under
                // 143.
                if (nickname && m_database) m_database->SetButtonNameLocked(key, a.index, nickname->GetString());
                return true;
            }
            const Value* axis = Member(item, "axis");
            if (!IsInteger(axis)) {
                tqCONTROLS_LOG(texts::kJoystickAxis, context, field);
                return false;
            }
            a.index = ClampInteger(*axis, 0, 7);
            // Remembers that the extra axis was really read; without it, extraAxis is just the
            // constructor's 0 and must not receive the extra nickname.
            bool extra = false;
            if (ReadAxisShaping(item, a)) {
                const Value* e = Member(item, "extraAxis");
                if (!IsInteger(e)) {
                    tqCONTROLS_LOG(texts::kJoystickExtraAxis, context, field);
                    return false;
                }
                // Kept as given; values outside 0..7 name no axis.
                a.extraAxis = ClampInteger(*e, INT32_MIN, INT32_MAX);
                extra = true;
            }
            // Names are filed only after all checks for a range have passed, so a refused range
            // leaves none behind in the database.
            if (m_database) {
                if (nickname) m_database->SetAxisNameLocked(key, a.index, nickname->GetString());
                const Value* extraNickname = StringMember(item, "extraNickname");
                if (extra && extraNickname) m_database->SetAxisNameLocked(key, a.extraAxis, extraNickname->GetString());
            }
            return true;
        }
        case InputDeviceClass::VrHands: {
            InputMapping::Axis& a = m.vr.input;
            // Names of VR buttons and axes depend on the hand controller model, so it is resolved
            // once for the lookups below.
            const s32 model = VrModelFromString(m.vr.model);
            if (action) {
                const Value* b = Member(item, "button");
                // -1 stands for no input found. Numbers are clamped to 0 or above, so only a
                // member that is absent or of the wrong type, or a name whose lookup gives a
                // negative result, ends in the message below.
                a.index = -1;
                if (b && b->IsString()) {
                    a.index = StringToVrButton(model, b->GetString());
                } else if (IsInteger(b)) {
                    a.index = ClampInteger(*b, 0, 255);
                }
                if (a.index < 0) {
                    tqCONTROLS_LOG(texts::kVrButton, context, field);
                    return false;
                }
                a.sensitivity = ReadFloat(item, "range_sensitivity");
                return true;
            }
            const Value* axis = Member(item, "axis");
            a.index = -1;
            if (axis && axis->IsString()) {
                a.index = StringToVrAxis(axis->GetString(), model);
            } else if (IsInteger(axis)) {
                a.index = ClampInteger(*axis, 0, 31);
            }
            if (a.index < 0) {
                tqCONTROLS_LOG(texts::kVrAxis, context, field);
                return false;
            }
            if (ReadAxisShaping(item, a)) {
                const Value* e = Member(item, "extraAxis");
                // Unlike the main axis, an extra axis whose name is unknown does not refuse the
                // mapping. Only a value that is neither a string nor an integer does.
                if (e && e->IsString()) {
                    a.extraAxis = StringToVrAxis(e->GetString(), model);  // -1: no axis
                } else if (IsInteger(e)) {
                    a.extraAxis = ClampInteger(*e, 0, 31);
                } else {
                    tqCONTROLS_LOG(texts::kVrExtraAxis, context, field);
                    return false;
                }
            }
            return true;
        }
        default:
            tqAssertMsg(false, "false");
            return false;
    }
}

// The loader's vectors disappear when loading ends, so the arrays that the configuration keeps are
// copied to the caller's scope. The copy is bytewise, so T must be trivially copyable. For an
// empty vector memcpy is skipped, since data() may then be null.
template <class T>
ArrayView<const T> CopyToScope(Scope& scope, const rde::vector<T>& from) {
    const u32 count = static_cast<u32>(from.size());
    T* data = scope.Alloc<T>(count);
    if (count) memcpy(static_cast<void*>(data), from.data(), sizeof(T) * count);
    return {data, count};
}

// Writes a float unless it is 0 (or 1 with skipOne) or not finite.
void WriteIfSet(JsonWriter& w, const char* key, float value, bool skipOne = false) {
    // JSON has no notation for infinity or NaN, so those values are left out. Leaving out 0 loses
    // nothing, because ReadFloat gives 0 for a missing key.
    if (value == 0.0f || !std::isfinite(value) || (skipOne && value == 1.0f)) return;
    w.Key(key);
    w.Float(value);
}

// Orders by content, because equal context names from separately loaded configurations have
// different addresses. Null is compared as an empty text, so strcmp never receives it.
struct TextLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a ? a : "", b ? b : "") < 0; }
};

// A VR mapping's model as a terminated text, whatever its field holds.
struct ModelName {
    explicit ModelName(const InputMapping& m) {
        // Copies the whole field and puts the terminator in the additional byte, so even a name
        // that fills the field completely is kept in full.
        memcpy(text, m.vr.model, InputMapping::kModelLength);
        text[InputMapping::kModelLength] = 0;
    }
    char text[InputMapping::kModelLength + 1];
};

// Builds the user's file; the database (when given) is locked by the caller.
class Writer {
public:
    // Keeps a reference to the configuration, which must therefore exist until Write has returned.
    Writer(const ControlsConfig& config, const JoystickDatabase* database) : m_config(config), m_database(database) {}
    void Write(JsonWriter& w);

private:
    void WriteContexts(JsonWriter& w, s32 deviceClass, u64 key, const char* model);
    void WriteItem(JsonWriter& w, const ControlsConfig::Item& item);
    void WriteAxisShaping(JsonWriter& w, const InputMapping::Axis& a);
    void WriteVrAxis(JsonWriter& w, const char* key, s32 model, s32 index);

    const ControlsConfig& m_config;
    const JoystickDatabase* m_database;
    std::set<const char*, TextLess> m_contexts;
    // Owns the texts made while writing, such as model names and gamepad button names, until the
    // writer is destroyed.
    LocalScope<1024> m_scratch{"controls writer"};
};

// Works in two steps: it first collects which classes, contexts, joysticks and models occur, then
// writes one section for each. The sets are sorted, so joysticks come out by vid and then pid, and
// the order of contexts does not depend on the order of the items.
void Writer::Write(JsonWriter& w) {
    bool has[InputDeviceClass::VrHands + 1] = {};
    std::set<u64> joysticks;
    // These views point at terminated copies in m_scratch, which is why model.data() can be used
    // as a C string further down.
    std::set<std::string_view> models;
    for (const ControlsConfig::Item& item : m_config.items) {
        const s32 cls = item.mapping.device;
        // The range test comes before has[cls] is indexed. An item with a class outside the range
        // trips the check and is left out of the file; one with class None is left out quietly.
        if (!tqVerifyMsg(cls >= InputDeviceClass::None && cls <= InputDeviceClass::VrHands,
                         "device >= 0 && device <= 5") ||
            cls == InputDeviceClass::None)
            continue;
        m_contexts.insert(item.context);
        has[cls] = true;
        if (cls == InputDeviceClass::Joystick) joysticks.insert(item.mapping.joystick.vidPid);
    }
    // Model names are kept in the scratch scope: a mapping's field may lack its terminator.
    for (const ControlsConfig::Item& item : m_config.items)
        if (item.mapping.device == InputDeviceClass::VrHands)
            models.insert(ScopeStrDup(m_scratch, ModelName(item.mapping).text));

    w.StartObject();
    w.Key("version");
    w.Int(1);
    for (const SimpleSection& s : kSimpleSections) {
        // A class without mappings gets no section. An empty section would make a later load list
        // the class as a device of this configuration.
        if (!has[s.deviceClass]) continue;
        w.Key(s.section);
        w.StartObject();
        WriteContexts(w, s.deviceClass, 0, nullptr);
        w.EndObject();
    }
    if (!joysticks.empty()) {
        w.Key("joysticks");
        w.StartArray();
        for (u64 key : joysticks) {
            w.StartObject();
            if (const char* name = m_database ? m_database->FindDeviceName(key) : nullptr) {
                w.Key("name");
                w.String(name);
            }
            // Written signed, as existing files have them.
            w.Key("pid");
            // The low half of the key is the pid, the high half the vid. For key
            // 0x0000000280000001 the pid is written as -2147483647 and the vid as 2; ReadId turns
            // the negative number back into 0x80000001.
            w.Int(static_cast<s32>(static_cast<u32>(key)));
            w.Key("vid");
            w.Int(static_cast<s32>(static_cast<u32>(key >> 32)));
            WriteContexts(w, InputDeviceClass::Joystick, key, nullptr);
            w.EndObject();
        }
        w.EndArray();
    }
    if (!models.empty()) {
        w.Key("vrHands");
        w.StartArray();
        for (std::string_view model : models) {
            w.StartObject();
            w.Key("model");
            w.String(model.data());
            WriteContexts(w, InputDeviceClass::VrHands, 0, model.data());
            w.EndObject();
        }
        w.EndArray();
    }
    const ForceFeedbackTuning defaults;
    // The tuning is saved only together with at least one joystick mapping. The bytewise
    // comparison is just a quick test for any difference; the loop then decides value by value, so
    // the section can also end up empty, for instance when the sole difference is a NaN.
    if (has[InputDeviceClass::Joystick] && memcmp(&m_config.forceFeedback, &defaults, sizeof(defaults)) != 0) {
        w.Key("forceFeedback");
        w.StartObject();
        for (const TuningField& f : kTuningFields) {
            if (f.integer) {
                if (IntAt(m_config.forceFeedback, f) == IntAt(defaults, f)) continue;
                w.Key(f.key);
                w.Int(IntAt(m_config.forceFeedback, f));
                continue;
            }
            const float value = FloatAt(m_config.forceFeedback, f);
            // A value that is not finite reads back as the default anyway.
            if (value == FloatAt(defaults, f) || !std::isfinite(value)) continue;
            w.Key(f.key);
            w.Float(value);
        }
        w.EndObject();
    }
    w.EndObject();
}

// Goes through the contexts of the whole configuration, not just those of this device, so a device
// gets an empty array for a context it has no mappings in. The key is compared for joysticks only
// and the model for VR hands only.
void Writer::WriteContexts(JsonWriter& w, s32 deviceClass, u64 key, const char* model) {
    for (const char* context : m_contexts) {
        w.Key(context ? context : "");
        w.StartArray();
        for (const ControlsConfig::Item& item : m_config.items) {
            const InputMapping& m = item.mapping;
            if (m.device != deviceClass || !StringEquals(item.context, context)) continue;
            if (deviceClass == InputDeviceClass::Joystick && m.joystick.vidPid != key) continue;
            if (deviceClass == InputDeviceClass::VrHands && !StringEquals(ModelName(m).text, model)) continue;
            WriteItem(w, item);
        }
        w.EndArray();
    }
}

void Writer::WriteAxisShaping(JsonWriter& w, const InputMapping::Axis& a) {
    WriteIfSet(w, "sensitivity", a.sensitivity, true);
    WriteIfSet(w, "exponent", a.exponent, true);
    WriteIfSet(w, "deadzone", a.deadzone);
}

// Prefers the name that the model has for the axis and falls back to the number. ReadMapping
// accepts both forms, so either can be read again.
void Writer::WriteVrAxis(JsonWriter& w, const char* key, s32 model, s32 index) {
    w.Key(key);
    if (const char* name = VrAxisToString(model, index))
        w.String(name);
    else
        w.Int(index);
}

// The counterpart of Loader::ReadMapping: a key written here is found again only under the same
// spelling there, so the two have to change together.
void Writer::WriteItem(JsonWriter& w, const ControlsConfig::Item& item) {
    const InputMapping& m = item.mapping;
    const bool action = m.kind == InputMapping::Action;
    w.StartObject();
    w.Key(action ? "action" : "range");
    w.String(item.name);
    switch (m.device) {
        case InputDeviceClass::Keyboard:
            if (action) {
                w.Key("key");
                w.String(KeyToString(m.keyAction.key));
                WriteIfSet(w, "range_sensitivity", m.keyAction.sensitivity);
            } else {
                w.Key("keyHi");
                w.String(KeyToString(m.keyRange.keyHi));
                w.Key("keyLo");
                w.String(KeyToString(m.keyRange.keyLo));
            }
            break;
        case InputDeviceClass::Mouse:
            if (action) {
                w.Key("button");
                w.String(MouseButtonToString(m.mouse.index));
                WriteIfSet(w, "range_sensitivity", m.mouse.sensitivity);
            } else {
                w.Key("axis");
                w.String(MouseAxisToString(m.mouse.index));
                // Written for every mouse range, even when it is 0 or 1, unlike the optional
                // values after it.
                w.Key("sensitivity");
                w.Float(m.mouse.sensitivity);
                WriteIfSet(w, "smoothing", m.mouse.smoothing);
                WriteIfSet(w, "exponent", m.mouse.exponent);
            }
            break;
        case InputDeviceClass::Gamepad: {
            const InputMapping::Axis& a = m.gamepad;
            if (action) {
                w.Key("button");
                // The text is built in m_scratch, so it needs no freeing here and stays valid as
                // long as the writer does.
                w.String(GamepadButtonToString(static_cast<u32>(a.index), m_scratch));
                WriteIfSet(w, "range_sensitivity", a.sensitivity);
                break;
            }
            w.Key("axis");
            w.String(GamepadAxisToString(a.index));
            WriteAxisShaping(w, a);
            // Mode and extra axis are written as a pair, because the reader refuses a range whose
            // mode is not 0 when the extra axis is missing.
            if (a.extraAxisMode != 0) {
                w.Key("extraAxisMode");
                w.Int(a.extraAxisMode);
                w.Key("extraAxis");
                w.String(GamepadAxisToString(a.extraAxis));
            }
            WriteIfSet(w, "smoothing", a.smoothing);
            break;
        }
        case InputDeviceClass::Joystick: {
            const InputMapping::Axis& a = m.joystick.input;
            const u64 key = m.joystick.vidPid;
            // A null text, from a missing database or an input without a name, leaves out the key
            // altogether.
            auto nickname = [&](const char* name, const char* text) {
                if (!text) return;
                w.Key(name);
                w.String(text);
            };
            if (action) {
                w.Key("button");
                w.Int(a.index);
                nickname("nickname", m_database ? m_database->FindButtonName(key, a.index) : nullptr);
                WriteIfSet(w, "range_sensitivity", a.sensitivity);
                break;
            }
            w.Key("axis");
            w.Int(a.index);
            nickname("nickname", m_database ? m_database->FindAxisName(key, a.index) : nullptr);
            WriteAxisShaping(w, a);
            if (a.extraAxisMode != 0) {
                w.Key("extraAxisMode");
                w.Int(a.extraAxisMode);
                w.Key("extraAxis");
                w.Int(a.extraAxis);
                nickname("extraNickname", m_database ? m_database->FindAxisName(key, a.extraAxis) : nullptr);
            }
            WriteIfSet(w, "smoothing", a.smoothing);
            break;
        }
        case InputDeviceClass::VrHands: {
            const InputMapping::Axis& a = m.vr.input;
            const s32 model = VrModelFromString(ModelName(m).text);
            if (action) {
                w.Key("button");
                if (const char* name = VrButtonToString(model, a.index))
                    w.String(name);
                else
                    w.Int(a.index);
                WriteIfSet(w, "range_sensitivity", a.sensitivity);
                break;
            }
            WriteVrAxis(w, "axis", model, a.index);
            WriteAxisShaping(w, a);
            if (a.extraAxisMode != 0) {
                w.Key("extraAxisMode");
                w.Int(a.extraAxisMode);
                WriteVrAxis(w, "extraAxis", model, a.extraAxis);
            }
            WriteIfSet(w, "smoothing", a.smoothing);
            break;
        }
        default:
            break;
    }
    w.EndObject();
}

}  // namespace

// Puts the class in the top three bits of a 32-bit vid, so class 3 gives 0x60000000. Only 0 to 7
// fit in three bits; a larger class would lose its upper bits in the shift and share a vid with
// another class.
u32 DeviceClassVid(s32 deviceClass) {
    if (deviceClass < 0 || deviceClass > 7) tqFatalError("DeviceClassVid %d", deviceClass);
    return static_cast<u32>(deviceClass) << 29;
}

// Uses the same layout as a joystick key, vid in the high half and pid in the low half, with the
// pid left at 0. Class 3 gives 0x6000000000000000.
u64 DeviceClassKey(s32 deviceClass) { return u64(DeviceClassVid(deviceClass)) << 32; }

// The high half holds the class bits combined with the model number, the low half a hash of the
// name. Two names that resolve to the same model number can therefore still be told apart.
u64 VrHandsDeviceKey(const char* model) {
    const u32 high = DeviceClassVid(InputDeviceClass::VrHands) | static_cast<u32>(VrModelFromString(model));
    return u64(high) << 32 | Fnv32a(model ? model : "");
}

InputMapping::InputMapping() {
    // Clears the entire object, including the parts that the chosen device class does not use. The
    // reader depends on it: fields it does not find in the file, such as extraAxisMode, stay 0.
    // The kind must be set after this, or it would be cleared too.
    memset(static_cast<void*>(this), 0, sizeof(*this));
    kind = Action;
}

InputDeviceClass::Type InputMapping::Device() const {
    tqAssertMsg(kind >= 0 && kind <= 2, "false");
    return static_cast<InputDeviceClass::Type>(device);
}

// Returns a pointer into this mapping, valid only as long as the mapping itself. For a mapping of
// another class, or a model without its terminator, the result is an empty text.
const char* InputMapping::VrModel() const {
    const bool isVr = device == InputDeviceClass::VrHands && (kind == Range || kind == Action);
    tqAssertMsg(isVr, "false");
    // An unterminated name would be read past the field.
    const bool terminated = memchr(vr.model, 0, kModelLength) != nullptr;
    tqAssertMsg(terminated, "model terminated");
    return isVr && terminated ? vr.model : "";
}

// Gives the key by which mappings are matched with devices. A joystick carries its own, VR hands
// get one computed from a terminated copy of the model, and the remaining known classes share one
// key per class. An unknown class asserts and gives 0.
u64 InputMapping::VidPid() const {
    switch (Device()) {
        case InputDeviceClass::Joystick:
            return joystick.vidPid;
        case InputDeviceClass::VrHands: {
            char model[kModelLength + 1];
            memcpy(model, vr.model, kModelLength);
            model[kModelLength] = 0;
            return VrHandsDeviceKey(model);
        }
        case InputDeviceClass::None:
        case InputDeviceClass::Keyboard:
        case InputDeviceClass::Mouse:
        case InputDeviceClass::Gamepad:
            return DeviceClassKey(device);
        default:
            tqAssertMsg(false, "false");
            return 0;
    }
}

// The view must not refer to this object's own items, since reserve may move them to new storage
// before they are read.
void EditableControlsConfig::AddItems(ArrayView<const ControlsConfig::Item> add) {
    items.reserve(items.size() + add.Size());
    for (const ControlsConfig::Item& item : add) items.push_back(item);
}

// Rebuilds the device list from the items, each key once and in order of first appearance. The
// result is a view that points into this object's name, items and devices, so it becomes invalid
// when any of these changes or the object goes away, and a further call rebuilds the device list
// under an earlier view.
ControlsConfig EditableControlsConfig::GetConfig() {
    devices.clear();
    for (const ControlsConfig::Item& item : items) {
        const u64 key = item.mapping.VidPid();
        bool known = false;
        for (u64 d : devices) known = known || d == key;
        if (!known) devices.push_back(key);
    }
    ControlsConfig view;
    view.name = name.c_str();
    view.items = {items.data(), static_cast<u32>(items.size())};
    view.alternative = false;
    view.devices = {devices.data(), static_cast<u32>(devices.size())};
    view.forceFeedback = forceFeedback;
    return view;
}

// Appends the mappings that suit the connected devices to whatever the editable configuration
// already holds, and returns how many were added. Configurations marked as alternative are passed
// over. With nothing connected, neither items nor tuning change.
u32 SelectControlsConfig(EditableControlsConfig& editable, ArrayView<const ControlsConfig> configs,
                         ArrayView<const u64> connected) {
    if (connected.Empty()) return 0;
    auto isConnected = [&](u64 key) {
        for (u64 c : connected)
            if (c == key) return true;
        return false;
    };
    const ForceFeedbackTuning defaults;
    u32 appended = 0;
    for (const ControlsConfig& config : configs) {
        if (config.alternative) continue;
        bool uses = false;
        // One connected device is enough for the configuration to take part; its tuning is then
        // merged even if none of its items match.
        for (u64 d : config.devices) uses = uses || isConnected(d);
        if (!uses) continue;
        for (const ControlsConfig::Item& item : config.items) {
            // A configuration may cover several devices, so each item is tested again: one with
            // gamepad and joystick mappings adds just the gamepad ones when only the gamepad is
            // connected.
            if (!isConnected(item.mapping.VidPid())) continue;
            editable.items.push_back(item);
            ++appended;
        }
        // A value still at its default (or NaN) takes this configuration's.
        for (const TuningField& f : kTuningFields) {
            if (f.integer) {
                // The order of the configurations decides: once one has moved a value off its
                // default, later ones cannot change it. While the value still equals the default,
                // the next configuration may set it.
                if (IntAt(editable.forceFeedback, f) == IntAt(defaults, f))
                    IntAt(editable.forceFeedback, f) = IntAt(config.forceFeedback, f);
                continue;
            }
            const float value = FloatAt(editable.forceFeedback, f);
            // NaN needs its own test because it never compares equal to the default.
            if (value == FloatAt(defaults, f) || std::isnan(value))
                FloatAt(editable.forceFeedback, f) = FloatAt(config.forceFeedback, f);
        }
    }
    return appended;
}

// Writes to the one fixed file in the user folder, whatever name the configuration has. The
// database may be null; joystick names and nicknames are then left out of the file.
bool SaveControlsConfig(const ControlsConfig& config, JoystickDatabase* database) {
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    char path[kPathMax];
    snprintf(path, sizeof(path), "%s%s.json", folder, texts::kFileName);
    JsonWriter writer;
    {
        // Names are copied while no other task can replace them.
        Futex unused;
        // The lock object needs some futex in either case, so without a database it takes the
        // local one, which no other task can hold.
        FutexLock lock(database ? database->GetLock() : unused);
        Writer(config, database).Write(writer);
    }
    s32 error = 0;
    // The block above has ended, so the database is not kept locked during the slower file access.
    if (!writer.Save(path, &error)) {
        tqCONTROLS_LOG(texts::kUnableToWrite, path);
        return false;
    }
    return true;
}

// Affects just the messages of this unit; loading and saving return the same results either way.
void SetControlsConfigLogging(bool enabled) { s_configLogging = enabled ? 1 : 0; }
bool ControlsConfigLogging() { return s_configLogging != 0; }

// Reads from path if it is given, otherwise from the file called name in the user folder. All the
// checks that can fail come before the first write to config or the database, so on false both are
// unchanged. The names and arrays placed in config live in scope, which must outlive it.
bool LoadControlsConfig(Scope& scope, ControlsConfig& config, JoystickDatabase* database, const char* name,
                        u32 minVersion, const char* path) {
    char userPath[kPathMax];
    if (!path) {
        char folder[kUserFolderMax];
        GetUserFolder(folder);
        // Formatted before the name is judged so that the message below has a path to show.
        // snprintf returns the length the full text needs, so a result of at least the buffer size
        // means that the path was cut off.
        const int length = snprintf(userPath, sizeof(userPath), "%s%s.json", folder, name ? name : "");
        // A name is a file name in the user folder, never a way out of it.
        if (IsUnsafeFileName(name) || length < 0 || static_cast<u32>(length) >= sizeof(userPath)) {
            tqCONTROLS_LOG(texts::kUnableToRead, userPath);
            return false;
        }
        path = userPath;
    }
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) {
        tqCONTROLS_LOG(texts::kUnableToRead, path);
        return false;
    }
    tqCONTROLS_LOG(texts::kLoading, path);
    // Holds the raw text for the duration of this call only, which is why everything config keeps
    // is copied to the caller's scope.
    LocalScope<4096> local("controls file");
    u64 size = 0;
    // Stays -1 if the size cannot be determined, so that case ends in the same message as a failed
    // read.
    s64 read = -1;
    char* text = nullptr;
    const bool sized = os::GetFileSize(file, &size, &error);
    if (sized && size <= kMaxControlsFileBytes) {
        // The size limit has been checked by now, so an oversized file is never allocated or read,
        // and size + 1 cannot wrap. The additional byte is for the terminator.
        text = static_cast<char*>(local->Alloc(size + 1, 1));
        read = os::ReadFileAt(file, text, size, 0, &error);
    }
    // Closed here, ahead of the error returns below, so that none of them has to do it.
    os::CloseFile(file);
    if (sized && size > kMaxControlsFileBytes) {
        tqCONTROLS_LOG(texts::kTooLarge, path, static_cast<unsigned long long>(kMaxControlsFileBytes));
        return false;
    }
    // A short read counts as a failure too, for example when the file shrank after its size was
    // taken.
    if (read < 0 || static_cast<u64>(read) != size) {
        tqCONTROLS_LOG(texts::kUnableToRead, path);
        return false;
    }
    text[size] = 0;

    rapidjson::Document document;
    if (const JsonParseResult parsed = ParseJson(document, text, size, {kMaxControlsFileBytes}); !parsed) {
        tqCONTROLS_LOG(texts::kJsonError, path, static_cast<int>(parsed.offset), parsed.error);
        return false;
    }
    if (!document.IsObject()) {
        tqCONTROLS_LOG(texts::kNotObject);
        return false;
    }
    const Value* version = Member(document, "version");
    // A missing version counts as 0, so such a file loads only when minVersion is 0. The writer
    // puts 1 into the files it saves, so they are accepted up to minVersion 1.
    const s32 fileVersion = version && version->IsNumber() ? Truncate(version->GetDouble()) : 0;
    if (static_cast<u32>(fileVersion) < minVersion) {
        tqCONTROLS_LOG(texts::kOlderVersion, path);
        return false;
    }
    const Value* alternative = Member(document, "alternative");
    const Value* configName = StringMember(document, "configName");

    Loader loader(scope, database);
    for (const SimpleSection& s : kSimpleSections) {
        const Value* section = Member(document, s.section);
        // A section that is absent or not an object is skipped without a message, and its class is
        // not listed as a device.
        if (!section || !section->IsObject()) continue;
        loader.Devices().push_back(DeviceClassKey(s.deviceClass));
        loader.ReadSection(*section, s.section, s.deviceClass, 0, nullptr);
    }
    if (const Value* joysticks = Member(document, "joysticks"); joysticks && joysticks->IsArray()) {
        for (const Value& entry : joysticks->GetArray()) {
            u32 pid = 0, vid = 0;
            // An entry without a usable pid and vid cannot be tied to a device, so it is skipped
            // as a whole while the others are still read.
            if (!entry.IsObject() || !ReadId(entry, "pid", &pid) || !ReadId(entry, "vid", &vid)) {
                tqCONTROLS_LOG(texts::kMissingPidVid);
                continue;
            }
            // The vid is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined. Vid 1 and pid 2 give 0x0000000100000002.
            const u64 key = u64(vid) << 32 | pid;
            loader.Devices().push_back(key);
            if (const Value* deviceName = StringMember(entry, "name"); deviceName && database)
                database->SetDeviceName(key, deviceName->GetString());
            loader.ReadSection(entry, "joysticks", InputDeviceClass::Joystick, key, nullptr);
        }
    }
    if (const Value* vrHands = Member(document, "vrHands"); vrHands && vrHands->IsArray()) {
        for (const Value& entry : vrHands->GetArray()) {
            // An entry that is not an object gives null here and ends in the same message as a
            // missing model. The strlen comparison below refuses a model with a zero character
            // inside, which strcpy would cut short.
            const Value* model = entry.IsObject() ? StringMember(entry, "model") : nullptr;
            // The model field keeps at most 31 characters and its terminator.
            if (!model || model->GetStringLength() >= InputMapping::kModelLength ||
                strlen(model->GetString()) != model->GetStringLength()) {
                tqCONTROLS_LOG(texts::kMissingModel);
                continue;
            }
            loader.Devices().push_back(VrHandsDeviceKey(model->GetString()));
            loader.ReadSection(entry, "vrHands", InputDeviceClass::VrHands, 0, model->GetString());
        }
    }
    // Without a forceFeedback object in the file, the tuning that the caller passed in with config
    // stays in place.
    config.devices = CopyToScope(scope, loader.Devices());
    if (const Value* tuning = Member(document, "forceFeedback"); tuning && tuning->IsObject())
        config.forceFeedback = ReadTuning(*tuning);
    // The items' context and field names were already copied to the scope by Intern, so copying
    // the items alone is enough.
    config.items = CopyToScope(scope, loader.Items());
    // A configName in the file takes precedence over the name used for loading. With neither, the
    // name is null, which can happen when only a path was passed.
    config.name = configName ? ScopeStrDup(scope, configName->GetString()) : NameFromFileName(scope, name);
    // Only the JSON value true counts; 1 or a text leaves it false.
    config.alternative = alternative && alternative->IsTrue();
    return true;
}

}  // namespace tavik
