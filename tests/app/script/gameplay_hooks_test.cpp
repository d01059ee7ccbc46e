// The gameplay's calls into the game script (tests/app/script/gameplay.lua):
// the conversions of each result shape, the defaults on missing functions
// and failed calls, the error callback's retry and give-up answers, and the
// stack left as found on every path.
#include "gameplay/gameplay_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "lua/lua_support.h"
#include "render/aofx.h"
#include "support/harness.h"
#include "tavik/core/log.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/tutorial_callbacks.h"
#include "app/vehicle/vehicle_configs_fixture.h"

namespace tavik::test {
namespace {

// Every test here starts from the same point: the gameplay script is loaded, its two class tables
// are looked up, and one scene and one rules object are made through the hooks under test. Two
// calls are therefore already in the script's log when a test body begins.
class GameplayHooks : public LuaFixture {
protected:
    // The order matters. The script has to run before its class globals can be found, and the
    // scene has to exist before the rules, which take it as an argument. The stack height is read
    // last, so it is the baseline for all that follows.
    GameplayHooks() {
        Run(ReadFile(TAVIK_GAMEPLAY_SCRIPT).c_str());
        TryGetGlobal(m_sceneClass, L, LuaGlobalKey(gameplay_hooks::kScene, true));
        TryGetGlobal(m_rulesClass, L, LuaGlobalKey(gameplay_hooks::kGameRules, true));
        ScriptNewScene(m_scene, *state, m_sceneClass, "testtrack", nullptr, nullptr);
        ScriptNewGameRules(m_rules, *state, m_rulesClass, m_scene, nullptr);
        m_top = lua_gettop(L);
    }
    // The height is compared before the references are released, so the check covers the test body
    // alone. An object whose creation failed is left empty and is skipped.
    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), m_top);
        for (LuaTableReference* r : {&m_sceneClass, &m_rulesClass, &m_scene, &m_rules})
            if (!r->Empty()) r->Release(L);
    }
    // The calls the script logged, in order.
    std::vector<std::string> Calls() {
        // Each string is copied into the vector before its pop, because the pointer from
        // lua_tostring belongs to Lua. The pop also puts the table back at -1, where the loop
        // condition measures it again. Entries must be strings or numbers: a std::string cannot be
        // built from null.
        std::vector<std::string> out;
        lua_getglobal(L, "Calls");
        for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    // The name is pasted between single quotes in a Lua expression, so it must not hold a quote
    // itself. The count comes back as text, hence comparisons with "0" or "2".
    std::string CallsOf(const char* name) { return Eval((std::string("CallsOf('") + name + "')").c_str()); }

    LuaTableReference m_sceneClass, m_rulesClass, m_scene, m_rules;
    int m_top = 0;
};

TEST_F(GameplayHooks, TheScriptMakesBothObjects) {
    ASSERT_FALSE(m_scene.Empty());
    ASSERT_FALSE(m_rules.Empty());
    const std::vector<std::string> calls = Calls();
    // The size is asserted before the indexing below, so a script that logged less ends the test
    // instead of reading past the vector.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Scene.New testtrack nil nil");
    // The rules get the scene object itself.
    EXPECT_EQ(calls[1].rfind("GameRules.New table", 0), 0u) << calls[1];
    internal::PushValue(L, m_rules);
    // Three values are pushed: the rules, their scene field and the scene. The raw comparison
    // looks at identity, so an equal copy would not pass, and the pop of 3 restores the stack.
    lua_getfield(L, -1, "scene");
    internal::PushValue(L, m_scene);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 3);

    // A "New" that answers something other than a table leaves the object empty.
    Run("Answers['Scene.New'] = 5");
    // Answer 1 gives up. Answer 0 would run "New" again, and it would meet the same 5.
    errors.answers = {1};
    LuaTableReference other;
    ScriptNewScene(other, *state, m_sceneClass, "x", nullptr, nullptr);
    EXPECT_TRUE(other.Empty());
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Expected table"});
}

