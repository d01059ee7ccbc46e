#pragma once
// Link mode: the library talks to the desktop platform client over its two
// pipes. The boot pipe answers four fixed requests; Initialize uses them to
// check that both pipe servers are the genuine platform client. Every later
// operation is a JSON request on the UI pipe: inventory, item RAM and storing
// RAM wait for their reply, the rest carry a message id that Poll matches to
// the handler waiting for it.
//
// Threads: everything runs inside the caller's calls, one at a time; only the
// board records are locked, as Embed mode shares them with its pool jobs.
#include <functional>
#include <map>

#include "tarvel-api/api/tarvel_api_impl.h"
#include "tarvel-api/link/link_pipe.h"
#include "tarvel-api/link/link_replies.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

class LinkRequest;

class TarvelApiLink : public TarvelApiImpl {
public:
    using ReplyHandler = std::function<void(const rapidjson::Document& reply)>;

    TarvelApiLink(u32 flags, const char* applicationId, const TarvelApiCallbacks* config,
                  const LinkTimings& timings = {});

    bool Initialize() override;
    bool IsReady() override { return true; }
    const char* GetRootDirectory() override;
    s32 Authorize() override { return 1; }
    s32 IsLoggedIn() override;
    s32 Poll() override;
    bool FetchInventory(bool refresh, bool* failed) override;
    bool FetchInventoryMetadata(bool* failed) override;
    bool SetItemRam(const TarvelApiTextPair* items, s32 count, const char* symbol) override;
    TarvelApiLeaderboard FindLeaderboard(const char* name) override;
    s32 GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end, TarvelApiLeaderboardCallback callback,
                           void* user) override;
    s32 UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                              const TarvelApiTextPair* tags, s32 tagCount) override;

    NamedPipeClientPosix& BootPipe() { return *m_bootPipe; }
    NamedPipeClientPosix& UiPipe() { return *m_uiPipe; }
    const rde::string& BootProcessPath() const { return m_bootProcessPath; }
    const rde::string& UiProcessPath() const { return m_uiProcessPath; }
    const u8* BootSignature() const { return m_bootSignature; }
    u32 PendingReplies() const { return u32(m_pending.size()); }

private:
    using PendingMap = std::map<u32, ReplyHandler, std::less<u32>,
                                StdHeapAllocator<std::pair<const u32, ReplyHandler>>>;

    bool Fail(const char* text) const;
    bool SendBoot(u32 command, ArrayView<const u8>* reply);
    void ConnectUiPipe();
    // A synchronous UI request; the reply's document, checked for its form
    // and the error rule.
    bool Request(const char* text, u32 size, rapidjson::Document& reply);
    // An asynchronous one: written, then handler waits for the reply to id.
    bool Send(LinkRequest& request, u32 id, ReplyHandler handler);
    bool UiTakesWrites() const;
    // The board's id; false while it is still looked up (asking again when
    // the throttle allows).
    bool BoardId(TarvelApiLeaderboard board, rde::string* id);

    // Declared in construction order; destroyed in the reverse.
    LocalScope<1024> m_local{"local"};  // holds both pipe clients
    NamedPipeClientPosix* m_bootPipe;
    NamedPipeClientPosix* m_uiPipe;
    rde::string m_rootDirectory;
    rde::string m_bootProcessPath;
    rde::string m_uiProcessPath;
    u8 m_bootSignature[kBootSignatureBytes] = {};
    s32 m_loggedIn = 0;
    u32 m_loggedInCheckTime = 0;  // clock seconds
    PendingMap m_pending;
    u32 m_nextMessageId = 1;
    LinkTimings m_timings;
};

}  // namespace tavik
