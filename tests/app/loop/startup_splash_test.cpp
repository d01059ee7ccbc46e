// The start-up splash images as the scripts hand them over: the sample's
// own list, the element-0 rule, and names refused as plain text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop/game_states.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Runs script text that defines the splash list, reads it back with ReadStartupSplashConfigs and
// compares the resulting image names and effects. The game's Lua types are registered on
// construction, because the scripts create AssetName objects. Problems show up in two ways, which
// the tests count separately: script errors through the fixture's error handler and assertions
// through ExpectAssertions.
class StartupSplash : public LuaFixture {
protected:
    StartupSplash() { RegisterGameLuaTypes(L); }
    std::vector<std::string> Names(const ArrayData<SplashConfig>& configs) {
        std::vector<std::string> out;
        // A null name is turned into "", as a std::string must not be built from a null pointer.
        for (u32 i = 0; i < configs.Length(); ++i) out.emplace_back(configs[i].texture.strName ? configs[i].texture.strName : "");
        return out;
    }
};

// The sample game script's splash part (the rest of it needs its packs).
TEST_F(StartupSplash, TheSampleGivesItsTwoImagesAsNameObjects) {
    // Only the text from the first marker up to the main function is run. Both markers are checked
    // before the cut, since substr throws when its start is npos.
    const std::string game = ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/game.lua");
    const size_t begin = game.find("uidata = uidata or {}");
    const size_t end = game.find("function main(");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    Run(game.substr(begin, end - begin).c_str());
    ExpectAssertions none;
    const ArrayData<SplashConfig> configs = ReadStartupSplashConfigs(*state);
    EXPECT_EQ(Names(configs),
              (std::vector<std::string>{"rgba=Korvo_studio.tga.rgba.tex", "rgba=Korvo_title.tga.rgba.tex"}));
    ASSERT_EQ(configs.Length(), 2u);
    EXPECT_EQ(configs[1].texture.name, AssetName("rgba=Korvo_title.tga.rgba.tex").name);
    EXPECT_EQ(configs[1].effect.holdDuration, 0.5f);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(StartupSplash, ListsTakeElementZeroFirstAndRefuseTextNames) {
    // In the first list [0] holds 'a' and the unkeyed images take 1 and 2, giving a, b, c. In the
    // second, one plain text name empties the whole result, including the valid 'a' before it. In
    // the third, the missing effect is reported once and the image is kept.
    const struct {
        const char* list;
        std::vector<std::string> names;
        const char* error;  // the reported script error; "" for none
        int missing;        // members reported missing (kept at their defaults)
    } cases[] = {
        {"{ [0] = Image('a'), Image('b'), Image('c') }", {"a", "b", "c"}, "", 0},
        {"{ Image('a'), { texture = 'b', effect = fade } }", {}, "Expected struct tavik::AssetName, received string", 0},
        {"{ { texture = GcNew.AssetName('a') } }", {"a"}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        errors.messages.clear();
        // "in" is a Lua keyword, so that field needs the bracketed form.
        Run((std::string("fade = { ['in'] = 0, out = 1, inDuration = 1, holdDuration = 2, outDuration = 3 }\n"
                         "function Image(name) return { texture = GcNew.AssetName(name), effect = fade } end\n"
                         "uidata = { SplashScreens = function() return ") +
             c.list + " end }")
                .c_str());
        ExpectAssertions missing;
        const ArrayData<SplashConfig> configs = ReadStartupSplashConfigs(*state);
        EXPECT_EQ(missing.Count(), c.missing);
        EXPECT_EQ(Names(configs), c.names);
        if (*c.error) {
            ASSERT_EQ(errors.Calls(), 1);
            EXPECT_NE(errors.messages[0].find(c.error), std::string::npos) << errors.messages[0];
        } else {
            EXPECT_EQ(errors.Calls(), 0);
        }
        // Only the first list has three names. Its last element is checked to show that the nested
        // effect is read for later entries too: out = 1 arrives as WhiteFade.
        if (c.names.size() == 3) {
            EXPECT_EQ(configs[2].effect.out, SplashEffect::WhiteFade);
            EXPECT_EQ(configs[2].effect.outDuration, 3.0f);
        }
    }
}

TEST_F(StartupSplash, NoScriptTableGivesNoImagesAndAReport) {
    // No script has run, so uidata does not exist and the call itself fails: one assertion and an
    // empty array.
    ExpectAssertions failedCall;
    EXPECT_EQ(ReadStartupSplashConfigs(*state).Length(), 0u);
    EXPECT_EQ(failedCall.Count(), 1);
}

}  // namespace
}  // namespace tavik::test
