// The inventory job against loopback servers standing in for the chain node,
// the platform web API and the web store, on pools of one and of ten
// workers: the account read, the three ways a ROM text arrives, the RAM pass
// and both documents, failures part-way, cancelling and ending the job while
// its jobs run.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/inventory/inventory_job.h"
#include "tarvel-api/rpc/chain_rpc_api.h"
#include "tarvel/cache_fixture.h"
#include "tarvel/rom_text.h"
#include "tarvel/tarvel_text.h"
#include "thread/test_pool.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;
using test::RomHex;
using test::Str;

// The same text is written out in AccountReplyWith and in the expected documents, so a change here
// has to be made there too.
constexpr char kAddress[] = "P2KFixedTestAddress";

// Byte 0 is 1 and the others run from 0x41 to 0x61. These have to match the owner bytes that
// RomHex puts into a record, as the expected mintedFor text is made from them.
std::string MintedForText() {
    u8 bytes[34] = {1};
    for (u32 i = 1; i < 34; ++i) bytes[i] = u8(0x40 + i);
    return Str(Address::FromBytes(bytes, 34).Text());
}

// A getAccount reply with every number the record needs.
std::string AccountReplyWith(const std::string& name, const std::string& balances) {
    return R"({"result":{"address":"P2KFixedTestAddress","name":")" + name +
           R"(","stakes":{"time":1},"storage":{"available":1,"used":2},"balances":[)" + balances + "]}}";
}

