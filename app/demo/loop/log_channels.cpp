/*
 * Collects the log switches of many modules in one list and turns some of them on by name from an
 * environment variable. The list decides what the variable can reach: a switch left out of it
 * cannot be turned on this way.
 */
#include "loop/log_channels.h"

#include <cstdlib>

#include "camera/hero_shots.h"
#include "camera/motion_drone.h"
#include "config/preferences.h"
#include "gameplay/area_of_effect_system.h"
#include "menu/vehicle_lua_writer.h"
#include "online/inventory.h"
#include "online/twitch_reply.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/web/curl_api.h"
#include "tavik/web/session_logger.h"

namespace tavik {

// Defined beside their only users.
extern LogSwitch g_checkpointLog;
extern LogSwitch g_checkpointZoneLog;
extern LogSwitch g_activityLog;
extern LogSwitch g_tutorialModuleLog;
extern LogSwitch g_uiOverlayLog;
extern LogSwitch g_gameRecordLog;
extern LogSwitch g_vehiclePoseLog;

// The array is static, so the view stays valid after the return. It holds pointers, so switching a
// channel on changes the module's own switch.
ArrayView<LogSwitch* const> GameLogSwitches() {
    // The race's laps and finishes, and a lesson's objectives, come first.
    static LogSwitch* const switches[] = {
        &g_checkpointLog,   &g_checkpointZoneLog,  &g_activityLog,        &g_tutorialModuleLog,
        &g_uiOverlayLog,    &g_gameRecordLog,      &g_areaOfEffectLog,    &camera::motion::g_heroCamsLog,
        &camera::motion::Track::s_log,      &g_preferencesLog,     &g_inventoryLog,       &g_twitchLog,
        &g_vehicleLuaWriterLog, &g_feedbackDevicesLog, &g_curlLog,        &g_sessionLoggerLog,
        &g_sessionLoggerDebugLog, &g_vehiclePoseLog,
    };
    return switches;
}

void SwitchOnLogChannelsFromEnvironment() {
    const char* names = getenv(kLogChannelsVariable);
    // An unset variable and an empty one are treated alike, without a log line.
    if (!names || !*names) return;
    const u32 matched = SwitchOnLogChannels(GameLogSwitches(), names);
    // Also logged when nothing matched, so a count of 0 shows a misspelled name.
    tqLogInfo("Global", "%u log channel(s) switched on by %s", matched, kLogChannelsVariable);
}

}  // namespace tavik
