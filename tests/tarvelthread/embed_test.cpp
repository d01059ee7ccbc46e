// Embed mode against a loopback server standing in for the web API: the
// login job and how often it runs, readiness and login state, the user text
// and ending the object while a login runs.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/api/tarvel_api_embed.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel/cache_fixture.h"
#include "tarvel/tarvel_text.h"
#include "tarvelthread/account_support.h"
#include "thread/support.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;
using test::Str;
using test::WaitUntil;

// The byte vector is a temporary, but it lives until the whole expression ends, so the pointer
// stays valid while the address is made. LoginReply and the inventory test both use this text.
const std::string kUserAddress = Str(Address::FromPublicKey(std::vector<u8>(32, 3).data(), 32).Text());

// The added text goes in just before the closing brace, so a non-empty one has to begin with a
// comma.
std::string LoginReply(const std::string& more = "") {
    return R"({"user_id":42,"session_id":"s1","secret":"sec","address":")" + kUserAddress +
           R"(","nickname":"Nick","app_id":"APP")" + more + "}";
}

// The real clock, moved on by the tests: a login job that failed before the
// test clock was set stamped its back-off on the same time line.
Atomic g_embedAhead{0};
u32 EmbedClock() { return u32(os::GetUnixTimeMs() / 1000) + u32(s32(g_embedAhead)); }

// Every request of the server gets the default reply: the account's node
// list reads a login reply as no list and keeps the base address. The
// account's clock is the test's, so a failed login's back-off passes only
// when a test moves it on.
class TarvelEmbed : public test::TarvelCacheTest {
protected:
    // The base address has to be in place before Start, because building the embed object is
    // enough to send a login.
    TarvelEmbed() { GetTarvelSettings().SetWebApiBase(m_web.Url("/api/").c_str()); }

    // The default reply is set before the object is built, since its login goes out without a
    // further call. The clock can only be set afterwards, so the first login may still run on the
    // real one. The two ticket bytes are static and stay valid after the return.
    std::unique_ptr<TarvelApiEmbed> Start(const Server::Reply& reply) {
        m_web.SetDefaultReply(reply);
        static const u8 kTicket[] = {0x0A, 0xB1};
        auto embed = std::make_unique<TarvelApiEmbed>(0, 480, u32(sizeof kTicket), kTicket, nullptr, &test::ShortTurn);
        embed->GetAccount().SetClockForTest(&EmbedClock);
        return embed;
    }
    // Past any back-off step.
    static void PassTheBackOff() { g_embedAhead.value += s32(kRetryMaxSeconds + 1); }
    // The account asks this server for its node list as well, so counting all requests would count
    // more than the logins.
    std::vector<Server::Request> Logins() const {
        std::vector<Server::Request> logins;
        for (const Server::Request& request : m_web.Requests())
            if (request.target == "/api/steam_auth") logins.push_back(request);
        return logins;
    }

    test::Watchdog m_watchdog{120};
    // The tests hold their embed object in a local or in a derived fixture, so it ends before this
    // server does, and a login still running then can get its answer.
    Server m_web;
};

