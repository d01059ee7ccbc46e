#include "tarvel-api/api/tarvel_api_embed.h"

#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/api/embed_documents.h"
#include "tarvel-api/api/embed_login.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/web/signed_request.h"
#include "tavik/core/assert.h"
#include "tavik/web/curl_api.h"

namespace tavik {

TarvelApiEmbed::TarvelApiEmbed(u32 flags, u64 steamAppId, u32 ticketLength, const void* ticket,
                               const TarvelApiCallbacks* config, Account::TurnEnd turnEnd)
    : TarvelApiImpl(flags, config), m_account(turnEnd), m_steamAppId(steamAppId) {
    SetState(kState);
    const auto* bytes = static_cast<const u8*>(ticket);
    // A null ticket counts as none, whatever its length says.
    if (!tqVerifyMsg(bytes && ticketLength >= 1 && ticketLength <= kMaxTicketBytes, "false")) return;
    m_ticket.reserve(ticketLength);
    for (u32 i = 0; i < ticketLength; ++i) m_ticket.push_back(bytes[i]);
    KickLogin();
}

TarvelApiEmbed::~TarvelApiEmbed() {
    // A login in flight ends at once; the account's workers still run, so a
    // queued login job gets its turn and releases the lock unrun.
    m_account.Cancel();
    m_loginLock.Lock(true);
    m_loginLock.Unlock();
}

bool TarvelApiEmbed::HasKeys() {
    FutexLock lock(m_account.KeysLock());
    return !m_account.Keys().empty();
}

bool TarvelApiEmbed::KickLogin() {
    if (HasKeys()) return true;
    if (!m_loginLock.TryLock()) return false;
    // Read under the lock the last login job wrote it under.
    if (!m_loginRetry.Due(m_account.Now()) || !m_account.TryQueue(AccountLane::Session, &RunLoginJob, this))
        m_loginLock.Unlock();
    return false;
}

void TarvelApiEmbed::RunLoginJob(void* data, internal::ThreadId*) {
    auto& self = *static_cast<TarvelApiEmbed*>(data);
    ScopeUnlock<Futex> release(self.m_loginLock);
    if (!self.m_account.MayRun()) return;
    // Failed until the reply gives a key.
    self.m_loginRetry.Failed(self.m_account.Now());
    const rde::string nonce = LoginNonce();
    const rde::string body = LoginRequestBody(self.m_steamAppId, self.m_ticket, nonce.c_str());
    CurlHandle handle(false, kLoginTimeoutMs, kLoginTimeoutMs);
    handle.SetReplyLimit(kLoginReplyMaxBytes);
    // Wiped whenever it grows and at its end, as libcurl's blocks are: no
    // copy of the secrets outlives the locked buffers they go to.
    ReallocBuffer reply;
    reply.SetWiping();
    if (!reply.SetCapacity(kLoginReplyCapacity)) return;
    const TarvelSettings& settings = GetTarvelSettings();
    const rde::string url = settings.WebApiUrl(kSteamAuthCall);
    const ByteView key(reinterpret_cast<const u8*>(settings.HmacKey().c_str()), settings.HmacKey().length());
    const bool sent = PostSigned(handle, reply, url.c_str(), body.c_str(), u32(body.length()), key);
    // Read in place.
    if (sent && reply.m_data && reply.m_size < reply.m_capacity) {
        reply.m_data[reply.m_size] = 0;
        Account::LoginResult login;
        rde::string applicationId;
        if (ReadLoginReply(reinterpret_cast<char*>(reply.m_data), login, applicationId)) {
            {
                FutexLock lock(self.m_account.KeysLock());
                self.ApplicationId() = applicationId;
            }
            self.m_account.SetLoginKey(login);
            self.m_loginRetry.Succeeded();
        }
    }
}

rde::string TarvelApiEmbed::CurrentApplicationId() {
    FutexLock lock(m_account.KeysLock());
    return ApplicationId();
}

s32 TarvelApiEmbed::IsLoggedIn() {
    FutexLock lock(m_account.KeysLock());
    bool opening = false;
    for (Account::Key* key : m_account.Keys()) {
        if (key->kind == Account::kLoginKey || !key->privateSession.id.empty()) return 1;
        if (m_account.StartPrivateSession(*key)) opening = true;
    }
    return opening ? 0 : -1;
}

s32 TarvelApiEmbed::Poll() {
    m_account.RunDeferredCalls();
    return TarvelApiImpl::Poll();
}

namespace {

void Flag(bool* failed) {
    if (failed) *failed = true;
}

}  // namespace

bool TarvelApiEmbed::FetchInventory(bool refresh, bool* failed) {
    if (!HasKeys()) {
        Flag(failed);
        KickLogin();
        return false;
    }
    if (GetInventory().updateTime != 0 && !refresh) return true;
    rde::string output;
    u8 pending = 0;
    const char* text = m_account.FetchInventory(output, refresh, &pending);
    if (pending) Flag(failed);
    if (!text) return false;
    // Built aside: a refused document leaves the cache as it was.
    Inventory record;
    const DocumentRead read = ReadInventoryDocument(text, output.length(), record);
    if (read != DocumentRead::Ok) {
        tqAssertMsg(read != DocumentRead::Bad, "!err");
        Flag(failed);
        return false;
    }
    GetInventory() = record;
    return true;
}

bool TarvelApiEmbed::FetchInventoryMetadata(bool* failed) {
    if (!HasKeys()) {
        KickLogin();
        return false;
    }
    rde::string output;
    const char* text = m_account.FetchInventoryMetadata(output);
    if (!text) return false;
    InventoryMeta record;
    record.fetchTime = m_account.Now();
    bool skipped = false;
    const DocumentRead read = ReadMetadataDocument(text, output.length(), record, skipped);
    if (read != DocumentRead::Ok) {
        tqAssertMsg(read != DocumentRead::Bad, "!err");
        Flag(failed);
        return false;
    }
    if (skipped) Flag(failed);
    GetInventoryMeta() = record;
    return true;
}

bool TarvelApiEmbed::SetItemRam(const TarvelApiTextPair* items, s32 count, const char*) {
    if (!HasKeys()) {
        KickLogin();
        return false;
    }
    // A negative count or a null array with a count would read past the
    // caller's memory.
    if (!tqVerifyMsg(count >= 0 && (items || count == 0), "items && count >= 0")) return false;
    for (s32 i = 0; i < count; ++i) m_account.SetItemRam(items[i].first, items[i].second);
    return true;
}

// Board locks are released before the account is called: its completion
// takes the lock on a worker.
TarvelApiLeaderboard TarvelApiEmbed::FindLeaderboard(const char* name) {
    Leaderboard& board = BoardRecord(name);
    const u32 now = m_account.Now();
    rde::string lookup;
    {
        FutexLock lock(board.lock);
        if (board.name.empty() && name) board.name = name;
        // One lookup of a board at a time, one a second at most, and after
        // an unanswered or "not found" one only once its back-off has passed:
        // a game asking every frame never storms a failing service.
        if (!board.id.empty() || board.lookupPending || board.lastRequestTime + 1 > now || !board.lookupRetry.Due(now))
            return &board;
        board.lookupPending = true;
        lookup = board.name;
    }
    Account& account = m_account;
    const bool asked =
        m_account.FindLeaderboard(CurrentApplicationId().c_str(), lookup.c_str(), [&board, &account](const char* id) {
            const u32 answered = account.Now();
            FutexLock lock(board.lock);
            board.lookupPending = false;
            if (id && *id) {
                board.id = id;
                board.lookupRetry.Succeeded();
                return;
            }
            if (!id) ++board.failures;
            board.lookupRetry.Failed(answered);
        });
    // A lookup the account did not take (too many under way, its endpoint
    // backing off) is asked again by a later call.
    FutexLock lock(board.lock);
    if (asked)
        board.lastRequestTime = now;
    else
        board.lookupPending = false;
    return &board;
}

s32 TarvelApiEmbed::BoardUsable(TarvelApiLeaderboard handle, rde::string& id) {
    if (!handle) return -1;
    auto& board = *static_cast<Leaderboard*>(handle);
    rde::string name;
    {
        FutexLock lock(board.lock);
        if (board.failures > kBoardFailureLimit) return -1;
        id = board.id;
        name = board.name;
    }
    if (!id.empty()) return 1;
    FindLeaderboard(name.c_str());
    return 0;
}

s32 TarvelApiEmbed::GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end,
                                       TarvelApiLeaderboardCallback callback, void* user) {
    rde::string id;
    const s32 usable = BoardUsable(board, id);
    if (usable != 1) return usable;
    m_account.GetLeaderboardEntries(id.c_str(), begin, end,
                                    [this, board, callback, user](ReallocBuffer& reply, u32, u32) {
                                        ParseLeaderboardReply(*this, board, reply.Text(), reply.Size(), callback, user);
                                    });
    return 1;
}

s32 TarvelApiEmbed::UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                                          const TarvelApiTextPair* tags, s32 tagCount) {
    rde::string id;
    const s32 usable = BoardUsable(board, id);
    if (usable != 1) return usable;
    if (!scores || scoreCount < 0) return -1;
    // Its outcome is not reported: 1 says only that the account took it.
    m_account.SetLeaderboardEntry(
        id.c_str(), kAutoAuthText, scores, scoreCount, tags, tagCount, [](ReallocBuffer&) {}, 0);
    return 1;
}

}  // namespace tavik
