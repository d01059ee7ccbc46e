#pragma once
// Embed mode: the library logs in to the web API itself with the game's
// Steam ticket. This is its least form: it keeps the ticket and answers as a
// client that has not logged in yet; the account and its jobs come later.
#include "tarvel-api/api/tarvel_api_impl.h"

namespace tavik {

class TarvelApiEmbed : public TarvelApiImpl {
public:
    static constexpr s32 kState = 4;
    // Embed mode counts board failures; from this many on a board is failed.
    static constexpr u32 kBoardFailureLimit = 4;

    TarvelApiEmbed(u32 flags, u64 steamAppId, u32 ticketLength, const void* ticket, const TarvelApiCallbacks* config);

    bool Initialize() override;
    bool IsReady() override;
    s32 Authorize() override { return 1; }
    s32 IsLoggedIn() override;
    bool FetchInventory(bool refresh, bool* failed) override;
    bool FetchInventoryMetadata(bool* failed) override;
    bool SetItemRam(const TarvelApiTextPair* items, s32 count, const char* symbol) override;
    const char* GetKnownUser() override { return m_displayName.c_str(); }
    TarvelApiLeaderboard FindLeaderboard(const char* name) override;
    s32 GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end, TarvelApiLeaderboardCallback callback,
                           void* user) override;
    s32 UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                              const TarvelApiTextPair* tags, s32 tagCount) override;

    u64 SteamAppId() const { return m_steamAppId; }
    const rde::vector<u8>& Ticket() const { return m_ticket; }

private:
    // -1 refused, 0 its id has not arrived, 1 usable.
    s32 BoardUsable(TarvelApiLeaderboard board);

    u64 m_steamAppId;
    rde::vector<u8> m_ticket;
    rde::string m_displayName;
};

}  // namespace tavik
