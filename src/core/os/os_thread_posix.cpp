/*
 * Builds threads, counting semaphores, thread-local slots and processor queries on pthreads and
 * Linux calls. Each thread owns a completion queue that other threads push to without a lock; its
 * owner empties it in RunCompletions, which WaitSemaphoreAlertable and SleepAlertable call before
 * they sleep. Thread and semaphore records come from the engine heap and are given back by
 * JoinThread and CloseSemaphore. The topology functions parse kernel processor lists through a
 * reader the caller passes in.
 */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "core/os/os_thread.h"
#include "tavik/core/heap.h"

namespace tavik::os {

// --- Threads ---

struct ThreadRecord {
    pthread_t thread;
    ThreadFunction fn;
    void* arg;
    int result;
};

namespace {
// The new thread leaves its result in the shared record for JoinThread. It must not read
// record->thread, which pthread_create may still be writing in the creating thread.
void* ThreadTrampoline(void* p) {
    auto* record = static_cast<ThreadRecord*>(p);
    record->result = record->fn(record->arg);
    return nullptr;
}
}  // namespace

ThreadHandle CreateThread(ThreadFunction fn, void* arg) {
    auto* record =
        static_cast<ThreadRecord*>(AlignedMalloc(sizeof(ThreadRecord), alignof(ThreadRecord), GlobalHeapTag()));
    if (!record) return nullptr;
    new (record) ThreadRecord{pthread_t(), fn, arg, 0};
    if (pthread_create(&record->thread, nullptr, &ThreadTrampoline, record) != 0) {
        AlignedFree(record);
        return nullptr;
    }
    return record;
}

// The join comes first because the thread writes result into the record until it ends; only then
// may the record be read and freed. Each handle needs exactly one join: without it the record
// stays allocated, and after it the handle is dangling.
int JoinThread(ThreadHandle handle) {
    if (!handle) return 0;
    pthread_join(handle->thread, nullptr);
    const int result = handle->result;
    AlignedFree(handle);
    return result;
}

u32 CurrentThreadId() { return static_cast<u32>(syscall(SYS_gettid)); }

void SetCurrentThreadName(const char* name) {
    char shortName[16];
    // pthread_setname_np refuses a name of more than 15 characters outright, so it is cut here
    // first.
    snprintf(shortName, sizeof(shortName), "%s", name);
    pthread_setname_np(pthread_self(), shortName);
}

namespace {
struct AltSignalStack {
    void* memory = nullptr;
    size_t size = 0;
    // The stack that was in force before Install, for Remove to put back.
    stack_t previous{};
};
thread_local AltSignalStack t_altStack;
}  // namespace

void InstallAltSignalStack() {
    AltSignalStack& s = t_altStack;
    // A second call on the same thread must not go on, or previous would be overwritten with our
    // own stack.
    if (s.memory) return;
    size_t size = SIGSTKSZ;
    if (size < 65536) size = 65536;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, &s.previous) != 0) {
        munmap(memory, size);
        return;
    }
    // Recorded only once the kernel has accepted the stack; after a failure memory stays null and
    // RemoveAltSignalStack does nothing.
    s.memory = memory;
    s.size = size;
}

void RemoveAltSignalStack() {
    AltSignalStack& s = t_altStack;
    if (!s.memory) return;
    // Sanitizer run times unmap whatever stack is current when their thread
    // ends, so the previous one has to be back in place.
    stack_t previous = s.previous;
    // With no earlier stack there is nothing to point the kernel at, so the alternate stack is
    // switched off instead.
    if (previous.ss_sp == nullptr || (previous.ss_flags & SS_DISABLE)) {
        previous = stack_t{};
        previous.ss_flags = SS_DISABLE;
    }
    // The kernel has to let go of our stack before it is unmapped. If it refuses, as it does while
    // a handler runs on that stack, the memory stays mapped and recorded.
    if (sigaltstack(&previous, nullptr) != 0) return;
    munmap(s.memory, s.size);
    s.memory = nullptr;
    s.size = 0;
}

// --- Semaphores ---

struct Semaphore {
    sem_t sem;
    u32 maxCount;
};