// One row per result shape: the script's answer, the callback's answers,
// then what the hook gives, the messages the callback got and the
// assertions reported.
struct ConversionCase {
    const char* name;
    // The answer may be a plain value, such as 3, or a function, which is needed for a fresh table
    // or a raised error.
    const char* answer;  // Lua statements setting Answers
    std::vector<int> callbackAnswers;
    // The row calls its hook itself and checks the value. An ASSERT inside it leaves only this
    // function, so the message and assertion checks of the row still run.
    std::function<void(LuaState&, const LuaTableReference& scene, const LuaTableReference& rules)> check;
    // The number of prefixes is also the exact number of callback calls expected, so an empty list
    // means the callback must stay silent.
    std::vector<std::string> messagePrefixes;
    // Reports made through the assertion hook, counted apart from the callback's messages. A
    // member left out of a record is reported here, a value of the wrong type there.
    int assertions;
};

TEST_F(GameplayHooks, ConversionsOfEachResultShape) {
    const std::vector<ConversionCase> cases = {
        {"array read from index 0", "Answers.GetJumpZones = function() return { [0] = {1, 2, 3, 4}, {5, 6}, {7} } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             const ArrayData<TVec4<float>> zones = ScriptGetJumpZones(lua, rules);
             // Lua's length of this table is 2, since index 0 is not counted. The element at 0
             // comes on top of that, which gives 3.
             ASSERT_EQ(zones.Length(), 3u);
             EXPECT_EQ(zones[0].x, 1.0f);
             EXPECT_EQ(zones[0].w, 4.0f);
             // Two numbers fill two components; the others stay 0.
             EXPECT_EQ(zones[1].x, 5.0f);
             EXPECT_EQ(zones[1].y, 6.0f);
             EXPECT_EQ(zones[1].z, 0.0f);
             EXPECT_EQ(zones[2].x, 7.0f);
         },
         {},
         0},
        {"array read from index 1", "Answers.GetJumpZones = function() return { {5, 6}, {7} } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             const ArrayData<TVec4<float>> zones = ScriptGetJumpZones(lua, rules);
             // With nothing at index 0 the elements move down by one: Lua's entry 1 becomes
             // zones[0].
             ASSERT_EQ(zones.Length(), 2u);
             EXPECT_EQ(zones[0].y, 6.0f);
             EXPECT_EQ(zones[1].x, 7.0f);
         },
         {},
         0},
        {"array with only index 0", "Answers.GetJumpZones = function() return { [0] = {9} } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             const ArrayData<TVec4<float>> zones = ScriptGetJumpZones(lua, rules);
             // Lua gives this table length 0, so a conversion that trusted the length alone would
             // lose the one element.
             ASSERT_EQ(zones.Length(), 1u);
             EXPECT_EQ(zones[0].x, 9.0f);
         },
         {},
         0},
        {"array element of the wrong type",
         "Answers.GetJumpZones = function() return { {1}, 'x' } end",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             // One bad element refuses the whole array: the valid {1} before it is not kept
             // either.
             EXPECT_EQ(ScriptGetJumpZones(lua, rules).Length(), 0u);
         },
         {"Expected struct tavik::TVec4<float> , received string"},
         0},
        {"record with a member missing", "Answers.GetVehicleInputSettings = function() return { steerSpeed = 5 } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             const VehicleInputSettings settings = ScriptGetVehicleInputSettings(lua);
             EXPECT_EQ(settings.steerSpeed, 5.0f);
             // The member the script left out keeps the record's own default of 0.9, while
             // steerSpeed is replaced. The gap costs one assertion and does not reach the
             // callback.
             EXPECT_EQ(settings.steerAssist, 0.9f);
         },
         {},
         1},
        {"record given as a number", "Answers.GetVehicleInputSettings = 3",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             const VehicleInputSettings settings = ScriptGetVehicleInputSettings(lua);
             // With no table to read, both members are the defaults. The 7 here against the 5 of
             // the row above shows that nothing was taken from the script.
             EXPECT_EQ(settings.steerSpeed, 7.0f);
             EXPECT_EQ(settings.steerAssist, 0.9f);
         },
         {"Expected struct tavik::VehicleInputSettings, received number"},
         0},
        {"Mat4 only from an object", "Answers.GetFinishPoint = function() return { 1, 2, 3 } end",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             const Mat4 finish = ScriptGetFinishPoint(lua, rules);
             // The default is all zeroes, not an identity matrix. The comparison is by bytes, so
             // even a negative zero would fail it.
             const Mat4 zero{};
             EXPECT_EQ(memcmp(&finish, &zero, sizeof zero), 0);
         },
         {"Expected struct tavik::Mat4, received table"},
         0},
        {"Mat4 array elements only from objects", "Answers.GetSpawnPoints = function() return { {} } end",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             EXPECT_EQ(ScriptGetSpawnPoints(lua, rules).Length(), 0u);
         },
         {"Expected struct tavik::Mat4, received table"},
         0},
        {"named records in walk order",
         "Answers.GetPhysicsMaterials = function() return { ice = { name = 'i' .. 'ce', staticFriction = 0.1, "
         "dynamicFriction = 0.05, rollingFriction = 0, restitution = 0, bumpMin = 0, bumpMax = 0, bumpScale = 1, "
         "diggable = 0, effect = 8 } } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             LocalScope<1024> scratch;
             const PhysicsMaterialList list = ScriptGetPhysicsMaterials(lua, scratch);
             // The full collection runs before anything is read, so the list is checked after the
             // table the script returned has had its chance to go.
             lua_gc(lua.L, LUA_GCCOLLECT, 0);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_STREQ(list[0].value.name, "ice");
             EXPECT_STREQ(list[0].key.c_str(), "ice");
             // An exact comparison works because Lua's double 0.1, narrowed to float, rounds to
             // the same value as the literal 0.1f.
             EXPECT_EQ(list[0].value.staticFriction, 0.1f);
             EXPECT_EQ(list[0].value.effect, PhysicsMaterialDesc::Ice);
         },
         {},
         0},
        {"named records with a numeric key",
         "Answers.GetPhysicsMaterials = function() return { [1] = { staticFriction = 1 } } end",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             LocalScope<1024> scratch;
             // The key becomes part of the list entry and must be a string. The number 1 is
             // refused rather than turned into text, and the whole list comes back empty.
             EXPECT_TRUE(ScriptGetPhysicsMaterials(lua, scratch).empty());
         },
         {"Expected string"},
         0},
        {"pointer from nil", "Answers.GetAofx = function() return nil end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             LocalScope<1024> frame;
             // Nil is a valid answer for a pointer: it gives null with neither a message nor an
             // assertion, unlike the string in the next row.
             EXPECT_EQ(ScriptGetAofx(lua, &frame.Get()), nullptr);
         },
         {},
         0},
        {"pointer of the wrong type", "Answers.PostUpdate = function() return 'list' end",
         {1},
         [](LuaState& lua, const LuaTableReference& scene, const LuaTableReference&) {
             LocalScope<1024> frame;
             EXPECT_EQ(ScriptPostUpdate(lua, scene, frame, 0.5f), nullptr);
         },
         {"Expected class tavik::MaterialChangeList, received string"},
         0},
        {"lesson module from a table", "Answers.InitModule = function() return {} end",
         {1},
         [](LuaState& lua, const LuaTableReference& scene, const LuaTableReference&) {
             EXPECT_EQ(ScriptInitModule(lua, scene, ModuleSetup()), nullptr);
         },
         {"Expected class tavik::TutorialModule, received table"},
         0},
        {"flag from a number", "Answers.IsPointToPoint = 1",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             // Lua itself would treat 1 as true. The hook demands a real boolean and falls back to
             // false.
             EXPECT_FALSE(ScriptIsPointToPoint(lua, rules));
         },
         {"Expected bool, received number"},
         0},
        {"flag", "Answers.HasActivities = true",
         {},
         [](LuaState& lua, const LuaTableReference& scene, const LuaTableReference&) {
             EXPECT_TRUE(ScriptHasActivities(lua, scene));
         },
         {},
         0},
        {"number", "Answers.GetDeathTooLow = -50",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             // The key chooses which of the rules' number functions is called; this one hook
             // serves several of them.
             EXPECT_EQ(ScriptGetRulesNumber(lua, rules, gameplay_hooks::kGetDeathTooLow), -50.0f);
         },
         {},
         0},
        {"number from a string", "Answers.GetSeaLevel = 'low'",
         {1},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference& rules) {
             EXPECT_EQ(ScriptGetRulesNumber(lua, rules, gameplay_hooks::kGetSeaLevel), 0.0f);
         },
         {"Expected float, received string"},
         0},
        {"abilities with their texts copied", "Answers.GetAllAbilities = function() return { "
                                              "{ displayName = 'Boost' .. 'er', hudIconTexture = 'icon', "
                                              "abilityType = 8 } } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             LocalScope<1024> scratch;
             const ArrayData<AbilityConfig> all = ScriptGetAllAbilities(lua, scratch);
             // The strings die with the collector; the copies live in scratch.
             lua_gc(lua.L, LUA_GCCOLLECT, 0);
             ASSERT_EQ(all.Length(), 1u);
             EXPECT_STREQ(all[0].displayName, "Booster");
             EXPECT_STREQ(all[0].hudIconTexture, "icon");
             EXPECT_EQ(all[0].abilityType, AbilityConfig::VehicleBoost);
             // The table names no trackAbility. Unlike the steerAssist left out earlier, this
             // gives null without a report, and the row expects 0 assertions.
             EXPECT_EQ(all[0].trackAbility, nullptr);
         },
         {},
         0},
        {"an ability's effect from a table lives in scratch",
         "Answers.GetAllAbilities = function() return { "
         "{ displayName = 'Wall', hudIconTexture = 'icon', abilityType = 9, trackAbility = { energyCost = 40 } } } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             LocalScope<4096> scratch;
             const ArrayData<AbilityConfig> all = ScriptGetAllAbilities(lua, scratch);
             ASSERT_EQ(all.Length(), 1u);
             EXPECT_EQ(all[0].abilityType, AbilityConfig::TrackAbility);
             ASSERT_NE(all[0].trackAbility, nullptr);
             EXPECT_EQ(all[0].trackAbility->desc.energyCost, 40.0f);
             // The expected value is taken from a default-made description, so the test follows a
             // change of that default.
             EXPECT_EQ(all[0].trackAbility->desc.lifetimeLimit, TrackEffectDescription().lifetimeLimit);
         },
         {},
         // Each member the effect table leaves out is reported.
         int(bind::TypeOf<TrackEffectDescription>().members.Size()) - 1},
        {"an ability type no 32-bit value holds", "Answers.GetAllAbilities = function() return { "
                                                  "{ displayName = 'x', hudIconTexture = 'y', abilityType = 2^40 } } end",
         {},
         [](LuaState& lua, const LuaTableReference&, const LuaTableReference&) {
             LocalScope<1024> scratch;
             // 2^40 is 1099511627776, far above 4294967295, the largest unsigned 32-bit value. The
             // row checks the refusal's message and leaves the result alone.
             ScriptGetAllAbilities(lua, scratch);
         },
         {"Expected enum tavik::AbilityConfig::AbilityType, received number"},
         0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers and the callback's record are both cleared for each row, so neither an earlier
        // row's answer nor its messages can satisfy this one.
        Run("Answers = {}");
        Run(c.answer);
        errors = {};
        errors.answers = c.callbackAnswers;
        {
            // The hook runs within the life of this object, which is what gathers the assertions.
            // The inner block ends it before the messages are compared.
            ExpectAssertions expect;
            c.check(*state, m_scene, m_rules);
            EXPECT_EQ(expect.Count(), c.assertions);
        }
        // This has to hold before messages[i] is read below. Being an ASSERT in the test body, it
        // also ends the test, so later rows do not run after a mismatch.
        ASSERT_EQ(errors.Calls(), int(c.messagePrefixes.size())) << ::testing::PrintToString(errors.messages);
        for (size_t i = 0; i < c.messagePrefixes.size(); ++i)
            EXPECT_EQ(errors.messages[i].rfind(c.messagePrefixes[i], 0), 0u) << errors.messages[i];
        // The fixture checks the height once at the end. Checking it per row names the row that
        // left something behind.
        EXPECT_EQ(lua_gettop(L), m_top);
    }
}

