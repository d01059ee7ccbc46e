// What a lesson script gets wrong, and what it may leave out, at the tutorial
// functions: wrong counts, nil where a value is needed or optional, numbers
// for ids and texts, the objectives' shared method on handles and boxes.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_edges {
namespace {

class TutorialLuaEdges : public LuaFixture {
protected:
    TutorialLuaEdges() {
        RegisterTutorialLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
        new (LuaNewBox<GameVehicleId>(L)) GameVehicleId(1);
        lua_setglobal(L, "car");
        new (LuaNewBox<RoadLaneId>(L)) RoadLaneId(0xffffffffu);
        lua_setglobal(L, "lastLane");
        // Only the argument count is read before a refusal.
        LuaPushPointer(L, reinterpret_cast<TrafficAi*>(m_standIn));
        lua_setglobal(L, "ai");
        // No objective does anything with the overlay it is shown on.
        lua_pushlightuserdata(L, m_standIn);
        lua_setglobal(L, "overlay");
    }
    ~TutorialLuaEdges() override {
        state.reset();  // boxes first: they hold nothing of the scope
        m_scope.Get().Unwind();
    }
    // The object of a global handle, or of a global box.
    template <class T, class Header = LuaPointerHeader>
    T* Object(const char* global) {
        return LuaGlobalObject<T, Header>(L, global);
    }

    LocalScope<4096> m_scope;
    alignas(16) unsigned char m_standIn[16] = {};
};

TEST_F(TutorialLuaEdges, ScriptMistakesAreRefusedAndOptionalValuesMayBeNil) {
    struct Case {
        const char* call;
        const char* expected;  // the value as text, or a part of the error
        int assertions;        // reports expected before the error
    };
    const Case cases[] = {
        // Counts: the assertion report, then the error; self counts.
        {"Scope.SetSpeedObjective(scope, car)", "Expected 3 args, received 2", 1},
        {"Scope.StartRaceObjective(scope, car)", "Expected 1 args, received 2", 1},
        {"TrafficAi.Update(ai, 0, nil, nil, nil)", "Expected 6 args, received 5", 1},
        // A reference may not be nil; a pointer, a function and an id table may.
        {"Scope.SetSpeedObjective(nil, car, 36)", "Argument 1 is a NULL reference (class tavik::Scope &)", 0},
        {"Scope.TrafficAi(scope, nil, nil)", "Argument 2 is a NULL reference (class tavik::GameVehicleSystem &)", 0},
        {"type(Scope.TutorialModule(scope, scope, {}, 'lesson', nil, nil))", "userdata", 0},
        {"type(Scope.SimulationActivity(scope, scope, 1, 'drive', nil, nil, nil, 1, 1, {}, {}, nil, false))",
         "userdata", 0},
        // Ids are id userdata; bools are booleans; texts are strings, never numbers.
        {"Scope.SetSpeedObjective(scope, 1, 36)",
         "Expected struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> , received number", 0},
        {"Scope.PopupObjective(scope, car, nil, false, false, 0, {}, {}, {}, {}, 0)", "Expected bool, received nil", 0},
        {"Scope.TutorialModule(scope, scope, {}, 5, nil, nil)", "Expected string", 0},
        // The objectives' shared method takes any objective's handle, never a box.
        {"TutorialObjective.DisplayResults(Scope.StartRaceObjective(scope), overlay)", "nil", 0},
        {"TutorialObjective.DisplayResults(Scope.SetSpeedObjective(scope, car, 36), overlay)", "nil", 0},
        {"TutorialObjective.DisplayResults(GcNew.StartRaceObjective(), overlay)", "Unknown userdata type", 0},
        {"TutorialObjective.DisplayResults(nil, overlay)", "Expected class tavik::TutorialObjective, received nil", 0},
        // Ids read back zero-extended, or as signed when 32 bits wide.
        {"GameVehicleId.Value(Scope.GameVehicleId(scope))", "0", 0},
        {"RoadLaneId.Value(lastLane)", "-1", 0},
    };
    for (const Case& c : cases) {
        ExpectAssertions expect;
        const std::string got = Eval(c.call);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.call << " gave " << got;
        EXPECT_EQ(expect.Count(), c.assertions) << c.call;
    }
}

TEST_F(TutorialLuaEdges, ARefusedCallTakesNothingFromTheScope) {
    u8* before = m_scope.Get().Alloc<u8>(1);
    {
        ExpectAssertions expect;
        EXPECT_NE(Error("Scope.SetSpeedObjective(scope, car)"), "");
    }
    EXPECT_NE(Error("Scope.SetSpeedObjective(scope, 1, 36)"), "");
    EXPECT_EQ(m_scope.Get().Alloc<u8>(1), before + 1);
}

TEST_F(TutorialLuaEdges, ATrackBoxKeepsItsOwnListOfTheSameObjectives) {
    Run("empty = GcNew.ObjectiveTrack({})");
    const ObjectiveTrack* empty = Object<ObjectiveTrack, LuaBoxHeader>("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Count(), 0u);

    Run("a = Scope.StartRaceObjective(scope); b = Scope.TimeoutObjective(scope, 1)\n"
        "list = {a, b}; track = GcNew.ObjectiveTrack(list); list[1] = b; list[2] = nil");
    const ObjectiveTrack* track = Object<ObjectiveTrack, LuaBoxHeader>("track");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->Count(), 2u);
    EXPECT_EQ(track->objectives[0], Object<TutorialObjective>("a"));
    EXPECT_EQ(track->objectives[1], Object<TutorialObjective>("b"));
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_edges
