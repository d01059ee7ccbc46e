// Embed mode driven as the game drives it, once a frame, while one endpoint
// of the web API stalls or fails: the other kinds of work go on (items,
// refreshes, item files, uploads to a found board), failing lookups are
// backed off rather than stormed, no upload the game was told went out is
// lost, and each failing service leaves one line in the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/api/tarvel_api_embed.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/item_metadata_cache.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/web/service_log.h"
#include "tarvel/cache_fixture.h"
#include "tarvel/rom_text.h"
#include "tarvel/tarvel_text.h"
#include "tarvelthread/account_support.h"
#include "tavik/web/curl_api.h"
#include "thread/support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;
using test::Str;
using test::WaitUntil;
using LaneClock = std::chrono::steady_clock;

const std::string kLaneUserAddress = Str(Address::FromPublicKey(std::vector<u8>(32, 5).data(), 32).Text());
const std::string kLaneLoginReply = R"({"user_id":42,"session_id":"s1","secret":"sec","address":")" + kLaneUserAddress +
                                R"(","nickname":"Nick","app_id":"APP"})";
constexpr int kLaneBoards = 30;

double LaneSeconds(LaneClock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string WebTarget(const std::string& call) { return "/api/" + call; }

// The text member of a request's body: a lookup's "name", an upload's "id".
std::string BodyText(const Server::Request& request, const std::string& member) {
    const std::string key = "\"" + member + "\":\"";
    const size_t at = request.body.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return request.body.substr(from, request.body.find('"', from) - from);
}

// A web API and a chain node; the object made against them logs in.
class TarvelEmbedLanes : public test::TarvelCacheTest {
protected:
    TarvelEmbedLanes() {
        GetTarvelSettings().SetWebApiBase(m_web.Url("/api/").c_str());
        GetTarvelSettings().SetWebStoreHost(("127.0.0.1:" + std::to_string(m_store.Port())).c_str());
        m_node.SetDefaultReply(Server::Reply(500, ""));
        m_store.SetDefaultReply(Server::Reply(200, R"({"name":"seven"})"));
    }
    ~TarvelEmbedLanes() override { m_embed.reset(); }

    // turnEnd null: the real 66 ms worker turns.
    void Start(Account::TurnEnd turnEnd) {
        static const u8 kTicket[] = {0x0A, 0xB1};
        m_embed = std::make_unique<TarvelApiEmbed>(0, 480, u32(sizeof kTicket), kTicket, nullptr, turnEnd);
    }
    void LogIn() { ASSERT_TRUE(WaitUntil([&] { return m_embed->IsReady(); })); }
    size_t Count(const std::string& call) const {
        size_t count = 0;
        for (const Server::Request& request : m_web.Requests())
            if (request.target == WebTarget(call)) ++count;
        return count;
    }
    // The game's frame while it shows the boards: each one looked up and
    // asked for, then the callbacks.
    void BoardFrame() {
        for (int i = 0; i < kLaneBoards; ++i) {
            const std::string name = "board" + std::to_string(i);
            TarvelApiLeaderboard board = m_embed->FindLeaderboard(name.c_str());
            m_embed->GetLeaderboardData(board, 0, 10, nullptr, nullptr);
        }
        m_embed->Poll();
    }

    test::Watchdog m_watchdog{120};
    Server m_web;
    Server m_node;
    Server m_store;
    std::unique_ptr<TarvelApiEmbed> m_embed;
};

// The account's clock running thirty times faster than the real one, so
// two seconds make a minute of back-off steps.
std::atomic<s64> g_laneFastStartMs{0};
u32 LaneFastClock() {
    const s64 elapsed = os::GetUnixTimeMs() - g_laneFastStartMs;
    return u32(g_laneFastStartMs / 1000 + elapsed * 30 / 1000);
}

// 30 boards against a service that fails every request: a minute of frames
// asks it at most 30 times in all, every request counted (logins, the node
// list, lookups; a redirect loop's ask is its whole chain), and leaves one
// line per failing call.
TEST_F(TarvelEmbedLanes, ThirtyBoardsAgainstAFailingServiceAskAtMostThirtyTimesAMinute) {
    struct ServiceCase {
        const char* name;
        bool redirects;
        u32 requestsPerAsk;
        const char* line;
    };
    const ServiceCase cases[] = {
        {"HTTP 500", false, 1, "Service find_leaderboard failed: HTTP status 500"},
        {"a redirect loop", true, 1 + u32(kCurlMaxRedirects), "Service find_leaderboard failed: libcurl code 47"},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server web;
        GetTarvelSettings().SetWebApiBase(web.Url("/api/").c_str());
        web.SetResponder([&web, &c](const Server::Request& request, Server::Reply& reply) {
            reply = c.redirects ? Server::Reply(302, "").WithLocation(web.Url(request.target)) : Server::Reply(500, "");
            return true;
        });
        for (const char* call : {"steam_auth", "find_leaderboard"}) GetServiceLog().Note(call, 0, 200);
        test::LogCapture log;
        g_laneFastStartMs = os::GetUnixTimeMs();
        Start(&test::ShortTurn);
        m_embed->GetAccount().SetClockForTest(&LaneFastClock);
        const LaneClock::time_point end = LaneClock::now() + std::chrono::seconds(2);
        while (LaneClock::now() < end) {
            m_embed->IsReady();
            BoardFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        m_embed.reset();
        size_t lookups = 0;
        for (const Server::Request& request : web.Requests())
            if (request.target == WebTarget("find_leaderboard")) ++lookups;
        const size_t asks = web.RequestCount() / c.requestsPerAsk;
        EXPECT_GE(lookups, 2u * c.requestsPerAsk);
        EXPECT_LE(asks, 30u) << lookups << " lookup requests of " << web.RequestCount();
        EXPECT_EQ(log.Count(c.line), 1);
    }
    GetTarvelSettings().SetWebApiBase(m_web.Url("/api/").c_str());
}

// Every lookup stalls; the player's items still arrive within a second of
// being asked for, their metadata pass ends, a refresh completes and an
// item's RAM is on disk within a second, on the real worker turns.
TEST_F(TarvelEmbedLanes, StalledLookupsStarveNeitherTheItemsNorTheirFiles) {
    const std::string rom = test::RomHex(1, 2, 7, {});
    WriteCacheFile("nftdb", "11", rom);
    GetTokenDataCache().Load();
    GetItemMetadataCache().Load();
    m_web.SetResponder([this](const Server::Request& request, Server::Reply& reply) {
        if (request.target == WebTarget("steam_auth"))
            reply = Server::Reply(200, kLaneLoginReply);
        else if (request.target == WebTarget("get_phantasma_rpc"))
            reply = Server::Reply(200, R"([{"url":")" + m_node.Url("") + R"(","location":"here"}])");
        else
            reply = Server::Reply(200, R"({"id":"late"})").WithDelay(60000);
        return true;
    });
    m_node.SetDefaultReply(Server::Reply(200, R"({"result":{"name":"racer","stakes":{"time":1},)"
                                              R"("storage":{"available":1,"used":2},"balances":[)"
                                              R"({"symbol":"QOVA","amount":"1","decimals":0,"ids":["11"]}]}})"));
    Start(nullptr);
    LogIn();
    // Every lookup slot taken by a stalled board before anything is asked.
    for (int i = 0; i < 5; ++i) {
        BoardFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_TRUE(WaitUntil([&] { return Count("find_leaderboard") == size_t(kLookupsInFlight); }));

    // Each step as the game asks it, once a frame.
    const auto within = [this](const char* what, const std::function<bool()>& done) {
        const LaneClock::time_point start = LaneClock::now();
        bool ok = false;
        while (!(ok = done()) && LaneClock::now() - start < std::chrono::seconds(3)) {
            BoardFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double seconds = LaneSeconds(LaneClock::now() - start);
        EXPECT_TRUE(ok) << what;
        EXPECT_LT(seconds, 1.0) << what;
    };
    bool failed = false;
    within("items", [&] { return m_embed->FetchInventory(false, &failed); });
    ASSERT_EQ(m_embed->GetInventory().items.size(), 1u);
    EXPECT_EQ(m_embed->GetInventory().items[0].itemId, 7);
    within("metadata", [&] { return m_embed->FetchInventoryMetadata(&failed); });
    // A refresh reads the account again; it has completed once the new
    // read's RAM pass has, as the game's refresh sees it.
    EXPECT_FALSE(m_embed->FetchInventory(true, &failed));
    within("a refresh", [&] { return m_embed->FetchInventoryMetadata(&failed); });
    const TarvelApiTextPair ram{"CwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "RAM11"};
    ASSERT_TRUE(m_embed->SetItemRam(&ram, 1, "QOVA"));
    within("the RAM file", [&] { return ReadCacheFile("nftramdb", "11") == "RAM11"; });
    EXPECT_EQ(Count("find_leaderboard"), size_t(kLookupsInFlight));
}

// Lookups of five boards stall for a while, a sixth's is answered: uploads
// to the found board go out while the others wait, every upload that
// answered 1 reaches the service exactly once, and the others answered 0,
// so the game kept their scores.
TEST_F(TarvelEmbedLanes, UploadsWithLookupsStalledAreEachSentOnceOrKeptByTheGame) {
    std::atomic<bool> stalled{true};
    m_web.SetResponder([&](const Server::Request& request, Server::Reply& reply) {
        if (request.target == WebTarget("steam_auth")) {
            reply = Server::Reply(200, kLaneLoginReply);
        } else if (request.target == WebTarget("find_leaderboard")) {
            const std::string name = BodyText(request, "name");
            reply = Server::Reply(200, R"({"id":"B-)" + name + "\"}");
            if (name != "open" && stalled) reply.WithDelay(1500);
        } else if (request.target == WebTarget("set_leaderboard_entry")) {
            reply = Server::Reply(200, R"({"ok":true,"inserted":1})");
        } else {
            reply = Server::Reply(500, "");
        }
        return true;
    });
    Start(&test::ShortTurn);
    LogIn();
    const std::vector<std::string> names = {"open", "one", "two", "three", "four", "five"};
    std::map<std::string, int> taken;
    int sentEarly = -1;
    const LaneClock::time_point start = LaneClock::now();
    for (int frame = 0; LaneClock::now() - start < std::chrono::milliseconds(2500); ++frame) {
        for (const std::string& name : names) {
            TarvelApiLeaderboard board = m_embed->FindLeaderboard(name.c_str());
            const s32 score = frame;
            if (frame % 6 == 0 && m_embed->UploadLeaderboardData(board, &score, 1, nullptr, 0) == 1)
                ++taken["B-" + name];
        }
        m_embed->Poll();
        if (sentEarly < 0 && LaneClock::now() - start > std::chrono::milliseconds(1000)) {
            sentEarly = 0;
            for (const Server::Request& request : m_web.Requests())
                if (request.target == WebTarget("set_leaderboard_entry")) ++sentEarly;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    stalled = false;
    EXPECT_GT(sentEarly, 0) << "no upload went out while lookups stalled";
    const auto sent = [&] {
        std::map<std::string, int> uploads;
        for (const Server::Request& request : m_web.Requests())
            if (request.target == WebTarget("set_leaderboard_entry")) ++uploads[BodyText(request, "id")];
        return uploads;
    };
    ASSERT_TRUE(WaitUntil([&] {
        m_embed->Poll();
        return sent() == taken;
    }, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sent(), taken);
    EXPECT_GT(taken["B-open"], 1);
}

}  // namespace
}  // namespace tavik