// A table becomes a record in the frame's scope and goes when that scope
// is rewound; without a scope it is refused.
TEST_F(GameplayHooks, AofxTableLivesInTheFrameScope) {
    Run("Answers.GetAofx = function() return { m_enabled = false, m_layers = {} } end");
    LocalScope<4096> frame;
    // A child scope can be rewound by itself, while the frame scope around it stays in use.
    Scope child(frame.Get(), "frame");
    AofxParams* aofx = ScriptGetAofx(*state, &child);
    ASSERT_NE(aofx, nullptr);
    EXPECT_FALSE(aofx->m_enabled);
    // The empty m_layers table replaces no layer, so the first one still has its default radius of
    // 20.
    EXPECT_EQ(aofx->m_layers[0].maxRadius, 20.0f);
    child.Unwind();
    // After the rewind, a request of the same size and alignment gets the same address. That shows
    // the record lay in the child scope and was the first thing allocated there.
    EXPECT_EQ(child.Alloc(sizeof(AofxParams), alignof(AofxParams)), static_cast<void*>(aofx));

    ExpectAssertions expect;
    // The script's answer is the same table as before; the null scope alone makes the hook refuse
    // it.
    EXPECT_EQ(ScriptGetAofx(*state, nullptr), nullptr);
    EXPECT_TRUE(expect.Saw(lua_texts::kScratchScopeRequired));
}

