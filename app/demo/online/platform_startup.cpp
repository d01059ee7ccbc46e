#include "online/platform_startup.h"

#include "core/os/os.h"
#include "steamworks/steam_api.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/platform/tarvel.h"

namespace tavik {

SteamApi* s_steamApi = nullptr;

namespace {
constexpr const char* kLoginFailed =
    "Failed to connect to Tarvel. Inventory and Leaderboards service will be unavailable.";
constexpr const char* kLoginCaption = "Network error";

void* PlatformAllocate(u32 size, u32 alignment) {
    return AlignedMalloc(size, alignment ? alignment : 8, TarvelApiMemoryTag());
}
void PlatformFree(void* p) { AlignedFree(p); }
void PlatformLog(s32 code, const char* text) { tqLogInfo("TarvelApi", "%d - %s", code, text ? text : ""); }

bool Available() { return TarvelApiAvailable(); }
void Configure(const TarvelApiCallbacks* callbacks) { g_tarvelApi->ConfigureGlobal(callbacks); }

// The log-in needs a Steam session ticket; the offline Steam layer has no
// user to issue one.
bool Login() { return SteamUser_GetSteamID() != 0 && false; }
}  // namespace

SteamApi::SteamApi() {
    tqAssertMsg(s_steamApi == nullptr, "s_steamApi == nullptr");
    s_steamApi = this;
    m_started = SteamAPI_Init();
    if (!m_started) {
        tqLogInfo("Steam", "Failed to initialized steam!");
        return;
    }
    tqLogInfo("Steam", "Initialized steam, no user!");
}

void SteamApi::ShowSteamBrowser(const char* address) {
    ISteamFriends* overlay = m_started ? SteamFriends() : nullptr;
    if (!overlay) {
        tqLogInfo("Steam", "Failed ShowSteamBrowser(%s)", address ? address : "");
        return;
    }
    overlay->ActivateGameOverlayToWebPage(address);
    tqLogInfo("Steam", "ShowSteamBrowser(%s)", address ? address : "");
}

SteamApi::~SteamApi() {
    if (m_started) SteamAPI_Shutdown();
    tqAssertMsg(s_steamApi == this, "s_steamApi == this");
    s_steamApi = nullptr;
}

const TarvelApiCallbacks& PlatformCallbacks() {
    static constexpr TarvelApiCallbacks callbacks{&PlatformAllocate, &PlatformFree, &PlatformLog};
    return callbacks;
}

PlatformHooks DefaultPlatformHooks() { return {&Available, &Configure, &Login}; }

int StartPlatform(bool nosteam, const PlatformHooks& hooks, bool& platform) {
    platform = true;
    // Without the library there is nothing to configure or log in to: the
    // run goes on as after Ignore.
    if (!hooks.available()) {
        tqLogInfo("Tarvel", "Platform client unavailable");
        return -1;
    }
    hooks.configure(&PlatformCallbacks());
    if (nosteam) {
        platform = false;
        return -1;
    }
    while (!hooks.login()) {
        switch (os::ShowMessageBox(kLoginFailed, kLoginCaption, os::MessageBoxButtons::AbortRetryIgnore,
                                   os::MessageBoxIcon::Warning)) {
            case os::MessageBoxAnswer::Abort:
                return 1;
            case os::MessageBoxAnswer::Retry:
                continue;
            default:
                return -1;
        }
    }
    return -1;
}

}  // namespace tavik
