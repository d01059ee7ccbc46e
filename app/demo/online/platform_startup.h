#pragma once
// The platform steps of the program's start-up: Steam, then the maker's
// platform client and its log-in. Main thread, before any worker exists.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct TarvelApiCallbacks;

// Steam for the game; registered as the one process-wide instance. The
// constructor starts the API and records the user; MainBody ends the program
// when Initialized() is false.
class SteamApi {
public:
    SteamApi();
    ~SteamApi();
    SteamApi(const SteamApi&) = delete;
    SteamApi& operator=(const SteamApi&) = delete;

    // False when Steam could not be initialised.
    bool Initialized() const { return m_steamInitialized; }
    // Shows address in the Steam overlay's browser; false (logged) when
    // there is no friends interface to ask.
    bool ShowSteamBrowser(const char* address);

    // Read by the controls editor, which offers its help page only with Steam.
    bool m_steamInitialized = false;
    rde::string m_userId;       // the user's 64-bit Steam id in decimal; empty without a user
    rde::string m_personaName;  // empty when not available

private:
    bool Start();
};
extern SteamApi* s_steamApi;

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
