// The platform login on the Steam stand-in and the client stand-in, on a held
// clock that the stand-ins move one second per poll.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/os/os_timer.h"
#include "platform/tarvel/steam_auth_ticket.h"
#include "steamworks/steam_api.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"
#include "tavik/web/session_logger.h"

namespace tavik {
namespace {

constexpr u64 kTicksPerSecond = 10000000ull;
constexpr u64 kLoginClockStart = 5000 * kTicksPerSecond;

void TarvelLoginTick() { os::SetProcessClock(os::ReadProcessClock() + kTicksPerSecond); }

class TarvelLogin : public ::testing::Test {
protected:
    void SetUp() override {
        steamworks_shim::Reset();
        steamworks_shim::SetUser(76561198000000001ull, "Steam Name");
        steamworks_shim::SetInterfaces(true, true, false);
        ASSERT_TRUE(SteamAPI_Init());
        os::SetProcessClock(kLoginClockStart);
        steamworks_shim::SetRunCallbacksHook(&TarvelLoginTick);
        m_standin.Control().onPoll = &TarvelLoginTick;
    }
    void TearDown() override {
        // The hook goes first, so that nothing done while shutting down moves the clock. Shutting
        // down is repeated because Steam may have been started more than once.
        steamworks_shim::SetRunCallbacksHook(nullptr);
        while (SteamAPI_IsRunning()) SteamAPI_Shutdown();
        steamworks_shim::Reset();
        os::SetProcessClock(0);
        test::SetMessageBoxAnswers({});
    }
    TarvelStandinControl& Control() { return m_standin.Control(); }
    // Whole seconds since SetUp or since the last time a test put the clock back to its start.
    static s64 Seconds() { return s64((os::ReadProcessClock() - kLoginClockStart) / kTicksPerSecond); }