// The ids are passed already quoted and separated by commas. The lower-case soul balance is there
// to be passed over: the expected documents show 100 and not 7.
std::string InventoryAccountReply(const std::string& name, const std::string& qovaIds) {
    return AccountReplyWith(name, R"({"symbol":"SOUL","amount":"100","decimals":8},)"
                                  R"({"symbol":"KCAL","amount":"2","decimals":10},)"
                                  R"({"symbol":"soul","amount":"7","decimals":8},)"
                                  R"({"symbol":"QOVA","amount":"3","decimals":0,"ids":[)" +
                                      qovaIds + "]}");
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text does not loop for ever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Returns false when the time is up, so a stuck job fails its own test. The steady clock is used
// because the tests replace the Unix time clock.
bool WaitFor(const Atomic& word, int value, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (int(word) != value) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The default name is written when the account's own name is "anonymous"; another name, such as
// racer, is kept.
std::string InventoryText(const InventoryJob& job, const char* defaultName = "Racer") {
    rapidjson::StringBuffer text;
    JsonTextWriter writer(text);
    job.WriteInventoryJson(writer, defaultName);
    return text.GetString();
}

std::string RamText(const InventoryJob& job) {
    rapidjson::StringBuffer text;
    JsonTextWriter writer(text);
    job.WriteRamJson(writer);
    return text.GetString();
}

s64 g_inventoryNowMs = 0;
s64 InventoryClock() { return g_inventoryNowMs; }

// Fresh caches over the test's own folder and the three servers, with the
// settings pointing at them.
class TarvelInventoryJob : public test::TarvelCacheTest, public ::testing::WithParamInterface<s32> {
protected:
    // A node request without a queued reply fails with 500, while the web API and the store answer
    // with an empty object, which means that they know nothing of what was asked.
    TarvelInventoryJob() {
        m_web.SetDefaultReply(Server::Reply(200, "{}"));
        m_node.SetDefaultReply(Server::Reply(500, ""));
        m_store.SetDefaultReply(Server::Reply(200, "{}"));
        GetTarvelSettings().SetWebApiBase(m_web.Url("/api/").c_str());
        GetTarvelSettings().SetWebStoreHost(StoreHost().c_str());
        m_hosts.push_back(rde::string(m_node.Url("").c_str()));
        // The 999 milliseconds show that the update time is cut and not rounded: the documents
        // expect 1700000000.
        g_inventoryNowMs = 1700000000999;
        // The clock is shared by the whole process, so the one it replaces is kept and the
        // destructor puts it back.
        m_clock = os::SetUnixTimeClock(&InventoryClock);
    }
    ~TarvelInventoryJob() override { os::SetUnixTimeClock(m_clock); }

    // Loading reads the files in the test's folder, so a test writes its cache files before this
    // call.
    void LoadCaches() {
        m_cache.Load();
        m_metadata.Load();
    }
    // The constructor starts the account read itself, and m_running falls to 0 when the tokens are
    // done or the read has failed.
    std::unique_ptr<InventoryJob> Start() {
        return std::make_unique<InventoryJob>(m_pool, m_hosts, kAddress, m_cache, m_metadata);
    }
    std::string StoreHost() const { return "127.0.0.1:" + std::to_string(m_store.Port()); }
    // The RAM pass, as the owner starts it.
    void RunRamPass(InventoryJob& job) {
        // SetIfEqual takes the new value first: it sets 1 only if the word was 0. The owner claims
        // the pass this way before it kicks the job, and the pass leaves -1 when it is done.
        ASSERT_TRUE(job.m_ramJobRunning.SetIfEqual(1, 0));
        job.KickRamJob();
        ASSERT_TRUE(WaitFor(job.m_ramJobRunning, -1));
    }

    test::Watchdog m_watchdog{120};
    Server m_node;
    Server m_web;
    Server m_store;
    rde::vector<rde::string> m_hosts;
    TokenDataCache2 m_cache;
    ItemMetadataCache m_metadata;
    // Members end in reverse order, so the pool goes first, while the caches and servers that its
    // jobs use are still there. The parameter is the number of workers.
    test::TestPool m_pool{GetParam()};
    os::UnixTimeClock m_clock = nullptr;
};

TEST_P(TarvelInventoryJob, AnAccountWithoutGameTokensFinishesAtOnce) {
    LoadCaches();
    // The amount 1.5 shows that balances pass through as text and are not parsed as whole numbers.
    m_node.QueueReply(Server::Reply(200, AccountReplyWith("racer", R"({"symbol":"SOUL","amount":"1.5","decimals":8})")));
    std::unique_ptr<InventoryJob> job = Start();
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    EXPECT_EQ(int(job->m_error), 0);
    EXPECT_EQ(InventoryText(*job), R"({"update_time":1700000000,"address":"P2KFixedTestAddress","name":"racer",)"
                                   R"("balances":{"soul":"1.5","kcal":"","mervane":"","qova":{}}})");
    ASSERT_TRUE(job->m_ramJobRunning.SetIfEqual(1, 0));
    job->KickRamJob();
    // With no tokens there is no job to wait for, so the word is -1 as soon as KickRamJob returns.
    EXPECT_EQ(int(job->m_ramJobRunning), -1);
    EXPECT_EQ(RamText(*job), R"({"ram":{},"meta":{}})");
    // Without game tokens neither the web API nor the store is asked for anything.
    EXPECT_EQ(m_web.RequestCount() + m_store.RequestCount(), 0u);
}

TEST_P(TarvelInventoryJob, RomsFromMemoryTheWebApiAndTheChainDecodeAndFeedTheRamPass) {
    // 11: version 2, kind 5, with a timed window whose bytes also make the
    // extra text; 12 and 13 plain kind 2 records.
    const std::vector<u8> timed{0x41, 0x1B, 0x0A, 0x5F, 0x00, 0x10, 0x5E, 0x5F, 'x', 'y', 'z', 'w'};
    // The window is two 32-bit numbers with the low byte first: 41 1B 0A 5F gives 1594497857 and
    // 00 10 5E 5F gives 1600000000. The extra text starts at the same bytes and stops at the first
    // zero, the fifth byte.
    const std::string rom11 = RomHex(2, 5, 7, timed);
    // The zero after "ab" ends the extra text, so the c is dropped. The last two bytes are read
    // low byte first as a signed 16-bit counter: 0xFF80 is -128.
    const std::string rom12 = RomHex(1, 2, 7, {'a', 'b', 0, 'c'}, {0x80, 0xFF});
    const std::string rom13 = RomHex(1, 2, 9, {});
    WriteCacheFile("nftdb", "11", rom11);
    WriteCacheFile("nftramdb", "11", "RAM\"11");
    WriteCacheFile("itemdb/Zindra", "7", R"({"name":"seven"})");
    LoadCaches();
    // The node's replies are used in order, so the account reply has to be queued before the one
    // for token 13.
    m_node.QueueReply(Server::Reply(200, InventoryAccountReply("racer", R"("11","12","13")")));
    m_node.QueueReply(Server::Reply(200, R"({"result":{"rom":")" + rom13 + R"(","ram":"RAM13"}})"));
    // The reply names only token 12, by the base64 form of its id. Token 13 is missing from it and
    // so has to be read from the chain.
    m_web.QueueReply(Server::Reply(200, R"({"DAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":")" + rom12 + "\"}"));
    m_store.QueueReply(Server::Reply(200, R"({"name":"nine"})"));

    std::unique_ptr<InventoryJob> job = Start();
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    EXPECT_EQ(int(job->m_error), 0);
    // Tokens 12 and 13 share one batch request; 11 was in memory and needs none.
    EXPECT_EQ(m_web.RequestCount(), 1u);
    // The account, then only the token neither cache had.
    ASSERT_EQ(m_node.RequestCount(), 2u);
    EXPECT_NE(m_node.Requests()[1].body.find(R"("params":["QOVA","13"])"), std::string::npos);

    // No placeholder is the beginning of another and no value contains a dollar sign, so the order
    // of replacing does not matter.
    const std::string item = R"("img_url":"http://$STORE/api/store/part_img?id=$ITEM","rom":"$ROM","token":"QOVA",)"
                             R"("id_phantasma":"$ID","id_tarvel":"$B64","counter":"$COUNTER","timestamp":1600000000,)"
                             R"("item_id":$ITEM,"seed":42,"season":3,"type":$TYPE,"extra":"$EXTRA","mintedFor":"$MINTED")";
    // The rom member is a reference, so the ROM strings have to outlive the table.
    struct Token {
        const char* id;
        const char* base64;
        const std::string& rom;
        const char* itemId;
        const char* type;
        const char* counter;
        const char* extra;
        const char* timed;
    };
    // The base64 ids hold the number with its low byte first: 11 is the byte 0B, which makes the
    // text begin with Cw.
    const Token tokens[] = {
        {"11", "CwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", rom11, "7", "5", "5", R"(A\u001B\n_)",
         R"(,"timed":{"begin":1594497857,"end":1600000000})"},
        {"12", "DAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", rom12, "7", "2", "-128", "ab", ""},
        {"13", "DQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", rom13, "9", "2", "5", "", ""},
    };
    std::string qova;
    for (const Token& t : tokens) {
        std::string text = item;
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"$STORE", StoreHost()}, {"$ITEM", t.itemId}, {"$ROM", t.rom}, {"$ID", t.id},
                 {"$B64", t.base64}, {"$COUNTER", t.counter}, {"$TYPE", t.type}, {"$EXTRA", t.extra},
                 {"$MINTED", MintedForText()}})
            text = Replace(text, from, to);
        qova += std::string(qova.empty() ? "" : ",") + "\"" + t.base64 + "\":{" + text + t.timed + "}";
    }
    EXPECT_EQ(InventoryText(*job), R"({"update_time":1700000000,"address":"P2KFixedTestAddress","name":"racer",)"
                                   R"("balances":{"soul":"100","kcal":"2","mervane":"","qova":{)" +
                                       qova + "}}}");

    RunRamPass(*job);
    EXPECT_EQ(int(job->m_error), 0);
    // All three tokens are counted, although 11 and 12 are the same item.
    EXPECT_EQ(int(job->m_counter), 3);
    // Metadata is kept once for each item id, so the shared item 7 gives one entry.
    ASSERT_EQ(job->data.m_itemMetadata.size(), 2u);
    EXPECT_EQ(job->data.m_itemMetadata[0].first, 7);
    EXPECT_EQ(job->data.m_itemMetadata[1].first, 9);
    // Item 7's text came from its file: only 9 was asked for.
    ASSERT_EQ(m_store.RequestCount(), 1u);
    EXPECT_EQ(m_store.Requests()[0].target, "/api/store/part_info?id=9&depth=0");
    // Token 12 came from the web API, whose reply carries no RAM, so its text is empty; 13 got its
    // RAM with the chain read. The metadata is written as strings, which is why its quotes are
    // escaped.
    EXPECT_EQ(RamText(*job), R"({"ram":{"CwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":"RAM\"11",)"
                             R"("DAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":"",)"
                             R"("DQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":"RAM13"},)"
                             R"("meta":{"7":"{\"name\":\"seven\"}","9":"{\"name\":\"nine\"}"}})");
}

