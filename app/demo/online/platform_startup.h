#pragma once
// The platform steps of the program's start-up after Steam (SteamApi): the
// maker's platform client and its log-in. Main thread, before any worker
// exists.
#include "tavik/platform/steam.h"

namespace tavik {

struct TarvelApiCallbacks;

// The callbacks handed to the platform client: its memory on the engine heap
// under the "TarvelApi" tag, its log lines on channel "TarvelApi".
const TarvelApiCallbacks& PlatformCallbacks();

// What the platform step needs of the world (tests replace it).
struct PlatformHooks {
    bool (*available)();
    void (*configure)(const TarvelApiCallbacks* callbacks);
    bool (*login)();
};
PlatformHooks DefaultPlatformHooks();

// The platform step: configures the client and logs in unless nosteam.
// Returns -1 to go on (platform: the platform flag), else the exit code.
int StartPlatform(bool nosteam, const PlatformHooks& hooks, bool& platform);

}  // namespace tavik
