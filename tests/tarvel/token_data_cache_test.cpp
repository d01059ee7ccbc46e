// Token ids in their two text forms, and the token data cache: its files at
// load, the "nft_data" batches to a loopback web API, the per-token chain
// request to a loopback node, and the RAM texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "cache_fixture.h"
#include "core/os/os.h"
#include "core/os/os_file.h"
#include "core/os/os_sysinfo.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/cache/cache_files.h"
#include "tarvel-api/cache/nft_id.h"
#include "tarvel-api/cache/token_data_cache.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/rpc/rpc_node_client.h"
#include "tarvel-api/web/signed_request.h"
#include "tarvel_text.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

using test::Str;

// Builds an id from a small number, lowest byte first. 1000 is given as E8 03 00 00, and
// SetFromBytes leaves the other 28 bytes zero.
NftId IdOf(u32 value) {
    NftId id;
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    id.SetFromBytes(bytes, 4);
    return id;
}

TEST(TarvelNftId, RefusesTextsThatAreNotTheExactDecimalOfA256BitNumber) {
    struct IdCase {
        const char* text;
        const char* report;  // "" when refused without one
    };
    // The first three texts are refused with a reported assertion, whose expression is listed.
    // Leading zeros and the empty text fail because the number, written out again, is not the same
    // text. The last two are refused silently.
    const IdCase cases[] = {
        {"0012", "0==i.ToString().compare(text)"},
        {"-5", "0==PhantasmaId().compare(text)"},
        {"", "0==i.ToString().compare(text)"},
        {"12a", ""},
        // 2^256 needs 33 bytes.
        {"115792089237316195423570985008687907853269984665640564039457584007913129639936", ""},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 77, so the check below proves that a refused text leaves the old value in
        // place.
        NftId id = IdOf(77);
        // Collects assertions while it is in scope, so that an expected report can be checked.
        test::ExpectAssertions expect;
        EXPECT_FALSE(id.SetFromPhantasmaId(c.text));
        EXPECT_EQ(Str(id.PhantasmaId()), "77");
        if (c.report[0]) EXPECT_TRUE(expect.Saw(c.report));
        else EXPECT_EQ(expect.Count(), 0);
    }
    // A node's id text of a million digits is refused before it is read.
    {
        const std::string huge(1000000, '7');
        NftId id = IdOf(77);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(id.SetFromPhantasmaId(huge.c_str()));
        // The time limit makes sure that the length is checked before any digits are converted.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
        // A 1 with 78 zeros has 79 digits, one more than the largest id, 2^256 - 1, which has 78.
        EXPECT_FALSE(id.SetFromPhantasmaId(("1" + std::string(78, '0')).c_str()));
        EXPECT_EQ(Str(id.PhantasmaId()), "77");
    }
    NftId largest;
    EXPECT_TRUE(largest.SetFromPhantasmaId(
        "115792089237316195423570985008687907853269984665640564039457584007913129639935"));
    // Byte 31 is the highest one, and in the largest id it is FF.
    EXPECT_EQ(largest.Bytes()[31], 0xFF);
    {
        test::ExpectAssertions expect;
        // Unlike SetFromPhantasmaId, this form has no result for failure, so a bad text shows only
        // in its two reported assertions.
        NftId::FromPhantasmaId("x");
        EXPECT_TRUE(expect.Saw("ok"));
        EXPECT_TRUE(expect.Saw("result.PhantasmaId() == text"));
    }
    // All 33 bytes are zero, so the value would fit. The length alone is refused, and the id keeps
    // its bytes.
    const u8 tooMany[33] = {};
    EXPECT_FALSE(largest.SetFromBytes(tooMany, 33));
    EXPECT_EQ(largest.Bytes()[31], 0xFF);
}

