// Car configurations from the vehicle scripts: the lists of part assets,
// items and track physics, the texts, the defaults, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "vehicle/vehicle_script.h"

namespace tavik::test {
namespace {

// Every key of a configuration, so that a result table reports nothing missing.
constexpr const char* kFullConfig =
    "{bodyAssets = {[CarConfig.Exterior] = GcNew.AssetName('body.lua.mdl'), [CarConfig.Wings] = "
    "GcNew.AssetName('wings.lua.mdl')}, bodyItems = {[CarConfig.Chassis] = 77}, "
    "cornerAssets = {[CarConfig.Tyre] = GcNew.AssetName('tyre.lua.mdl')}, cornerItems = {}, "
    "make = 'Maker', model = 'Model', name = name, physics = 'fast', audio = 'v8', aero = '', booster = '', "
    "hud = '', raceName = 'Racer', raceNumber = 12, loadout = 'basic', trackPhysics = {[1] = 'tube'}, "
    "teamColour = 'red', teamIcon = '', hasSeparateCapacitor = false, firstPersonHudOffset = 0.5, trails = 1, "
    "cockpitFov = 80, paint = 'stripes', lights = ''}";

// Runs configuration scripts in a Lua state that knows the game and physics types, and checks
// after each test that the calls left the Lua stack at its starting height.
class CarConfigScript : public LuaFixture {
protected:
    CarConfigScript() {
        RegisterGameLuaTypes(L);
        RegisterPhysicsLuaTypes(L);
        // Read after the registrations, so that anything they leave on the stack belongs to the
        // baseline and does not count as a leak.
        m_top = lua_gettop(L);
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(L), m_top); }
    int m_top = 0;
};

TEST_F(CarConfigScript, ATableWithAssetNamesBecomesTheConfiguration) {
    // The table text sits inside the function body, so its "name = name" picks up the parameter.
    // That is how "fast_car" comes back as the configuration's name.
    Run((std::string("function GetCarConfig(name) return ") + kFullConfig + " end").c_str());
    ExpectAssertions expect;
    const CarConfig c = ScriptGetCarConfig(*state, "fast_car");
    // A member without a key in the table raises an assertion, so a member newly bound to
    // CarConfig also needs a key in kFullConfig, or this count is no longer zero.
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_EQ(errors.Calls(), 0);
    ASSERT_EQ(c.bodyAssets.size(), 2u);
    // Lua does not define the order in which a table's keys are visited, so the entries are
    // matched by part and not by index.
    for (const auto& [part, asset] : c.bodyAssets) {
        const char* file = part == CarConfig::Exterior ? "body.lua.mdl" : "wings.lua.mdl";
        EXPECT_TRUE(part == CarConfig::Exterior || part == CarConfig::Wings) << part;
        // An asset name is held as the 32-bit FNV-1a hash of its text, not as the text itself.
        EXPECT_EQ(asset.name, Fnv32a(file)) << part;
    }
    ASSERT_EQ(c.cornerAssets.size(), 1u);
    EXPECT_EQ(c.cornerAssets[0].first, CarConfig::Tyre);
    EXPECT_EQ(c.cornerAssets[0].second.name, Fnv32a("tyre.lua.mdl"));
    ASSERT_EQ(c.bodyItems.size(), 1u);
    EXPECT_EQ(c.bodyItems[0].first, CarConfig::Chassis);
    EXPECT_EQ(c.bodyItems[0].second, 77u);
    EXPECT_TRUE(c.cornerItems.empty());
    ASSERT_EQ(c.trackPhysics.size(), 1u);
    EXPECT_EQ(c.trackPhysics[0].first, TrackType::Type(1));
    EXPECT_STREQ(c.trackPhysics[0].second.c_str(), "tube");
    EXPECT_STREQ(c.name.c_str(), "fast_car");
    EXPECT_STREQ(c.make.c_str(), "Maker");
    EXPECT_STREQ(c.paint.c_str(), "stripes");
    EXPECT_EQ(c.raceNumber, 12u);
    EXPECT_EQ(c.trails, 1);
    EXPECT_EQ(c.cockpitFov, 80.0f);
    EXPECT_EQ(c.firstPersonHudOffset, 0.5f);
}

// Missing data is reported by assertions and not through the Lua error callback. A missing
// function counts once for the whole configuration, while a table counts once for each absent
// member.
TEST_F(CarConfigScript, MissingFunctionOrMembersKeepTheDefaults) {
    {
        // The inner scope ends this counter before the second one starts, so each sees only its
        // own call.
        ExpectAssertions expect;
        const CarConfig c = ScriptGetCarConfig(*state, "none");
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_EQ(c.cockpitFov, 70.0f);
        EXPECT_TRUE(c.bodyAssets.empty() && c.name.empty());
    }
    Run("function GetCarConfig(name) return {name = name} end");
    ExpectAssertions expect;
    const CarConfig c = ScriptGetCarConfig(*state, "bare");
    // Only the name is given, so every other bound member is reported. Taking the number from the
    // type's member list keeps the test right when members are added.
    EXPECT_EQ(expect.Count(), int(bind::TypeOf<CarConfig>().members.Size()) - 1);
    EXPECT_STREQ(c.name.c_str(), "bare");
    EXPECT_EQ(c.cockpitFov, 70.0f);
    EXPECT_EQ(errors.Calls(), 0);
}

// Keys must be enumeration values: "Exterior = ..." makes the string key 'Exterior', whereas
// [CarConfig.Exterior] gives the number. In the rows with key 0 the key is accepted and the value
// is what fails.
TEST_F(CarConfigScript, ListEntriesOfTheWrongKindGoToTheCallback) {
    const struct {
        const char* bodyAssets;
        const char* message;
    } cases[] = {
        {"{Exterior = GcNew.AssetName('a')}",
         "Expected enum tavik::CarConfig::BodyPartModel, received string (Exterior)"},
        {"{[0] = 'body.lua.mdl'}", "Expected struct tavik::AssetName, received string (body.lua.mdl)"},
        {"{[0] = {hash = 1}}", "Expected struct tavik::AssetName, received table"},
        // Not a table: only a list object of the member's type stands for one.
        {"7", "Expected class tavik::KeyValueArray<enum tavik::CarConfig::BodyPartModel,struct tavik::AssetName> , "
              "received number (7)"},
        // A key no 32-bit value holds has no enumeration value.
        {"{[2^40] = GcNew.AssetName('a')}", "Expected enum tavik::CarConfig::BodyPartModel, received number"},
        {"{[-math.huge] = GcNew.AssetName('a')}", "Expected enum tavik::CarConfig::BodyPartModel, received number"},
    };
    for (const auto& c : cases) {
        const std::string source =
            std::string("function GetCarConfig(name) return {bodyAssets = ") + c.bodyAssets + "} end";
        Run(source.c_str());
        // Cleared after the chunk has run, so the single call counted below comes from reading the
        // configuration.
        errors = {};
        const CarConfig config = ScriptGetCarConfig(*state, "x");
        // An ASSERT, because the next line reads messages[0] and needs at least one entry.
        ASSERT_EQ(errors.Calls(), 1) << c.bodyAssets;
        // A substring search, so the message may carry more text around the part compared.
        EXPECT_NE(errors.messages[0].find(c.message), std::string::npos) << errors.messages[0];
        EXPECT_TRUE(config.bodyAssets.empty());
    }
}

// The script gets a pointer to the local configuration, so its writes show up directly in the C++
// object. The model is filled in beforehand to prove that a key absent from the table leaves its
// member alone.
TEST_F(CarConfigScript, SetMembersWritesOnlyTheGivenKeys) {
    CarConfig config;
    config.model = "kept";
    LuaPushPointer(L, &config);
    lua_setglobal(L, "car");
    // Error gives an empty string when the chunk succeeds, so comparing with "" checks for success
    // and prints the message otherwise.
    ASSERT_EQ(Error("SetMembers.CarConfig(car, {make = 'New', bodyItems = {[CarConfig.Boost] = 5}})"), "");
    EXPECT_STREQ(config.make.c_str(), "New");
    EXPECT_STREQ(config.model.c_str(), "kept");
    ASSERT_EQ(config.bodyItems.size(), 1u);
    EXPECT_EQ(config.bodyItems[0].first, CarConfig::Boost);
    // Unlike the list entries above, a wrong type here fails the script call itself, with the
    // message as its error.
    EXPECT_NE(Error("SetMembers.CarConfig(car, {make = 5})").find("Expected string"), std::string::npos);
    // Scripts see the enumerators as plain numbers. These two checks pin 0 and 30, so a reordering
    // that moves either one fails here.
    EXPECT_EQ(Eval("CarConfig.SwingarmHinge"), "0");
    EXPECT_EQ(Eval("CarConfig.Extra6"), "30");
}

}  // namespace
}  // namespace tavik::test
