/*
 * Pins down what a failed check, a fatal error and a retry box leave behind: log line, return
 * value, exit code and stderr text. Failures that let the program go on run in the test process
 * under an ExpectAssertions object. Whatever ends the program runs inside EXPECT_EXIT, so its
 * changes to globals and hooks stay in the child process.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "tavik/core/assert.h"
#include "tavik/core/fatal_exit.h"
#include "tavik/core/log.h"

namespace tavik {
namespace {

struct Widget {
    int Check(int v) {
        // tqVerify yields the value of the condition, so the caller can take its own way out: 10 %
        // 100 is 10 and passes, 75 % 100 is 75 and returns -1.
        if (!tqVerify(v % 100 < 50)) return -1;
        return v;
    }
};

TEST(Assert, LogsExpressionVerbatimAndContinues) {
    test::ExpectAssertions expect;
    Widget w;
    EXPECT_EQ(w.Check(10), 10);
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_EQ(w.Check(75), -1);
    EXPECT_EQ(expect.Count(), 1);
    const std::string line = test::NewestLogLine();
    EXPECT_NE(line.find(" : tavik::{anonymous}::Widget::Check : Assertion failure : v % 100 < 50\r\n"),
              std::string::npos)
        << line;
}

TEST(Assert, ReportReturnsFalseWithoutDebugger) {
    test::ExpectAssertions expect;
    // The expression text has to be treated as data. Used as a format string, its %s, %d and %n
    // would read arguments that nobody passed.
    EXPECT_FALSE(ReportAssertionFailure("a %s %d %n", 1, "x.cpp", "f"));
    EXPECT_EQ(test::NewestLogLine(), "x.cpp(1) : f : Assertion failure : a %s %d %n\r\n");
}

struct NameCase {
    const char* pretty;
    const char* expected;
};

TEST(Assert, FunctionNameTrim) {
    static constexpr NameCase cases[] = {
        {"void* tavik::Scope::Alloc(tavik::u64, tavik::u32)", "tavik::Scope::Alloc"},
        {"int main(int, char**)", "main"},
        {"tavik::Scope::Scope(tavik::StackAlloc&, const char*)", "tavik::Scope::Scope"},
        {"T* tavik::Owner<T>::Get() [with T = std::pair<int, int>]", "tavik::Owner<T>::Get"},
        {"bool tavik::Foo::operator()(int) const", "tavik::Foo::operator()"},
        {"static void tavik::Scope::DestructorCallback(void*) [with T = int]", "tavik::Scope::DestructorCallback"},
    };
    // A static constexpr result makes the compiler run the trim, so the build breaks if it stops
    // being usable in a constant expression. A loop index would not be constant, hence one line
    // per case. A new case needs its own range here and in the array below, because the loop runs
    // to the size of cases.
    static constexpr internal::NameRange r0 = internal::TrimPrettyFunction(cases[0].pretty);
    static constexpr internal::NameRange r1 = internal::TrimPrettyFunction(cases[1].pretty);
    static constexpr internal::NameRange r2 = internal::TrimPrettyFunction(cases[2].pretty);
    static constexpr internal::NameRange r3 = internal::TrimPrettyFunction(cases[3].pretty);
    static constexpr internal::NameRange r4 = internal::TrimPrettyFunction(cases[4].pretty);
    static constexpr internal::NameRange r5 = internal::TrimPrettyFunction(cases[5].pretty);
    const internal::NameRange ranges[] = {r0, r1, r2, r3, r4, r5};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // begin and end are offsets into pretty, with end exclusive: for "int main(int, char**)"
        // they must be 4 and 8.
        EXPECT_EQ(std::string(cases[i].pretty + ranges[i].begin, cases[i].pretty + ranges[i].end), cases[i].expected);
    }
}

TEST(MessageBox, RetryCancelAnswers) {
    test::SetMessageBoxAnswers({os::MessageBoxAnswer::Retry, os::MessageBoxAnswer::Cancel});
    EXPECT_TRUE(MessageBoxRetryCancel("Try again?", "Network error"));
    EXPECT_FALSE(MessageBoxRetryCancel("Try again?", "Network error"));
    EXPECT_EQ(test::ShownMessageBoxes().size(), 2u);
}

// Without a hook the OS layer answers headless: the answer that neither loops
// nor ends the program, with a log line and a stderr line.
TEST(MessageBox, HeadlessAnswersWithoutAHook) {
    const struct {
        os::MessageBoxButtons buttons;
        os::MessageBoxAnswer answer;
        const char* name;
    } cases[] = {
        {os::MessageBoxButtons::Ok, os::MessageBoxAnswer::Ok, "OK"},
        {os::MessageBoxButtons::RetryCancel, os::MessageBoxAnswer::Cancel, "Cancel"},
        {os::MessageBoxButtons::AbortRetryIgnore, os::MessageBoxAnswer::Ignore, "Ignore"},
    };
    // The call returns the hook it replaces. That hook has to go back before the test ends, or
    // later tests in this process would lose their scripted answers.
    const os::MessageBoxHook harness = os::SetMessageBoxHook(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        testing::internal::CaptureStderr();
        const os::MessageBoxAnswer answer =
            os::ShowMessageBox("Try again?", "Network error", c.buttons, os::MessageBoxIcon::Warning);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(log.Count(std::string("INFO : MessageBox : [Network error] Try again? -> ") + c.name + "\r\n"), 1);
        EXPECT_NE(err.find("[Network error] Try again?\n"), std::string::npos) << err;
    }
    EXPECT_FALSE(MessageBoxRetryCancel("Try again?", "Network error")) << "a retry loop ends";
    os::SetMessageBoxHook(harness);
    EXPECT_TRUE(test::ShownMessageBoxes().empty()) << "the harness was not asked";
}

TEST(AssertDeathTest, ExitOnAssertEndsWithMinusOne) {
    // The exit status keeps the low eight bits of the code, so -1 arrives as 255. The empty
    // pattern accepts whatever stderr holds.
    EXPECT_EXIT(
        {
            test::ExpectAssertions expect;
            g_exitOnAssert = true;
            tqAssert(1 + 1 == 3);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST(AssertDeathTest, FatalErrorLogsBoxesAndEnds) {
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(
                +[](const char*, const char* message) { fprintf(stderr, "hooked: %s\n", message); });
            tqFatalError("GPU driver was reset! %s", "DXGI_ERROR_DEVICE_REMOVED");
        },
        ::testing::ExitedWithCode(255),
        "hooked: GPU driver was reset! DXGI_ERROR_DEVICE_REMOVED\n\\[Fatal error\\] GPU driver was reset!");
}

TEST(AssertDeathTest, FatalErrorWritesCrashLineToLogFile) {
    EXPECT_EXIT(tqFatalError("Invalid lua code"), ::testing::ExitedWithCode(255), "");
    const std::string text = test::ReadFile(test::UserFolder() + "log.txt");
    EXPECT_NE(text.find(" : CRASH : Invalid lua code\r\n"), std::string::npos) << text;
}

TEST(AssertDeathTest, FatalExitBoxesAndEndsWithItsCode) {
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(
                +[](const char*, const char* message) { fprintf(stderr, "hooked: %s\n", message); });
            tqFatalExit(1, "Failed to initialize %s", "blob loader");
        },
        ::testing::ExitedWithCode(1),
        "hooked: Failed to initialize blob loader\n\\[Fatal error\\] Failed to initialize blob loader");
}

TEST(AssertDeathTest, FatalErrorInsideFatalErrorDoesNotRecurse) {
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(+[](const char*, const char*) { tqFatalError("Out of memory!"); });
            tqFatalError("first");
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace tavik
