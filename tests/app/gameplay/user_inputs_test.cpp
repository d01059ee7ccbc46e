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
    ControlIconTracker tracker{scope, "vehicle", fields};
};

TEST_F(ControlIconScript, ScriptsReadTheTrackedIcons) {
    PlayerInputs inputs;
    inputs.record.brake.source = &inputs.keyB;
    tracker.Update(inputs, db, 0, 1u << InputDeviceClass::Keyboard);
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"tracker:GetIcons():Count()", "2"},         {"tracker:GetIcons():Text(0)", "A"},
        {"tracker:GetIcons():Text(1)", "B"},         {"tracker:GetIcons():Kind(1)", "3"},
        {"tracker:GetIcons():ShowText(0)", "false"}, {"tracker:GetIcons():Picture(0)", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    ExpectAssertions expect;
    EXPECT_EQ(Eval("tracker:GetIcons():Kind(5)"), "0");
    EXPECT_TRUE(expect.Saw("index < count"));
}

}  // namespace
}  // namespace tavik::test
