// The inventory's byte forms: the RAM record, Base64 ids and the cache file.
#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

#include "app/inventory/inventory_fixture.h"
#include "tavik/core/json_writer.h"
#include "tavik/core/sysinfo.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Checks the three stored shapes of inventory data: a part instance as a compact binary record,
// item ids as Base64 text, and the item list as a JSON cache file. The RAM tests push a
// PartInstance through EncodeRam and DecodeRam, then feed the decoder damaged records. The cache
// tests put items straight into an Inventory and go through SaveCache and LoadCache, or hand text
// to the reader. A recurring distinction is how much a failure costs: one field, one array
// element, or the whole load with the old list kept.
std::vector<u8> InventoryRamBytes(const PartInstance& instance) {
    rde::vector<u8> ram;
    EncodeRam(instance, ram);
    return std::vector<u8>(ram.begin(), ram.end());
}

TEST(InventoryRam, EncodesTheFortyFourByteRecord) {
    PartInstance in;
    in.parentId = InventoryTestId(7);
    in.name = "A";
    in.loadout = "Standard";
    const std::vector<u8> ram = InventoryRamBytes(in);
    // The layout is one format byte 0, 32 parent id bytes, a name length, a loadout length, then
    // both texts without terminators. With "A" and "Standard" that is 1 + 32 + 2 + 1 + 8 = 44
    // bytes.
    std::vector<u8> expected{0};
    expected.insert(expected.end(), in.parentId.bytes, in.parentId.bytes + 32);
    expected.insert(expected.end(), {1, 8, 'A', 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd'});
    EXPECT_EQ(ram, expected);
}

TEST(InventoryRam, RoundTripsIncludingALoadoutAfterAnEmptyName) {
    // The two lengths sit together ahead of the texts, so an empty name moves the loadout's first
    // byte to offset 35. A decoder that stopped at a zero name length would lose "Standard" in the
    // second case.
    const struct {
        const char* name;
        const char* loadout;
    } cases[] = {{"A", "Standard"}, {"", "Standard"}, {"Car", ""}, {"", ""}};
    for (const auto& c : cases) {
        PartInstance in;
        in.parentId = InventoryTestId(3);
        in.name = c.name;
        in.loadout = c.loadout;
        rde::vector<u8> ram;
        EncodeRam(in, ram);
        PartInstance out;
        DecodeRam(ram.begin(), u32(ram.size()), out);
        EXPECT_EQ(out.parentId, in.parentId) << c.name << "/" << c.loadout;
        EXPECT_STREQ(out.name.c_str(), c.name);
        EXPECT_STREQ(out.loadout.c_str(), c.loadout);
    }
}

TEST(InventoryRam, LongTextsAreCutAtACharacterBoundaryAndLogged) {
    // 254 ASCII bytes then a two-byte character: 255 would split it.
    std::string name(254, 'n');
    name += "\xC3\xA9";
    // The name is now 254 + 2 + 44 = 300 bytes, the same length as the plain ASCII case, so a
    // difference in the kept length can come only from the character at the cut.
    name += std::string(44, 'x');
    const struct {
        std::string name;
        // Bytes that survive. One length byte can count to 255, so 300 ASCII bytes keep 255, while
        // the mixed name must step back to 254. The 255-byte name fits exactly and is the boundary
        // that must pass uncut.
        u32 kept;
    } cases[] = {{std::string(300, 'n'), 255}, {name, 254}, {std::string(255, 'm'), 255}};
    for (const auto& c : cases) {
        PartInstance in;
        in.name = c.name.c_str();
        in.loadout = "L";
        LogCapture log;
        rde::vector<u8> ram;
        EncodeRam(in, ram);
        // The 35 header bytes, the kept name and the one-byte loadout: 35 + 254 + 1 = 290 for the
        // mixed name. A stored length that disagreed with the bytes written would show up here or
        // in the decode below.
        ASSERT_EQ(ram.size(), 35u + c.kept + 1) << c.name.size();
        // A cut is reported, but a name of exactly 255 bytes must stay silent.
        EXPECT_EQ(log.Has("RAM name of"), c.name.size() > 255);
        PartInstance out;
        DecodeRam(ram.begin(), u32(ram.size()), out);
        EXPECT_EQ(std::string(out.name.c_str()), c.name.substr(0, c.kept));
        EXPECT_EQ(out.loadout, rde::string("L")) << "the loadout stays readable after the cut name";
    }
}

TEST(InventoryRam, MalformedRecordsLeaveTheInstanceAlone) {
    // Builds a record of the given size with format 0, a parent id of nines and 'z' as text. The
    // lengths n and l are written only if the size reaches past offset 34, so shorter buffers are
    // never overrun.
    auto record = [](u32 size, u8 n, u8 l) {
        std::vector<u8> b(size, 'z');
        b[0] = 0;
        for (u32 i = 1; i < 33 && i < size; ++i) b[i] = 9;
        if (size > 34) b[33] = n, b[34] = l;
        return b;
    };
    // Apart from its format byte this record is readable, with a one-byte name and no loadout, so
    // an untouched instance proves that the format is checked before the parent id is taken.
    std::vector<u8> formatOne = record(40, 1, 0);
    formatOne[0] = 1;
    // A 40-byte record has 40 - 35 = 5 text bytes. A name of 10 overruns them, so only the parent
    // is taken; 2 + 4 = 6 overruns with the loadout, so parent and name stay; 2 + 3 = 5 fits.
    // Fields are thus accepted in order up to the first that does not fit, while a record shorter
    // than the 35-byte header gives nothing.
    const struct {
        const char* what;
        std::vector<u8> bytes;
        bool parent;
        const char* name;
        const char* loadout;
    } cases[] = {
        {"empty", {}, false, "", ""},
        {"format 1", formatOne, false, "", ""},
        {"34 bytes", std::vector<u8>(34, 0), false, "", ""},
        {"name past the end", record(40, 10, 0), true, "", ""},
        {"loadout past the end", record(40, 2, 4), true, "zz", ""},
        {"exact", record(40, 2, 3), true, "zz", "zzz"},
    };
    for (const auto& c : cases) {
        PartInstance instance;
        DecodeRam(c.bytes.data(), u32(c.bytes.size()), instance);
        // A fresh instance has no parent, and the built records carry nonzero id bytes, so this
        // tells whether the decoder copied the parent.
        EXPECT_EQ(!instance.parentId.IsNone(), c.parent) << c.what;
        EXPECT_STREQ(instance.name.c_str(), c.name) << c.what;
        EXPECT_STREQ(instance.loadout.c_str(), c.loadout) << c.what;
    }
}

TEST(InventoryBase64, DecodesOnlyTheStandardPaddedForm) {
    // The result is the decoded byte count, or -1 for refused text; empty text is a valid 0.
    // "AR==" fails because R is 17, binary 010001, whose low four bits fall outside the single
    // decoded byte and must be zero. Accepting it would give two spellings for the byte that
    // "AQ==" already encodes.
    const struct {
        const char* text;
        s32 result;
        std::vector<u8> bytes;
    } cases[] = {
        {"", 0, {}},
        {"AQID", 3, {1, 2, 3}},
        {"AQI=", 2, {1, 2}},
        {"AQ==", 1, {1}},
        {"+/+/", 3, {0xFB, 0xFF, 0xBF}},
        {"AQI", -1, {}},     // not a multiple of 4
        {"AQ=I", -1, {}},    // padding inside
        {"A===", -1, {}},
        {"AR==", -1, {}},    // bits under the padding set
        {"AQ-_", -1, {}},    // the URL alphabet
        {"AQID AQID", -1, {}},
        {"AQIDBAUG", -1, {}},  // 6 bytes do not fit 4
    };
    for (const auto& c : cases) {
        // Four bytes of room make "AQIDBAUG" fail on capacity alone, since its form is valid.
        u8 out[4] = {};
        const s32 result = Base64Decode(c.text, u32(std::strlen(c.text)), out, sizeof out);
        EXPECT_EQ(result, c.result) << c.text;
        // With -1 the range out to out + result would run backwards, so the bytes are compared
        // only after a decode that produced some.
        if (result > 0) {
            EXPECT_EQ(std::vector<u8>(out, out + result), c.bytes) << c.text;
        }
    }
    // Whatever Base64Encode writes reads back.
    const ItemInstanceId id = InventoryTestId(0xC7);
    // 32 bytes become 44 characters ending in one '='. Eleven groups of four could hold 33 bytes,
    // yet a 32-byte buffer must be enough, so the capacity has to be checked against the count
    // after padding is taken off.
    const rde::string text = Base64Encode(id.bytes, 32);
    ItemInstanceId back;
    EXPECT_EQ(Base64Decode(text.c_str(), u32(text.length()), back.bytes, 32), 32);
    EXPECT_EQ(back, id);
}

// Fixture for the cache file tests. No platform client is set up here, so an Inventory made in
// these tests already tries to load the cache in its constructor.
class InventoryCache : public ::testing::Test {
protected:
    // Makes an item whose id repeats one byte 32 times. A fill of 0 gives the id that counts as
    // none.
    static InventoryItem Item(InventoryItemType type, s64 definition, u8 idFill) {
        InventoryItem item;
        item.m_type = type;
        item.m_definition = definition;
        for (u8& b : item.m_id.bytes) b = idFill;
        return item;
    }
    static std::string Written(const rde::vector<InventoryItem>& items) {
        JsonWriter writer;
        WriteInventoryCache(items, writer);
        return writer.Text();
    }

    // Declared ahead of the heap scope, so it is destroyed after it. The inventories are locals of
    // the test bodies and are gone before either.
    InventoryUserFolder m_folder;
    HeapScope m_scope{1 << 16};
};

TEST_F(InventoryCache, SaveWritesTheSevenMembersPrettyPrinted) {
    Inventory inventory(m_scope);
    InventoryItem part = Item(InventoryItemType::Part, 7, 1);
    part.m_acquired = "2026-01";
    // The English name and the RAM are filled in so that the exact text comparison below fails if
    // either ever reaches the file.
    part.m_nameEnglish = "not written";
    part.m_ram.push_back(0);
    // This item covers the other edges of the format: a negative definition, an all-zero id that
    // is still written out in full, and quotes in the name that need escaping.
    InventoryItem vehicle = Item(InventoryItemType::Vehicle, -3, 0);
    vehicle.m_parts = "12,34";
    vehicle.m_name = "Car \"One\"";
    vehicle.m_loadout = "Race";
    inventory.m_items.push_back(part);
    inventory.m_items.push_back(vehicle);
    inventory.SaveCache();
    EXPECT_EQ(ReadFile(m_folder.CachePath()),
              "[\n"
              "    {\n"
              "        \"type\": \"Part\",\n"
              "        \"itemId\": \"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=\",\n"
              "        \"definition\": 7,\n"
              "        \"acquired\": \"2026-01\",\n"
              "        \"parts\": \"\",\n"
              "        \"name\": \"\",\n"
              "        \"loadout\": \"\"\n"
              "    },\n"
              "    {\n"
              "        \"type\": \"Vehicle\",\n"
              "        \"itemId\": \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\",\n"
              "        \"definition\": -3,\n"
              "        \"acquired\": \"\",\n"
              "        \"parts\": \"12,34\",\n"
              "        \"name\": \"Car \\\"One\\\"\",\n"
              "        \"loadout\": \"Race\"\n"
              "    }\n"
              "]");
    // Saving an empty list must replace the earlier file with an empty array; skipping the write
    // would bring the two old items back at the next load.
    inventory.m_items.clear();
    inventory.SaveCache();
    EXPECT_EQ(ReadFile(m_folder.CachePath()), "[]");
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    // Each comparison adds 0 or 1, so this counts the entries other than the log, which may or may
    // not exist.
    for (const auto& e : std::filesystem::directory_iterator(UserFolder())) entries += e.path().filename() != "log.txt";
    EXPECT_EQ(entries, 1);
}

TEST_F(InventoryCache, RoundTripRestoresIdsAndAcquired) {
    Inventory inventory(m_scope);
    // Both items share definition 7 and differ only by id, so matching by definition would not be
    // enough to tell them apart later in the test.
    InventoryItem a = Item(InventoryItemType::Part, 7, 0);
    a.m_id = InventoryTestId(0x11);
    a.m_acquired = "2026-02-03";
    InventoryItem b = Item(InventoryItemType::Part, 7, 0);
    b.m_id = InventoryTestId(0x22);
    inventory.m_items.push_back(a);
    inventory.m_items.push_back(b);
    inventory.SaveCache();
    inventory.m_items.clear();
    inventory.LoadCache();
    ASSERT_EQ(inventory.m_items.size(), 2u);
    EXPECT_EQ(inventory.m_items[0].m_id, a.m_id);
    EXPECT_EQ(inventory.m_items[1].m_id, b.m_id);
    EXPECT_EQ(inventory.m_items[0].m_acquired, rde::string("2026-02-03"));

    // A save after the load gives each instance's RAM to its own item.
    rde::vector<PartProperties> parts;
    ASSERT_TRUE(inventory.GetPartProperties(parts));
    // Instances are grouped by definition: two items of definition 7 make one PartProperties with
    // two instances, in list order.
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].instances.size(), 2u);
    parts[0].instances[1].parentId = InventoryTestId(0x33);
    // The return value reports that nothing could be sent, but the encoded RAM has been stored in
    // the items by then. The decode below relies on that.
    EXPECT_EQ(inventory.SetPartProperties(parts, nullptr, nullptr), -1) << "no platform";
    PartInstance second;
    DecodeRam(inventory.m_items[1].m_ram.begin(), u32(inventory.m_items[1].m_ram.size()), second);
    EXPECT_EQ(second.parentId, InventoryTestId(0x33));
}

