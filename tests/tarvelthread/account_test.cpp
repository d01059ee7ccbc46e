// The account on its ten "jobs" threads against loopback servers standing in
// for the platform web API and a chain node: the node list and its probes,
// the job host list, logins and the inventory fetches, the deferred calls,
// and ending keys while their jobs run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <rapidjson/document.h>
#include <sodium.h>

#include <mutex>
#include <optional>
#include <vector>

#include "core/os/os_thread.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/account/account.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/cache/item_metadata_cache.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/web/signed_request.h"
#include "tarvel/cache_fixture.h"
#include "tarvel/rom_text.h"
#include "tarvel/tarvel_text.h"
#include "tarvelthread/account_support.h"
#include "tavik/core/heap.h"
#include "tavik/platform/tarvel_api.h"
#include "tavik/web/curl_api.h"
#include "thread/support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;
using test::HexHmac;
using test::kCheapDerivation;
using test::ShortTurn;
using test::Str;
using test::WaitUntil;

Address TestAddress(u8 first) {
    u8 key[32];
    for (u32 i = 0; i < 32; ++i) key[i] = u8(first + i);
    return Address::FromPublicKey(key, 32);
}

// qovaIds: the game tokens' id texts, each quoted, or empty for none.
std::string AccountReply(const std::string& name, const std::string& qovaIds = "") {
    const std::string tokens =
        qovaIds.empty() ? "" : R"(,{"symbol":"QOVA","amount":"1","decimals":0,"ids":[)" + qovaIds + "]}";
    return R"({"result":{"name":")" + name +
           R"(","stakes":{"time":1},"storage":{"available":1,"used":2},)"
           R"("balances":[{"symbol":"SOUL","amount":"3","decimals":8})" +
           tokens + "]}}";
}

class TarvelAccount : public test::TarvelCacheTest {
protected:
    TarvelAccount() {
        m_node.SetDefaultReply(Server::Reply(500, ""));
        GetTarvelSettings().SetWebApiBase(m_web.Url("/api/").c_str());
    }
    // The node list names the chain node; the account waits for its probe.
    std::unique_ptr<Account> StartWithNode() {
        m_web.QueueReply(Server::Reply(200, R"([{"url":")" + m_node.Url("") + R"(","location":"here"}])"));
        auto account = std::make_unique<Account>(&ShortTurn);
        account->SetDerivationCostsForTest(kCheapDerivation, kCheapDerivation);
        EXPECT_TRUE(WaitUntil([&] { return account->NodeListDone(); }));
        return account;
    }
    Account::LoginResult Login(const char* nickname, const char* userName, u8 addressSeed = 1) {
        Account::LoginResult login;
        login.nickname = nickname;
        login.userName = userName;
        login.session.id = "session";
        login.session.address = TestAddress(addressSeed);
        return login;
    }

    test::Watchdog m_watchdog{120};
    Server m_web;
    Server m_node;
};