TEST_F(GameplayHooks, MissingFunctionsGiveTheDefaultAfterOneReport) {
    // Functions are removed from the objects, from the globals and, for the abilities, together
    // with the loadout table, so each way of finding a hook is covered.
    Run("SceneObject.PreTick = nil; RulesObject.GetFinishPoint = nil; GetAofx = nil; loadout = nil");
    LocalScope<1024> tick;
    {
        ExpectAssertions expect;
        ScriptPreTick(*state, m_scene, tick, 0.25f);
        ScriptPreTick(*state, m_scene, tick, 0.25f);
        // Two calls give two reports: the report is made once per call, not once per run of the
        // program.
        EXPECT_EQ(expect.Count(), 2);
        EXPECT_TRUE(expect.Saw("false"));
    }
    {
        ExpectAssertions expect;
        const Mat4 finish = ScriptGetFinishPoint(*state, m_rules);
        const Mat4 zero{};
        EXPECT_EQ(memcmp(&finish, &zero, sizeof zero), 0);
        EXPECT_EQ(ScriptGetAofx(*state, &tick.Get()), nullptr);
        EXPECT_EQ(ScriptGetAllAbilities(*state, tick).Length(), 0u);
        // The matrix, the pointer and the array hook report once each, which makes 3, and each
        // gives its own kind of empty result.
        EXPECT_EQ(expect.Count(), 3);
    }
    {
        // A scene object that was never made: every hook reports, every time.
        ExpectAssertions expect;
        LuaTableReference none;
        ScriptPostTick(*state, none, tick, 0.25f);
        EXPECT_FALSE(ScriptHasActivities(*state, none));
        EXPECT_EQ(ScriptGetRulesNumber(*state, none, gameplay_hooks::kGetDeathTooHigh), 0.0f);
        EXPECT_EQ(expect.Count(), 3);
    }
    // A function that is not there goes to the assertions. The error callback, with its retry, is
    // kept for calls that fail or give the wrong type.
    EXPECT_EQ(errors.Calls(), 0);
    EXPECT_EQ(CallsOf("PreTick"), "0");
}

