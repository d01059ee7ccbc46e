#pragma once
// Usage hits (screen views, events, timings, crashes) sent in batches to the
// analytics service in its measurement-protocol form.
//
// One logger exists while the option "analytics" is set; every static
// operation does nothing without it, so callers never test for it. Hits are
// queued under the logger's lock from any thread and posted by Update, once
// per frame, as asynchronous POSTs of up to 20 lines, each performed at most
// three times. The destructor and a crash post what is pending at once.
#include <atomic>
#include <map>

#include "tavik/core/log_switch.h"
#include "tavik/core/std_allocator.h"
#include "tavik/core/thread/futex.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AsyncPostHandle;
class JobPool;

// "SessionLogger" and "SessionLoggerDebug": off at start.
extern LogSwitch g_sessionLoggerLog;
extern LogSwitch g_sessionLoggerDebugLog;

// The service's address; tests point it at a server of their own before a
// logger is made.
inline constexpr const char* kAnalyticsServiceAddress = "https://www.google-analytics.com";
// The application name ("an") and property id ("tid") the game sets.
inline constexpr const char* kAnalyticsApplicationName = "Korvo Viraze Zerera";
inline constexpr const char* kAnalyticsPropertyId = "UA-48151623-4";

class SessionLogger {
public:
    // The base parameters start with the machine's: "cid", "cd1", "cd3",
    // "cd4", "cd5", "ul" (when the locale is known), "ds".
    SessionLogger();
    // Posts every pending hit, blocking, and waits for the running posts.
    ~SessionLogger();
    SessionLogger(const SessionLogger&) = delete;
    SessionLogger& operator=(const SessionLogger&) = delete;

    static void SetParameter(const char* key, const char* value);
    static void LogEvent(const char* category, const char* action, const char* label, s64 value);
    // extra: items that each begin with "&", appended as they stand; may be null.
    static void LogScreenView(const char* name, const char* extra = nullptr);
    static void LogTiming(const char* category, const char* variable, s64 milliseconds);
    // The module name goes out as it stands.
    static void LogExerciseEvent(const char* module, s32 exercise, const char* action, s32 elapsedMs);
    static void LogCheckpoint(const char* name, s32 lap, s32 checkpoint, double seconds);
    // From the crash handler: queues the exception hit and posts every pending
    // hit at once. The crashing thread may hold the lock: when it does not
    // come free within a short wait, the hit is dropped.
    static void LogException(const char* description);
    static bool IsActive();
    // The per-frame step: posts a batch when the timer ran out or 20 hits
    // wait, then looks at the running posts, retrying failures.
    static void Update(JobPool& pool, float deltaSeconds);
    // The machine's description on "Global"; needs no logger.
    static void LogSystemInfo();

    // Where the logger posts: the batch endpoint of serviceAddress. Read by
    // the constructor; null restores kAnalyticsServiceAddress.
    static void SetServiceAddress(const char* serviceAddress);

    struct ByteOrder {
        bool operator()(const rde::string& a, const rde::string& b) const;
    };
    using ParameterMap =
        std::map<rde::string, rde::string, ByteOrder, StdHeapAllocator<std::pair<const rde::string, rde::string>>>;

    rde::vector<AsyncPostHandle*> m_posts;  // owned
    rde::string URL;
    rde::vector<rde::string> m_hits;
    s32 m_batchSize = 20;
    float m_flushTimer = 10.0f;
    ParameterMap m_parameters;
    Futex m_lock;

private:
    void AddHit(const rde::string& hit);
    void PostHits(JobPool* pool, bool flushAll);
    rde::string BaseLine() const;
};

// The analytics logger, or null.
extern std::atomic<SessionLogger*> g_sessionlogger;

// Two upper-case hexadecimal digits per byte, high nibble first.
rde::string ToHexString(const u8* bytes, u32 count);
// "&", the key and "=" and the value, both URL-encoded.
void AppendParameter(rde::string& out, const char* key, const char* value);
void AppendParameter(rde::string& out, const char* key, s64 value);

}  // namespace tavik
