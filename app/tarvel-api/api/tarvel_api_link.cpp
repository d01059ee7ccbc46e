/*
 * Drives two pipes to a desktop client and turns API calls into boot commands or JSON requests.
 * Initialize comes first: it reads the paths and the digest, checks them and connects the UI pipe
 * the later calls write to. Inventory calls block in Request until their reply is parsed, while
 * login, board lookup and board data go through Send, which parks a handler in m_pending under the
 * message id. Poll drains the UI pipe into those handlers and then runs the queued callbacks, so
 * without Poll these answers do not arrive.
 */
#include "tarvel-api/api/tarvel_api_link.h"

#include <sodium.h>

#include <cstring>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "core/os/os_pipe.h"
#include "core/os/os_sysinfo.h"
#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/link/link_requests.h"
#include "tarvel-api/tarvel_texts.h"

namespace tavik {

namespace {

constexpr u32 kHashBlockBytes = 1024;
constexpr u32 kImagePathMax = 4096;
constexpr u32 kLoggedInThrottle = 1;    // clock seconds between logged-in checks
constexpr u32 kLookupThrottle = 3;      // and between one board's lookups

// Whole seconds since 1970 (UTC); only their differences are compared.
u32 ClockSeconds() { return u32(u64(os::GetUnixTimeMs() / 1000)); }

// The sum is taken in 64 bits, so a time near the u32 limit cannot wrap to a small one and pass
// early. The end counts: since 100 with 3 seconds fails at 102 and passes at 103. A since of 0,
// never asked, passes at once.
bool Elapsed(u32 since, u32 seconds) { return u64(ClockSeconds()) >= u64(since) + seconds; }

// The unkeyed 32-byte BLAKE2b of the whole file, read in blocks.
bool HashFile(const char* path, u8 (&digest)[kBootSignatureBytes]) {
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) return false;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kBootSignatureBytes);
    u8 block[kHashBlockBytes];
    bool read = true;
    for (u64 offset = 0;;) {
        const s64 n = os::ReadFileAt(file, block, sizeof block, offset, &error);
        // A read error ends the loop just as the end of the file does; the flag tells them apart,
        // so a digest of part of a file comes with false. With full reads, 2500 bytes arrive as
        // 1024, 1024 and 452, then 0 ends the loop.
        if (n < 0) read = false;
        if (n <= 0) break;
        crypto_generichash_update(&state, block, u64(n));
        offset += u64(n);
    }
    os::CloseFile(file);
    crypto_generichash_final(&state, digest, kBootSignatureBytes);
    return read;
}

NamedPipeClientPosix* NewPipe(Scope& scope, const char* name) {
    // The cast is unchecked and holds only while New makes this type.
    return static_cast<NamedPipeClientPosix*>(NamedPipeClient::New(scope, name));
}

}  // namespace

// m_local must stay declared above the two pipe pointers: their initialisers already build in it.
TarvelApiLink::TarvelApiLink(u32 flags, const char* applicationId, const TarvelApiCallbacks* config,
                             const LinkTimings& timings)
    : TarvelApiImpl(flags, config),
      m_bootPipe(NewPipe(m_local, kBootPipeName)),
      m_uiPipe(NewPipe(m_local, kUiPipeName)),
      m_timings(timings) {
    if (applicationId) ApplicationId() = applicationId;
}

// The result is false in every case, so a check can log and leave in one return statement. Without
// a config or a log callback the text is dropped.
bool TarvelApiLink::Fail(const char* text) const {
    if (Config() && Config()->log) Config()->log(0, text);
    return false;
}

bool TarvelApiLink::SendBoot(u32 command, ArrayView<const u8>* reply) {
    const BootRequest request = MakeBootRequest(BootCommand(command));
    return SendMessageSync(*m_bootPipe, request.bytes, sizeof request.bytes, reply, m_timings);
}

