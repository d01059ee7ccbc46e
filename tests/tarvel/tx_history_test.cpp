// The transaction cache folder read at load, and the history's construction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cache_fixture.h"
#include "support/harness.h"
#include "tarvel-api/history/tx_history.h"
#include "tarvel_text.h"
#include "thread/test_pool.h"

namespace tavik {
namespace {

using test::Str;

class TarvelTxHistoryCache : public test::TarvelCacheTest {};

TEST_F(TarvelTxHistoryCache, WithoutItsFolderTheLoadMakesItEmpty) {
    TxHistoryCache cache;
    cache.Load();
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "txdb"));
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(TarvelTxHistoryCache, LoadsEveryFileButDotFilesUnderItsName) {
    WriteCacheFile("txdb", "tx-A1", "first");
    WriteCacheFile("txdb", "12", std::string("cut\0here", 8));
    WriteCacheFile("txdb", ".hidden", "x");
    WriteCacheFile("txdb", "..x", "x");
    TxHistoryCache cache;
    cache.Load();
    EXPECT_EQ(cache.Count(), 2u);
    rde::string text;
    ASSERT_TRUE(cache.Find("tx-A1", text));
    EXPECT_EQ(Str(text), "first");
    ASSERT_TRUE(cache.Find("12", text));
    EXPECT_EQ(Str(text), "cut");
    EXPECT_FALSE(cache.Find(".hidden", text));
    // A second load keeps the texts it holds.
    WriteCacheFile("txdb", "tx-A1", "changed");
    cache.Load();
    ASSERT_TRUE(cache.Find("tx-A1", text));
    EXPECT_EQ(Str(text), "first");
}

TEST(TarvelTxHistory, KeepsTheAddressAndTheHostListItWasGiven) {
    test::TestPool pool(1);
    rde::vector<rde::string> hosts;
    {
        test::ExpectAssertions expect;
        TxHistory empty(pool, hosts, "P2KEmpty");
        EXPECT_TRUE(expect.Saw("!hosts.empty()"));
        EXPECT_EQ(Str(empty.Account().address), "P2KEmpty");
    }
    hosts.push_back(rde::string("http://127.0.0.1:1"));
    TxHistory history(pool, hosts, "P2KOne");
    // The list itself, so later changes to it are seen.
    hosts.push_back(rde::string("http://127.0.0.1:2"));
    EXPECT_EQ(&history.Hosts(), &hosts);
    EXPECT_EQ(Str(history.Account().address), "P2KOne");
    EXPECT_TRUE(history.Account().balances.empty());
}

}  // namespace
}  // namespace tavik