TEST_F(TarvelAccount, TheNodeListIsFetchedOnceAndEveryNodeProbed) {
    const std::string base = m_web.Url("/api/");
    const std::string good = m_web.Url("/good");
    struct ListCase {
        const char* name;
        std::string reply;
        std::vector<std::string> urls;
    };
    const ListCase cases[] = {
        {"an object", R"({"url":"x","location":"y"})", {base}},
        {"not json", "nodes", {base}},
        {"the second without location",
         R"([{"url":")" + good + R"(","location":"a"},{"url":"b"},{"url":"c","location":"c"}])", {good}},
        {"a number first", R"([1,{"url":"b","location":"b"}])", {base}},
        {"a closed port", R"([{"url":")" + good + R"(","location":"a"},{"url":"http://127.0.0.1:1","location":"b"}])",
         {good, "http://127.0.0.1:1"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_web.QueueReply(Server::Reply(200, c.reply));
        const size_t before = m_web.RequestCount();
        const std::vector<std::string>& urls = c.urls;
        Account account(&ShortTurn);
        ASSERT_TRUE(WaitUntil([&] { return account.NodeListDone(); }));
        const rde::vector<Account::Host> hosts = account.Hosts();
        ASSERT_EQ(hosts.size(), urls.size());
        for (u32 i = 0; i < hosts.size(); ++i) {
            EXPECT_EQ(Str(hosts[i].url), urls[i]);
            const bool closed = urls[i] == "http://127.0.0.1:1";
            EXPECT_EQ(hosts[i].failed, closed ? 1 : 0);
            // A probe that completed has its time, whatever its status.
            if (closed)
                EXPECT_EQ(hosts[i].latency, 0.0f);
            else
                EXPECT_GT(hosts[i].latency, 0.0f);
        }
        EXPECT_EQ(Str(account.CurrentNode()), urls[0]);
        // The list once, then one probe of each node that listens.
        const std::vector<Server::Request> all = m_web.Requests();
        const std::vector<Server::Request> requests(all.begin() + long(before), all.end());
        ASSERT_EQ(requests.size(), 1 + (urls.back() == "http://127.0.0.1:1" ? urls.size() - 1 : urls.size()));
        EXPECT_EQ(requests[0].target, "/api/get_phantasma_rpc");
        EXPECT_EQ(m_web.Url(requests[1].target.substr(0, requests[1].target.size() - 4)), urls[0]);
    }
}

TEST_F(TarvelAccount, JobsGetTheFastHostsAndTheBaseAddressBeforeAnyIsKnown) {
    m_web.QueueReply(Server::Reply(200, "[]").WithDelay(200));
    Account account(&ShortTurn);
    const rde::vector<rde::string> early = account.JobHosts();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(Str(early[0]), m_web.Url("/api/"));
    ASSERT_TRUE(WaitUntil([&] { return account.NodeListDone(); }));

    struct HostCase {
        std::vector<float> latencies;
        u32 handed;
    };
    const HostCase cases[] = {
        {{0.2f, 0.3f, 0.1f, 600, 0.4f}, 4},
        {{700, 800, 900, 1000}, 3},
        {{700, 0, 500}, 3},
        {{0.1f}, 1},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.handed);
        rde::vector<Account::Host> hosts;
        for (float latency : c.latencies) {
            Account::Host host;
            host.url = rde::string(std::to_string(hosts.size()).c_str());
            host.latency = latency;
            hosts.push_back(host);
        }
        account.SetHostsForTest(hosts);
        const rde::vector<rde::string> urls = account.JobHosts();
        ASSERT_EQ(urls.size(), c.handed);
        for (u32 i = 0; i < urls.size(); ++i) EXPECT_EQ(Str(urls[i]), std::to_string(i));
    }
}

TEST_F(TarvelAccount, ALoginLeavesOneKeyAndNamesTheAccount) {
    std::unique_ptr<Account> account = StartWithNode();
    const std::string address = Str(TestAddress(1).Text());
    struct NameCase {
        const char* nickname;
        const char* userName;
        std::string name;
    };
    const NameCase cases[] = {{"Nick", "user", "Nick"}, {"", "user", "user"}, {"", "", address}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        account->SetLoginKey(Login(c.nickname, c.userName));
        EXPECT_EQ(account->GetName(), c.name);
        FutexLock lock(account->KeysLock());
        ASSERT_EQ(account->Keys().size(), 1u);
        const Account::Key& key = *account->Keys()[0];
        EXPECT_EQ(key.kind, Account::kLoginKey);
        EXPECT_TRUE(key.inventory && key.history);
        EXPECT_EQ(Str(key.inventory->data.m_address), address);
        EXPECT_EQ(Str(key.history->Account().address), address);
        EXPECT_EQ(Str(key.jobHosts[0]), m_node.Url(""));
    }
    EXPECT_EQ(account->Verifier().Length(), 64);
    EXPECT_EQ(account->Password().Length(), 1);
}

TEST_F(TarvelAccount, InventoryFetchesArePendingThenDeliverOrFail) {
    std::unique_ptr<Account> account = StartWithNode();
    rde::string output;
    u8 failed = 0;
    EXPECT_EQ(account->FetchInventory(output, false, &failed), nullptr);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(account->FetchInventoryMetadata(output), nullptr);

    m_node.QueueReply(Server::Reply(200, AccountReply("anonymous")).WithDelay(150));
    account->SetLoginKey(Login("Nick", ""));
    failed = 0;
    EXPECT_EQ(account->FetchInventory(output, false, &failed), nullptr);
    const char* text = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (text = account->FetchInventory(output, false, &failed)) != nullptr; }));
    EXPECT_EQ(failed, 0);
    const std::string document = text;
    EXPECT_NE(document.find(R"("name":"Nick","balances":{"soul":"3")"), std::string::npos) << document;
    // Without game tokens the RAM document is there at once.
    ASSERT_NE(account->FetchInventoryMetadata(output), nullptr);
    EXPECT_EQ(Str(output), R"({"ram":{},"meta":{}})");

    // A refresh starts a new read; the node now fails it.
    EXPECT_EQ(account->FetchInventory(output, true, &failed), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return account->FetchInventory(output, false, &failed) != nullptr; }));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(Str(output), kInventoryFailedText);
    {
        FutexLock lock(account->KeysLock());
        EXPECT_FALSE(account->Keys()[0]->inventory);
    }
    // The dropped job is replaced once its back-off step has passed, not
    // at the next call.
    EXPECT_EQ(account->FetchInventory(output, false, &failed), nullptr);
    {
        FutexLock lock(account->KeysLock());
        EXPECT_FALSE(account->Keys()[0]->inventory);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            account->FetchInventory(output, false, &failed);
            FutexLock lock(account->KeysLock());
            return bool(account->Keys()[0]->inventory);
        },
        (kRetryFirstSeconds + 2) * 1000));
}

