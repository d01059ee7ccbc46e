// The entries reply of a board read into the records the game is handed in
// Poll: which elements are kept, which scores and tags, and what the
// callback sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "tarvel-api/account/leaderboard_reply.h"
#include "tarvel-api/api/tarvel_api_impl.h"
#include "tarvel/bare_api.h"
#include "thread/support.h"

namespace tavik {
namespace {

struct Row {
    std::string nickname, address, license;
    std::vector<s32> scores;
    s32 rank = 0;
    std::vector<std::pair<std::string, std::string>> tags;
    bool operator==(const Row&) const = default;
};

// What one callback saw, copied while it ran.
struct Delivery {
    int calls = 0;
    TarvelApiLeaderboard board = nullptr;
    const TarvelLeaderboardEntry* entries = nullptr;
    s32 count = -1;
    std::vector<Row> rows;
    bool nullScoresWhenEmpty = true;
    bool nullTagsWhenEmpty = true;
};

void Record(TarvelApiLeaderboard board, const TarvelLeaderboardEntry* entries, s32 count, void* user) {
    Delivery& d = *static_cast<Delivery*>(user);
    ++d.calls;
    d.board = board;
    d.entries = entries;
    d.count = count;
    d.rows.clear();
    for (s32 i = 0; i < count && entries; ++i) {
        const TarvelLeaderboardEntry& e = entries[i];
        Row row{e.nickname, e.address, e.extra, {}, e.rank, {}};
        for (s32 k = 0; k < e.scoreCount; ++k) row.scores.push_back(e.scores[k]);
        for (s32 k = 0; k < e.tagCount; ++k) row.tags.emplace_back(e.tags[k].first, e.tags[k].second);
        if (e.scoreCount == 0 && e.scores) d.nullScoresWhenEmpty = false;
        if (e.tagCount == 0 && e.tags) d.nullTagsWhenEmpty = false;
        d.rows.push_back(row);
    }
}

class TarvelLeaderboardReply : public ::testing::Test {
protected:
    Delivery Parse(const std::string& text) {
        Delivery d;
        ParseLeaderboardReply(m_api, m_board, text.data(), text.size(), &Record, &d);
        EXPECT_EQ(d.calls, 0);  // only in Poll
        EXPECT_EQ(m_api.Poll(), 1);
        EXPECT_EQ(d.calls, 1);
        EXPECT_EQ(d.board, m_board);
        return d;
    }

