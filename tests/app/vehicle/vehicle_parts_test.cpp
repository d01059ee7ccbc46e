/*
 * Checks how VehicleParts turns catalogue text into part definitions and how these are then looked
 * up and matched to parents. One test drives the real path, from asset request through loaded
 * bytes to OnLoaded; the others hand text straight to LoadPartDefs or call the kind parsers alone.
 * Parsing works inside the buffer it is given and definitions point into it, so a text must
 * outlive the definitions it yields. A failed load leaves the present catalogue in place, which
 * decides what sizes the tests may expect after an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deep_json.h"
#include "tavik/core/json_parse.h"
#include "vehicle/fixed_vehicles.h"
#include "vehicle_parts_fixture.h"

namespace tavik {
namespace {

using test::PartJson;

class VehiclePartsTest : public test::VehiclePartsFixture {};

// Joins the three fields with bars so that an empty one still shows: "X Y Z W" reads "X|Y|Z W",
// while a lone "X" reads "X||".
std::string Words(const VehiclePartDef::PartType& t) {
    return std::string(t.m_first.c_str()) + "|" + t.m_second.c_str() + "|" + t.m_rest.c_str();
}

TEST_F(VehiclePartsTest, ParsesTheLoadedFileInPlaceOnce) {
    scope.Get().New<FixedVehicles>(scope, *assets, *inventory);
    ASSERT_NE(parts->CatalogueAsset(), nullptr);
    EXPECT_STREQ(parts->CatalogueAsset()->name.strName, "vehicleparts.json");
    assets->Close();
    // FixedVehicles was built on the same asset scope, yet one request comes out, and it is
    // answered with the catalogue.
    ASSERT_EQ(loader.requests.size(), 1u);
    const std::string json = "[" + PartJson("10", "Chassis", "chassis") + "," + PartJson("11", "Tyre", "tyre", "hub") + "]";
    loader.Complete(0, workers, {json});
    loader.requests.clear();
    EXPECT_GT(test::RoundsUntilLoaded(*assets, workers), 0);

    char* data = static_cast<char*>(parts->CatalogueAsset()->Data());
    parts->OnLoaded(scope, data);
    ASSERT_EQ(parts->PartDefs().Size(), 2u);
    const VehiclePartDef* tyre = parts->GetPartDef(11);
    ASSERT_NE(tyre, nullptr);
    // Each definition carries both a body and a corner id. The one that does not apply holds its
    // enum's NumOf value, so a tyre has BodyPartModel_NumOf here.
    EXPECT_EQ(tyre->m_bodyPartId, CarConfig::BodyPartModel_NumOf);
    EXPECT_EQ(tyre->m_cornerPartId, CarConfig::Tyre);
    EXPECT_STREQ(tyre->m_modelAsset, "m.model");
    EXPECT_TRUE(tyre->m_modelAsset >= data && tyre->m_modelAsset < data + json.size())
        << "texts are borrowed from the loaded bytes";
    EXPECT_EQ(parts->GetPartDef(12), nullptr);

    // The bytes are consumed: a second call must not parse them again.
    test::LogCapture log;
    parts->OnLoaded(scope, data);
    // The log has to be checked too: a failed load keeps the old definitions, so the size alone
    // would not reveal a second parse.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(parts->PartDefs().Size(), 2u);
    EXPECT_STREQ(parts->GetPartDef(11)->m_modelAsset, "m.model");

    EXPECT_TRUE(test::ReleaseAll(*assets, workers));
    // The scope is already closed and released, so the destructor must skip its own close,
    // completion and release.
    released = true;
    test::ExpectAssertions expect;
    parts->OnLoaded(scope, nullptr);
    EXPECT_TRUE(expect.Saw("data"));
}

TEST_F(VehiclePartsTest, AnyBadEntryLoadsNothingAndNamesOnlyTheFirstFailure) {
    const std::string good = PartJson("1", "Chassis");
    std::string noSeries = PartJson("2", "Hub");
    // Cuts 13 characters, the comma included, so the entry stays well-formed JSON and fails for
    // the missing field rather than for its syntax.
    noSeries.replace(noSeries.find(",\"series\":\"S\""), 13, "");
    // Lacks both fields, yet the expected lines name type alone: loading stops at the first field
    // that fails.
    std::string noTypeNorSeries = noSeries;
    noTypeNorSeries.replace(noTypeNorSeries.find(",\"type\":\"\""), 10, "");
    const struct {
        std::string text;
        std::vector<const char*> lines;  // every line the load logs, in order
    } cases[] = {
        {"[" + good + ",", {"JSON error in: vehicleparts.json (offset "}},
        {"{}", {"Document is not an array"}},
        {"[]", {"Document array is empty"}},
        {"[" + good + "," + noSeries + "]", {"series not found", "Failed to load series"}},
        {"[" + good + "," + noTypeNorSeries + "]", {"type not found", "Failed to load type"}},
        {"[" + PartJson("1", "bodytop") + "]", {"Failed to load body_part bodytop"}},
        {"[" + PartJson("-1", "Chassis") + "]", {"Not a uint! 6", "Failed to load itemdefid"}},
        {"[" + PartJson("1.5", "Chassis") + "]", {"Not a uint! 6", "Failed to load itemdefid"}},
        {"[" + PartJson("\"7\"", "Chassis") + "]", {"Not a uint! 5", "Failed to load itemdefid"}},
        {"[{\"body_part\":\"Chassis\"}]", {"itemdefid not found", "Failed to load itemdefid"}},
        {"[{\"itemdefid\":2,\"body_part\":7}]", {"Not a string! 6", "Failed to load body_part"}},
        {"[{\"itemdefid\":2}]", {"body_part not found", "Failed to load body_part"}},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        // A fresh writable copy for each case, because LoadPartDefs takes a mutable buffer and
        // parses in place.
        std::string text = c.text;
        parts->LoadPartDefs(scope, text.data());
        EXPECT_EQ(parts->PartDefs().Size(), 0u) << c.text;
        const std::vector<std::string> lines = log.Lines();
        // Comparing the number of lines exactly makes an extra message fail the case, not just a
        // missing one.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(std::string(" : INFO : VehicleParts : ") + c.lines[i]), std::string::npos)
                << lines[i];
        }
    }

    // A failed load keeps the catalogue that is there.
    LoadCatalogue("[" + good + "]");
    // The good entry goes through the fixture, which keeps its text alive. The bad text below can
    // be a local, since nothing of it enters the catalogue.
    ASSERT_EQ(parts->PartDefs().Size(), 1u);
    std::string bad = "[" + good + "," + noSeries + "]";
    parts->LoadPartDefs(scope, bad.data());
    EXPECT_EQ(parts->PartDefs().Size(), 1u);
    EXPECT_NE(parts->GetPartDef(1), nullptr);
}

TEST_F(VehiclePartsTest, DeepNestingIsRefusedAsAnyDamagedCatalogue) {
    const std::string valid = "[" + PartJson("1", "Chassis") + "]";
    for (const test::DeepJsonCase& c : test::DeepJsonCases(valid, kMaxPartCatalogueBytes)) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        LoadCatalogue(c.text);
        // All cases share one VehicleParts, and a refused load keeps what was there. Expecting 0
        // therefore holds only while no accepted case has run before the refused one.
        EXPECT_EQ(parts->PartDefs().Size(), c.valid ? 1u : 0u);
        EXPECT_EQ(log.Has("JSON error in: vehicleparts.json (offset "), !c.valid);
        EXPECT_EQ(log.Has(json_texts::kTooDeep), !c.valid);
    }
}

TEST_F(VehiclePartsTest, KindTextsSplitIntoWords) {
    const struct {
        const char* text;
        const char* words;
    } kinds[] = {{"", "||"}, {"X", "X||"}, {"X Y", "X|Y|"}, {"X Y Z W", "X|Y|Z W"}, {"X  Y", "X||Y"}};
    for (const auto& k : kinds)
        EXPECT_EQ(Words(ParsePartType(k.text, strlen(k.text))), k.words) << "'" << k.text << "'";

    const struct {
        const char* text;
        std::vector<std::string> kinds;
    } lists[] = {
        {"", {}},
        {"X Y, Z", {"X|Y|", "Z||"}},
        {"X,,Y,", {"X||", "Y||"}},
        {"x,  y", {"x||", "|y|"}},
        {"x, ", {"x||"}},
    };
    for (const auto& l : lists) {
        rde::vector<VehiclePartDef::PartType> parsed;
        // Commas separate the kinds, one space after a comma is dropped, and empty entries are
        // left out. "x,  y" keeps its second space, so that kind starts with an empty word and
        // reads "|y|".
        ParseParentTypes(l.text, parsed);
        std::vector<std::string> words;
        for (const auto& t : parsed) words.push_back(Words(t));
        EXPECT_EQ(words, l.kinds) << "'" << l.text << "'";
    }
}

TEST_F(VehiclePartsTest, ParentKindsDecideWhereAPartFits) {
    // Fills in just the kind and the parent list, the two texts that the fit depends on here.
    auto def = [](const char* type, const char* parents) {
        VehiclePartDef d;
        d.m_type = ParsePartType(type, strlen(type));
        ParseParentTypes(parents, d.m_parentTypes);
        return d;
    };
    const struct {
        const char* parents;
        const char* parentKind;
        bool fits;
    } cases[] = {
        {"", "Anything at all", true},
        {"Chassis", "Chassis", true},
        {"Chassis", "Chassis X", true},
        {"Chassis", "Chassis X Y", false},
        {"Chassis X", "Chassis", false},
        {"Chassis X", "Chassis X", true},
        {"Chassis X", "Chassis Y", false},
        {"Chassis X Y", "Chassis X Y", true},
        {"Chassis X Y", "Chassis X", false},
        {"Hub, Chassis", "Chassis X", true},
        {"chassis", "Chassis", false},
    };
    for (const auto& c : cases) {
        const VehiclePartDef part = def("", c.parents), parent = def(c.parentKind, "");
        // An empty list fits everywhere, and otherwise one matching entry is enough. An entry
        // without a second word accepts any second word, but not a third: "Chassis" fits "Chassis
        // X" and not "Chassis X Y". A second word in the entry must be there in the parent, and
        // case counts.
        EXPECT_EQ(part.CanBeParentedTo(&parent), c.fits) << "'" << c.parents << "' on '" << c.parentKind << "'";
    }
    test::ExpectAssertions expect;
    // The part lists a parent kind on purpose, as an empty list would fit anything.
    EXPECT_FALSE(def("", "Chassis").CanBeParentedTo(nullptr));
    EXPECT_TRUE(expect.Saw("parent"));
}

TEST_F(VehiclePartsTest, SlotNamesAndLookUps) {
    // Start values that differ from what the look-ups write, so a failed search can be seen to
    // leave both outputs alone.
    CarConfig::BodyPartModel body = CarConfig::Wings;
    CarConfig::CornerPartModel corner = CarConfig::Hub;
    EXPECT_FALSE(parts->FindPartID("tyre", &body, &corner)) << "names compare exactly";
    EXPECT_EQ(body, CarConfig::Wings);
    EXPECT_EQ(corner, CarConfig::Hub);
    EXPECT_TRUE(parts->FindPartID("Tyre", &body, &corner));
    EXPECT_EQ(body, CarConfig::BodyPartModel_NumOf);
    EXPECT_EQ(corner, CarConfig::Tyre);
    EXPECT_TRUE(parts->FindPartID("Chassis", &body, &corner));
    EXPECT_EQ(body, CarConfig::Chassis);
    EXPECT_EQ(corner, CarConfig::CornerPartModel_NumOf);
    // Body names end at id 30 and corner names at id 4; the next id gives null instead of a name.
    EXPECT_STREQ(parts->GetBodyPartName(30), "Extra6");
    EXPECT_EQ(parts->GetBodyPartName(31), nullptr);
    EXPECT_STREQ(parts->GetCornerPartName(0), "SwingarmHinge");
    EXPECT_EQ(parts->GetCornerPartName(5), nullptr);

    EXPECT_EQ(parts->GetPartDef(5), nullptr) << "not loaded";
    // Two entries share id 5. The load accepts both, and the look-up returns the one listed first.
    LoadCatalogue("[" + PartJson("5", "Hub", "", "", "first") + "," + PartJson("5", "Rim", "", "", "second") + "]");
    ASSERT_NE(parts->GetPartDef(5), nullptr);
    EXPECT_STREQ(parts->GetPartDef(5)->m_nameEnglish, "first");
}

}  // namespace
}  // namespace tavik
