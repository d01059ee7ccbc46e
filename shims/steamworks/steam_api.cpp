#include "steamworks/steam_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <mutex>

namespace {

struct SteamShimState {
    bool initFails = false;
    std::uint64_t userId = 0;
    char persona[128] = {};
    bool hasUser = false;
    bool hasFriends = true;
    bool hasInventory = false;
    steamworks_shim::TicketAnswer answer = steamworks_shim::TicketAnswer::Ok;
    std::uint32_t ticketLength = 240;
    bool ticketRefused = false;
    HAuthTicket nextTicket = 1;
    int ticketRequests = 0;
    int cancelled = 0;
    HAuthTicket lastCancelled = 0;
    int promoRequests = 0;
    std::int32_t lastPromo = 0;
    int shutdownCalls = 0;
    char overlayPage[1024] = {};
};

// One queued entry: a plain function, or a record posted for the callbacks
// registered under its id.
struct SteamQueuedCallback {
    void (*callback)(void*);
    void* user;
    int id;
    GetAuthSessionTicketResponse_t ticket;
};

constexpr int kSteamCallbackRoom = 64;
constexpr int kSteamRegisteredRoom = 32;

std::atomic<int> s_references{0};
std::atomic<void (*)()> s_runHook{nullptr};
std::mutex s_steamShimLock;
SteamShimState s_shim;
SteamQueuedCallback s_queued[kSteamCallbackRoom];
int s_numQueued = 0;
CCallbackBase* s_registered[kSteamRegisteredRoom];
int s_numRegistered = 0;

ISteamUser s_user;
ISteamFriends s_friends;
ISteamInventory s_inventory;

bool SteamShimQueue(const SteamQueuedCallback& entry) {
    if (s_numQueued == kSteamCallbackRoom) return false;
    s_queued[s_numQueued++] = entry;
    return true;
}

bool SteamShimStillRegistered(CCallbackBase* callback) {
    for (int i = 0; i < s_numRegistered; ++i)
        if (s_registered[i] == callback) return true;
    return false;
}

}  // namespace

namespace {
// A whole-program run names its logged-on user in TAVIK_STEAM_USER as
// "<64-bit id> <display name>"; tests set theirs through steam_control.h.
void SteamShimUserFromEnvironment() {
    const char* text = getenv("TAVIK_STEAM_USER");
    if (!text || !text[0] || s_shim.hasUser) return;
    char* end = nullptr;
    const unsigned long long id = strtoull(text, &end, 10);
    if (end == text || id == 0) return;
    while (*end == ' ') ++end;
    s_shim.userId = id;
    snprintf(s_shim.persona, sizeof s_shim.persona, "%s", end);
    s_shim.hasUser = true;
}
}  // namespace

bool SteamAPI_Init() {
    {
        std::lock_guard<std::mutex> lock(s_steamShimLock);
        if (s_shim.initFails) return false;
        SteamShimUserFromEnvironment();
    }
    ++s_references;
    return true;
}

void SteamAPI_Shutdown() {
    {
        std::lock_guard<std::mutex> lock(s_steamShimLock);
        ++s_shim.shutdownCalls;
    }
    int n = s_references.load();
    while (n > 0 && !s_references.compare_exchange_weak(n, n - 1)) {
    }
}

bool SteamAPI_IsRunning() { return s_references.load() > 0; }

void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId) {
    if (!callback) return;
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    if (callback->m_registered || s_numRegistered == kSteamRegisteredRoom) return;
    callback->m_iCallback = callbackId;
    callback->m_registered = true;
    s_registered[s_numRegistered++] = callback;
}

void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
    if (!callback) return;
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    for (int i = 0; i < s_numRegistered; ++i) {
        if (s_registered[i] != callback) continue;
        s_registered[i] = s_registered[--s_numRegistered];
        callback->m_registered = false;
        return;
    }
}

void SteamAPI_RunCallbacks() {
    if (void (*hook)() = s_runHook.load()) hook();
    if (!SteamAPI_IsRunning()) return;
    SteamQueuedCallback batch[kSteamCallbackRoom];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(s_steamShimLock);
        count = s_numQueued;
        for (int i = 0; i < count; ++i) batch[i] = s_queued[i];
        s_numQueued = 0;
    }
    // Outside the lock: a callback may queue the next one or unregister.
    for (int i = 0; i < count; ++i) {
        if (batch[i].callback) {
            batch[i].callback(batch[i].user);
            continue;
        }
        for (int slot = 0;; ++slot) {
            CCallbackBase* target = nullptr;
            {
                std::lock_guard<std::mutex> lock(s_steamShimLock);
                // Re-read each time: an earlier run may have unregistered one.
                int seen = 0;
                for (int r = 0; r < s_numRegistered; ++r) {
                    if (s_registered[r]->GetICallback() != batch[i].id) continue;
                    if (seen++ == slot) {
                        target = s_registered[r];
                        break;
                    }
                }
                if (target && !SteamShimStillRegistered(target)) target = nullptr;
            }
            if (!target) break;
            target->Run(&batch[i].ticket);
        }
    }
}