TEST(TarvelRetryBackoff, StepsDoubleToTheCapAndASuccessResets) {
    struct BackoffCase {
        RetryBackoff backoff;
        std::vector<u32> steps;
    };
    BackoffCase cases[] = {
        {RetryBackoff(), {2, 4, 8, 16, 32, 64, 64}},
        {RetryBackoff(kLookupRetryFirstSeconds, kLookupRetryMaxSeconds), {1, 2, 4, 8, 16, 32, 64, 64}},
    };
    for (BackoffCase& c : cases) {
        RetryBackoff& backoff = c.backoff;
        EXPECT_TRUE(backoff.Due(0));
        u32 now = 100;
        for (u32 step : c.steps) {
            backoff.Failed(now);
            EXPECT_TRUE(backoff.Failing());
            EXPECT_FALSE(backoff.Due(now + step - 1)) << step;
            EXPECT_TRUE(backoff.Due(now + step)) << step;
            now += step;
        }
        backoff.Succeeded();
        EXPECT_FALSE(backoff.Failing());
        EXPECT_TRUE(backoff.Due(now));
        backoff.Failed(now);
        EXPECT_FALSE(backoff.Due(now + c.steps[0] - 1));
        EXPECT_TRUE(backoff.Due(now + c.steps[0]));
    }
}

TEST_F(TarvelAccount, ARefreshDuringARamReadCancelsItAndStartsNoNewRead) {
    // One game token whose ROM is cached; its item's store text is slow and
    // refused, so the process-wide cache never keeps it.
    WriteCacheFile("nftdb", "52", test::RomHex(1, 2, 6, {}));
    GetTokenDataCache().Load();
    GetItemMetadataCache().Load();
    Server store;
    store.SetDefaultReply(Server::Reply(500, "").WithDelay(200));
    GetTarvelSettings().SetWebStoreHost(("127.0.0.1:" + std::to_string(store.Port())).c_str());
    std::unique_ptr<Account> account = StartWithNode();
    m_node.QueueReply(Server::Reply(200, AccountReply("racer", R"("52")")));
    account->SetLoginKey(Login("Nick", ""));
    rde::string output;
    u8 failed = 0;
    // The first document starts the RAM read.
    ASSERT_TRUE(WaitUntil([&] { return account->FetchInventory(output, false, &failed) != nullptr; }));
    ASSERT_TRUE(store.WaitForRequests(1, 10000));
    const size_t reads = m_node.RequestCount();
    InventoryJob* job = nullptr;
    {
        FutexLock lock(account->KeysLock());
        job = account->Keys()[0]->inventory.Get();
        EXPECT_GT(int(job->m_ramJobRunning), 0);
    }
    EXPECT_EQ(account->FetchInventory(output, true, &failed), nullptr);
    {
        FutexLock lock(account->KeysLock());
        EXPECT_EQ(account->Keys()[0]->inventory.Get(), job);
        EXPECT_EQ(int(job->m_cancel), 1);
    }
    ASSERT_TRUE(WaitUntil([&] { return int(job->m_ramJobRunning) == -1; }));
    EXPECT_EQ(m_node.RequestCount(), reads);
    EXPECT_EQ(store.RequestCount(), 1u);
}

// Everything the account made is freed when it ends, the records of its
// queued jobs and of a request in flight included.
TEST_F(TarvelAccount, EndingTheAccountReturnsTheHeapToItsBaseline) {
    const auto run = [this] {
        // Servers of its own: their request logs go with them. The node
        // answers, so the service log keeps no spell for its address.
        Server web;
        Server node;
        node.SetDefaultReply(Server::Reply(200, "{}"));
        GetTarvelSettings().SetWebApiBase(web.Url("/api/").c_str());
        web.QueueReply(Server::Reply(200, R"([{"url":")" + node.Url("") + R"(","location":"here"}])"));
        Account account(&ShortTurn);
        account.SetDerivationCostsForTest(kCheapDerivation, kCheapDerivation);
        ASSERT_TRUE(WaitUntil([&] { return account.NodeListDone(); }));
        account.SetLoginKey(Login("Nick", ""));
        web.SetDefaultReply(Server::Reply(200, "[]").WithDelay(50));
        for (int i = 0; i < kAccountWorkers + 5; ++i)
            account.GetLeaderboardEntries("b", 0, 1, [](ReallocBuffer&, u32, u32) {});
        ASSERT_TRUE(web.WaitForRequests(2, 10000));
    };
    // The first run makes what lives on in the process (the caches, the
    // HTTP library's state).
    run();
    const s64 baseline = GetTotalMemoryUsage();
    run();
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
    GetTarvelSettings().SetWebApiBase(m_web.Url("/api/").c_str());
}

TEST_F(TarvelAccount, ALaterKeysResultIsWrittenButNotReturned) {
    std::unique_ptr<Account> account = StartWithNode();
    m_node.QueueReply(Server::Reply(200, AccountReply("first")).WithDelay(400));
    account->SetLoginKey(Login("Nick", ""));
    // The probe, then the login key's read.
    ASSERT_TRUE(m_node.WaitForRequests(2, 10000));
    EncryptedKey second;
    second.address = TestAddress(9);
    account->AddPrivateKeyForTest(second);
    m_node.QueueReply(Server::Reply(200, AccountReply("second")));
    rde::string output;
    u8 failed = 0;
    EXPECT_EQ(account->FetchInventory(output, false, &failed), nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_EQ(account->FetchInventory(output, false, &failed), nullptr);
        return !output.empty();
    }));
    EXPECT_NE(Str(output).find(Str(TestAddress(9).Text())), std::string::npos);
    EXPECT_EQ(failed, 0);
}

