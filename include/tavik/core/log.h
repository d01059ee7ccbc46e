#pragma once
// One function writes every diagnostic line: standard output, the debugger
// output, the profiler hook, the in-memory log of recent lines and log.txt.
#include <cstdarg>

#include "tavik/core/types.h"

namespace tavik {

constexpr int kLogLineBufferSize = 16384;
constexpr int kUserFolderMax = 260;
// The user folder's own name inside the application-data folder.
constexpr const char* kUserFolderName = "Korvo Viraze Zerera";

void LogPrintf(int line, const char* file, const char* level, const char* channel, const char* format, ...)
    tqPRINTF_LIKE(5, 6);
void DebugOutputV(int line, const char* file, const char* level, const char* channel, const char* format, va_list args)
    tqPRINTF_LIKE(5, 0);
// Hands a finished text (header and line end included) to every sink.
void LogOutput(const char* text);

// Recent lines for the developer log window; oldest first.
class InMemoryLog {
public:
    using Visitor = void (*)(void* user, u32 index, const char* text);
    // min(lines ever added, capacity).
    u32 GetLogSize() const;
    // Lines logged since the start, including those no longer held.
    u32 GetTotalLines() const;
    // Visits the held lines logged after the first `total` lines, oldest first.
    void GetLinesSince(u32 total, Visitor visitor, void* user) const;
    template <class F>
    void GetLinesSince(u32 total, F&& f) const {
        GetLinesSince(
            total, [](void* u, u32 i, const char* t) { (*static_cast<F*>(u))(i, t); }, &f);
    }
    void GetLogItem(u32 idxBegin, u32 idxEnd, Visitor visitor, void* user) const;
    template <class F>
    void GetLogItem(u32 idxBegin, u32 idxEnd, F&& f) const {
        GetLogItem(
            idxBegin, idxEnd, [](void* u, u32 i, const char* t) { (*static_cast<F*>(u))(i, t); }, &f);
    }

    struct Node;
    u32 m_capacity = 4096;
    u32 m_count = 0;
    Node* m_oldest = nullptr;
    Node* m_newest = nullptr;
    u32 m_stored = 0;

private:
    u32 SizeLocked() const;
};

InMemoryLog* GetMemoryLog();
void DestroyMemoryLog(InMemoryLog* log);
// Exchanges the published in-memory log with null under its lock and destroys it.
void ReleaseMemoryLog();

void ShutdownLogging();

// Fills path with the user folder ending in '/', creating it when missing;
// the empty string when it cannot be resolved or created, so files land in
// the working folder (one WARN line per process names it).
void GetUserFolder(char (&path)[kUserFolderMax]);

// A program other than the game (the platform library) names its own folder
// inside the application-data folder and its own file, before its first line;
// both texts must live as long as the program.
void SetLogFileLocation(const char* folderName, const char* fileName);
// Start-up log settings: level above 0 writes log.txt, above 1 flushes every line.
void ApplyLogLevel(int level);
void FlushLogFile();
// Closes log.txt; later lines append to the same run's file instead of wiping it.
void CloseLogFile();
bool IsLogFileOpen();

// The profiler kit's log sink; null until the profiler exists.
using LogSinkHook = void (*)(const char* text);
void SetProfilerLogHook(LogSinkHook hook);

namespace internal {
// The process is crashing: from here on every log lock is taken with a bounded
// wait and a sink whose lock cannot be had is skipped (the crashing thread may
// hold it); nothing needs the heap (the crashing thread may hold its lock):
// standard output and log.txt are written straight to their descriptors, a
// thread without a line buffer formats on its stack, the in-memory log is
// skipped.
void EnterCrashLogging();
// Writes line (when not null) into log.txt and closes it, when the file is
// open and its lock can be had. Later lines append to the same file.
void CloseLogFileAfterCrash(const char* line);
// Frees the calling thread's line buffer. RunThreadExitCallbacks calls it;
// threads the engine did not start free theirs when they end.
void FreeThreadLogBuffer();
// Forgets that log.txt was opened in this run, so a test can start a fresh file.
void ResetLogFileForTest();
}  // namespace internal

}  // namespace tavik

#define tqLOG(level, channel, ...) ::tavik::LogPrintf(__LINE__, __FILE__, level, channel, __VA_ARGS__)
#define tqLogInfo(channel, ...) tqLOG("INFO", channel, __VA_ARGS__)
#define tqLogWarn(channel, ...) tqLOG("WARN", channel, __VA_ARGS__)
#define tqLogError(channel, ...) tqLOG("ERROR", channel, __VA_ARGS__)
