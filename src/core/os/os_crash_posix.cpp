// Fault and abort signals, the guarded-call jump and the signal-safe services
// of the crash path.
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "core/os/os.h"
#include "core/os/os_crash.h"
#include "core/os/os_thread.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace tavik::os {

namespace {

// SIGTRAP is not listed, so no handler is installed for it here, although ExceptionCodeForSignal
// can classify it.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr u32 kMainSignalStackBytes = 512 * 1024;

// FillException copies gregs by index into kContextRegisterCount entries, so both sizes must
// agree.
static_assert(NGREG == kContextRegisterCount);

// Both callbacks stay null when only GuardedCall has installed the handlers; a fault without a
// guard then goes to the previous handler.
constinit std::atomic<void (*)(const ExceptionPointers*)> s_faultCallback{nullptr};
constinit std::atomic<void (*)(const ExceptionPointers*)> s_abortCallback{nullptr};
constinit std::atomic<int> s_installState{0};  // 0 none, 1 installing, 2 faults, 3 faults and abort
// Id of the thread that owns the crash path, 0 for none. EnterCrash claims it and
// JumpToGuardedCall gives it back.
constinit std::atomic<s32> s_crashingThread{0};
struct sigaction s_previous[NSIG];
bool s_handled[NSIG];
constinit s64 s_localTimeOffset = 0;

// Lives on the stack of a running GuardedCall. outer links to the enclosing call's frame, so
// nested calls form a chain with t_guard at the innermost.
struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
};
thread_local GuardFrame* t_guard = nullptr;
// Stack pointer at the fault, left by JumpToGuardedCall for UnpoisonJumpedFrames; 0 when it is not
// known.
thread_local u64 t_faultStack = 0;

void OnCrashSignal(int signal, siginfo_t* info, void* uc);

void InstallHandler(int signal) {
    // A second install would save OnCrashSignal itself as the previous handler, and
    // PassToPreviousHandler would hand signals back to it. The caller has set the install state to
    // 1, which keeps two threads from writing these plain arrays at once.
    if (s_handled[signal]) return;
    struct sigaction action = {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fault while one is handled takes the default action at once.
    for (int s : kCrashSignals)
        if (s != SIGABRT) sigaddset(&action.sa_mask, s);
    if (sigaction(signal, &action, &s_previous[signal]) == 0) s_handled[signal] = true;
}

// Moves the state up, never down. With state 2 and withAbort true it goes 2, 1, 3: the fault
// signals are skipped as already handled and only SIGABRT is added. A thread that meets state 1
// yields until the installing thread is done.
void InstallHandlers(bool withAbort) {
    const int wanted = withAbort ? 3 : 2;
    for (;;) {
        int state = s_installState.load();
        if (state >= wanted) return;
        if (state != 1 && s_installState.compare_exchange_strong(state, 1)) break;
        YieldThread();
    }
    for (int s : kCrashSignals)
        if (s != SIGABRT || withAbort) InstallHandler(s);
    // Stored last, so a caller that returns early on this state finds its handlers in place.
    s_installState = wanted;
}

// A stack overflow faults with the thread's own stack used up: the handler
// needs a stack of its own.
void InstallMainThreadSignalStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kMainSignalStackBytes)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    const size_t bytes = kMainSignalStackBytes + static_cast<size_t>(page);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    mprotect(memory, static_cast<size_t>(page), PROT_NONE);  // guard below the stack
    stack_t stack = {};
    // The stack grows down, so the usable part starts one page up and running past its low end
    // hits the PROT_NONE page.
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kMainSignalStackBytes;
    // This sets the signal stack of the calling thread only. On success the mapping is kept, since
    // a signal may need it at any later time.
    if (sigaltstack(&stack, nullptr) != 0) munmap(memory, bytes);
}

