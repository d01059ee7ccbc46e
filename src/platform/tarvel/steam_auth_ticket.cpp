/*
 * Requests an auth session ticket from Steam, holds its bytes and tracks the outcome in two flags.
 * The constructor registers the callback before it makes the request, so an answer cannot arrive
 * unheard; the answer then comes through Run and sets m_ready or m_failed. A valid handle alone
 * does not make the ticket ready, so the owner must keep running Steam's callbacks and polling the
 * flags.
 */
#include "platform/tarvel/steam_auth_ticket.h"

#include <cstring>

namespace tavik {

namespace {
constexpr u32 kSteamTicketStartSize = 1024;
}  // namespace

SteamAuthTicket::SteamAuthTicket() {
    SteamAPI_RegisterCallback(this, GetAuthSessionTicketResponse_t::k_iCallback);
    ISteamUser* user = SteamUser();
    if (!user) {
        m_failed = true;
        return;
    }
    m_data.resize(kSteamTicketStartSize, u8(0));
    m_handle = user->GetAuthSessionTicket(m_data.data(), int(m_data.size()), &m_length);
    // A short buffer gets the needed length: one more try at that size.
    if (m_handle == k_HAuthTicketInvalid && m_length > m_data.size()) {
        m_data.resize(m_length, u8(0));
        m_handle = user->GetAuthSessionTicket(m_data.data(), int(m_data.size()), &m_length);
    }
    m_failed = m_handle == k_HAuthTicketInvalid;
    // Never trust a length beyond what we hold.
    if (m_length > m_data.size()) m_failed = true;
}

SteamAuthTicket::~SteamAuthTicket() {
    // An invalid handle means no ticket was issued, so there is nothing to cancel.
    if (m_handle != k_HAuthTicketInvalid)
        if (ISteamUser* user = SteamUser()) user->CancelAuthTicket(m_handle);
    if (!m_data.empty()) memset(m_data.data(), 0, m_data.size());
    if (IsRegistered()) SteamAPI_UnregisterCallback(this);
}

void SteamAuthTicket::Run(void* param) {
    if (param) OnAuthSessionTicketResponse(*static_cast<const GetAuthSessionTicketResponse_t*>(param));
}

void SteamAuthTicket::OnAuthSessionTicketResponse(const GetAuthSessionTicketResponse_t& response) {
    // Answers to other ticket requests in the process come here too; they must leave both flags
    // alone.
    if (response.m_hAuthTicket != m_handle) return;
    if (response.m_eResult == k_EResultOK)
        m_ready = true;
    else
        m_failed = true;
}

}  // namespace tavik
