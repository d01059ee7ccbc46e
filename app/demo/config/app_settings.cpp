#include "config/app_settings.h"

#include <cstring>

#include "config/game_app_config.h"

namespace tavik {

namespace {
constexpr u16 kDefaultWebPort = 8022;
}

AppSettings CopyAppSettings(const GameAppConfig& config) {
    AppSettings s;
    s.tilde = config.tilde;
    s.motion = config.motion;
    s.arcade = config.arcade;
    if (strcmp(config.comp.c_str(), "0") != 0) s.comp = config.comp;
    s.audiocapture = config.audiocapture;
    s.ip = config.ip.c_str();
    s.web = config.web;
    if (s.web == 0 && s.ip[0]) s.web = kDefaultWebPort;
    return s;
}

}  // namespace tavik
