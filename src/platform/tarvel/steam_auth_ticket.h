#pragma once
// The Steam auth ticket the platform login presents. Registered for Steam's
// answer (callback 163) while it lives; the bytes are a secret and are never
// logged, and are wiped when the ticket goes.
#include "steamworks/steam_api.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

class SteamAuthTicket final : public CCallbackBase {
public:
    // Registers for the answer and asks Steam for the ticket.
    SteamAuthTicket();
    // Cancels the ticket with Steam and unregisters.
    ~SteamAuthTicket();

    void Run(void* param) override;
    // Steam's answer; only the answer for our own handle counts.
    void OnAuthSessionTicketResponse(const GetAuthSessionTicketResponse_t& response);

    rde::vector<u8> m_data;
    u32 m_handle = k_HAuthTicketInvalid;
    u32 m_length = 0;
    bool m_failed = false;
    bool m_ready = false;
};

}  // namespace tavik