TEST_F(InventoryCache, LoadTakesWellFormedElementsAndReportsTheRest) {
    // Two levels of failure are covered. A bad element is dropped and its neighbours still load,
    // whereas a document that cannot be read or parsed, or is not an array, leaves the old list in
    // place. An unknown type word is no error: the item loads as Unknown. The definition must fit
    // 32 bits even though the item stores an s64, so 4294967296, which is 2^32, is refused.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> items;  // "type definition name"
        const char* logged;
    } cases[] = {
        {"lower-case part", R"([{"type": "part", "definition": 7, "name": "n"}])", {"Part 7 n"}, nullptr},
        {"definition as a string", R"([{"type": "Part", "definition": "7"}, {"type": "VEHICLE", "definition": 2}])",
         {"Vehicle 2 "}, "JSON error reading object"},
        {"type not a string", R"([{"type": 1, "definition": 7}])", {}, "JSON error reading object"},
        {"definition past 32 bits", R"([{"type": "Part", "definition": 4294967296}])", {},
         "JSON error reading object"},
        {"unknown type", R"([{"type": "Parts", "definition": -5, "parts": 3, "loadout": "x"}])", {"Unknown -5 "},
         nullptr},
        {"element not an object", R"([3, {"type": "Part", "definition": 1}])", {"Part 1 "},
         "JSON error: Array element is not an object"},
        {"not an array", R"({"type": "Part"})", {"Part 99 kept"}, "JSON error: Document is not an array"},
        {"parse error", "[{\"type\": }]", {"Part 99 kept"}, "(offset 10) - Invalid value."},
        {"empty file", "", {"Part 99 kept"}, "(offset 0) - The document is empty."},
        {"no file", "", {"Part 99 kept"}, "for reading"},
    };
    for (const auto& c : cases) {
        // The previous case's file has to go, or the "no file" case would read it.
        std::filesystem::remove(m_folder.CachePath());
        if (std::string(c.what) != "no file") {
            ASSERT_TRUE(WriteFile(m_folder.CachePath().c_str(), c.text));
        }
        HeapScope scope{1 << 14};
        Inventory inventory(scope);
        InventoryItem kept = Item(InventoryItemType::Part, 99, 0);
        kept.m_name = "kept";
        // The constructor has just loaded the file written above. The list is emptied so that the
        // sentinel item is the sole content before the load under test.
        inventory.m_items.clear();
        inventory.m_items.push_back(kept);
        // Capturing starts after construction, so messages from the constructor's own load cannot
        // satisfy the check below.
        LogCapture log;
        inventory.LoadCache();
        std::vector<std::string> got;
        // Flattens each item to one string for a readable mismatch. An empty name leaves a
        // trailing space, as in "Vehicle 2 ".
        for (const InventoryItem& item : inventory.m_items)
            got.push_back(std::string(InventoryItemTypeText(item.m_type)) + " " +
                          std::to_string(item.m_definition) + " " + item.m_name.c_str());
        EXPECT_EQ(got, c.items) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged)) << c.what;
        }
    }
}

