// Whole owned vehicles built into part trees straight from the catalogue,
// the inventory's vehicle records they start from, and their window.
#include "vehicle/fixed_vehicles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/vehicle/vehicle_parts_fixture.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik::test {
namespace {

// Turns owned-vehicle records of the inventory into trees of parts and checks the list, the lookup
// by name and the developer window over them. A test fills the catalogue and the inventory, calls
// Load, then walks the trees through GetVehicle and Child. The root is the chassis; body parts
// hang in their own slots and the corner chains in the slots from BodyPartModel_NumOf on. The
// catalogue has to be loaded before Load, or the list comes out empty. Load builds the list anew,
// so tests fetch vehicles again after it.
class FixedVehiclesTest : public VehiclePartsFixture {
protected:
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < fixed->GetNumVehicles(); ++i) out.push_back(fixed->GetVehicle(i)->m_name.c_str());
        return out;
    }

    // This initializer runs right after the base constructor and dereferences assets and
    // inventory, so the base must have set both up by then and not in SetUp.
    FixedVehicles* fixed = scope.Get().New<FixedVehicles>(scope, *assets, *inventory);
};

TEST_F(FixedVehiclesTest, RecordsWithoutChassisAreLeftOutAndTheRestKeepTheirOrder) {
    LoadSampleCatalogue();
    OwnVehicle(1, "First", "100,200");
    OwnVehicle(2, "No chassis", "200,202");
    // This record lists known parts but no chassis, so there is no root to hang them on.
    OwnVehicle(3, "Unknown parts", "999,100");
    // Definition 1 is already taken by "First", so this record is left out although it lists a
    // chassis.
    OwnVehicle(1, "Same definition again", "100");
    ASSERT_TRUE(fixed->Load(parts));
    EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Unknown parts"}));
    const VehiclePart& v = *fixed->GetVehicle(0);
    EXPECT_EQ(v.m_loadout, rde::string("L"));
    EXPECT_TRUE(v.m_acquired.empty());
    EXPECT_EQ(v.ChildSlots(), VehicleParts::kChassisSlots);

    // A second load rebuilds the list from scratch.
    inventory->m_items.erase(inventory->m_items.begin() + 2);
    // The erased item is "Unknown parts". "No chassis" and "Same definition again" are still in
    // the inventory and are still left out, which leaves one name.
    ASSERT_TRUE(fixed->Load(parts));
    EXPECT_EQ(Names(), (std::vector<std::string>{"First"}));
}

TEST_F(FixedVehiclesTest, FirstListedPartWinsItsSlotAndExteriorIsNeverFitted) {
    LoadSampleCatalogue();
    // The chassis 100 stands third, so it need not lead the list. Among the wings only the order
    // counts: kWingsB comes first and keeps the slot.
    OwnVehicle(1, "Car", "203,201,100,200,202");
    ASSERT_TRUE(fixed->Load(parts));
    const VehiclePart& v = *fixed->GetVehicle(0);
    EXPECT_EQ(v.m_partDef->m_itemDefId, u32(kChassis));
    EXPECT_EQ(v.Child(CarConfig::Exterior), nullptr);
    ASSERT_NE(v.Child(CarConfig::Wings), nullptr);
    EXPECT_EQ(v.Child(CarConfig::Wings)->m_partDef->m_itemDefId, u32(kWingsB));
    ASSERT_NE(v.Child(CarConfig::BodyTop), nullptr);
    EXPECT_EQ(v.Child(CarConfig::BodyTop)->ChildSlots(), 0u);
    // Looks at every other slot of the chassis, so a losing or unfittable part that landed in a
    // wrong slot would show up here.
    for (u32 slot = 0; slot < v.ChildSlots(); ++slot) {
        if (slot != CarConfig::Wings && slot != CarConfig::BodyTop) {
            EXPECT_EQ(v.Child(slot), nullptr) << slot;
        }
    }
}

