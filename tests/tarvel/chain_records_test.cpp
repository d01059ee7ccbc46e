// The chain's account and token records read from node replies: what each
// kind of member accepts, and when the parse flag is raised.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tarvel-api/rpc/chain_records.h"
#include "tarvel_text.h"

namespace tavik::phantasma::rpc {
namespace {

rapidjson::Document Parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

using test::Str;

struct RecordCase {
    const char* name;
    std::string json;
    bool flag;
    // Parses the document and checks what it read.
    std::function<void(const JsonValue&, bool&)> check;
};

TEST(TarvelChainRecords, ReadMembersByKindAndRaiseTheFlagForUnreadableNumbers) {
    const RecordCase cases[] = {
        {"decimals as a string", R"({"decimals":"10","symbol":"KCAL","ids":["1","2"]})", false,
         [](const JsonValue& v, bool& flag) {
             const Balance b = ParseBalance(v, flag);
             EXPECT_EQ(b.decimals, 10u);
             EXPECT_EQ(Str(b.symbol), "KCAL");
             ASSERT_EQ(b.ids.size(), 2u);
             EXPECT_EQ(Str(b.ids[1]), "2");
         }},
        {"fractional decimals", R"({"decimals":10.5})", true,
         [](const JsonValue& v, bool& flag) { EXPECT_EQ(ParseBalance(v, flag).decimals, 0u); }},
        {"ids as a string", R"({"decimals":8,"ids":"1"})", false,
         [](const JsonValue& v, bool& flag) { EXPECT_TRUE(ParseBalance(v, flag).ids.empty()); }},
        {"mixed missing blocks", R"({"time":1,"size":2,"blockCount":3,"missingBlocks":[1,"2",true]})", true,
         [](const JsonValue& v, bool& flag) {
             const Archive a = ParseArchive(v, flag);
             ASSERT_EQ(a.missingBlocks.size(), 3u);
             EXPECT_EQ(a.missingBlocks[0], 1);
             EXPECT_EQ(a.missingBlocks[1], 2);
             EXPECT_EQ(a.missingBlocks[2], 0);
         }},
        {"negative block count", R"({"time":1,"size":2,"blockCount":-1,"owners":["a",5]})", false,
         [](const JsonValue& v, bool& flag) {
             const Archive a = ParseArchive(v, flag);
             EXPECT_EQ(a.blockCount, -1);
             ASSERT_EQ(a.owners.size(), 2u);
             EXPECT_EQ(Str(a.owners[1]), "");
         }},
        {"negative time", R"({"time":-1,"size":2,"blockCount":3})", true,
         [](const JsonValue& v, bool& flag) { EXPECT_EQ(ParseArchive(v, flag).time, 0u); }},
        {"size past 32 bits", R"({"time":1,"size":4294967296,"blockCount":3})", true,
         [](const JsonValue& v, bool& flag) {
             const Archive a = ParseArchive(v, flag);
             EXPECT_EQ(a.size, 0u);
             EXPECT_EQ(a.time, 1u);
         }},
        {"result that is a string", R"("account")", true,
         [](const JsonValue& v, bool& flag) {
             const AccountData a = ParseAccount(v, flag);
             EXPECT_EQ(Str(a.address), "");
             EXPECT_TRUE(a.balances.empty());
             EXPECT_TRUE(a.storage.archives.empty());
         }},
        {"whole account",
         R"({"address":"P2K","name":"racer","stakes":{"amount":"5","time":"7","unclaimed":"1"},
             "storage":{"available":100,"used":"20","avatar":"av","archives":[{"name":"n","time":1,"size":2,
             "blockCount":3}]},"balances":[{"chain":"main","amount":"12","symbol":"QOVA","decimals":0,
             "ids":["42"]}],"txs":["t1"],"extra":{"ignored":true}})",
         false,
         [](const JsonValue& v, bool& flag) {
             const AccountData a = ParseAccount(v, flag);
             EXPECT_EQ(Str(a.name), "racer");
             EXPECT_EQ(a.stakes.time, 7u);
             EXPECT_EQ(a.storage.used, 20u);
             ASSERT_EQ(a.storage.archives.size(), 1u);
             EXPECT_EQ(a.storage.archives[0].blockCount, 3);
             ASSERT_EQ(a.balances.size(), 1u);
             EXPECT_EQ(Str(a.balances[0].ids[0]), "42");
             ASSERT_EQ(a.txs.size(), 1u);
         }},
        {"account without stakes", R"({"name":"n","storage":{"available":1,"used":2}})", true,
         [](const JsonValue& v, bool& flag) { EXPECT_EQ(Str(ParseAccount(v, flag).name), "n"); }},
        {"a balance's decimals missing", R"({"stakes":{"time":1},"storage":{"available":1,"used":2},
             "balances":[{"symbol":"SOUL"}]})",
         true, [](const JsonValue& v, bool& flag) { EXPECT_EQ(ParseAccount(v, flag).balances.size(), 1u); }},
        {"two token properties", R"({"rom":"AB","ram":"CD","properties":[{"Key":"k","Value":"v"},{"Key":3}]})",
         false,
         [](const JsonValue& v, bool& flag) {
             const TokenData t = ParseTokenData(v, flag);
             EXPECT_EQ(Str(t.rom), "AB");
             EXPECT_EQ(Str(t.ram), "CD");
             ASSERT_EQ(t.properties.size(), 2u);
             EXPECT_EQ(Str(t.properties[0].Value), "v");
             EXPECT_EQ(Str(t.properties[1].Key), "");
             EXPECT_EQ(Str(t.properties[1].Value), "");
         }},
        {"token that is no object", "[1]", false,
         [](const JsonValue& v, bool& flag) { EXPECT_EQ(Str(ParseTokenData(v, flag).rom), ""); }},
        {"repeated name", R"({"name":"first","name":"second","stakes":{"time":1},"storage":{"available":1,
             "used":2}})",
         false, [](const JsonValue& v, bool& flag) { EXPECT_EQ(Str(ParseAccount(v, flag).name), "first"); }},
        {"text with a NUL", R"({"rom":"A\u0000B"})", false,
         [](const JsonValue& v, bool& flag) { EXPECT_EQ(Str(ParseTokenData(v, flag).rom), std::string("A\0B", 3)); }},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rapidjson::Document document = Parse(c.json);
        bool flag = false;
        c.check(document, flag);
        EXPECT_EQ(flag, c.flag);
    }
}

