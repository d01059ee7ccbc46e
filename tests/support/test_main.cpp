// Every test process gets a user folder of its own, so parallel tests never
// share a log.txt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/harness.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death-test children inherit the folder through TAVIK_TEST_HOME, so the
    // parent can read what they wrote.
    if (!getenv("TAVIK_TEST_HOME")) {
        const char* base = getenv("HOME");
        std::string templ = std::string(base && base[0] ? base : "/tmp") + "/run-XXXXXX";
        if (mkdtemp(templ.data())) {
            setenv("TAVIK_TEST_HOME", templ.c_str(), 1);
            setenv("HOME", templ.c_str(), 1);
            setenv("XDG_DATA_HOME", (templ + "/xdg").c_str(), 1);
        }
    }
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    tavik::test::InstallHarness();
    return RUN_ALL_TESTS();
}
