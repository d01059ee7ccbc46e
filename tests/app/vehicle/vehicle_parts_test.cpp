#include <gtest/gtest.h>

#include <string>

#include "core/asset_test_support.h"
#include "online/inventory.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "vehicle/fixed_vehicles.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {
namespace {

std::string Part(const std::string& id, const std::string& slot, const std::string& type = "",
                 const std::string& parents = "") {
    return "{\"itemdefid\":" + id + ",\"body_part\":\"" + slot +
           "\",\"name_english\":\"N\",\"description_english\":\"D\",\"model_asset\":\"m.model\",\"type\":\"" + type +
           "\",\"parent_types\":\"" + parents + "\",\"series\":\"S\"}";
}

class VehiclePartsTest : public ::testing::Test {
protected:
    VehiclePartsTest() { internal::SetAssetRequestSinkForTest(*root, &loader.sink); }
    // The claim is met and given back, so the root ends empty.
    ~VehiclePartsTest() override {
        if (released) return;
        assets->Close();
        loader.Complete(0, workers, {"[]"});
        loader.requests.clear();
        EXPECT_GT(test::RoundsUntilLoaded(*assets, workers), 0);
        EXPECT_TRUE(test::ReleaseAll(*assets, workers));
    }

    bool released = false;
    test::HeapScope scope{4 << 20};
    test::FakeWorkers workers{1};
    std::unique_ptr<test::AsWorker> asWorker0 = workers.Use(0);
    test::FakeLoader loader;
    AssetRoot* root = AssetRoot::New(scope, nullptr, 2048, 16);
    AssetScope* assets = scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(1), *root, "GameSystems");
    Inventory* inventory = scope.Get().New<Inventory>(scope);
    VehicleParts* parts = scope.Get().New<VehicleParts>(scope, *assets, *inventory);
};

TEST_F(VehiclePartsTest, ClaimsTheCatalogueAndBuildsItWhenLoaded) {
    scope.Get().New<FixedVehicles>(scope, *assets, *inventory);
    ASSERT_NE(parts->CatalogueAsset(), nullptr);
    EXPECT_STREQ(parts->CatalogueAsset()->name.strName, "vehicleparts.json");
    assets->Close();
    ASSERT_EQ(loader.requests.size(), 1u);
    const std::string json = "[" + Part("10", "Chassis", "chassis") + "," + Part("11", "Tyre", "tyre", "hub") + "]";
    loader.Complete(0, workers, {json});
    loader.requests.clear();
    EXPECT_GT(test::RoundsUntilLoaded(*assets, workers), 0);

    const void* data = parts->CatalogueAsset()->Data();
    parts->OnLoaded(scope, data);
    ASSERT_EQ(parts->PartDefs().Size(), 2u);
    EXPECT_STREQ(static_cast<const char*>(data), json.c_str()) << "the loaded bytes are not parsed in place";
    const VehiclePartDef* tyre = parts->GetPartDef(11);
    ASSERT_NE(tyre, nullptr);
    EXPECT_EQ(tyre->m_bodyPartId, CarConfig::BodyPartModel_NumOf);
    EXPECT_EQ(tyre->m_cornerPartId, 4);
    EXPECT_STREQ(tyre->m_modelAsset, "m.model");
    EXPECT_EQ(parts->GetPartDef(12), nullptr);
    EXPECT_TRUE(test::ReleaseAll(*assets, workers));
    released = true;

    test::ExpectAssertions expect;
    parts->OnLoaded(scope, nullptr);
    EXPECT_TRUE(expect.Saw("data"));
}

TEST_F(VehiclePartsTest, AnyBadEntryLogsAndKeepsTheCatalogueEmpty) {
    const struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"[", "JSON error in: vehicleparts.json (offset 1)"},
        {"{}", "Document is not an array"},
        {"[]", "Document array is empty"},
        {"[3]", "Not an object! 6"},
        {"[" + Part("-1", "Chassis") + "]", "Not a uint! 6"},
        {"[" + Part("1.5", "Chassis") + "]", "Failed to load itemdefid"},
        {"[{\"body_part\":\"Chassis\"}]", "itemdefid not found"},
        {"[" + Part("1", "Wheel") + "]", "Failed to load body_part Wheel"},
        {"[" + Part("1", "Chassis") + ",{\"itemdefid\":2,\"body_part\":\"Hub\"}]", "Failed to load name_english"},
        {"[{\"itemdefid\":2,\"body_part\":7}]", "Not a string! 6"},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        parts->LoadPartDefs(scope, c.text.c_str());
        EXPECT_TRUE(log.Has(c.line)) << c.text;
        EXPECT_EQ(parts->PartDefs().Size(), 0u) << c.text;
    }
}

TEST_F(VehiclePartsTest, SlotNamesResolveBothWays) {
    CarConfig::BodyPartModel body = CarConfig::Chassis;
    CarConfig::CornerPartModel corner = CarConfig::CornerPartModel_NumOf;
    EXPECT_TRUE(parts->FindPartID("Extra6", &body, &corner));
    EXPECT_EQ(body, 30);
    EXPECT_EQ(corner, CarConfig::CornerPartModel_NumOf);
    EXPECT_TRUE(parts->FindPartID("SwingarmHinge", &body, &corner));
    EXPECT_EQ(body, CarConfig::BodyPartModel_NumOf);
    EXPECT_EQ(corner, 0);
    EXPECT_FALSE(parts->FindPartID("chassis", &body, &corner)) << "names compare exactly";
    EXPECT_STREQ(parts->GetBodyPartName(3), "Chassis");
    EXPECT_EQ(parts->GetBodyPartName(31), nullptr);
    EXPECT_STREQ(parts->GetCornerPartName(4), "Tyre");
    EXPECT_EQ(parts->GetCornerPartName(5), nullptr);
}

TEST_F(VehiclePartsTest, ParentKindsDecideWhereAPartFits) {
    const std::string json = "[" + Part("1", "Chassis", "chassis sport") + "," + Part("2", "Chassis", "chassis") + "," +
                             Part("3", "Chassis", "body a b c") + "," +
                             Part("4", "Wings", "", "chassis sport,, body a b c") + "," +
                             Part("5", "Wings", "", "chassis") + "," + Part("6", "Wings") + "," +
                             Part("7", "Wings", "", "x,  chassis") + "]";
    parts->LoadPartDefs(scope, json.c_str());
    ASSERT_EQ(parts->PartDefs().Size(), 7u);
    const VehiclePartDef* d[8] = {};
    for (u32 i = 1; i <= 7; ++i) d[i] = parts->GetPartDef(i);
    EXPECT_EQ(d[3]->m_type.m_rest, rde::string("b c"));
    ASSERT_EQ(d[4]->m_parentTypes.size(), 2u) << "the empty piece is skipped";
    ASSERT_EQ(d[7]->m_parentTypes.size(), 2u);
    EXPECT_EQ(d[7]->m_parentTypes[1].m_first, rde::string("")) << "only one space after a comma is skipped";

    const struct {
        int part, parent;
        bool fits;
    } cases[] = {
        {4, 1, true}, {4, 2, false}, {4, 3, true},  {5, 1, true},
        {5, 2, true}, {6, 3, true},  {7, 2, false}, {5, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d[c.part]->CanBeParentedTo(d[c.parent]), c.fits) << c.part << " on " << c.parent;
    test::ExpectAssertions expect;
    EXPECT_FALSE(d[4]->CanBeParentedTo(nullptr));
    EXPECT_TRUE(expect.Saw("parent"));
}

}  // namespace
}  // namespace tavik