// Numbers from strings: as a saturating 64-bit decimal, of which the low 32
// bits count; from JSON integers only within the type's range.
TEST(TarvelChainRecords, NumberMembersFollowTheIntegerRule) {
    struct NumberCase {
        const char* json;
        s32 asSigned;
        bool signedFlag;
        u32 asUnsigned;
        bool unsignedFlag;
    };
    const NumberCase cases[] = {
        {"7", 7, false, 7, false},
        {"-2147483648", -2147483647 - 1, false, 0, true},
        {"2147483648", 0, true, 2147483648u, false},
        {"4294967295", 0, true, 4294967295u, false},
        {"1e2", 0, true, 0, true},
        {"null", 0, true, 0, true},
        {"false", 0, true, 0, true},
        {"{}", 0, true, 0, true},
        {"[]", 0, true, 0, true},
        {R"("  -12abc")", -12, false, u32(-12), false},
        {R"("+5")", 5, false, 5, false},
        {R"("x")", 0, false, 0, false},
        {R"("")", 0, false, 0, false},
        {R"("4294967297")", 1, false, 1, false},
        // Saturated to 2^63 - 1 and -2^63, whose low words are all ones and zero.
        {R"("99999999999999999999999")", -1, false, 4294967295u, false},
        {R"("-99999999999999999999999")", 0, false, 0, false},
        {R"("-9223372036854775808")", 0, false, 0, false},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.json);
        const rapidjson::Document document = Parse(std::string(R"({"n":)") + c.json + "}");
        bool signedFlag = false;
        bool unsignedFlag = false;
        EXPECT_EQ(ReadJsonInt32(document, "n", signedFlag), c.asSigned);
        EXPECT_EQ(signedFlag, c.signedFlag);
        EXPECT_EQ(ReadJsonUInt32(document, "n", unsignedFlag), c.asUnsigned);
        EXPECT_EQ(unsignedFlag, c.unsignedFlag);
    }
    bool flag = false;
    const rapidjson::Document document = Parse(R"({"n":1})");
    EXPECT_EQ(ReadJsonInt32(document, "N", flag), 0);
    EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace tavik::phantasma::rpc