TEST_F(TarvelAccount, EndingKeysWhileTheirJobsRunWaitsForThem) {
    std::unique_ptr<Account> account = StartWithNode();
    m_node.QueueReply(Server::Reply(200, AccountReply("first")).WithDelay(150));
    account->SetLoginKey(Login("Nick", ""));
    // The probe, then the key's read.
    ASSERT_TRUE(m_node.WaitForRequests(2, 10000));
    EXPECT_TRUE(account->ResetKeys());
    {
        FutexLock lock(account->KeysLock());
        EXPECT_TRUE(account->Keys().empty());
    }
    m_node.QueueReply(Server::Reply(200, AccountReply("second")).WithDelay(150));
    account->SetLoginKey(Login("Nick", ""));
    ASSERT_TRUE(m_node.WaitForRequests(3, 10000));
    account.reset();
}

// Read by the account's workers too.
std::atomic<u32> g_accountNow{0};
u32 AccountClock() { return g_accountNow; }

TEST_F(TarvelAccount, DeferredCallsRunAtMostOnceInThreeSeconds) {
    std::unique_ptr<Account> account = StartWithNode();
    account->SetClockForTest(&AccountClock);
    int runs = 0;
    int later = 0;
    account->Defer([&](Account& a) {
        ++runs;
        // Added during a run: waits for the next one.
        a.Defer([&](Account&) { ++later; });
    });
    g_accountNow = 1000;
    account->RunDeferredCalls();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(later, 0);
    for (u32 t : {1000u, 1001u, 1002u}) {
        g_accountNow = t;
        account->RunDeferredCalls();
        EXPECT_EQ(later, 0) << t;
    }
    g_accountNow = 1003;
    account->RunDeferredCalls();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(runs, 1);
}

TEST_F(TarvelAccount, ItemRamsGoToTheTokenCacheUnderTheirPaddedId) {
    GetTokenDataCache().Load();
    std::unique_ptr<Account> account = StartWithNode();
    // Three bytes: 1 + 2 * 256 + 3 * 65536.
    account->SetItemRam("AQID", "RAM");
    TokenDataCache2::RamEntry entry;
    ASSERT_TRUE(GetTokenDataCache().FindRamEntry("197121", entry));
    EXPECT_EQ(Str(entry.text), "RAM");
    test::LogCapture log;
    const std::string tooLong = Str(EncodeBytesToBase64(std::string(33, 'x').data(), 33));
    for (const std::string& id : {tooLong, std::string("not base64!")}) account->SetItemRam(id.c_str(), "X");
    EXPECT_EQ(log.Count("Refused an item RAM"), 2);
}

// A logged-in account whose uploads go to the fixture's web server.
class TarvelAccountBoards : public TarvelAccount {
protected:
    TarvelAccountBoards() {
        g_accountNow = 1700000000;
        m_account = StartWithNode();
        m_account->SetClockForTest(&AccountClock);
        Account::LoginResult login = Login("Nick", "");
        login.session.secret = LockedBuffer<char>("sess-secret");
        m_account->SetLoginKey(login);
        m_lists = m_web.RequestCount();
    }
    ~TarvelAccountBoards() override { m_account.reset(); }

    // The requests after the node list and its probe.
    std::vector<Server::Request> Posts() const {
        const std::vector<Server::Request> all = m_web.Requests();
        return std::vector<Server::Request>(all.begin() + long(m_lists), all.end());
    }
    // An upload whose completion counts its calls and keeps the last reply.
    Account::EntryCompletion Counting() {
        return [this](ReallocBuffer& reply) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_completions;
            m_reply = reply.Text();
        };
    }
    int Completions() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_completions;
    }

    std::unique_ptr<Account> m_account;
    size_t m_lists = 0;
    std::mutex m_mutex;
    int m_completions = 0;
    std::string m_reply;
};

TEST_F(TarvelAccountBoards, AnUploadSignsItsScoresAndBodyAndIsAcceptedOnACount) {
    const std::string address = Str(TestAddress(1).Text());
    m_web.QueueReply(Server::Reply(200, R"({"ok":true,"inserted":0,"replaced":1})"));
    const s32 scores[] = {12345};
    const TarvelApiTextPair tags[] = {{"K", "V"}};
    m_account->SetLeaderboardEntry("B", "todo", scores, 1, tags, 1, Counting(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Completions() == 1; }));
    const std::vector<Server::Request> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    const Server::Request& post = posts[0];
    EXPECT_EQ(post.target, "/api/set_leaderboard_entry");
    // The token, computed here on its own.
    const TarvelSettings& settings = GetTarvelSettings();
    const std::string tokenText = "B_" + address + "_12345_1_" + Str(settings.ScoreSuffix());
    u8 digest[64];
    crypto_auth_hmacsha512_state state;
    crypto_auth_hmacsha512_init(&state, reinterpret_cast<const u8*>(settings.ScoreKey().c_str()),
                                settings.ScoreKey().length());
    crypto_auth_hmacsha512_update(&state, reinterpret_cast<const u8*>(tokenText.data()), tokenText.size());
    crypto_auth_hmacsha512_final(&state, digest);
    const std::string token = Str(EncodeBytesToBase64(digest, 64));
    ASSERT_EQ(token.size(), 88u);
    EXPECT_EQ(post.body, R"({"address":")" + address + R"(","session_id":"session","nickname":"Nick","id":"B",)"
                         R"("auth":")" + token + R"(","timestamp":1700000000,"scores":[12345],"tags":["K","V"]})");
    EXPECT_EQ(post.Header("HMAC"), HexHmac(Str(settings.HmacKey()), post.body));
    EXPECT_EQ(post.Header("SESSION_HMAC"), HexHmac("sess-secret", post.body));
    EXPECT_EQ(m_reply, R"({"ok":true,"inserted":0,"replaced":1})");
}