TEST_F(InventoryCache, ItemIdsOfAnyOtherFormAreZero) {
    // The quotes are part of the samples, so 12 goes into the document as a bare number. The
    // strings are one without its padding, one too short and one too long for 32 bytes.
    const char* ids[] = {"\"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE\"", "\"AQEB\"", "12",
                         "\"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ==\""};
    for (const char* id : ids) {
        const std::string text = std::string(R"([{"type": "Part", "definition": 1, "itemId": )") + id + "}]";
        rde::vector<InventoryItem> items;
        // A bad id costs only the id: the read succeeds and the item is still there.
        ASSERT_TRUE(ReadInventoryCache(text.c_str(), text.size(), "x", items));
        ASSERT_EQ(items.size(), 1u) << id;
        EXPECT_TRUE(items[0].m_id.IsNone()) << id;
    }
}

TEST_F(InventoryCache, AnUnwritableTargetIsReportedAndTheListKept) {
    // A folder in the file's place: renaming over it fails, even for root.
    ASSERT_TRUE(std::filesystem::create_directory(m_folder.CachePath()));
    Inventory inventory(m_scope);
    inventory.m_items.push_back(Item(InventoryItemType::Part, 7, 1));
    LogCapture log;
    inventory.SaveCache();
    EXPECT_TRUE(log.Has("Unable to open " + m_folder.CachePath() + " for writing"));
    // A failed save must not touch the list in memory, which is then the one copy of these items.
    EXPECT_EQ(inventory.m_items.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.CachePath()));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(UserFolder())) entries += e.path().filename() != "log.txt";
    EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST_F(InventoryCache, AFileOverSixtyFourMebibytesIsRefused) {
    ASSERT_TRUE(WriteFile(m_folder.CachePath().c_str(), "[]"));
    // Growing the file keeps "[]" at its start and makes it one byte larger than the limit.
    std::filesystem::resize_file(m_folder.CachePath(), Inventory::kMaxCacheBytes + 1);
    Inventory inventory(m_scope);
    inventory.m_items.push_back(Item(InventoryItemType::Part, 7, 1));
    LogCapture log;
    // Were the size ignored and the leading "[]" taken, the list would come back empty; the one
    // item still present shows that the load stopped earlier.
    inventory.LoadCache();
    EXPECT_TRUE(log.Has("Unable to read " + m_folder.CachePath()));
    EXPECT_EQ(inventory.m_items.size(), 1u);
}

}  // namespace
}  // namespace tavik::test
