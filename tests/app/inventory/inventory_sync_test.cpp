// The inventory against the platform client stand-in through the Tarvel
// glue: the sync and its give-up box, and saving fitted parts.
#include <string>
#include <vector>

#include "app/inventory/inventory_fixture.h"
#include "core/os/os.h"
#include "core/os/os_timer.h"
#include "support/tarvel_standin.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

constexpr u64 kInventoryTicksPerSecond = 10000000ull;
// Second 0 of a test is 9000 seconds on the process clock. SetSecond(11) therefore sets 9011 *
// 10000000 = 90110000000 ticks, which needs the 64-bit arithmetic.
constexpr s64 kInventoryClockStart = 9000;

// Replaces the message box while it lives, noting each text and giving the prepared answer. The
// hook is a plain function pointer without a user argument, so the state is static. The
// constructor clears the texts but leaves s_answer as it was, so set the answer before a box is
// due.
struct InventoryBoxHook {
    static inline os::MessageBoxAnswer s_answer = os::MessageBoxAnswer::Cancel;
    static inline std::vector<std::string> s_shown;
    static os::MessageBoxAnswer Answer(const char* text, const char* caption, os::MessageBoxButtons buttons) {
        s_shown.push_back(std::string(caption) + ": " + text +
                          (buttons == os::MessageBoxButtons::RetryCancel ? " [Retry/Cancel]" : ""));
        return s_answer;
    }
    InventoryBoxHook() {
        s_shown.clear();
        // The previous hook is kept and put back by the destructor, so the replacement ends with
        // the object.
        m_saved = os::SetMessageBoxHook(&Answer);
    }
    ~InventoryBoxHook() { os::SetMessageBoxHook(m_saved); }
    os::MessageBoxHook m_saved = nullptr;
};

// Receives the save callback through its user pointer, so the record must outlive the pending
// save. errorText reflects the latest call only.
struct InventorySaveRecord {
    int calls = 0;
    bool errorText = false;
    static void Done(void* user, const char* error) {
        auto* self = static_cast<InventorySaveRecord*>(user);
        ++self->calls;
        self->errorText = error != nullptr;
    }
};

class InventorySync : public ::testing::Test {
protected:
    void SetUp() override {
        SetSecond(0);
        // The clock is set first, so the client and the inventory made later both start at second
        // 0.
        m_tarvel.m_client = m_standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
    }
    void TearDown() override { os::SetProcessClock(0); }
    static void SetSecond(s64 s) { os::SetProcessClock(u64(kInventoryClockStart + s) * kInventoryTicksPerSecond); }
    TarvelStandinControl& Control() { return m_standin.Control(); }

    // Serves one item per definition, ids tagged 1, 2, ...
    void Serve(const std::vector<std::pair<u64, const char*>>& definitions) {
        m_ids.clear();
        m_items.clear();
        m_definitions.clear();
        // The id strings are completed before a pointer to any is taken. Growing m_ids in the loop
        // below could move the strings and leave earlier c_str pointers dangling.
        for (size_t i = 0; i < definitions.size(); ++i)
            m_ids.push_back(InventoryTestId(u8(i + 1)).ToString().c_str());
        for (size_t i = 0; i < definitions.size(); ++i) {
            m_items.push_back({m_ids[i].c_str(), nullptr, 0, definitions[i].first, 0, 0, 0});
            // A null text leaves the item without a definition entry, which is how a test serves
            // an item the platform cannot describe.
            if (definitions[i].second) m_definitions.push_back({definitions[i].first, definitions[i].second});
        }
        Control().items = m_items.data();
        Control().numItems = s32(m_items.size());
        Control().definitions = m_definitions.data();
        Control().numDefinitions = s32(m_definitions.size());
    }
    // The inventory belongs to the heap scope and ends with it, so tests hold a reference and
    // never delete it.
    Inventory& Make() { return *m_scope.Get().New<Inventory>(m_scope.Get()); }
    // A made inventory, synced.
    Inventory& Synced() {
        Inventory& inventory = Make();
        inventory.Poll();
        EXPECT_EQ(inventory.m_state, InventoryState::Idle);
        return inventory;
    }

