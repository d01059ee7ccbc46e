#pragma once
// The HTTP(S) client over libcurl's easy interface.
//
// Library: held through GlobalInitializer<CurlApiUser>; the first holder
// initialises libcurl and the proxy owner, the last one shuts them down. main
// holds one reference for the whole run and every CurlHandle one for its life.
//
// Requests: CurlHandle performs blocking GETs and POSTs; AsyncGetHandle and
// AsyncPostHandle run one as a job on a JobPool and publish the outcome
// through their done flag; CurlQueue keeps a list of them with callbacks and
// retries, polled by its owner once per frame. A request whose owner goes
// away while it runs is handed to the leaked lists and never freed, so
// libcurl then stays initialised to the end of the process.
//
// Every handle limits itself to http and https, redirects included, keeps
// TLS verification on, and stops a reply at kMaxResponseBytes (or at the
// handle's smaller reply limit) while it downloads. A thread under a
// CurlCancelScope ends its transfers soon after the scope's flag is set.
//
// libcurl allocates through a wiping allocator: what a reply held (keys
// among it) is zeroed before its memory goes back to the heap.
#include <cstddef>

#include "tavik/core/array.h"
#include "tavik/core/log_switch.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/futex.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class JobPool;
class Scope;
namespace internal {
struct ThreadId;
}

struct CurlApiUser {
    static void Initialize();
    static void Shutdown();
};

// "Curl": verbose traces and proxy choices; off unless switched on.
extern LogSwitch g_curlLog;

inline constexpr const char* kCurlUserAgent = "mervane/1.0 Mozilla/5.0 (Windows NT 10.0; x64) libcurl 7.54.1";
inline constexpr long kCurlTimeoutMs = 10000;
// A redirect chain longer than this ends with libcurl's too-many-redirects
// code (47), so a loop fails at once rather than at the time-out.
inline constexpr long kCurlMaxRedirects = 5;
// Replies are cut here: the transfer ends with libcurl's write error (23).
inline constexpr u64 kMaxResponseBytes = 64ull << 20;
namespace internal {
// Test hook: the time-outs of handles made from now on; 0 restores kCurlTimeoutMs.
void SetCurlTimeoutMsForTest(long ms);
// Test hook: called with every block libcurl frees, just before it is wiped;
// null removes it.
void SetCurlFreedHookForTest(void (*hook)(const void* block, size_t size));
}  // namespace internal
// libcurl's global initialisation with the wiping allocator; its result.
s32 InitCurlWithWipingAllocator();
// Zeroes size bytes at data, stores the compiler may not drop.
void WipeMemory(void* data, u64 size);
// The result reported for requests cancelled by the end of their CurlQueue.
extern const s32 CurlTimeoutCode;
// The result of a request refused because its pool's queue was full.
extern const s32 CurlQueueFullCode;
// How long a cancellable transfer waits on its sockets between looks at its
// flag.
inline constexpr long kCurlCancelPollMs = 50;

// While it lives, every transfer on this thread ends with libcurl's
// aborted-by-callback code (42) once flag is non-zero, a pending one at
// once; scopes nest.
class CurlCancelScope {
public:
    explicit CurlCancelScope(const Atomic& flag);
    ~CurlCancelScope();
    CurlCancelScope(const CurlCancelScope&) = delete;
    CurlCancelScope& operator=(const CurlCancelScope&) = delete;
    // The flag of the innermost scope on this thread; null without one.
    static const Atomic* Current();

private:
    const Atomic* m_previous;
};

// A growable byte buffer on the engine heap (untagged), kept zero-terminated
// by the write callback.
class ReallocBuffer {
public:
    ReallocBuffer() = default;
    ~ReallocBuffer();
    ReallocBuffer(const ReallocBuffer&) = delete;
    ReallocBuffer& operator=(const ReallocBuffer&) = delete;

    // At least this capacity: a block already as large is kept, a smaller
    // one grows to exactly this size with its bytes kept. False after the
    // "memory" report when the block cannot be had.
    bool SetCapacity(u64 capacity);
    // Cuts the block to the bytes in use and the NUL after them.
    bool Trim();
    // Empties the buffer and leaves it reading as empty text.
    void Clear();
    // The write callback refuses a reply that grows past bytes (at most
    // kMaxResponseBytes).
    void SetLimit(u64 bytes) { m_limit = bytes < kMaxResponseBytes ? bytes : kMaxResponseBytes; }
    u64 Limit() const { return m_limit; }
    // From now on every block the buffer lets go of (as it grows, is cut, or
    // ends) is wiped first: for replies that carry secrets.
    void SetWiping() { m_wiping = true; }