TEST_F(TarvelEmbed, ALoginPostsTheSignedTicketAndMakesTheAccountsKey) {
    std::unique_ptr<TarvelApiEmbed> embed = Start(Server::Reply(200, LoginReply()));
    EXPECT_STREQ(embed->GetKnownUser(), "");
    ASSERT_TRUE(WaitUntil([&] { return embed->IsReady(); }));
    EXPECT_EQ(embed->IsLoggedIn(), 1);
    EXPECT_STREQ(embed->GetKnownUser(), "Nick");
    EXPECT_EQ(Str(embed->CurrentApplicationId()), "APP");

    const std::vector<Server::Request> logins = Logins();
    ASSERT_EQ(logins.size(), 1u);
    const Server::Request& login = logins[0];
    // The HMAC is computed again over the exact bytes the server received, so a body changed after
    // signing, even in its spacing, fails here.
    EXPECT_EQ(login.Header("HMAC"), test::HexHmac(Str(GetTarvelSettings().HmacKey()), login.body));
    rapidjson::Document body;
    body.Parse<rapidjson::kParseIterativeFlag>(login.body.c_str());
    ASSERT_TRUE(body.IsObject()) << login.body;
    // Position 0 means that the body begins with this text, which fixes the order of the members
    // as well as the app id 480 given to the constructor.
    EXPECT_EQ(login.body.find(R"({"app_id":480,"tarvel_nonce":")"), 0u) << login.body;
    // The nonce changes from login to login, so only its length can be compared.
    EXPECT_EQ(std::string(body["tarvel_nonce"].GetString()).size(), 24u);
    // The ticket bytes 0x0A and 0xB1 travel as upper-case hexadecimal, two digits for each byte,
    // with the leading zero kept.
    EXPECT_STREQ(body["ticket"].GetString(), "0AB1");

    Account& account = embed->GetAccount();
    // The lock is declared after embed and so is released before the account it belongs to ends.
    FutexLock lock(account.KeysLock());
    ASSERT_EQ(account.Keys().size(), 1u);
    // The reply gives user_id as the number 42; the key keeps it as text.
    EXPECT_EQ(Str(account.Keys()[0]->login.userId), "42");
}

TEST_F(TarvelEmbed, OneLoginRunsAtATimeAndAFailedOneIsStartedAgain) {
    // The delay holds the first login open while the IsReady calls below run, so they meet a
    // running login and not a finished one.
    std::unique_ptr<TarvelApiEmbed> embed = Start(Server::Reply(500, "").WithDelay(150));
    ASSERT_TRUE(WaitUntil([&] { return Logins().size() == 1; }));
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(embed->IsReady());
    // With no key at all the state is -1. It is 1 after a login, and 0 for a private key that is
    // not logged in yet.
    EXPECT_EQ(embed->IsLoggedIn(), -1);
    ASSERT_TRUE(WaitUntil([&] { return !embed->LoginRunning(); }));
    EXPECT_EQ(Logins().size(), 1u);
    // Within its back-off step a failed login is not started again.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(embed->IsReady());
    // A request that must not come cannot be waited for, so the sleep gives a wrongly started
    // login time to reach the server before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Logins().size(), 1u);

    // A reply the login refuses leaves no key either.
    m_web.SetDefaultReply(Server::Reply(200, R"({"user_id":1,"session_id":"s","secret":"x","address":"bad"})"));
    // The new reply is set first: once the back-off has passed, the next IsReady call starts a
    // login, which has to meet that reply.
    PassTheBackOff();
    EXPECT_FALSE(embed->IsReady());
    // Both conditions are needed. The count rises when the request arrives, before its reply is
    // handled, while LoginRunning alone says nothing about which login has ended.
    ASSERT_TRUE(WaitUntil([&] { return Logins().size() == 2 && !embed->LoginRunning(); }));
    EXPECT_EQ(embed->IsLoggedIn(), -1);

    m_web.SetDefaultReply(Server::Reply(200, LoginReply()));
    PassTheBackOff();
    EXPECT_FALSE(embed->IsReady());
    // Polling IsReady while the third login runs starts no fourth, which the count below confirms.
    ASSERT_TRUE(WaitUntil([&] { return embed->IsReady(); }));
    EXPECT_EQ(Logins().size(), 3u);
    // The two nonces differ.
    const std::vector<Server::Request> logins = Logins();
    // The app id and the ticket are the same in both bodies, so a difference has to come from the
    // nonce.
    EXPECT_NE(logins[0].body, logins[2].body);
}

TEST_F(TarvelEmbed, EndingTheObjectDuringALoginWaitsForIt) {
    std::unique_ptr<TarvelApiEmbed> embed = Start(Server::Reply(200, LoginReply()).WithDelay(150));
    // Once the server has the request, the delayed reply keeps the login running for the next two
    // lines.
    ASSERT_TRUE(WaitUntil([&] { return Logins().size() == 1; }));
    EXPECT_TRUE(embed->LoginRunning());
    // Nothing is checked after this. The test passes when the reset returns although the reply was
    // still held back, with no job left to use the ended object.
    embed.reset();
}

TEST_F(TarvelEmbed, APrivateKeyWhoseSessionOpensIsNotLoggedInYet) {
    // The login has to fail, or its key would make the state 1 and hide the private key's state.
    std::unique_ptr<TarvelApiEmbed> embed = Start(Server::Reply(500, "").WithDelay(50));
    ASSERT_TRUE(WaitUntil([&] { return !embed->LoginRunning(); }));
    // A key sealed under the account's password, as the account makes them.
    Account& account = embed->GetAccount();
    // The account opens the sealed record with these low costs, so the test does not spend its
    // time on the full password derivation.
    account.SetDerivationCostsForTest(test::kCheapDerivation, test::kCheapDerivation);
    u8 seed[32] = {9};
    u8 publicKey[32];
    u8 secretKey[64];
    // The fixed seed, 9 followed by zeros, gives the same key pair on every run. Only the public
    // key and the seed are used below.
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    EncryptedKey record;
    record.address = Address::FromPublicKey(publicKey, 32);
    test::SealSeed(record, seed, "pw");
    // The length 3 counts the closing zero of "pw". The password has to be the one the seed was
    // sealed with, or the session would not open.
    account.Password() = ProtectedBuffer(3, "pw", true);
    account.AddPrivateKeyForTest(record);
    EXPECT_EQ(embed->IsLoggedIn(), 0);
}

TEST_F(TarvelEmbed, BeforeALoginTheInventoryCallsStartOne) {
    std::unique_ptr<TarvelApiEmbed> embed = Start(Server::Reply(500, "").WithDelay(100));
    ASSERT_TRUE(WaitUntil([&] { return !embed->LoginRunning(); }));
    // The flagged member tells whether the call sets its failure flag when there is no login.
    // SetItemRam takes no such flag, so its entry expects the value to stay false.
    struct Call {
        const char* name;
        std::function<bool(bool*)> call;
        bool flagged;
    };
    const TarvelApiTextPair pair{"AQID", "RAM"};
    const Call calls[] = {
        {"inventory", [&](bool* failed) { return embed->FetchInventory(false, failed); }, true},
        {"metadata", [&](bool* failed) { return embed->FetchInventoryMetadata(failed); }, false},
        {"item RAM", [&](bool*) { return embed->SetItemRam(&pair, 1, "QOVA"); }, false},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        const size_t before = Logins().size();
        bool failed = false;
        // The login before this one failed, so without moving the clock the call would fall inside
        // the back-off and start nothing.
        PassTheBackOff();
        EXPECT_FALSE(c.call(&failed));
        EXPECT_EQ(failed, c.flagged);
        // The loop goes on only when this login has ended. Otherwise the next call would find it
        // running and would not start its own.
        ASSERT_TRUE(WaitUntil([&] { return Logins().size() == before + 1 && !embed->LoginRunning(); }));
    }
}

// The account's node list names a node of its own; the login follows.
TEST_F(TarvelEmbed, TheInventoryComesFromTheAccountAndStaysCachedUntilARefresh) {
    // Declared before embed, so the node outlives the account that reads from it.
    Server node;
    node.SetDefaultReply(Server::Reply(500, ""));
    // Both the node list and the first login get this array. The list takes the node from it,
    // while the login finds no object to read and fails.
    std::unique_ptr<TarvelApiEmbed> embed =
        Start(Server::Reply(200, R"([{"url":")" + node.Url("") + R"(","location":"here"}])"));
    Account& account = embed->GetAccount();
    // The default reply may change only after both are done. A node list read that met the login
    // reply would keep the base address and not use the node.
    ASSERT_TRUE(WaitUntil([&] { return account.NodeListDone() && !embed->LoginRunning(); }));
    // Queued before the login succeeds, because the account may read the chain as soon as it has a
    // key. Later reads fall back to the 500.
    node.QueueReply(Server::Reply(200, R"({"result":{"name":"racer","stakes":{"time":1},)"
                                       R"("storage":{"available":1,"used":2},)"
                                       R"("balances":[{"symbol":"SOUL","amount":"250000000","decimals":8}]}})"));
    m_web.SetDefaultReply(Server::Reply(200, LoginReply()));
    ASSERT_TRUE(WaitUntil([&] { return embed->IsReady(); }));

    bool failed = false;
    ASSERT_TRUE(WaitUntil([&] { return embed->FetchInventory(false, &failed); }));
    EXPECT_FALSE(failed);
    const TarvelApiImpl::Inventory& inventory = embed->GetInventory();
    EXPECT_NE(inventory.updateTime, 0u);
    EXPECT_EQ(Str(inventory.address.Text()), kUserAddress);
    EXPECT_EQ(Str(inventory.personaName), "racer");
    // The amount stays in the token's smallest units: with 8 decimals, 250000000 stands for 2.5
    // SOUL, and no scaling takes place here.
    EXPECT_EQ(Str(inventory.balances[0]), "250000000");
    EXPECT_TRUE(inventory.items.empty());
    const size_t reads = node.RequestCount();
    EXPECT_TRUE(embed->FetchInventory(false, &failed));
    // An unchanged request count shows that the second fetch was answered from the cache.
    EXPECT_EQ(node.RequestCount(), reads);

    // The inventory has no items, so there is nothing to ask for and the first call already
    // succeeds, with no polling.
    ASSERT_TRUE(embed->FetchInventoryMetadata(&failed));
    EXPECT_FALSE(failed);
    EXPECT_NE(embed->GetInventoryMeta().fetchTime, 0u);
    EXPECT_TRUE(embed->SetItemRam(nullptr, 0, "QOVA"));

    // A refresh asks the account again; until it answers the cache stands.
    EXPECT_FALSE(embed->FetchInventory(true, &failed));
    // The node answers the refresh with 500 from now on, so the name can only be the one read
    // earlier.
    EXPECT_EQ(Str(embed->GetInventory().personaName), "racer");
}

// Read by the lookups' completions on the workers too.
std::atomic<u32> g_boardNow{0};
// Unlike EmbedClock this clock stands still until a test moves it, so a test's "this second" lasts
// as long as the test needs.
u32 BoardClock() { return g_boardNow; }

// The count starts at -1 so that a delivery of zero entries can be told from no delivery at all.
struct Delivered {
    std::mutex mutex;
    int calls = 0;
    const TarvelLeaderboardEntry* entries = nullptr;
    s32 count = -1;
};

// The user pointer has to be a Delivered that is still alive when Poll runs. Tests that expect no
// delivery pass null, which must not reach this function.
void Deliver(TarvelApiLeaderboard, const TarvelLeaderboardEntry* entries, s32 count, void* user) {
    auto& d = *static_cast<Delivered*>(user);
    std::lock_guard<std::mutex> lock(d.mutex);
    ++d.calls;
    d.entries = entries;
    d.count = count;
}

// Logged in, on a clock the test sets; every request is answered "{}" until
// the test queues replies.
class TarvelEmbedBoards : public TarvelEmbed {
protected:
    // The chain reads of the login's key go to a node of their own, so the
    // web API answers the board calls alone.
    TarvelEmbedBoards() {
        m_node.SetDefaultReply(Server::Reply(500, ""));
        m_embed = Start(Server::Reply(200, R"([{"url":")" + m_node.Url("") + R"(","location":"here"}])"));
        // A constructor cannot use the ASSERT macros, as they return from the function, so a
        // failed wait is recorded and the setup goes on.
        EXPECT_TRUE(WaitUntil([&] { return m_embed->GetAccount().NodeListDone() && !m_embed->LoginRunning(); }));
        m_web.SetDefaultReply(Server::Reply(200, LoginReply()));
        PassTheBackOff();
        EXPECT_TRUE(WaitUntil([&] { return m_embed->IsReady(); }));
        // The time is set before the clock is installed, so the account does not read 0 from it.
        g_boardNow = 1700000000;
        m_embed->GetAccount().SetClockForTest(&BoardClock);
        // This comes last because the login above needs LoginReply. Boards looked up from here on
        // get a reply without an id.
        m_web.SetDefaultReply(Server::Reply(200, "{}"));
    }
    // The object ends here, while m_node and the base fixture's server are both still up for
    // requests that are under way.
    ~TarvelEmbedBoards() override { m_embed.reset(); }

    std::vector<Server::Request> Calls(const std::string& call) const {
        std::vector<Server::Request> calls;
        for (const Server::Request& request : m_web.Requests())
            if (request.target == "/api/" + call) calls.push_back(request);
        return calls;
    }
    // The handle given out by FindLeaderboard is the address of the record itself, so the helpers
    // below can look at its state.
    TarvelApiImpl::Leaderboard& Record(TarvelApiLeaderboard board) {
        return *static_cast<TarvelApiImpl::Leaderboard*>(board);
    }
    // An empty id means that the board is not found yet. The lookup's completion writes it on a
    // worker, hence the record's lock.
    bool Resolved(TarvelApiLeaderboard board) {
        FutexLock lock(Record(board).lock);
        return !Record(board).id.empty();
    }
    u32 Failures(TarvelApiLeaderboard board) {
        FutexLock lock(Record(board).lock);
        return Record(board).failures;
    }
    bool Pending(TarvelApiLeaderboard board) {
        FutexLock lock(Record(board).lock);
        return Record(board).lookupPending;
    }

    Server m_node;
    std::unique_ptr<TarvelApiEmbed> m_embed;
};

TEST_F(TarvelEmbedBoards, LookupsGoOutOncePerSecondUntilTheBoardIsFound) {
    TarvelApiLeaderboard board = m_embed->FindLeaderboard("times");
    EXPECT_EQ(m_embed->FindLeaderboard("times"), board);
    EXPECT_NE(m_embed->FindLeaderboard("laps"), board);
    // Unresolved: 0 whatever the arguments, and no second lookup this second.
    EXPECT_EQ(m_embed->GetLeaderboardData(board, 0, 10, &Deliver, nullptr), 0);
    EXPECT_EQ(m_embed->UploadLeaderboardData(board, nullptr, -1, nullptr, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return Calls("find_leaderboard").size() == 2; }));
    // Time for a surplus lookup to arrive, so that the count after it means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Calls("find_leaderboard").size(), 2u);

    // "{}" gave no id: the next second looks again, and finds it.
    ++g_boardNow;
    // Both earlier lookups have reached the server by now, so this reply goes to the new one.
    m_web.QueueReply(Server::Reply(200, R"({"id":"B7"})"));
    // The call starts the lookup but does not wait for it, so it still returns 0.
    EXPECT_EQ(m_embed->GetLeaderboardData(board, 0, 10, &Deliver, nullptr), 0);
    ASSERT_TRUE(WaitUntil([&] { return Resolved(board); }));
    EXPECT_EQ(Failures(board), 0u);
    const std::vector<Server::Request> finds = Calls("find_leaderboard");
    // Three lookups are times, laps and times again. Nobody asked for laps in the new second, so
    // it was not repeated.
    ASSERT_EQ(finds.size(), 3u);
    EXPECT_EQ(finds.back().body.find(R"({"app_id":"APP","name":"times")"), 0u) << finds.back().body;
    // Found boards are looked up no more.
    ++g_boardNow;
    m_embed->FindLeaderboard("times");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Calls("find_leaderboard").size(), 3u);
}

