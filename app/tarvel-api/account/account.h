#pragma once
// The web-API side of Embed mode: the identities a login produced (its
// keys), the chain nodes, and job pools of its own, one per kind of work,
// on which every web request and background job of the account runs; each
// key has an inventory job and a transaction history.
//
// Threads: the caller's thread (the API operations and the poll, which runs
// the deferred calls) and ten "jobs" threads in lanes, one pool per kind of
// work, so a service that stalls holds only its own kind's workers: logins
// never wait behind board lookups, nor item files behind anything. The keys
// lock guards the keys and everything in them, the hosts lock the hosts and
// the current node; the keys lock is taken first where both are held. The
// deferred list, the lookup back-off and the pending item files have locks
// of their own. Ending the account cancels first: transfers in flight end
// and queued jobs release what they hold unrun, except uploads, which get a
// short grace to go out (what is left is logged as unsent); then keys end
// with their jobs before the workers stop, and pending item files are
// written. Jobs go to a lane only while its queue takes them: a full one
// fails the request and never runs it on the caller's thread.
#include <atomic>
#include <functional>

#include "tarvel-api/buffers/locked_buffer.h"
#include "tarvel-api/buffers/protected_buffer.h"
#include "tarvel-api/chain/address.h"
#include "tarvel-api/history/tx_history.h"
#include "tarvel-api/inventory/inventory_job.h"
#include "tarvel-api/keys/key_pair.h"
#include "tarvel-api/web/retry_backoff.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct TarvelApiTextPair;
class ReallocBuffer;
struct LeaderboardRequest;

// The account's kinds of work, each on workers of its own: (kind, name,
// workers). The node list runs with the inventory reads it serves.
#define tqACCOUNT_LANES(X)                                                              \
    X(Session, "session", 2)     /* the login and the private sessions */               \
    X(Inventory, "inventory", 3) /* inventory reads, their RAM and store passes */      \
    X(Lookup, "lookup", 2)       /* board lookups, at most kLookupsInFlight at once */ \
    X(Entries, "entries", 1)     /* board entries */                                   \
    X(Upload, "upload", 1)       /* score uploads */                                   \
    X(Disk, "disk", 1)           /* item RAM files: no peer, so never starved */

enum class AccountLane : u32 {
#define tqACCOUNT_LANE_ID(kind, name, workers) kind,
    tqACCOUNT_LANES(tqACCOUNT_LANE_ID)
#undef tqACCOUNT_LANE_ID
    Count
};
inline constexpr u32 kAccountLaneCount = u32(AccountLane::Count);
inline constexpr s32 kAccountWorkers = 0
#define tqACCOUNT_LANE_WORKERS(kind, name, workers) +workers
    tqACCOUNT_LANES(tqACCOUNT_LANE_WORKERS)
#undef tqACCOUNT_LANE_WORKERS
    ;
static_assert(kAccountWorkers == 10, "the account runs ten workers");
inline constexpr char kAccountPoolName[] = "jobs";
// Board lookups queued or running at once: past it a lookup waits for a
// later call.
inline constexpr s32 kLookupsInFlight = 2;
// How long ending the account lets uploads already taken go out.
inline constexpr u32 kUploadGraceMs = 500;
// Each worker turn ends with this sleep, so a worker runs one job a turn.
inline constexpr u32 kAccountTurnMs = 66;
inline constexpr char kNodeListCall[] = "get_phantasma_rpc";
inline constexpr long kNodeRequestTimeoutMs = 10000;
// The job host list stops after a host this slow once it holds 3 urls.
inline constexpr float kSlowHostSeconds = 500.0f;
inline constexpr u32 kJobHostsBeforeStop = 3;
inline constexpr char kInventoryFailedText[] = "{\"error\":\"failed\"}";
// Argon2id of the empty password: the account's password verifier.
inline constexpr u32 kVerifierBytes = 64;
inline constexpr unsigned long long kVerifierOps = 3;
inline constexpr size_t kVerifierMemory = 64ull << 20;
inline constexpr char kFindLeaderboardCall[] = "find_leaderboard";
inline constexpr char kLeaderboardEntriesCall[] = "get_leaderboard_entries";
inline constexpr char kSetLeaderboardEntryCall[] = "set_leaderboard_entry";
inline constexpr long kLeaderboardTimeoutMs = 10000;
// The authentication text of an upload that the account signs itself.
inline constexpr char kAutoAuthText[] = "todo";
// Deferrals for a missing session and posts after a refusal share one count.
inline constexpr u32 kUploadAttempts = 15;
inline constexpr char kMakePrivateSessionCall[] = "make_private_session";
inline constexpr char kCommitPrivateSessionCall[] = "commit_private_session";
// The most each reply may hold.
inline constexpr u64 kNodeListReplyMaxBytes = 1ull << 20;
inline constexpr u64 kNodeProbeReplyMaxBytes = 64ull << 10;
inline constexpr u64 kLookupReplyMaxBytes = 64ull << 10;