TEST_P(TarvelInventoryJob, NamesWindowsAndTextsThatDidNotDecode) {
    // 21 is the item with the fixed window, whatever its ROM holds; 22 has
    // no window; 23's chain text is empty; 24's text is no hexadecimal; the
    // node's "x1" and its number of a million digits are no token ids, and
    // the line naming the long one holds only its start.
    WriteCacheFile("nftdb", "21", RomHex(2, 5, kFixedWindowItemId, {1, 0, 0, 0, 2, 0, 0, 0, 9}));
    // Eight zero bytes mean no window, and the timed member is then left out altogether.
    WriteCacheFile("nftdb", "22", RomHex(2, 5, 8, {0, 0, 0, 0, 0, 0, 0, 0, 9}));
    WriteCacheFile("nftdb", "24", "0xZZ");
    LoadCaches();
    const std::string huge(1000000, '9');
    m_node.QueueReply(
        Server::Reply(200, InventoryAccountReply("anonymous", R"("21","22","x1",")" + huge + R"(","23","24")")));
    // Only token 23 reaches the node: the other valid ids are in the cache files, and the web
    // API's "{}" does not name it.
    m_node.QueueReply(Server::Reply(200, R"({"result":{"rom":"","ram":""}})"));
    // The capture starts before the job, so that lines logged by the workers from the first moment
    // on are counted.
    test::LogCapture log;
    std::unique_ptr<InventoryJob> job = Start();
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    EXPECT_EQ(int(job->m_error), 0);
    EXPECT_EQ(log.Count("Failed decoding NFT 24"), 1);
    // An empty text counts as one that never arrived and is not reported as a decoding failure,
    // unlike the text of 24.
    EXPECT_EQ(log.Count("Failed decoding NFT 23"), 0);
    EXPECT_EQ(log.Count("Skipped a token id that is not a number: x1"), 1);
    EXPECT_EQ(log.Count("Skipped a token id that is not a number: 999999"), 1);
    for (const std::string& line : log.Lines()) EXPECT_LT(line.size(), 300u);
    // Of the six ids listed, x1 and the long number are dropped, which leaves 21, 22, 23 and 24 in
    // that order.
    ASSERT_EQ(job->data.m_roms.size(), 4u);

    const std::string text = InventoryText(*job, "Default Racer");
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    ASSERT_TRUE(document.IsObject()) << text;
    EXPECT_STREQ(document["name"].GetString(), "Default Racer");
    const rapidjson::Value& qova = document["balances"]["qova"];
    ASSERT_EQ(qova.MemberCount(), 4u);
    const rapidjson::Value& fixed = qova.MemberBegin()->value;
    // The ROM's own window would be 1 to 2, but the item id decides and the fixed one is written.
    EXPECT_EQ(fixed["timed"]["begin"].GetUint(), kFixedWindowBegin);
    EXPECT_EQ(fixed["timed"]["end"].GetUint(), kFixedWindowEnd);
    EXPECT_FALSE((qova.MemberBegin() + 1)->value.HasMember("timed"));
    // Positions 2 and 3 are tokens 23 and 24. Both keep an entry with a zero record, so the owner
    // still sees that the token exists, and 24 even keeps its raw text.
    for (u32 i : {2u, 3u}) {
        SCOPED_TRACE(i);
        const rapidjson::Value& empty = (qova.MemberBegin() + i)->value;
        EXPECT_STREQ(empty["rom"].GetString(), i == 2 ? "" : "0xZZ");
        for (const char* key : {"timestamp", "item_id", "seed", "season", "type"}) EXPECT_EQ(empty[key].GetInt(), 0);
        EXPECT_STREQ(empty["counter"].GetString(), "0");
        EXPECT_STREQ(empty["mintedFor"].GetString(), "[Null address]");
        EXPECT_STREQ(empty["img_url"].GetString(), ("http://" + StoreHost() + "/api/store/part_img?id=0").c_str());
        EXPECT_FALSE(empty.HasMember("timed"));
    }

    RunRamPass(*job);
    rapidjson::Document ram;
    const std::string ramText = RamText(*job);
    ram.Parse<rapidjson::kParseIterativeFlag>(ramText.c_str());
    ASSERT_TRUE(ram.IsObject()) << ramText;
    EXPECT_EQ(ram["ram"].MemberCount(), 4u);
    EXPECT_STREQ(ram["ram"]["FwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="].GetString(), "");
    // The two entries belong to 21 and 22. Tokens that did not decode have item id 0 and add no
    // metadata.
    EXPECT_EQ(ram["meta"].MemberCount(), 2u);
    EXPECT_TRUE(ram["meta"].HasMember("50331651"));
}