TEST_F(GameplayHooks, OptionalHooksAreFoundWithoutAReport) {
    EXPECT_TRUE(ScriptHasGetAofx(*state));
    EXPECT_TRUE(ScriptHasDeveloperDraw(*state, m_scene));
    // A global that exists but holds a number counts as absent: the check asks for a function, not
    // for any value.
    Run("SceneObject.DeveloperDraw = nil; GetAofx = 5");
    EXPECT_FALSE(ScriptHasGetAofx(*state));
    EXPECT_FALSE(ScriptHasDeveloperDraw(*state, m_scene));
    EXPECT_FALSE(ScriptHasDeveloperDraw(*state, LuaTableReference()));
}

// Answer 0 runs the whole call again with the same arguments; answer 1
// ends it with the default. The stack is as it was either way.
TEST_F(GameplayHooks, ScriptErrorRetriesOnZeroAndGivesUpOnOne) {
    // The delta time is joined to the error text, so finding "tick 0.5" in the message also proves
    // that the argument arrived.
    Run("Answers.PreTick = function(scope, dt) error('tick ' .. dt) end;"
        "Answers.GetVrMenuHeight = function() error('height') end");
    LocalScope<1024> tick;
    errors.answers = {0, 1};
    LogCapture log;
    // The fixture's two "New" calls are dropped, so entries 1 and 2 are the first try and the
    // retry that SameArgs compares.
    Run("Calls = {}; CallArgs = {}");
    ScriptPreTick(*state, m_scene, tick, 0.5f);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Eval("SameArgs(1, 2)"), "true");
    EXPECT_EQ(calls[0].rfind("PreTick userdata", 0), 0u) << calls[0];
    ASSERT_EQ(errors.Calls(), 2);
    EXPECT_NE(errors.messages[0].find("tick 0.5"), std::string::npos);
    // Both failures are logged, the one that was retried as well as the one that ended the call.
    EXPECT_EQ(log.Count("ERROR : Lua : Lua: "), 2);
    EXPECT_EQ(lua_gettop(L), m_top);

    // The number call: an answer other than 0 or 1 also gives the default.
    errors = {};
    // The first error is retried and the second gets 7, which ends the call as 1 would. The two
    // failures together bring one assertion.
    errors.answers = {0, 7};
    {
        ExpectAssertions expect;
        EXPECT_EQ(ScriptGetVrMenuHeight(*state), 0.0f);
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_EQ(errors.Calls(), 2);
    EXPECT_EQ(CallsOf("GetVrMenuHeight"), "2");
}

