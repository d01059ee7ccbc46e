// What the vehicle code reads from the inventory: owned parts grouped by
// definition, predefined vehicles, and the states that refuse them.
#include <string>
#include <vector>

#include "app/inventory/inventory_fixture.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

class InventoryParts : public ::testing::Test {
protected:
    // Puts the item straight into the inventory's list, without a request or a cache file. Callers
    // finish with the returned reference before they add another item, since growing the list may
    // move its elements.
    InventoryItem& Own(u8 id, s64 definition, InventoryItemType type, const char* acquired = "") {
        InventoryItem& item = m_inventory.m_items.emplace_back();
        item.m_id = InventoryTestId(id);
        item.m_definition = definition;
        item.m_type = type;
        item.m_acquired = acquired;
        return item;
    }
    InventoryItem& OwnVehicle(u8 id, s64 definition, const char* name, const char* parts) {
        InventoryItem& item = Own(id, definition, InventoryItemType::Vehicle);
        item.m_name = name;
        item.m_loadout = "Loadout";
        item.m_parts = parts;
        return item;
    }

    // Members are built in this order and destroyed in reverse. The private folder is therefore in
    // place before the inventory exists and is removed only after it is gone, and the heap scope
    // outlives the inventory that uses it.
    InventoryUserFolder m_folder;
    HeapScope m_scope{1 << 16};
    Inventory m_inventory{m_scope};
};

TEST_F(InventoryParts, PartsAreGroupedByDefinitionWithTheirRam) {
    Own(1, 20, InventoryItemType::Part, "2020-05");
    PartInstance fitted;
    fitted.parentId = InventoryTestId(1);
    fitted.name = "Car";
    // The parent and name travel through the item's ram: they are encoded here and must come back
    // out of GetPartProperties below. Items with an empty ram get no parent.
    EncodeRam(fitted, Own(2, 10, InventoryItemType::Part, "2021").m_ram);
    // In plain byte order this date would come before "2019-02", but it is one character longer
    // and so ranks behind all the shorter ones.
    Own(3, 20, InventoryItemType::Part, "2019-010");
    // This item and the last one have the shortest dates of all but are not parts. They must not
    // affect the date of definition 20 or create a group for 30.
    Own(4, 20, InventoryItemType::Vehicle, "1");
    Own(5, 20, InventoryItemType::Part, "2019-02");
    Own(6, 20, InventoryItemType::Part, "2019-01");
    Own(7, 30, InventoryItemType::Unknown, "0");

    rde::vector<PartProperties> parts;
    ASSERT_TRUE(m_inventory.GetPartProperties(parts));
    ASSERT_EQ(parts.size(), 2u);
    // Groups follow the first appearance of their definition, so 20 comes before 10. Within a
    // group the instances keep the order of the items.
    EXPECT_EQ(parts[0].itemDefId, 20u);
    std::vector<u8> order;
    for (const PartInstance& i : parts[0].instances) order.push_back(i.id.bytes[0]);
    EXPECT_EQ(order, (std::vector<u8>{1, 3, 5, 6}));
    EXPECT_EQ(parts[0].acquired, rde::string("2019-01")) << "shorter first, then bytewise";
    EXPECT_TRUE(parts[0].instances[0].parentId.IsNone());
    EXPECT_EQ(parts[1].instances[0].parentId, InventoryTestId(1));
    EXPECT_EQ(parts[1].instances[0].name, rde::string("Car"));
    EXPECT_EQ(parts[1].acquired, rde::string("2021"));

    // A copy owns its texts and instances.
    PartProperties copy = parts[1];
    parts[1].instances[0].name = "changed";
    EXPECT_EQ(copy.instances[0].name, rde::string("Car"));
}

