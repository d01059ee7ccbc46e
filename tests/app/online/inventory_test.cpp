/*
 * Checks the byte record that ties an owned part to its parent item, and the grouping of owned
 * parts by definition. The record test calls EncodeRam and DecodeRam directly. The fixture tests
 * put items straight into the inventory's list, read them with GetPartProperties, change an
 * instance, save with SetPartProperties and read again. The inventory's state gates those calls,
 * so the last test sets it by hand.
 */
#include "online/inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "thread/support.h"

namespace tavik {
namespace {

// Both ends of the 32 bytes are set, so a copy that drops either end compares unequal.
ItemInstanceId Id(u8 first) {
    ItemInstanceId id;
    id.bytes[0] = first;
    id.bytes[31] = first;
    return id;
}

TEST(InventoryRam, RecordsRoundTripAndShortOnesAreIgnored) {
    PartInstance in;
    in.parentId = Id(7);
    in.name = "A";
    in.loadout = "Standard";
    rde::vector<u8> ram;
    EncodeRam(in, ram);
    // One leading byte, 32 id bytes, then a length byte before each text: 1 + 32 + 1 + 1 + 1 + 8 =
    // 44.
    ASSERT_EQ(ram.size(), 44u);
    EXPECT_EQ(ram[0], 0);
    EXPECT_EQ(ram[1], 7);
    EXPECT_EQ(ram[33], 1);
    EXPECT_EQ(ram[34], 8);
    EXPECT_EQ(ram[35], 'A');

    PartInstance out;
    DecodeRam(ram.begin(), ram.size(), out);
    EXPECT_EQ(out.parentId, in.parentId);
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.loadout, in.loadout);

    // Texts past 255 bytes are cut so their lengths fit one byte.
    in.name = rde::string(std::string(300, 'n').c_str());
    EncodeRam(in, ram);
    ASSERT_EQ(ram.size(), 35u + 255 + 8);
    // out still holds the first record, so a decode that appended to the old name would give 256
    // characters here.
    DecodeRam(ram.begin(), ram.size(), out);
    EXPECT_EQ(out.name.length(), 255u);
    EXPECT_EQ(out.loadout, rde::string("Standard"));

    // The 40 ones are long enough but start with 1 instead of 0, so not even the parent is taken.
    // 34 bytes is one short of the smallest record, 35.
    const struct {
        std::vector<u8> bytes;
        bool parent;
        const char* name;
    } cases[] = {
        {{}, false, ""},
        {std::vector<u8>(40, 1), false, ""},
        {std::vector<u8>(34, 0), false, ""},
        {[] {
             // A name of 10 would fill bytes 34 to 43 of a 40-byte buffer. The parent, which comes
             // earlier, is kept and the name stays empty.
             std::vector<u8> b(40, 0);
             b[1] = 9;
             b[33] = 10;  // the name runs past the end
             return b;
         }(),
         true, ""},
    };
    for (const auto& c : cases) {
        PartInstance unfitted;
        DecodeRam(c.bytes.data(), static_cast<u32>(c.bytes.size()), unfitted);
        EXPECT_EQ(!unfitted.parentId.IsNone(), c.parent) << c.bytes.size();
        EXPECT_EQ(unfitted.name, rde::string(c.name));
    }
}

class InventoryTest : public ::testing::Test {
protected:
    void Own(u8 id, s64 def, InventoryItemType type, const char* acquired, u8 parent = 0) {
        InventoryItem item;
        item.m_id = Id(id);
        item.m_definition = def;
        item.m_type = type;
        item.m_acquired = acquired;
        if (parent) {
            PartInstance data;
            data.parentId = Id(parent);
            EncodeRam(data, item.m_ram);
        }
        inventory.m_items.push_back(std::move(item));
    }

    test::HeapScope scope{1 << 16};
    Inventory inventory{scope};
};

TEST_F(InventoryTest, GroupsOwnedPartsByDefinition) {
    // Definition 20 leads because its first part was added first. The vehicle shares that
    // definition but is no part, which leaves three instances.
    Own(1, 20, InventoryItemType::Part, "2020-05");
    Own(2, 10, InventoryItemType::Part, "2021", 1);
    Own(3, 20, InventoryItemType::Part, "2019-01");
    Own(4, 20, InventoryItemType::Vehicle, "1");
    Own(5, 20, InventoryItemType::Part, "2019-010");

    rde::vector<PartProperties> parts;
    ASSERT_TRUE(inventory.GetPartProperties(parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].itemDefId, 20u);
    ASSERT_EQ(parts[0].instances.size(), 3u);
    EXPECT_EQ(parts[0].instances[1].id, Id(3));
    EXPECT_EQ(parts[0].acquired, rde::string("2019-01")) << "shorter texts order first";
    EXPECT_EQ(parts[1].instances[0].parentId, Id(1));
    EXPECT_TRUE(parts[0].instances[0].parentId.IsNone());

    // A save writes each instance's record to its item.
    parts[0].instances[0].parentId = Id(2);
    // The answer is -1 here, where the record is written, and also in the busy test, where nothing
    // is, so it does not tell the two apart.
    EXPECT_EQ(inventory.SetPartProperties(parts, nullptr, nullptr), -1);
    rde::vector<PartProperties> again;
    ASSERT_TRUE(inventory.GetPartProperties(again));
    EXPECT_EQ(again[0].instances[0].parentId, Id(2));
}

TEST_F(InventoryTest, BusyInventoryAnswersNothing) {
    Own(1, 20, InventoryItemType::Part, "");
    inventory.m_state = InventoryState::Syncing;
    rde::vector<PartProperties> parts;
    parts.resize(1);
    EXPECT_FALSE(inventory.GetPartProperties(parts));
    EXPECT_EQ(parts.size(), 1u) << "untouched";
    PartInstance fitted;
    fitted.id = Id(1);
    fitted.parentId = Id(9);
    parts[0].instances.push_back(fitted);
    EXPECT_EQ(inventory.SetPartProperties(parts, nullptr, nullptr), -1);
    EXPECT_TRUE(inventory.m_items[0].m_ram.empty());

    // While syncing, a refresh is accepted and a grant refused. After a consume request both are
    // refused.
    EXPECT_TRUE(inventory.RefreshFromServer());
    EXPECT_FALSE(inventory.RequestGrantItems());
    inventory.m_state = InventoryState::Idle;
    EXPECT_TRUE(inventory.RequestConsumeItems());
    EXPECT_EQ(inventory.m_state, InventoryState::ConsumeRequested);
    EXPECT_FALSE(inventory.RefreshFromServer());
    EXPECT_FALSE(inventory.RequestGrantItems());
}

}  // namespace
}  // namespace tavik
