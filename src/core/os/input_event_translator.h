#pragma once
// The rules that turn a device's raw event stream into normalised changes:
// which class a device is, which of its codes become which axes, buttons and
// hats, how values scale, and how a report (the events up to a report
// marker) is committed as a whole. Pure: no I/O, so tests drive it with
// event tables. Codes and types are those of the Linux event interface.
#include "tavik/core/os_input_source.h"

namespace tavik {

// A device as the OS describes it: capability bits, ranges and current values.
struct InputDeviceCaps {
    static constexpr u32 kAbsCodes = 64;
    static constexpr u32 kKeyCodes = 768;
    static constexpr u32 kFfCodes = 128;
    struct Abs {
        s32 minimum, maximum, value;
    };

    u32 eventTypes;  // bit per event type (key, relative, absolute, ...)
    u32 properties;  // bit per device property
    u64 absBits;
    Abs abs[kAbsCodes];
    u64 keyBits[kKeyCodes / 64];
    u64 keyDown[kKeyCodes / 64];
    u64 ffBits[kFfCodes / 64];
    u16 vendorId, productId, version;
    u16 maxEffects;

    bool HasKey(u32 code) const { return code < kKeyCodes && (keyBits[code >> 6] >> (code & 63)) & 1; }
    bool HasAbs(u32 code) const { return code < kAbsCodes && (absBits >> code) & 1; }
    bool HasFf(u32 code) const { return code < kFfCodes && (ffBits[code >> 6] >> (code & 63)) & 1; }
    void SetKey(u32 code, bool down = false);
    void SetAbs(u32 code, s32 minimum, s32 maximum, s32 value = 0);
    void SetFf(u32 code);
};

OsInputDeviceClass ClassifyInputDevice(const InputDeviceCaps& caps);

class InputEventTranslator {
public:
    static constexpr u32 kMaxChanges =
        OsInputDeviceInfo::kMaxAxes + OsInputDeviceInfo::kMaxButtons + OsInputDeviceInfo::kMaxHats;

    // Builds the code maps and takes the device's current values as the state.
    void Reset(const InputDeviceCaps& caps);
    // Class, layout and effects (not id, name or writability).
    void FillInfo(OsInputDeviceInfo& info) const;

    // One raw event. A report marker commits the report's changes; a
    // lost-events marker drops the uncommitted ones, and what follows (the
    // resync) is committed by the next marker.
    void Feed(u16 type, u16 code, s32 value);
    // Committed changes not yet taken, oldest first.
    u32 Take(OsInputEvent* out, u32 capacity);
    u32 Ready() const { return m_readyCount; }
    // The committed state.
    const OsInputState& State() const { return m_committed; }

private:
    void SetAbs(u32 code, s32 value);
    void Commit();
    void Push(u8 type, u8 index, float value);

    static constexpr u8 kNone = 0xFF;
    static constexpr u8 kAxisFromKey = 0x80;  // a digital trigger drives an axis
    struct AbsMap {
        u8 axis = kNone;
        u8 hat = kNone;  // hat * 2 + (y ? 1 : 0)
        u8 dpad = 0;     // gamepads: the hat is the d-pad
        u8 invert = 0;
        u8 unipolar = 0;  // 0..1
        s32 minimum = 0, maximum = 0;
    };

    OsInputDeviceClass m_class = OsInputDeviceClass::kOther;
    OsInputDeviceInfo m_layout{};
    AbsMap m_abs[InputDeviceCaps::kAbsCodes];
    u8 m_keys[InputDeviceCaps::kKeyCodes];
    s32 m_hatRaw[2][OsInputDeviceInfo::kMaxHats][2];  // committed, pending; x, y
    OsInputState m_committed{};
    OsInputState m_pending{};
    OsInputEvent m_ready[kMaxChanges];
    u32 m_readyHead = 0;
    u32 m_readyCount = 0;
};

}  // namespace tavik
