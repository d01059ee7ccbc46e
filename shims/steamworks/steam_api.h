#pragma once
// Our stand-in for the Steamworks API calls the game makes. There is no
// Steam client here: the API starts offline, as the kit does for a game run
// without one that does not require it, with no logged-on user.
#include <cstdint>

using CSteamID = std::uint64_t;

// True once the API is up; a second call while it is up is counted like the
// kit's own reference.
bool SteamAPI_Init();
void SteamAPI_Shutdown();
bool SteamAPI_IsRunning();
// Runs the callbacks queued since the last call on the calling thread, in
// the order queued; nothing while the API is not up.
void SteamAPI_RunCallbacks();
// The logged-on user's id; 0 offline.
CSteamID SteamUser_GetSteamID();

// The overlay: with no client, a page asked for is only remembered.
class ISteamFriends {
public:
    void ActivateGameOverlayToWebPage(const char* url);
};
// Null while the API is not up.
ISteamFriends* SteamFriends();

namespace steamworks_shim {
// The last page the overlay was asked to show ("" none).
const char* LastOverlayPage();
// Makes the following SteamAPI_Init calls fail (tests of the start-up).
void SetInitFails(bool fails);
// Queues a callback as the client would post one; false when the queue
// (64) is full. Any thread.
bool QueueCallback(void (*callback)(void* user), void* user);
}  // namespace steamworks_shim
