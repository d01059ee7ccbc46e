// Steam for the game on the Steamworks stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "steamworks/steam_api.h"
#include "support/harness.h"
#include "tavik/platform/steam.h"
#include "tavik/web/session_logger.h"

namespace tavik::test {
namespace {

// With an analytics logger that posts nowhere, so its uid can be read.
class SteamService : public ::testing::Test {
protected:
    // The address is set before the logger is built, so no logger of these tests exists while the
    // default address is in force.
    void SetUp() override {
        steamworks_shim::Reset();
        SessionLogger::SetServiceAddress("http://127.0.0.1:9");
        m_logger = std::make_unique<SessionLogger>();
    }
    // The logger goes first, while the local address still holds. The loop then undoes any start a
    // test left open, so the next test begins with Steam stopped.
    void TearDown() override {
        m_logger.reset();
        SessionLogger::SetServiceAddress(nullptr);
        while (SteamAPI_IsRunning()) SteamAPI_Shutdown();
        steamworks_shim::Reset();
    }
    // Reads the map under the logger's lock and copies the text out before the lock is released.
    // "(none)" means the parameter was never set, which differs from a uid with nothing after its
    // prefix.
    std::string Uid() {
        FutexLock lock(m_logger->m_lock);
        const auto found = m_logger->m_parameters.find(rde::string("uid"));
        return found == m_logger->m_parameters.end() ? "(none)" : found->second.c_str();
    }

    std::unique_ptr<SessionLogger> m_logger;
};

TEST_F(SteamService, RecordsTheUserAndAsksForThePromoItem) {
    // 2^63 + 5 is 9223372036854775813, beyond the signed 64-bit range, so an id printed as signed
    // would come out negative.
    steamworks_shim::SetUser((1ull << 63) + 5, "Driver");
    steamworks_shim::SetInterfaces(true, true, true);
    LogCapture log;
    {
        SteamApi steam;
        EXPECT_TRUE(steam.m_steamInitialized);
        EXPECT_STREQ(steam.m_userId.c_str(), "9223372036854775813");
        EXPECT_STREQ(steam.m_personaName.c_str(), "Driver");
        EXPECT_TRUE(log.Has("Initialized steam, user id 9223372036854775813"));
        EXPECT_TRUE(log.Has("Add promo items"));
        EXPECT_EQ(steamworks_shim::PromoItemRequests(), 1);
        EXPECT_EQ(steamworks_shim::LastPromoItem(), 10000);
        EXPECT_EQ(Uid(), "steam:9223372036854775813");
    }
    // Read after the block, because it is the object's destructor that shuts Steam down.
    EXPECT_EQ(steamworks_shim::ShutdownCalls(), 1);
    EXPECT_FALSE(SteamAPI_IsRunning());
}

TEST_F(SteamService, MissingInterfacesLeaveTheirPartsOut) {
    steamworks_shim::SetUser(42, "Nobody");
    steamworks_shim::SetInterfaces(false, false, false);
    LogCapture log;
    SteamApi steam;
    EXPECT_TRUE(steam.Initialized());
    EXPECT_TRUE(log.Has("Initialized steam, no user!"));
    EXPECT_STREQ(steam.m_userId.c_str(), "");
    // Steam did start, so the uid is set, with nothing behind the prefix. After a failed start it
    // is not set at all.
    EXPECT_EQ(Uid(), "steam:");
    EXPECT_STREQ(steam.m_personaName.c_str(), "");
    EXPECT_FALSE(log.Has("Add promo items"));
    EXPECT_EQ(steamworks_shim::PromoItemRequests(), 0);
    // No friends interface: the overlay is not asked.
    EXPECT_FALSE(steam.ShowSteamBrowser("https://example.invalid/guide"));
    EXPECT_TRUE(log.Has("Failed ShowSteamBrowser(https://example.invalid/guide)"));
    EXPECT_STREQ(steamworks_shim::LastOverlayPage(), "");
}

TEST_F(SteamService, AFailedStartShutsNothingDown) {
    steamworks_shim::SetInitFails(true);
    LogCapture log;
    {
        SteamApi steam;
        EXPECT_FALSE(steam.Initialized());
        EXPECT_TRUE(log.Has("Failed to initialized steam!"));
        EXPECT_EQ(Uid(), "(none)");
    }
    // A shutdown belongs to a successful start, so the destructor must skip it here.
    EXPECT_EQ(steamworks_shim::ShutdownCalls(), 0);
    EXPECT_EQ(s_steamApi, nullptr);
}

TEST_F(SteamService, ASecondInstanceIsReported) {
    SteamApi first;
    {
        // Declared before the second instance and so destroyed after it, which keeps assertions
        // from that instance's destructor covered too.
        ExpectAssertions expect;
        SteamApi second;
        EXPECT_TRUE(expect.Saw("s_steamApi == nullptr"));
    }
    // The second one's end cleared the pointer; the first's end reports and
    // leaves it alone.
    EXPECT_EQ(s_steamApi, nullptr);
    // With the pointer put back, the first instance finds itself registered when it ends, and
    // raises no assertion outside the block that expects one.
    s_steamApi = &first;
}

}  // namespace
}  // namespace tavik::test