// Returns no result; the caller looks at IsOpen afterwards. The pause precedes each attempt but
// the first, so 3 attempts sleep at most twice.
void TarvelApiLink::ConnectUiPipe() {
    for (u32 attempt = 0; attempt < m_timings.uiAttempts; ++attempt) {
        if (attempt) os::SleepMs(m_timings.uiPauseMs);
        if (m_uiPipe->m_pipe.IsOpen()) {
            if (os::CheckPipe(m_uiPipe->m_pipe) == 0) {
                m_uiPipe->UpdateServerProcessId();
                return;
            }
            // Closed here, the pipe is connected anew by the next attempt; after the last one it
            // stays closed.
            m_uiPipe->Close();
        } else if (ConnectPipeWaiting(*m_uiPipe, m_timings.uiBusyWaitMs)) {
            return;
        }
    }
}

bool TarvelApiLink::Initialize() {
    ArrayView<const u8> reply;
    s32 version = 0;
    if (!SendBoot(u32(BootCommand::GetProtocolVersion), &reply) || !ReadBootVersion(reply, &version))
        return Fail(kLinkProtocolVersionFailedText);
    // The protocol version serves as the state word, and it stays set when a later step fails.
    SetState(version);
    if (!SendBoot(u32(BootCommand::GetBootProcessPath), &reply) || !ReadBootPath(reply, &m_bootProcessPath))
        return Fail(kLinkBootPathFailedText);
    if (!SendBoot(u32(BootCommand::GetBootProcessSig), &reply) || !ReadBootSignature(reply, m_bootSignature))
        return Fail(kLinkBootSigFailedText);
    if (!SendBoot(u32(BootCommand::GetUiProcessPath), &reply) || !ReadBootPath(reply, &m_uiProcessPath))
        return Fail(kLinkUiPathFailedText);

    // The boot process proves its executable by the digest it reports, and
    // the UI pipe must be served by the executable the boot process names.
    u8 digest[kBootSignatureBytes];
    if (!HashFile(m_bootProcessPath.c_str(), digest)) return Fail(kLinkBootOpenFailedText);
    if (sodium_memcmp(digest, m_bootSignature, kBootSignatureBytes) != 0) return Fail(kLinkBootHashText);

    // Connecting waits for the digest to match, so a mismatch returns before any attempt or pause.
    ConnectUiPipe();
    const u32 server = m_uiPipe->m_pipe.IsOpen() ? m_uiPipe->m_serverProcessId : 0;
    char image[kImagePathMax + 1];
    if (!os::ProcessImagePath(server, image, sizeof image)) return Fail(kLinkGuiNameFailedText);
    const size_t length = strlen(image);
    // With flags 0 the two paths must agree byte for byte, letter case included; comparing the
    // lengths first keeps memcmp inside both strings. Nonzero flags skip the comparison, but the
    // image path must still have been found.
    if (Flags() != 0 || (length == size_t(m_uiProcessPath.length()) && memcmp(image, m_uiProcessPath.c_str(), length) == 0))
        return true;
    return Fail(kLinkGuiNameWrongText);
}

const char* TarvelApiLink::GetRootDirectory() {
    if (m_rootDirectory.empty()) {
        const char* path = m_bootProcessPath.c_str();
        const char* separator = nullptr;
        // Either kind of separator counts and the last one wins: /opt/client/boot gives
        // /opt/client. A path without one leaves the string empty, so the call returns null and
        // the next call searches again.
        for (const char* p = path; *p; ++p)
            if (*p == '\\' || *p == '/') separator = p;
        if (separator) m_rootDirectory = rde::string(path, int(separator - path));
    } else {
        // Every later call asks both processes of the platform client to quit.
        WriteLinkMessage(*m_bootPipe, kQuitMessage, kQuitMessageBytes);
        WriteLinkMessage(*m_uiPipe, kQuitMessage, kQuitMessageBytes);
    }
    // The string is not written again once filled, so the returned pointer holds for the object's
    // life.
    return m_rootDirectory.empty() ? nullptr : m_rootDirectory.c_str();
}

bool TarvelApiLink::Request(const char* text, u32 size, rapidjson::Document& reply) {
    ArrayView<const u8> message;
    return SendMessageSync(*m_uiPipe, text, size, &message, m_timings) && ParseLinkMessage(message, reply) &&
           !IsFailureReply(reply);
}