TEST_P(TarvelInventoryJob, AFailedTokenRequestStopsTheLaterOnesAndTheArrivedTextsStillDecode) {
    WriteCacheFile("nftdb", "30", RomHex(1, 2, 4, {}));
    LoadCaches();
    // Only the account reply is queued, so the reads of 31 and 32 meet the node's default 500.
    m_node.QueueReply(Server::Reply(200, InventoryAccountReply("racer", R"("30","31","32")")));
    std::unique_ptr<InventoryJob> job = Start();
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    EXPECT_NE(int(job->m_error), 0);
    ASSERT_EQ(job->data.m_items.size(), 3u);
    // Token 30 is still decoded after the error, so one failed request does not cost the texts
    // that did arrive.
    EXPECT_EQ(job->data.m_items[0].itemId, 4);
    EXPECT_EQ(job->data.m_items[1].itemId, 0);
    // With ten workers, 31 and 32 may be asked for at the same time, so the exact error and
    // request count are checked for one worker only.
    if (GetParam() == 1) {
        // One worker runs the token jobs in order: 31 fails on every try, 32
        // never asks.
        EXPECT_EQ(int(job->m_error), 1);
        // One request for the account and kTries for token 31.
        EXPECT_EQ(m_node.RequestCount(), 1u + RpcNodeClient::kTries);
    }
}

