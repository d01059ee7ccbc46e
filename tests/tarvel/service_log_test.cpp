// What the library's log lines take of outside text, and the service log's
// spells: one line when an endpoint starts failing, one when it answers
// again, nothing for the failures between or for a cancelled transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "tarvel-api/web/log_text.h"
#include "tarvel-api/web/service_log.h"

namespace tavik {
namespace {

TEST(TarvelLogText, OutsideTextIsCutToAShortPrintablePrefix) {
    struct TextCase {
        const char* name;
        std::string text;
        // The value ~0 sets no limit of its own, so the text runs to its NUL. A smaller length
        // ends it earlier, as "boardname" with 5 gives "board".
        u64 length;
        std::string logged;
    };
    // Built from the constant so that the cases at and just past the limit stay on the edge if it
    // changes.
    const std::string longest(kLogTextBytes, 'a');
    const TextCase cases[] = {
        {"short", "board", ~0ull, "board"},
        {"at the limit", longest, ~0ull, longest},
        {"past it", longest + "b", ~0ull, longest + "..."},
        {"a million digits", std::string(1000000, '7'), ~0ull, std::string(kLogTextBytes, '7') + "..."},
        {"control bytes", "a\nb\x1b[2Jc\x7f", ~0ull, "a?b?[2Jc?"},
        {"a length of its own", "boardname", 5, "board"},
        {"a long one by its length", std::string(60, 'b') + "c", 60, std::string(kLogTextBytes, 'b') + "..."},
        {"a length past its end", "board", 100, "board"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(LogText(c.text.c_str(), c.length).c_str(), c.logged) << c.name;
    // A null text gives an empty one, so a caller may log a field that was not set.
    EXPECT_STREQ(LogText(nullptr).c_str(), "");
}

// (endpoint, libcurl code, status) in turn, and the lines they leave.
struct Outcome {
    const char* endpoint;
    // A nonzero code means that the transfer itself failed, and the status is then 0. With code 0
    // the status decides.
    s32 curl;
    s32 status;
};

TEST(TarvelServiceLog, EachSpellOfFailuresLogsOnceAndItsEndOnce) {
    struct SpellCase {
        const char* name;
        std::vector<Outcome> outcomes;
        std::vector<std::string> lines;
    };
    // Statuses 200, 302 and 399 count as answers, 500 and 503 as failures. In the second case two
    // failures open one spell, the first 200 closes it with a count of 2, and the next 200 finds
    // nothing to close. Code 42 is libcurl's abort by callback; it opens no spell, so the 200
    // after it is silent.
    const SpellCase cases[] = {
        {"a minute of refusals",
         {{"find", 0, 500}, {"find", 0, 500}, {"find", 0, 503}, {"find", 28, 0}},
         {"Service find failed: HTTP status 500"}},
        {"answered again",
         {{"find", 0, 500}, {"find", 0, 500}, {"find", 0, 200}, {"find", 0, 200}},
         {"Service find failed: HTTP status 500", "Service find answers again; failed requests in the spell: 2"}},
        {"a stall, then a TLS refusal in a later spell",
         {{"login", 28, 0}, {"login", 0, 302}, {"login", 35, 0}},
         {"Service login failed: libcurl code 28 (Timeout was reached)", "Service login answers again; failed requests in the spell: 1",
          "Service login failed: libcurl code 35"}},
        {"endpoints apart", {{"a", 0, 500}, {"b", 0, 500}, {"a", 0, 500}},
         {"Service a failed", "Service b failed"}},
        {"a cancelled transfer tells nothing", {{"find", 42, 0}, {"find", 0, 200}}, {}},
        {"answers alone say nothing", {{"find", 0, 200}, {"find", 0, 399}}, {}},
    };
    for (const SpellCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Spells are kept per endpoint and several cases use "find". A shared log would carry an
        // open spell into the next case and swallow its first line.
        ServiceLog spells;
        test::LogCapture log;
        for (const Outcome& o : c.outcomes) spells.Note(o.endpoint, o.curl, o.status);
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.find("Service ") != std::string::npos) lines.push_back(line);
        // Fatal on a mismatch, because the loop below indexes the expected lines by the number of
        // logged ones.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
    }
}

TEST(TarvelServiceLog, AnEndpointFromOutsideIsKeptAndLoggedByItsPrefix) {
    ServiceLog spells;
    test::LogCapture log;
    const std::string node = "http://node.example/" + std::string(10000, 'x');
    for (int i = 0; i < 3; ++i) spells.Note(node.c_str(), 7, 0);
    // The count is found again by the full address, so looking up must cut the text the same way
    // as noting it.
    EXPECT_EQ(spells.Failures(node.c_str()), 3u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(log.Count("Service http://node.example/"), 1);
    for (const std::string& line : lines) EXPECT_LT(line.size(), 300u);
}

TEST(TarvelServiceLog, TheEndpointOfAnAddressIsItsLastPathPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example/api/find_leaderboard", "find_leaderboard"},
        {"http://127.0.0.1:4000/api/steam_auth?x=/y", "steam_auth"},
        {"steam_auth", "steam_auth"},
        {"http://host/", ""},
    };
    // The third pair's query is removed before the last slash is looked for; otherwise "?x=/y"
    // would give "y". An address without a slash is returned whole, and one ending in a slash
    // gives an empty name.
    for (const auto& [url, endpoint] : cases) EXPECT_EQ(std::string(EndpointOfUrl(url).c_str()), endpoint) << url;
}

}  // namespace
}  // namespace tavik