    InventoryUserFolder m_folder;
    TarvelStandin m_standin;
    Tarvel m_tarvel;
    std::vector<std::string> m_ids;
    std::vector<TarvelApiItem> m_items;
    std::vector<TarvelItemDefinition> m_definitions;
    HeapScope m_scope{1 << 16};  // the inventory goes before the glue
};

TEST_F(InventorySync, FillsItemsFromTheirDefinitionTexts) {
    struct Case {
        const char* definition;
        InventoryItemType type;
        const char* parts;
        const char* name;
    };
    // A case's position is used three ways: definition 100 + i, id tag i + 1, and index 5 as the
    // item that gets RAM. Insert new cases with care. Types match whatever their letter case, but
    // "parts" is not "part". Only a vehicle takes its name from the description. Part entries that
    // are not 32-bit integers become 0 rather than vanishing, so [1.5, "7", 4294967296, -2] gives
    // "0,0,0,-2". Broken JSON leaves the item Unknown but still listed.
    const Case cases[] = {
        {R"({"display_type_english": "Vehicle", "parts": [12, 34], "description_english": "Car", "loadout": "Race",
             "name_english": "English", "image_url": "http://i"})",
         InventoryItemType::Vehicle, "12,34", "Car"},
        {R"({"display_type_english": "VEHICLE", "parts": []})", InventoryItemType::Vehicle, "", ""},
        {R"({"display_type_english": "vehicle", "parts": "12,34"})", InventoryItemType::Vehicle, "", ""},
        {R"({"display_type_english": "Vehicle", "parts": [1.5, "7", 4294967296, -2]})", InventoryItemType::Vehicle,
         "0,0,0,-2", ""},
        {R"({"display_type_english": "parts"})", InventoryItemType::Unknown, "", ""},
        {R"({"display_type_english": "pArT", "description_english": "not a vehicle's name"})",
         InventoryItemType::Part, "", ""},
        {R"({"display_type_english": 1})", InventoryItemType::Unknown, "", ""},
        {R"(["display_type_english", "Part"])", InventoryItemType::Unknown, "", ""},
        {R"({"display_type_english": "Part")", InventoryItemType::Unknown, "", ""},
        {nullptr, InventoryItemType::Unknown, "", ""},
    };
    std::vector<std::pair<u64, const char*>> served;
    for (size_t i = 0; i < std::size(cases); ++i) served.push_back({100 + i, cases[i].definition});
    Serve(served);
    // RAM travels as hexadecimal text keyed by item id. This one is format 0, 32 parent bytes,
    // lengths 1 and 2, then one name byte and two loadout bytes: 1 + 32 + 2 + 1 + 2 = 38 bytes,
    // the size checked below. It comes after Serve because Serve fills m_ids.
    const std::string ram[] = {m_ids[5], "00" + std::string(64, 'A') + "0102" + "5A" + "4142"};
    const TarvelApiTextPair ramPairs[] = {{ram[0].c_str(), ram[1].c_str()}};
    Control().ram = ramPairs;
    Control().numRam = 1;

    Inventory& inventory = Make();
    EXPECT_EQ(inventory.m_state, InventoryState::Syncing);
    inventory.Poll();
    ASSERT_EQ(inventory.m_state, InventoryState::Idle);
    ASSERT_EQ(inventory.m_items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const InventoryItem& item = inventory.m_items[i];
        const Case& c = cases[i];
        EXPECT_EQ(item.m_id, InventoryTestId(u8(i + 1))) << i;
        EXPECT_EQ(item.m_definition, s64(100 + i));
        EXPECT_EQ(item.m_type, c.type) << i;
        EXPECT_STREQ(item.m_parts.c_str(), c.parts) << i;
        EXPECT_STREQ(item.m_name.c_str(), c.name) << i;
    }
    const InventoryItem& first = inventory.m_items[0];
    EXPECT_EQ(first.m_loadout, rde::string("Race"));
    EXPECT_EQ(first.m_nameEnglish, rde::string("English"));
    EXPECT_EQ(first.m_description, rde::string("Car"));
    EXPECT_EQ(first.m_imageUrl, rde::string("http://i"));
    // A part keeps its description even though its name stays empty.
    EXPECT_EQ(inventory.m_items[5].m_description, rde::string("not a vehicle's name"));
    EXPECT_EQ(inventory.m_items[5].m_ram.size(), 38u);
    EXPECT_TRUE(inventory.m_items[0].m_ram.empty());

    // The sync wrote the cache, which reads back as the same list.
    rde::vector<InventoryItem> cached;
    const std::string text = ReadFile(m_folder.CachePath());
    ASSERT_TRUE(ReadInventoryCache(text.c_str(), text.size(), "cache", cached));
    ASSERT_EQ(cached.size(), std::size(cases));
    EXPECT_EQ(cached[0].m_parts, rde::string("12,34"));
    // The last item has no definition text, yet it is cached with its id like the others.
    EXPECT_EQ(cached[9].m_id, InventoryTestId(10));
}

