#include "tavik/core/log.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/process_order.h"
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
    // While crashing, log.txt is written through its descriptor: stdio may
    // need the heap, and the crashing thread may hold the heap's lock.
    s32 crashFile = -1;
    // Set at the first open of the run: later opens append instead of wiping.
    bool openedThisRun = false;
    // Set by the exit-time close: lines of later destructors reach standard
    // output only, never a closed or reopened file.
    std::atomic<bool> closedAtExit{false};

    // Closed under the lock, or, when a stuck holder keeps it, left as it is
    // (the holder may be writing it); then the lock's own check reports.
    ~LogFileState() {
        bool held = false;
        for (u32 i = 0; i < 1000 && !(held = lock.TryLock()); ++i) os::SleepMs(1);
        closedAtExit = true;
        if (!held) return;
        if (file) fclose(file);
        file = nullptr;
        lock.Unlock();
    }
};

tqPROCESS_STAGE(Logging) constinit LogFileState g_logFile;
tqPROCESS_STAGE(Logging) constinit Futex g_memoryLogLock;
// Set once the process is crashing: the crashing thread may hold a sink's lock.
constinit std::atomic<bool> g_crashLogging{false};
constinit std::atomic<bool> g_logFileLockStuck{false};
constinit std::atomic<bool> g_stdoutDetached{false};
constinit std::atomic<bool> g_userFolderWarned{false};
constinit const char* g_userFolderName = kUserFolderName;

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
    // No heap while crashing: a thread without a buffer formats on its stack.
    if (!b.data && !b.dead && !g_crashLogging.load()) {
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
    // A message's own line end would leave a bare LF: every line ends CR LF.
    while (m > 0 && (buffer[n + m - 1] == '\n' || buffer[n + m - 1] == '\r')) --m;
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

// The user folder ending in '/'; false, with the empty string, when it cannot
// be resolved or created.
bool ResolveUserFolder(char (&path)[kUserFolderMax], char (&folder)[kUserFolderMax]) {
    char base[kUserFolderMax];
    path[0] = 0;
    folder[0] = 0;
    if (!os::GetApplicationDataFolder(base, sizeof(base))) return false;
    int n = snprintf(folder, sizeof(folder), "%s/%s", base, g_userFolderName);
    if (n <= 0 || n >= kUserFolderMax - 1 || !os::CreateFolders(folder)) return false;
    memcpy(path, folder, static_cast<size_t>(n));
    path[n] = '/';
    path[n + 1] = 0;
    return true;
}

// Files meant for the user folder land in the working folder: say so, once.
void WarnUserFolderFallback(const char* folder) {
    if (g_userFolderWarned.exchange(true)) return;
    char used[4096];
    if (!os::GetCurrentFolder(used, sizeof(used))) snprintf(used, sizeof(used), "%s", "the working folder");
    if (folder[0])
        tqLogWarn("Global", "Cannot create the user folder '%s'; files go to '%s'", folder, used);
    else
        tqLogWarn("Global", "No application-data folder (unset or too long); files go to '%s'", used);
}

// Fills path with log.txt's path; false when the user folder fell back.
bool LogFilePath(char (&path)[kUserFolderMax + 16], char (&folder)[kUserFolderMax]) {
    char userFolder[kUserFolderMax];
    const bool resolved = ResolveUserFolder(userFolder, folder);
    snprintf(path, sizeof(path), "%s%s", userFolder, g_logFile.fileName);
    return resolved;
}

// Sets *fellBack when the user folder could not be used.
bool OpenLogFileLocked(bool* fellBack, char (&folder)[kUserFolderMax]) {
    char path[kUserFolderMax + 16];
    *fellBack = !LogFilePath(path, folder);
    g_logFile.file = fopen(path, g_logFile.openedThisRun ? "ab" : "wb");
    if (g_logFile.file) g_logFile.openedThisRun = true;
    return g_logFile.file != nullptr;
}

// Crashing: the open stream's descriptor, or log.txt opened without stdio.
bool OpenCrashLogFileLocked(bool* fellBack, char (&folder)[kUserFolderMax]) {
    if (g_logFile.crashFile >= 0) return true;
    if (g_logFile.file) {
        g_logFile.crashFile = os::DetachStream(g_logFile.file);
        g_logFile.file = nullptr;  // left unclosed: fclose frees
        return g_logFile.crashFile >= 0;
    }
    char path[kUserFolderMax + 16];
    *fellBack = !LogFilePath(path, folder);
    s32 error = 0;
    g_logFile.crashFile = os::OpenCrashLogFile(path, g_logFile.openedThisRun, &error);
    if (g_logFile.crashFile >= 0) g_logFile.openedThisRun = true;
    return g_logFile.crashFile >= 0;
}

// Returns true when the user folder fell back while opening log.txt; folder
// holds the one that could not be used.
bool WriteToLogFile(const char* text, char (&folder)[kUserFolderMax]) {
    bool fellBack = false;
    if (!g_logFile.enabled || g_logFile.closedAtExit) return false;
    LogFileGuard lock;
    if (!lock.Held() || g_logFile.closedAtExit) return false;
    if (g_crashLogging.load()) {
        s32 error = 0;
        if (OpenCrashLogFileLocked(&fellBack, folder)) os::WriteCrashFile(g_logFile.crashFile, text, &error);
        return fellBack;
    }
    if (!g_logFile.file && !OpenLogFileLocked(&fellBack, folder)) return fellBack;
    fwrite(text, 1, strlen(text), g_logFile.file);
    if (g_logFile.keepOpen) {
        if (g_logFile.flushEachLine.load()) fflush(g_logFile.file);
    } else {
        fclose(g_logFile.file);
        g_logFile.file = nullptr;
    }
    return fellBack;
}

}  // namespace

