#pragma once
// The OS side of crash handling: signal handlers, the guarded-call jump,
// fault records, async-signal-safe file output, stack capture and symbols.
// Everything marked "signal-safe" may run inside a fault handler before the
// dump is on disk.
#include <cstdio>

#include "tavik/core/crash.h"

namespace tavik::os {

struct CrashCallbacks {
    void (*fault)(const ExceptionPointers* pointers);  // SIGSEGV, SIGBUS, SIGFPE, SIGILL
    void (*abort)(const ExceptionPointers* pointers);  // SIGABRT
};

// Installs the handlers (SA_SIGINFO | SA_ONSTACK) and gives the calling thread
// an alternate signal stack, so a stack overflow still reaches the handler.
// When a callback returns, the signal's default action is restored and the
// signal raised again.
void InstallCrashSignalHandlers(const CrashCallbacks& callbacks);

// Calls fn(context) under a sigsetjmp; a fault or abort on this thread jumps
// back and makes it return false. Installs the fault handlers when needed.
bool GuardedCall(void (*fn)(void*), void* context);
// Inside a fault callback: jumps to the thread's guarded call when there is
// one and no debugger is attached; returns when there is none.
void JumpToGuardedCall(const ExceptionPointers* pointers);
bool InGuardedCall();
// Makes the calling thread's faults reach the crash path even inside a
// guarded call (a fatal error must end the process).
void LeaveGuardedCalls();

// Reads one byte at address: the deliberate fault of the fatal-error path
// and of crash tests. Sanitizers do not see it.
u8 FaultingRead(u64 address);

// The exception code for a signal (pure).
u32 ExceptionCodeForSignal(int signal, int signalCode, u64 faultAddress, u64 stackPointer);
const char* ContextRegisterName(u32 index);

// Signal-safe: seconds since 1970 in local time (the offset read at install).
s64 LocalTimeSeconds();
void PrepareLocalTime();
// Signal-safe output.
void WriteStandardOutput(const char* text);
// Signal-safe: a new, empty file; -1 and the error code on failure.
s32 CreateCrashFile(const char* path, s32* error);
bool WriteCrashFile(s32 file, const char* text, s32* error);
// Copies the process's memory map into the file; false only when writing fails.
bool AppendModuleMap(s32 file, s32* error);
// False when the data could not be made durable.
bool CloseCrashFile(s32 file, s32* error);
// Signal-safe: the module file path holding address and its load base.
bool FindModule(u64 address, char* path, u32 capacity, u64* base);
// Signal-safe sleep.
void CrashSleepMs(u32 ms);

// Signal-safe: log.txt while crashing. Opening appends or starts the file anew.
s32 OpenCrashLogFile(const char* path, bool append, s32* error);
// Flushes the stream and hands over its descriptor, or -1. The stream object
// itself is left alone: closing it would free heap memory.
s32 DetachStream(std::FILE* stream);

// The last resort once the dump is on disk: unless the process has ended
// `seconds` after the latest call, it ends by `signal` (exit code -1 for 0).
void ArmCrashWatchdog(int signal, u32 seconds);

// The unwinder's walk of a fault context (inside its handler only).
u32 CaptureStack(const ExceptionContext& context, StackFrame* out, u32 capacity);
// Symbol state and demangling buffer, made before any crash.
void PrepareSymbols();
// Symbol, line, module and segment of a frame. Names live in buffer.
void SymbolizeFrame(const StackFrame& frame, FrameSymbol* out, char* buffer, u32 capacity);

}  // namespace tavik::os