TEST_F(TarvelAccountBoards, RefusedUploadsAreSentAgainWithTheirAuth) {
    struct UploadCase {
        const char* name;
        std::vector<std::string> replies;  // then accepted
        const char* auth;
        std::vector<TarvelApiTextPair> tags;
        const char* tagsText;
    };
    const UploadCase cases[] = {
        {"both counts 0", {R"({"ok":true,"inserted":0,"replaced":0})"}, "given", {{"a", "b"}, {"c", "d"}},
         R"("tags":["a","b","c","d"])"},
        {"no ok", {R"({"inserted":1})"}, "given", {}, R"("tags":[])"},
        {"ok null", {R"({"ok":null,"inserted":1})", "not json"}, "given", {}, R"("tags":[])"},
        {"a failed post", {"500"}, "given", {}, R"("tags":[])"},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Posts().size();
        const int done = Completions();
        for (const std::string& reply : c.replies)
            m_web.QueueReply(reply == "500" ? Server::Reply(500, "") : Server::Reply(200, reply));
        m_web.QueueReply(Server::Reply(200, R"({"ok":1,"inserted":2})"));
        const s32 scores[] = {7, 8};
        m_account->SetLeaderboardEntry("B", c.auth, scores, 2, c.tags.data(), s32(c.tags.size()), Counting(), 0);
        ASSERT_TRUE(WaitUntil([&] { return Completions() == done + 1; }));
        const std::vector<Server::Request> posts = Posts();
        ASSERT_EQ(posts.size() - before, c.replies.size() + 1);
        for (size_t i = before; i < posts.size(); ++i) {
            EXPECT_NE(posts[i].body.find(R"("auth":"given")"), std::string::npos);
            EXPECT_NE(posts[i].body.find(c.tagsText), std::string::npos) << posts[i].body;
            EXPECT_NE(posts[i].body.find(R"("scores":[7,8])"), std::string::npos);
        }
    }
}

TEST_F(TarvelAccountBoards, AnUploadRefusedEveryTimeIsPostedSixteenTimesThenDropped) {
    m_web.SetDefaultReply(Server::Reply(200, R"({"ok":true})"));
    const s32 scores[] = {1};
    m_account->SetLeaderboardEntry("B", "todo", scores, 1, nullptr, 0, Counting(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Posts().size() >= kUploadAttempts + 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Posts().size(), kUploadAttempts + 1);
    EXPECT_EQ(Completions(), 0);
}

// Uploads taken before the end get its grace while everything else stops:
// one the service answers within it is sent and completed, one it holds is
// cut at the grace's end and logged as unsent; the end stays within a second.
TEST_F(TarvelAccountBoards, TheEndGivesTakenUploadsAGraceAndLogsThoseLeftUnsent) {
    struct EndCase {
        const char* name;
        u32 delayMs;
        int completions;
        int unsent;
    };
    const EndCase cases[] = {{"answered within it", 150, 1, 0}, {"held past it", 60000, 0, 1}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_web.SetDefaultReply(Server::Reply(200, R"({"ok":true,"inserted":1})").WithDelay(c.delayMs));
        const int done = Completions();
        test::LogCapture log;
        const s32 scores[] = {5};
        m_account->SetLeaderboardEntry("B", "todo", scores, 1, nullptr, 0, Counting(), 0);
        const auto start = std::chrono::steady_clock::now();
        m_account.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_EQ(Completions() - done, c.completions);
        EXPECT_EQ(log.Count("An upload to board B was not sent"), c.unsent);
        // A logged-in account again, for the next case and the fixture.
        m_account = StartWithNode();
        m_account->SetClockForTest(&AccountClock);
        m_account->SetLoginKey(Login("Nick", ""));
    }
}

TEST_F(TarvelAccountBoards, UploadsWithoutScoresOrASessionAreAnsweredAtOnce) {
    m_account->SetLeaderboardEntry("B", "todo", nullptr, 0, nullptr, 0, Counting(), 0);
    EXPECT_EQ(Completions(), 1);
    EXPECT_EQ(m_reply, R"({"error":"numScores"})");

    // Without a key: deferred at each run, answered at the fifteenth.
    ASSERT_TRUE(m_account->ResetKeys());
    const s32 scores[] = {1};
    m_account->SetLeaderboardEntry("B", "todo", scores, 1, nullptr, 0, Counting(), 0);
    for (u32 run = 1; run <= kUploadAttempts; ++run) {
        EXPECT_EQ(Completions(), 1) << run;
        g_accountNow += 3;
        m_account->RunDeferredCalls();
    }
    EXPECT_EQ(Completions(), 2);
    EXPECT_EQ(m_reply, R"({"error":"session"})");
    EXPECT_TRUE(Posts().empty());
}

TEST_F(TarvelAccountBoards, FindsGiveTheIdNullForAMissingBoardAndEmptyOtherwise) {
    struct FindCase {
        Server::Reply reply;
        std::optional<std::string> id;
    };
    const FindCase cases[] = {
        {Server::Reply(200, R"({"id":"b-1"})"), "b-1"},
        {Server::Reply(404, R"({"error":"not found"})"), std::nullopt},
        {Server::Reply(200, R"({"error":"closed"})"), ""},
        {Server::Reply(200, R"({"id":5})"), ""},
        {Server::Reply(200, "<html>"), ""},
        {Server::Reply(500, R"({"id":"b-2"})"), ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.reply.body);
        // Past the endpoint's back-off after a failed answer.
        g_accountNow += kLookupRetryMaxSeconds;
        m_web.QueueReply(c.reply);
        std::mutex mutex;
        bool called = false;
        std::optional<std::string> id;
        ASSERT_TRUE(m_account->FindLeaderboard("app", "board", [&](const char* text) {
            std::lock_guard<std::mutex> lock(mutex);
            called = true;
            if (text) id = text;
        }));
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return called;
        }));
        EXPECT_EQ(id, c.id);
    }
    const Server::Request find = Posts().front();
    EXPECT_EQ(find.target, "/api/find_leaderboard");
    EXPECT_EQ(find.body, R"({"app_id":"app","name":"board","session_id":"session","timestamp":)" +
                             std::to_string(1700000000 + kLookupRetryMaxSeconds) + "}");
    EXPECT_EQ(find.Header("SESSION_HMAC"), HexHmac("sess-secret", find.body));
}

