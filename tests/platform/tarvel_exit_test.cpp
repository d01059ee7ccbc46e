/*
 * Checks the order of teardown at process exit, which a test cannot observe from inside its own
 * process. RunChild starts a separate program, waits for it to end and collects its log, output
 * and trace; the tests then search those texts with Count and ExpectInOrder. The order of lines in
 * the log stands for the order in which the destructors ran.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/harness.h"

namespace tavik {
namespace {

// Runs the teardown test program of one folder in a user folder of its own
// and reads back what reached log.txt, standard output and the trace.
struct ChildRun {
    // Zero means that the child ended normally with code 0. The start value differs from it, so a
    // run that did not happen cannot pass.
    int status = -1;
    std::string log;
    std::string output;
    std::string trace;
};

ChildRun RunChild(const char* variant, const char* argument = "") {
    const std::string home = test::UserFolder() + "exit_child_" + variant;
    // Tests that use the same variant share this folder, so it is emptied before the child starts
    // and old logs cannot be read as new ones.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // The quotes let the paths contain spaces, while the argument stays unquoted so that an empty
    // one adds no parameter. Errors are redirected after the output and so land in the same file.
    const std::string command = "XDG_DATA_HOME='" + home + "' TAVIK_TARVEL_TRACE='" + home + "/trace.txt' '" +
                                TAVIK_TARVEL_DIR + "/" + variant + "/tarvel_exit_child' " + argument + " > '" + home +
                                "/output.txt' 2>&1";
    ChildRun run;
    run.status = std::system(command.c_str());
    run.log = test::ReadFile(home + "/Korvo Viraze Zerera/log.txt");
    run.output = test::ReadFile(home + "/output.txt");
    run.trace = test::ReadFile(home + "/trace.txt");
    return run;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Steps on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each line once, in this order.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> lines) {
    size_t previous = 0;
    for (const char* line : lines) {
        EXPECT_EQ(Count(text, line), 1) << line;
        const size_t at = text.find(line);
        // A missing line has already failed the count. Skipping it keeps npos out of previous,
        // where it would make the lines after it fail as well.
        if (at == std::string::npos) continue;
        EXPECT_GE(at, previous) << line << " comes too early";
        previous = at;
    }
}

constexpr const char* kLeakLine = "ERROR : WinHttpOwner : HINTERNET session was leaked, cleaning up...";
constexpr const char* kLateAssertion = "late assertion after log.txt closed";

TEST(ExitTeardown, LibraryIsReleasedAfterMainAndBeforeLogFileCloses) {
    const ChildRun run = RunChild("good");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.trace, "load\nunload\n");
    ExpectInOrder(run.log, {"platform available, version 1", "main returning",
                            "ExitChild : reached local static destroyed", "TarvelApi unloading", kLeakLine});
    // A local static is constructed when control first passes its declaration. Without the
    // argument this one is not constructed, so it has no destructor to run.
    EXPECT_EQ(Count(run.log, "ExitChild : unreached local static destroyed"), 0);
    // A destructor after the log file's close reports to standard output only.
    EXPECT_EQ(Count(run.log, kLateAssertion), 0);
    EXPECT_EQ(Count(run.output, kLateAssertion), 1) << run.output;
}

TEST(ExitTeardown, ReachedLocalStaticIsDestroyedBeforeTheUnitsTeardown) {
    const ChildRun run = RunChild("good", "reach-all");
    ASSERT_EQ(run.status, 0) << run.output;
    // Statics are destroyed in reverse order of construction, so the one constructed last reports
    // first.
    ExpectInOrder(run.log, {"main returning", "ExitChild : unreached local static destroyed",
                            "ExitChild : reached local static destroyed", "TarvelApi unloading", kLeakLine});
}

TEST(ExitTeardown, LockHeldAtExitIsReportedAndTeardownGoesOn) {
    const ChildRun run = RunChild("good", "hold-lock");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.trace, "load\nunload\n");
    // The assertion is logged after the library's last line and before the leak line, and the
    // status is still 0: a failed assertion here does not end the child.
    ExpectInOrder(run.log, {"main returning", "TarvelApi unloading", "Assertion failure : value==0", kLeakLine});
}

TEST(ExitTeardown, UnusableOrMissingLibraryIsReleasedAtMostOnce) {
    struct Case {
        const char* variant;
        const char* trace;
    } const cases[] = {{"nolib", ""}, {"noentry", "load\nunload\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const ChildRun run = RunChild(c.variant);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.trace, c.trace);
        ExpectInOrder(run.log, {"platform unavailable, version 0", "main returning", kLeakLine});
        // The library's own lines carry this word. It was not configured in either case, so even
        // the unloading of noentry logs nothing.
        EXPECT_EQ(Count(run.log, "TarvelApi"), 0);
    }
}

}  // namespace
}  // namespace tavik