class Account {
public:
    struct Session {
        Session() = default;
        Session(const Session& other) { *this = other; }
        Session& operator=(const Session& other);

        rde::string id;
        LockedBuffer<char> secret;  // a text and its NUL: the "SESSION_HMAC" key
        Address address;
        LockedBuffer<char> signingPrivateKey;
        rde::string signingPublicKey;
        LockedBuffer<char> boxPrivateKey;
        rde::string boxPublicKey;
    };
    struct LoginResult {
        rde::string userId;
        rde::string userName;
        Session session;
        rde::string steamId;
        rde::string playerData;
        rde::string extra;
        rde::string nickname;
    };
    static constexpr s32 kPrivateKey = 0;
    static constexpr s32 kLoginKey = 1;
    struct Key {
        s32 kind = kLoginKey;
        LoginResult login;
        EncryptedKey encryptedKey;  // a login key's address is the null one
        u8 keyData[64] = {};
        Session privateSession;
        bool privateSessionRequested = false;
        Owner<InventoryJob> inventory;
        RetryBackoff inventoryRetry;
        Owner<TxHistory> history;
        // The list the history points at, so it lives as long as the history.
        rde::vector<rde::string> jobHosts;
    };
    struct Host {
        rde::string url;  // without "/rpc"
        rde::string location;
        float latency = 0;  // seconds of the probe; 0 when it did not complete
        s32 failed = 0;
    };
    // A board id text; null when the board is not there, "" on any failure.
    using FindCompletion = std::function<void(const char* id)>;
    // The reply (empty when the request failed), the times before and after.
    using EntriesCompletion = std::function<void(ReallocBuffer& reply, u32 before, u32 after)>;
    using EntryCompletion = std::function<void(ReallocBuffer& reply)>;
    // Called with the account by RunDeferredCalls.
    using DeferredCall = std::function<void(Account&)>;
    // The Unix time in whole seconds that RunDeferredCalls reads.
    using Clock = u32 (*)();
    // Ends a worker's turn of ms: an alertable sleep unless a test steps
    // turns faster.
    using TurnEnd = void (*)(u32 ms);

    explicit Account(TurnEnd turnEnd = nullptr);
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    const char* GetName();
    void SetLoginKey(const LoginResult& login);
    bool ResetKeys();
    // The result's text in output, returned for the first key only; null
    // while pending, for a later key's result, and without keys (failed 1).
    const char* FetchInventory(rde::string& output, bool refresh, u8* failed);
    const char* FetchInventoryMetadata(rde::string& output);
    void SetItemRam(const char* itemId, const char* ram);
    void RunDeferredCalls();
    void Defer(DeferredCall call);

    // Each queues a signed post on its lane; its completion runs on a "jobs"
    // thread, or at once for an upload answered without a post.
    // A lookup is refused (false, its completion dropped uncalled) while
    // kLookupsInFlight are under way, while the endpoint backs off after a
    // failure (from 1 s, doubling to 64 s, reset by an answer), or when its
    // queue is full.
    bool FindLeaderboard(const char* appId, const char* name, FindCompletion completion);
    void GetLeaderboardEntries(const char* boardId, s32 begin, s32 end, EntriesCompletion completion);
    // auth null or "todo": the score token. attempt is 0 for a new upload.
    // One its queue refuses waits in the deferred list as one without a
    // session does.
    void SetLeaderboardEntry(const char* boardId, const char* auth, const s32* scores, s32 scoreCount,
                             const TarvelApiTextPair* tags, s32 tagCount, EntryCompletion completion, u32 attempt);
    // Starts making a private key's session; true when a start was made.
    // Under the keys lock.
    bool StartPrivateSession(Key& key);
    // Seconds since 1970, from the test clock when one is set.
    u32 Now() const;
    // False once the account is ending: the job then frees its record and
    // leaves its completion uncalled.
    bool MayRun() const { return m_cancel == 0 && m_stop == 0; }
    // The same for uploads, which go on through the grace of the end.
    bool MayUpload() const { return m_uploadCancel == 0 && m_stop == 0; }
    // Ends every transfer of the account's workers but the uploads' and turns
    // queued jobs away; the first step of ending the account.
    void Cancel() { m_cancel = 1; }
    const Atomic& CancelFlag() const { return m_cancel; }
    // Queues a job on a lane; false when its queue is full (the job did not
    // run). A lane's first refusal after a taken job is logged.
    bool TryQueue(AccountLane lane, void (*fn)(void*, internal::ThreadId*), void* data);

    // The urls jobs are handed; the base address alone while none is known.
    rde::vector<rde::string> JobHosts();
    void UpdateNodeList();