TEST_F(TarvelAccountBoards, WithoutASessionAFindSendsItsNameAndOneHeader) {
    ASSERT_TRUE(m_account->ResetKeys());
    m_web.QueueReply(Server::Reply(200, R"({"id":"b-1"})"));
    Atomic called{0};
    m_account->FindLeaderboard("app", "board", [&](const char*) { called = 1; });
    ASSERT_TRUE(WaitUntil([&] { return called != 0; }));
    const Server::Request find = Posts().front();
    EXPECT_EQ(find.body, R"({"app_id":"app","name":"board"})");
    EXPECT_EQ(find.Header("HMAC"), HexHmac(Str(GetTarvelSettings().HmacKey()), find.body));
    EXPECT_FALSE(find.HasHeader("SESSION_HMAC"));
}

TEST_F(TarvelAccountBoards, EntriesHandOverTheReplyAndTheTimesAround) {
    const std::string address = Str(TestAddress(1).Text());
    m_web.QueueReply(Server::Reply(200, R"({"entries":[]})"));
    m_web.QueueReply(Server::Reply(500, "down"));
    std::mutex mutex;
    std::vector<std::string> replies;
    for (int i = 0; i < 2; ++i) {
        m_account->GetLeaderboardEntries("B", -1, 10, [&](ReallocBuffer& reply, u32 before, u32 after) {
            std::lock_guard<std::mutex> lock(mutex);
            replies.push_back(std::string(reply.Text(), size_t(reply.Size())));
            EXPECT_EQ(before, 1700000000u);
            EXPECT_EQ(after, 1700000000u);
        });
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return replies.size() == size_t(i + 1);
        }));
    }
    EXPECT_EQ(replies[0], R"({"entries":[]})");
    EXPECT_EQ(replies[1], "");
    EXPECT_EQ(Posts()[0].body, R"({"address":")" + address +
                                   R"(","session_id":"session","begin":-1,"end":10,"id":"B","timestamp":1700000000})");
}

TEST_F(TarvelAccountBoards, EndingTheAccountWaitsForRequestsInFlightAndReleasesTheQueuedOnes) {
    ASSERT_TRUE(WaitUntil([&] {
        FutexLock lock(m_account->KeysLock());
        return m_account->Keys()[0]->inventory->m_running == 0;
    }));
    // A request's wait may run queued jobs inside it, one reply after another,
    // so the queue is kept short.
    m_web.SetDefaultReply(Server::Reply(200, "[]").WithDelay(50));
    Atomic fetched{0};
    constexpr int kFetches = 2 * kAccountWorkers;
    for (int i = 0; i < kFetches; ++i)
        m_account->GetLeaderboardEntries("b", 0, 1, [&](ReallocBuffer&, u32, u32) { ++fetched; });
    // The entries lane's worker waits for its reply; the rest stay queued.
    ASSERT_TRUE(m_web.WaitForRequests(m_lists + 1, 10000));
    m_account.reset();
    // Jobs that had not started are released uncalled (a worker's waits may
    // have started them all); none runs after the end.
    const int ran = fetched;
    EXPECT_LE(ran, kFetches);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(int(fetched), ran);
}