TEST_F(FixedVehiclesTest, CornerChainStopsAtTheFirstMissingPositionOnCornerZeroOnly) {
    LoadSampleCatalogue();
    struct Case {
        const char* parts;
        std::vector<u32> chain;
    };
    // The chain runs hinge 300, swingarm 301, hub 302, rim 303, tyre 304, each one the child of
    // the one before. The last case lists them backwards and gives the same chain, so only a
    // missing part cuts it, not the order.
    const Case cases[] = {
        {"100,300,301,302,303,304", {kHinge, kSwingarm, kHub, kRim, kTyre}},
        {"100,302,300", {kHinge}},  // a hub without swingarm is left out
        {"100,301,302", {}},        // no hinge, no corner
        {"304,303,302,301,300,100", {kHinge, kSwingarm, kHub, kRim, kTyre}},
    };
    for (const Case& c : cases) {
        // The cases reuse definition 1. Without the clear, the first record would win and the
        // later ones would be left out as repeats.
        inventory->m_items.clear();
        OwnVehicle(1, "Car", c.parts);
        ASSERT_TRUE(fixed->Load(parts)) << c.parts;
        const VehiclePart& v = *fixed->GetVehicle(0);
        EXPECT_EQ(Chain(v, 0), c.chain) << c.parts;
        for (u32 corner = 1; corner < 4; ++corner) EXPECT_EQ(v.Child(CarConfig::BodyPartModel_NumOf + corner), nullptr);
        // Each part of the chain has one child slot, even the tyre, whose empty slot ends the
        // walk. With no hinge the loop does not run.
        for (const VehiclePart* p = v.Child(CarConfig::BodyPartModel_NumOf); p; p = p->Child(0))
            EXPECT_EQ(p->ChildSlots(), 1u);
    }
}

TEST_F(FixedVehiclesTest, NodeIdsAreMadeFromTheirDefinitionsLittleEndian) {
    LoadSampleCatalogue();
    OwnVehicle(1, "Car", "100,202,300,301");
    ASSERT_TRUE(fixed->Load(parts));
    const VehiclePart& v = *fixed->GetVehicle(0);
    // Writes three words into the first 12 bytes, lowest byte first: 300 is 0x12C and becomes 2C
    // 01 00 00. The later bytes are left as ItemInstanceId starts them.
    auto bytes = [](u32 a, u32 b, u32 c) {
        ItemInstanceId id;
        const u32 words[3] = {a, b, c};
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 4; ++i) id.bytes[4 * w + i] = u8(words[w] >> (8 * i));
        return id;
    };
    EXPECT_EQ(v.m_id, bytes(100, 3, 0));
    EXPECT_EQ(v.Child(CarConfig::BodyTop)->m_id, bytes(202, CarConfig::BodyTop, CarConfig::BodyTop));
    const VehiclePart* hinge = v.Child(CarConfig::BodyPartModel_NumOf);
    ASSERT_NE(hinge, nullptr);
    // The hinge and the swingarm share the second and third word, so within a corner the
    // definition id alone tells their ids apart.
    EXPECT_EQ(hinge->m_id, bytes(300, 31, 31));
    EXPECT_EQ(hinge->Child(0)->m_id, bytes(301, 31, 31));
    // Read byte by byte, without the lambda above, so a byte order mistaken in the same way on
    // both sides would still be caught.
    EXPECT_EQ(v.m_id.bytes[0], 100);
    EXPECT_EQ(v.m_id.bytes[4], 3);
    for (int i = 12; i < 32; ++i) EXPECT_EQ(v.m_id.bytes[i], 0) << i;
}

TEST_F(FixedVehiclesTest, WithoutCatalogueOrPartsObjectTheListIsEmptyButLoaded) {
    OwnVehicle(1, "Car", "100,200");
    EXPECT_TRUE(fixed->Load(parts));
    EXPECT_EQ(fixed->GetNumVehicles(), 0u);
    // A list that is there but empty means loaded with nothing in it; after a failed load the
    // pointer itself is null.
    ASSERT_NE(fixed->Vehicles(), nullptr);
    LoadSampleCatalogue();
    // Must exist before the call below, so that the assertion on the null parts object is caught
    // and can be asked for.
    ExpectAssertions expect;
    EXPECT_TRUE(fixed->Load(nullptr));
    EXPECT_TRUE(expect.Saw("vp"));
    EXPECT_EQ(fixed->GetNumVehicles(), 0u);
}