TEST(TarvelNftId, DecimalAndBase64FormsRoundTrip) {
    // A fixed seed, so a failing id comes up again on the next run.
    std::mt19937 random(20260420);
    for (int n = 0; n < 50; ++n) {
        u8 bytes[NftId::kBytes];
        // Some ids short, so small numbers and high zero bytes are covered.
        const u32 used = n % 5 == 0 ? u32(random() % 4) : NftId::kBytes;
        for (u32 i = 0; i < NftId::kBytes; ++i) bytes[i] = i < used ? u8(random()) : 0;
        NftId id;
        // For short ids fewer than 32 bytes are passed, at times none, and SetFromBytes must clear
        // the rest. The comparisons below cover all 32.
        ASSERT_TRUE(id.SetFromBytes(bytes, used));
        const rde::string decimal = id.PhantasmaId();
        NftId back;
        ASSERT_TRUE(back.SetFromPhantasmaId(decimal.c_str())) << decimal.c_str();
        EXPECT_EQ(memcmp(back.Bytes(), bytes, NftId::kBytes), 0) << decimal.c_str();
        const rde::string base64 = id.Base64();
        // 32 bytes make 11 groups of three, the last one padded, and each group takes 4
        // characters: 44.
        ASSERT_EQ(base64.length(), 44u);
        const rde::vector<u8> decoded = DecodeBase64ToBytes(base64.c_str(), 44);
        ASSERT_EQ(decoded.size(), NftId::kBytes);
        EXPECT_EQ(memcmp(decoded.data(), bytes, NftId::kBytes), 0);
    }
    EXPECT_EQ(Str(NftId().PhantasmaId()), "0");
}

class TarvelTokenDataCache : public test::TarvelCacheTest {};

TEST_F(TarvelTokenDataCache, LoadsBothFoldersWithTheRamFilesChangeTimes) {
    WriteCacheFile("nftdb", "42", "ROM42");
    // Ten bytes with a NUL after the fifth. The loaded text ends there, so "tail" is dropped.
    WriteCacheFile("nftdb", "43", std::string("ROM43\0tail", 10));
    WriteCacheFile("nftdb", ".hidden", "x");
    WriteCacheFile("nftramdb", "42", "RAM42");
    WriteCacheFile("nftramdb", ".7", "x");
    struct stat status {};
    // Read after the file is written, since the entry's time is expected to equal the file's
    // change time.
    ASSERT_EQ(stat((Root() / "nftramdb" / "42").c_str(), &status), 0);

    TokenDataCache2 cache;
    cache.Load();
    // The root ends with a separator, which joining with an empty name adds here.
    EXPECT_EQ(Str(cache.Root()), (Root() / "").string());
    EXPECT_EQ(cache.RomCount(), 2u);
    rde::vector<NftRom> roms;
    roms.push_back(NftRom{IdOf(42), rde::string()});
    roms.push_back(NftRom{IdOf(43), rde::string()});
    roms.push_back(NftRom{IdOf(44), rde::string()});
    // Returns how many texts are still missing. 42 and 43 are filled in and 44 is not, so 1.
    EXPECT_EQ(cache.FindCachedRoms(roms), 1u);
    EXPECT_EQ(Str(roms[0].rom), "ROM42");
    EXPECT_EQ(Str(roms[1].rom), "ROM43");
    TokenDataCache2::RamEntry entry;
    ASSERT_TRUE(cache.FindRamEntry("42", entry));
    EXPECT_EQ(entry.time, s64(status.st_ctime));
    EXPECT_EQ(Str(cache.GetRam("42")), "RAM42");
    // Names that begin with a dot are skipped in the RAM folder as in the other one.
    EXPECT_FALSE(cache.FindRamEntry(".7", entry));
}

