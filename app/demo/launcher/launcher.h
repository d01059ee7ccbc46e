#pragma once
// The launcher: a small settings window shown before the game with option
// launcher, and the settings it remembers in launch.json in the user folder.
// Everything runs on the main thread before any worker exists.
#include "config/game_app_config.h"

namespace tavik {

// Reads launch.json into config; a missing file changes nothing, a damaged
// one is logged and changes nothing.
void LoadLaunchSettings(GameAppConfig& config);
// Writes launch.json from config; a failure is logged.
bool SaveLaunchSettings(const GameAppConfig& config);
// The full path of launch.json.
void GetLaunchSettingsPath(char (&path)[4096]);

// Runs the window until the user presses "Launch" (true) or closes it (false).
bool RunLauncherWindow(GameAppConfig& config);

// Start-up steps between the defaults and the main arena: the launch URL,
// the command line and, with option launcher, the launcher. False when the
// launcher was closed and the program is to end.
bool ConfigureStartUp(GameAppConfig& config, int argc, char** argv);

}  // namespace tavik