// A silent service holds neither the caller nor the end of the account: a
// full queue fails requests at once on the caller's thread rather than run
// them there, and ending the account cancels the transfers in flight and
// releases the queued jobs unrun.
TEST_F(TarvelAccountBoards, ASilentServiceHoldsNeitherTheCallerNorTheEnd) {
    ASSERT_TRUE(WaitUntil([&] {
        FutexLock lock(m_account->KeysLock());
        return m_account->Keys()[0]->inventory->m_running == 0;
    }));
    m_web.SetDefaultReply(Server::Reply(200, "[]").WithDelay(60000));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> refused{0};
    std::atomic<int> answered{0};
    // The worker takes a job and, waiting for its reply, may run more queued
    // ones inside that wait (many more on a slow machine, a ThreadSanitizer
    // build on two cores took them all): requests go on until the queue has
    // refused a few, within a bound.
    constexpr int kMostFetches = 20 * int(JobPoolImpl::kQueueCells);
    constexpr int kRefusals = 3;
    auto slowest = std::chrono::steady_clock::duration::zero();
    test::LogCapture log;
    for (int i = 0; i < kMostFetches && refused < kRefusals; ++i) {
        const auto start = std::chrono::steady_clock::now();
        m_account->GetLeaderboardEntries("b", 0, 1, [&, caller](ReallocBuffer& reply, u32, u32) {
            if (std::this_thread::get_id() == caller && reply.Size() == 0)
                ++refused;
            else
                ++answered;
        });
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(slowest, std::chrono::milliseconds(200));
    EXPECT_GE(refused, kRefusals);
    EXPECT_EQ(log.Count("The entries request queue is full"), 1) << "logged once, not per refusal";
    ASSERT_TRUE(m_web.WaitForRequests(m_lists + 1, 10000));
    const auto start = std::chrono::steady_clock::now();
    m_account.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // No completion comes after the end.
    const int ended = answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(int(answered), ended);
}

// A private key sealed under a password, the account's box key fixed, and
// the web API's two replies made for them.
class TarvelPrivateSession : public TarvelAccount {
protected:
    static constexpr char kPassword[] = "pw";

    TarvelPrivateSession() {
        for (u32 i = 0; i < 32; ++i) m_seed[i] = u8(0x30 + i);
        for (u32 i = 0; i < 32; ++i) m_boxSecret[i] = u8(0x90 + i);
        crypto_scalarmult_base(m_boxPublic, m_boxSecret);
        crypto_sign_seed_keypair(m_signingPublic, m_signingSecret, m_seed);
        m_record.address = Address::FromPublicKey(m_signingPublic, 32);
        for (u32 i = 0; i < 16; ++i) m_record.salt[i] = u8(i);
        test::SealSeed(m_record, m_seed, kPassword);

        m_account = std::make_unique<Account>(&ShortTurn);
        EXPECT_TRUE(WaitUntil([&] { return m_account->NodeListDone(); }));
        m_lists = m_web.RequestCount();
        rde::vector<u8> boxKey;
        for (u8 b : m_boxSecret) boxKey.push_back(b);
        m_account->SetBoxKeyForTest(boxKey);
        m_account->SetDerivationCostsForTest(kCheapDerivation, kCheapDerivation);
        m_account->Password() = ProtectedBuffer(3, kPassword, true);
        m_account->AddPrivateKeyForTest(m_record);
    }
    ~TarvelPrivateSession() override { m_account.reset(); }

    std::string Sealed(const std::string& secret) const {
        std::vector<u8> box(secret.size() + crypto_box_SEALBYTES);
        crypto_box_seal(box.data(), reinterpret_cast<const u8*>(secret.data()), secret.size(), m_boxPublic);
        return Str(EncodeBytesToBase64(box.data(), s32(box.size())));
    }
    bool Start() {
        FutexLock lock(m_account->KeysLock());
        return m_account->StartPrivateSession(*m_account->Keys()[0]);
    }
    bool Requested() {
        FutexLock lock(m_account->KeysLock());
        return m_account->Keys()[0]->privateSessionRequested;
    }
    std::vector<Server::Request> Posts() const {
        const std::vector<Server::Request> all = m_web.Requests();
        return std::vector<Server::Request>(all.begin() + long(m_lists), all.end());
    }

    u8 m_seed[32];
    u8 m_boxSecret[32];
    u8 m_boxPublic[32];
    u8 m_signingPublic[32];
    u8 m_signingSecret[64];
    EncryptedKey m_record;
    std::unique_ptr<Account> m_account;
    size_t m_lists = 0;
};

TEST_F(TarvelPrivateSession, TheSignedExchangeStoresEverySessionField) {
    const std::string id = "c2Vzc2lvbi0x";  // "session-1"
    m_web.QueueReply(Server::Reply(200, R"({"id":")" + id + "\"}"));
    m_web.QueueReply(Server::Reply(200, R"({"secret":")" + Sealed("the secret") + "\"}"));
    ASSERT_TRUE(Start());
    // A second start sees the exchange under way.
    EXPECT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([&] { return !Requested(); }));
    const std::vector<Server::Request> posts = Posts();
    ASSERT_EQ(posts.size(), 2u);
    const std::string address = Str(m_record.address.Text());
    EXPECT_EQ(posts[0].target, "/api/make_private_session");
    EXPECT_EQ(posts[0].body, R"({"address":")" + address + "\"}");
    EXPECT_EQ(posts[0].Header("HMAC"), HexHmac(Str(GetTarvelSettings().HmacKey()), posts[0].body));
    rapidjson::Document commit;
    commit.Parse<rapidjson::kParseIterativeFlag>(posts[1].body.c_str());
    ASSERT_TRUE(commit.IsObject()) << posts[1].body;
    EXPECT_EQ(posts[1].body.find(R"({"id":"c2Vzc2lvbi0x","signature":")"), 0u);
    const rde::vector<u8> signature = DecodeBase64ToBytes(commit["signature"].GetString(), 0);
    ASSERT_EQ(signature.size(), 64u);
    EXPECT_EQ(crypto_sign_verify_detached(signature.data(), reinterpret_cast<const u8*>("session-1"), 9,
                                          m_signingPublic),
              0);
    EXPECT_EQ(std::string(commit["box"].GetString()), Str(EncodeBytesToBase64(m_boxPublic, 32)));

    FutexLock lock(m_account->KeysLock());
    const Account::Session& session = m_account->Keys()[0]->privateSession;
    EXPECT_EQ(Str(session.id), id);
    EXPECT_STREQ(session.secret.Data(), Str(EncodeBytesToBase64("the secret", 10)).c_str());
    EXPECT_EQ(memcmp(session.address.Bytes(), m_record.address.Bytes(), Address::kSize), 0);
    EXPECT_STREQ(session.signingPrivateKey.Data(), Str(EncodeBytesToBase64(m_seed, 32)).c_str());
    EXPECT_EQ(Str(session.signingPublicKey), Str(EncodeBytesToBase64(m_signingPublic, 32)));
    EXPECT_STREQ(session.boxPrivateKey.Data(), Str(EncodeBytesToBase64(m_boxSecret, 32)).c_str());
    EXPECT_EQ(Str(session.boxPublicKey), Str(EncodeBytesToBase64(m_boxPublic, 32)));
}

