#include "steamworks/steam_api.h"
#include <cstdio>

#include <atomic>
#include <mutex>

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

namespace {
struct SteamQueuedCallback {
    void (*callback)(void*);
    void* user;
};
constexpr int kSteamCallbackRoom = 64;
std::mutex s_callbackLock;
SteamQueuedCallback s_callbacks[kSteamCallbackRoom];
int s_numCallbacks = 0;
}  // namespace

bool steamworks_shim::QueueCallback(void (*callback)(void* user), void* user) {
    if (!callback) return false;
    std::lock_guard<std::mutex> lock(s_callbackLock);
    if (s_numCallbacks == kSteamCallbackRoom) return false;
    s_callbacks[s_numCallbacks++] = {callback, user};
    return true;
}

void SteamAPI_RunCallbacks() {
    if (!SteamAPI_IsRunning()) return;
    SteamQueuedCallback batch[kSteamCallbackRoom];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(s_callbackLock);
        count = s_numCallbacks;
        for (int i = 0; i < count; ++i) batch[i] = s_callbacks[i];
        s_numCallbacks = 0;
    }
    // Outside the lock: a callback may queue the next one.
    for (int i = 0; i < count; ++i) batch[i].callback(batch[i].user);
}
