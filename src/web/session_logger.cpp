/*
 * Collects usage events as URL-encoded text lines and posts them in batches to an analytics
 * service. The static Log methods build a hit and queue it under the lock of the one live logger,
 * or do nothing when there is none. Update, called regularly, posts a batch when it is full or the
 * timer runs out, then retries or destroys finished posts. The destructor and the crash hook
 * instead post on the calling thread until the queue is empty. Parameters common to all hits are
 * added at posting time, not when a hit is queued.
 */
#include "tavik/web/session_logger.h"

#include <curl/curl.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/os/os_sysinfo.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/cpuinfo.h"
#include "tavik/core/crash.h"
#include "tavik/core/log.h"
#include "tavik/core/sysinfo.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/web/curl_api.h"

namespace tavik {

constinit LogSwitch g_sessionLoggerLog{"SessionLogger"};
constinit LogSwitch g_sessionLoggerDebugLog{"SessionLoggerDebug"};
// Set by the constructor and cleared by the destructor; the static methods find the logger through
// it.
constinit std::atomic<SessionLogger*> g_sessionlogger{nullptr};

namespace {

// Longest time a partly filled batch waits before Update posts it.
constexpr float kFlushSeconds = 10.0f;
constexpr u32 kMaxPostAttempts = 3;
constexpr u64 kSyncResponseCapacity = 16384;
// How long a crashing thread waits for the logger's lock.
constexpr s64 kCrashLockWaitMs = 250;

constinit const char* s_serviceAddress = nullptr;

// The timeout code is -1, which is not one of libcurl's own codes, so it must be caught before the
// cast.
const char* ResultText(s32 result) {
    return result == CurlTimeoutCode ? "Timeout" : curl_easy_strerror(static_cast<CURLcode>(result));
}

// Gives the machine id as hex digits, or an empty string when the system supplies none.
rde::string ClientId() {
    LocalScope<1024> scope;
    u8* id = nullptr;
    u32 length = 0;
    if (!GetMachineId(scope, &id, &length) || !id) return rde::string();
    return ToHexString(id, length);
}

rde::string Decimal(s64 value) {
    // The longest s64, -9223372036854775808, takes 20 characters and a terminator, so 24 bytes are
    // enough.
    char text[24];
    snprintf(text, sizeof(text), "%" PRId64, value);
    return rde::string(text);
}

// Runs fn(logger) under the logger's lock; nothing without a logger.
template <class Fn>
void WithLogger(Fn&& fn) {
    SessionLogger* logger = g_sessionlogger.load();
    if (!logger) return;
    // fn runs with the lock held, so it must use AddHit or PostHits directly and not call LogEvent
    // or SetParameter, which would take the same lock again.
    FutexLock lock(logger->m_lock);
    fn(*logger);
}

void CrashReport(const char* text) { SessionLogger::LogException(text); }

}  // namespace

// Orders keys by plain bytes, with the shorter one first when it is a prefix of the other: "cd"
// comes before "cd1", and "cd1" before "cid".
bool SessionLogger::ByteOrder::operator()(const rde::string& a, const rde::string& b) const {
    const u32 n = a.length() < b.length() ? a.length() : b.length();
    const int c = memcmp(a.c_str(), b.c_str(), n);
    return c != 0 ? c < 0 : a.length() < b.length();
}

rde::string ToHexString(const u8* bytes, u32 count) {
    static const char kDigits[] = "0123456789ABCDEF";
    rde::string out;
    if (!bytes || count == 0) return out;
    out.reserve(count * 2);
    for (u32 i = 0; i < count; ++i) {
        // The high half of the byte comes first, so 0xAF becomes "AF".
        const char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
        out.append(pair, 2);
    }
    return out;
}

// Puts "&" before the pair, so out must already begin with a first pair such as "v=1" or
// "t=event". Key and value both pass through Escape, and a null value is written as an empty one.
void AppendParameter(rde::string& out, const char* key, const char* value) {
    CurlHandle encoder;
    out.append("&");
    out.append(encoder.Escape(key).c_str());
    out.append("=");
    out.append(encoder.Escape(value ? value : "").c_str());
}

void AppendParameter(rde::string& out, const char* key, s64 value) {
    AppendParameter(out, key, Decimal(value).c_str());
}

// Only the pointer is kept. The text must stay alive until the constructor has read it, and a call
// after that does not change the URL of an existing logger.
void SessionLogger::SetServiceAddress(const char* serviceAddress) { s_serviceAddress = serviceAddress; }

SessionLogger::SessionLogger() {
    tqAssertMsg(g_sessionlogger.load() == nullptr, "g_sessionlogger == nullptr");
    // Must come before the SetParameter calls below: they reach the logger through this pointer
    // and would be dropped without it.
    g_sessionlogger = this;
    const char* address = s_serviceAddress ? s_serviceAddress : kAnalyticsServiceAddress;
    // The batch size selects the endpoint: 1 posts to "/collect" and 20 to "/batch". Any other
    // size leaves URL empty and trips the assert below, so a new size needs its own path here.
    if (m_batchSize == 1 || m_batchSize == 20) {
        URL.assign(address);
        URL.append(m_batchSize == 1 ? "/collect" : "/batch");
    }
    tqAssertMsg(!URL.empty(), "!URL.empty()");

    SetParameter("cid", ClientId().c_str());
    SetParameter("cd1", GetCpuInfo().m_brand);
    rde::string text;
    GetOsVersionText(text);
    SetParameter("cd3", text.c_str());
    rde::string ram;
    GetInstalledRamText(ram);
    SetParameter("cd4", ram.c_str());
    SetParameter("cd5", "");
    char locale[86];
    if (os::GetUserLocaleName(locale, sizeof(locale))) SetParameter("ul", locale);
    SetParameter("ds", "app");

    if (g_sessionLoggerLog.On()) {
        // The logger is already visible to other threads at this point, so even the constructor
        // has to lock before walking the parameters.
        FutexLock lock(m_lock);
        tqLogInfoIf(g_sessionLoggerLog, "URL:%s", URL.c_str());
        tqLogInfoIf(g_sessionLoggerLog, "Batch Size:%d", m_batchSize);
        for (const auto& [key, value] : m_parameters)
            tqLogInfoIf(g_sessionLoggerLog, "%s:%s", key.c_str(), value.c_str());
    }
    // Installed last, when the URL and parameters a crash report needs are in place.
    internal::SetCrashReportHook(&CrashReport);
}

SessionLogger::~SessionLogger() {
    // The hook goes first, so that a crash during the remaining steps does not start a report on a
    // logger being torn down.
    internal::SetCrashReportHook(nullptr);
    m_lock.Lock();
    // The null pool makes this block until the queued hits have been posted, each batch once and
    // without a retry.
    PostHits(nullptr, true);
    for (AsyncPostHandle* post : m_posts) AsyncPostHandle::Destroy(post);
    m_posts.clear();
    tqAssertMsg(g_sessionlogger.load() == this, "g_sessionlogger == this");
    g_sessionlogger = nullptr;
    m_lock.Unlock();
}

// The caller must hold m_lock, as WithLogger and LogException do.
void SessionLogger::AddHit(const rde::string& hit) { m_hits.push_back(hit); }

// Builds the part shared by the hits of one batch. As the parameters are read only now, a hit
// queued before a SetParameter call is still sent with the new value.
rde::string SessionLogger::BaseLine() const {
    rde::string line("v=1");
    for (const auto& [key, value] : m_parameters) AppendParameter(line, key.c_str(), value.c_str());
    return line;
}

// Needs m_lock held. With 45 hits and a batch size of 20, flushAll posts bodies of 20, 20 and 5
// hits; without it only the first 20 go out. The timer restarts even if nothing is queued.
void SessionLogger::PostHits(JobPool* pool, bool flushAll) {
    do {
        m_flushTimer = kFlushSeconds;
        rde::string body;
        const rde::string base = m_hits.empty() ? rde::string() : BaseLine();
        s32 taken = 0;
        while (taken < m_batchSize && !m_hits.empty()) {
            // Each hit is a complete line of its own, base part included, and the separator goes
            // only between lines.
            if (!body.empty()) body.append("\n");
            body.append(base.c_str(), base.length());
            body.append("&");
            body.append(m_hits[0].c_str(), m_hits[0].length());
            // The last hit moves to the front, so hits do not leave in the order they were logged:
            // A, B, C are written as A, C, B.
            m_hits.erase_unordered(m_hits.begin());
            ++taken;
        }
        if (taken == 0) return;
        tqLogInfoIf(g_sessionLoggerDebugLog, "Attempting to post:\n%s", body.c_str());
        // With a pool the post is only started here, and Update later collects its result from
        // m_posts.
        if (pool) {
            m_posts.push_back(
                AsyncPostHandle::Create(*pool, body.c_str(), body.length(), URL.c_str(), ContentType::None));
        } else {
            CurlHandle handle;
            ReallocBuffer response;
            response.SetCapacity(kSyncResponseCapacity);
            response.Clear();
            const s32 result = handle.Post(response, body.c_str(), body.length(), URL.c_str(), ContentType::None);
            // The hits have already left the queue, so a failure on this path is logged and the
            // batch is not sent again.
            if (result != 0) tqLogInfoIf(g_sessionLoggerLog, "POST FAILED: err=%d %s", result, ResultText(result));
            tqLogInfoIf(g_sessionLoggerLog, "Response : %s", response.Text());
        }
    } while (flushAll && !m_hits.empty());
}

void SessionLogger::SetParameter(const char* key, const char* value) {
    // A null key is ignored, whereas a null value is stored as an empty string. Setting an
    // existing key replaces its value.
    if (!key) return;
    WithLogger([&](SessionLogger& logger) { logger.m_parameters[rde::string(key)] = rde::string(value ? value : ""); });
}

void SessionLogger::LogEvent(const char* category, const char* action, const char* label, s64 value) {
    WithLogger([&](SessionLogger& logger) {
        tqLogInfoIf(g_sessionLoggerLog, "LogEvent %s %s %s %" PRId64, category, action, label, value);
        // A hit starts without "&" because PostHits inserts one between the base line and the hit.
        rde::string hit("t=event");
        AppendParameter(hit, "ec", category);
        AppendParameter(hit, "ea", action);
        AppendParameter(hit, "el", label);
        AppendParameter(hit, "ev", value);
        tqLogInfoIf(g_sessionLoggerDebugLog, "%s", hit.c_str());
        logger.AddHit(hit);
    });
}

void SessionLogger::LogScreenView(const char* name, const char* extra) {
    WithLogger([&](SessionLogger& logger) {
        tqLogInfoIf(g_sessionLoggerLog, "LogScreenView %s", name);
        rde::string hit("t=screenview");
        AppendParameter(hit, "cd", name);
        // Appended as it stands, so extra must be encoded already and start with "&".
        if (extra) hit.append(extra);
        tqLogInfoIf(g_sessionLoggerDebugLog, "LogScreenView %s", hit.c_str());
        logger.AddHit(hit);
    });
}

void SessionLogger::LogTiming(const char* category, const char* variable, s64 milliseconds) {
    WithLogger([&](SessionLogger& logger) {
        tqLogInfoIf(g_sessionLoggerLog, "LogTiming %s %s %" PRId64, category, variable, milliseconds);
        rde::string hit("t=timing");
        AppendParameter(hit, "utc", category);
        AppendParameter(hit, "utv", variable);
        AppendParameter(hit, "utt", milliseconds);
        tqLogInfoIf(g_sessionLoggerDebugLog, "LogTiming %s", hit.c_str());
        logger.AddHit(hit);
    });
}

void SessionLogger::LogExerciseEvent(const char* module, s32 exercise, const char* action, s32 elapsedMs) {
    WithLogger([&](SessionLogger& logger) {
        // Module "Intro" and exercise 3 give "t=event&ec=Intro-Exercise-3". The module name is not
        // passed through Escape, so it must contain only characters that may appear in an encoded
        // value.
        rde::string hit("t=event&ec=");
        hit.append(module ? module : "");
        hit.append("-Exercise-");
        hit.append(Decimal(exercise).c_str());
        AppendParameter(hit, "ea", action);
        AppendParameter(hit, "el", "elapsed");
        AppendParameter(hit, "ev", s64(elapsedMs));
        tqLogInfoIf(g_sessionLoggerDebugLog, "LogExerciseEvent %s", hit.c_str());
        logger.AddHit(hit);
    });
}

void SessionLogger::LogCheckpoint(const char* name, s32 lap, s32 checkpoint, double seconds) {
    // Saves building the strings when nobody would take them; LogEvent and LogTiming check for the
    // logger again themselves.
    if (!g_sessionlogger.load()) return;
    rde::string category(name ? name : "");
    category.append("-Checkpoint-");
    category.append(Decimal(checkpoint).c_str());
    rde::string label("Lap-");
    label.append(Decimal(lap).c_str());
    // The fraction of a millisecond is cut off, not rounded: 12.3456 seconds become 12345.
    const s64 milliseconds = s64(seconds * 1000.0);
    // Called without the lock, since both calls take it on their own. Hits from other threads may
    // therefore land between the two.
    LogEvent(category.c_str(), "Reached", label.c_str(), milliseconds);
    LogTiming(category.c_str(), label.c_str(), milliseconds);
}

void SessionLogger::LogException(const char* description) {
    SessionLogger* logger = g_sessionlogger.load();
    if (!logger) return;
    // The crashing thread may hold the lock itself: wait boundedly, never for good.
    const s64 deadline = GetTimeMs() + kCrashLockWaitMs;
    BusyWait<0> wait(nullptr);
    while (!logger->m_lock.TryLock()) {
        // After about 250 ms the report is given up, which is better than hanging a process that
        // is already crashing.
        if (GetTimeMs() > deadline) return;
        wait.Wait();
    }
    rde::string hit("t=exception");
    AppendParameter(hit, "exd", description);
    AppendParameter(hit, "exf", s64(1));
    logger->AddHit(hit);
    // Posts on this thread, since a crashing process may never reach another Update. Hits queued
    // earlier go out as well.
    logger->PostHits(nullptr, true);
    logger->m_lock.Unlock();
}

bool SessionLogger::IsActive() { return g_sessionlogger.load() != nullptr; }

void SessionLogger::Update(JobPool& pool, float deltaSeconds) {
    WithLogger([&](SessionLogger& logger) {
        logger.m_flushTimer -= deltaSeconds;
        // Either condition is enough, and at most one batch is posted per call. A longer queue
        // drains over the following calls.
        if (logger.m_flushTimer < 0.0f || logger.m_hits.size() >= u32(logger.m_batchSize))
            logger.PostHits(&pool, false);
        rde::vector<AsyncPostHandle*>& posts = logger.m_posts;
        for (u32 i = 0; i < posts.size();) {
            AsyncPostHandle* post = posts[i];
            if (!post->IsDone()) {
                ++i;
                continue;
            }
            const s32 result = post->GetResult();
            tqLogInfoIf(g_sessionLoggerDebugLog, "POST result: err=%d %s", result, ResultText(result));
            if (result != 0) {
                tqLogError("SessionLogger", "POST FAILED: err=%d %s", result, ResultText(result));
                CurlHandle encoder;
                tqLogError("SessionLogger", "Response : %s", encoder.Escape(post->GetResponse().Text()).c_str());
                // A failed post with 2 attempts is started again and keeps its slot. At 3 it is
                // destroyed below, and its hits are lost.
                if (post->GetAttempts() < kMaxPostAttempts) {
                    tqLogInfoIf(g_sessionLoggerDebugLog, "retry");
                    post->Retry(pool);
                    ++i;
                    continue;
                }
            }
            AsyncPostHandle::Destroy(post);
            // The last post takes this slot, so i is not advanced.
            posts.erase_unordered(posts.begin() + i);
        }
    });
}

// Writes to the local log only and needs no logger, so it can be called before one exists.
void SessionLogger::LogSystemInfo() {
    const CpuInfo& cpu = GetCpuInfo();
    tqLogInfo("Global", "CPU: %s %s", cpu.m_vendor, cpu.m_brand);
    rde::string text;
    GetOsVersionText(text);
    tqLogInfo("Global", "OS: %s", text.c_str());
    rde::string ram;
    GetInstalledRamText(ram);
    tqLogInfo("Global", "%s", ram.c_str());
    tqLogInfo("Global", "Client: %s", ClientId().c_str());
}

}  // namespace tavik
