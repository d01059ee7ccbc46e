#pragma once
// Assertions stay compiled in. A failed one logs and execution goes on, so a
// check that guards memory must also take a safe path: use tqVerify.
#include <atomic>

#include "tavik/core/types.h"

namespace tavik {

// Set once the shutdown state takes over: from then on assertions, fatal
// errors and aborts end the process with -1.
extern std::atomic<bool> g_exitOnAssert;

// Returns true when the caller should break into the debugger.
bool ReportAssertionFailure(const char* expression, int line, const char* file, const char* function);

[[noreturn]] void FatalError(int line, const char* file, const char* function, const char* format, ...)
    tqPRINTF_LIKE(4, 5);

void MessageBoxError(const char* text, const char* caption);
bool MessageBoxRetryCancel(const char* text, const char* caption);

void DebugBreak();
// A debugger is attached: some reports say more then.
bool DebuggerAttached();

namespace internal {
// Test hooks. The assertion hook sees every report after it is logged.
using AssertionHook = void (*)(const char* expression, int line, const char* file, const char* function);
AssertionHook SetAssertionHook(AssertionHook hook);
// Called with the formatted message before FatalError enters the crash path;
// a hook that returns lets the crash path run.
using FatalErrorHook = void (*)(const char* function, const char* message);
FatalErrorHook SetFatalErrorHook(FatalErrorHook hook);
// The crash path that FatalError ends in; the crash handler installs it.
using CrashPath = void (*)();
void SetFatalCrashPath(CrashPath path);

// "Ret tavik::Scope::Alloc(u64, u32)" -> "tavik::Scope::Alloc", at compile time
// (the static constexpr results force it). constexpr rather than consteval:
// clang 16 refuses consteval calls in statement expressions inside templates.
struct NameRange {
    int begin, end;
};
constexpr NameRange TrimPrettyFunction(const char* pretty) {
    int len = 0;
    while (pretty[len]) ++len;
    // Parameters start at the first '(' outside template brackets; "operator()"
    // keeps its own parentheses.
    int depth = 0, end = len;
    for (int i = 0; i < len; ++i) {
        char c = pretty[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '(' && depth == 0) {
            if (i >= 8 && pretty[i + 1] == ')' && pretty[i + 2] == '(' && pretty[i - 1] == 'r' && pretty[i - 8] == 'o')
                continue;
            end = i;
            break;
        }
    }
    int begin = 0;
    depth = 0;
    for (int i = end - 1; i >= 0; --i) {
        char c = pretty[i];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0) {
            begin = i + 1;
            break;
        }
    }
    return {begin, end};
}
template <int N>
struct FunctionName {
    char text[N + 1];
};
template <int N>
constexpr FunctionName<N> CopyFunctionName(const char* pretty, int begin) {
    FunctionName<N> out{};
    for (int i = 0; i < N; ++i) out.text[i] = pretty[begin + i];
    out.text[N] = 0;
    return out;
}
}  // namespace internal
}  // namespace tavik

// The qualified name of the enclosing function ("tavik::Scope::Alloc"),
// trimmed at compile time; g++ has no built-in for this form.
#define tqFUNCTION_NAME                                                                                     \
    ({                                                                                                      \
        static constexpr ::tavik::internal::NameRange tq_r_ =                                               \
            ::tavik::internal::TrimPrettyFunction(__PRETTY_FUNCTION__);                                     \
        static constexpr auto tq_n_ =                                                                       \
            ::tavik::internal::CopyFunctionName<tq_r_.end - tq_r_.begin>(__PRETTY_FUNCTION__, tq_r_.begin); \
        tq_n_.text;                                                                                         \
    })

// tqAssert(cond): report and continue. tqVerify(cond): the same, and yields the
// condition, for `if (!tqVerify(i < n)) return false;`.
#define tqVerifyMsg(cond, text)                                                                                  \
    (__builtin_expect(!!(cond), 1) ? true                                                                        \
                                   : (::tavik::ReportAssertionFailure(text, __LINE__, __FILE__, tqFUNCTION_NAME) \
                                          ? (::tavik::DebugBreak(), false)                                       \
                                          : false))
#define tqVerify(cond) tqVerifyMsg(cond, #cond)
#define tqAssert(cond) ((void)tqVerify(cond))
#define tqAssertMsg(cond, text) ((void)tqVerifyMsg(cond, text))

#define tqFatalError(...) ::tavik::FatalError(__LINE__, __FILE__, tqFUNCTION_NAME, __VA_ARGS__)