void LogOutput(const char* text) {
    const bool crashing = g_crashLogging.load();
    if (crashing) {
        // The process ends by a signal, which drops what stdio buffers; and
        // stdio may need the heap. What it holds goes out first, once.
        if (!g_stdoutDetached.exchange(true)) fflush(stdout);
        os::WriteStandardOutput(text);
    } else {
        fputs(text, stdout);
    }
    os::DebuggerOutput(text);
    if (LogSinkHook hook = g_profilerLogHook.load()) hook(text);
    // Nobody reads the recent lines after a crash, and they need the heap.
    if (!crashing) AppendToMemoryLog(text);
    char folder[kUserFolderMax];
    // Outside the log file's lock: the warning is a line of its own.
    if (WriteToLogFile(text, folder)) WarnUserFolderFallback(folder);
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
    char folder[kUserFolderMax];
    if (!ResolveUserFolder(path, folder)) WarnUserFolderFallback(folder);
}

void SetLogFileLocation(const char* folderName, const char* fileName) {
    LogFileGuard lock;
    if (!lock.Held()) return;
    g_userFolderName = folderName;
    g_logFile.fileName = fileName;
}

void ApplyLogLevel(int level) {
    g_logFile.enabled = level > 0;
    g_logFile.flushEachLine = level > 1;
    FlushLogFile();
}

void FlushLogFile() {
    // After the exit-time close the lock may be stuck with its last holder.
    if (g_logFile.closedAtExit) return;
    LogFileGuard lock;
    if (lock.Held() && g_logFile.file) fflush(g_logFile.file);
}

void CloseLogFile() {
    if (g_logFile.closedAtExit) return;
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
    if (!lock.Held()) return;
    if (g_logFile.file) {
        g_logFile.crashFile = os::DetachStream(g_logFile.file);
        g_logFile.file = nullptr;  // left unclosed: fclose frees
    }
    if (g_logFile.crashFile < 0) return;
    s32 error = 0;
    if (line) os::WriteCrashFile(g_logFile.crashFile, line, &error);
    os::CloseCrashFile(g_logFile.crashFile, &error);
    g_logFile.crashFile = -1;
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