AccessKind AccessKindOf(const ucontext_t* uc) {
    // The page-fault error code: bit 4 an instruction fetch, bit 1 a write.
    const greg_t error = uc->uc_mcontext.gregs[REG_ERR];
    // Only trap 14, the x86 page fault, has an error code with these bits; every other trap is
    // reported as a read.
    if (uc->uc_mcontext.gregs[REG_TRAPNO] != 14) return AccessKind::Read;
    // A user-mode write to an unmapped page gives 0x6 and so Write; a jump to one gives 0x14 and
    // so Execute.
    if (error & 0x10) return AccessKind::Execute;
    if (error & 0x2) return AccessKind::Write;
    return AccessKind::Read;
}

// Runs inside the signal handler: it writes only to the two structs of the caller and takes no
// heap or lock.
void FillException(int signal, const siginfo_t* info, const ucontext_t* uc, ExceptionRecord* record,
                   ExceptionContext* context) {
    const greg_t* regs = uc->uc_mcontext.gregs;
    for (u32 i = 0; i < kContextRegisterCount; ++i) context->registers[i] = static_cast<u64>(regs[i]);
    context->instruction = static_cast<u64>(regs[REG_RIP]);
    context->stack = static_cast<u64>(regs[REG_RSP]);
    context->frame = static_cast<u64>(regs[REG_RBP]);

    const u64 faultAddress = reinterpret_cast<u64>(info->si_addr);
    record->signal = signal;
    record->signalCode = info->si_code;
    record->address = context->instruction;
    // An abort is sent, not caused by a memory access, so si_addr holds no fault address to
    // classify.
    record->code = signal == SIGABRT ? u32(ExceptionCode::Unknown)
                                     : ExceptionCodeForSignal(signal, info->si_code, faultAddress, context->stack);
    record->numberParameters = 0;
    if (record->code == ExceptionCode::AccessViolation || record->code == ExceptionCode::StackOverflow) {
        record->numberParameters = 2;
        record->parameters[0] = static_cast<u64>(AccessKindOf(uc));
        record->parameters[1] = faultAddress;
    } else if (record->code == ExceptionCode::InPageError) {
        record->numberParameters = 3;
        record->parameters[0] = static_cast<u64>(AccessKindOf(uc));
        record->parameters[1] = faultAddress;
        // Going through s64 keeps the sign of a negative signal code.
        record->parameters[2] = static_cast<u64>(static_cast<s64>(info->si_code));
    }
}

// Only one thread writes a dump; a thread that faults inside its own crash
// path gets the default action.
bool EnterCrash() {
    const s32 self = static_cast<s32>(CurrentThreadId());
    // With 1 ms per round the wait lasts about 60 seconds; after that the caller goes on to the
    // default action.
    for (u32 waited = 0; waited < 60000; ++waited) {
        s32 expected = 0;
        // On failure the exchange puts the owner's id into expected, which lets the next line see
        // whether this thread is the owner.
        if (s_crashingThread.compare_exchange_strong(expected, self)) return true;
        if (expected == self) return false;
        // Another thread is writing its dump and will end the process.
        CrashSleepMs(1);
    }
    return false;
}

// The sanitizer hooks every call that does not return, and its hook takes
// the heap: the crash path's own calls of that kind go without it.
#define tqNO_HEAP_ON_NORETURN __attribute__((no_sanitize_address))

[[noreturn]] tqNO_HEAP_ON_NORETURN void RaiseWithDefaultAction(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Inside this signal's own handler the signal is blocked, so raise only leaves it pending. The
    // unblocking below delivers it, by then with the default action.
    raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // Reached only if the signal did not end the process. The status has the shell's form: 139 for
    // SIGSEGV (128 + 11).
    _exit(128 + signal);
}

// A code of 0 or less marks a signal sent by a process, such as SI_USER (0) or SI_TKILL (-6). When
// raised again it stays pending until OnCrashSignal returns, and then meets the restored action.
void PassToPreviousHandler(int signal, const siginfo_t* info) {
    sigaction(signal, &s_previous[signal], nullptr);
    // A fault repeats when the handler returns and then reaches the previous
    // handler; a sent signal has to be sent again.
    if (info->si_code <= 0) raise(signal);
}