    JobPool& Pool(AccountLane lane) { return *m_lanes[u32(lane)].pool; }
    Futex& KeysLock() { return m_keysLock; }
    rde::vector<Key*>& Keys() { return m_keys; }
    // The probed hosts and the current node, under the hosts lock.
    rde::vector<Host> Hosts();
    rde::string CurrentNode();
    // Test seams: the hosts as if probed, the clock of the deferred calls,
    // and a private key (no operation adds one).
    void SetHostsForTest(const rde::vector<Host>& hosts);
    void SetClockForTest(Clock clock) { m_clock = clock; }
    Key& AddPrivateKeyForTest(const EncryptedKey& key);
    // The box secret key of the private session exchanges in place of a
    // random one; empty restores random keys.
    void SetBoxKeyForTest(const rde::vector<u8>& key) { m_testBoxKey = key; }
    // The password verifier derived, and private keys sealed, at a lower
    // cost than the real ones.
    void SetDerivationCostsForTest(const KeyDerivationCost& verifier, const KeyDerivationCost& key) {
        m_verifierCost = verifier;
        m_keyDerivation = key;
    }
    // True once the node list job has stored its list.
    bool NodeListDone();
    ProtectedBuffer& Verifier() { return m_verifier; }
    ProtectedBuffer& Password() { return m_password; }

private:
    struct Lane {
        Account* account = nullptr;
        AccountLane kind = AccountLane::Count;
        JobPoolImpl* pool = nullptr;
        Atomic queueFull{0};
    };
    // A deferred call; a deferred upload's the end tries once more, and
    // reports by its board when it stays unsent.
    struct Deferred {
        DeferredCall call;
        bool upload = false;
        rde::string board;
    };
    friend struct LeaderboardRequest;

    static int WorkerEntry(void* lane, internal::ThreadId& thread, u32 osThreadId);
    static void RunNodeListJob(void* account, internal::ThreadId* thread);
    static void RunSaveJob(void* account, internal::ThreadId* thread);
    // One save job at a time writes every item file pending.
    void QueueSaves();
    void SavePendingRams();
    // Lets uploads already taken go out within the grace; the end's step
    // after the cancel.
    void SendUploadsBeforeTheEnd();
    // Runs the deferred uploads now; the others stay.
    void RunDeferredUploads();
    // Keeps an upload for the next deferred run, attempt counted.
    void DeferUpload(const rde::string& board, const char* auth, const rde::vector<s32>& scores,
                     const rde::vector<rde::string>& tags, EntryCompletion completion, u32 attempt);
    // The endpoint's answer to a lookup: an answer resets its back-off, a
    // failure (once per back-off step) doubles it.
    void LookupAnswered(bool answered);
    // Under the keys lock.
    void DestroyKeys();
    static void DestroyKey(Key* key);
    // The key's job once its account read has finished, its RAM read started
    // as needed; a key without one gets one. Under the keys lock.
    InventoryJob* FinishedJob(Key& key, const rde::vector<rde::string>& hosts);
    struct ChosenSession;
    void ChooseSession(ChosenSession& chosen);
    // False when the lane's queue refused the job, which then did not run.
    bool QueueRequest(LeaderboardRequest* request, AccountLane lane, const char* call, rapidjson::StringBuffer& body,
                      const LockedBuffer<char>& secret, void (*fn)(void*, internal::ThreadId*));
    static void RunFindJob(void* request, internal::ThreadId* thread);
    static void RunEntriesJob(void* request, internal::ThreadId* thread);
    static void RunSetEntryJob(void* request, internal::ThreadId* thread);
    static void RunPrivateSessionJob(void* record, internal::ThreadId* thread);

    TurnEnd m_turnEnd;
    u32 m_nextDeferredRun = 0;
    Futex m_deferredLock;
    rde::vector<Deferred> m_deferred;
    LocalScope<1024> m_poolArena{"jobs"};
    Atomic m_cancel{0};
    Atomic m_uploadCancel{0};
    Atomic m_stop{0};
    Atomic m_poolGate{0};
    Lane m_lanes[kAccountLaneCount];
    // Lookups queued or running, and uploads taken and not yet done.
    Atomic m_lookupsInFlight{0};
    Atomic m_uploadsPending{0};
    Futex m_lookupLock;
    RetryBackoff m_lookupRetry{kLookupRetryFirstSeconds, kLookupRetryMaxSeconds};
    Futex m_saveLock;
    rde::vector<rde::string> m_pendingSaves;  // ids whose RAM file is due
    Atomic m_saveQueued{0};
    Atomic m_saveRefused{0};
    rde::string m_displayName;
    Futex m_keysLock;
    rde::vector<Key*> m_keys;
    ProtectedBuffer m_verifier;
    ProtectedBuffer m_password;
    u8 m_salt[16] = {};
    Futex m_nodeUpdate;
    Futex m_hostsLock;
    rde::vector<Host> m_hosts;
    rde::string m_currentNode;
    // Read by the jobs too (a login's back-off), set by a test at any time.
    std::atomic<Clock> m_clock{nullptr};
    rde::vector<u8> m_testBoxKey;
    KeyDerivationCost m_verifierCost{kVerifierOps, kVerifierMemory};
    KeyDerivationCost m_keyDerivation;
};

}  // namespace tavik
