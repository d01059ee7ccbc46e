/*
 * Starts and joins engine threads and runs callbacks when a thread ends. The constructor and
 * ThreadMain meet in two steps: the thread waits for alive, the constructor waits for started, and
 * after that the start record on the constructor's stack is no longer touched. RunOnThreadExit
 * collects callbacks in a per-thread list; ThreadMain runs it after the entry function has ended,
 * and other threads have it run by the thread-local slot.
 */
#include "tavik/core/thread/thread.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "core/os/os.h"
#include "core/os/os_thread.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/process_order.h"
#include "tavik/core/profiler.h"
#include "tavik/rde/allocator.h"

namespace tavik {

namespace internal {
tqPROCESS_STAGE(Threads) constinit ThreadLocalSlot<ThreadId> _tq_thread_id;
}

internal::ThreadId* GetCurrentThreadInfo() { return internal::_tq_thread_id; }

// --- Thread-exit callbacks ---

namespace {

struct Callback {
    void (*fn)(void*);
    void* arg;
};

// begin to end holds the callbacks in order of registration; the room up to capacityEnd is unused.
struct CallbackList {
    Callback* begin;
    Callback* end;
    Callback* capacityEnd;
    rde::allocator allocator;
};

constexpr u32 kFirstCallbackCapacity = 16;

// Frees the array and the list itself, so the caller must drop its pointer to them.
void RunCallbackList(CallbackList* list) {
    // By index: a callback may register another one and grow the array.
    for (size_t i = 0; list->begin + i < list->end; ++i) {
        const Callback c = list->begin[i];
        c.fn(c.arg);
    }
    list->allocator.deallocate(list->begin, static_cast<size_t>(list->capacityEnd - list->begin) * sizeof(Callback));
    list->~CallbackList();
    AlignedFree(list);
}

// Threads the engine did not start never call RunThreadExitCallbacks; the
// slot runs their list when they end.
void RunCallbacksAtThreadEnd(void* list) { RunCallbackList(static_cast<CallbackList*>(list)); }

tqPROCESS_STAGE(Threads) constinit ThreadLocalSlot<CallbackList> s_exitCallbacks(&RunCallbacksAtThreadEnd);

CallbackList* CreateCallbackList() {
    auto* list =
        static_cast<CallbackList*>(AlignedMalloc(sizeof(CallbackList), alignof(CallbackList), GlobalHeapTag()));
    new (list) CallbackList{nullptr, nullptr, nullptr, rde::allocator("DEFAULT")};
    list->begin = static_cast<Callback*>(list->allocator.allocate(kFirstCallbackCapacity * sizeof(Callback)));
    list->end = list->begin;
    list->capacityEnd = list->begin + kFirstCallbackCapacity;
    return list;
}

// Doubles the room, 16 to 32 at the first call. Callback is two plain pointers, so memcpy may move
// it.
void Grow(CallbackList* list) {
    const size_t count = static_cast<size_t>(list->end - list->begin);
    const size_t capacity = static_cast<size_t>(list->capacityEnd - list->begin);
    auto* bigger = static_cast<Callback*>(list->allocator.allocate(capacity * 2 * sizeof(Callback)));
    memcpy(bigger, list->begin, count * sizeof(Callback));
    list->allocator.deallocate(list->begin, capacity * sizeof(Callback));
    list->begin = bigger;
    list->end = bigger + count;
    list->capacityEnd = bigger + capacity * 2;
}

}  // namespace

void RunOnThreadExit(void (*fn)(void*), void* arg) {
    // A null entry would crash the thread on its way out.
    if (!tqVerifyMsg(fn, "fn")) return;
    CallbackList* list = s_exitCallbacks;
    if (!list) {
        // Too late in process exit: the slot is gone and the list would leak.
        if (s_exitCallbacks.Index() == kInvalidTlsIndex) return;
        list = CreateCallbackList();
        s_exitCallbacks = list;
    }
    if (list->end == list->capacityEnd) Grow(list);
    *list->end++ = Callback{fn, arg};
}

void RunThreadExitCallbacks() {
    if (CallbackList* list = s_exitCallbacks) {
        // Emptied first: a callback that registers another then starts a fresh list, which the
        // loop below picks up, instead of adding to the one about to be freed.
        s_exitCallbacks = nullptr;
        RunCallbackList(list);
        // Callbacks that registered more callbacks.
        while (CallbackList* later = s_exitCallbacks) {
            s_exitCallbacks = nullptr;
            RunCallbackList(later);
        }
    }
    internal::FreeThreadLogBuffer();
}

// --- Threads ---

struct Thread::State {
    Atomic alive;
    u32 id;
    os::ThreadHandle handle;
    const char* name;
};

namespace {

struct ThreadStart {
    Atomic started;
    Thread::Entry entry;
    void* arg;
    Thread::State* state;
};

int ThreadMain(void* p) {
    os::SetFloatingPointMode();
    os::InstallAltSignalStack();
    internal::_tq_thread_id = nullptr;

    auto* start = static_cast<ThreadStart*>(p);
    const Thread::Entry entry = start->entry;
    void* const arg = start->arg;
    Thread::State* const state = start->state;
    // The constructor sets alive once the handle is stored. Without the wait, a short entry
    // function could clear alive before the constructor sets it, leaving an ended thread marked
    // alive.
    state->alive.WaitUntilSet(false);

    const u32 id = os::CurrentThreadId();
    // Stored before started is set, so Id() is valid when the constructor returns.
    state->id = id;
    char name[64];
    // The name io with id 0x1a2b gives io_1a2b; longer results are cut at 63 characters.
    snprintf(name, sizeof(name), "%s_%x", state->name ? state->name : "", id);
    os::SetCurrentThreadName(name);
    SetProfilerThreadName(name);
    start->started = 1;  // the start record may vanish from here on

    // Stays -1 when an exception ends the entry function.
    int result = -1;
    try {
        result = entry(arg, id);
    } catch (const std::exception& e) {
        tqLogError("Thread", "%s ended by an exception: %s", name, e.what());
    } catch (...) {
        tqLogError("Thread", "%s ended by an exception", name);
    }
    state->alive = 0;
    RunThreadExitCallbacks();
    os::RemoveAltSignalStack();
    return result;
}

}  // namespace

Thread::Thread(Scope& scope, Entry entry, void* arg, const char* name) {
    m_state = scope.New<State>();
    m_state->alive = 0;
    m_state->id = 0;
    m_state->handle = nullptr;
    m_state->name = name;

    ThreadStart start;
    start.started = 0;
    start.entry = entry;
    start.arg = arg;
    start.state = m_state;
    m_state->handle = os::CreateThread(&ThreadMain, &start);
    // On failure alive stays 0 and the handle null, so Started() is false and the destructor has
    // nothing to join.
    if (!tqVerifyMsg(m_state->handle != nullptr, "info.handle != 0")) return;
    m_state->alive = 1;
    // start lives on this stack, so the constructor can't return until the thread has copied what
    // it needs.
    start.started.WaitUntilSet(false);
}

Thread::~Thread() {
    // alive is cleared before the exit callbacks run, so it cannot tell
    // whether the thread is done: always join a started thread.
    if (m_state && m_state->handle) {
        os::JoinThread(m_state->handle);
        m_state->handle = nullptr;
    }
}

// Stays true after the entry function has returned; it says the thread was created, not that it
// still runs.
bool Thread::Started() const { return m_state && m_state->handle; }

u32 Thread::Id() const { return m_state ? m_state->id : 0; }

}  // namespace tavik