// A guarded call on this thread has first claim on a fault, then the callback, then the previous
// handler. Once a callback is set the process ends here, even if EnterCrash refuses this thread.
tqNO_HEAP_ON_NORETURN void OnCrashSignal(int signal, siginfo_t* info, void* uc) {
    const int savedErrno = errno;
    ExceptionRecord record;
    ExceptionContext context;
    FillException(signal, info, static_cast<const ucontext_t*>(uc), &record, &context);
    const ExceptionPointers pointers{&record, &context};

    // Does not return when a guard takes the fault. SIGABRT skips the guards, so abort() inside a
    // GuardedCall still reaches the abort callback or the previous handler.
    if (signal != SIGABRT) JumpToGuardedCall(&pointers);
    auto callback = signal == SIGABRT ? s_abortCallback.load() : s_faultCallback.load();
    if (!callback) {
        PassToPreviousHandler(signal, info);
        // The interrupted code may be just about to read errno.
        errno = savedErrno;
        return;
    }
    if (EnterCrash()) callback(&pointers);
    RaiseWithDefaultAction(signal);
}

#if defined(__SANITIZE_ADDRESS__)
// The jump left the guarded frames' red zones poisoned below this frame.
tqNOINLINE void UnpoisonJumpedFrames() {
    // The abandoned frames lie between the fault's stack pointer and this frame. A pointer that is
    // zero, not below this frame, or 64 MiB or more away is skipped, for instance when the fault
    // happened on another stack.
    const u64 top = reinterpret_cast<u64>(__builtin_frame_address(0));
    const u64 low = t_faultStack;
    if (low && low < top && top - low < (u64(64) << 20))
        __asan_unpoison_memory_region(reinterpret_cast<void*>(low), top - low);
}
#else
void UnpoisonJumpedFrames() {}
#endif

}  // namespace

void InstallCrashSignalHandlers(const CrashCallbacks& callbacks) {
    // The callbacks are stored before the handlers go in, so the first signal caught already finds
    // them.
    s_faultCallback = callbacks.fault;
    s_abortCallback = callbacks.abort;
    InstallMainThreadSignalStack();
    InstallHandlers(true);
}

// Returns true when fn ran to its end, false when it faulted or threw. After a fault no destructor
// between here and the faulting frame runs, so whatever fn had taken by then, such as a lock,
// stays taken.
bool GuardedCall(void (*fn)(void*), void* context) {
    InstallHandlers(false);
    GuardFrame frame;
    frame.outer = t_guard;
    // The 1 saves the signal mask. The jump leaves the handler without a normal return, so without
    // the saved mask the fault signals would stay blocked and the next fault on this thread would
    // kill the process.
    if (sigsetjmp(frame.jump, 1) != 0) {
        t_guard = frame.outer;
        UnpoisonJumpedFrames();
        return false;
    }
    // Published only after sigsetjmp has filled the buffer, so a fault cannot jump through an
    // empty one.
    t_guard = &frame;
    try {
        fn(context);
    } catch (...) {
        t_guard = frame.outer;
        return false;
    }
    t_guard = frame.outer;
    return true;
}

// Returns only when it declines: no guard on this thread, or a debugger attached. Null pointers,
// or a null context in them, are accepted and leave the fault stack unknown.
void JumpToGuardedCall(const ExceptionPointers* pointers) {
    GuardFrame* guard = t_guard;
    if (!guard || IsDebuggerAttached()) return;
    t_faultStack = pointers && pointers->context ? pointers->context->stack : 0;
    s32 self = static_cast<s32>(CurrentThreadId());
    // Gives up the crash path only if this thread owns it; another thread's claim stays.
    s_crashingThread.compare_exchange_strong(self, 0);
    siglongjmp(guard->jump, 1);
}

bool InGuardedCall() { return t_guard != nullptr; }

// Later faults on this thread go to the callback. A GuardedCall that is still running puts its
// outer frame back when it returns.
void LeaveGuardedCalls() { t_guard = nullptr; }