TEST_F(InventorySync, ADownloadWithNoItemsEmptiesTheListAndTheCache) {
    ASSERT_TRUE(WriteFile(m_folder.CachePath().c_str(), R"([{"type": "Part", "definition": 3}])"));
    Inventory& inventory = Make();
    EXPECT_TRUE(inventory.m_items.empty()) << "with a platform the cache is not read at start";
    // An empty answer is a valid result, unlike a failed sync: the old cache entry must be
    // overwritten, or parts the user no longer has would return at an offline start.
    inventory.Poll();
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
    EXPECT_EQ(ReadFile(m_folder.CachePath()), "[]");
}

TEST_F(InventorySync, ASlowSyncOffersToFallBackToTheCache) {
    ASSERT_TRUE(WriteFile(m_folder.CachePath().c_str(), R"([{"type": "Part", "definition": 3}])"));
    Control().itemsAnswer = -2;
    InventoryBoxHook box;
    Inventory& inventory = Make();  // the first error starts the run
    inventory.Poll();
    EXPECT_TRUE(box.s_shown.empty()) << "not yet 10 seconds";

    box.s_answer = os::MessageBoxAnswer::Retry;
    // 11 seconds after the first error, past the limit of 10. Retry restarts the wait from here,
    // so the Poll that follows at the same second shows no second box.
    SetSecond(11);
    inventory.Poll();
    EXPECT_EQ(box.s_shown, (std::vector<std::string>{
                               "Cloud Sync: Inventory sync is taking a long time... Retry? [Retry/Cancel]"}));
    EXPECT_EQ(inventory.m_state, InventoryState::Syncing);
    EXPECT_TRUE(inventory.m_items.empty());
    inventory.Poll();
    EXPECT_EQ(box.s_shown.size(), 1u) << "a retry gives the platform another 10 seconds";

    box.s_answer = os::MessageBoxAnswer::Cancel;
    // Second 22 is again 11 seconds after the retry. Cancel ends the sync and loads the cache,
    // giving the one item with definition 3.
    SetSecond(22);
    inventory.Poll();
    EXPECT_EQ(box.s_shown.size(), 2u);
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
    ASSERT_EQ(inventory.m_items.size(), 1u);
    EXPECT_EQ(inventory.m_items[0].m_definition, 3);

    // Refreshing goes back to the platform.
    const s32 calls = Control().getAllItemsCalls;
    EXPECT_TRUE(inventory.RefreshFromServer());
    EXPECT_EQ(inventory.m_state, InventoryState::Syncing);
    EXPECT_GT(Control().getAllItemsCalls, calls);
    EXPECT_EQ(Control().lastRefresh, 1);
}

