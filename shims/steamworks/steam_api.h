#pragma once
// Our stand-in for the Steamworks API calls the game makes. There is no
// Steam client here: the API keeps the local state a client would report
// (the user, the interfaces, auth tickets, queued callbacks), set through
// steam_control.h. By default the API starts with no logged-on user and the
// friends interface only, as the kit does offline; a whole-program run may
// name a logged-on user in the environment as TAVIK_STEAM_USER="<id> <name>",
// which also makes the user interface exist.
#include <cstdint>

using CSteamID = std::uint64_t;
using HAuthTicket = std::uint32_t;
using SteamItemDef_t = std::int32_t;
using SteamInventoryResult_t = std::int32_t;

constexpr HAuthTicket k_HAuthTicketInvalid = 0;

enum EResult : std::int32_t {
    k_EResultOK = 1,
    k_EResultFail = 2,
    k_EResultNoConnection = 3,
};

// Posted once a ticket asked for with GetAuthSessionTicket is ready (or not).
struct GetAuthSessionTicketResponse_t {
    enum { k_iCallback = 163 };
    HAuthTicket m_hAuthTicket;
    EResult m_eResult;
};

// A registered callback: Run gets the posted record of its id.
class CCallbackBase {
public:
    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
    virtual void Run(void* param) = 0;
    int GetICallback() const { return m_iCallback; }
    bool IsRegistered() const { return m_registered; }

protected:
    ~CCallbackBase() = default;

private:
    friend void SteamAPI_RegisterCallback(CCallbackBase*, int);
    friend void SteamAPI_UnregisterCallback(CCallbackBase*);
    int m_iCallback = 0;
    bool m_registered = false;
};

// True once the API is up; a second call while it is up is counted like the
// kit's own reference.
bool SteamAPI_Init();
void SteamAPI_Shutdown();
bool SteamAPI_IsRunning();
// Runs the callbacks posted since the last call on the calling thread, in
// the order posted; nothing while the API is not up.
void SteamAPI_RunCallbacks();
// Registered callbacks run only inside SteamAPI_RunCallbacks. Registering a
// registered callback again, or unregistering one that is not, does nothing.
void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);

class ISteamUser {
public:
    CSteamID GetSteamID();
    // Writes the ticket into buffer and returns its handle (from 1); 0 when
    // refused, and 0 with the needed length in *length when buffer is short.
    // The answer comes later as GetAuthSessionTicketResponse_t.
    HAuthTicket GetAuthSessionTicket(void* buffer, int bufferSize, std::uint32_t* length);
    void CancelAuthTicket(HAuthTicket ticket);
};

class ISteamFriends {
public:
    // The user's display name; "" with no user. Valid until the next change.
    const char* GetPersonaName();
    // The overlay: with no client, a page asked for is only remembered.
    void ActivateGameOverlayToWebPage(const char* url);
};

class ISteamInventory {
public:
    // Asks for the promotional item; the request is recorded, no result is
    // written (result may be null).
    bool AddPromoItem(SteamInventoryResult_t* result, SteamItemDef_t itemDef);
};

// Each null while the API is not up or the interface is switched off.
ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamInventory* SteamInventory();

// The logged-on user's id; 0 offline or with no user interface.
CSteamID SteamUser_GetSteamID();

#include "steamworks/steam_control.h"
