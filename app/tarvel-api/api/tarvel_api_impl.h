#pragma once
// The API object behind every export: what Link and Embed mode share. The
// caches, the board map, the application id and the state word belong to the
// caller's thread (the caller never overlaps exports on one object); the
// callback queue is the one thing other threads reach, under its own lock,
// and each board record has a lock of its own for Embed-mode pool jobs.
#include <functional>
#include <map>
#include <memory>

#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/chain/address.h"
#include "tarvel-api/web/retry_backoff.h"
#include "tavik/core/std_allocator.h"
#include "tavik/core/thread/futex.h"
#include "tavik/platform/tarvel_api.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class TarvelApiImpl {
public:
    struct Inventory {
        struct ItemInstance {
            rde::string id;
            rde::string rom;
            s64 counter = 0;
            s64 itemId = 0;
            s64 seed = 0;
            s32 season = 0;
            s32 type = 0;
        };
        u32 updateTime = 0;  // 0: nothing fetched yet
        Address address;
        rde::string personaName;
        rde::string balances[3];  // SOUL, KCAL, MERVANE, as the reply gave them
        rde::vector<ItemInstance> items;
    };

    struct InventoryMeta {
        struct ItemInstance {
            rde::string id;
            rde::string ram;
        };
        struct ItemDef {
            s64 id = 0;
            rde::string metadata;
        };
        u32 fetchTime = 0;
        rde::vector<ItemInstance> ram;
        rde::vector<ItemDef> definitions;
    };

    struct Leaderboard {
        Futex lock;
        rde::string name;
        rde::string id;  // empty until the platform resolved the name
        u32 lastRequestTime = 0;
        u32 failures = 0;
        // Embed mode's lookups: one at a time, backed off after a failed one.
        bool lookupPending = false;
        RetryBackoff lookupRetry{kLookupRetryFirstSeconds, kLookupRetryMaxSeconds};
        // The last entries reply, replaced whole under the lock; a callback
        // reads the one it took out, with no lock held.
        std::shared_ptr<const LeaderboardContents> contents;
    };

    using Callback = std::function<void()>;

    TarvelApiImpl(u32 flags, const TarvelApiCallbacks* config);
    virtual ~TarvelApiImpl();
    TarvelApiImpl(const TarvelApiImpl&) = delete;
    TarvelApiImpl& operator=(const TarvelApiImpl&) = delete;

    virtual bool Initialize() = 0;
    virtual bool IsReady() = 0;
    virtual const char* GetRootDirectory() { return nullptr; }
    virtual s32 Authorize() = 0;
    virtual s32 IsLoggedIn() = 0;
    // Runs the queued callbacks in order on the calling thread; their count.
    // A callback that asks for the object's end stops the batch there.
    virtual s32 Poll();
    virtual bool FetchInventory(bool refresh, bool* failed) = 0;
    virtual bool FetchInventoryMetadata(bool* failed) = 0;
    virtual bool SetItemRam(const TarvelApiTextPair* items, s32 count, const char* symbol) = 0;
    virtual const char* GetKnownUser() { return nullptr; }
    virtual TarvelApiLeaderboard FindLeaderboard(const char* name) = 0;
    virtual s32 GetLeaderboardData(TarvelApiLeaderboard board, s32 begin, s32 end,
                                   TarvelApiLeaderboardCallback callback, void* user) = 0;
    virtual s32 UploadLeaderboardData(TarvelApiLeaderboard board, const s32* scores, s32 scoreCount,
                                      const TarvelApiTextPair* tags, s32 tagCount) = 0;

    // Appends under the queue lock; the callable runs in a later Poll, which
    // runs its batch outside the lock: one queued by a callback waits for
    // the next Poll.
    void QueueCallback(Callback callback);
    // The record of a board name, made empty on its first lookup; its address
    // is the board's handle for the object's life.
    Leaderboard& BoardRecord(const char* name);

    // A shutdown asked for inside a callback waits for the outermost Poll to
    // return; meanwhile the exports treat the object as gone.
    bool Polling() const { return m_pollDepth != 0; }
    void RequestClose() { m_closing = true; }
    bool Closing() const { return m_closing; }

    u32 Flags() const { return m_flags; }
    Inventory& GetInventory() { return m_inventory; }
    InventoryMeta& GetInventoryMeta() { return m_meta; }
    const TarvelApiCallbacks* Config() const { return m_config; }
    rde::string& ApplicationId() { return m_applicationId; }
    s32 State() const { return m_state; }

protected:
    void SetState(s32 state) { m_state = state; }

private:
    struct NameLess {
        bool operator()(const rde::string& a, const rde::string& b) const;
    };
    using BoardMap =
        std::map<rde::string, Leaderboard, NameLess, StdHeapAllocator<std::pair<const rde::string, Leaderboard>>>;

    // Declared in construction order; destroyed in the reverse.
    u32 m_flags;
    Inventory m_inventory;
    InventoryMeta m_meta;
    const TarvelApiCallbacks* m_config;
    rde::string m_applicationId;
    s32 m_state = -1;
    Futex m_queueLock;
    rde::vector<Callback> m_queue;
    BoardMap m_boards;
    u32 m_pollDepth = 0;
    bool m_closing = false;
};

}  // namespace tavik
