#include "steamworks/steam_api.h"
#include <cstdio>

#include <atomic>

namespace {
std::atomic<int> s_references{0};
std::atomic<bool> s_initFails{false};
}  // namespace

bool SteamAPI_Init() {
    if (s_initFails.load()) return false;
    ++s_references;
    return true;
}

void SteamAPI_Shutdown() {
    int n = s_references.load();
    while (n > 0 && !s_references.compare_exchange_weak(n, n - 1)) {
    }
}

bool SteamAPI_IsRunning() { return s_references.load() > 0; }

CSteamID SteamUser_GetSteamID() { return 0; }

namespace steamworks_shim {
void SetInitFails(bool fails) { s_initFails = fails; }
}  // namespace steamworks_shim

namespace {
char s_overlayPage[1024];
ISteamFriends s_friends;
}  // namespace

void ISteamFriends::ActivateGameOverlayToWebPage(const char* url) {
    snprintf(s_overlayPage, sizeof s_overlayPage, "%s", url ? url : "");
}

ISteamFriends* SteamFriends() { return SteamAPI_IsRunning() ? &s_friends : nullptr; }

const char* steamworks_shim::LastOverlayPage() { return s_overlayPage; }