TEST_F(TarvelTokenDataCache, WithoutAnApplicationDataFolderTheFoldersAreInTheCurrentOne) {
    const char* home = std::getenv("HOME");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
    const std::string savedHome = home ? home : "";
    char savedFolder[4096];
    ASSERT_TRUE(os::GetCurrentFolder(savedFolder, sizeof savedFolder));
    s32 error = 0;
    // With both variables unset the root is empty and the cache folders are made relative to the
    // current folder, so the test moves into its temporary one first.
    ASSERT_TRUE(os::SetCurrentFolder(m_data.c_str(), &error));
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    TokenDataCache2 cache;
    cache.Load();
    // HOME and the current folder are put back before the checks, so that a failing check can't
    // leave them changed.
    if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
    os::SetCurrentFolder(savedFolder, &error);
    EXPECT_EQ(Str(cache.Root()), "");
    EXPECT_TRUE(std::filesystem::is_directory(m_data / "nftdb"));
    EXPECT_TRUE(std::filesystem::is_directory(m_data / "nftramdb"));
}

TEST_F(TarvelTokenDataCache, MissingRomsGoToTheWebApiInSignedBatchesOfAHundred) {
    Server web;
    web.SetDefaultReply(Server::Reply(200, "{}"));
    // The base ends in a slash here, and the request's target must still have only one before
    // "nft_data".
    GetTarvelSettings().SetWebApiBase(web.Url("/api/").c_str());
    GetTarvelSettings().SetHmacKey("batch-key");
    TokenDataCache2 cache;
    cache.Load();
    rde::vector<NftRom> roms;
    for (u32 i = 0; i < 251; ++i) roms.push_back(NftRom{IdOf(1000 + i), rde::string()});
    // One known text, which is not asked for.
    roms[7].rom = "KNOWN";
    // Counts the ids asked for, not the texts received: the server answers each batch with an
    // empty object.
    EXPECT_EQ(cache.RequestNftData(roms), 250u);
    const std::vector<Server::Request> requests = web.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // 251 entries less the known one leave 250, sent as two full batches and a rest of 50.
    const size_t expected[] = {100, 100, 50};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Server::Request& r = requests[i];
        EXPECT_EQ(r.target, "/api/nft_data");
        rapidjson::Document body;
        body.Parse<rapidjson::kParseIterativeFlag>(r.body.data(), r.body.size());
        ASSERT_TRUE(body.IsObject() && body["ids"].IsArray());
        EXPECT_EQ(body["ids"].Size(), expected[i]);
        // The body is compact JSON without any blanks.
        EXPECT_EQ(r.body.find(' '), std::string::npos);
        u8 digest[kHmacSha512Bytes];
        // The signature covers the body exactly as it was sent, so any change to the text after
        // signing would break it. The header carries the digest as lower-case hex.
        HmacSha512(digest, "batch-key", 9, r.body.data(), u32(r.body.size()));
        EXPECT_EQ(r.Header("HMAC"), Str(ToLowerText(EncodeBase16(digest, 64))));
    }
    // The first batch opens with the first missing id, in Base64.
    EXPECT_EQ(requests[0].body.substr(0, 9 + 44), "{\"ids\":[\"" + Str(IdOf(1000).Base64()));

    // With every text present nothing is missing, so no request is made at all.
    for (NftRom& item : roms) item.rom = "SET";
    EXPECT_EQ(cache.RequestNftData(roms), 0u);
    EXPECT_EQ(web.RequestCount(), 3u);
}

