// The exports over an API object whose answers a test sets: the handle and
// result-code rules, the copying of cached records and the configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/api/tarvel_api_embed.h"
#include "tarvel-api/api/tarvel_api_link.h"
#include "tarvel-api/api/tarvel_global_config.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel/tarvel_text.h"
#include "tavik/core/heap.h"
#include "tavik/core/heap_object.h"
#include "thread/support.h"

extern "C" const tavik::TarvelApiFunctions* TarvelApi_LoadFunctions(tavik::u32* version);

namespace tavik {
namespace {

// Answers as a test sets them and notes the arguments it was given.
class RecordingImpl : public TarvelApiImpl {
public:
    RecordingImpl() : TarvelApiImpl(0, nullptr) {}

    bool Initialize() override { return true; }
    bool IsReady() override { return ready; }
    s32 Authorize() override { return 1; }
    s32 IsLoggedIn() override { return 7; }
    bool FetchInventory(bool refresh, bool* failed) override {
        lastRefresh = refresh;
        *failed = fetchFails;
        return fetchAnswer;
    }
    bool FetchInventoryMetadata(bool* failed) override {
        *failed = fetchFails;
        return fetchAnswer;
    }
    bool SetItemRam(const TarvelApiTextPair*, s32 count, const char*) override {
        ramCount = count;
        return ramAnswer;
    }
    const char* GetKnownUser() override { return knownUser; }
    TarvelApiLeaderboard FindLeaderboard(const char* name) override { return &BoardRecord(name); }
    s32 GetLeaderboardData(TarvelApiLeaderboard, s32 begin, s32 end, TarvelApiLeaderboardCallback, void*) override {
        range[0] = begin;
        range[1] = end;
        return dataAnswer;
    }
    s32 UploadLeaderboardData(TarvelApiLeaderboard, const s32*, s32, const TarvelApiTextPair*, s32) override {
        return -1;
    }

    void SetStateWord(s32 state) { SetState(state); }
    void AddItems(int count, int type) {
        for (int i = 0; i < count; ++i) {
            Inventory::ItemInstance item;
            item.id = ("id" + std::to_string(GetInventory().items.size())).c_str();
            item.itemId = 100 + static_cast<s64>(GetInventory().items.size());
            item.type = type;
            GetInventory().items.push_back(item);
        }
    }