TEST_F(GameplayHooks, ArgumentsReachTheScript) {
    Run("Calls = {}");
    LocalScope<1024> frame;
    ScriptPreUpdate(*state, m_scene, frame, 0.125f);
    EXPECT_EQ(ScriptGetCycleCarConfigs(*state).size(), 2u);
    ModuleSetup setup;
    // The flag is the last of nine arguments. The eight members not set here arrive as nil, so the
    // logged line also pins the argument order.
    setup.vehicleSystemFlag = true;
    ScriptInitModule(*state, m_scene, setup);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("PreUpdate userdata", 0), 0u) << calls[0];
    // 0.125 is exact in single precision, so it prints unchanged after widening to Lua's double. A
    // step such as 0.1f would print extra digits.
    EXPECT_NE(calls[0].find(" 0.125"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[1], "GetCarConfigs red");
    EXPECT_EQ(calls[2], "InitModule nil nil nil nil nil nil nil nil true");
}

TEST_F(GameplayHooks, LessonCallbacksSendTheirAudioEvents) {
    // GameAudio is replaced by a table whose objects note each event name in order, so the test
    // needs no sound and can compare one joined string.
    Run("events = {}; GameAudio = { New = function(self) return { OnEvent = function(audio, name) "
        "events[#events + 1] = name end } end }");
    AudioSystem audio(*state, UnusedLoader(), nullptr, nullptr, 60.0f);
    ASSERT_TRUE(audio.LoadScript());
    // The callbacks are built from a pointer to audio, so audio is declared first and is destroyed
    // after them.
    const TutorialCallbacks callbacks(&audio);
    callbacks.fail();
    callbacks.success();
    callbacks.countdown();
    EXPECT_EQ(Eval("table.concat(events, ' ')"), "fail success countdown");

    // Without an audio system nothing is sent, nothing reported.
    ExpectAssertions expect;
    TutorialCallbacks(static_cast<AudioSystem*>(nullptr)).fail();
    EXPECT_EQ(expect.Count(), 0);
}

}  // namespace
}  // namespace tavik::test
