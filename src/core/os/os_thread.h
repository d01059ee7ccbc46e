#pragma once
// Threads, semaphores, thread-local slots, processor topology and the
// per-thread completion queue of the OS layer.
#include "tavik/core/types.h"

namespace tavik::os {

// --- Threads ---
struct ThreadRecord;
using ThreadHandle = ThreadRecord*;
using ThreadFunction = int (*)(void* arg);

// Starts fn(arg) on a new thread with the default stack; null on failure.
ThreadHandle CreateThread(ThreadFunction fn, void* arg);
// Waits without time-out, releases the handle and returns fn's result.
int JoinThread(ThreadHandle handle);
// The kernel's id of the calling thread.
u32 CurrentThreadId();
// The OS keeps the first 15 characters.
void SetCurrentThreadName(const char* name);

// Every engine thread gets its own signal stack, so a crash on an exhausted
// stack can still be reported. Remove restores whatever was there before.
void InstallAltSignalStack();
void RemoveAltSignalStack();

// --- Semaphores ---
struct Semaphore;
// Null on failure. Releases beyond maxCount are ignored.
Semaphore* CreateSemaphore(u32 initialCount, u32 maxCount);
void ReleaseSemaphore(Semaphore* semaphore, u32 count);
enum class WaitResult { Signaled, TimedOut, Completions, Failed };
// Alertable: runs the thread's queued completions first and returns
// Completions without waiting when any ran.
WaitResult WaitSemaphoreAlertable(Semaphore* semaphore, u32 ms);
void CloseSemaphore(Semaphore* semaphore);

// --- Thread-local slots ---
constexpr u32 kInvalidTlsSlot = 0xFFFFFFFFu;
// onThreadExit runs at the end of a thread whose value is non-null; the main
// thread never runs it.
u32 TlsAlloc(void (*onThreadExit)(void*) = nullptr);
bool TlsFree(u32 slot);
void* TlsGetValue(u32 slot);
bool TlsSetValue(u32 slot, void* value);

// --- Completion queue ---
// A request ready to complete on the thread that issued it: queued from any
// thread, run by that thread's next alertable wait. The queue belongs to its
// thread, so a poster must know the thread outlives the post.
struct Completion {
    Completion* next;
    void (*fn)(Completion* self);
};
struct CompletionQueue;
CompletionQueue* CurrentCompletionQueue();
void PostCompletion(CompletionQueue* queue, Completion* completion);
// Runs the calling thread's completions in the order they were posted.
u32 RunCompletions();
// Runs pending completions; sleeps ms only when there were none (0 yields).
void SleepAlertable(u32 ms);

// --- Processors ---
// Processors this process may run on.
u32 ProcessorCount();

// Reads one small text file whole; false when it cannot.
using ReadTextFile = bool (*)(const char* path, char* out, u32 capacity);
bool ReadSysFile(const char* path, char* out, u32 capacity);
// One entry per physical core among the online processors: its number of
// logical processors. Returns the number of cores found (0 when the topology
// cannot be read); at most capacity entries are written.
u32 ReadCoreTopology(ReadTextFile read, u32* logicalPerCore, u32 capacity);
// Highest online processor number + 1 (sizes the table above); 0 if unknown.
u32 OnlineProcessorLimit(ReadTextFile read);

}  // namespace tavik::os