bool TarvelApiLink::Send(LinkRequest& request, u32 id, ReplyHandler handler) {
    u32 size = 0;
    const char* text = request.Finish(&size);
    // The handler is stored only after a successful write, so a failed one leaves no entry waiting
    // for a reply. Storing it second loses nothing, as replies are dispatched by Poll in a later
    // step of the same caller.
    if (!WriteLinkMessage(*m_uiPipe, text, size)) return false;
    m_pending[id] = std::move(handler);
    return true;
}

bool TarvelApiLink::UiTakesWrites() const { return m_uiPipe->m_pipe.IsOpen() && !m_uiPipe->m_writePending; }

s32 TarvelApiLink::IsLoggedIn() {
    // A nonzero status is kept and ends the asking. Until then the result is 0, even from the call
    // that sends the request, because the answer comes in through Poll.
    if (m_loggedIn != 0) return m_loggedIn;
    if (Elapsed(m_loggedInCheckTime, kLoggedInThrottle)) {
        const u32 id = m_nextMessageId++;
        LinkRequest request("account.hasSession", id);
        const u32 now = ClockSeconds();
        // A failed write leaves the check time alone, so the next call may try again without
        // waiting.
        if (Send(request, id, [this](const rapidjson::Document& reply) { ReadInt32Member(reply, "status", &m_loggedIn); }))
            m_loggedInCheckTime = now;
    }
    return 0;
}

s32 TarvelApiLink::Poll() {
    for (;;) {
        ArrayView<const u8> message;
        // The queue runs only once the pipe has no more messages, so a callback queued by a reply
        // handler still runs in this call. The result counts queued callbacks, not replies.
        if (!m_uiPipe->Poll(&message)) return TarvelApiImpl::Poll();
        rapidjson::Document reply;
        if (!ParseLinkMessage(message, reply)) continue;
        const auto id = reply.FindMember("msg_id");
        if (id == reply.MemberEnd() || !id->value.IsUint()) continue;
        const auto pending = m_pending.find(id->value.GetUint());
        if (pending == m_pending.end()) continue;
        // Taken out of the map before it runs: a handler may call Send, which changes m_pending,
        // and a second reply with the same id then finds nothing.
        const ReplyHandler handler = std::move(pending->second);
        m_pending.erase(pending);
        handler(reply);
    }
}

bool TarvelApiLink::FetchInventory(bool refresh, bool* failed) {
    if (GetInventory().updateTime != 0 && !refresh) return true;
    const char* text = refresh ? kInventoryRequest : kInventoryCachedRequest;
    rapidjson::Document reply;
    // Filled apart from the stored inventory, which a failed refresh therefore leaves as it was.
    Inventory inventory;
    if (!Request(text, u32(strlen(text)) + 1, reply) || !ReadLinkInventory(reply, &inventory)) {
        if (failed) *failed = true;
        return false;
    }
    GetInventory() = inventory;
    return true;
}

bool TarvelApiLink::FetchInventoryMetadata(bool* failed) {
    rapidjson::Document reply;
    InventoryMeta meta;
    bool skipped = false;
    const bool read = Request(kInventoryRamRequest, sizeof kInventoryRamRequest, reply) &&
                      ReadLinkInventoryMeta(reply, &meta, &skipped);
    // This can be set along with a true result: when entries were skipped, the rest is still
    // stored.
    if (failed && (!read || skipped)) *failed = true;
    if (!read) return false;
    meta.fetchTime = ClockSeconds();
    GetInventoryMeta() = meta;
    return true;
}

bool TarvelApiLink::SetItemRam(const TarvelApiTextPair* items, s32 count, const char*) {
    if (count < 0 || (count > 0 && !items)) return false;
    LinkRequest request("account.setInventoryRam");
    const u32 distinct = WriteSetInventoryRam(request, items, count);
    u32 size = 0;
    const char* text = request.Finish(&size);
    rapidjson::Document reply;
    s32 set = 0;
    // The count in the reply must equal the one WriteSetInventoryRam returned. That comparison is
    // unsigned, where -1 reads as 4294967295, hence the separate sign test.
    return Request(text, size, reply) && ReadInt32Member(reply, "set", &set) && u32(set) == distinct && set >= 0;
}