// The volatile asm makes the load happen exactly as written, where the compiler could drop or
// merge a plain read. A bad address raises the fault at this instruction.
u8 FaultingRead(u64 address) {
    u8 value;
    asm volatile("movb (%1), %0" : "=r"(value) : "r"(address) : "memory");
    return value;
}

u32 ExceptionCodeForSignal(int signal, int signalCode, u64 faultAddress, u64 stackPointer) {
    switch (signal) {
        case SIGSEGV: {
            // A fault next to the stack pointer is the stack running into its guard.
            constexpr u64 kNear = 64 * 1024;
            // With the stack pointer at 0x7ffd00010000, a fault at 0x7ffd0000fff8 is 8 bytes away
            // and counts as overflow; one 1 MiB away does not. Address 0 is always an access
            // violation.
            const bool nearStack =
                faultAddress != 0 && faultAddress + kNear >= stackPointer && faultAddress < stackPointer + kNear;
            return nearStack ? ExceptionCode::StackOverflow : ExceptionCode::AccessViolation;
        }
        case SIGBUS:
            return signalCode == BUS_ADRALN ? ExceptionCode::DatatypeMisalignment : ExceptionCode::InPageError;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV:
                    return ExceptionCode::IntDivideByZero;
                case FPE_INTOVF:
                    return ExceptionCode::IntOverflow;
                case FPE_FLTDIV:
                    return ExceptionCode::FltDivideByZero;
                case FPE_FLTOVF:
                    return ExceptionCode::FltOverflow;
                case FPE_FLTUND:
                    return ExceptionCode::FltUnderflow;
                case FPE_FLTRES:
                    return ExceptionCode::FltInexactResult;
                case FPE_FLTINV:
                    return ExceptionCode::FltInvalidOperation;
                case FPE_FLTSUB:
                    return ExceptionCode::ArrayBoundsExceeded;
            }
            return ExceptionCode::Unknown;
        case SIGILL:
            return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? ExceptionCode::PrivInstruction
                                                                        : ExceptionCode::IllegalInstruction;
        case SIGTRAP:
            return signalCode == TRAP_TRACE ? ExceptionCode::SingleStep : ExceptionCode::Breakpoint;
    }
    return ExceptionCode::Unknown;
}

// The names follow the order of gregs, the same index FillException copies by. An index out of
// range gives "?".
const char* ContextRegisterName(u32 index) {
    static constexpr const char* kNames[] = {"r8",  "r9",     "r10",    "r11", "r12",    "r13",     "r14", "r15",
                                             "rdi", "rsi",    "rbp",    "rbx", "rdx",    "rax",     "rcx", "rsp",
                                             "rip", "eflags", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == kContextRegisterCount);
    return index < kContextRegisterCount ? kNames[index] : "?";
}

// Must run before a crash: tzset and localtime_r may take locks or heap, which a signal handler
// cannot risk. LocalTimeSeconds then only adds the stored offset, so the offset stays as it was at
// this call.
void PrepareLocalTime() {
    tzset();
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) s_localTimeOffset = local.tm_gmtoff;
}

s64 LocalTimeSeconds() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<s64>(now.tv_sec) + s_localTimeOffset;
}

namespace {
// write may take only part of the data, so the loop goes on from where it stopped. On failure
// errno is left for the caller to read.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
size_t Length(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}
}  // namespace

void WriteStandardOutput(const char* text) { WriteAll(STDOUT_FILENO, text, Length(text)); }

s32 CreateCrashFile(const char* path, s32* error) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) *error = errno;
    return fd;
}

bool WriteCrashFile(s32 file, const char* text, s32* error) {
    if (WriteAll(file, text, Length(text))) return true;
    *error = errno;
    return false;
}

bool AppendModuleMap(s32 file, s32* error) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    // The map is an extra in the dump: if it cannot be opened or read, that does not count as a
    // failure. Only a failed write to the crash file does.
    if (maps < 0) return true;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(maps, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!WriteAll(file, chunk, static_cast<size_t>(n))) {
            *error = errno;
            ok = false;
            break;
        }
    }
    close(maps);
    return ok;
}

