#pragma once
// The game's log channels that stay quiet until they are switched on, and the
// start-up's way to switch some of them on by name: the environment variable
// TAVIK_LOG_CHANNELS, e.g. "CheckpointSystem,ActivityCPP".
#include "tavik/core/array.h"
#include "tavik/core/log_switch.h"

namespace tavik {

inline constexpr const char* kLogChannelsVariable = "TAVIK_LOG_CHANNELS";

ArrayView<LogSwitch* const> GameLogSwitches();
// Switches on the channels the environment names; nothing when it names none.
void SwitchOnLogChannelsFromEnvironment();

}  // namespace tavik
