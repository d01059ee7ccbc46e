#include "tavik/core/log.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/os/os.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/thread/futex.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct InMemoryLog::Node {
    Node* prev;
    Node* next;
    rde::string text;
};

namespace {

struct LogFileState {
    // Read by every line without the lock; the start-up may change it meanwhile.
    std::atomic<bool> enabled{true};
    bool keepOpen = true;
    std::atomic<bool> flushEachLine{false};
    const char* fileName = "log.txt";
    Futex lock;
    FILE* file = nullptr;
    // Set at the first open of the run: later opens append instead of wiping.
    bool openedThisRun = false;

    ~LogFileState() {
        if (file) fclose(file);
        file = nullptr;
    }
};

constinit LogFileState g_logFile;
constinit Futex g_memoryLogLock;
// Set once the process is crashing: the crashing thread may hold a sink's lock.
constinit std::atomic<bool> g_crashLogging{false};
constinit std::atomic<bool> g_logFileLockStuck{false};

// The log file's lock; while crashing, taken with a bounded wait (1,000
// attempts 1 ms apart, then one attempt per line once it was missed).
class LogFileGuard {
public:
    LogFileGuard() {
        if (!g_crashLogging.load()) {
            g_logFile.lock.Lock();
            m_held = true;
            return;
        }
        const u32 attempts = g_logFileLockStuck.load() ? 1 : 1000;
        for (u32 i = 0; i < attempts && !m_held; ++i) {
            m_held = g_logFile.lock.TryLock();
            if (!m_held && i + 1 < attempts) os::SleepMs(1);
        }
        if (!m_held) g_logFileLockStuck = true;
    }
    ~LogFileGuard() {
        if (m_held) g_logFile.lock.Unlock();
    }
    LogFileGuard(const LogFileGuard&) = delete;
    LogFileGuard& operator=(const LogFileGuard&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held = false;
};
constinit std::atomic<InMemoryLog*> g_memoryLog{nullptr};
constinit std::atomic<LogSinkHook> g_profilerLogHook{nullptr};

// The calling thread's line buffer, freed when the thread ends.
struct ThreadLogBuffer {
    char* data = nullptr;
    bool dead = false;
    ~ThreadLogBuffer() {
        AlignedFree(data);
        data = nullptr;
        dead = true;
    }
};
thread_local ThreadLogBuffer t_logBuffer;

char* ThreadBuffer() {
    ThreadLogBuffer& b = t_logBuffer;
    if (!b.data && !b.dead) {
        MemoryTag tag = DevFeaturesTag();
        if (tag.id == 0) tag = GlobalHeapTag();
        b.data = static_cast<char*>(AlignedMalloc(kLogLineBufferSize, 1, tag));
    }
    return b.data;
}

const char* FileNameOnly(const char* file) {
    if (!file) return "";
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

void FormatLine(char* buffer, int line, const char* file, const char* level, const char* channel, const char* format,
                va_list args) {
    int n = snprintf(buffer, kLogLineBufferSize, "%s(%d) : %s : %s : ", FileNameOnly(file), line, level, channel);
    if (n < 0) n = 0;
    if (n > kLogLineBufferSize - 3) n = kLogLineBufferSize - 3;
    int room = kLogLineBufferSize - 3 - n;  // message characters plus its zero
    int m = room > 0 ? vsnprintf(buffer + n, static_cast<size_t>(room), format, args) : 0;
    if (m < 0) m = 0;
    if (m > room - 1) m = room > 0 ? room - 1 : 0;
    char* end = buffer + n + m;
    end[0] = '\r';
    end[1] = '\n';
    end[2] = 0;
}

tqNOINLINE void FormatAndOutputOnStack(int line, const char* file, const char* level, const char* channel,
                                       const char* format, va_list args) {
    // The thread's buffer is already gone (thread-exit teardown).
    char buffer[kLogLineBufferSize];
    FormatLine(buffer, line, file, level, channel, format, args);
    LogOutput(buffer);
}

InMemoryLog* CreateMemoryLogLocked() {
    auto* created = static_cast<InMemoryLog*>(AlignedMalloc(sizeof(InMemoryLog), 16, GlobalHeapTag()));
    new (created) InMemoryLog();
    g_memoryLog = created;
    return created;
}

void AppendToMemoryLog(const char* text) {
    auto* node = new InMemoryLog::Node{nullptr, nullptr, rde::string(text)};
    InMemoryLog::Node* drop = nullptr;
    {
        // The log is read under the lock: ReleaseMemoryLog may take it away
        // while another thread is still logging.
        FutexLock lock(g_memoryLogLock);
        InMemoryLog* log = g_memoryLog.load();
        if (!log) log = CreateMemoryLogLocked();
        node->prev = log->m_newest;
        if (log->m_newest)
            log->m_newest->next = node;
        else
            log->m_oldest = node;
        log->m_newest = node;
        ++log->m_count;
        if (++log->m_stored > log->m_capacity) {
            drop = log->m_oldest;
            log->m_oldest = drop->next;
            log->m_oldest->prev = nullptr;
            --log->m_stored;
        }
    }
    delete drop;
}

bool OpenLogFileLocked() {
    char path[kUserFolderMax + 16];
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    snprintf(path, sizeof(path), "%s%s", folder, g_logFile.fileName);
    g_logFile.file = fopen(path, g_logFile.openedThisRun ? "ab" : "wb");
    if (g_logFile.file) g_logFile.openedThisRun = true;
    return g_logFile.file != nullptr;
}

void WriteToLogFile(const char* text) {
    if (!g_logFile.enabled) return;
    LogFileGuard lock;
    if (!lock.Held()) return;
    if (!g_logFile.file && !OpenLogFileLocked()) return;
    fwrite(text, 1, strlen(text), g_logFile.file);
    if (g_logFile.keepOpen) {
        if (g_logFile.flushEachLine.load() || g_crashLogging.load()) fflush(g_logFile.file);
    } else {
        fclose(g_logFile.file);
        g_logFile.file = nullptr;
    }
}

}  // namespace

void LogOutput(const char* text) {
    fputs(text, stdout);
    // The process ends by a signal, which drops what stdio still buffers.
    if (g_crashLogging.load()) fflush(stdout);
    os::DebuggerOutput(text);
    if (LogSinkHook hook = g_profilerLogHook.load()) hook(text);
    // Nobody reads the recent lines after a crash, and they need the heap.
    if (!g_crashLogging.load()) AppendToMemoryLog(text);
    WriteToLogFile(text);
}

void DebugOutputV(int line, const char* file, const char* level, const char* channel, const char* format,
                  va_list args) {
    char* buffer = ThreadBuffer();
    if (!buffer) {
        FormatAndOutputOnStack(line, file, level, channel, format, args);
        return;
    }
    FormatLine(buffer, line, file, level, channel, format, args);
    LogOutput(buffer);
}

void LogPrintf(int line, const char* file, const char* level, const char* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugOutputV(line, file, level, channel, format, args);
    va_end(args);
}

u32 InMemoryLog::SizeLocked() const { return m_count < m_capacity ? m_count : m_capacity; }

u32 InMemoryLog::GetLogSize() const {
    FutexLock lock(g_memoryLogLock);
    return SizeLocked();
}

u32 InMemoryLog::GetTotalLines() const {
    FutexLock lock(g_memoryLogLock);
    return m_count;
}

void InMemoryLog::GetLinesSince(u32 total, Visitor visitor, void* user) const {
    FutexLock lock(g_memoryLogLock);
    const u32 added = m_count - total;
    u32 i = 0;
    for (Node* n = m_oldest; n; n = n->next, ++i) {
        if (m_stored - i <= added) visitor(user, i, n->text.c_str());
    }
}

void InMemoryLog::GetLogItem(u32 idxBegin, u32 idxEnd, Visitor visitor, void* user) const {
    bool beginValid, endValid;
    {
        FutexLock lock(g_memoryLogLock);
        const u32 size = SizeLocked();
        beginValid = idxBegin < size;
        endValid = idxEnd <= size;
        u32 i = 0;
        for (Node* n = m_oldest; n && i < idxEnd; n = n->next, ++i) {
            if (i >= idxBegin) visitor(user, i, n->text.c_str());
        }
    }
    // Reported outside the lock: the report is a line for this very log.
    tqAssertMsg(beginValid, "idxBegin < GetLogSize()");
    tqAssertMsg(endValid, "idxEnd <= GetLogSize()");
}

InMemoryLog* GetMemoryLog() {
    if (InMemoryLog* log = g_memoryLog.load()) return log;
    FutexLock lock(g_memoryLogLock);
    InMemoryLog* log = g_memoryLog.load();
    if (!log) log = CreateMemoryLogLocked();
    tqAssertMsg(log, "g_log");
    return log;
}

void DestroyMemoryLog(InMemoryLog* log) {
    if (!log) return;
    for (InMemoryLog::Node* n = log->m_oldest; n;) {
        InMemoryLog::Node* next = n->next;
        delete n;
        n = next;
    }
    log->~InMemoryLog();
    AlignedFree(log);
}

void ReleaseMemoryLog() {
    InMemoryLog* log;
    {
        FutexLock lock(g_memoryLogLock);
        log = g_memoryLog.exchange(nullptr);
    }
    // Unlinked under the lock, so no appender can still hold it.
    DestroyMemoryLog(log);
}

void ShutdownLogging() {
    // The game registers no named on-disk logs; the log file itself stays
    // open until its state is destroyed at exit.
}

void GetUserFolder(char (&path)[kUserFolderMax]) {
    char base[kUserFolderMax];
    path[0] = 0;
    if (!os::GetApplicationDataFolder(base, sizeof(base))) return;
    char folder[kUserFolderMax];
    int n = snprintf(folder, sizeof(folder), "%s/Korvo Viraze Zerera", base);
    if (n <= 0 || n >= kUserFolderMax - 1) return;
    if (!os::CreateFolders(folder)) return;
    memcpy(path, folder, static_cast<size_t>(n));
    path[n] = '/';
    path[n + 1] = 0;
}

void ApplyLogLevel(int level) {
    g_logFile.enabled = level > 0;
    g_logFile.flushEachLine = level > 1;
    FlushLogFile();
}

void FlushLogFile() {
    LogFileGuard lock;
    if (lock.Held() && g_logFile.file) fflush(g_logFile.file);
}

void CloseLogFile() {
    LogFileGuard lock;
    if (!lock.Held()) return;
    if (g_logFile.file) fclose(g_logFile.file);
    g_logFile.file = nullptr;
}

bool IsLogFileOpen() {
    LogFileGuard lock;
    return lock.Held() && g_logFile.file != nullptr;
}

void SetProfilerLogHook(LogSinkHook hook) { g_profilerLogHook = hook; }

namespace internal {
void EnterCrashLogging() { g_crashLogging = true; }

void CloseLogFileAfterCrash(const char* line) {
    LogFileGuard lock;
    // Without the lock the file stays as it is: its holder may be writing it.
    if (!lock.Held() || !g_logFile.file) return;
    if (line) fputs(line, g_logFile.file);
    fclose(g_logFile.file);
    g_logFile.file = nullptr;
}

void FreeThreadLogBuffer() {
    AlignedFree(t_logBuffer.data);
    t_logBuffer.data = nullptr;
}
void ResetLogFileForTest() {
    CloseLogFile();
    FutexLock lock(g_logFile.lock);
    g_logFile.openedThisRun = false;
}
}  // namespace internal

}  // namespace tavik
