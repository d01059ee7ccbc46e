// The ability and aero tuning records as scripts see them: constructor
// entries, member order and what the argument-list constructors build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/boost_params.h"
#include "gameplay/glider_system.h"
#include "gameplay/upgrades_system.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Checks the script bindings of the ability and aero records from two sides. Names and
// Constructors read the type bindings directly, so entries and their order can be compared as
// lists of strings. The fixture then runs Lua code that builds or changes records, and compares
// the resulting C++ objects.
std::vector<std::string> Names(const bind::TypeBinding& type) {
    std::vector<std::string> names;
    for (const bind::DataBinding& m : type.members) names.push_back(m.name);
    return names;
}

std::vector<std::string> Constructors(const bind::TypeBinding& type) {
    std::vector<std::string> names;
    for (const bind::ConstructorBinding& c : type.constructors) names.push_back(c.name);
    return names;
}

// Types without an argument-list constructor show just the two standard entries; for the others
// that constructor must come first.
TEST(AbilityRecords, ArgumentListEntriesComeBeforeTheStandardSet) {
    using List = std::vector<std::string>;
    const List standard{"[default]", "[copy]"};
    const struct {
        const bind::TypeBinding& type;
        List constructors;
    } cases[] = {
        {bind::TypeOf<BoostParams>(), standard},
        {bind::TypeOf<FusionParams>(), standard},
        {bind::TypeOf<KersConfig>(), standard},
        // Held cut to 64 characters.
        {bind::TypeOf<WingEffect>(),
         {"float, float, float, const Vec4&, float, float, const Vec4&, con", "[default]", "[copy]"}},
        {bind::TypeOf<DragEffect>(), {"const Vec4&, const Vec4&, const Vec4&", "[default]", "[copy]"}},
        {bind::TypeOf<HopConfig>(), standard},
        {bind::TypeOf<JumpConfig>(), standard},
    };
    for (const auto& c : cases) EXPECT_EQ(Constructors(c.type), c.constructors) << c.type.name;
}

TEST(AbilityRecords, MembersInTheScriptsOrder) {
    EXPECT_EQ(Names(bind::TypeOf<JumpConfig>()),
              (std::vector<std::string>{"autoLandingMode", "landingTimer", "airTimeGrace", "landingDistance",
                                        "landingVelocity", "landingWheels", "disableImplicitAirModeFromJumpZones",
                                        "disableImplicitAirModeWhenLanding", "implicitMinAirTime",
                                        "implicitMinTouchTime", "landingModeBlendTime"}));
    // The size is asserted before the last two entries are indexed, so a shorter list stops the
    // test and is not read past its end.
    const std::vector<std::string> fusion = Names(bind::TypeOf<FusionParams>());
    ASSERT_EQ(fusion.size(), 9u);
    EXPECT_EQ(fusion[7], "boostDelay");
    EXPECT_EQ(fusion[8], "abilityType");
}

class AbilityRecordsScript : public LuaFixture {
protected:
    // The types must be registered before a test runs its first script, since the scripts reach
    // them through GcNew and SetMembers.
    AbilityRecordsScript() { RegisterGameLuaTypes(L); }
    template <class T>
    T Global(const char* name) {
        lua_getglobal(L, name);
        const T* p = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        // Balances the push of lua_getglobal. The pointer can still be used after it, because the
        // global variable keeps the object referenced.
        lua_pop(L, 1);
        EXPECT_NE(p, nullptr) << name;
        // Returns a copy, or a default object when the global has another type, so the test
        // reports the failure and goes on without reading through null.
        return p ? *p : T();
    }
};

TEST_F(AbilityRecordsScript, ArgumentListConstructorsSetTheMembersInOrder) {
    // The numbers run from 1 to 19 without a repeat, so two swapped arguments show up: pos takes 4
    // to 7, normal 10 to 13 and forward 14 to 17.
    Run("w = GcNew.WingEffect(1, 2, 3, GcNew.Vec4(4, 5, 6, 7), 8, 9, GcNew.Vec4(10, 11, 12, 13), "
        "GcNew.Vec4(14, 15, 16, 17), 18, 19)");
    const WingEffect w = Global<WingEffect>("w");
    EXPECT_EQ((std::vector<float>{w.Cl, w.Cd, w.input, w.pos.x, w.pos.w, w.width, w.height, w.normal.x, w.forward.w,
                                  w.reverseEfficiency, w.maxSpeedCutoff}),
              (std::vector<float>{1, 2, 3, 4, 7, 8, 9, 10, 17, 18, 19}));
    Run("d = GcNew.DragEffect(GcNew.Vec4(1, 2, 3, 4), GcNew.Vec4(5, 6, 7, 8), GcNew.Vec4(9, 10, 11, 12))");
    const DragEffect d = Global<DragEffect>("d");
    EXPECT_EQ((std::vector<float>{d.Cd.x, d.Cd.w, d.pos.y, d.size.z}), (std::vector<float>{1, 4, 6, 11}));

    ExpectAssertions expect;
    // The count is of arguments and not of floats: six floats and four vectors make 10.
    EXPECT_NE(Error("GcNew.WingEffect()").find("Expected 10 args, received 0"), std::string::npos);
    EXPECT_NE(Error("GcNew.DragEffect(GcNew.Vec4(1, 2, 3, 4))").find("Expected 3 args, received 1"),
              std::string::npos);
}

TEST_F(AbilityRecordsScript, FusionAbilityTypeFromATable) {
    FusionParams fusion;
    fusion.boostDelay = 0.5f;
    // Lua gets a pointer to this local object, so what the script sets can be read back from it
    // directly.
    LuaPushPointer(L, &fusion);
    lua_setglobal(L, "fusion");
    // The table names one member, so boostDelay must keep its 0.5; the number 9 is stored as the
    // enumerator TrackAbility.
    ASSERT_EQ(Error("SetMembers.FusionParams(fusion, {abilityType = 9})"), "");
    EXPECT_EQ(fusion.abilityType, AbilityConfig::TrackAbility);
    EXPECT_EQ(fusion.boostDelay, 0.5f);
}

}  // namespace
}  // namespace tavik::test
