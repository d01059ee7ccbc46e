#pragma once
// Engine threads and the worker record.
//
// Ownership: a Thread belongs to the Scope it was created in and is joined
// when that scope unwinds (never by the thread itself). The worker record
// lives on its pool worker's stack and is reached only by that worker through
// _tq_thread_id; the exit-callback list is the calling thread's own.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/tls.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
class JobPoolImpl;

// Masks are 32-bit and task sections keep two flag bits above the workers.
constexpr s32 kMaxPoolWorkers = 30;

namespace internal {

// The record of one pool worker, valid while it runs its pool entry.
struct ThreadId {
    u32 mask;   // 1 << index
    s32 index;  // 0 .. poolSize - 1
    s32 poolSize;
    u32 poolMask;       // (1 << poolSize) - 1
    Atomic* exit;       // set once any worker of the pool has left its entry
    JobPoolImpl* pool;  // busy waits run this pool's jobs
    s32 poolId;
};

// Null on every thread that is not a pool worker.
extern ThreadLocalSlot<ThreadId> _tq_thread_id;

// The processor count from a core table (one entry per physical core with
// its number of logical processors): cores, or logical processors on
// "AuthenticAMD" parts; systemCount when the table says nothing.
u32 CountPhysicalCores(const u32* logicalPerCore, u32 cores, bool authenticAmd, u32 systemCount);

}  // namespace internal

internal::ThreadId* GetCurrentThreadInfo();

class Thread {
public:
    // The entry gets the argument and the OS thread id; its result becomes
    // the thread's exit code.
    using Entry = int (*)(void* arg, u32 osThreadId);
    struct State;

    // Returns once the new thread has taken over its start record. name is
    // kept, not copied.
    Thread(Scope& scope, Entry entry, void* arg, const char* name);
    // Waits for the thread whenever it was started.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Started() const;
    u32 Id() const;

private:
    State* m_state;
};

void RunOnThreadExit(void (*fn)(void*), void* arg);
// Runs and frees the calling thread's exit callbacks in registration order,
// then frees its log line buffer. Engine threads call it on their way out;
// main calls it for the main thread.
void RunThreadExitCallbacks();

// scope lends temporary memory.
u32 NumberOfPhysicalCores(Scope& scope);

}  // namespace tavik