TEST_F(TarvelTokenDataCache, ABatchReplyStoresItsStringMembersInMemoryOnly) {
    Server web;
    const std::string a = Str(IdOf(5).Base64());
    const std::string b = Str(IdOf(6).Base64());
    const std::string c = Str(IdOf(7).Base64());
    const std::string tooLong = Str(EncodeBytesToBase64(std::string(33, 'x').data(), 33));
    // Five members, of which two are stored. The number, the object and the key of 33 bytes are
    // passed over without failing the batch, while the key that is not Base64 ends up at id 0.
    web.QueueReply(Server::Reply(200, "{\"" + a + "\":\"ROM5\",\"" + b + "\":5,\"" + c + "\":{\"rom\":\"x\"},\"" +
                                          tooLong + "\":\"LONG\",\"not base64!\":\"ZERO\"}"));
    // The body would be valid, but the status 500 refuses it. An array and a text that is no JSON
    // give -1 as well.
    web.QueueReply(Server::Reply(500, "{\"" + b + "\":\"ROM6\"}"));
    web.QueueReply(Server::Reply(200, "[\"" + b + "\"]"));
    web.QueueReply(Server::Reply(200, "not json"));
    GetTarvelSettings().SetWebApiBase(web.Url("/api").c_str());
    TokenDataCache2 cache;
    cache.Load();
    EXPECT_EQ(cache.PostNftDataBatch("{}", 2), 2);
    EXPECT_EQ(cache.PostNftDataBatch("{}", 2), -1);
    EXPECT_EQ(cache.PostNftDataBatch("{}", 2), -1);
    EXPECT_EQ(cache.PostNftDataBatch("{}", 2), -1);
    rde::vector<NftRom> roms;
    for (u32 i : {5u, 6u, 7u, 0u}) roms.push_back(NftRom{IdOf(i), rde::string()});
    // Ids 6 and 7 are still missing, so the text for 6 in the refused replies was not taken.
    EXPECT_EQ(cache.FindCachedRoms(roms), 2u);
    EXPECT_EQ(Str(roms[0].rom), "ROM5");
    EXPECT_EQ(Str(roms[3].rom), "ZERO");
    // Batch texts stay in memory. A saved one would be in a file named by the decimal id, "5".
    EXPECT_FALSE(std::filesystem::exists(Root() / "nftdb" / "5"));
}

TEST_F(TarvelTokenDataCache, AMissAsksTheChainOnceAndKeepsTheTexts) {
    Server node;
    // One good answer is queued and every later request gets a 404, so a second request for the
    // same token would show up as a failure.
    node.QueueReply(Server::Reply(200, R"({"result":{"rom":"R99","ram":"M99"}})"));
    node.SetDefaultReply(Server::Reply(404, ""));
    WriteCacheFile("nftdb", "41", "CACHED");
    TokenDataCache2 cache;
    cache.Load();
    rde::vector<rde::string> nodes;
    nodes.push_back(rde::string(node.Url("").c_str()));
    RpcNodeClient client(nodes);

    rde::string rom;
    s32 code = 0;
    ASSERT_TRUE(cache.GetRom(client, "41", rom, &code));
    // Answered from the loaded file, without a request to the node.
    EXPECT_EQ(Str(rom), "CACHED");
    EXPECT_EQ(node.RequestCount(), 0u);

    ASSERT_TRUE(cache.GetRom(client, "99", rom, &code));
    EXPECT_EQ(Str(rom), "R99");
    ASSERT_EQ(node.RequestCount(), 1u);
    EXPECT_NE(node.Requests()[0].body.find(R"("method":"getTokenData","id":"1","params":["QOVA","99"])"),
              std::string::npos);
    // One reply fills both caches, and each text is also written to its own folder at once.
    EXPECT_EQ(ReadCacheFile("nftdb", "99"), "R99");
    EXPECT_EQ(ReadCacheFile("nftramdb", "99"), "M99");
    EXPECT_EQ(Str(cache.GetRam("99")), "M99");
    // The second call for "99" finds the text in memory, so the node still counts one request.
    ASSERT_TRUE(cache.GetRom(client, "99", rom, &code));
    EXPECT_EQ(node.RequestCount(), 1u);
    EXPECT_EQ(ReadCacheFile("nftdb", "41"), "CACHED");
    EXPECT_EQ(code, 0);

    // The node's failure reaches the caller, and nothing is kept.
    EXPECT_FALSE(cache.GetRom(client, "100", rom, &code));
    EXPECT_EQ(code, -2);
    EXPECT_FALSE(std::filesystem::exists(Root() / "nftdb" / "100"));
    // Only 41 and 99 are held: a failed request leaves no empty entry behind.
    EXPECT_EQ(cache.RomCount(), 2u);
}

