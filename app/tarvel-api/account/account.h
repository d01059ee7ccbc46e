#pragma once
// The web-API side of Embed mode: the identities a login produced (its
// keys), the chain nodes, and a job pool of its own on which every web
// request and background job of the account runs; each key has an
// inventory job and a transaction history.
//
// Threads: the caller's thread (the API operations and the poll, which runs
// the deferred calls) and the pool's ten "jobs" threads. The keys lock
// guards the keys and everything in them, the hosts lock the hosts and the
// current node; the keys lock is taken first where both are held. The
// deferred list has a lock of its own. Ending the account cancels first:
// transfers in flight end and queued jobs release what they hold unrun;
// then keys end with their jobs before the workers stop. Jobs go to the
// pool only while its queue takes them: a full one fails the request and
// never runs it on the caller's thread.
#include <atomic>
#include <functional>

#include "tarvel-api/buffers/locked_buffer.h"
#include "tarvel-api/buffers/protected_buffer.h"
#include "tarvel-api/chain/address.h"
#include "tarvel-api/history/tx_history.h"
#include "tarvel-api/inventory/inventory_job.h"
#include "tarvel-api/keys/key_pair.h"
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

inline constexpr s32 kAccountWorkers = 10;
inline constexpr char kAccountPoolName[] = "jobs";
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
// A failed inventory read (or login) starts again no sooner than this back-off
// step, doubled by each failure up to its cap and reset by a success.
inline constexpr u32 kRetryFirstSeconds = 2;
inline constexpr u32 kRetryMaxSeconds = 64;
// The most each reply may hold.
inline constexpr u64 kNodeListReplyMaxBytes = 1ull << 20;
inline constexpr u64 kNodeProbeReplyMaxBytes = 64ull << 10;
inline constexpr u64 kLookupReplyMaxBytes = 64ull << 10;

// Failures of one peer in a row and when it may be asked again.
class RetryBackoff {
public:
    // True once the back-off step since the last failure has passed.
    bool Due(u32 now) const { return now >= m_retryAt; }
    void Failed(u32 now) {
        m_step = m_step == 0 ? kRetryFirstSeconds : m_step * 2 > kRetryMaxSeconds ? kRetryMaxSeconds : m_step * 2;
        m_retryAt = now + m_step;
    }
    void Succeeded() { m_step = 0, m_retryAt = 0; }

private:
    u32 m_step = 0;
    u32 m_retryAt = 0;
};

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

    // Each queues a signed post on the pool; its completion runs on a "jobs"
    // thread, or at once for an upload answered without a post.
    void FindLeaderboard(const char* appId, const char* name, FindCompletion completion);
    void GetLeaderboardEntries(const char* boardId, s32 begin, s32 end, EntriesCompletion completion);
    // auth null or "todo": the score token. attempt is 0 for a new upload.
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
    // Ends every transfer of the account's workers and turns queued jobs
    // away; the first step of ending the account.
    void Cancel() { m_cancel = 1; }
    const Atomic& CancelFlag() const { return m_cancel; }
    // Queues a job; false when the pool's queue is full (the job did not
    // run). The first refusal after a taken job is logged.
    bool TryQueue(void (*fn)(void*, internal::ThreadId*), void* data);

    // The urls jobs are handed; the base address alone while none is known.
    rde::vector<rde::string> JobHosts();
    void UpdateNodeList();

    JobPool& Pool() { return *m_pool; }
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
    static int WorkerEntry(void* user, internal::ThreadId& thread, u32 osThreadId);
    static void RunNodeListJob(void* account, internal::ThreadId* thread);
    // Under the keys lock.
    void DestroyKeys();
    static void DestroyKey(Key* key);
    // The key's job once its account read has finished, its RAM read started
    // as needed; a key without one gets one. Under the keys lock.
    InventoryJob* FinishedJob(Key& key, const rde::vector<rde::string>& hosts);
    struct ChosenSession;
    void ChooseSession(ChosenSession& chosen);
    void QueueRequest(LeaderboardRequest* request, const char* call, rapidjson::StringBuffer& body,
                      const LockedBuffer<char>& secret, void (*fn)(void*, internal::ThreadId*));
    static void RunFindJob(void* request, internal::ThreadId* thread);
    static void RunEntriesJob(void* request, internal::ThreadId* thread);
    static void RunSetEntryJob(void* request, internal::ThreadId* thread);
    static void RunPrivateSessionJob(void* record, internal::ThreadId* thread);

    TurnEnd m_turnEnd;
    u32 m_nextDeferredRun = 0;
    Futex m_deferredLock;
    rde::vector<DeferredCall> m_deferred;
    LocalScope<1024> m_poolArena{"jobs"};
    Atomic m_cancel{0};
    Atomic m_queueFull{0};
    Atomic m_stop{0};
    Atomic m_poolGate{0};
    JobPoolImpl* m_pool = nullptr;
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