TarvelApiLeaderboard TarvelApiLink::FindLeaderboard(const char* name) {
    if (!name) return nullptr;
    Leaderboard& board = BoardRecord(name);
    FutexLock lock(board.lock);
    if (board.name.empty()) board.name = name;
    // An error reply sets failures, which ends the lookups for this board here. With no reply at
    // all, a request sent at second 100 may be repeated from 103 on.
    if (board.id.empty() && board.failures == 0 && Elapsed(board.lastRequestTime, kLookupThrottle)) {
        const u32 id = m_nextMessageId++;
        LinkRequest request("account.findLeaderboard", id);
        request.Text("app_id", ApplicationId().c_str());
        request.Text("name", name);
        const u32 now = ClockSeconds();
        // Map nodes do not move, so this pointer still holds when the reply comes. The handler
        // takes the lock itself, since it runs in a later Poll, after this call has released it.
        Leaderboard* record = &board;
        if (Send(request, id, [record](const rapidjson::Document& reply) {
                FutexLock held(record->lock);
                if (const char* found = TextMember(reply, "id")) {
                    record->id = found;
                    record->lastRequestTime = 0;
                } else if (TextMember(reply, "error")) {
                    record->failures = 1;
                    record->lastRequestTime = 0;
                }
            }))
            board.lastRequestTime = now;
    }
    return &board;
}

bool TarvelApiLink::BoardId(TarvelApiLeaderboard board, rde::string* id) {
    auto& record = *static_cast<Leaderboard*>(board);
    rde::string name;
    {
        // The lock ends with this block because FindLeaderboard takes the same one.
        FutexLock lock(record.lock);
        if (record.id.empty())
            name = record.name;
        else
            *id = record.id;
    }
    // Still looking up: ask again when the throttle allows.
    if (id->empty()) FindLeaderboard(name.c_str());
    // FindLeaderboard only sends the question, so a call that had to ask gives false. The caller
    // must pass an empty id, or the old text would count as found.
    return !id->empty();
}

s32 TarvelApiLink::GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end,
                                      TarvelApiLeaderboardCallback callback, void* user) {
    // -1 means no board was given, 0 that nothing was sent this time and a later call may succeed,
    // 1 that the request was written.
    if (!board) return -1;
    if (!UiTakesWrites()) return 0;
    // BoardId may use the next id for a lookup of its own; a request given up after that only
    // leaves a gap in the numbering.
    const u32 id = m_nextMessageId++;
    rde::string boardId;
    if (!BoardId(board, &boardId)) return 0;
    LinkRequest request("account.getLeaderboardData", id);
    request.Text("id", boardId.c_str());
    request.Int("begin", begin);
    request.Int("end", end);
    request.Int("t1", s32(ClockSeconds()));
    // The callback and user pointers are kept until the reply is handled, so both must stay valid
    // that long. A reply without a response string is dropped here.
    const bool sent = Send(request, id, [this, board, callback, user](const rapidjson::Document& reply) {
        const auto response = reply.FindMember("response");
        if (response == reply.MemberEnd() || !response->value.IsString()) return;
        ParseLeaderboardReply(*this, board, response->value.GetString(), response->value.GetStringLength(), callback,
                              user);
    });
    return sent ? 1 : 0;
}

s32 TarvelApiLink::UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                                         const TarvelApiTextPair* tags, s32 tagCount) {
    if (!board || !scores || scoreCount < 1) return -1;
    if (!UiTakesWrites()) return 0;
    const u32 id = m_nextMessageId++;
    rde::string boardId;
    if (!BoardId(board, &boardId)) return 0;
    LinkRequest request("account.uploadLeaderboardData", id);
    WriteUpload(request, boardId.c_str(), scores, scoreCount, tags, tagCount);
    u32 size = 0;
    const char* text = request.Finish(&size);
    // No handler is stored, so Poll drops the reply to this id: 1 means written, not accepted.
    return WriteLinkMessage(*m_uiPipe, text, size) ? 1 : 0;
}

}  // namespace tavik