TEST_F(InventoryParts, OneFixedVehiclePerDefinitionAndMalformedPartsFail) {
    InventoryLogOn on;
    struct Case {
        const char* parts;
        bool ok;
        std::vector<u32> ids;
        const char* logged;
    };
    // A trailing comma is allowed, but an empty field before another comma fails. Leading spaces
    // and a sign are accepted, and -1 wraps to 0xFFFFFFFF. Both 0 and text that is not a number
    // are refused. The ids read before a failure stay in the list.
    const Case cases[] = {
        {"", true, {}, nullptr},
        {"12,34", true, {12, 34}, nullptr},
        {"12,34,", true, {12, 34}, nullptr},
        {" +12,-1, 7", true, {12, 0xFFFFFFFFu, 7}, nullptr},
        {"12,,34", false, {12}, "Part not found in part String in AddVehicleParts Car"},
        {",,", false, {}, "Part not found in part String in AddVehicleParts Car"},
        {"12,abc", false, {12}, "Item def ID invalid [abc] in part String in AddVehicleParts Car"},
        {"0", false, {}, "Item def ID invalid [0] in part String in AddVehicleParts Car"},
    };
    for (const Case& c : cases) {
        m_inventory.m_items.clear();
        OwnVehicle(1, 5, "Car", c.parts);
        OwnVehicle(2, 5, "Second of the same", "");
        OwnVehicle(3, 6, "Other", "7");
        LogCapture log;
        rde::vector<FixedVehicleProperties> out;
        EXPECT_EQ(m_inventory.GetFixedVehicles(out), c.ok) << c.parts;
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged)) << c.parts << "\n" << ::testing::PrintToString(log.Lines());
        }
        // A bad part string in the first vehicle ends the search, so definition 6 is not reached
        // and only the unfinished entry remains. Otherwise there is one entry for 5 and one for 6,
        // as the second item of 5 is ignored.
        ASSERT_EQ(out.size(), c.ok ? 2u : 1u) << "a failure keeps the entries so far";
        EXPECT_EQ(out[0].definition, 5u);
        EXPECT_EQ(out[0].name, rde::string("Car")) << "the first item of a definition wins";
        EXPECT_EQ(out[0].loadout, rde::string("Loadout"));
        EXPECT_EQ(std::vector<u32>(out[0].parts.begin(), out[0].parts.end()), c.ids) << c.parts;
    }
    // Quiet while the channel is off.
    g_inventoryLog.Set(false);
    LogCapture log;
    rde::vector<FixedVehicleProperties> out;
    m_inventory.m_items.clear();
    OwnVehicle(1, 5, "Car", "0");
    // Only the message depends on the channel. The bad string must still make the call fail.
    EXPECT_FALSE(m_inventory.GetFixedVehicles(out));
    EXPECT_FALSE(log.Has("AddVehicleParts"));
}

TEST_F(InventoryParts, OnlyIdleAnswersAndRequestsReturnToIdleOnThePoll) {
    Own(1, 20, InventoryItemType::Part);
    rde::vector<PartProperties> parts;
    // One element is put into each list beforehand, so a refused call that cleared or filled its
    // output would show up in the size.
    parts.resize(1);
    rde::vector<FixedVehicleProperties> vehicles;
    vehicles.resize(1);
    struct Case {
        bool (Inventory::*request)();
        InventoryState state;
        const char* logged;
    };
    const Case cases[] = {{&Inventory::RequestGrantItems, InventoryState::GrantRequested, "Grant request not served"},
                          {&Inventory::RequestConsumeItems, InventoryState::ConsumeRequested,
                           "Consume request not served"}};
    for (const Case& c : cases) {
        // The request is accepted only from Idle. It moves the state on at once, so until the next
        // Poll every other call below is refused, including a second request of the same kind.
        ASSERT_TRUE((m_inventory.*c.request)());
        EXPECT_EQ(m_inventory.m_state, c.state);
        EXPECT_FALSE(m_inventory.RequestGrantItems());
        EXPECT_FALSE(m_inventory.RequestConsumeItems());
        EXPECT_FALSE(m_inventory.RefreshFromServer());
        EXPECT_FALSE(m_inventory.GetPartProperties(parts));
        EXPECT_FALSE(m_inventory.GetFixedVehicles(vehicles));
        EXPECT_EQ(parts.size(), 1u) << "untouched";
        EXPECT_EQ(vehicles.size(), 1u) << "untouched";
        PartInstance instance;
        instance.id = InventoryTestId(1);
        instance.parentId = InventoryTestId(2);
        // The instance names an owned item and gives it a parent, so there is something to store.
        // The result of -1 and the empty ram show that nothing was written.
        parts[0].instances.push_back(instance);
        EXPECT_EQ(m_inventory.SetPartProperties(parts, nullptr, nullptr), -1);
        EXPECT_TRUE(m_inventory.m_items[0].m_ram.empty());
        parts[0].instances.clear();

        LogCapture log;
        // The poll gives up the pending request, logs that and returns to Idle. The second case
        // relies on this, since its own request would otherwise be refused.
        m_inventory.Poll();
        EXPECT_TRUE(log.Has(c.logged));
        EXPECT_EQ(m_inventory.m_state, InventoryState::Idle);
    }
}

}  // namespace
}  // namespace tavik::test
