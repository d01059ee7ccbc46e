#pragma once
// Crash handling. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL), an abort or a
// FatalError writes a crash dump into the user folder, logs the exception and
// the faulting stack, reports it and tells the user; then the process ends by
// the signal's default action.
//
// Crash dump file "crash_<local time>.dmp", text, written with
// async-signal-safe calls only, so it exists even when the rest fails:
//   TAVIK CRASH DUMP 1
//   signal <number> code <si_code>     (signal 0 when the exception came from no signal)
//   exception 0x<code> <name>          (this line and the four sections below it only
//   address 0x<instruction address>     when there is exception information)
//   parameters <count> 0x<p0> ...
//   registers                          then "<name> 0x<value>" per line
//   description                        then the description lines
//   stack                              then "0x<instruction> 0x<frame>" per frame, innermost first
//   modules                            then the process's memory map as /proc/self/maps lists it
//   end
// Numbers after "0x" are upper-case hexadecimal of 16 digits.
#include "tavik/core/types.h"

namespace tavik {

// Exception codes and their names.
#define tqEXCEPTION_CODES(X)                                                      \
    X(DatatypeMisalignment, 0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT")       \
    X(Breakpoint, 0x80000003u, "EXCEPTION_BREAKPOINT")                            \
    X(SingleStep, 0x80000004u, "EXCEPTION_SINGLE_STEP")                           \
    X(AccessViolation, 0xC0000005u, "EXCEPTION_ACCESS_VIOLATION")                 \
    X(InPageError, 0xC0000006u, "EXCEPTION_IN_PAGE_ERROR")                        \
    X(IllegalInstruction, 0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION")           \
    X(NoncontinuableException, 0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION") \
    X(InvalidDisposition, 0xC0000026u, "EXCEPTION_INVALID_DISPOSITION")           \
    X(ArrayBoundsExceeded, 0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED")        \
    X(FltDenormalOperand, 0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND")          \
    X(FltDivideByZero, 0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO")               \
    X(FltInexactResult, 0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT")              \
    X(FltInvalidOperation, 0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION")        \
    X(FltOverflow, 0xC0000091u, "EXCEPTION_FLT_OVERFLOW")                         \
    X(FltStackCheck, 0xC0000092u, "EXCEPTION_FLT_STACK_CHECK")                    \
    X(FltUnderflow, 0xC0000093u, "EXCEPTION_FLT_UNDERFLOW")                       \
    X(IntDivideByZero, 0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO")               \
    X(IntOverflow, 0xC0000095u, "EXCEPTION_INT_OVERFLOW")                         \
    X(PrivInstruction, 0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION")                 \
    X(StackOverflow, 0xC00000FDu, "EXCEPTION_STACK_OVERFLOW")

namespace ExceptionCode {
enum : u32 {
    Unknown = 0,
#define tqEXCEPTION_ENUM(name, code, text) name = code,
    tqEXCEPTION_CODES(tqEXCEPTION_ENUM)
#undef tqEXCEPTION_ENUM
};
}  // namespace ExceptionCode

// "UNKNOWN EXCEPTION" for codes outside the table.
const char* ExceptionName(u32 code);

// Access kinds in parameters[0] of an access violation or in-page error.
enum class AccessKind : u64 { Read = 0, Write = 1, Execute = 8 };

struct ExceptionRecord {
    u32 code = 0;
    u32 numberParameters = 0;
    u64 address = 0;  // the faulting instruction
    // Access violation and in-page error: access kind, data address; in-page
    // error also the signal's own code.
    u64 parameters[3] = {};
    s32 signal = 0;
    s32 signalCode = 0;
};

constexpr u32 kContextRegisterCount = 23;
struct ExceptionContext {
    u64 instruction = 0;
    u64 stack = 0;
    u64 frame = 0;
    u64 registers[kContextRegisterCount] = {};
};

struct ExceptionPointers {
    const ExceptionRecord* record;
    const ExceptionContext* context;
};

// One frame of a captured stack; `frame` is the canonical frame address.
struct StackFrame {
    u64 instruction;
    u64 frame;
    bool exact;  // the faulting instruction itself, not a return address
};

// The lines of a stack trace, each zero-terminated, without line ends.
struct StackTrace {
    static constexpr u32 kMaxLines = 128;
    static constexpr u32 kTextBytes = 4096;
    static constexpr u32 kMaxLineLength = 300;

