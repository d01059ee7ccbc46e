#pragma once
// The start-up choices that services read without the configuration: copied
// once from GameAppConfig before any service is made, read-only afterwards.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct GameAppConfig;

struct AppSettings {
    s32 tilde = 0;                       // = 0     // Lua debugger level
    s32 motion = 1;                      // = 1     // motion platform mode
    bool arcade = false;                 // = false
    bool platform = false;               // = false // the platform connection succeeded or was ignored (g_demo)
    rde::string comp;                    // = ""    // event-competition mode, empty for none
    const char* audiocapture = nullptr;  // = null  // audio capture target
    s32 drawEvery = 1;                   // = 1     // frames an unwatched run draws one of
    u16 web = 0;                         // = 0     // developer web port; 0: no web host
    const char* ip = "";                 // = ""    // developer web address (the configuration's own text)
};

// The copy MainBody makes: comp only when it is not "0"; the web port 8022
// when web is 0 and ip is not empty.
AppSettings CopyAppSettings(const GameAppConfig& config);

// During the platform-backed event (local time, from 17:00 on 3 February
// 2021 to 18:00 on 9 February 2021, both ends excluded) the event mode is
// "tarvel". Times are compared whole, so no date outside the window can
// fall into it.
void ApplyEventWindow(AppSettings& settings, s64 now);

}  // namespace tavik
