/*
 * Checks how a flat list of owned items becomes vehicle trees and a spare list, and how these turn
 * back into records to save. Most tests put items in the fixture's inventory, load, and compare
 * chains, spare ids and log lines. CollectPartProperties then gives the saved form, which Records
 * prints as definition:id<-parent name/loadout. The last test reaches the same load through the
 * buttons of the developer window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/imgui_headless.h"
#include "vehicle/vehicle_parts_window.h"
#include "vehicle_parts_fixture.h"

namespace tavik {
namespace {

using test::InstanceId;

// Loads the sample catalogue before the test body, because a load is refused until the part
// definitions are there.
class VehicleAssemblyTest : public test::VehiclePartsFixture {
protected:
    VehicleAssemblyTest() { LoadSampleCatalogue(); }
};

// Hinges 1010, 1020, 1030 and 1040 hang directly on chassis 1000 and take corners 0 to 3 in that
// order; the other corner parts follow their parent ids. The empty spare list shows that no item
// was left over.
TEST_F(VehicleAssemblyTest, BuildsOneTreePerChassisWithItsCorners) {
    OwnCar(1000, "Racer");
    Own(kBodyTop, 5, 1000);
    ASSERT_TRUE(Load());
    ASSERT_EQ(parts->Vehicles()->size(), 1u);
    const VehiclePart& car = *(*parts->Vehicles())[0];
    EXPECT_EQ(car.m_name, rde::string("Racer"));
    EXPECT_EQ(car.m_loadout, rde::string("loadout"));
    EXPECT_EQ(car.Child(CarConfig::Wings)->m_id, InstanceId(1001));
    EXPECT_EQ(car.Child(CarConfig::BodyTop)->m_id, InstanceId(5));
    for (u32 corner = 0; corner < 4; ++corner)
        EXPECT_EQ(Chain(car, corner), (std::vector<u32>{kHinge, kSwingarm, kHub, kRim, kTyre})) << corner;
    EXPECT_EQ(Chain(car, 0).size(), 5u);
    EXPECT_EQ(car.Child(CarConfig::BodyPartModel_NumOf)->m_id, InstanceId(1010)) << "hinges take slots in order";
    EXPECT_TRUE(parts->SpareParts()->empty());
}

TEST_F(VehicleAssemblyTest, ChassisWithoutPartsOrNameGoesOnTheShelf) {
    Own(kChassis, 1);
    Own(kChassis, 2, 0, "Kept");
    Own(kWings, 3);
    ASSERT_TRUE(Load());
    // A shelved chassis is in both lists: it counts as a vehicle here and its id is also among the
    // spares.
    ASSERT_EQ(parts->Vehicles()->size(), 2u);
    EXPECT_TRUE(VehicleById(1)->m_name.empty());
    EXPECT_EQ(SpareIds(kChassis), std::vector<int>{1});
    EXPECT_EQ(VehicleById(2)->m_name, rde::string("Kept")) << "a named chassis stays a vehicle";
    EXPECT_EQ(SpareIds(kWings), std::vector<int>{3});

    // The shelved chassis is saved once, with an empty name and no parent.
    rde::vector<PartProperties> saved;
    parts->CollectPartProperties(saved);
    EXPECT_EQ(Records(saved), (std::vector<std::string>{"100:1<-0 /", "100:2<-0 Kept/", "200:3<-0 /"}));
}

TEST_F(VehicleAssemblyTest, UnnamedVehiclesGetTheNextFreeNumber) {
    // The next number is one above the highest found, so 7 and 3 give 8. Digits are read up to the
    // first other character, which makes "12b" count as 12. A missing space, a different beginning
    // or a negative number does not count. Results stop at 99, even when the digits are too many
    // for an integer.
    const struct {
        std::vector<const char*> named;
        const char* next;
    } cases[] = {
        {{}, "Custom Vehicle 1"},
        {{"Custom Vehicle 7", "Custom Vehicle 3"}, "Custom Vehicle 8"},
        {{"Custom Vehicle9", "Custom Vehicle", "My Custom Vehicle 40"}, "Custom Vehicle 1"},
        {{"Custom Vehicle 12b"}, "Custom Vehicle 13"},
        {{"Custom Vehicle  -5"}, "Custom Vehicle 1"},
        {{"Custom Vehicle 98"}, "Custom Vehicle 99"},
        {{"Custom Vehicle 99"}, "Custom Vehicle 99"},
        {{"Custom Vehicle 99999999999999999999999"}, "Custom Vehicle 99"},
    };
    for (const auto& c : cases) {
        inventory->m_items.clear();
        int id = 1;
        for (const char* name : c.named) Own(kChassis, id++, 0, name);
        // This car has no name and so is the one to receive the generated one; the chassis in the
        // table just occupy numbers.
        OwnCar(100);
        ASSERT_TRUE(Load());
        EXPECT_NE(Vehicle(c.next), nullptr) << c.next;
    }

    // Numbers rise along the vehicle list.
    inventory->m_items.clear();
    // The name given to the first car counts when the second is named, so two unnamed cars do not
    // end up alike.
    OwnCar(100);
    OwnCar(200);
    ASSERT_TRUE(Load());
    EXPECT_EQ(VehicleById(100)->m_name, rde::string("Custom Vehicle 1"));
    EXPECT_EQ(VehicleById(200)->m_name, rde::string("Custom Vehicle 2"));
}

TEST_F(VehicleAssemblyTest, PartsThatCannotBeFittedBecomeSpare) {
    // Each case lists the log line it expects and the ids that must turn up as spare, by
    // definition.
    const struct {
        const char* what;
        std::function<void(VehicleAssemblyTest&)> own;
        const char* line;  // "" when nothing is logged
        std::vector<std::pair<u32, std::vector<int>>> spare;
    } cases[] = {
        {"fifth hinge",
         [](VehicleAssemblyTest& t) {
             // OwnCar has filled the four corners, so hinge 7 finds no place. Its swingarm is not
             // lost with it but becomes a spare in its own right.
             t.OwnCar(100, "Car");
             t.Own(kHinge, 7, 100);
             t.Own(kSwingarm, 8, 7);
         },
         "ERROR : VehicleParts : Chassis already has four swingarm hinges", {{kHinge, {7}}, {kSwingarm, {8}}}},
        {"occupied slot",
         [](VehicleAssemblyTest& t) {
             // Wing A, id 101, holds the slot already and stays; the later part is the one
             // shelved.
             t.OwnCar(100, "Car");
             t.Own(kWingsB, 7, 100);
         },
         "ERROR : VehicleParts : Chassis [Car] already has part in that slot! 2 old child is [Wing A], new child is "
         "[Wing B]",
         {{kWingsB, {7}}}},
        {"second swingarm",
         [](VehicleAssemblyTest& t) {
             // 110 is the hinge of corner 0, which already carries swingarm 111.
             t.OwnCar(100, "Car");
             t.Own(kSwingarm, 7, 110);
         },
         "", {{kSwingarm, {7}}}},
        {"rim without hub",
         [](VehicleAssemblyTest& t) {
             // The rim names the swingarm as its parent, but a hub has to come between them. The
             // gap is not bridged, so the rim becomes spare.
             t.Own(kChassis, 1, 0, "Car");
             t.Own(kHinge, 2, 1);
             t.Own(kSwingarm, 3, 2);
             t.Own(kRim, 4, 3);
         },
         "", {{kRim, {4}}}},
        {"exterior on a chassis",
         [](VehicleAssemblyTest& t) {
             t.Own(kChassis, 1, 0, "Car");
             t.Own(kExterior, 2, 1);
         },
         "ERROR : VehicleParts : Part 203 ilegally parented to a chassis", {{kExterior, {2}}}},
        {"swingarm on a chassis",
         [](VehicleAssemblyTest& t) {
             t.Own(kChassis, 1, 0, "Car");
             t.Own(kSwingarm, 2, 1);
         },
         "ERROR : VehicleParts : Part 301 ilegally parented to a chassis", {{kSwingarm, {2}}}},
        {"parent is a body part, a tyre or not owned",
         [](VehicleAssemblyTest& t) {
             // 101 is a Wings part and 114 a tyre, neither of which takes children, and 555 is not
             // owned. The three items end up as spares without a log line being expected.
             t.OwnCar(100, "Car");
             t.Own(kHub, 7, 101);
             t.Own(kWingsB, 8, 114);
             t.Own(kSwingarm, 9, 555);
         },
         "", {{kHub, {7}}, {kWingsB, {8}}, {kSwingarm, {9}}}},
        {"chassis without an id adopts no unfitted part",
         [](VehicleAssemblyTest& t) {
             // Parent id 0 means that an item is not fitted. A chassis whose own id is 0 would
             // match the loose hinge if ids were simply compared, so this hinge must stay spare.
             t.Own(kChassis, 0, 0, "Car");
             t.Own(kHinge, 7);
         },
         "", {{kHinge, {7}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inventory->m_items.clear();
        c.own(*this);
        test::LogCapture log;
        ASSERT_TRUE(Load());
        if (*c.line) {
            EXPECT_EQ(log.Count(c.line), 1);
        }
        // Comparing the number of entries as well catches a spare part of a definition that the
        // case does not mention.
        size_t spareDefs = 0;
        for (const auto& [def, ids] : c.spare) {
            EXPECT_EQ(SpareIds(def), ids) << def;
            spareDefs += !ids.empty();
        }
        EXPECT_EQ(parts->SpareParts()->size(), spareDefs);
    }
}

// Hinge 2 takes corner 0 and stays bare. Hinge 3 takes corner 1 with its swingarm, but the tyre
// names that swingarm as parent, where a hub belongs, and is shelved.
TEST_F(VehicleAssemblyTest, ShortChainsKeepWhatIsThere) {
    Own(kChassis, 1, 0, "Car");
    Own(kHinge, 2, 1);
    Own(kHinge, 3, 1);
    Own(kSwingarm, 4, 3);
    Own(kTyre, 5, 4);
    ASSERT_TRUE(Load());
    const VehiclePart& car = *VehicleById(1);
    EXPECT_EQ(Chain(car, 0), std::vector<u32>{kHinge});
    EXPECT_EQ(Chain(car, 1), (std::vector<u32>{kHinge, kSwingarm}));
    EXPECT_EQ(SpareIds(kTyre), std::vector<int>{5});
}

// Items 2 and 4 share the unknown definition 999. The error comes once for each of them, while
// each of the two warnings comes once in total. The items are left out of the save too, and the
// hinge above item 4 keeps its place.
TEST_F(VehicleAssemblyTest, UnknownDefinitionsAreInNeitherList) {
    Own(kChassis, 1, 0, "Car");
    Own(kUnknown, 2, 1);
    Own(kHinge, 3, 1);
    Own(kUnknown, 4, 3);
    test::LogCapture log;
    ASSERT_TRUE(Load());
    EXPECT_EQ(log.Count("WARN : VehicleParts : Chassis part def not found! 999"), 1);
    EXPECT_EQ(log.Count("ERROR : VehicleParts : Child part def not found! 999"), 2) << "under the chassis and a hinge";
    EXPECT_EQ(log.Count("WARN : VehicleParts : Vehicle part def not found! 999"), 1);
    EXPECT_EQ(Chain(*VehicleById(1), 0), std::vector<u32>{kHinge});
    rde::vector<PartProperties> saved;
    parts->CollectPartProperties(saved);
    EXPECT_EQ(Records(saved), (std::vector<std::string>{"100:1<-0 Car/", "300:3<-1 /"}));
}

TEST_F(VehicleAssemblyTest, RefusesWhileTheInventoryIsBusy) {
    OwnCar(100, "Car");
    // A first successful load matters here: the null lists below then show that the refused load
    // dropped the earlier result.
    ASSERT_TRUE(Load());
    inventory->m_state = InventoryState::Syncing;
    EXPECT_FALSE(parts->LoadVehicles());
    EXPECT_EQ(parts->Vehicles(), nullptr);
    EXPECT_EQ(parts->SpareParts(), nullptr);
}

// Leaves the catalogue out, so a load has items to work on but no definitions for them.
class VehicleAssemblyWithoutCatalogueTest : public test::VehiclePartsFixture {};

TEST_F(VehicleAssemblyWithoutCatalogueTest, RefusesToLoad) {
    Own(kChassis, 1, 0, "Car");
    test::LogCapture log;
    EXPECT_FALSE(parts->LoadVehicles());
    EXPECT_EQ(log.Count("WARN : VehicleParts : Cannot load vehicles as the vehicle part defintions aren't loaded yet!"),
              1);
    EXPECT_EQ(parts->Vehicles(), nullptr);
}

TEST_F(VehicleAssemblyTest, SavedTreesLoadBackTheSame) {
    // Covers the kinds of record a save has to carry: a car that needs a name, a named car, a
    // shelved chassis, a wing whose slot is taken and a loose rim.
    OwnCar(100);
    OwnCar(200, "Named");
    Own(kChassis, 300);
    Own(kWingsB, 301, 100);
    Own(kRim, 302);
    ASSERT_TRUE(Load());
    rde::vector<PartProperties> first;
    parts->CollectPartProperties(first);
    const std::vector<std::string> records = Records(first);
    EXPECT_EQ(records.size(), inventory->m_items.size()) << "every owned instance once";
    EXPECT_NE(std::find(records.begin(), records.end(), "100:100<-0 Custom Vehicle 1/loadout"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "300:110<-100 /"), records.end());
    // Item 301 was owned with parent 100, but its slot was taken. It is saved with parent 0, so
    // the next load finds it as a plain spare.
    EXPECT_NE(std::find(records.begin(), records.end(), "201:301<-0 /"), records.end());

    EXPECT_EQ(inventory->SetPartProperties(first, nullptr, nullptr), -1) << "no platform to upload to";
    ASSERT_TRUE(Load());
    rde::vector<PartProperties> second;
    parts->CollectPartProperties(second);
    // The records are compared unsorted, so the order must also survive the round trip.
    EXPECT_EQ(Records(second), records);
    EXPECT_EQ(Vehicle("Custom Vehicle 1")->m_id, InstanceId(100)) << "the generated name was saved";
}

TEST_F(VehicleAssemblyTest, AnInstanceIsSavedOnce) {
    rde::vector<PartProperties> list;
    PartInstance first;
    first.id = InstanceId(1);
    first.parentId = InstanceId(2);
    PartInstance again = first;
    again.parentId = InstanceId(3);
    AddToItemParents(list, kHub, first);
    test::LogCapture log;
    // The same id arrives with another parent. The call logs an error, leaves the record with
    // parent 2 as it is and still returns the definition's entry, so the caller gets a usable
    // pointer.
    const PartProperties* entry = AddToItemParents(list, kHub, again);
    EXPECT_EQ(log.Count("ERROR : VehicleParts : "), 1);
    ASSERT_EQ(entry, &list[0]);
    ASSERT_EQ(entry->instances.size(), 1u);
    EXPECT_EQ(entry->instances[0].parentId, InstanceId(2)) << "the first record stays";

    // Two owned items with one id reach the save once.
    inventory->m_items.clear();
    Own(kChassis, 1, 0, "Car");
    Own(kHinge, 2, 1);
    Own(kHinge, 2, 1);
    ASSERT_TRUE(parts->LoadVehicles());
    rde::vector<PartProperties> saved;
    parts->CollectPartProperties(saved);
    EXPECT_EQ(Records(saved), (std::vector<std::string>{"100:1<-0 Car/", "300:2<-1 /"}));
}

TEST_F(VehicleAssemblyTest, DeveloperWindowListsTreesAndLoads) {
    OwnCar(100, "Car");
    Own(kRim, 7);
    ImGuiVehiclePartsWindow* window = nullptr;
    // The cast is checked by nothing but the name, so the name must belong to this window type.
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) {
        if (std::string(w.GetName()) == "VehicleParts") window = static_cast<ImGuiVehiclePartsWindow*>(&w);
    });
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCategory(0), "Game");
    EXPECT_STREQ(window->GetCategory(1), "Menu");
    EXPECT_EQ(window->GetWindowFlags(), 64);

    test::ImGuiHeadless gui;
    // The same drawing code goes to Frame and Press, so the button ids looked up under
    // "VehicleParts" match what is on screen.
    auto draw = [&] {
        ImGui::Begin("VehicleParts", nullptr, window->GetWindowFlags());
        window->Draw();
        ImGui::End();
    };
    // Draws once with nothing loaded: the window must cope with null lists, and drawing alone must
    // not start a load.
    gui.Frame(draw);
    EXPECT_EQ(parts->Vehicles(), nullptr);
    gui.Press(gui.Id("VehicleParts", {"Load"}), draw);
    ASSERT_NE(parts->Vehicles(), nullptr) << "the Load button loads the vehicles";
    EXPECT_EQ(parts->Vehicles()->size(), 1u);
    // Draws again with a tree and a spare rim to list, before the second button is pressed.
    gui.Frame(draw);
    gui.Press(gui.Id("VehicleParts", {"GrantItems"}), draw);
    EXPECT_EQ(inventory->m_state, InventoryState::GrantRequested);
}

}  // namespace
}  // namespace tavik
