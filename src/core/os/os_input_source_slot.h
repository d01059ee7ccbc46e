#pragma once
// One device of an input source, shared by the source and its back ends.
#include "core/os/input_event_translator.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/os_input_source.h"

namespace tavik {

// The force-feedback event type and its gain and autocenter codes.
inline constexpr u16 kRawFf = 0x15;
inline constexpr u16 kRawFfGain = 0x60;
inline constexpr u16 kRawFfAutocenter = 0x61;

struct OsInputSource::Slot {
    Futex lock;
    OsInputDeviceInfo info{};  // id 0: free
    InputEventTranslator translator;
    intptr_t handle = -1;  // the back end's name for the device
    void* backend = nullptr;
    bool syncing = false;  // reading a resync after lost events
    u32 rpmLeds = ~0u;     // as last written; ~0: not yet
};

}  // namespace tavik
