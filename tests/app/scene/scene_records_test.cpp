// The scene's native records: no script sees them, and the entries that
// cannot build an object report and leave the memory alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gameplay/gameplay_data.h"
#include "records/game_scene_ui.h"
#include "lua/lua_support.h"
#include "scene/gameframedata.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/bind.h"
#include "tavik/core/bind_check.h"

namespace tavik::test {
namespace {

// The render data's and the scene's records are declared beside their code,
// not in their headers.
const bind::TypeBinding* RecordNamed(const char* name) {
    // A record's name may be null, so that is tested before strcmp reads it. An unknown name gives
    // null, which callers must check before they use the result.
    for (const bind::TypeBinding* t : bind::RegisteredTypes())
        if (t->name && strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// Finds a constructor entry by name, such as "[default]" or "[copy]". The type needs at least one
// constructor, because the fallback returns the first.
const bind::ConstructorBinding& EntryNamed(const bind::TypeBinding& t, const char* name) {
    for (const bind::ConstructorBinding& c : t.constructors)
        if (strcmp(c.name, name) == 0) return c;
    // ADD_FAILURE rather than an ASSERT macro: those return without a value, which a function
    // returning a reference cannot do. The test is marked failed and goes on.
    ADD_FAILURE() << t.name << " has no " << name;
    return t.constructors[0];
}

TEST(SceneRecords, FrameDataNamesItsSixHandOversInOrder) {
    const bind::TypeBinding& t = bind::TypeOf<GameFrameData>();
    const char* const names[] = {"everythingButRender", "sceneTransition", "allowSceneSwitch",
                                 "quitRequest",         "physicsTask",     "markup"};
    // Fatal on a mismatch, since the loop runs to the record's own count and would index past
    // names if the record had more members.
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
        {RecordNamed("GameScene"), "[default]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::GameScene,0>::PlacementStatic"},
        {RecordNamed("GameScene"), "[copy]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::GameScene,0>::PlacementCopyStatic"},
        {RecordNamed("RenderData"), "[default]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::RenderData,0>::PlacementStatic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // RecordNamed gives null when no registered type has the name; stopping here keeps the
        // size read below from going through a null pointer.
        ASSERT_NE(c.type, nullptr);
        // The fill differs from the all-zero source, so an entry that zeroed the memory or copied
        // the source would change it and fail the comparison with before.
        std::vector<unsigned char> memory(c.type->size, 0xCD);
        const std::vector<unsigned char> before = memory;
        std::vector<unsigned char> source(c.type->size, 0);
        // Both captures are made anew for each case, so the single assertion and single log line
        // expected below belong to this entry alone.
        LogCapture log;
        ExpectAssertions expect;
        EntryNamed(*c.type, c.entry).construct(memory.data(), source.data());
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_EQ(log.Count(c.operation), 1);
        EXPECT_EQ(memory, before);
    }
}

// The scene names its parts in the order readers walk them; the gameplay
// data is held through the scene's scope, so its entry has no place in the
// object and only tells the data's size.
TEST(SceneRecords, SceneNamesItsSixPartsAndLinksTheirRecords) {
    const bind::TypeBinding* scene = RecordNamed("GameScene");
    ASSERT_NE(scene, nullptr);
    const bind::TypeBinding& t = *scene;
    const struct {
        const char* name;
        bind::DataBinding::Primitive kind;
        const bind::TypeBinding* type;
    } expected[] = {
        {"m_gameScope", bind::DataBinding::Structure, RecordNamed("MultiScope")},
        {"m_assetScope", bind::DataBinding::Pointer, nullptr},
        {"m_config", bind::DataBinding::Structure, RecordNamed("GameSceneConfig")},
        {"m_game", bind::DataBinding::Reference, RecordNamed("GameplayData")},
        {"m_gfx", bind::DataBinding::Structure, RecordNamed("RenderData")},
        {"m_ui", bind::DataBinding::Structure, &bind::TypeOf<GameSceneUi>()},
    };
    // Guards the indexing of expected in the loop and the direct use of member 3 after it.
    ASSERT_EQ(t.members.Size(), std::size(expected));
    for (u32 i = 0; i < t.members.Size(); ++i) {
        const bind::DataBinding& d = t.members[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(d.name, expected[i].name);
        EXPECT_EQ(d.primitive, expected[i].kind);
        EXPECT_EQ(d.type, expected[i].type);
        EXPECT_EQ(d.luaFetch, nullptr);
        EXPECT_NE(d.source, nullptr);
    }
    // Index 3 is m_game, whose name the loop has just checked. Reordering the scene's members
    // means changing this index too.
    const bind::DataBinding& game = t.members[3];
    EXPECT_EQ(game.offset, bind::DataBinding::kNoOffset);
    EXPECT_EQ(game.size, 0u);
    EXPECT_EQ(game.memberPointer, -1);
    EXPECT_EQ(game.elementSize, sizeof(GameplayData));
    // The checker must accept the record even though m_game has no offset in the object.
    EXPECT_EQ(bind::CheckTypeBinding(t), 0u);
    EXPECT_EQ(t.luaFlags, 0u);
    EXPECT_NE(t.destroy, nullptr);

    const bind::TypeBinding& ui = bind::TypeOf<GameSceneUi>();
    EXPECT_STREQ(ui.name, "GameUserInterface");
    ASSERT_EQ(ui.members.Size(), 1u);
    EXPECT_STREQ(ui.members[0].name, "m_gui");
    EXPECT_EQ(ui.members[0].type, &bind::TypeOf<SimpleVehicleHuds>());
    // The one member must end exactly where the record does: at offset 16 with size 48, for
    // example, the record would have to be 64 bytes.
    EXPECT_EQ(ui.members[0].offset + ui.members[0].size, ui.size);
    EXPECT_EQ(bind::CheckTypeBinding(ui), 0u);
}

// The interface parts are plain blocks of pointers: the default entry
// zeroes every byte, described or not, and the copy entry copies them all.
TEST(SceneRecords, InterfacePartsBuildZeroedAndCopyWhole) {
    for (const bind::TypeBinding* t : {&bind::TypeOf<GameSceneUi>(), &bind::TypeOf<SimpleVehicleHuds>()}) {
        SCOPED_TRACE(t->name);
        EXPECT_EQ(t->luaFlags, 0u);
        EXPECT_EQ(t->destroy, nullptr);
        // Filled with a non-zero value so that any byte the default entry skips stays visible.
        std::vector<unsigned char> memory(t->size, 0xCD);
        ExpectAssertions expect;
        EntryNamed(*t, "[default]").construct(memory.data(), nullptr);
        EXPECT_EQ(memory, std::vector<unsigned char>(t->size, 0));

        std::vector<unsigned char> source(t->size);
        // The bytes run 1, 8, 15 and so on, wrapping at 256 (index 37 gives 260, stored as 4). As
        // 7 is odd, no value repeats within 256 bytes, so a shifted or partial copy shows.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
        EntryNamed(*t, "[copy]").construct(memory.data(), source.data());
        EXPECT_EQ(memory, source);
        // The capture was opened before both entries ran, so this covers the default and the copy
        // alike.
        EXPECT_EQ(expect.Count(), 0);
    }
}

// The interface record reads the scene's HUD pointers where the scene's
// code writes them.
TEST(SceneRecords, InterfaceRecordReachesTheSceneHuds) {
    GameSceneUi ui;
    // Made-up addresses that are only stored and compared, never dereferenced.
    auto* hud = reinterpret_cast<VehicleHuds*>(0x1000);
    auto* simple = reinterpret_cast<SimpleVehicleHud*>(0x2000);
    ui.m_vehicleHud[2] = hud;
    // The last slot, so the two array layouts must agree up to their end and not just at the
    // start.
    ui.m_simpleVehicleHud[GameSceneUi::kMaxSimpleHuds - 1] = simple;
    // Reaches the HUD block as a reader of the record would, by the object's address plus the
    // member's recorded offset. A wrong offset or a different field order makes the comparisons
    // below fail.
    const auto* huds = reinterpret_cast<const SimpleVehicleHuds*>(reinterpret_cast<const unsigned char*>(&ui) +
                                                                   bind::TypeOf<GameSceneUi>().members[0].offset);
    EXPECT_EQ(huds->m_vehicleHud.byController[2], hud);
    EXPECT_EQ(huds->m_vehicleHud.simple[GameSceneUi::kMaxSimpleHuds - 1], simple);
}

// Adds nothing to LuaFixture; TEST_F takes the suite's name from the fixture class, so this gives
// the test its own suite.
class SceneRecordNames : public LuaFixture {};

TEST_F(SceneRecordNames, NoSceneRecordIsAScriptGlobal) {
    // Registration comes first: before it, a nil result would say nothing about what the
    // registration exposes.
    RegisterGameLuaTypes(L);
    // These are the names the records carry, which can differ from the C++ type: GameSceneUi is
    // recorded as GameUserInterface.
    for (const char* name : {"GameScene", "GameUserInterface", "SimpleVehicleHuds", "GameFrameData", "RenderData"})
        EXPECT_EQ(Eval(name), "nil") << name;
}

}  // namespace
}  // namespace tavik::test
