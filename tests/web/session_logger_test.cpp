#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tavik/web/curl_api.h"
#include "tavik/web/session_logger.h"
#include "web/web_support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

std::vector<std::string> Lines(const std::string& body) {
    std::vector<std::string> lines;
    std::stringstream in(body);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The hit part of a line: from "&t=" on.
std::string Hit(const std::string& line) {
    const size_t at = line.find("&t=");
    return at == std::string::npos ? "" : line.substr(at + 1);
}

TEST(SessionLoggerAbsent, EveryOperationIsASilentNoOp) {
    GlobalInitializer<CurlApiUser> library;
    test::TestPool pool;
    test::LogCapture log;
    EXPECT_FALSE(SessionLogger::IsActive());
    SessionLogger::SetParameter("uid", "steam:1");
    SessionLogger::LogEvent("a", "b", "c", 1);
    SessionLogger::LogScreenView("Startup", "&sc=start");
    SessionLogger::LogTiming("a", "b", 2);
    SessionLogger::LogExerciseEvent("m", 1, "Pass", 3);
    SessionLogger::LogCheckpoint("t", 1, 2, 1.0);
    SessionLogger::LogException("boom");
    SessionLogger::Update(pool, 20.0f);
    EXPECT_EQ(log.Count("SessionLogger"), 0);
}

class SessionLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionLogger::SetServiceAddress(m_address.c_str());
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        logger = std::make_unique<SessionLogger>();
        unsetenv("LC_ALL");
    }
    void TearDown() override {
        logger.reset();
        SessionLogger::SetServiceAddress(nullptr);
    }
    // Updates with no time passing until no post runs, at most 30 s.
    void Settle() {
        for (int i = 0; i < 30000 && !Idle(); ++i) {
            SessionLogger::Update(pool, 0.0f);
            usleep(1000);
        }
    }
    bool Idle() {
        FutexLock lock(logger->m_lock);
        return logger->m_posts.empty();
    }

    GlobalInitializer<CurlApiUser> library;
    Server server;
    test::TestPool pool;
    std::string m_address = server.Url("");
    std::unique_ptr<SessionLogger> logger;
};

TEST_F(SessionLoggerTest, TwentyHitsMakeOneBatchAndTheTimerSendsTheRest) {
    for (int i = 0; i <= 20; ++i) SessionLogger::LogEvent("cat", "act", "lab", i);
    SessionLogger::Update(pool, 0.016f);
    Settle();
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.target, "/batch");
    EXPECT_FALSE(request.HasHeader("Content-Type"));
    const auto lines = Lines(request.body);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_NE(request.body.back(), '\n');
    // The first pending hit, then the others from the last backwards.
    EXPECT_EQ(Hit(lines[0]), "t=event&ec=cat&ea=act&el=lab&ev=0");
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(Hit(lines[size_t(i)]), "t=event&ec=cat&ea=act&el=lab&ev=" + std::to_string(21 - i));

    SessionLogger::Update(pool, 9.0f);
    Settle();
    EXPECT_EQ(server.RequestCount(), 1u);
    SessionLogger::Update(pool, 1.5f);
    Settle();
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(Hit(server.Requests()[1].body), "t=event&ec=cat&ea=act&el=lab&ev=1");
}

