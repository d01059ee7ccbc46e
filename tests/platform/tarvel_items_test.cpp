// The inventory download and the RAM write against the client stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/os_timer.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"

namespace tavik {
namespace {

// The process clock counts in units of 100 nanoseconds.
constexpr u64 kItemsTicksPerSecond = 10000000ull;
// Not 0: the error run's start is kept as a second that is never 0.
constexpr s64 kItemsClockStart = 7000;

// The Base64 of 32 bytes each equal to fill.
std::string TarvelItemsIdText(u8 fill) {
    // 32 bytes give 44 characters of Base64: ten full groups of three bytes make 40, and the last
    // two bytes make three more and one "=".
    ItemInstanceId id;
    for (u8& b : id.bytes) b = fill;
    return id.ToString().c_str();
}

// Gives the tests a Tarvel that already holds a client, so that they can call the inventory
// methods without going through the login. Time stands still unless a test moves it with
// SetSecond.
class TarvelItems : public ::testing::Test {
protected:
    void SetUp() override {
        SetSecond(0);
        m_client = m_standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
        // Takes the place of Tarvel::Initialize, which would need a Steam ticket.
        m_tarvel.m_client = m_client;
    }
    void TearDown() override { os::SetProcessClock(0); }
    // Second 11, for example, becomes (7000 + 11) * 10000000 ticks. Tests count from 0 while the
    // clock itself stays well above it.
    static void SetSecond(s64 s) { os::SetProcessClock(u64(kItemsClockStart + s) * kItemsTicksPerSecond); }
    TarvelStandinControl& Control() { return m_standin.Control(); }

