/*
 * Holds one process-wide StartupOptions, built on first use, and fills it from two sources: comp
 * and arcade come from the settings, the rest from the command-line configuration.
 */
#include "config/startup_options.h"

#include "config/app_settings.h"
#include "config/game_app_config.h"

namespace tavik {

StartupOptions& GetStartupOptions() {
    static StartupOptions s_options;
    return s_options;
}

void CopyStartupOptions(const GameAppConfig& config, const AppSettings& settings) {
    StartupOptions& o = GetStartupOptions();
    o.tutorial = config.tutorial;
    o.comp = settings.comp;
    o.expoloadout = config.expoloadout;
    o.tuning = config.tuning;
    o.comparison = config.comparison;
    o.arcade = settings.arcade;
    o.thumbgen = config.thumbgen;
}

}  // namespace tavik