    u8* Begin() const { return m_data; }
    u8* End() const { return m_data + m_size; }
    u64 Size() const { return m_size; }
    u64 Capacity() const { return m_capacity; }
    // The bytes as text; "" while nothing was allocated.
    const char* Text() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }

    u8* m_data = nullptr;
    u64 m_size = 0;
    u64 m_capacity = 0;

private:
    u64 m_limit = kMaxResponseBytes;
    bool m_wiping = false;
    bool Resize(u64 capacity);
};

enum class ContentType : s32 { None = 0, Json = 1, Xml = 2, FormUrlEncoded = 3, Html = 4 };
// The header line of a body type; null for None and, after a report, for an
// unknown value.
const char* ContentTypeHeader(ContentType type);

// Complete extra header lines, such as "Accept: text/plain".
using CurlHeaders = ArrayView<const char* const>;

// One easy handle with the options every request of the game uses.
class CurlHandle {
public:
    // Time-outs in ms; 0 (or less) takes the standard kCurlTimeoutMs, or
    // the test hook's value, so no handle waits without limit.
    explicit CurlHandle(bool verbose = false, long connectTimeoutMs = 0, long transferTimeoutMs = 0);
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // Blocking; the body is not copied. Returns libcurl's result (0 success;
    // HTTP statuses are not examined).
    s32 Post(ReallocBuffer& response, const void* body, u32 size, const char* url, ContentType type,
             CurlHeaders headers = {});
    s32 Get(ReallocBuffer& response, const char* url, CurlHeaders headers = {});
    // The HTTP status of the last transfer (after redirects, the final one);
    // 0 when no reply arrived.
    s32 Status() const;
    // Every byte but letters, digits and "-._~" as "%XX"; empty when it fails.
    rde::string Escape(const char* text);
    // The most a reply of this handle may hold: the response buffers of its
    // requests take this limit (0 restores kMaxResponseBytes).
    void SetReplyLimit(u64 bytes) { m_replyLimit = bytes ? bytes : kMaxResponseBytes; }

    void* m_curl = nullptr;   // CURL*
    void* m_multi = nullptr;  // CURLM* of cancellable transfers, made on first use
    u64 m_replyLimit = kMaxResponseBytes;
    GlobalInitializer<CurlApiUser> m_library;  // taken before m_curl is made, dropped after it is cleaned up
};

// libcurl's write callback: appends to the ReallocBuffer given as write data.
size_t WriteToReallocBuffer(char* data, size_t size, size_t count, void* buffer);
// libcurl's debug callback of verbose handles; lines on "Curl".
int CurlDebugCallback(void* curl, int type, char* data, size_t size, void* user);
// The verbose trace's hex dump of data under label, in scope.
char* dump(Scope& scope, const char* label, const u8* data, u64 size);

// The common part of the two asynchronous requests. The owner reads result,
// attempts and response only once IsDone returned true.
class AsyncCurlHandle : public CurlHandle {
public:
    bool IsDone() const { return m_done != 0; }
    s32 GetResult() const { return m_result; }
    u32 GetAttempts() const { return m_attempts; }
    ReallocBuffer& GetResponse() { return m_response; }
    // Performs finished so far, safe to ask while one runs.
    u32 AttemptsSoFar() const { return IsDone() ? m_attempts : (m_starts ? m_starts - 1 : 0); }

    rde::string m_url;
    rde::vector<rde::string> m_headers;
    u32 m_attempts = 0;
    ReallocBuffer m_response;
    s32 m_result = 0;
    Atomic m_done{0};

protected:
    explicit AsyncCurlHandle(const char* url);
    // Waits for a queued perform to end.
    ~AsyncCurlHandle();
    void Queue(JobPool& pool, void (*run)(void* data, internal::ThreadId* thread));
    void WaitUntilDone();
    // Waits for the perform and takes its done flag back for the next one.
    void Rearm();
    // The stored result, attempts and done flag after one perform.
    void Finish(s32 result);

    u32 m_starts = 0;  // performs queued; the owner's own count, never touched by the job
};

