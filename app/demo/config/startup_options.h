#pragma once
// The start-up options that game code deep below the loop reads: copied once
// from the command-line configuration before any worker starts, read-only
// afterwards.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct AppSettings;
struct GameAppConfig;

struct StartupOptions {
    bool tutorial = false;
    rde::string comp;  // the competition name; set when not empty
    bool expoloadout = false;
    bool tuning = false;
    bool comparison = false;  // target-driven cameras without drift or swing
    bool arcade = false;      // cockpit view from the start
    s64 thumbgen = 0;         // part pictures: not 0, and the item definition to start at

    bool CompetitionSet() const { return !comp.empty(); }
};

// The process-wide copy. Tests change it and put it back.
StartupOptions& GetStartupOptions();
// comp comes from settings, which has the event window applied.
void CopyStartupOptions(const GameAppConfig& config, const AppSettings& settings);

}  // namespace tavik