    bool ready = true;
    bool fetchAnswer = true;
    bool fetchFails = false;
    bool ramAnswer = true;
    const char* knownUser = nullptr;
    s32 dataAnswer = 1;
    bool lastRefresh = false;
    s32 ramCount = -1;
    s32 range[2] = {};
};

const TarvelApiFunctions& Api() { return *TarvelApi_LoadFunctions(nullptr); }

TEST(TarvelExports, ANullHandleAnswersZeroOrNullEverywhere) {
    const TarvelApiFunctions& api = Api();
    s32 state = 9;
    TarvelApiItem items[1];
    s64 ids[1];
    api.Shutdown(nullptr);
    EXPECT_EQ(api.Ready(nullptr, &state), 0);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(api.IsLoggedIn(nullptr), 0);
    EXPECT_EQ(api.GetRootDirectory(nullptr), nullptr);
    EXPECT_EQ(api.Authorize(nullptr), 0);
    EXPECT_EQ(api.Poll(nullptr), 0);
    EXPECT_EQ(api.GetCurrentUser(nullptr), nullptr);
    EXPECT_EQ(api.GetCurrentPersonaName(nullptr), nullptr);
    EXPECT_EQ(api.GetLicenses(nullptr, ids, 1), 0);
    EXPECT_EQ(api.GetAllItems(nullptr, 1, items, 1, "QOVA"), 0);
    EXPECT_EQ(api.GetAllItemDefinitions(nullptr, nullptr, 0, "QOVA"), 0);
    EXPECT_EQ(api.GetAllItemRam(nullptr, nullptr, 0, "QOVA"), 0);
    EXPECT_EQ(api.SetItemRam(nullptr, nullptr, 3, "QOVA"), 0);
    EXPECT_EQ(api.FindLeaderboard(nullptr, "board"), nullptr);
    EXPECT_EQ(api.GetLeaderboardData(nullptr, nullptr, 0, 10, nullptr, nullptr), 0);
    const s32 score = 1;
    EXPECT_EQ(api.UploadLeaderboardData(nullptr, nullptr, &score, 1, nullptr, 0), 0);
}

TEST(TarvelExports, ReadyHandsOutTheStateWordOnlyWhenReady) {
    RecordingImpl impl;
    impl.SetStateWord(4);
    s32 state = 0;
    EXPECT_EQ(Api().Ready(&impl, nullptr), 1);
    EXPECT_EQ(Api().Ready(&impl, &state), 1);
    EXPECT_EQ(state, 4);
    impl.ready = false;
    state = 0;
    EXPECT_EQ(Api().Ready(&impl, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(Api().IsLoggedIn(&impl), 7);
    EXPECT_EQ(Api().Authorize(&impl), 1);
}

// A fetch still on its way answers -1, a failed one -2; the caller's
// records stay as they were.
TEST(TarvelExports, FetchResultsBecomeMinusOneAndMinusTwo) {
    struct Case {
        bool fails;
        s32 expected;
    };
    for (const Case c : {Case{false, -1}, Case{true, -2}}) {
        RecordingImpl impl;
        impl.AddItems(2, 5);
        impl.fetchAnswer = false;
        impl.fetchFails = c.fails;
        TarvelApiItem items[2] = {};
        TarvelItemDefinition defs[1] = {};
        TarvelApiTextPair ram[1] = {};
        s64 ids[2] = {-7, -7};
        EXPECT_EQ(Api().GetAllItems(&impl, 0, items, 2, "QOVA"), c.expected);
        EXPECT_EQ(Api().GetLicenses(&impl, ids, 2), c.expected);
        EXPECT_EQ(Api().GetAllItemDefinitions(&impl, defs, 1, "QOVA"), c.expected);
        EXPECT_EQ(Api().GetAllItemRam(&impl, ram, 1, "QOVA"), c.expected);
        EXPECT_EQ(items[0].id, nullptr);
        EXPECT_EQ(ids[0], -7);
        EXPECT_EQ(Api().GetCurrentUser(&impl), nullptr);
        EXPECT_EQ(Api().GetCurrentPersonaName(&impl), nullptr);
    }
}

TEST(TarvelExports, ItemsCopyUpToTheCapacityAndCountThemAll) {
    RecordingImpl impl;
    impl.AddItems(5, 1);
    TarvelApiItem items[3] = {};
    EXPECT_EQ(Api().GetAllItems(&impl, 1, items, 2, "QOVA"), 5);
    EXPECT_TRUE(impl.lastRefresh);
    EXPECT_STREQ(items[0].id, "id0");
    EXPECT_EQ(items[1].itemId, 101u);
    EXPECT_EQ(items[2].id, nullptr);
    EXPECT_EQ(Api().GetAllItems(&impl, 0, nullptr, 2, "QOVA"), 5);
    EXPECT_FALSE(impl.lastRefresh);

    auto& meta = impl.GetInventoryMeta();
    meta.definitions.push_back({42, "{\"name\":\"wing\"}"});
    meta.ram.push_back({"id0", "00ff"});
    meta.ram.push_back({"id1", "0a"});
    TarvelItemDefinition def{};
    TarvelApiTextPair ram[2] = {};
    EXPECT_EQ(Api().GetAllItemDefinitions(&impl, &def, 1, "QOVA"), 1);
    EXPECT_EQ(def.id, 42u);
    EXPECT_STREQ(def.metadata, "{\"name\":\"wing\"}");
    EXPECT_EQ(Api().GetAllItemRam(&impl, ram, 1, "QOVA"), 2);
    EXPECT_STREQ(ram[0].second, "00ff");
    EXPECT_EQ(ram[1].first, nullptr);
    EXPECT_EQ(Api().GetAllItemRam(&impl, nullptr, 0, "QOVA"), 2);
}

TEST(TarvelExports, LicensesAreTheTypeFiveItemsEvenPastTheCapacity) {
    RecordingImpl impl;
    impl.AddItems(1, 5);
    impl.AddItems(2, 1);
    impl.AddItems(2, 5);
    EXPECT_EQ(Api().GetLicenses(&impl, nullptr, 0), 3);
    s64 ids[3] = {-1, -1, -1};
    EXPECT_EQ(Api().GetLicenses(&impl, ids, 2), 3);
    EXPECT_EQ(ids[0], 100);
    EXPECT_EQ(ids[1], 103);
    EXPECT_EQ(ids[2], -1);
}

TEST(TarvelExports, SetItemRamAnswersTheCountOrMinusOne) {
    RecordingImpl impl;
    const TarvelApiTextPair records[4] = {};
    EXPECT_EQ(Api().SetItemRam(&impl, records, 4, "QOVA"), 4);
    EXPECT_EQ(impl.ramCount, 4);
    impl.ramAnswer = false;
    EXPECT_EQ(Api().SetItemRam(&impl, records, 4, "QOVA"), -1);
}

// Embed mode knows its user's name; Link mode answers from the inventory.
TEST(TarvelExports, UserAndPersonaTextsInBothModesShapes) {
    RecordingImpl impl;
    impl.knownUser = "Racer";
    EXPECT_STREQ(Api().GetCurrentUser(&impl), "Racer");
    EXPECT_STREQ(Api().GetCurrentPersonaName(&impl), "Racer");

    impl.knownUser = nullptr;
    u8 bytes[Address::kSize] = {1};
    for (u32 i = 2; i < Address::kSize; ++i) bytes[i] = static_cast<u8>(i);
    impl.GetInventory().address = Address::FromBytes(bytes, Address::kSize);
    impl.GetInventory().personaName = "Persona";
    const std::string address = impl.GetInventory().address.Text().c_str();
    ASSERT_EQ(address[0], 'P');
    EXPECT_EQ(Api().GetCurrentUser(&impl), address);
    EXPECT_STREQ(Api().GetCurrentPersonaName(&impl), "Persona");
}

TEST(TarvelExports, LeaderboardDataAnswersOneForAnySentOrRefusedRequest) {
    RecordingImpl impl;
    TarvelApiLeaderboard board = Api().FindLeaderboard(&impl, "times");
    ASSERT_NE(board, nullptr);
    for (const s32 answer : {1, -1, 0}) {
        impl.dataAnswer = answer;
        EXPECT_EQ(Api().GetLeaderboardData(&impl, board, 0, 25, nullptr, nullptr), answer != 0 ? 1 : 0) << answer;
    }
    EXPECT_EQ(impl.range[0], 0);
    EXPECT_EQ(impl.range[1], 25);
}

// An object on the heap, as the initialisers make them, that says when it
// ends.
class EndingImpl : public RecordingImpl {
public:
    explicit EndingImpl(bool& ended) : m_ended(ended) {}
    ~EndingImpl() override { m_ended = true; }

private:
    bool& m_ended;
};

// A callback that shuts the object down ends the batch there; the object
// lives on until the Poll that ran it returns, answering as a null handle,
// and a callback's own Poll or second shutdown changes nothing.
TEST(TarvelExports, AShutdownInsideACallbackWaitsForItsPollToReturn) {
    struct ShutdownCase {
        const char* name;
        bool pollAgain;
        bool shutdownTwice;
    };
    const ShutdownCase cases[] = {{"shutdown", false, false}, {"then poll", true, false}, {"twice", false, true}};
    for (const ShutdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool ended = false;
        TarvelApiHandle handle = HeapNew<EndingImpl>(ended);
        auto* impl = static_cast<EndingImpl*>(handle);
        std::vector<std::string> ran;
        impl->QueueCallback([&] {
            ran.push_back("first");
            impl->QueueCallback([&] { ran.push_back("queued by the first"); });
        });
        impl->QueueCallback([&] {
            ran.push_back("second");
            Api().Shutdown(handle);
            EXPECT_FALSE(ended) << "the object went while its callback ran";
            EXPECT_EQ(Api().IsLoggedIn(handle), 0);
            EXPECT_EQ(Api().FindLeaderboard(handle, "times"), nullptr);
            if (c.pollAgain) {
                EXPECT_EQ(Api().Poll(handle), 0);
            }
            if (c.shutdownTwice) Api().Shutdown(handle);
            EXPECT_FALSE(ended);
        });
        impl->QueueCallback([&] { ran.push_back("third"); });
        EXPECT_EQ(Api().Poll(handle), 2);
        EXPECT_TRUE(ended);
        EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    }
}

std::vector<std::string>* s_logged = nullptr;
void RecordLog(s32 code, const char* text) {
    if (s_logged) s_logged->push_back(std::to_string(code) + " " + text);
}
std::vector<std::string>* s_otherLogged = nullptr;
void RecordOtherLog(s32, const char* text) {
    if (s_otherLogged) s_otherLogged->push_back(text);
}

class TarvelConfigure : public ::testing::Test {
protected:
    void SetUp() override {
        s_logged = &m_logged;
        s_otherLogged = &m_otherLogged;
    }
    void TearDown() override { s_logged = s_otherLogged = nullptr; }

    std::vector<std::string> m_logged;
    std::vector<std::string> m_otherLogged;
};

TEST_F(TarvelConfigure, CopiesTheFirstRecordOnce) {
    TarvelGlobalConfig config;
    config.Configure(nullptr);  // nothing stored: silent
    EXPECT_EQ(config.Stored(), nullptr);

    TarvelApiCallbacks first{nullptr, nullptr, &RecordLog};
    config.Configure(&first);
    first.log = nullptr;  // a copy was kept
    ASSERT_NE(config.Stored(), nullptr);
    EXPECT_EQ(config.Stored()->log, &RecordLog);

    config.Configure(nullptr);
    const TarvelApiCallbacks second{nullptr, nullptr, &RecordOtherLog};
    config.Configure(&second);
    EXPECT_EQ(config.Stored()->log, &RecordLog);
    EXPECT_EQ(m_logged, (std::vector<std::string>{"0 Called ConfigureGlobal with a null pointer!",
                                                  "0 Called ConfigureGlobal more than once!"}));
    EXPECT_TRUE(m_otherLogged.empty());
}

TEST_F(TarvelConfigure, WithoutAStoredLogASecondCallReportsThroughItsOwn) {
    TarvelGlobalConfig config;
    const TarvelApiCallbacks first{};
    config.Configure(&first);
    config.Configure(nullptr);  // no stored log: silent
    const TarvelApiCallbacks second{nullptr, nullptr, &RecordOtherLog};
    config.Configure(&second);
    EXPECT_EQ(config.Stored()->log, nullptr);
    EXPECT_EQ(m_otherLogged, (std::vector<std::string>{"Called ConfigureGlobal more than once!"}));
}

// With no platform client running, Link mode reports and does not start.
TEST_F(TarvelConfigure, LinkModeReportsTheMissingPlatformClient) {
    const TarvelApiCallbacks callbacks{nullptr, nullptr, &RecordLog};
    TarvelApiLink link(3, "korvo", &callbacks);
    EXPECT_EQ(link.ApplicationId(), rde::string("korvo"));
    EXPECT_EQ(link.State(), -1);
    EXPECT_FALSE(link.Initialize());
    EXPECT_EQ(m_logged, (std::vector<std::string>{"0 SendMessageSync failed GetProtocolVersion"}));
    bool failed = false;
    EXPECT_FALSE(link.FetchInventory(false, &failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(Api().Initialize(3, "korvo"), nullptr);
}

TEST(TarvelInitializeSteam, NeedsATicketAndShutdownFreesEverything) {
    // Its login goes to a closed loopback port and fails.
    GetTarvelSettings().SetWebApiBase("http://127.0.0.1:1/api/");
    {
        test::ExpectAssertions refused;
        EXPECT_EQ(Api().Initialize_Steam(0, 480, 0, nullptr), nullptr);
        EXPECT_EQ(Api().Initialize_Steam(0, 480, 4, nullptr), nullptr);
        EXPECT_EQ(refused.Count(), 2);
        EXPECT_TRUE(refused.Saw("false"));
    }
    const u8 ticket[] = {1, 2, 3, 4};

    const s64 baseline = GetTotalMemoryUsage();
    TarvelApiHandle handle = Api().Initialize_Steam(1, 480, sizeof ticket, ticket);
    ASSERT_NE(handle, nullptr);
    auto* embed = static_cast<TarvelApiEmbed*>(static_cast<TarvelApiImpl*>(handle));
    EXPECT_EQ(embed->SteamAppId(), 480u);
    EXPECT_EQ(embed->Ticket().size(), 4u);
    EXPECT_EQ(embed->Flags(), 1u);
    // Before its login: state 4 but not ready, its name empty.
    s32 state = 0;
    EXPECT_EQ(Api().Ready(handle, &state), 0);
    EXPECT_EQ(embed->State(), 4);
    EXPECT_STREQ(Api().GetCurrentUser(handle), "");
    EXPECT_EQ(Api().Authorize(handle), 1);
    EXPECT_GT(GetTotalMemoryUsage(), baseline);
    Api().Shutdown(handle);
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
    GetTarvelSettings().Reset();
}

// The exports over Embed mode, its login answered by a loopback server.
TEST(TarvelInitializeSteam, TheLoginMakesItReadyAndNamesThePlayer) {
    test::Watchdog watchdog{60};
    test::HttpTestServer web;
    const std::string address = test::Str(Address::FromPublicKey(std::vector<u8>(32, 5).data(), 32).Text());
    web.SetDefaultReply(test::HttpTestServer::Reply(
        200, R"({"user_id":"7","session_id":"s","secret":"x","address":")" + address + R"(","nickname":"Nick"})"));
    GetTarvelSettings().SetWebApiBase(web.Url("/api/").c_str());
    const u8 ticket[] = {9};
    TarvelApiHandle handle = Api().Initialize_Steam(0, 480, sizeof ticket, ticket);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Api().IsLoggedIn(handle), -1);
    s32 state = 0;
    for (int i = 0; i < 2000 && !Api().Ready(handle, &state); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(state, 4);
    EXPECT_EQ(Api().IsLoggedIn(handle), 1);
    EXPECT_STREQ(Api().GetCurrentPersonaName(handle), "Nick");
    EXPECT_EQ(Api().Poll(handle), 0);
    Api().Shutdown(handle);
    GetTarvelSettings().Reset();
}

TEST(TarvelInitializeSteam, TicketsOfOneToTheLargestLengthAreTaken) {
    GetTarvelSettings().SetWebApiBase("http://127.0.0.1:1/api/");
    const std::vector<u8> ticket(TarvelApiEmbed::kMaxTicketBytes + 1, 1);
    for (u32 length : {1u, TarvelApiEmbed::kMaxTicketBytes}) {
        TarvelApiHandle handle = Api().Initialize_Steam(0, 480, length, ticket.data());
        ASSERT_NE(handle, nullptr) << length;
        Api().Shutdown(handle);
    }
    test::ExpectAssertions refused;
    EXPECT_EQ(Api().Initialize_Steam(0, 480, TarvelApiEmbed::kMaxTicketBytes + 1, ticket.data()), nullptr);
    EXPECT_TRUE(refused.Saw("false"));
    GetTarvelSettings().Reset();
}

}  // namespace
}  // namespace tavik