s32 OpenCrashLogFile(const char* path, bool append, s32* error) {
    // With O_APPEND each write lands at the current end of the file; otherwise the old content is
    // dropped on opening.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) *error = errno;
    return fd;
}

// The stream stays open and keeps owning the descriptor. Flushing first keeps buffered text ahead
// of what is written directly to it.
s32 DetachStream(std::FILE* stream) {
    if (!stream) return -1;
    fflush(stream);
    return fileno(stream);
}

namespace {
constinit std::atomic<int> s_watchdogSignal{0};

tqNO_HEAP_ON_NORETURN void OnCrashWatchdog(int) {
    const int signal = s_watchdogSignal.load();
    if (signal > 0) RaiseWithDefaultAction(signal);
    // Used when no valid signal was given to end the process with.
    _exit(255);
}
}  // namespace

// The signal number is stored before the alarm starts, since the handler reads it. An alarm is per
// process, so a second call replaces the first, and 0 seconds cancels it.
void ArmCrashWatchdog(int signal, u32 seconds) {
    s_watchdogSignal = signal;
    struct sigaction action = {};
    action.sa_handler = &OnCrashWatchdog;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(seconds);
}

bool CloseCrashFile(s32 file, s32* error) {
    // Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
    // belong to another file.
    if (close(file) == 0) return true;
    *error = errno;
    return false;
}

namespace {
// Stops at the first character that is no hex digit and leaves p there: "1000-2000" gives 0x1000
// with p at the dash. Without any digit the result is 0.
u64 ParseHex(const char*& p) {
    u64 value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + u64(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + u64(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + u64(c - 'A' + 10);
        else
            return value;
    }
}
void SkipField(const char*& p) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
}
// Cuts text that is too long. capacity must be at least 1, because the terminator is written in
// any case.
void CopyText(char* out, u32 capacity, const char* text) {
    u32 i = 0;
    for (; text[i] && i + 1 < capacity; ++i) out[i] = text[i];
    out[i] = 0;
}
bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct MapsCursor {
    u64 address;
    char* path;
    u32 capacity;
    u64* base;
    char basePath[512] = {};
    u64 baseStart = 0;
    bool found = false;

    void Line(const char* line) {
        const char* p = line;
        const u64 start = ParseHex(p);
        if (*p != '-') return;
        ++p;
        const u64 end = ParseHex(p);
        while (*p == ' ') ++p;
        SkipField(p);  // perms
        const u64 offset = ParseHex(p);
        while (*p == ' ') ++p;
        SkipField(p);  // device
        SkipField(p);  // inode
        // A module is mapped in several pieces, and the piece at file offset 0 marks its base.
        // With /lib/a at 1000-2000 offset 0 and at 2000-5000 offset 1000, address 0x2100 matches
        // the second line and gets base 0x1000.
        if (offset == 0) {
            CopyText(basePath, sizeof(basePath), p);
            baseStart = start;
        }
        if (address >= start && address < end) {
            CopyText(path, capacity, p);
            *base = SameText(basePath, p) ? baseStart : start;
            found = true;
        }
    }
};
}  // namespace

// path and *base are written only when a mapping contains the address; on false they are
// untouched.
bool FindModule(u64 address, char* path, u32 capacity, u64* base) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return false;
    MapsCursor cursor{address, path, capacity, base};
    char chunk[4096];
    char line[1024];
    u32 used = 0;
    while (!cursor.found) {
        const ssize_t n = read(maps, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !cursor.found; ++i) {
            if (chunk[i] != '\n') {
                // A line may span two chunks, so it is gathered here. Characters past 1023 are
                // dropped; the address fields come first, so only the path can be cut.
                if (used + 1 < sizeof(line)) line[used++] = chunk[i];
                continue;
            }
            line[used] = 0;
            cursor.Line(line);
            used = 0;
        }
    }
    close(maps);
    return cursor.found;
}

void CrashSleepMs(u32 ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // On a signal nanosleep stores the time left in ts, so the next round sleeps only for the
    // rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace tavik::os
