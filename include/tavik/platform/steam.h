#pragma once
// Steam for the game: started by MainBody before the platform glue, which
// needs it for its auth ticket, and shut down after it. Main thread only;
// ShowSteamBrowser may be called from menu code during the frame.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// Registered as the one process-wide instance. The constructor starts the
// API and records the user; MainBody ends the program when Initialized() is
// false.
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

}  // namespace tavik