TEST_F(SessionLoggerTest, EveryLineStartsWithTheBaseParametersInKeyOrder) {
    SessionLogger::SetParameter("an", "Korvo Viraze");
    SessionLogger::SetParameter("uid", "steam:7");
    SessionLogger::SetParameter("uid", "Tarvel:9");  // replaced
    SessionLogger::LogScreenView("Startup", "&sc=start");
    SessionLogger::Update(pool, 11.0f);
    Settle();
    ASSERT_EQ(server.RequestCount(), 1u);
    const std::string line = server.Requests()[0].body;
    std::vector<std::string> keys;
    std::string cid;
    std::stringstream items(line);
    for (std::string item; std::getline(items, item, '&');) {
        const std::string key = item.substr(0, item.find('='));
        if (key == "t") break;
        keys.push_back(key);
        if (key == "cid") cid = item.substr(4);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "an", "cd1", "cd3", "cd4", "cd5", "cid", "ds", "uid", "ul"}));
    EXPECT_EQ(line.rfind("v=1&an=Korvo%20Viraze&cd1=", 0), 0u) << line;
    EXPECT_NE(line.find("&cd5=&cid="), std::string::npos);
    EXPECT_NE(line.find("&ds=app&uid=Tarvel%3A9&ul=de-DE&t=screenview&cd=Startup&sc=start"), std::string::npos) << line;
    // The machine id read with its terminator.
    ASSERT_GE(cid.size(), 2u);
    EXPECT_EQ(cid.substr(cid.size() - 2), "00");
    EXPECT_EQ(cid.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(SessionLoggerTest, HitsEncodeTheirValuesButNotTheRawParts) {
    SessionLogger::LogEvent("Race & Rally", "Started", "race", -1);
    SessionLogger::LogScreenView("gamescene:Track One", "&sc=end");
    SessionLogger::LogTiming("Instructions", "readtime", 1234);
    SessionLogger::LogExerciseEvent("Module A&B", 3, "Pass", 1500);
    SessionLogger::LogCheckpoint("Track", 2, 5, 1.25);
    SessionLogger::Update(pool, 11.0f);
    Settle();
    ASSERT_EQ(server.RequestCount(), 1u);
    std::vector<std::string> hits;
    for (const std::string& line : Lines(server.Requests()[0].body)) hits.push_back(Hit(line));
    const std::vector<std::string> expected = {
        "t=event&ec=Race%20%26%20Rally&ea=Started&el=race&ev=-1",
        "t=timing&utc=Track-Checkpoint-5&utv=Lap-2&utt=1250",
        "t=event&ec=Track-Checkpoint-5&ea=Reached&el=Lap-2&ev=1250",
        "t=event&ec=Module A&B-Exercise-3&ea=Pass&el=elapsed&ev=1500",
        "t=timing&utc=Instructions&utv=readtime&utt=1234",
        "t=screenview&cd=gamescene%3ATrack%20One&sc=end",
    };
    EXPECT_EQ(hits, expected);
}

TEST_F(SessionLoggerTest, ABatchFailingThreeTimesIsDropped) {
    server.SetDefaultReply(Server::Reply(200).ClosingEarly());
    test::LogCapture log;
    SessionLogger::LogEvent("a", "b", "c", 1);
    SessionLogger::Update(pool, 11.0f);
    Settle();
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(log.Count("ERROR : SessionLogger : POST FAILED: err=52 Server returned nothing (no headers, no data)"),
              3);
    EXPECT_EQ(log.Count("ERROR : SessionLogger : Response : "), 3);
    SessionLogger::Update(pool, 11.0f);
    Settle();
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(SessionLoggerTest, TheEndPostsEverythingInBatches) {
    for (int i = 0; i < 45; ++i) SessionLogger::LogTiming("t", "v", i);
    test::LogCapture log;
    {
        test::SwitchOn on(g_sessionLoggerLog);
        logger.reset();
    }
    EXPECT_FALSE(SessionLogger::IsActive());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Lines(requests[0].body).size(), 20u);
    EXPECT_EQ(Lines(requests[1].body).size(), 20u);
    EXPECT_EQ(Lines(requests[2].body).size(), 5u);
    EXPECT_EQ(log.Count("INFO : SessionLogger : Response : "), 3);
}

TEST_F(SessionLoggerTest, ExceptionsPostAtOnceUnlessTheLockStaysHeld) {
    SessionLogger::LogEvent("a", "b", "c", 1);
    SessionLogger::LogException("crash at 0x0");
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto lines = Lines(server.Requests()[0].body);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Hit(lines[1]), "t=exception&exd=crash%20at%200x0&exf=1");

    // The crashing thread may hold the lock itself.
    logger->m_lock.Lock();
    const auto start = std::chrono::steady_clock::now();
    SessionLogger::LogException("held");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    logger->m_lock.Unlock();
    EXPECT_TRUE(logger->m_hits.empty());
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(SessionLoggerTest, TheLogChannelsNameWhatHappens) {
    test::LogCapture log;
    test::SwitchOn on(g_sessionLoggerLog);
    test::SwitchOn debug(g_sessionLoggerDebugLog);
    SessionLogger::LogEvent("c", "a", "l", 12);
    SessionLogger::LogScreenView("S");
    SessionLogger::LogTiming("c", "v", 3);
    SessionLogger::Update(pool, 11.0f);
    Settle();
    for (const char* line :
         {"INFO : SessionLogger : LogEvent c a l 12", "INFO : SessionLoggerDebug : t=event&ec=c",
          "INFO : SessionLogger : LogScreenView S", "SessionLoggerDebug : LogScreenView t=screenview",
          "INFO : SessionLogger : LogTiming c v 3",
          "SessionLoggerDebug : Attempting to post:", "SessionLoggerDebug : POST result: err=0 No error"})
        EXPECT_TRUE(log.Has(line)) << line;
}

TEST(SessionLoggerText, HexAndLocale) {
    const u8 bytes[] = {0x00, 0xAB, 0x1F, 0xF0};
    EXPECT_STREQ(ToHexString(bytes, 4).c_str(), "00AB1FF0");
    EXPECT_STREQ(ToHexString(bytes, 0).c_str(), "");
    struct Case {
        const char* setting;
        const char* tag;  // null: none
    } const cases[] = {{"en_US.UTF-8", "en-US"}, {"de_DE@euro", "de-DE"}, {"sr_RS.UTF-8@latin", "sr-RS"}, {"fr", "fr"},
                       {"C", nullptr},           {"POSIX", nullptr},      {"C.UTF-8", nullptr},           {"", nullptr},
                       {"en US", nullptr},       {"../x", nullptr}};
    for (const Case& c : cases) {
        char tag[86];
        const bool found = os::LocaleTagFromSetting(c.setting, tag, sizeof(tag));
        EXPECT_EQ(found, c.tag != nullptr) << c.setting;
        if (c.tag && found) {
            EXPECT_STREQ(tag, c.tag);
        }
    }
}

TEST(SessionLoggerText, SystemInfoNeedsNoLogger) {
    GlobalInitializer<CurlApiUser> library;
    test::LogCapture log;
    SessionLogger::LogSystemInfo();
    EXPECT_TRUE(log.Has("INFO : Global : CPU: "));
    EXPECT_TRUE(log.Has("INFO : Global : OS: "));
    EXPECT_TRUE(log.Has("INFO : Global : Installed RAM: "));
    EXPECT_TRUE(log.Has("INFO : Global : Client: "));
}

}  // namespace
}  // namespace tavik
