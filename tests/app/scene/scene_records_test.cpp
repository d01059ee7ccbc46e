// The scene's native records: no script sees them, and the entries that
// cannot build an object report and leave the memory alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lua/lua_support.h"
#include "scene/gameframedata.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/bind.h"

namespace tavik::test {
namespace {

// The render data's record is declared beside its code, not in its header.
const bind::TypeBinding* RecordNamed(const char* name) {
    for (const bind::TypeBinding* t : bind::RegisteredTypes())
        if (t->name && strcmp(t->name, name) == 0) return t;
    return nullptr;
}

const bind::ConstructorBinding& EntryNamed(const bind::TypeBinding& t, const char* name) {
    for (const bind::ConstructorBinding& c : t.constructors)
        if (strcmp(c.name, name) == 0) return c;
    ADD_FAILURE() << t.name << " has no " << name;
    return t.constructors[0];
}

TEST(SceneRecords, FrameDataNamesItsSixHandOversInOrder) {
    const bind::TypeBinding& t = bind::TypeOf<GameFrameData>();
    const char* const names[] = {"everythingButRender", "sceneTransition", "allowSceneSwitch",
                                 "quitRequest",         "physicsTask",     "markup"};
    ASSERT_EQ(t.members.Size(), std::size(names));
    for (u32 i = 0; i < t.members.Size(); ++i) EXPECT_STREQ(t.members[i].name, names[i]);
    EXPECT_EQ(t.luaFlags, 0u);
    EXPECT_NE(t.destroy, nullptr);
}

TEST(SceneRecords, RefusedEntriesReportNamingThemselvesAndLeaveTheMemory) {
    const struct {
        const bind::TypeBinding* type;
        const char* entry;
        const char* operation;
    } cases[] = {
        {&bind::TypeOf<GameFrameData>(), "[default]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::GameFrameData,0>::PlacementStatic"},
        {&bind::TypeOf<GameFrameData>(), "[copy]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::GameFrameData,0>::PlacementCopyStatic"},
        {RecordNamed("RenderData"), "[default]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::RenderData,0>::PlacementStatic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        ASSERT_NE(c.type, nullptr);
        std::vector<unsigned char> memory(c.type->size, 0xCD);
        const std::vector<unsigned char> before = memory;
        std::vector<unsigned char> source(c.type->size, 0);
        LogCapture log;
        ExpectAssertions expect;
        EntryNamed(*c.type, c.entry).construct(memory.data(), source.data());
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_EQ(log.Count(c.operation), 1);
        EXPECT_EQ(memory, before);
    }
}

class SceneRecordNames : public LuaFixture {};

TEST_F(SceneRecordNames, NoSceneRecordIsAScriptGlobal) {
    RegisterGameLuaTypes(L);
    for (const char* name : {"GameScene", "GameUserInterface", "SimpleVehicleHuds", "GameFrameData", "RenderData"})
        EXPECT_EQ(Eval(name), "nil") << name;
}

}  // namespace
}  // namespace tavik::test
