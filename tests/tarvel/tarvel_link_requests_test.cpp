// Link mode's UI pipe requests against a fake platform client: the texts
// written, the replies read (and refused), the throttles by clock seconds,
// and the message ids Poll matches.
#include "tarvel-api/chain/address.h"
#include "tarvel/link_fake_client.h"
#include "thread/support.h"

// The library's table of exported functions, declared here by hand. The tests pass null for the
// version because they need only the table.
extern "C" const tavik::TarvelApiFunctions* TarvelApi_LoadFunctions(tavik::u32* version);

namespace tavik::test {
namespace {

// A whole clock second, so an added 900 ms stays in the same second and 1000 ms starts the next
// one. The throttle tests depend on this.
constexpr s64 kStartMs = 1'700'000'000'000;

// The text form of a fixed public key whose bytes are 1 to 32, so every call gives the same
// address.
std::string UserAddress() {
    u8 key[32];
    for (u32 i = 0; i < 32; ++i) key[i] = u8(i + 1);
    return Address::FromPublicKey(key, 32).Text().c_str();
}

// A complete reply with traps in it. The update time is 2^32 + 5, item "i1" stands before "i0",
// one counter has blanks and a trailing letter, the other is too large for 64 bits, and "more" and
// "extra" are members that the reader has to pass over.
std::string InventoryJson() {
    return "{\"update_time\":4294967301,\"address\":\"" + UserAddress() +
           "\",\"name\":\"Ayla\",\"balances\":{\"soul\":\"1\",\"kcal\":\"2\",\"mervane\":\"3\",\"qova\":{"
           "\"i1\":{\"rom\":\"r1\",\"counter\":\"  -12x\",\"item_id\":5,\"seed\":6,\"season\":7,\"type\":5},"
           "\"i0\":{\"rom\":\"r0\",\"counter\":\"99999999999999999999\",\"item_id\":8,\"seed\":9,\"season\":1,"
           "\"type\":2,\"more\":[]}}},\"extra\":{}}";
}

// Changes the first match only. A text that is not found is recorded as a failure, so a case can't
// quietly run with the unchanged reply.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class TarvelLinkRequests : public LinkFixture {
protected:
    // The base fixture is set up first, then the clock is pinned. From there a test moves time
    // only by calling SetClock.
    void SetUp() override {
        LinkFixture::SetUp();
        SetClock(kStartMs);
    }
    // The UI pipe's messages read so far that begin with the request's text.
    int Sent(const std::string& prefix) { return uiServer->Count(prefix); }
    // Msg ends the text with the NUL that Poll requires. Tests of unterminated messages push to
    // the server directly.
    bool Reply(const std::string& json) { return uiServer->Push(Msg(json)); }
    // Polls until the object took every waiting message.
    void PollAll(TarvelApiLink& api) {
        // The number of rounds is fixed, so this also returns when no message has any effect. The
        // pauses give the pipe time to deliver.
        for (int i = 0; i < 20; ++i) {
            api.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(TarvelLinkRequests, LoggedInAsksOncePerSecondUntilAStatusArrives) {
    Watchdog watchdog;
    TarvelApiLink& api = Started();
    EXPECT_EQ(api.IsLoggedIn(), 0);
    // Still the same clock second as the first call, so no second request may be written.
    SetClock(kStartMs + 900);
    EXPECT_EQ(api.IsLoggedIn(), 0);
    const std::string first = Msg("{\"rpc\":\"account.hasSession\",\"msg_id\":1}");
    ASSERT_TRUE(WaitFor([&] { return Sent(first) == 1; }));
    // Not an int32: nothing changes, and the next second asks again.
    ASSERT_TRUE(Reply("{\"msg_id\":1,\"status\":true}"));
    PollAll(api);
    // The refused reply still uses up its id. Nothing is pending, yet no status was stored.
    EXPECT_EQ(api.PendingReplies(), 0u);
    EXPECT_EQ(api.IsLoggedIn(), 0);
    // The next clock second begins, so this call asks again, now under message id 2.
    SetClock(kStartMs + 1000);
    EXPECT_EQ(api.IsLoggedIn(), 0);
    ASSERT_TRUE(WaitFor([&] { return Sent(Msg("{\"rpc\":\"account.hasSession\",\"msg_id\":2}")) == 1; }));
    ASSERT_TRUE(Reply("{\"msg_id\":2,\"status\":1}"));
    PollAll(api);
    EXPECT_EQ(api.IsLoggedIn(), 1);
    // Five seconds on, the stored status answers and the throttle no longer matters.
    SetClock(kStartMs + 5000);
    EXPECT_EQ(api.IsLoggedIn(), 1);
    // A message that must not be sent can't be waited for, so a stray one gets 20 ms to arrive
    // before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Sent("{\"rpc\":\"account.hasSession\""), 2);
}

TEST_F(TarvelLinkRequests, PollDropsMessagesWithoutAKnownId) {
    Watchdog watchdog;
    TarvelApiLink& api = Started();
    api.IsLoggedIn();
    ASSERT_EQ(api.PendingReplies(), 1u);
    const std::string status = "{\"msg_id\":1,\"status\":4}";
    // In order: an unknown id, an id given as text, a negative id, an array, JSON that is cut
    // short, a correct reply without its NUL, and an empty message. None may complete request 1.
    for (const std::string& message : {Msg("{\"msg_id\":7,\"status\":1}"), Msg("{\"msg_id\":\"1\",\"status\":1}"),
                                       Msg("{\"msg_id\":-1,\"status\":1}"), Msg("[1]"), Msg("{\"msg_id\":1,"),
                                       status /* no NUL */, std::string()})
        ASSERT_TRUE(uiServer->Push(message));
    PollAll(api);
    EXPECT_EQ(api.PendingReplies(), 1u);
    // The clock has not moved, so this call writes nothing and request 1 remains the one to
    // answer.
    EXPECT_EQ(api.IsLoggedIn(), 0);
    ASSERT_TRUE(Reply(status));
    PollAll(api);
    // The status comes back as the number received, 4, and is not reduced to 1.
    EXPECT_EQ(api.IsLoggedIn(), 4);
}

TEST_F(TarvelLinkRequests, TheInventoryIsReadWholeAndKeptUntilARefresh) {
    Watchdog watchdog;
    // Replaced changes only the first brace, which puts a null "error" at the head of the reply. A
    // null error does not count as a failure.
    UiReply("account.getInventory", Replaced(InventoryJson(), "{", "{\"error\":null,"));
    TarvelApiLink& api = Started();
    // A message waiting before the request does not answer it.
    ASSERT_TRUE(Reply("{\"update_time\":1}"));
    bool failed = false;
    ASSERT_TRUE(api.FetchInventory(false, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(uiServer->Received().back(), Msg("{\"rpc\":\"account.getInventory\",\"refresh\":false}"));
    const auto& inventory = api.GetInventory();
    // 4294967301 is 2^32 + 5, and the 32-bit field keeps the low part, 5.
    EXPECT_EQ(inventory.updateTime, 5u);
    EXPECT_EQ(std::string(inventory.address.Text().c_str()), UserAddress());
    EXPECT_EQ(inventory.personaName, rde::string("Ayla"));
    // Balances are stored in the order soul, kcal, mervane, so index 2 holds "3".
    EXPECT_EQ(inventory.balances[2], rde::string("3"));
    ASSERT_EQ(inventory.items.size(), 2);
    EXPECT_EQ(inventory.items[0].id, rde::string("i1"));  // member order
    // Leading blanks are skipped and reading stops at the "x".
    EXPECT_EQ(inventory.items[0].counter, -12);
    // Twenty nines exceed the 64-bit range, so the counter is clamped and the item is kept.
    EXPECT_EQ(inventory.items[1].counter, INT64_MAX);
    EXPECT_EQ(inventory.items[0].itemId, 5);
    EXPECT_EQ(inventory.items[0].season, 7);
    EXPECT_EQ(inventory.items[1].type, 2);

    // Without a refresh the second fetch is answered from the cache, so the request count stays at
    // 1.
    ASSERT_TRUE(api.FetchInventory(false, &failed));
    EXPECT_EQ(Sent("{\"rpc\":\"account.getInventory\""), 1);

    // A malformed address gives the null address and fails nothing.
    UiReply("account.getInventory", Replaced(InventoryJson(), UserAddress(), "P111"));
    // With a refresh the client is asked again although the cache is filled.
    ASSERT_TRUE(api.FetchInventory(true, &failed));
    EXPECT_EQ(uiServer->Received().back(), Msg("{\"rpc\":\"account.getInventory\",\"refresh\":true}"));
    EXPECT_TRUE(api.GetInventory().address.IsNull());
}

TEST_F(TarvelLinkRequests, AFaultyInventoryReplyFailsTheFetchAndKeepsTheCache) {
    Watchdog watchdog;
    struct Case {
        const char* from;
        const char* to;
    };
    // Each case makes one edit to the good reply. An error of false fails as well, since only null
    // passes. An update time of 2^64 - 1 is refused, while 2^32 + 5 was merely cut to 32 bits. The
    // edits that add "x" or "y" keep the JSON well formed, so the wrong type is what fails; the
    // doubled brace breaks the JSON itself.
    const Case cases[] = {
        {"\"season\":7", "\"season\":\"7\""},       {"{\"update", "{\"error\":false,\"update"},
        {"{\"update", "{\"error\":\"busy\",\"update"}, {"\"name\":\"Ayla\",", ""},
        {"4294967301", "\"5\""},                     {"4294967301", "18446744073709551615"},
        {"\"kcal\":\"2\"", "\"kcal\":2"},           {"\"type\":5", "\"type\":4294967295"},
        {"\"seed\":6,", ""},                         {"\"i1\":{", "\"i1\":[],\"x\":{"},
        {"\"qova\":{", "\"qova\":[],\"y\":{"},       {"\"balances\":{", "\"balances\":{{"},
        {"\"counter\":\"  -12x\"", "\"counter\":-12"},
    };
    UiReply("account.getInventory", InventoryJson());
    TarvelApiLink& api = Started();
    bool failed = false;
    // A good fetch fills the cache first, so the loop can show that failures leave it alone.
    ASSERT_TRUE(api.FetchInventory(true, &failed));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        UiReply("account.getInventory", Replaced(InventoryJson(), c.from, c.to));
        // Cleared for each case, so a true value must come from this fetch and not from the one
        // before.
        failed = false;
        EXPECT_FALSE(api.FetchInventory(true, &failed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(api.GetInventory().personaName, rde::string("Ayla"));
        EXPECT_EQ(api.GetInventory().items.size(), 2);
    }
}

TEST(TarvelLinkDecimal, ParsesLikeASigned64BitDecimalAndClamps) {
    // Blanks and one sign may come first, reading ends at the first character that is no digit,
    // and a text without digits gives 0. The last cases sit on both sides of the limits: INT64_MIN
    // itself is read exactly, and one below it is clamped to the same value.
    const std::pair<const char*, s64> cases[] = {
        {"42", 42},
        {" \t+42", 42},
        {"-7abc", -7},
        {"", 0},
        {"x1", 0},
        {"-", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", INT64_MIN},
        {"123456789012345678901234567890", INT64_MAX},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal64(text), value) << text;
}

TEST_F(TarvelLinkRequests, ItemRamReplacesTheCacheAndSkipsEntriesThatAreNoText) {
    Watchdog watchdog;
    UiReply("account.getInventoryRam", "{\"ram\":{\"a\":\"r1\",\"b\":5},\"meta\":{\"-7\":\"m7\",\"8\":\"m8\"}}");
    TarvelApiLink& api = Started();
    // Moved on by four seconds, so the fetch time checked below must come from the clock at the
    // fetch.
    SetClock(kStartMs + 4000);
    bool failed = false;
    ASSERT_TRUE(api.FetchInventoryMetadata(&failed));
    EXPECT_TRUE(failed);  // beside a true result: "b" was skipped
    // Compared over the array's full size, so bytes after a NUL would count too.
    EXPECT_EQ(uiServer->Received().back(), std::string(kInventoryRamRequest, sizeof kInventoryRamRequest));
    const auto& meta = api.GetInventoryMeta();
    EXPECT_EQ(meta.fetchTime, u32(kStartMs / 1000 + 4));
    ASSERT_EQ(meta.ram.size(), 1);
    EXPECT_EQ(meta.ram[0].ram, rde::string("r1"));
    ASSERT_EQ(meta.definitions.size(), 2);
    // Definition keys are texts in the JSON but are stored as numbers, and negative ones are
    // allowed.
    EXPECT_EQ(meta.definitions[0].id, -7);
    EXPECT_EQ(meta.definitions[1].metadata, rde::string("m8"));

    // A "ram" of the wrong type, a missing "meta" and an error that is not null each refuse the
    // whole reply. The one text stored earlier stays.
    for (const char* reply : {"{\"ram\":[],\"meta\":{}}", "{\"ram\":{}}", "{\"error\":1,\"ram\":{},\"meta\":{}}"}) {
        SCOPED_TRACE(reply);
        UiReply("account.getInventoryRam", reply);
        failed = false;
        EXPECT_FALSE(api.FetchInventoryMetadata(&failed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(api.GetInventoryMeta().ram.size(), 1);
    }
}

TEST_F(TarvelLinkRequests, StoringItemRamWritesEachIdOnceAndNeedsTheirCount) {
    Watchdog watchdog;
    // Id "a" comes twice. Its first value "x" is written and "z" is dropped, which leaves two
    // distinct ids.
    const TarvelApiTextPair items[] = {{"a", "x"}, {"b", "y"}, {"a", "z"}};
    const TarvelApiFunctions& exports = *TarvelApi_LoadFunctions(nullptr);
    TarvelApiLink& api = Started();
    // The client must confirm 2, the number of distinct ids, while the call returns 3, the number
    // of pairs passed in. Confirming 3 therefore fails, as do a count given as text and an error
    // of 0.
    for (const auto& [reply, result] :
         {std::pair{"{\"set\":2}", 3}, {"{\"set\":3}", -1}, {"{\"set\":\"2\"}", -1}, {"{\"set\":2,\"error\":0}", -1}}) {
        SCOPED_TRACE(reply);
        UiReply("account.setInventoryRam", reply);
        EXPECT_EQ(exports.SetItemRam(&api, items, 3, "key"), result);
        EXPECT_EQ(uiServer->Received().back(),
                  Msg("{\"rpc\":\"account.setInventoryRam\",\"items\":{\"a\":\"x\",\"b\":\"y\"}}"));
    }
}

TEST_F(TarvelLinkRequests, ABoardIsLookedUpAtMostEveryThreeSecondsUntilItsIdArrives) {
    Watchdog watchdog;
    TarvelApiLink& api = Started();
    const std::string lookup = "{\"rpc\":\"account.findLeaderboard\"";
    // Every frame for 7 s: lookups at 0, 3 and 6 s.
    TarvelApiLeaderboard board = nullptr;
    for (s64 ms = 0; ms <= 7000; ms += 250) {
        SetClock(kStartMs + ms);
        board = api.FindLeaderboard("laps");
        api.Poll();
    }
    ASSERT_TRUE(WaitFor([&] { return Sent(lookup) == 3; }));
    EXPECT_EQ(uiServer->Received()[0],
              Msg("{\"rpc\":\"account.findLeaderboard\",\"msg_id\":1,\"app_id\":\"korvo\",\"name\":\"laps\"}"));
    // Answers the third lookup. The first two were never answered and do not stand in its way.
    ASSERT_TRUE(Reply("{\"msg_id\":3,\"id\":\"b-laps\"}"));
    PollAll(api);
    // The handle points to the library's own board object, which lets the test read the id that
    // was stored.
    EXPECT_EQ(static_cast<TarvelApiImpl::Leaderboard*>(board)->id, rde::string("b-laps"));

    // A board the platform refuses is never asked for again.
    TarvelApiLeaderboard refused = api.FindLeaderboard("drift");
    ASSERT_TRUE(WaitFor([&] { return Sent(lookup) == 4; }));
    ASSERT_TRUE(Reply("{\"msg_id\":4,\"error\":\"no such board\"}"));
    PollAll(api);
    EXPECT_EQ(static_cast<TarvelApiImpl::Leaderboard*>(refused)->failures, 1u);
    // Steps of 3 s from 8 to 29 s, wide enough for the throttle to allow a lookup at each one.
    // Neither the known board nor the refused one may use it.
    for (s64 s = 8; s < 30; s += 3) {
        SetClock(kStartMs + s * 1000);
        EXPECT_EQ(api.FindLeaderboard("laps"), board);
        EXPECT_EQ(api.FindLeaderboard("drift"), refused);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Sent(lookup), 4);
}

TEST_F(TarvelLinkRequests, AnUploadNeedsTheBoardsIdAndWritesFlatTags) {
    Watchdog watchdog;
    TarvelApiLink& api = Started();
    TarvelApiLeaderboard board = api.FindLeaderboard("laps");  // msg_id 1
    const s32 scores[] = {7, 8};
    const TarvelApiTextPair tags[] = {{"car", "red"}};
    // A count of zero, a null board and null scores are refused with -1. They take no message id,
    // since the next accepted call gets 2.
    EXPECT_EQ(api.UploadLeaderboardData(board, scores, 0, tags, 1), -1);
    EXPECT_EQ(api.UploadLeaderboardData(nullptr, scores, 1, tags, 1), -1);
    EXPECT_EQ(api.UploadLeaderboardData(board, nullptr, 1, tags, 1), -1);
    // Before the id: 0, and the lookup waits for its throttle.
    EXPECT_EQ(api.UploadLeaderboardData(board, scores, 1, tags, 1), 0);  // msg_id 2
    ASSERT_TRUE(Reply("{\"msg_id\":1,\"id\":\"b1\"}"));
    PollAll(api);
    EXPECT_EQ(api.UploadLeaderboardData(board, scores, 1, tags, 1), 1);  // msg_id 3
    // Null tags are accepted with a count of 0 and are written as an empty array.
    EXPECT_EQ(api.UploadLeaderboardData(board, scores, 2, nullptr, 0), 1);
    const std::string upload = "{\"rpc\":\"account.uploadLeaderboardData\"";
    ASSERT_TRUE(WaitFor([&] { return Sent(upload) == 2; }));
    const std::vector<std::string> received = uiServer->Received();
    // Tags are one flat array in which each key is followed by its value.
    EXPECT_EQ(received[received.size() - 2],
              Msg(upload + ",\"msg_id\":3,\"id\":\"b1\",\"auth\":\"todo\",\"scores\":[7],\"tags\":[\"car\",\"red\"]}"));
    EXPECT_EQ(received.back(), Msg(upload + ",\"msg_id\":4,\"id\":\"b1\",\"auth\":\"todo\",\"scores\":[7,8],\"tags\":[]}"));
    EXPECT_EQ(Sent("{\"rpc\":\"account.findLeaderboard\""), 1);
    // Uploads 3 and 4 were never answered, and still nothing is pending: an upload does not wait
    // for a reply.
    EXPECT_EQ(api.PendingReplies(), 0u);
}

// What the callback saw. Calls are counted apart from the names, so a call without entries would
// show too.
struct Entries {
    int calls = 0;
    std::vector<std::string> nicknames;
};

// Copies each nickname, so the test does not rely on the entry array after the callback returns.
void RecordEntries(TarvelApiLeaderboard, const TarvelLeaderboardEntry* entries, s32 count, void* user) {
    Entries& seen = *static_cast<Entries*>(user);
    ++seen.calls;
    for (s32 i = 0; i < count && entries; ++i) seen.nicknames.push_back(entries[i].nickname);
}

TEST_F(TarvelLinkRequests, EntriesAreAskedForOnceTheIdIsKnownAndReachTheCallbackInPoll) {
    Watchdog watchdog;
    TarvelApiLink& api = Started();
    Entries seen;
    EXPECT_EQ(api.GetLeaderboardData(nullptr, 0, 10, &RecordEntries, &seen), -1);
    TarvelApiLeaderboard board = api.FindLeaderboard("laps");  // msg_id 1
    EXPECT_EQ(api.GetLeaderboardData(board, 0, 10, &RecordEntries, &seen), 0);  // msg_id 2, nothing written
    ASSERT_TRUE(Reply("{\"msg_id\":1,\"id\":\"b1\"}"));
    PollAll(api);
    // 2.5 s after the start, so "t1" below is the start second plus 2: the fraction is cut off.
    SetClock(kStartMs + 2500);
    EXPECT_EQ(api.GetLeaderboardData(board, -1, 1, &RecordEntries, &seen), 1);  // msg_id 3
    const std::string entries = "{\"rpc\":\"account.getLeaderboardData\"";
    ASSERT_TRUE(WaitFor([&] { return Sent(entries) == 1; }));
    EXPECT_EQ(uiServer->Received().back(), Msg(entries + ",\"msg_id\":3,\"id\":\"b1\",\"begin\":-1,\"end\":1,\"t1\":" +
                                               std::to_string(kStartMs / 1000 + 2) + "}"));
    // A reply without its text never calls back; the one with it does, in Poll.
    ASSERT_TRUE(Reply("{\"msg_id\":3,\"response\":[]}"));
    PollAll(api);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(api.GetLeaderboardData(board, 0, 1, &RecordEntries, &seen), 1);  // msg_id 4
    // The raw literal keeps its backslashes because "response" is a JSON text that itself holds
    // JSON. The library has to parse twice to reach the row.
    const std::string row = R"({\"nickname\":\"Nick\",\"address\":\"P1\",\"license\":\"L\",\"scores\":[7],\"rank\":1})";
    ASSERT_TRUE(Reply("{\"msg_id\":4,\"response\":\"[" + row + "]\"}"));
    PollAll(api);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.nicknames, std::vector<std::string>{"Nick"});
    EXPECT_EQ(api.PendingReplies(), 0u);
}

// The exports over the library's real start: the version the boot process
// reported, and the user from the inventory.
TEST_F(TarvelLinkRequests, TheExportsStartLinkModeAndAnswerFromTheInventory) {
    Watchdog watchdog;
    UiReply("account.getInventory", InventoryJson());
    // Both pipes must be served before Initialize, which makes its requests during the call.
    ServeBoot();
    ServeUi();
    const TarvelApiFunctions& exports = *TarvelApi_LoadFunctions(nullptr);
    TarvelApiHandle handle = exports.Initialize(0, "korvo");
    ASSERT_NE(handle, nullptr);
    s32 state = 0;
    EXPECT_EQ(exports.Ready(handle, &state), 1);
    // The state is the version number in the fake boot process's reply.
    EXPECT_EQ(state, 3);
    EXPECT_EQ(std::string(exports.GetCurrentUser(handle)), UserAddress());
    EXPECT_EQ(std::string(exports.GetCurrentPersonaName(handle)), "Ayla");
    // The address and the name come from one fetch, since the second call finds the inventory in
    // the cache.
    EXPECT_EQ(Sent("{\"rpc\":\"account.getInventory\""), 1);
    exports.Shutdown(handle);
}

}  // namespace
}  // namespace tavik::test
