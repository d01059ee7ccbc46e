// The user-input contexts by index, and the controls HUD's icons as scripts read them.
#include "gameplay/user_inputs.h"

#include "gameplay/user_input.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

TEST(UserInputs, ContextsByIndex) {
    const struct {
        u32 index;
        const char* name;
        u32 fields;
    } cases[] = {{0, "dev", 21}, {1, "vehicle", 31}, {2, "menu", 15}, {3, "ingameupgrade", 0}};
    for (const auto& c : cases) {
        EXPECT_STREQ(UserInputs::GetUserInputContextName(c.index), c.name);
        EXPECT_EQ(UserInputs::GetUserInputFields(c.index).Size(), c.fields) << c.name;
    }
    // Declared after the loop, so it covers the two lookups of index 4, one past the last context:
    // the name falls back to "dev", the fields are empty, and two assertions are raised.
    ExpectAssertions expect;
    EXPECT_STREQ(UserInputs::GetUserInputContextName(4), "dev");
    EXPECT_EQ(UserInputs::GetUserInputFields(4).Size(), 0u);
    EXPECT_EQ(expect.Count(), 2);
}

// Player 0's vehicle record, with the brake driven by key B this frame and
// the accelerator configured on key A.
struct PlayerInputs : UserInputIcons {
    ArrayView<const u8> GetContextRecord(u32 player, u32 context) const override {
        if (player != 0 || context != UserInputs::kVehicle) return {};
        return {reinterpret_cast<const u8*>(&record), u32(sizeof record)};
    }
    void VisitMappings(u32 player, u32 context, InputDeviceClass::Type cls, MappingVisitor visit,
                       void* user) const override {
        if (player == 0 && context == UserInputs::kVehicle && cls == InputDeviceClass::Keyboard)
            visit(user, "accel", keyA);
    }
    static InputMapping Key(s32 key) {
        InputMapping m;
        m.device = InputDeviceClass::Keyboard;
        m.keyAction.key = key;
        return m;
    }
    VehicleUserInput record{};
    InputMapping keyA = Key('A');
    InputMapping keyB = Key('B');
};

class ControlIconScript : public LuaFixture {
protected:
    ControlIconScript() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &tracker);
        lua_setglobal(L, "tracker");
    }
    HeapScope scope{4 << 20};
    JoystickDatabase& db = *scope.Get().New<JoystickDatabase>(scope, "");
    const char* const fields[2] = {"accel", "brake"};
    // Has to stay below scope and fields: members are built in declaration order, and this
    // initializer uses both.
    ControlIconTracker tracker{scope, "vehicle", fields};
};

TEST_F(ControlIconScript, ScriptsReadTheTrackedIcons) {
    PlayerInputs inputs;
    // Only brake gets a source in the record. The accel icon has to come from the mapping that
    // VisitMappings reports.
    inputs.record.brake.source = &inputs.keyB;
    tracker.Update(inputs, db, 0, 1u << InputDeviceClass::Keyboard);
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"#tracker:GetIcons()", "2"},
        {"select(4, tracker:GetIcons()[1]:GetParams())", "A"},
        {"select(4, tracker:GetIcons()[2]:GetParams())", "B"},
        {"select(1, tracker:GetIcons()[2]:GetParams()) == ControlIcon.Key", "true"},
        {"select(5, tracker:GetIcons()[1]:GetParams())", "false"},
        {"select(2, tracker:GetIcons()[1]:GetParams())", ""},
    };
    // Lua counts from 1, so icon 1 is fields[0], accel, and icon 2 is fields[1], brake.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(Eval("tracker:GetIcons()[3]"), "nil");
}

}  // namespace
}  // namespace tavik::test