TEST_F(TarvelEmbedBoards, FourNotFoundAnswersFailTheBoard) {
    m_web.SetDefaultReply(Server::Reply(404, R"({"error":"not found"})"));
    TarvelApiLeaderboard board = m_embed->FindLeaderboard("gone");
    const s32 score = 1;
    for (u32 answer = 1; answer <= 4; ++answer) {
        // The pending flag has to be down too, or the calls below would find a lookup still open
        // and start no new one.
        ASSERT_TRUE(WaitUntil([&] { return Failures(board) == answer && !Pending(board); })) << answer;
        // Past the board's back-off: 1, 2, then 4 seconds.
        g_boardNow += 1u << (answer - 1);
        const s32 expected = answer < 4 ? 0 : -1;
        EXPECT_EQ(m_embed->GetLeaderboardData(board, 0, 10, &Deliver, nullptr), expected) << answer;
        EXPECT_EQ(m_embed->UploadLeaderboardData(board, &score, 1, nullptr, 0), expected) << answer;
    }
    // A failed board starts no lookup of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // FindLeaderboard sent the first lookup and the first three passes one each. The fourth pass
    // met a failed board and added none.
    EXPECT_EQ(Calls("find_leaderboard").size(), 4u);
    EXPECT_EQ(m_embed->GetLeaderboardData(nullptr, 0, 10, &Deliver, nullptr), -1);
    EXPECT_EQ(m_embed->UploadLeaderboardData(nullptr, &score, 1, nullptr, 0), -1);
}

