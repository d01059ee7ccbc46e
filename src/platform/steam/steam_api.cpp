/*
 * Starts the Steam library for one SteamApi object, copies the user's id and persona name out of
 * it, and shuts it down again. The constructor publishes the object through s_steamApi and runs
 * Start at once; its result is not passed on, so after a failed start the object stays published
 * with m_steamInitialized false. ShowSteamBrowser needs only the friends interface and reports
 * false when there is none.
 */
#include "tavik/platform/steam.h"

#include <cstdio>

#include "steamworks/steam_api.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/web/session_logger.h"

namespace tavik {

SteamApi* s_steamApi = nullptr;

namespace {
// The promotional item every player is offered once.
constexpr SteamItemDef_t kSteamPromoItem = 10000;
}  // namespace

SteamApi::SteamApi() {
    tqAssertMsg(s_steamApi == nullptr, "s_steamApi == nullptr");
    s_steamApi = this;
    Start();
}

bool SteamApi::Start() {
    m_steamInitialized = SteamAPI_Init();
    if (!m_steamInitialized) {
        tqLogInfo("Steam", "Failed to initialized steam!");
        return false;
    }
    if (ISteamUser* user = SteamUser()) {
        char digits[24];
        // A 64-bit id prints as at most 20 digits, so 24 bytes hold it with its terminator.
        snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(user->GetSteamID()));
        m_userId = digits;
        tqLogInfo("Steam", "Initialized steam, user id %s", m_userId.c_str());
    } else {
        tqLogInfo("Steam", "Initialized steam, no user!");
    }
    if (ISteamFriends* friends = SteamFriends()) {
        const char* persona = friends->GetPersonaName();
        m_personaName = persona ? persona : "";
    }
    if (ISteamInventory* inventory = SteamInventory()) {
        tqLogInfo("Steam", "Add promo items");
        inventory->AddPromoItem(nullptr, kSteamPromoItem);
    }
    rde::string uid("steam:");
    uid.append(m_userId.c_str());
    SessionLogger::SetParameter("uid", uid.c_str());
    return true;
}

bool SteamApi::ShowSteamBrowser(const char* address) {
    const char* page = address ? address : "";
    ISteamFriends* overlay = SteamFriends();
    if (!overlay) {
        tqLogInfo("Steam", "Failed ShowSteamBrowser(%s)", page);
        return false;
    }
    overlay->ActivateGameOverlayToWebPage(page);
    tqLogInfo("Steam", "ShowSteamBrowser(%s)", page);
    return true;
}

SteamApi::~SteamApi() {
    // Shutdown pairs only with a SteamAPI_Init that succeeded; after a failed one it is skipped.
    if (m_steamInitialized) {
        SteamAPI_Shutdown();
        m_steamInitialized = false;
    }
    tqAssertMsg(s_steamApi == this, "s_steamApi == this");
    if (s_steamApi == this) s_steamApi = nullptr;
}

}  // namespace tavik