    test::BareTarvelApi m_api;
    TarvelApiLeaderboard m_board = m_api.FindLeaderboard("board");
};

std::string Element(const std::string& members) {
    return R"({"nickname":"n","address":"a","license":"l","rank":1,)" + members + "}";
}

TEST_F(TarvelLeaderboardReply, RepliesThatAreNoArrayReachTheCallbackAsNull) {
    for (const char* text : {"{}", "not json", "", "[1,", "\"[]\""}) {
        SCOPED_TRACE(text);
        test::LogCapture log;
        const Delivery d = Parse(text);
        EXPECT_EQ(d.entries, nullptr);
        EXPECT_EQ(d.count, 0);
    }
    const Delivery empty = Parse("[]");
    EXPECT_EQ(empty.entries, kNoLeaderboardEntries);
    EXPECT_EQ(empty.count, 0);
}

TEST_F(TarvelLeaderboardReply, ElementsAreKeptWithTheirIntegerScoresAndStringTagPairs) {
    struct ReplyCase {
        const char* name;
        std::string reply;
        std::vector<Row> rows;
    };
    const Row plain{"n", "a", "l", {10, 20}, 1, {}};
    const ReplyCase cases[] = {
        {"every member",
         R"([{"nickname":"Nick","address":"P1","license":"L","scores":[7,-8],"rank":3,)"
         R"("tags":["car","red"]}])",
         {{"Nick", "P1", "L", {7, -8}, 3, {{"car", "red"}}}}},
        {"bad elements skipped",
         "[" + Element(R"("scores":[10,20])") + R"(,{"nickname":"n","address":"a","scores":[],"rank":1},)" +
             R"({"nickname":"n","address":"a","license":"l","scores":[],"rank":2.5},)" +
             R"({"nickname":"n","address":"a","license":"l","scores":{},"rank":1},)" +
             R"({"nickname":5,"address":"a","license":"l","scores":[],"rank":1},)" +
             R"({"nickname":"n","address":"a","license":"l","scores":[],"rank":4294967296},)" + R"(3,"x",null,)" +
             Element(R"("scores":[10,20])") + "]",
         {plain, plain}},
        {"scores other than 32-bit integers skipped",
         "[" + Element(R"("scores":[10,"x",20,2.5,4294967296,-2147483649,null])") + "]",
         {plain}},
        {"no scores", "[" + Element(R"("scores":[])") + "]", {{"n", "a", "l", {}, 1, {}}}},
        {"an odd tag left over",
         "[" + Element(R"("scores":[],"tags":["a","1","b"])") + "]",
         {{"n", "a", "l", {}, 1, {{"a", "1"}}}}},
        {"a pair with a number",
         "[" + Element(R"("scores":[],"tags":["a",5,"b","2"])") + "]",
         {{"n", "a", "l", {}, 1, {{"b", "2"}}}}},
        {"tags as an object", "[" + Element(R"("scores":[],"tags":{"a":"1"})") + "]", {{"n", "a", "l", {}, 1, {}}}},
        {"no string pair", "[" + Element(R"("scores":[],"tags":[1,2,"x"])") + "]", {{"n", "a", "l", {}, 1, {}}}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Delivery d = Parse(c.reply);
        ASSERT_NE(d.entries, nullptr);
        EXPECT_EQ(d.count, s32(c.rows.size()));
        EXPECT_TRUE(d.rows == c.rows);
        EXPECT_TRUE(d.nullScoresWhenEmpty);
        EXPECT_TRUE(d.nullTagsWhenEmpty);
    }
}

TEST_F(TarvelLeaderboardReply, TagTextsAreInternedOncePerReply) {
    const std::string reply = "[" + Element(R"("scores":[],"tags":["k","v","v","k"])") + "," +
                              Element(R"("scores":[],"tags":["k","v"])") + "]";
    ParseLeaderboardReply(m_api, m_board, reply.data(), reply.size(), nullptr, nullptr);
    auto& board = *static_cast<TarvelApiImpl::Leaderboard*>(m_board);
    FutexLock lock(board.lock);
    const auto& entries = board.contents->entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(board.contents->tagTexts.size(), 2u);
    EXPECT_EQ(entries[0].tags[0].first, entries[0].tags[1].second);
    EXPECT_EQ(entries[0].tags[0].first, entries[1].tags[0].first);
    EXPECT_EQ(entries[0].tags[1].first, entries[1].tags[0].second);
}

// The callback of a good reply reads the board when Poll runs it: a later
// reply parsed meanwhile is what it sees. A failed one stays failed.
TEST_F(TarvelLeaderboardReply, TheCallbackSeesTheLatestReplyParsedBeforePoll) {
    Delivery first;
    Delivery failed;
    Delivery second;
    const std::string one = "[" + Element(R"("scores":[1])") + "]";
    const std::string two = "[" + Element(R"("scores":[2])") + "," + Element(R"("scores":[3])") + "]";
    ParseLeaderboardReply(m_api, m_board, one.data(), one.size(), &Record, &first);
    {
        test::LogCapture log;
        ParseLeaderboardReply(m_api, m_board, "{}", 2, &Record, &failed);
    }
    ParseLeaderboardReply(m_api, m_board, two.data(), two.size(), &Record, &second);
    EXPECT_EQ(m_api.Poll(), 3);
    EXPECT_EQ(first.count, 2);
    EXPECT_TRUE(first.rows == second.rows);
    ASSERT_EQ(second.rows.size(), 2u);
    EXPECT_EQ(second.rows[1].scores, std::vector<s32>{3});
    EXPECT_EQ(failed.entries, nullptr);
    EXPECT_EQ(failed.count, 0);
}

// The game's callback runs with no lock held: it may take the board's lock
// (as a call back into the library does), and a reply parsed meanwhile
// leaves the entries it reads in place.
TEST_F(TarvelLeaderboardReply, TheCallbackMayCallBackIntoTheBoard) {
    test::Watchdog watchdog;
    struct Reentry {
        TarvelApiImpl* api;
        s32 count = -1;
        s32 firstScore = 0;
    } reentry{&m_api};
    const std::string one = "[" + Element(R"("scores":[5])") + "]";
    ParseLeaderboardReply(
        m_api, m_board, one.data(), one.size(),
        [](TarvelApiLeaderboard board, const TarvelLeaderboardEntry* entries, s32 count, void* user) {
            auto& r = *static_cast<Reentry*>(user);
            { FutexLock lock(static_cast<TarvelApiImpl::Leaderboard*>(board)->lock); }
            const std::string two = "[]";
            ParseLeaderboardReply(*r.api, board, two.data(), two.size(), nullptr, nullptr);
            r.count = count;
            r.firstScore = count > 0 && entries[0].scoreCount > 0 ? entries[0].scores[0] : 0;
        },
        &reentry);
    EXPECT_EQ(m_api.Poll(), 1);
    EXPECT_EQ(reentry.count, 1);
    EXPECT_EQ(reentry.firstScore, 5);
}

}  // namespace
}  // namespace tavik