TEST_F(TarvelEmbedBoards, AResolvedBoardDeliversItsEntriesInPollAndTakesUploads) {
    m_web.QueueReply(Server::Reply(200, R"({"id":"B7"})"));
    TarvelApiLeaderboard board = m_embed->FindLeaderboard("times");
    ASSERT_TRUE(WaitUntil([&] { return Resolved(board); }));

    m_web.QueueReply(Server::Reply(200, "[]"));
    Delivered delivered;
    // A 1 means the request was taken. The entries come later, so delivered has to live until Poll
    // has run Deliver.
    EXPECT_EQ(m_embed->GetLeaderboardData(board, -1, 10, &Deliver, &delivered), 1);
    // Poll returns how many callbacks it ran. It is repeated until the reply has arrived and then
    // gives 1 a single time.
    ASSERT_TRUE(WaitUntil([&] { return m_embed->Poll() == 1; }));
    EXPECT_EQ(m_embed->Poll(), 0);
    {
        std::lock_guard<std::mutex> lock(delivered.mutex);
        EXPECT_EQ(delivered.calls, 1);
        EXPECT_EQ(delivered.entries, kNoLeaderboardEntries);
        EXPECT_EQ(delivered.count, 0);
    }
    const std::vector<Server::Request> entries = Calls("get_leaderboard_entries");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].body.find(R"("begin":-1,"end":10,"id":"B7")"), std::string::npos) << entries[0].body;

    const s32 scores[] = {30, 40};
    const TarvelApiTextPair tags[] = {{"car", "red"}};
    m_web.QueueReply(Server::Reply(200, R"({"ok":true,"inserted":1})"));
    EXPECT_EQ(m_embed->UploadLeaderboardData(board, scores, 2, tags, 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return Calls("set_leaderboard_entry").size() == 1; }));
    // Calls returns a temporary vector, so the request is copied out of it.
    const Server::Request upload = Calls("set_leaderboard_entry")[0];
    EXPECT_NE(upload.body.find(R"("id":"B7","auth":")"), std::string::npos) << upload.body;
    EXPECT_EQ(upload.body.find(R"("auth":"todo")"), std::string::npos);
    // Tags are sent as a flat list of name and value in turn, so one pair becomes two strings.
    EXPECT_NE(upload.body.find(R"("scores":[30,40],"tags":["car","red"])"), std::string::npos) << upload.body;
}

TEST_F(TarvelEmbedBoards, PollRunsTheAccountsDeferredCallsFirst) {
    std::vector<int> ran;
    m_embed->GetAccount().Defer([&](Account&) { ran.push_back(1); });
    m_embed->QueueCallback([&] { ran.push_back(2); });
    // Only the queued callback is counted: the deferred call runs as well, yet Poll returns 1 and
    // not 2.
    EXPECT_EQ(m_embed->Poll(), 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace tavik