CSteamID ISteamUser::GetSteamID() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return s_shim.userId;
}

HAuthTicket ISteamUser::GetAuthSessionTicket(void* buffer, int bufferSize, std::uint32_t* length) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    ++s_shim.ticketRequests;
    if (length) *length = 0;
    if (s_shim.ticketRefused || !buffer || bufferSize < 0) return k_HAuthTicketInvalid;
    if (std::uint32_t(bufferSize) < s_shim.ticketLength) {
        if (length) *length = s_shim.ticketLength;
        return k_HAuthTicketInvalid;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::uint32_t i = 0; i < s_shim.ticketLength; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    if (length) *length = s_shim.ticketLength;
    const HAuthTicket handle = s_shim.nextTicket++;
    if (s_shim.answer != steamworks_shim::TicketAnswer::Withheld) {
        SteamQueuedCallback entry{};
        entry.id = GetAuthSessionTicketResponse_t::k_iCallback;
        entry.ticket.m_hAuthTicket = handle;
        entry.ticket.m_eResult = s_shim.answer == steamworks_shim::TicketAnswer::Ok ? k_EResultOK : k_EResultFail;
        SteamShimQueue(entry);
    }
    return handle;
}

void ISteamUser::CancelAuthTicket(HAuthTicket ticket) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    ++s_shim.cancelled;
    s_shim.lastCancelled = ticket;
}

const char* ISteamFriends::GetPersonaName() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return s_shim.persona;
}

void ISteamFriends::ActivateGameOverlayToWebPage(const char* url) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    snprintf(s_shim.overlayPage, sizeof s_shim.overlayPage, "%s", url ? url : "");
}

bool ISteamInventory::AddPromoItem(SteamInventoryResult_t* result, SteamItemDef_t itemDef) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    ++s_shim.promoRequests;
    s_shim.lastPromo = itemDef;
    if (result) *result = -1;  // no result handle: nothing to wait for offline
    return true;
}

ISteamUser* SteamUser() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return SteamAPI_IsRunning() && s_shim.hasUser ? &s_user : nullptr;
}

ISteamFriends* SteamFriends() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return SteamAPI_IsRunning() && s_shim.hasFriends ? &s_friends : nullptr;
}

ISteamInventory* SteamInventory() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return SteamAPI_IsRunning() && s_shim.hasInventory ? &s_inventory : nullptr;
}

CSteamID SteamUser_GetSteamID() {
    ISteamUser* user = SteamUser();
    return user ? user->GetSteamID() : 0;
}

namespace steamworks_shim {

void Reset() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim = SteamShimState{};
    s_numQueued = 0;
    // Registrations are dropped without touching their objects, which a
    // test may already have destroyed.
    s_numRegistered = 0;
    s_runHook = nullptr;
}

void SetInitFails(bool fails) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim.initFails = fails;
}

void SetUser(std::uint64_t steamId, const char* persona) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim.userId = steamId;
    snprintf(s_shim.persona, sizeof s_shim.persona, "%s", persona ? persona : "");
}

void SetInterfaces(bool user, bool friends, bool inventory) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim.hasUser = user;
    s_shim.hasFriends = friends;
    s_shim.hasInventory = inventory;
}

void SetTicketAnswer(TicketAnswer answer) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim.answer = answer;
}

void SetTicketLength(std::uint32_t length) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim.ticketLength = length;
}

void SetTicketRefused(bool refused) {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    s_shim.ticketRefused = refused;
}

#define tqSTEAM_SHIM_READ(type, name, field)                   \
    type name() {                                              \
        std::lock_guard<std::mutex> lock(s_steamShimLock);     \
        return s_shim.field;                                   \
    }
tqSTEAM_SHIM_READ(int, TicketRequests, ticketRequests)
tqSTEAM_SHIM_READ(int, CancelledTickets, cancelled)
tqSTEAM_SHIM_READ(std::uint32_t, LastCancelledTicket, lastCancelled)
tqSTEAM_SHIM_READ(int, PromoItemRequests, promoRequests)
tqSTEAM_SHIM_READ(std::int32_t, LastPromoItem, lastPromo)
tqSTEAM_SHIM_READ(int, ShutdownCalls, shutdownCalls)
#undef tqSTEAM_SHIM_READ

const char* LastOverlayPage() { return s_shim.overlayPage; }

int RegisteredCallbacks() {
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return s_numRegistered;
}

void SetRunCallbacksHook(void (*hook)()) { s_runHook = hook; }

bool QueueCallback(void (*callback)(void* user), void* user) {
    if (!callback) return false;
    std::lock_guard<std::mutex> lock(s_steamShimLock);
    return SteamShimQueue({callback, user, 0, {}});
}

}  // namespace steamworks_shim