Semaphore* CreateSemaphore(u32 initialCount, u32 maxCount) {
    auto* s = static_cast<Semaphore*>(AlignedMalloc(sizeof(Semaphore), alignof(Semaphore), GlobalHeapTag()));
    if (!s) return nullptr;
    if (sem_init(&s->sem, 0, initialCount) != 0) {
        AlignedFree(s);
        return nullptr;
    }
    s->maxCount = maxCount;
    return s;
}

void ReleaseSemaphore(Semaphore* s, u32 count) {
    if (!s) return;
    for (u32 i = 0; i < count; ++i) {
        int value = 0;
        // Looked at before each post. With maxCount 2, a value of 1 and count 3, the first post
        // brings the value to 2 and the next round returns.
        if (sem_getvalue(&s->sem, &value) == 0 && value >= 0 && static_cast<u32>(value) >= s->maxCount) return;
        if (sem_post(&s->sem) != 0) return;
    }
}

// The queue is looked at once, before the sleep. PostCompletion does not signal the semaphore, so
// a completion posted during the sleep waits for the next alertable call. No value of ms means
// "for ever": 0xFFFFFFFF is about 49.7 days.
WaitResult WaitSemaphoreAlertable(Semaphore* s, u32 ms) {
    if (!s) return WaitResult::Failed;
    if (RunCompletions() > 0) return WaitResult::Completions;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // tv_nsec must stay below one second or the wait fails with EINVAL. At 10.7 s, 1500 ms gives
    // 11 s and 1200000000 ns, which becomes 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    for (;;) {
        if (sem_clockwait(&s->sem, CLOCK_MONOTONIC, &deadline) == 0) return WaitResult::Signaled;
        // The deadline is absolute, so waiting again after a signal does not lengthen the
        // time-out.
        if (errno == EINTR) continue;
        return errno == ETIMEDOUT ? WaitResult::TimedOut : WaitResult::Failed;
    }
}

void CloseSemaphore(Semaphore* s) {
    if (!s) return;
    sem_destroy(&s->sem);
    AlignedFree(s);
}

// --- Thread-local slots ---

static_assert(sizeof(pthread_key_t) <= sizeof(u32));

// A new slot reads as null on every thread.
u32 TlsAlloc(void (*onThreadExit)(void*)) {
    pthread_key_t key;
    if (pthread_key_create(&key, onThreadExit) != 0) return kInvalidTlsSlot;
    return static_cast<u32>(key);
}

// Freeing a slot does not run onThreadExit for values still stored; the caller has to release
// those itself.
bool TlsFree(u32 slot) { return pthread_key_delete(static_cast<pthread_key_t>(slot)) == 0; }

void* TlsGetValue(u32 slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot)); }

bool TlsSetValue(u32 slot, void* value) { return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0; }

// --- Completion queue ---

struct CompletionQueue {
    std::atomic<Completion*> head{nullptr};
};

namespace {
thread_local CompletionQueue t_completions;
}

CompletionQueue* CurrentCompletionQueue() { return &t_completions; }

// The completion is linked in, not copied, so it must stay alive until its fn runs and must not be
// posted again before then: a second post would overwrite next and break the list.
void PostCompletion(CompletionQueue* queue, Completion* completion) {
    if (!queue || !completion) return;
    Completion* head = queue->head.load();
    do {
        // A failed exchange loads the current head into head, so next has to be set again on each
        // try, before the completion becomes visible to the owner.
        completion->next = head;
    } while (!queue->head.compare_exchange_weak(head, completion));
}

u32 RunCompletions() {
    // Taking the whole list in one exchange leaves posters an empty queue. What they post while
    // the callbacks run, or what a callback posts, is left for the next call.
    Completion* taken = t_completions.head.exchange(nullptr);
    // The list is newest first; run in posting order.
    Completion* ordered = nullptr;
    // Posts A, B, C arrive here as C, B, A and leave as A, B, C.
    while (taken) {
        Completion* next = taken->next;
        taken->next = ordered;
        ordered = taken;
        taken = next;
    }
    u32 count = 0;
    while (ordered) {
        // next is read before the call because fn may free or repost its completion.
        Completion* next = ordered->next;
        ordered->fn(ordered);
        ordered = next;
        ++count;
    }
    return count;
}

