/*
 * Brings up the platform client: checks that its library is there, installs the callbacks, then
 * logs in, with a message box deciding what follows a failed attempt. StartPlatform reaches the
 * client through the function pointers in PlatformHooks, which DefaultPlatformHooks binds to the
 * real API. The callbacks go in before the first log-in.
 */
#include "online/platform_startup.h"

#include "core/os/os.h"
#include "tavik/core/log.h"
#include "tavik/platform/tarvel.h"

namespace tavik {

namespace {
constexpr const char* kLoginFailed =
    "Failed to connect to Tarvel. Inventory and Leaderboards service will be unavailable.";
constexpr const char* kLoginCaption = "Network error";

bool Available() { return TarvelApiAvailable(); }
void Configure(const TarvelApiCallbacks* callbacks) { g_tarvelApi->ConfigureGlobal(callbacks); }

// A null client counts as a failed log-in, so it leads to the message box too.
bool Login() { return s_TarvelApi && s_TarvelApi->Initialize(); }
}  // namespace

const TarvelApiCallbacks& PlatformCallbacks() {
    static constexpr TarvelApiCallbacks callbacks{&TarvelAllocCallback, &TarvelFreeCallback, &TarvelLogCallback};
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
    // Done ahead of the nosteam test, so the callbacks are installed even when the log-in is
    // skipped.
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
                // Continues the while loop, not the switch, so login runs again.
                continue;
            default:
                return -1;
        }
    }
    return -1;
}

}  // namespace tavik
