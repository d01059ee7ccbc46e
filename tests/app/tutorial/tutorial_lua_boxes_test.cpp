// Boxed tutorial values: the argument checks of "GcNew" and "GcClone" (each
// read before a box exists), the defaults the argument-less boxes hold, and
// what collecting a box gives back.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_boxes {
namespace {

constexpr const char* kPopup =
    "GcNew.PopupObjective(car, true, false, false, 0.5, {{message = 'Brake', displayDelay = 0, "
    "invisibleDuration = 0, fadeInDuration = 0}}, {{button = 'brake', direction = 0}}, {}, {}, 0)";

class TutorialLuaBoxes : public LuaFixture {
protected:
    TutorialLuaBoxes() {
        RegisterTutorialLuaTypes(L);
        new (LuaNewBox<GameVehicleId>(L)) GameVehicleId(1);
        lua_setglobal(L, "car");
        lua_pushlightuserdata(L, m_standIn);
        lua_setglobal(L, "standIn");
        LuaPushPointer(L, reinterpret_cast<TrafficSpawner*>(m_standIn));
        lua_setglobal(L, "spawner");
        LuaPushPointer(L, reinterpret_cast<TargetAnglePopupObjective*>(m_standIn));
        lua_setglobal(L, "targetAngle");
    }
    ~TutorialLuaBoxes() override { state.reset(); }

    template <class T>
    T* Box(const char* global) {
        return LuaGlobalObject<T, LuaBoxHeader>(L, global);
    }

    alignas(16) unsigned char m_standIn[64] = {};
};

TEST_F(TutorialLuaBoxes, ArgumentsAreCheckedBeforeABoxExists) {
    struct Case {
        const char* call;
        const char* error;
        int assertions;  // reports before the error
    };
    const Case cases[] = {
        {"GcNew.PopupObjective()", "Expected 10 args, received 0", 1},
        {"GcNew.StartRaceObjective(1)", "Expected 0 args, received 1", 1},
        {"GcClone.TrafficAi(nil)", "Argument 1 is a NULL reference (class tavik::TrafficAi const &)", 0},
        {"GcClone.PopupObjective(nil)", "Argument 1 is a NULL reference (class tavik::PopupObjective const &)", 0},
        // An objective's handle or box lists only the base it stands in for.
        {"GcClone.PopupObjective(targetAngle)",
         "Expected class tavik::PopupObjective, received class tavik::TargetAnglePopupObjective", 0},
        {"GcClone.PopupObjective(GcNew.NoInputPopupObjective(car, 'accel', 0, true, false, false, 0, {}, {}, {}, {}, "
         "0))",
         "Expected class tavik::PopupObjective, received class tavik::NoInputPopupObjective", 0},
        // Numbers are not texts.
        {"GcNew.SetRangeInputObjective(5, 1)", "Expected string", 0},
        // The fourth argument's element fails after three were read.
        {"GcNew.WrongWayObjective(car, 1, 2, {{message = 3}})", "Expected string", 0},
        {"GcNew.TrafficSpawner(standIn, nil, standIn, standIn)",
         "Argument 2 is a NULL reference (class tavik::TrafficAi &)", 0},
        {"TrafficSpawner.Update(spawner, 0, standIn, GcNew.PopupLine(), nil, nil)", "Unknown userdata type", 0},
    };
    // What a refused call read is released (the leak check at exit sees any left).
    for (const Case& c : cases) {
        ExpectAssertions expect;
        const std::string got = Error(c.call);
        EXPECT_NE(got.find(c.error), std::string::npos) << c.call << " gave " << got;
        EXPECT_EQ(expect.Count(), c.assertions) << c.call;
    }
    EXPECT_NE(Error("TrafficSpawner.Update(spawner, 0, standIn, GcNew.PopupLine(), nil, nil)").find("argument #4"),
              std::string::npos);
}

TEST_F(TutorialLuaBoxes, ArgumentlessBoxesHoldTheirDefaults) {
    EXPECT_EQ(Eval("select('#', GcNew.PopupLine())"), "1");
    Run("line = GcNew.PopupLine(); lane = GcNew.RoadLaneId(); id = GcNew.GameVehicleId()");
    const PopupLine* line = Box<PopupLine>("line");
    ASSERT_NE(line, nullptr);
    // No text: a popup skips a line without one.
    EXPECT_EQ(line->message, nullptr);
    EXPECT_EQ(line->displayDelay + line->invisibleDuration + line->fadeInDuration, 0.0f);
    EXPECT_EQ(Box<RoadLaneId>("lane")->Value(), 0u);
    EXPECT_EQ(Box<GameVehicleId>("id")->Value(), 0u);
    // A table becomes a temporary for the call only; a box is read as its value.
    Run("message = 'Steer'\n"
        "fromTable = GcClone.PopupLine({message = message, displayDelay = 1, invisibleDuration = 2, "
        "fadeInDuration = 3})\n"
        "fromBox = GcClone.PopupLine(fromTable)");
    for (const char* name : {"fromTable", "fromBox"}) {
        const PopupLine* copy = Box<PopupLine>(name);
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_STREQ(copy->message, "Steer") << name;
        EXPECT_EQ(copy->fadeInDuration, 3.0f) << name;
    }
}

TEST_F(TutorialLuaBoxes, CollectingABoxGivesBackWhatItsValueOwns) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    const s64 baseline = GetTotalMemoryUsage();
    Run((std::string("popup = ") + kPopup + "; speed = GcNew.SetSpeedObjective(car, 36)").c_str());
    EXPECT_GT(GetTotalMemoryUsage(), baseline) << "the popup owns its lines and buttons";
    Run("popup = nil; speed = nil; collectgarbage()");
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
    // A refused copy leaves no box whose finaliser would run on unbuilt memory.
    Run((std::string("popup = ") + kPopup).c_str());
    {
        ExpectAssertions expect;
        EXPECT_EQ(Eval("GcClone.PopupObjective(popup)"), "nil");
        EXPECT_EQ(expect.Count(), 1);
    }
    Run("popup = nil; collectgarbage()");
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_boxes