// The clock hook is a plain function pointer and can't carry state, so the time it returns is a
// global.
s64 g_cacheTestNowMs = 0;
s64 CacheTestClock() { return g_cacheTestNowMs; }

TEST_F(TarvelTokenDataCache, RamTextsAreStampedWhenAskedForOrSet) {
    g_cacheTestNowMs = 1700000000123;
    // The hook applies to the whole process, so the earlier one is kept and put back at the end.
    const os::UnixTimeClock previous = os::SetUnixTimeClock(&CacheTestClock);
    TokenDataCache2 cache;
    cache.Load();
    // Asking for an unknown text returns an empty one and also creates an entry stamped with the
    // current second, 1700000000. No file is written for it.
    EXPECT_EQ(Str(cache.GetRam("8")), "");
    TokenDataCache2::RamEntry entry;
    ASSERT_TRUE(cache.FindRamEntry("8", entry));
    EXPECT_EQ(entry.time, 1700000000);
    EXPECT_FALSE(std::filesystem::exists(Root() / "nftramdb" / "8"));

    g_cacheTestNowMs += 5000;
    cache.SetRam("8", rde::string("RAM8"));
    EXPECT_EQ(Str(cache.GetRam("8")), "RAM8");
    ASSERT_TRUE(cache.FindRamEntry("8", entry));
    // Setting the text stamps the entry anew: 5000 ms later is 1700000005, with the 123 ms cut
    // off.
    EXPECT_EQ(entry.time, 1700000005);
    EXPECT_EQ(ReadCacheFile("nftramdb", "8"), "") << "the file is written by its save";
    EXPECT_TRUE(cache.SaveRam("8"));
    EXPECT_EQ(ReadCacheFile("nftramdb", "8"), "RAM8");
    // Nothing was asked for or set under "9", so there is no entry to save.
    EXPECT_FALSE(cache.SaveRam("9"));
    os::SetUnixTimeClock(previous);
}

// What an interrupted replacing write leaves: its dot-named temporary, or
// one of the older form that named a file of the folder's kind ("7.HjyZXK").
TEST(TarvelCacheFiles, TemporaryNamesAreKnownAndNothingElse) {
    // A name is temporary when it begins with a dot, or when its last dot is followed by exactly
    // six letters or digits. "7.abcde" has five, "4711.json" has four and "7.abc-ef" has a hyphen,
    // so these remain ordinary files.
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".7.HjyZXK", true}, {"7.HjyZXK", true}, {"7.abcdef", true}, {".x", true},      {"", false},
        {"7", false},        {"4711.json", false}, {"7.abcde", false}, {"7.abc-ef", false}, {".abcdef", true},
    };
    for (const auto& c : cases) EXPECT_EQ(os::IsTemporaryName(c.name), c.temporary) << c.name;
}

TEST_F(TarvelTokenDataCache, CacheFilesRefuseNamesThatLeaveTheirFolder) {
    const rde::string root = ResolveCacheRoot();
    rde::string folder;
    // The folder is made first, so the refusals below are due to the names and not to a folder
    // that is absent.
    ASSERT_TRUE(MakeCacheFolder(root, kRomCacheFolder, folder));
    EXPECT_TRUE(SaveCacheFile(root, kRomCacheFolder, "12", rde::string("a")));
    EXPECT_EQ(ReadCacheFile("nftdb", "12"), "a");
    // An empty name, two that hold a separator, and the parent folder. A cache file's name must be
    // one plain component.
    for (const char* name : {"", "../12", "a/b", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SaveCacheFile(root, kRomCacheFolder, name, rde::string("b")));
    }
    // Digits alone are not enough either: a name of 5000 characters is refused.
    EXPECT_FALSE(SaveCacheFile(root, kRomCacheFolder, std::string(5000, '1').c_str(), rde::string("b")));
    EXPECT_FALSE(std::filesystem::exists(Root() / "12b"));
}

}  // namespace
}  // namespace tavik
