// Tutorial values filled from Lua tables ("SetMembers"), the types that
// refuse it, and what collecting a boxed tutorial value runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/tutorial/traffic_fixture.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_tables {
namespace {

class TutorialSetMembers : public LuaFixture {
protected:
    TutorialSetMembers() {
        RegisterTutorialLuaTypes(L);
        LuaPushPointer(L, &m_line);
        lua_setglobal(L, "line");
        // Boxes of types without members, read only by the refusal.
        new (LuaNewBox<SetSpeedObjective>(L)) SetSpeedObjective(GameVehicleId(1), 10.0f);
        lua_setglobal(L, "speed");
        new (LuaNewBox<RoadLaneId>(L)) RoadLaneId(4);
        lua_setglobal(L, "lane");
    }
    void ResetLine() { m_line = {"old", 5.0f, 6.0f, 7.0f}; }

    PopupLine m_line;
};

TEST_F(TutorialSetMembers, PopupLineFromTables) {
    const struct {
        const char* call;
        const char* error;  // "" when the copy succeeds
        const char* message;  // expected afterwards; null for a null pointer
        float displayDelay, invisibleDuration, fadeInDuration;
    } cases[] = {
        // A missing text member reads as nil, the others stay.
        {"SetMembers.PopupLine(line, {displayDelay = 2})", "", nullptr, 2, 6, 7},
        {"SetMembers.PopupLine(line, {})", "", nullptr, 5, 6, 7},
        {"SetMembers.PopupLine(line, {message = 'hi', displayDelay = 1, invisibleDuration = 2, fadeInDuration = 3})",
         "", "hi", 1, 2, 3},
        {"SetMembers.PopupLine(line, {message = 5})", "Expected string", "old", 5, 6, 7},
        // Members before the failing field keep their new values.
        {"SetMembers.PopupLine(line, {message = 'first', displayDelay = 'x'})", "Expected float, received string",
         "first", 5, 6, 7},
        {"SetMembers.PopupLine(line, 'text')", "This type does not support conversion from a table", "old", 5, 6, 7},
        {"SetMembers.PopupLine(nil, {})", "NULL reference", "old", 5, 6, 7},
        {"SetMembers.PopupLine(line)", "Expected 2 args, received 1", "old", 5, 6, 7},
        {"SetMembers.PopupLine(3, {})", "Expected struct tavik::PopupLine, received number", "old", 5, 6, 7},
        {"SetMembers.PopupLine(lane, {})", "Expected struct tavik::PopupLine, received struct tavik::PrimitiveWrap",
         "old", 5, 6, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ResetLine();
        std::string error;
        {
            ExpectAssertions expect;  // the count report asserts "false"
            error = Error(c.call);
        }
        if (*c.error == 0)
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.message)
            EXPECT_STREQ(m_line.message, c.message);
        else
            EXPECT_EQ(m_line.message, nullptr);
        EXPECT_EQ(m_line.displayDelay, c.displayDelay);
        EXPECT_EQ(m_line.invisibleDuration, c.invisibleDuration);
        EXPECT_EQ(m_line.fadeInDuration, c.fadeInDuration);
    }
}

// A table in place of the value has no scratch scope to become a value in:
// reported, then refused as a script error, and nothing is written.
TEST_F(TutorialSetMembers, ATableAsTheValueIsRefusedAfterTheReport) {
    ExpectAssertions expect;
    const std::string error = Error("SetMembers.PopupLine({}, {message = 'x'})");
    EXPECT_TRUE(expect.Saw("scratch"));
    EXPECT_NE(error.find("scratch scope"), std::string::npos) << error;
}

TEST_F(TutorialSetMembers, TypesWithoutMembersRefuse) {
    const std::pair<const char*, const char*> cases[] = {
        {"SetMembers.SetSpeedObjective(speed, {})", "This type does not support conversion from a table"},
        {"SetMembers.RoadLaneId(lane, {})", "This type does not support conversion from a table"},
        {"SetMembers.TrafficAi(nil, 7)", "NULL reference"},
        {"SetMembers.TrafficAi({}, {})", "Expected class tavik::TrafficAi, received table"},
        {"SetMembers.TrafficAi(speed, {})", "Expected class tavik::TrafficAi, received class tavik::SetSpeedObjective"},
    };
    for (const auto& [call, expected] : cases) {
        const std::string error = Error(call);
        EXPECT_NE(error.find(expected), std::string::npos) << call << ": " << error;
    }
}

// The two structures no script table is made for still copy through their
// records' functions.
TEST_F(TutorialSetMembers, TargetAngleAndDismissButtonThroughTheirRecords) {
    TargetAngle angle{9, 1.0f, 2.0f};
    DismissButton button{"old", 1.0f};
    lua_pushcfunction(L, LuaTypeOf<TargetAngle>().luaSetMembers);
    lua_setglobal(L, "setAngle");
    lua_pushcfunction(L, LuaTypeOf<DismissButton>().luaSetMembers);
    lua_setglobal(L, "setButton");
    lua_pushlightuserdata(L, &angle);
    lua_setglobal(L, "angle");
    lua_pushlightuserdata(L, &button);
    lua_setglobal(L, "button");
    EXPECT_EQ(Error("setAngle(angle, {axis = 2, tolerance = 0.5})"), "");
    EXPECT_EQ(angle.axis, 2u);
    EXPECT_EQ(angle.angle, 1.0f);
    EXPECT_EQ(angle.tolerance, 0.5f);
    EXPECT_NE(Error("setAngle(angle, {axis = 'x'})").find("Expected unsigned int, received string"),
              std::string::npos);
    EXPECT_EQ(Error("setButton(button, {direction = -1})"), "");
    EXPECT_EQ(button.button, nullptr);
    EXPECT_EQ(button.direction, -1.0f);
}

// Collection: a finaliser only on the boxes of owning types, none on handles.
TEST_F(TutorialSetMembers, OnlyBoxesOfOwningTypesHaveAFinaliser) {
    const auto gcOf = [this](const void* key) {
        lua_pushlightuserdata(L, const_cast<void*>(key));
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_getfield(L, -1, "__gc");
        const lua_CFunction gc = lua_tocfunction(L, -1);
        lua_pop(L, 2);
        return gc;
    };
    EXPECT_EQ(gcOf(&LuaTypeId<TrafficAi>::boxId), &LuaBoxGc<TrafficAi>);
    EXPECT_EQ(gcOf(&LuaTypeId<TargetAnglePopupObjective>::boxId), &LuaBoxGc<TargetAnglePopupObjective>);
    EXPECT_EQ(gcOf(&LuaTypeId<SetSpeedObjective>::boxId), nullptr);
    EXPECT_EQ(gcOf(&LuaTypeId<PopupLine>::boxId), nullptr);
    EXPECT_EQ(gcOf(&LuaTypeId<TrafficAi>::pointerId), nullptr);
}

class TutorialBoxCollection : public TrafficTest {
protected:
    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    LuaState state{nullptr, &handler};
    lua_State* L = state.L;
};

// The drivers' lists are released with the box (the leak check sees any left).
TEST_F(TutorialBoxCollection, ABoxedTrafficAiReleasesItsDriversWhenCollected) {
    RegisterTutorialLuaTypes(L);
    auto* ai = new (LuaNewBox<TrafficAi>(L)) TrafficAi(*m_vehicles, m_triggers);
    for (u32 i = 0; i < 2 * m_vehicles->Capacity(); ++i) ai->AddDriver(GameVehicleId::FromIndex(i % 4), 30.0f);
    auto* header = static_cast<LuaBoxHeader*>(lua_touserdata(L, -1));
    EXPECT_EQ(header->object, ai);
    // Finalising by hand empties the box; the collector's own run then finds nothing to do.
    lua_pushcfunction(L, &LuaBoxGc<TrafficAi>);
    lua_pushvalue(L, -2);
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
    EXPECT_EQ(header->object, nullptr);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);

    // A handle to a live object runs nothing when it is collected.
    TrafficAi kept(*m_vehicles, m_triggers);
    kept.AddDriver(GameVehicleId::FromIndex(1), 30.0f);
    LuaPushPointer(L, &kept);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(kept.m_vehicleState.size(), 1u);
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_tables