TEST_F(TarvelPrivateSession, FailedExchangesLeaveNoSessionAndClearTheFlag) {
    struct ExchangeCase {
        const char* name;
        std::string make;
        std::string commit;
        const char* signature;  // the commit's, when it is sent
    };
    const std::string empty48 = Str(EncodeBytesToBase64(std::string(48, 'x').data(), 48));
    const ExchangeCase cases[] = {
        {"an empty decoded id", R"({"id":""})", R"({"secret":"bad"})", ""},
        {"a 48-byte secret", R"({"id":"c2Vzc2lvbi0x"})", R"({"secret":")" + empty48 + "\"}", nullptr},
        {"no id", R"({"id":5})", "", nullptr},
        {"a box that does not open", R"({"id":"c2Vzc2lvbi0x"})",
         R"({"secret":")" + Str(EncodeBytesToBase64(std::string(60, 'y').data(), 60)) + "\"}", nullptr},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Posts().size();
        m_web.QueueReply(Server::Reply(200, c.make));
        if (!c.commit.empty()) m_web.QueueReply(Server::Reply(200, c.commit));
        ASSERT_TRUE(Start());
        ASSERT_TRUE(WaitUntil([&] { return !Requested(); }));
        const std::vector<Server::Request> posts = Posts();
        ASSERT_EQ(posts.size() - before, c.commit.empty() ? 1u : 2u);
        if (c.signature) {
            EXPECT_NE(posts.back().body.find(R"("signature":"")"), std::string::npos);
        }
        FutexLock lock(m_account->KeysLock());
        EXPECT_TRUE(m_account->Keys()[0]->privateSession.id.empty());
    }
}

TEST_F(TarvelPrivateSession, AWrongPasswordKeepsTheFlagAndStartsNoJob) {
    m_account->Password() = ProtectedBuffer(3, "px", true);
    EXPECT_FALSE(Start());
    EXPECT_TRUE(Requested());
    // Requested for good: later starts say it is under way, and nothing is sent.
    EXPECT_TRUE(Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Posts().empty());
}

TEST_F(TarvelPrivateSession, AnUploadWhileThePrivateSessionOpensIsAnsweredRetry) {
    // Every exchange fails, so each deferred run starts the session again.
    m_web.SetDefaultReply(Server::Reply(500, ""));
    g_accountNow = 1700000000;
    m_account->SetClockForTest(&AccountClock);
    std::mutex mutex;
    int completions = 0;
    std::string reply;
    const s32 scores[] = {1};
    m_account->SetLeaderboardEntry(
        "B", "todo", scores, 1, nullptr, 0,
        [&](ReallocBuffer& text) {
            std::lock_guard<std::mutex> lock(mutex);
            ++completions;
            reply = std::string(text.Text(), size_t(text.Size()));
        },
        0);
    for (u32 run = 1; run <= kUploadAttempts; ++run) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(completions, 0) << run;
        }
        g_accountNow += 3;
        m_account->RunDeferredCalls();
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(reply, R"({"error":"retry"})");
    for (const Server::Request& post : Posts()) EXPECT_EQ(post.target, "/api/make_private_session");
}

}  // namespace
}  // namespace tavik