    char text[kTextBytes];
    const char* lines[kMaxLines];
    u32 count;
    u32 used;

    void Clear() { count = 0, used = 0; }
    // False, storing nothing, once 128 lines are stored or the line and its
    // terminator would not fit the text.
    bool Add(const char* line);
    // The lines, each followed by a line end; returns the length written.
    u32 Join(char* out, u32 capacity) const;
};

// Installs crash handling for the whole process: the fault and abort
// handlers, an alternate stack for the calling (main) thread, the dump folder
// and the symbol state. Called first thing in main.
void InstallCrashHandling();

// The hidden test option "-crashtest [null|abort|fatal|heap]": its kind
// ("null" when it has no value), or null when the option is absent.
const char* CrashTestKind(int argc, char** argv);
// Ends the process the way a crash of that kind would: a read of address 0
// ("null" and anything unknown), abort, a fatal error, or glibc aborting
// inside free() on a double free while another thread runs ("heap").
void CrashDeliberately(const char* kind);

// 1 when the process is to end after the dump was written, 0 when the
// system's own handling should run (the dump failed, or the shutdown began).
int CrashExceptionFilter(const ExceptionPointers* pointers);
// Null pointers write a dump without exception information.
bool WriteCrashDump(const ExceptionPointers* pointers);
// Returns the length of the description written into out (always terminated).
u32 DescribeException(const ExceptionPointers& pointers, char* out, u32 capacity);
// Symbolises and logs frames (the frame-address rules decide where the walk
// stops) and fills trace; returns the number of lines.
u32 GetStackTrace(const StackFrame* frames, u32 count, StackTrace& trace);

void on_sigabrt(const ExceptionPointers* pointers);

// Calls fn(context) and returns true when it returns normally. A fault (or an
// abort) inside it, unless a debugger is attached, jumps straight back here
// and makes it return false; a C++ exception escaping fn does the same.
// The jump does not run the destructors of the frames it leaves, so the
// guarded code must hold no objects that need destruction.
bool GuardedCall(void (*fn)(void* context), void* context);

// Pieces of the crash path, kept apart so they can be checked on their own.
// The first frame walked, then each caller: a frame address of 0 or not a
// multiple of 8 ends the walk, and so does one not above the previous or
// more than 10,000,000 bytes above it.
bool AcceptFrame(u64 frame, u64 previousFrame, bool first);
struct FrameSymbol {
    const char* symbol = nullptr;  // without parameters; null when unknown
    s32 line = 0;                  // 0 when unknown
    u64 offset = 0;                // from the symbol's start
    const char* module = "";
    u32 section = 0;  // 1-based loadable segment holding the address; 0 when none
    u32 sectionOffset = 0;
    s32 error = 0;  // the symbol lookup's error, when it found nothing
};
// One trace line, at most 300 characters, without its line end.
void FormatStackLine(const StackFrame& frame, const FrameSymbol& symbol, char* out, u32 capacity);
// "ns::Type::Fn(int) const" -> "ns::Type::Fn", into out.
void TrimSymbolName(const char* demangled, char* out, u32 capacity);
// The notice that names a known driver found in the description, or null.
const char* DriverNotice(const char* description);
// The text of the crash message box; notice may be null.
u32 FormatCrashMessage(const char* notice, const char* dumpPath, const char* description, char* out, u32 capacity);
// "%Y-%m-%d-%H-%M-%S" of seconds since 1970 in local time; out holds 20 bytes.
void FormatCrashTime(s64 localSeconds, char (&out)[20]);

extern const char* const kCrashCaption;
extern const char* const kSupportAddress;

namespace internal {
// The session logger's exception report. Null until a session logger exists;
// it runs after a crash, so its own lock must be taken with a bounded wait.
using CrashReportHook = void (*)(const char* text);
void SetCrashReportHook(CrashReportHook hook);
}  // namespace internal

}  // namespace tavik