TEST_F(FixedVehiclesTest, InventoryThatCannotDeliverLeavesNoList) {
    LoadSampleCatalogue();
    OwnVehicle(1, "Car", "100");
    // Loads once with success first, so that the failing load has a list to drop.
    ASSERT_TRUE(fixed->Load(parts));
    inventory->m_state = InventoryState::Syncing;
    EXPECT_FALSE(fixed->Load(parts));
    EXPECT_EQ(fixed->Vehicles(), nullptr);
    EXPECT_EQ(fixed->GetNumVehicles(), 0u);
    EXPECT_EQ(fixed->GetVehicle(0), nullptr);
    // A failed search must leave the caller's index alone, so it starts from a value that would
    // show a write.
    u32 index = 7;
    EXPECT_EQ(fixed->FindVehicle("Car", &index), nullptr);
    EXPECT_EQ(index, 7u);
}

TEST_F(FixedVehiclesTest, FindVehicleMatchesWholeNamesAndGetVehiclePastTheEndIsNull) {
    LoadSampleCatalogue();
    OwnVehicle(1, "Car", "100");
    OwnVehicle(2, "", "100");
    OwnVehicle(3, "Car 2", "100");
    OwnVehicle(4, "", "100");
    ASSERT_TRUE(fixed->Load(parts));
    struct Case {
        const char* name;
        const VehiclePart* found;
        u32 index;
    };
    // Found vehicles are compared by pointer, so the entry itself must come back, not an equal
    // one. "Ca" is only the start of a name and "Car 22" runs past one, so neither matches, and
    // index keeps its 99.
    const Case cases[] = {{"Car", fixed->GetVehicle(0), 0},
                          {"Car 2", fixed->GetVehicle(2), 2},
                          {"", fixed->GetVehicle(1), 1},
                          {"Ca", nullptr, 99},
                          {"Car 22", nullptr, 99}};
    for (const Case& c : cases) {
        u32 index = 99;
        EXPECT_EQ(fixed->FindVehicle(c.name, &index), c.found) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    ExpectAssertions expect;
    // Four vehicles are loaded, so 4 is the first index past the end: it asserts and then returns
    // null.
    EXPECT_EQ(fixed->GetVehicle(4), nullptr);
    EXPECT_TRUE(expect.Saw("idx < m_vehicles->size()"));
}

TEST_F(FixedVehiclesTest, WindowListsEveryVehicleWithItsParts) {
    LoadSampleCatalogue();
    OwnVehicle(1, "Car", "100,202,300");
    OwnVehicle(2, "", "100");
    ASSERT_TRUE(fixed->Load(parts));
    ImGuiDeveloperWindow* window = nullptr;
    // The window is not reachable from fixed here, so it is looked up by name among all developer
    // windows.
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) {
        if (std::string(w.GetName()) == "FixedVehicles") window = &w;
    });
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCategory(0), "Game");
    EXPECT_STREQ(window->GetCategory(1), "Menu");
    EXPECT_EQ(window->GetCategory(2), nullptr);
    EXPECT_EQ(window->GetWindowFlags(), 64);
    ImGuiHeadless gui;
    std::string text;
    gui.Frame([&] {
        ImGui::Begin("FixedVehicles");
        // Logging has to start before Draw to catch its text, and the text is copied before
        // LogFinish, which empties the buffer.
        ImGui::LogToBuffer();
        window->Draw();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    });
    EXPECT_NE(text.find("FixedVehicles details"), std::string::npos) << text;
    EXPECT_NE(text.find("Vehicles"), std::string::npos) << text;
    EXPECT_NE(text.find("100 [Car]"), std::string::npos) << text;
    EXPECT_NE(text.find("202"), std::string::npos) << text;
    EXPECT_NE(text.find("300"), std::string::npos) << text;
    EXPECT_EQ(text.find("[]"), std::string::npos) << "an unnamed vehicle shows its id alone";
}

}  // namespace
}  // namespace tavik::test
