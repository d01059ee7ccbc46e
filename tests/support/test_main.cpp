// Every test process gets a user folder of its own, so parallel tests never
// share a log.txt. The folder goes when the process ends with every test
// passed; after a failure it stays for a look at what the tests wrote.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/harness.h"
#include "tavik/core/log.h"

namespace {

void RemoveTestHome(const std::string& home, int result) {
    if (result != 0) {
        fprintf(stderr, "test files kept in %s\n", home.c_str());
        return;
    }
    // No later line may open log.txt again and so make the folder anew.
    tavik::ApplyLogLevel(0);
    tavik::CloseLogFile();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    if (error) fprintf(stderr, "cannot remove %s: %s\n", home.c_str(), error.message().c_str());
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Undefined behaviour in test code ends in a trap (cmake/tavik.cmake): ASan
// reports it with the stack, file and line, like its own errors.
extern "C" const char* __asan_default_options() { return "handle_sigill=1"; }
#endif

int main(int argc, char** argv) {
    tavik::test::SetGameFloatingPointMode();
    ::testing::InitGoogleTest(&argc, argv);
    // Death-test children inherit the folder through TAVIK_TEST_HOME, so the
    // parent can read what they wrote; only the process that made it removes it.
    std::string ownHome;
    if (!getenv("TAVIK_TEST_HOME")) {
        const char* base = getenv("HOME");
        std::string templ = std::string(base && base[0] ? base : "/tmp") + "/run-XXXXXX";
        if (mkdtemp(templ.data())) {
            ownHome = templ;
            setenv("TAVIK_TEST_HOME", templ.c_str(), 1);
            setenv("HOME", templ.c_str(), 1);
            setenv("XDG_DATA_HOME", (templ + "/xdg").c_str(), 1);
        }
    }
    // Tests that read pixels choose the GL back end themselves.
    setenv("TAVIK_D3D11", "journal", 0);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    tavik::test::InstallHarness();
    const int result = RUN_ALL_TESTS();
    if (!ownHome.empty()) RemoveTestHome(ownHome, result);
    return result;
}
