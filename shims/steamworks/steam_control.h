#pragma once
// Test control of the Steamworks stand-in: what the "client" reports, and a
// record of what the game asked of it. Not part of the kit's interface.
#include <cstdint>

namespace steamworks_shim {

// Back to the defaults: init succeeds, no user, the friends interface only,
// tickets answered OK, nothing recorded, no callback queued or registered.
// Leaves the API's reference count alone.
void Reset();

// Makes the following SteamAPI_Init calls fail (tests of the start-up).
void SetInitFails(bool fails);
// The logged-on user; persona may be null (kept as "").
void SetUser(std::uint64_t steamId, const char* persona);
// Which interfaces exist while the API is up.
void SetInterfaces(bool user, bool friends, bool inventory);

enum class TicketAnswer { Ok, Fail, Withheld };
// How the following ticket requests are answered: Ok posts k_EResultOK,
// Fail a failure result, Withheld posts nothing.
void SetTicketAnswer(TicketAnswer answer);
// The ticket's length (default 240); a longer one needs a bigger buffer.
void SetTicketLength(std::uint32_t length);
// Makes GetAuthSessionTicket return 0 outright.
void SetTicketRefused(bool refused);

// Records.
const char* LastOverlayPage();        // "" none
int TicketRequests();                 // GetAuthSessionTicket calls
int CancelledTickets();               // CancelAuthTicket calls
std::uint32_t LastCancelledTicket();  // its handle
int PromoItemRequests();
std::int32_t LastPromoItem();
int ShutdownCalls();
int RegisteredCallbacks();

// Called at the start of every SteamAPI_RunCallbacks (null: none); tests
// move their clock with it.
void SetRunCallbacksHook(void (*hook)());

// Queues a callback as the client would post one; false when the queue
// (64) is full. Any thread.
bool QueueCallback(void (*callback)(void* user), void* user);

}  // namespace steamworks_shim
