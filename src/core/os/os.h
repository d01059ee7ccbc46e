#pragma once
// The engine's OS layer: the only code that talks to POSIX and Linux directly.
#include "tavik/core/types.h"

namespace tavik::os {

// $XDG_DATA_HOME, else $HOME/.local/share; false when neither is known.
bool GetApplicationDataFolder(char* out, u32 capacity);
// Creates every missing folder of path; true when it exists afterwards.
bool CreateFolders(const char* path);
// Makes path the process's current folder; false with *error when it cannot.
bool SetCurrentFolder(const char* path, s32* error);
// The absolute current folder; false when it cannot be told or does not fit.
bool GetCurrentFolder(char* out, u32 capacity);

bool IsDebuggerAttached();
// Traps into an attached debugger; execution continues when it resumes.
void DebuggerBreak();
// The debugger output sink. Standard output already carries every line here.
inline void DebuggerOutput(const char*) {}

// Ends the process at once, without running exit-time destructors.
[[noreturn]] void ExitProcess(int code);

// Flush-to-zero and denormals-are-zero on the calling thread.
void SetFloatingPointMode();

enum class MessageBoxButtons { Ok, RetryCancel, AbortRetryIgnore };
enum class MessageBoxIcon { Error, Warning, Information };
enum class MessageBoxAnswer { Ok, Cancel, Retry, Abort, Ignore };

// Logs the box as a line on stderr; the answer comes from the test hook, else
// the one that neither loops nor ends the program.
MessageBoxAnswer ShowMessageBox(const char* text, const char* caption, MessageBoxButtons buttons, MessageBoxIcon icon);
using MessageBoxHook = MessageBoxAnswer (*)(const char* text, const char* caption, MessageBoxButtons buttons);
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Starts program with the arguments argv (argv[0] first, null-ended) as a
// process of its own, without a shell, and does not wait for it; false when
// it could not be started.
bool StartProcess(const char* program, const char* const* argv);
u32 CurrentProcessId();
// The full path of the executable that process pid runs, zero-ended; false
// (and an empty text) when the process is gone, not readable, or the path
// does not fit.
bool ProcessImagePath(u32 pid, char* out, u32 capacity);

void YieldThread();
void SleepMs(u32 ms);

}  // namespace tavik::os
