#include "tarvel-api/api/tarvel_api_embed.h"

namespace tavik {

TarvelApiEmbed::TarvelApiEmbed(u32 flags, u64 steamAppId, u32 ticketLength, const void* ticket,
                               const TarvelApiCallbacks* config)
    : TarvelApiImpl(flags, config), m_steamAppId(steamAppId) {
    SetState(kState);
    const auto* bytes = static_cast<const u8*>(ticket);
    if (!bytes) return;
    m_ticket.reserve(ticketLength);
    for (u32 i = 0; i < ticketLength; ++i) m_ticket.push_back(bytes[i]);
}

bool TarvelApiEmbed::Initialize() { return !m_ticket.empty(); }

// No account holds a login key yet.
bool TarvelApiEmbed::IsReady() { return false; }
s32 TarvelApiEmbed::IsLoggedIn() { return -1; }

// Still loading: false without the failed flag, so callers ask again.
bool TarvelApiEmbed::FetchInventory(bool, bool*) { return false; }
bool TarvelApiEmbed::FetchInventoryMetadata(bool*) { return false; }
bool TarvelApiEmbed::SetItemRam(const TarvelApiTextPair*, s32, const char*) { return false; }

TarvelApiLeaderboard TarvelApiEmbed::FindLeaderboard(const char* name) {
    if (!name) return nullptr;
    return &BoardRecord(name);
}

s32 TarvelApiEmbed::BoardUsable(TarvelApiLeaderboard board) {
    if (!board) return -1;
    auto& record = *static_cast<Leaderboard*>(board);
    FutexLock lock(record.lock);
    if (record.failures >= kBoardFailureLimit) return -1;
    return record.id.empty() ? 0 : 1;
}

s32 TarvelApiEmbed::GetLeaderboardData(TarvelApiLeaderboard board, s32, s32, TarvelApiLeaderboardCallback, void*) {
    const s32 usable = BoardUsable(board);
    // Requests go out once the account can send them; until then none is sent.
    return usable < 0 ? -1 : 0;
}

s32 TarvelApiEmbed::UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                                          const TarvelApiTextPair*, s32) {
    if (!scores || scoreCount < 0) return -1;
    const s32 usable = BoardUsable(board);
    return usable < 0 ? -1 : 0;
}

}  // namespace tavik
