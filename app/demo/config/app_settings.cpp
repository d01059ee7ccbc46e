/*
 * Condenses the parsed configuration into the small AppSettings record, hands two VR values to
 * globals, and can switch on a timed event mode by comparing the clock with two local times.
 */
#include "config/app_settings.h"

#include <cstring>
#include <ctime>

#include "config/game_app_config.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

namespace {
constexpr u16 kDefaultWebPort = 8022;

time_t LocalTime(int year, int month, int day, int hour) {
    tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // With -1, mktime itself works out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return mktime(&t);
}
}  // namespace

void ApplyEventWindow(AppSettings& settings, s64 now) {
    const time_t start = LocalTime(2021, 2, 3, 17);
    const time_t end = LocalTime(2021, 2, 9, 18);
    if (time_t(now) > start && time_t(now) < end) settings.comp = "tarvel";
}

AppSettings CopyAppSettings(const GameAppConfig& config) {
    AppSettings s;
    s.tilde = config.tilde;
    s.motion = config.motion;
    s.arcade = config.arcade;
    if (strcmp(config.comp.c_str(), "0") != 0) s.comp = config.comp;
    s.audiocapture = config.audiocapture;
    s.drawEvery = config.drawevery;
    // Points into config.ip, so config must outlive the settings and keep that text unchanged.
    s.ip = config.ip.c_str();
    s.web = config.web;
    if (s.web == 0 && s.ip[0]) s.web = kDefaultWebPort;
    // The VR parts read these without the configuration.
    g_vrResolutionScale = config.vrresscale;
    g_vrHandsEnabled = config.vrhands;
    return s;
}

}  // namespace tavik
