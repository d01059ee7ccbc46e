// The item metadata cache: which files it takes at load, and the web store
// requests to a loopback server for what it lacks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cache_fixture.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "tarvel-api/cache/item_metadata_cache.h"
#include "tarvel_text.h"

namespace tavik {
namespace {

using Server = test::HttpTestServer;

using test::Str;

class TarvelItemMetadataCache : public test::TarvelCacheTest {
protected:
    TarvelItemMetadataCache() {
        store.SetDefaultReply(Server::Reply(200, R"({"id":"fresh"})"));
        GetTarvelSettings().SetWebStoreHost(("127.0.0.1:" + std::to_string(store.Port())).c_str());
    }
    void WriteMetadata(const std::string& name, const std::string& text) const {
        WriteCacheFile("itemdb/Zindra", name, text);
    }
    // Modified an hour before the cut-off.
    void MakeStale(const std::string& name) const {
        const auto stale = std::chrono::file_clock::from_sys(
            std::chrono::system_clock::time_point(std::chrono::seconds(kItemMetadataCutOff - 3600)));
        std::filesystem::last_write_time(Root() / "itemdb" / "Zindra" / name, stale);
    }

    Server store;
};

TEST_F(TarvelItemMetadataCache, LoadTakesNamedFreshFilesWithText) {
    WriteMetadata("4711", R"({"id":"old"})");
    MakeStale("4711");
    WriteMetadata("4712.json", R"({"id":"4712"})");
    WriteMetadata("0", "zero");
    WriteMetadata("abc", "letters");
    WriteMetadata(".x", "hidden");
    // What an interrupted write of item 7 left, older form and current.
    WriteMetadata("7.abcdef", "{\"id\":");
    WriteMetadata(".7.abcdef", "{\"id\":");
    WriteMetadata("4713", "");
    WriteMetadata("4714", std::string("\0text", 5));
    test::LogCapture log;
    ItemMetadataCache cache;
    cache.Load();
    EXPECT_EQ(Str(cache.Folder()), (Root() / "itemdb" / "Zindra" / "").string());
    EXPECT_EQ(cache.Count(), 1u);
    const std::string ignored = "Ignoring " + (Root() / "itemdb" / "Zindra" / "4711").string() + " (Modified " +
                                std::to_string(kItemMetadataCutOff - 3600) + " < 1587362400)";
    EXPECT_EQ(log.Count(ignored), 1);
    EXPECT_EQ(log.Count("Ignoring"), 1);

    // A cached id: no request, and the caller's code left as it was.
    rde::string text;
    s32 code = 77;
    ASSERT_TRUE(cache.GetMetadata(4712, text, &code));
    EXPECT_EQ(Str(text), R"({"id":"4712"})");
    EXPECT_EQ(code, 77);
    EXPECT_EQ(store.RequestCount(), 0u);

    // The stale file's item is asked for again, and the reply replaces it.
    ASSERT_TRUE(cache.GetMetadata(4711, text, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Str(text), R"({"id":"fresh"})");
    ASSERT_EQ(store.RequestCount(), 1u);
    EXPECT_EQ(store.Requests()[0].method, "GET");
    EXPECT_EQ(store.Requests()[0].target, "/api/store/part_info?id=4711&depth=0");
    EXPECT_EQ(ReadCacheFile("itemdb/Zindra", "4711"), R"({"id":"fresh"})");
    EXPECT_TRUE(log.Has("Saved " + (Root() / "itemdb" / "Zindra" / "4711").string()));
    ASSERT_TRUE(cache.GetMetadata(4711, text, &code));
    EXPECT_EQ(store.RequestCount(), 1u);
}

TEST_F(TarvelItemMetadataCache, FailedRequestsKeepNothingAndAreMadeAgain) {
    ItemMetadataCache cache;
    cache.Load();
    struct FailureCase {
        const char* name;
        Server::Reply reply;
        s32 code;
    };
    const FailureCase cases[] = {
        {"not found", Server::Reply(404, "<html>not found</html>"), 0},
        {"server error", Server::Reply(500, R"({"error":"x"})"), 0},
        {"empty", Server::Reply(200, ""), 0},
        {"starts with a NUL", Server::Reply(200, std::string("\0{}", 3)), 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        store.QueueReply(c.reply);
        rde::string text;
        s32 code = 77;
        EXPECT_FALSE(cache.GetMetadata(9, text, &code));
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Root() / "itemdb" / "Zindra" / "9"));
    rde::string text;
    s32 code = 77;
    ASSERT_TRUE(cache.GetMetadata(9, text, &code));
    EXPECT_EQ(Str(text), R"({"id":"fresh"})");
    EXPECT_EQ(store.RequestCount(), 5u);
}

TEST_F(TarvelItemMetadataCache, AStalledStoreEndsWithTheTimeOutCode) {
    ItemMetadataCache cache;
    cache.Load();
    cache.SetRequestTimeoutMs(300);
    store.QueueReply(Server::Reply(200, "late").WithDelay(3000));
    rde::string text;
    s32 code = 0;
    EXPECT_FALSE(cache.GetMetadata(-5, text, &code));
    EXPECT_EQ(code, 28);  // libcurl's time-out
    ASSERT_TRUE(cache.GetMetadata(-5, text, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadCacheFile("itemdb/Zindra", "-5"), R"({"id":"fresh"})");
}

}  // namespace
}  // namespace tavik
