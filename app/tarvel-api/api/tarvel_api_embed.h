#pragma once
// Embed mode: the library logs in to the web API itself with the game's
// Steam ticket, and its account serves the inventory and the leaderboards.
//
// Threads: the game's thread makes every call and runs the callbacks in
// Poll; the login job and the account's jobs run on the account's "jobs"
// workers. The login lock is held while a login job is queued or running;
// a failed login starts again only after its back-off step;
// the application id is written and read under the account's keys lock.
#include "tarvel-api/account/account.h"
#include "tarvel-api/api/tarvel_api_impl.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

class TarvelApiEmbed : public TarvelApiImpl {
public:
    static constexpr s32 kState = 4;
    static constexpr u32 kMaxTicketBytes = 0xFFFFF;
    // A board with more "not found" answers than this is failed.
    static constexpr u32 kBoardFailureLimit = 3;

    // A ticket of 1 to kMaxTicketBytes bytes is kept and its login started;
    // any other is refused. turnEnd: the account's, for tests.
    TarvelApiEmbed(u32 flags, u64 steamAppId, u32 ticketLength, const void* ticket, const TarvelApiCallbacks* config,
                   Account::TurnEnd turnEnd = nullptr);
    // Waits for a login job still queued or running.
    ~TarvelApiEmbed() override;

    bool Initialize() override { return !m_ticket.empty(); }
    // True once the account has a key; until then starts a login when none
    // is under way.
    bool IsReady() override { return KickLogin(); }
    s32 Authorize() override { return 1; }
    s32 IsLoggedIn() override;
    s32 Poll() override;
    bool FetchInventory(bool refresh, bool* failed) override;
    bool FetchInventoryMetadata(bool* failed) override;
    bool SetItemRam(const TarvelApiTextPair* items, s32 count, const char* symbol) override;
    const char* GetKnownUser() override { return m_account.GetName(); }
    TarvelApiLeaderboard FindLeaderboard(const char* name) override;
    s32 GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end, TarvelApiLeaderboardCallback callback,
                           void* user) override;
    s32 UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                              const TarvelApiTextPair* tags, s32 tagCount) override;

    u64 SteamAppId() const { return m_steamAppId; }
    const rde::vector<u8>& Ticket() const { return m_ticket; }
    Account& GetAccount() { return m_account; }
    // The application id the login named, under the keys lock.
    rde::string CurrentApplicationId();
    bool LoginRunning() const { return m_loginLock.dbg_IsLocked(); }

private:
    static void RunLoginJob(void* self, internal::ThreadId* thread);
    bool KickLogin();
    bool HasKeys();
    // -1 failed or no board, 0 its id has not arrived (a lookup is due), 1
    // usable with its id copied out.
    s32 BoardUsable(TarvelApiLeaderboard board, rde::string& id);

    LocalScope<1024> m_localArena{"local"};
    Account m_account;
    rde::vector<u8> m_ticket;
    u64 m_steamAppId;
    Futex m_loginLock;
    RetryBackoff m_loginRetry;  // under the login lock
};

}  // namespace tavik
