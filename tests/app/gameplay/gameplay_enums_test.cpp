// The gameplay's three enumerations: their entries, widths, names by value,
// and what the script registration makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/game_scene_state.h"
#include "gameplay/track_effect_description.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/core/bind.h"

namespace tavik::test {
namespace {

// The first entry holding value, or "".
const char* GameplayEnumName(const bind::TypeBinding& t, s32 value) {
    // Entries are searched in declaration order, so with duplicate values the earlier one wins.
    // The empty string, not null, marks "no entry", which lets the string comparisons below test
    // that case directly.
    for (const bind::EnumMemberBinding& e : t.enumMembers)
        if (e.value == value) return e.name;
    return "";
}

// Each row pairs a binding with the names it must hold. A name's position in its list is also its
// expected value, so "Boost" at index 3 of TrackEffect must be stored as 3, and inserting or
// reordering an entry fails here.
TEST(GameplayEnums, EntriesInDeclarationOrderAtTheirStoredWidth) {
    const struct {
        const bind::TypeBinding* record;
        const char* name;
        u32 size;
        std::vector<const char*> entries;  // valued 0, 1, ...
    } enums[] = {
        {&bind::TypeOf<GameSceneState>(), "GameSceneState", 4, {"Intro", "Waiting", "Gameplay", "Outro"}},
        {&bind::TypeOf<TrackEffect::Type>(),
         "TrackEffect",
         1,
         {"GiveEnergy", "DrainEnergy", "StealEnergy", "Boost", "Drag"}},
        {&bind::TypeOf<TrackEffectShape::Type>(),
         "TrackEffectShape",
         1,
         {"PadAttached", "PadCentered", "PadBehind", "TrackCollar", "TrackCollarProjectile", "SingleBeam",
          "CurvingBeam", "TrailBehind", "TrailCentered"}},
    };
    for (const auto& e : enums) {
        SCOPED_TRACE(e.name);
        const bind::TypeBinding& t = *e.record;
        EXPECT_STREQ(t.name, e.name);
        EXPECT_EQ(t.size, e.size);
        // The enumerations are plain integers, so alignment equals width: 4 for the scene phase, 1
        // for the other two.
        EXPECT_EQ(t.alignment, e.size);
        EXPECT_TRUE(t.members.Empty() && t.constructors.Empty());
        EXPECT_EQ(t.destroy, nullptr);
        EXPECT_EQ(t.invokeMethod, nullptr);
        EXPECT_EQ(t.serializeCustom, nullptr);
        EXPECT_EQ(t.luaFlags, 0u);
        // This has to stop the test on a mismatch, because the loop below indexes enumMembers up
        // to the expected count.
        ASSERT_EQ(t.enumMembers.Size(), e.entries.size());
        for (u32 i = 0; i < e.entries.size(); ++i) {
            EXPECT_STREQ(t.enumMembers[i].name, e.entries[i]);
            EXPECT_EQ(t.enumMembers[i].value, s32(i));
            EXPECT_STREQ(GameplayEnumName(t, s32(i)), e.entries[i]);
        }
        // One past the last entry has no name.
        EXPECT_STREQ(GameplayEnumName(t, s32(e.entries.size())), "");
    }
    static_assert(sizeof(TrackEffect::Type) == 1 && sizeof(TrackEffectShape::Type) == 1);
    // COUNT is one past TrailCentered (8). It is not in the list of nine names, so the script
    // lookup of it below gives nil.
    static_assert(TrackEffectShape::COUNT == 9);
}

class GameplayEnumScripts : public LuaFixture {
protected:
    // The base fixture is built first, so its Lua state exists when the types are registered into
    // it.
    GameplayEnumScripts() { RegisterGameLuaTypes(L); }
};

// Scripts see the two track-effect enumerations as tables of numbers; the
// scene phase and the capsule record stay native.
TEST_F(GameplayEnumScripts, TrackEffectTablesHoldTheValues) {
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"TrackEffect.GiveEnergy", "0"},
        {"TrackEffect.Boost", "3"},
        {"TrackEffect.Drag", "4"},
        {"TrackEffectShape.PadAttached", "0"},
        {"TrackEffectShape.TrailBehind", "7"},
        {"TrackEffectShape.TrailCentered", "8"},
        {"TrackEffectShape.COUNT", "nil"},
        {"GameSceneState", "nil"},
        {"AreaOfEffectShape", "nil"},
    };
    // Eval gives the result as text, hence the quoted numbers and "nil" for a name that scripts
    // can't see.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
}

}  // namespace
}  // namespace tavik::test