TEST_P(TarvelInventoryJob, AFailedAccountReadEndsTheJobWithTheClientsCode) {
    LoadCaches();
    std::unique_ptr<InventoryJob> job = Start();
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    // No reply is queued, so every try of the account read gets the 500, and the job passes on the
    // client's code.
    EXPECT_EQ(int(job->m_error), phantasma::rpc::kRpcAllTriesFailed);
    EXPECT_TRUE(job->data.m_roms.empty());
    // The update time is set only by a successful read, so 0 marks data that never arrived.
    EXPECT_EQ(job->data.m_updateTime, 0u);
}

TEST_P(TarvelInventoryJob, CancelledRamJobsSkipTheirWorkAndSetTheError) {
    WriteCacheFile("nftdb", "40", RomHex(1, 2, 4, {}));
    WriteCacheFile("nftdb", "41", RomHex(1, 2, 5, {}));
    WriteCacheFile("nftramdb", "40", "RAM40");
    LoadCaches();
    m_node.QueueReply(Server::Reply(200, InventoryAccountReply("racer", R"("40","41")")));
    std::unique_ptr<InventoryJob> job = Start();
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    // Set between the two passes: the tokens and their records are complete, and only the RAM jobs
    // meet the cancel.
    job->m_cancel = 1;
    RunRamPass(*job);
    EXPECT_EQ(int(job->m_error), 1);
    // Cancelled jobs still count themselves as done. If they did not, the pass would not reach -1
    // and RunRamPass would time out.
    EXPECT_EQ(int(job->m_counter), 2);
    EXPECT_EQ(m_store.RequestCount(), 0u);
    // Token 40 has its RAM in a cache file, yet the text is empty, because a cancelled job skips
    // the cache lookup as well. The keys are written all the same.
    EXPECT_EQ(RamText(*job), R"({"ram":{"KAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":"",)"
                             R"("KQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=":""},"meta":{"4":"","5":""}})");
}

TEST_P(TarvelInventoryJob, EndingTheJobWaitsForItsRunningJobs) {
    LoadCaches();
    // During the account read: the jobs that follow skip their requests.
    m_node.QueueReply(Server::Reply(200, InventoryAccountReply("racer", R"("50","51")")).WithDelay(200));
    std::unique_ptr<InventoryJob> job = Start();
    // The request has arrived but its reply is held back, so the reset falls in the middle of the
    // account read.
    ASSERT_TRUE(m_node.WaitForRequests(1, 10000));
    job.reset();
    // The count is final here because the reset returns only when no job is left. No token request
    // followed the account's.
    EXPECT_EQ(m_node.RequestCount(), 1u);
    EXPECT_EQ(m_web.RequestCount(), 0u) << "the batch read after a cancelled account read";

    // During the RAM pass.
    WriteCacheFile("nftdb", "52", RomHex(1, 2, 6, {}));
    // m_cache was loaded before the file for 52 existed, so a second cache reads it. It is
    // declared after job and would end first, which is why the job has to be reset before the
    // scope closes.
    TokenDataCache2 cache;
    cache.Load();
    m_node.QueueReply(Server::Reply(200, InventoryAccountReply("racer", R"("52")")));
    m_store.QueueReply(Server::Reply(200, R"({"name":"six"})").WithDelay(200));
    job = std::make_unique<InventoryJob>(m_pool, m_hosts, kAddress, cache, m_metadata);
    ASSERT_TRUE(WaitFor(job->m_running, 0));
    ASSERT_TRUE(job->m_ramJobRunning.SetIfEqual(1, 0));
    job->KickRamJob();
    // Waiting for the store's request makes sure that the RAM job is inside its download when the
    // reset comes.
    ASSERT_TRUE(m_store.WaitForRequests(1, 10000));
    job.reset();
    rde::string text;
    // The download that was under way ran to its end and stored its text, which shows that the
    // reset waited for the job and did not drop it.
    EXPECT_TRUE(m_metadata.GetMetadata(6, text, nullptr));
    EXPECT_EQ(Str(text), R"({"name":"six"})");
}

// One worker gives a fixed order of jobs, which the exact counts rely on; ten let the token jobs
// overlap.
INSTANTIATE_TEST_SUITE_P(Workers, TarvelInventoryJob, ::testing::Values(1, 10));

}  // namespace
}  // namespace tavik
