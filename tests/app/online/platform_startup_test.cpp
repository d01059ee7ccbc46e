// The program's exit codes: the platform steps of the start-up, an
// exception escaping the body, an assertion once shutdown has begun.
#include <gtest/gtest.h>

#include <stdexcept>

#include "loop/main_guard.h"
#include "online/platform_startup.h"
#include "steamworks/steam_api.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"
#include "tavik/core/assert.h"
#include "tavik/platform/tarvel_api.h"

namespace tavik::test {
namespace {

// Replaces the platform's three entry points. They are passed as plain functions without a context
// argument, so their state is static and outlives a case; the table test sets it again for each
// row.
struct Hooks {
    static inline bool available = true;
    static inline int configured = 0;
    static inline int logins = 0;
    static inline int succeedAtLogin = 0;  // 0: never
    static bool Available() { return available; }
    static void Configure(const TarvelApiCallbacks* callbacks) {
        EXPECT_TRUE(callbacks && callbacks->allocate && callbacks->free && callbacks->log);
        ++configured;
    }
    // The count goes up before it is compared, so the first call sees 1 and a succeedAtLogin of 0
    // never matches. With 2, the first call fails, one Retry follows and the second call succeeds.
    static bool Login() { return ++logins == succeedAtLogin; }
};

TEST(ProgramExit, PlatformStepTable) {
    using A = os::MessageBoxAnswer;
    struct Case {
        const char* what;
        bool available, nosteam;
        int succeedAtLogin;
        std::initializer_list<A> answers;
        int exit;  // -1: the run goes on
        bool platform;
        int configured, boxes;
    };
    // Configure also runs under nosteam; only the row without a library expects 0 calls. That row
    // still ends with the platform flag on, unlike nosteam, which turns it off.
    const Case cases[] = {
        {"log-in works", true, false, 1, {}, -1, true, 1, 0},
        {"abort ends with 1", true, false, 0, {A::Abort}, 1, true, 1, 1},
        {"ignore goes on", true, false, 0, {A::Ignore}, -1, true, 1, 1},
        {"retry then works", true, false, 2, {A::Retry}, -1, true, 1, 1},
        {"retry, retry, abort", true, false, 0, {A::Retry, A::Retry, A::Abort}, 1, true, 1, 3},
        {"nosteam: no box, platform off", true, true, 0, {}, -1, false, 1, 0},
        {"no library: no call, no box, as after ignore", false, false, 0, {}, -1, true, 0, 0},
    };
    for (const Case& c : cases) {
        Hooks::available = c.available;
        Hooks::configured = Hooks::logins = 0;
        Hooks::succeedAtLogin = c.succeedAtLogin;
        // Boxes are counted as a difference, because earlier rows and tests may have left theirs
        // in the list.
        const size_t before = ShownMessageBoxes().size();
        SetMessageBoxAnswers(c.answers);
        // Starts as the opposite of the expected value, so a run that never writes the flag fails.
        bool platform = !c.platform;
        const int exit = StartPlatform(c.nosteam, {&Hooks::Available, &Hooks::Configure, &Hooks::Login}, platform);
        EXPECT_EQ(exit, c.exit) << c.what;
        EXPECT_EQ(platform, c.platform) << c.what;
        EXPECT_EQ(Hooks::configured, c.configured) << c.what;
        EXPECT_EQ(int(ShownMessageBoxes().size() - before), c.boxes) << c.what;
        // Drops answers a row did not use, which would otherwise be given to the next one.
        SetMessageBoxAnswers({});
    }
}

// The real platform step over the Steam and client stand-ins: nosteam asks
// Steam for no ticket and starts no client; without it the glue logs in.
TEST(ProgramExit, ThePlatformStepWithTheGlue) {
    for (const bool nosteam : {true, false}) {
        SCOPED_TRACE(nosteam);
        steamworks_shim::Reset();
        steamworks_shim::SetUser(76561198000000002ull, "Steam Name");
        steamworks_shim::SetInterfaces(true, true, false);
        ASSERT_TRUE(SteamAPI_Init());
        {
            TarvelStandin standin;
            Tarvel glue;
            bool platform = nosteam;
            EXPECT_EQ(StartPlatform(nosteam, DefaultPlatformHooks(), platform), -1);
            EXPECT_EQ(platform, !nosteam);
            EXPECT_EQ(steamworks_shim::TicketRequests(), nosteam ? 0 : 1);
            EXPECT_EQ(standin.Control().initializeCalls, nosteam ? 0 : 1);
            EXPECT_EQ(glue.m_client != nullptr, !nosteam);
        }
        SteamAPI_Shutdown();
    }
    steamworks_shim::Reset();
}

TEST(ProgramExit, SteamThatCannotStartIsReported) {
    steamworks_shim::SetInitFails(true);
    {
        SteamApi steam;
        EXPECT_FALSE(steam.Initialized());
        // The object registers itself even when Steam did not start, so code that goes through
        // s_steamApi has to ask Initialized as well. The end of the block clears the pointer
        // again.
        EXPECT_EQ(s_steamApi, &steam);
    }
    EXPECT_EQ(s_steamApi, nullptr);
    steamworks_shim::SetInitFails(false);
    SteamApi steam;
    EXPECT_TRUE(steam.Initialized());
}

TEST(ProgramExit, TheOverlayBrowserShowsPagesOnlyWhileSteamRuns) {
    test::LogCapture log;
    steamworks_shim::SetInitFails(true);
    {
        // Lives in its own block because only one SteamApi may be registered at a time, and a
        // second one follows below.
        SteamApi offline;
        offline.ShowSteamBrowser("https://example.invalid/a");
    }
    EXPECT_TRUE(log.Has("Failed ShowSteamBrowser(https://example.invalid/a)"));
    steamworks_shim::SetInitFails(false);
    SteamApi steam;
    // The %s has to arrive unchanged in the log and at the overlay. An address used as a format
    // string would read an argument that is not there.
    steam.ShowSteamBrowser("https://example.invalid/%s");
    EXPECT_TRUE(log.Has("ShowSteamBrowser(https://example.invalid/%s)"));
    EXPECT_STREQ(steamworks_shim::LastOverlayPage(), "https://example.invalid/%s");
}

TEST(ProgramExit, BodyResultsAndAnEscapedException) {
    struct Body {
        static int Clean(int, char**) { return 0; }
        static int Abandoned(int, char**) { return 1; }
        static int Throws(int, char**) { throw std::runtime_error("escaped"); }
    };
    EXPECT_EQ(RunGuarded(&Body::Clean, 0, nullptr), 0);
    EXPECT_EQ(RunGuarded(&Body::Abandoned, 0, nullptr), 1);
    // Records the assertion that the caught exception raises, so the test can go on. The exit code
    // is 1, the same as for an abandoned body; the assertion is what tells them apart.
    ExpectAssertions expect;
    EXPECT_EQ(RunGuarded(&Body::Throws, 0, nullptr), 1);
    EXPECT_TRUE(expect.Saw("!error"));
}

TEST(ProgramExitDeathTest, AnAssertionOnceShutdownHasBegunEndsWithMinusOne) {
    // In this style the child process starts the test program afresh instead of only forking, so
    // threads left by earlier tests cannot leave a lock held in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The flag is set in the child alone, so assertions in the parent behave as before. An exit
    // status keeps the low eight bits, which turns -1 into 255.
    EXPECT_EXIT(
        {
            g_exitOnAssert = true;
            tqAssertMsg(false, "after shutdown");
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace tavik::test
