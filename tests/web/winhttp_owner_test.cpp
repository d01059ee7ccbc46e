/*
 * Checks that proxy settings are taken from the environment on Init, held until Shutdown and then
 * released, using the engine's memory total to show that nothing stays allocated.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tavik/core/heap.h"
#include "web/curl/winhttp_owner.h"

namespace tavik {
namespace {

// Sets the proxy variables for one test and restores their absence after.
class WinHttpOwnerTest : public ::testing::Test {
protected:
    // Variables inherited from the shell that runs the tests would otherwise change the expected
    // values.
    void SetUp() override { Clear(); }
    void TearDown() override {
        // Needed by tests that end while settings are still held, so the next one starts with
        // nothing held.
        WinHttpOwner::Shutdown();
        Clear();
    }
    static void Clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
};

TEST_F(WinHttpOwnerTest, TakesTheSettingsLibcurlReadsAndFreesThemOnShutdown) {
    setenv("HTTP_PROXY", "http://ignored:1", 1);  // libcurl ignores the upper-case one for plain HTTP
    setenv("HTTPS_PROXY", "http://secure:3128", 1);
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    // Taken before the first Init, so a copy left behind by either Init would make the final total
    // differ.
    const s64 before = GetTotalMemoryUsage();
    WinHttpOwner::Init();
    EXPECT_TRUE(WinHttpOwner::Holds());
    EXPECT_EQ(WinHttpOwner::HttpProxy(), nullptr);
    EXPECT_STREQ(WinHttpOwner::HttpsProxy(), "http://secure:3128");
    EXPECT_STREQ(WinHttpOwner::NoProxy(), "localhost,127.0.0.1");

    WinHttpOwner::Init();  // a second start releases the first copy
    WinHttpOwner::Shutdown();
    EXPECT_FALSE(WinHttpOwner::Holds());
    EXPECT_EQ(WinHttpOwner::HttpsProxy(), nullptr);
    EXPECT_EQ(GetTotalMemoryUsage(), before);
    // Shutdown with nothing held must be harmless.
    WinHttpOwner::Shutdown();
    EXPECT_FALSE(WinHttpOwner::Holds());
}

TEST_F(WinHttpOwnerTest, OpenWithoutSettingsStillCountsAsHeld) {
    WinHttpOwner::Init();
    // Holding is tracked apart from the values: it is true even though the getters return null.
    EXPECT_TRUE(WinHttpOwner::Holds());
    EXPECT_EQ(WinHttpOwner::HttpProxy(), nullptr);
    EXPECT_EQ(WinHttpOwner::NoProxy(), nullptr);
}

}  // namespace
}  // namespace tavik
