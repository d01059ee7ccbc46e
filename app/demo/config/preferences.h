#pragma once
// The player's preferred vehicle across runs, in "preferences.json" in the
// product folder under the application-data folder (else the user folder).
// Exactly one of the three names is set, by the kind of vehicle. The hub menu
// owns one and calls Load and Save from one thread; both block on file I/O.
#include "tavik/core/log_switch.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

extern LogSwitch g_preferencesLog;

struct Preferences {
    static constexpr const char* kFileName = "preferences.json";
    static constexpr u64 kMaxFileBytes = 1 << 20;

    // True when the file was read and all three names were taken from it;
    // the names change only then.
    bool Load();
    // True when the file was written (replacing the old one whole); clears
    // dirty. A failed save keeps dirty and the old file.
    bool Save();
    // The file's path; false when no folder can be told.
    static bool GetPath(char* out, u32 capacity);

    rde::string builtVehicle;       // made in the vehicle editor
    rde::string fixedVehicle;       // a fixed vehicle preset
    rde::string preDefinedVehicle;  // a predefined vehicle
    bool dirty = false;             // set by the owner when the names differ from the file
    bool firstRun = false;          // set by the owner when no file could be loaded
};

}  // namespace tavik