    TarvelStandin m_standin;
    Tarvel m_tarvel;
    TarvelApiHandle m_client = nullptr;
};

TEST_F(TarvelItems, DecodesItemsWithTheirRamAndKeepsTheFirstDefinitionText) {
    // The item and RAM records hold bare pointers into these strings, so the strings must outlive
    // both downloads.
    const std::string idA = TarvelItemsIdText(0xA1), idB = TarvelItemsIdText(0xB2), idC = TarvelItemsIdText(0xC3);
    const TarvelApiItem items[] = {
        {idA.c_str(), "rom", 11, 1001, 77, 2, 1},
        {idB.c_str(), nullptr, 12, 1002, 78, 3, 2},
        {idC.c_str(), nullptr, 13, 1003, 79, 0, 0},
        {"c2hvcnQ=", nullptr, 14, 1004, 0, 0, 0},  // decodes to 5 bytes
        {nullptr, nullptr, 15, 1005, 0, 0, 0},
    };
    const TarvelItemDefinition definitions[] = {{1001, "first"}, {1002, nullptr}};
    // RAM is matched to items by id text, not by position. The last entry has no id and so belongs
    // to no item.
    const TarvelApiTextPair ram[] = {
        {idA.c_str(), "0A0B"}, {idA.c_str(), "FFFF"},  // a repeated id keeps its first text
        {idB.c_str(), "0a0b0"},                         // odd length
        {idC.c_str(), "0A0Z"},                          // not a digit
        {nullptr, "00"},
    };
    Control().items = items;
    Control().numItems = 5;
    Control().definitions = definitions;
    Control().numDefinitions = 2;
    Control().ram = ram;
    Control().numRam = 5;

    test::LogCapture log;
    bool giveUp = false;
    ASSERT_TRUE(m_tarvel.GetAllItems(true, &giveUp));
    EXPECT_FALSE(giveUp);
    EXPECT_TRUE(log.Has("Inventory downloaded"));
    // The two bad ids are the short one and the null one. Their items stay in the list with an id
    // of none, so the positions of the others do not shift.
    EXPECT_EQ(log.Count("its id text is not a 32-byte id"), 2);
    EXPECT_EQ(log.Count("Item 2: its RAM text is not hexadecimal"), 1);
    const ArrayView<const Tarvel::InventoryItem> got = m_tarvel.GetItems();
    ASSERT_EQ(got.Size(), 5u);
    EXPECT_EQ(got[0].id.bytes[0], 0xA1);
    EXPECT_EQ(got[0].id.bytes[31], 0xA1);
    EXPECT_EQ(got[0].counter, 11u);
    EXPECT_EQ(got[0].itemId, 1001u);
    EXPECT_EQ(got[0].seed, 77u);
    EXPECT_EQ(got[0].season, 2);
    EXPECT_EQ(got[0].type, 1);
    ASSERT_EQ(got[0].ram.size(), 2u);
    EXPECT_EQ(got[0].ram[0], 10);
    EXPECT_EQ(got[0].ram[1], 11);
    EXPECT_TRUE(got[1].ram.empty());
    EXPECT_TRUE(got[2].ram.empty());
    EXPECT_TRUE(got[3].id.IsNone());
    EXPECT_TRUE(got[4].id.IsNone());
    EXPECT_STREQ(m_tarvel.GetItemDefinition(1001), "first");
    // A definition that came without text is known and empty; an id that was not sent gives null.
    // Callers can tell the two apart.
    EXPECT_STREQ(m_tarvel.GetItemDefinition(1002), "");
    EXPECT_EQ(m_tarvel.GetItemDefinition(9999), nullptr);

    // A later download: the definition keeps its first text; fewer items
    // than before leave no stale record; lower case digits decode too.
    const TarvelItemDefinition again[] = {{1001, "second"}};
    const TarvelApiTextPair lower[] = {{idA.c_str(), "0a0b"}};
    Control().definitions = again;
    Control().numDefinitions = 1;
    Control().ram = lower;
    Control().numRam = 1;
    // The array still has five entries; the smaller count alone shortens the list.
    Control().numItems = 1;
    ASSERT_TRUE(m_tarvel.GetAllItems(true, &giveUp));
    ASSERT_EQ(m_tarvel.GetItems().Size(), 1u);
    ASSERT_EQ(m_tarvel.GetItems()[0].ram.size(), 2u);
    EXPECT_EQ(m_tarvel.GetItems()[0].ram[1], 11);
    EXPECT_STREQ(m_tarvel.GetItemDefinition(1001), "first");
}

TEST_F(TarvelItems, AnInventoryInHandIsNotFetchedAgainWithoutRefresh) {
    const std::string id = TarvelItemsIdText(1);
    const TarvelApiItem items[] = {{id.c_str(), nullptr, 1, 2, 3, 4, 5}};
    Control().items = items;
    Control().numItems = 1;
    bool giveUp = false;
    ASSERT_TRUE(m_tarvel.GetAllItems(false, &giveUp));
    const s32 calls = Control().getAllItemsCalls;
    // Plants an error run, to show that answering from the inventory in hand also ends it.
    m_tarvel.m_errorSince = 123;
    EXPECT_TRUE(m_tarvel.GetAllItems(false, &giveUp));
    EXPECT_EQ(Control().getAllItemsCalls, calls);
    EXPECT_EQ(m_tarvel.m_errorSince, 0);
}

TEST_F(TarvelItems, BusyListsAreQuietAndFailuresRunForMoreThanTenSeconds) {
    // Each list in turn answers -1: false, no error, no further list asked.
    for (int list = 0; list < 3; ++list) {
        // Clears the previous round's -1 and its call counter, so exactly one list is busy in each
        // round.
        Control() = TarvelStandinControl{};
        s32* answers[] = {&Control().itemsAnswer, &Control().definitionsAnswer, &Control().ramAnswer};
        *answers[list] = -1;
        bool giveUp = false;
        EXPECT_FALSE(m_tarvel.GetAllItems(true, &giveUp));
        EXPECT_FALSE(giveUp);
        EXPECT_EQ(m_tarvel.m_errorSince, 0);
        // The expected count is 0, 1 and 2 for items, definitions and RAM, which also fixes the
        // order in which the lists are asked.
        EXPECT_EQ(Control().listCalls, list);
    }

    Control() = TarvelStandinControl{};
    // Unlike -1, which means busy, -2 counts as an error and starts the error run.
    Control().definitionsAnswer = -2;
    struct Step {
        s64 second;
        bool giveUp;
        const char* line;  // logged by this step, or null
    };
    // The run starts at second 0. At 10 the difference is exactly ten seconds, which is not yet
    // more than ten; at 11 it is, and the call gives up. Giving up also ends the run, so the
    // failure at 12 is logged as a first one again.
    const Step steps[] = {
        {0, false, "Error fetching inventory"}, {4, false, nullptr}, {10, false, nullptr},
        {11, true, "Continued errors fetching inventory"}, {12, false, "Error fetching inventory"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.second);
        SetSecond(s.second);
        // Created anew in each step, so the line count below covers that step alone.
        test::LogCapture log;
        bool giveUp = false;
        EXPECT_FALSE(m_tarvel.GetAllItems(true, &giveUp));
        EXPECT_EQ(giveUp, s.giveUp);
        EXPECT_EQ(log.Lines().size(), s.line ? 1u : 0u);
        if (s.line) {
            EXPECT_TRUE(log.Has(s.line));
        }
    }
}

TEST_F(TarvelItems, RamWritesSendBase64IdsAndHexadecimalRam) {
    Tarvel::ItemUpdate updates[2];
    for (u8& b : updates[0].id.bytes) b = 0;
    updates[1].ram.push_back(0xAB);
    updates[1].ram.push_back(0x01);
    // The first update has no RAM bytes. It is still sent, as an empty text, and is not skipped.
    EXPECT_TRUE(m_tarvel.SetItemRam(ArrayView<const Tarvel::ItemUpdate>(updates, 1)));
    EXPECT_EQ(Control().setRamCount, 1);
    EXPECT_STREQ(Control().setRamText, "");
    EXPECT_EQ(std::string(Control().setRamId), std::string(43, 'A') + "=");
    EXPECT_STREQ(Control().lastKey, "QOVA");

    EXPECT_TRUE(m_tarvel.SetItemRam(ArrayView<const Tarvel::ItemUpdate>(updates + 1, 1)));
    EXPECT_STREQ(Control().setRamText, "AB01");
    Control().setRamFails = 1;
    // One refused write is enough to make the whole call report failure.
    EXPECT_FALSE(m_tarvel.SetItemRam(ArrayView<const Tarvel::ItemUpdate>(updates, 2)));
    Control().setRamFails = 0;
    EXPECT_TRUE(m_tarvel.SetItemRam({}));  // nothing to write

    // What was written comes back with the next download.
    const std::string id = updates[1].id.ToString().c_str();
    const TarvelApiItem items[] = {{id.c_str(), nullptr, 1, 2, 3, 4, 5}};
    Control().items = items;
    Control().numItems = 1;
    bool giveUp = false;
    ASSERT_TRUE(m_tarvel.GetAllItems(true, &giveUp));
    ASSERT_EQ(m_tarvel.GetItems().Size(), 1u);
    const rde::vector<u8>& ram = m_tarvel.GetItems()[0].ram;
    ASSERT_EQ(ram.size(), 2u);
    EXPECT_EQ(ram[0], 0xAB);
    EXPECT_EQ(ram[1], 0x01);
}

TEST_F(TarvelItems, TheGameKeyIsASettingWithTheBuiltInValue) {
    bool giveUp = false;
    Tarvel::ItemUpdate update;
    // Null goes last because it brings the built-in key back, which leaves the setting as the
    // other tests expect it.
    const char* const keys[] = {"KEY-2", nullptr};
    for (const char* key : keys) {
        SetTarvelGameKey(key);
        const char* expected = key ? key : "QOVA";
        EXPECT_STREQ(TarvelGameKey(), expected);
        EXPECT_TRUE(m_tarvel.GetAllItems(true, &giveUp));
        EXPECT_STREQ(Control().lastKey, expected);
        // Wiped so that the check after the write cannot be met by the key left over from the
        // download.
        Control().lastKey[0] = 0;
        EXPECT_TRUE(m_tarvel.SetItemRam(ArrayView<const Tarvel::ItemUpdate>(&update, 1)));
        EXPECT_STREQ(Control().lastKey, expected);
    }
}

TEST_F(TarvelItems, ItemIdTextWithAndWithoutTheLibrary) {
    ItemInstanceId zero;
    const std::string expected = std::string(43, 'A') + "=";
    EXPECT_EQ(zero.ToString().c_str(), expected);
    const TarvelApiFunctions* saved = g_tarvelApi;
    // Without the table the text has to be made without the library's encoder, and must come out
    // the same. The check is an EXPECT, which does not leave the test, so the table is restored
    // even when it fails.
    g_tarvelApi = nullptr;
    EXPECT_EQ(zero.ToString().c_str(), expected);
    g_tarvelApi = saved;
    ItemInstanceId other;
    other.bytes[5] = 1;
    EXPECT_FALSE(zero == other);
    other.bytes[5] = 0;
    EXPECT_TRUE(zero == other);
}

TEST(TarvelCodecs, StandInFollowsTheLibraryRules) {
    TarvelStandin standin;
    const TarvelApiFunctions& api = standin.Api();
    u8 out[8] = {};
    struct Hex {
        const char* text;
        s32 size;  // with a null out
    };
    // A size query counts digits without reading them.
    const Hex hex[] = {{"0A0B", 2}, {"0x0a0B", 2}, {"0A0", 0}, {"0G", 1}, {"", 0}};
    for (const Hex& h : hex) EXPECT_EQ(api.DecodeBase16(nullptr, 0, h.text, 0), h.size) << h.text;
    // A text length of 0 makes the decoder measure the text itself.
    EXPECT_EQ(api.DecodeBase16(out, 8, "0A0B", 0), 2);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(api.DecodeBase16(out, 8, "01zz", 0), 1);  // stops at the first bad digit
    char text[8];
    // Three bytes need six digits and a terminator, so the size query answers 7.
    EXPECT_EQ(api.EncodeBase16(nullptr, 0, out, 3), 7);
    EXPECT_EQ(api.EncodeBase16(text, 4, "\xAB\xCD", 2), 4);  // cut to capacity - 1
    EXPECT_STREQ(text, "ABC");
    EXPECT_EQ(api.DecodeBase64(nullptr, 0, "QUI=", 0), 2);
    // Padding is required: the same text without its "=" is refused, and so is one with three of
    // them.
    EXPECT_EQ(api.DecodeBase64(nullptr, 0, "QUI", 0), -1);
    EXPECT_EQ(api.DecodeBase64(nullptr, 0, "Q===", 0), -1);
    EXPECT_EQ(api.DecodeBase64(out, 1, "QUI=", 0), -1);
    EXPECT_EQ(api.EncodeBase64(text, 8, "AB", 2), 0);
    EXPECT_STREQ(text, "QUI=");
    // "AB" needs four characters and a terminator, one more than fits. Base64 refuses here where
    // Base16 cuts the text.
    EXPECT_EQ(api.EncodeBase64(text, 4, "AB", 2), -1);
    EXPECT_EQ(api.EncodeBase64(text, 8, "AB", 0), -1);
}

}  // namespace
}  // namespace tavik