    TarvelStandin m_standin;
};

TEST_F(TarvelLogin, LogsInWithTheTicketAndStartsTheInventoryFetch) {
    test::LogCapture log;
    Tarvel tarvel;
    // The global points at the object from construction on, before any login.
    EXPECT_EQ(s_TarvelApi, &tarvel);
    Control().readyAfterPolls = 3;
    Control().loggedInAfterPolls = 2;
    ASSERT_TRUE(tarvel.Initialize());
    EXPECT_NE(tarvel.m_client, nullptr);
    EXPECT_STREQ(tarvel.m_userId.c_str(), "user-1");
    EXPECT_STREQ(tarvel.GetPersonaName(), "Player One");
    EXPECT_EQ(Control().lastTicketLength, 240u);
    // Three refusals and then a yes make four questions; for the login two refusals and a yes make
    // three.
    EXPECT_EQ(Control().readyCalls, 4);
    EXPECT_EQ(Control().loggedInCalls, 3);
    EXPECT_EQ(Control().pollCalls, 3);
    // One inventory call, refresh 0, with the game's key.
    EXPECT_EQ(Control().getAllItemsCalls, 1);
    EXPECT_EQ(Control().lastRefresh, 0);
    EXPECT_STREQ(Control().lastKey, "QOVA");
    for (const char* line : {"Initialized", "Tarvel ready", "Logging in", "Tarvel logged in",
                             "Initialized Tarvel, user id user-1"})
        EXPECT_TRUE(log.Has(line)) << line;
    // The registration belongs to the ticket and lasts as long as the Tarvel object.
    EXPECT_EQ(steamworks_shim::RegisteredCallbacks(), 1);
}

TEST_F(TarvelLogin, AFailedTicketFailsThisAndEveryLaterAttempt) {
    struct Case {
        const char* what;
        bool userInterface, refused;
        steamworks_shim::TicketAnswer answer;
        // Requests made over both attempts. One at the most means that the failed ticket is
        // remembered and not asked for again.
        int requests;
    };
    const Case cases[] = {
        {"no user interface", false, false, steamworks_shim::TicketAnswer::Ok, 0},
        {"handle 0", true, true, steamworks_shim::TicketAnswer::Ok, 1},
        {"answer not OK", true, false, steamworks_shim::TicketAnswer::Fail, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset returns the shim to its defaults, so the hook and the interfaces have to be
        // set again after it.
        steamworks_shim::Reset();
        steamworks_shim::SetRunCallbacksHook(&TarvelLoginTick);
        steamworks_shim::SetInterfaces(c.userInterface, true, false);
        steamworks_shim::SetTicketRefused(c.refused);
        steamworks_shim::SetTicketAnswer(c.answer);
        const size_t boxes = test::ShownMessageBoxes().size();
        {
            // The inner scope ends the object before the callback count is read, which must then
            // be 0.
            Tarvel tarvel;
            EXPECT_FALSE(tarvel.Initialize());
            EXPECT_FALSE(tarvel.Initialize());
            EXPECT_EQ(tarvel.m_client, nullptr);
        }
        EXPECT_EQ(steamworks_shim::TicketRequests(), c.requests);
        EXPECT_EQ(Control().initializeCalls, 0);
        // A definite failure is not put to the user; the retry question is kept for a Steam that
        // does not answer.
        EXPECT_EQ(test::ShownMessageBoxes().size(), boxes);
        EXPECT_EQ(steamworks_shim::RegisteredCallbacks(), 0);
    }
}

TEST_F(TarvelLogin, OnlyTheAnswerForTheTicketsOwnHandleCounts) {
    SteamAuthTicket ticket;
    ASSERT_EQ(ticket.m_handle, 1u);
    struct Case {
        HAuthTicket handle;
        EResult result;
        bool ready, failed;
    };
    const Case cases[] = {
        {2, k_EResultOK, false, false},
        {2, k_EResultFail, false, false},
        {1, k_EResultNoConnection, false, true},
        {1, k_EResultOK, true, true},  // a later OK does not clear a failure
    };
    for (const Case& c : cases) {
        // The cases build on each other, as the same ticket receives the four answers in turn. The
        // first two carry handle 2 and must change nothing; the last leaves both flags set, so
        // ready alone does not prove a usable ticket.
        ticket.OnAuthSessionTicketResponse({c.handle, c.result});
        EXPECT_EQ(ticket.m_ready, c.ready) << c.handle << " " << c.result;
        EXPECT_EQ(ticket.m_failed, c.failed) << c.handle << " " << c.result;
    }
}

TEST(TarvelCallbacks, TheLibrarysMemoryAndLogLines) {
    // The usage functions count tags from 0, the tag's id from 1.
    const u32 tag = TarvelApiMemoryTag().id - 1;
    const s64 before = GetMemoryUsage(tag);
    void* small = TarvelAllocCallback(24, 0);
    // An alignment of 0 asks for the default, which must give at least 8 bytes; 64 has to be
    // honoured as it stands.
    void* wide = TarvelAllocCallback(100, 64);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    // Usage grows by the sizes asked for, 24 + 100 = 124, without padding or headers. Freeing gets
    // nothing but the pointer and must still take off the same amounts.
    EXPECT_EQ(GetMemoryUsage(tag), before + 124);
    TarvelFreeCallback(small);
    TarvelFreeCallback(wide);
    EXPECT_EQ(GetMemoryUsage(tag), before);

    test::LogCapture log;
    TarvelLogCallback(7, "client started");
    // A null text is logged as an empty one, after the usual prefix.
    TarvelLogCallback(-1, nullptr);
    EXPECT_EQ(log.Count(" : TarvelApi : 7 - client started"), 1);
    EXPECT_EQ(log.Count(" : TarvelApi : -1 - "), 1);
}

TEST_F(TarvelLogin, AShortTicketBufferGrowsOnceToTheNeededLength) {
    steamworks_shim::SetTicketLength(3000);
    {
        Tarvel tarvel;
        EXPECT_TRUE(tarvel.Initialize());
        EXPECT_EQ(Control().lastTicketLength, 3000u);
        // The first request fails for lack of room and the second has the full 3000 bytes. Yet one
        // cancellation follows below, because the failed request left no ticket behind.
        EXPECT_EQ(steamworks_shim::TicketRequests(), 2);
    }
    // The ticket is cancelled with Steam when the glue goes.
    EXPECT_EQ(steamworks_shim::CancelledTickets(), 1);
    EXPECT_EQ(steamworks_shim::LastCancelledTicket(), 1u);
}

TEST_F(TarvelLogin, SteamSilentAsksToRetryEveryFifteenSeconds) {
    using A = os::MessageBoxAnswer;
    // Steam hands out a handle but its answer stays away, which is neither success nor failure.
    steamworks_shim::SetTicketAnswer(steamworks_shim::TicketAnswer::Withheld);
    struct Case {
        std::initializer_list<A> answers;
        size_t boxes;
        s64 seconds;  // when the login gave up
    };
    // The limit is passed when more than 15 seconds have gone by, so at second 16. A retry starts
    // the wait afresh, and the second box comes at 16 + 16 = 32.
    const Case cases[] = {{{A::Cancel}, 1, 16}, {{A::Retry, A::Cancel}, 2, 32}};
    for (const Case& c : cases) {
        os::SetProcessClock(kLoginClockStart);
        test::SetMessageBoxAnswers(c.answers);
        const size_t before = test::ShownMessageBoxes().size();
        Tarvel tarvel;
        EXPECT_FALSE(tarvel.Initialize());
        const std::vector<std::string> shown = test::ShownMessageBoxes();
        // Boxes add up over the cases, so the count is taken against the start of this one.
        // Stopping here on a mismatch also keeps back() off an empty list.
        ASSERT_EQ(shown.size() - before, c.boxes);
        EXPECT_NE(shown.back().find("Steam authentication"), std::string::npos);
        EXPECT_NE(shown.back().find("Cannot connect to Steam. Retry?"), std::string::npos);
        EXPECT_EQ(Seconds(), c.seconds);
        EXPECT_EQ(Control().initializeCalls, 0);
    }
}

TEST_F(TarvelLogin, WaitsEndAfterThirtySecondsAndRetryReplacesTheClient) {
    struct Case {
        const char* what;
        s32 readyAfter, loggedInAfter, loginResult;
        const char* line;  // logged last
    };
    // The value -1 stands for an answer that stays no, and 0 for a yes at the first question. A
    // login result of -1 is a refusal after the wait itself has succeeded.
    const Case cases[] = {
        {"never ready", -1, 0, 1, "Initialized"},
        {"never logged in", 0, -1, 1, "Logging in"},
        {"login refused", 0, 0, -1, "Tarvel logged in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steamworks_shim::Reset();
        steamworks_shim::SetInterfaces(true, true, false);
        steamworks_shim::SetRunCallbacksHook(&TarvelLoginTick);
        // Taken anew in each round, because the retry and the end of the object both shut down a
        // client.
        const s32 shutdownsBefore = Control().shutdownCalls;
        Control().readyAfterPolls = c.readyAfter;
        Control().loggedInAfterPolls = c.loggedInAfter;
        Control().loginResult = c.loginResult;
        Control().initializeCalls = 0;
        test::LogCapture log;
        Tarvel tarvel;
        EXPECT_FALSE(tarvel.Initialize());
        EXPECT_TRUE(log.Has(c.line));
        // The longer text is logged on success alone; the plain "Initialized" appears as soon as
        // the client exists.
        EXPECT_FALSE(log.Has("Initialized Tarvel"));
        ASSERT_NE(tarvel.m_client, nullptr);  // kept until the next attempt
        const u32 ticketSum = Control().lastTicketSum;

        // Retry: the old client goes first, the same ticket starts the next.
        Control().readyAfterPolls = 0;
        Control().loggedInAfterPolls = 0;
        Control().loginResult = 1;
        EXPECT_TRUE(tarvel.Initialize());
        EXPECT_EQ(Control().shutdownCalls, shutdownsBefore + 1);
        EXPECT_EQ(Control().liveClients, 1);
        EXPECT_EQ(Control().initializeCalls, 2);
        // An equal sum and a single request show that the retry sends the ticket it already has.
        EXPECT_EQ(Control().lastTicketSum, ticketSum);
        EXPECT_EQ(steamworks_shim::TicketRequests(), 1);
    }
    // The last client is shut down by Tarvel's destructor at the end of the round.
    EXPECT_EQ(Control().liveClients, 0);
}

TEST_F(TarvelLogin, TimeOutsCountWholeSecondsPastTheLimit) {
    // With a client that does not become ready the first wait is the one that runs out, and the
    // login wait is not reached.
    Control().readyAfterPolls = -1;
    Tarvel tarvel;
    const s64 before = Seconds();
    EXPECT_FALSE(tarvel.Initialize());
    // More than 30 seconds: the first poll at second 31 past the start gives up.
    EXPECT_EQ(Seconds() - before, 1 + 31);  // one Steam poll, then the waits
}

TEST_F(TarvelLogin, NoUserTextKeepsTheOldId) {
    // An analytics logger that posts nowhere, for its uid.
    SessionLogger::SetServiceAddress("http://127.0.0.1:9");
    auto analytics = std::make_unique<SessionLogger>();
    auto uid = [&] {
        // The logger's parameters are shared, so they are read under its lock and the text is
        // copied out before the lock goes.
        FutexLock lock(analytics->m_lock);
        const auto found = analytics->m_parameters.find(rde::string("uid"));
        return std::string(found == analytics->m_parameters.end() ? "(none)" : found->second.c_str());
    };
    test::LogCapture log;
    {
        Tarvel tarvel;
        ASSERT_TRUE(tarvel.Initialize());
        EXPECT_EQ(uid(), "Tarvel:user-1");
        Control().user = nullptr;
        Control().persona = nullptr;
        // Overwrites the uid, so the check below proves that the second login sets it again from
        // the id it kept.
        SessionLogger::SetParameter("uid", "steam:1");
        ASSERT_TRUE(tarvel.Initialize());
        EXPECT_TRUE(log.Has("Initialized Tarvel, no user!"));
        EXPECT_STREQ(tarvel.m_userId.c_str(), "user-1");
        EXPECT_STREQ(tarvel.GetPersonaName(), "Player One");
        EXPECT_EQ(uid(), "Tarvel:user-1");
    }
    // The logger goes before the address is put back, so it does not run with the default one.
    analytics.reset();
    SessionLogger::SetServiceAddress(nullptr);
}

TEST_F(TarvelLogin, WithoutTheLibraryTheLoginFailsWithoutACall) {
    test::LogCapture log;
    const TarvelApiFunctions* saved = g_tarvelApi;
    // The object is created and destroyed while the table is null, so its destructor has to do
    // without the library as well.
    g_tarvelApi = nullptr;
    {
        Tarvel tarvel;
        EXPECT_FALSE(tarvel.Initialize());
        EXPECT_TRUE(log.Has("Failed to initialized Tarvel!"));
        bool giveUp = false;
        EXPECT_TRUE(tarvel.GetAllItems(true, &giveUp));  // an empty inventory, as for a null client
        EXPECT_TRUE(tarvel.GetItems().Empty());
    }
    g_tarvelApi = saved;
    EXPECT_EQ(Control().initializeCalls, 0);
}

}  // namespace
}  // namespace tavik