class AsyncGetHandle : public AsyncCurlHandle {
public:
    // On the engine heap under "GlobalHeap"; not started.
    static AsyncGetHandle* Create(const char* url, CurlHeaders headers = {});
    // Waits for a running request, then frees the handle; null is ignored.
    static void Destroy(AsyncGetHandle* handle);

    // Queues the request; with the pool's queue full it is not performed
    // and finishes at once with CurlQueueFullCode.
    void Start(JobPool& pool);
    // Once the previous perform has ended: empties the response and queues
    // the request again. Attempts keep counting.
    void Retry(JobPool& pool);
    static void Run(void* data, internal::ThreadId* thread);

    AsyncGetHandle(const char* url, CurlHeaders headers);
    ~AsyncGetHandle() = default;
};

class AsyncPostHandle : public AsyncCurlHandle {
public:
    // On the engine heap under "GlobalHeap"; copies the body and starts.
    static AsyncPostHandle* Create(JobPool& pool, const void* body, u32 size, const char* url, ContentType type);
    static void Destroy(AsyncPostHandle* handle);

    void Start(JobPool& pool);
    void Retry(JobPool& pool);
    static void Run(void* data, internal::ThreadId* thread);

    AsyncPostHandle(JobPool& pool, const void* body, u32 size, const char* url, ContentType type);
    ~AsyncPostHandle();

    ContentType m_contentType;
    ReallocBuffer m_body;
};

// Asynchronous requests with completion callbacks, polled by their owner.
class CurlQueue {
public:
    // response is null for a request cancelled by the end of the queue.
    using Callback = void (*)(ReallocBuffer* response, s32 result, u32 attempts, void* userData);

    template <class H>
    struct Item {
        Item(Callback c, void* u, H* h, u32 max) : callback(c), userData(u), handle(h), maxAttempts(max) {}
        Item(Item&& o) noexcept : callback(o.callback), userData(o.userData), maxAttempts(o.maxAttempts) {
            handle = o.handle.Get();
            o.handle = nullptr;
        }
        Item& operator=(Item&& o) noexcept {
            callback = o.callback;
            userData = o.userData;
            handle = o.handle.Get();  // the slot's own handle must be released before
            o.handle = nullptr;
            maxAttempts = o.maxAttempts;
            return *this;
        }
        Callback callback;
        void* userData;
        Owner<H> handle;
        u32 maxAttempts;
    };

    explicit CurlQueue(JobPool& pool) : m_pool(&pool) {}
    // Delivers what has finished; every request still running gets its one
    // callback with CurlTimeoutCode and is leaked. Never waits.
    ~CurlQueue();
    CurlQueue(const CurlQueue&) = delete;
    CurlQueue& operator=(const CurlQueue&) = delete;

    void Get(const char* url, Callback callback, void* userData);
    // Sent as JSON; the body is copied.
    void Post(const void* body, u32 size, const char* url, Callback callback, void* userData);
    // One pass over a list: finished requests are retried (while retry is on
    // and attempts are left) or delivered and removed. Callbacks run here.
    template <class H>
    void Poll(rde::vector<Item<H>>& list, bool retry);
    // The owner's per-frame poll: GETs, then POSTs, with retry.
    void Poll() {
        Poll(m_gets, true);
        Poll(m_posts, true);
    }

    Ptr<JobPool> m_pool;
    rde::vector<Item<AsyncPostHandle>> m_posts;
    rde::vector<Item<AsyncGetHandle>> m_gets;
};

// Requests nobody owns any more. Exists while the library is initialised.
struct LeakedAsyncHandles {
    // Drops finished handles from the lists (the caller holds the lock); the
    // handles stay allocated.
    void Poll();
    // At library shutdown: sweeps until no handle runs, then frees the lists.
    void Cleanup();

    rde::vector<AsyncPostHandle*> m_posts;
    rde::vector<AsyncGetHandle*> m_gets;
};
extern LeakedAsyncHandles* s_leakedAsyncHandles;
extern Futex s_leakedAsyncHandlesLock;

// Hands a still running handle to the leaked lists.
void LeakCurlHandleGlobalHeap(AsyncPostHandle* handle);
void LeakCurlHandleGlobalHeap(AsyncGetHandle* handle);
// Under the lock, drops finished handles from the leaked lists.
void CollectLeakedCurlHandles();

}  // namespace tavik