void SleepAlertable(u32 ms) {
    if (RunCompletions() > 0) return;
    if (ms == 0) return YieldThread();
    SleepMs(ms);
}

// --- Processors ---

u32 ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<u32>(n);
    }
    // The affinity call fails when the kernel's mask is larger than cpu_set_t; the count of online
    // processors then stands in, and the result is never 0.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<u32>(n) : 1u;
}

bool ReadSysFile(const char* path, char* out, u32 capacity) {
    u32 length = 0;
    return ReadSmallTextFile(path, out, capacity, &length) && length > 0;
}

namespace {
constexpr u32 kListTextMax = 4096;
constexpr u32 kMaxProcessor = 1u << 16;

// Visits every processor of a kernel list such as "0-3,8,10-11\n". False on
// text that is not such a list or when visit asks to stop.
template <class F>
bool ForEachInList(const char* text, F&& visit) {
    const char* p = text;
    bool any = false;
    for (;;) {
        while (*p == ' ' || *p == '\n' || *p == ',') ++p;
        if (*p == 0) return any;
        if (*p < '0' || *p > '9') return false;
        u32 first = 0;
        while (*p >= '0' && *p <= '9') {
            first = first * 10 + static_cast<u32>(*p++ - '0');
            // Checked after every digit, so the number is below 65536 before it is multiplied and
            // cannot overflow.
            if (first >= kMaxProcessor) return false;
        }
        u32 last = first;
        if (*p == '-') {
            ++p;
            if (*p < '0' || *p > '9') return false;
            last = 0;
            while (*p >= '0' && *p <= '9') {
                last = last * 10 + static_cast<u32>(*p++ - '0');
                if (last >= kMaxProcessor) return false;
            }
            if (last < first) return false;
        }
        for (u32 cpu = first; cpu <= last; ++cpu)
            if (!visit(cpu)) return false;
        any = true;
    }
}

bool InList(const char* text, u32 cpu) {
    bool found = false;
    ForEachInList(text, [&](u32 c) {
        if (c == cpu) found = true;
        // Stopping at the match makes ForEachInList return false, so the answer is taken from
        // found and not from its result.
        return !found;
    });
    return found;
}
}  // namespace

u32 OnlineProcessorLimit(ReadTextFile read) {
    char online[kListTextMax];
    if (!read("/sys/devices/system/cpu/online", online, sizeof(online))) return 0;
    u32 limit = 0;
    if (!ForEachInList(online, [&](u32 cpu) {
            // The last processor visited wins, which relies on the kernel writing its list in
            // ascending order: "0-3,8" gives 9.
            limit = cpu + 1;
            return true;
        }))
        return 0;
    return limit;
}

// With processors 0-3 online and sibling lists "0,2" and "1,3", processors 0 and 1 each add a core
// of 2, while 2 and 3 are skipped because a lower sibling stands for them. Offline siblings are
// not counted.
u32 ReadCoreTopology(ReadTextFile read, u32* logicalPerCore, u32 capacity) {
    char online[kListTextMax];
    if (!read("/sys/devices/system/cpu/online", online, sizeof(online))) return 0;
    u32 cores = 0;
    bool ok = ForEachInList(online, [&](u32 cpu) {
        char path[96];
        char siblings[kListTextMax];
        snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%u/topology/thread_siblings_list", cpu);
        if (!read(path, siblings, sizeof(siblings))) return false;
        // A core is counted at its lowest online processor.
        u32 lowest = kMaxProcessor;
        u32 logical = 0;
        const bool parsed = ForEachInList(siblings, [&](u32 sibling) {
            if (InList(online, sibling)) {
                ++logical;
                if (sibling < lowest) lowest = sibling;
            }
            return true;
        });
        if (!parsed || logical == 0) return false;
        if (lowest == cpu) {
            // Too small a table ends the walk and makes the result 0, not a partial count,
            // although entries have already been written.
            if (cores >= capacity) return false;
            logicalPerCore[cores++] = logical;
        }
        return true;
    });
    return ok ? cores : 0;
}

}  // namespace tavik::os