TEST_F(InventorySync, SavingFittedPartsUploadsTheirRam) {
    // Two items share definition 20, so three items make two PartProperties records. That is why
    // the save below returns 2 while three RAM texts are uploaded.
    Serve({{20, R"({"display_type_english": "Part"})"}, {20, R"({"display_type_english": "Part"})"},
           {30, R"({"display_type_english": "Part"})"}});
    Inventory& inventory = Synced();
    rde::vector<PartProperties> parts;
    ASSERT_TRUE(inventory.GetPartProperties(parts));
    ASSERT_EQ(parts.size(), 2u);
    // Fits the second item of definition 20 to the third served item, whose id tag is 3.
    parts[0].instances[1].parentId = InventoryTestId(3);

    InventorySaveRecord record;
    EXPECT_EQ(inventory.SavePartProperties(parts, &InventorySaveRecord::Done, &record), 2) << "records, not instances";
    EXPECT_EQ(Control().setRamCount, 3);
    EXPECT_EQ(std::string(Control().setRamId), m_ids[0]);
    EXPECT_EQ(std::string(Control().setRamText).substr(0, 2), "00");
    // The save is accepted but unconfirmed. Until a Poll completes it, part properties cannot be
    // read, and the callback does not run inside the save call.
    EXPECT_EQ(inventory.m_state, InventoryState::SavePending);
    rde::vector<PartProperties> busy;
    EXPECT_FALSE(inventory.GetPartProperties(busy));
    EXPECT_EQ(record.calls, 0);
    inventory.Poll();
    EXPECT_EQ(record.calls, 1);
    EXPECT_FALSE(record.errorText);
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
    // The callback must be dropped once it has run, so a further Poll in Idle leaves the count at
    // 1.
    inventory.Poll();
    EXPECT_EQ(record.calls, 1) << "once";
    PartInstance second;
    DecodeRam(inventory.m_items[1].m_ram.begin(), u32(inventory.m_items[1].m_ram.size()), second);
    EXPECT_EQ(second.parentId, InventoryTestId(3));

    // An empty list is accepted as it is: 0, and the callback all the same.
    EXPECT_EQ(inventory.SetPartProperties(rde::vector<PartProperties>(), &InventorySaveRecord::Done, &record), 0);
    inventory.Poll();
    EXPECT_EQ(record.calls, 2);
}

TEST_F(InventorySync, ARefusedOrBusySaveReturnsMinusOne) {
    Serve({{20, R"({"display_type_english": "Part"})"}});
    Inventory& inventory = Synced();
    rde::vector<PartProperties> parts;
    ASSERT_TRUE(inventory.GetPartProperties(parts));
    parts[0].instances[0].parentId = InventoryTestId(9);
    InventorySaveRecord record;

    // The platform refuses the upload itself. The caller learns of it from -1 alone: the state
    // returns to Idle and no callback follows.
    Control().setRamFails = 1;
    InventoryLogOn on;
    LogCapture log;
    EXPECT_EQ(inventory.SetPartProperties(parts, &InventorySaveRecord::Done, &record), -1);
    EXPECT_TRUE(log.Has("SetPartProperties SetItemData failed"));
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
    inventory.Poll();
    EXPECT_EQ(record.calls, 0);
    EXPECT_FALSE(inventory.m_items[0].m_ram.empty()) << "the new RAM stays in memory";

    const s32 calls = Control().setRamCalls;
    // Emptied so that a write by the next attempt would be visible.
    inventory.m_items[0].m_ram.clear();
    // The refresh puts the inventory in Syncing. A save is then turned away before it encodes or
    // sends anything, unlike the refused upload above, which leaves its new RAM in the items.
    EXPECT_TRUE(inventory.RefreshFromServer());
    EXPECT_EQ(inventory.SetPartProperties(parts, &InventorySaveRecord::Done, &record), -1);
    EXPECT_EQ(Control().setRamCalls, calls);
    EXPECT_TRUE(inventory.m_items[0].m_ram.empty());
    EXPECT_EQ(inventory.m_state, InventoryState::Syncing);
}

TEST(InventoryStart, WithoutAPlatformTheCacheIsLoadedAndTheInventoryIdle) {
    InventoryUserFolder folder;
    ASSERT_TRUE(WriteFile(folder.CachePath().c_str(), R"([{"type": "Vehicle", "definition": 4, "parts": "1,2"}])"));
    // A client left behind by another test would make the constructor sync instead of reading the
    // cache, so the precondition is checked first.
    ASSERT_EQ(s_TarvelApi, nullptr);
    HeapScope scope{1 << 14};
    Inventory& inventory = *scope.Get().New<Inventory>(scope.Get());
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
    EXPECT_FALSE(inventory.IsPlatformAvailable());
    ASSERT_EQ(inventory.m_items.size(), 1u);
    EXPECT_TRUE(inventory.RefreshFromServer()) << "does nothing without a platform";
    EXPECT_EQ(inventory.m_state, InventoryState::Idle);
    rde::vector<FixedVehicleProperties> vehicles;
    ASSERT_TRUE(inventory.GetFixedVehicles(vehicles));
    ASSERT_EQ(vehicles.size(), 1u);
    // The cached text "1,2" is split into two parts.
    EXPECT_EQ(vehicles[0].parts.size(), 2u);
}

}  // namespace
}  // namespace tavik::test
