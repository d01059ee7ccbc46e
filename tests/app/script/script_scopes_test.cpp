// The scope constructors of the game's script types ("Scope", "ScopeClone"):
// each object and its one destructor node in the script's scope, the
// handle to it, and the calls refused before the scope is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/script/script_catalogue.h"
#include "config/race_rules.h"
#include "menu/hub_config.h"
#include "tavik/core/heap.h"

namespace tavik::test {
namespace {

u64 AlignUp(u64 value, u64 alignment) { return (value + alignment - 1) / alignment * alignment; }

class ScriptScopes : public GameScriptFixture {
protected:
    ScriptScopes() : m_local(std::make_unique<LocalScope<1 << 16>>()) {
        LuaPushPointer(L, &m_local->Get());
        lua_setglobal(L, "s");
    }
    u8* Cursor() { return m_local->Allocator().Cursor(); }
    // The scope's cursor moved past exactly one object of t, then one node.
    void ExpectObjectAndNode(const bind::TypeBinding& t, u8* before, const LuaPointerHeader& handle) {
        const u64 object = AlignUp(reinterpret_cast<uintptr_t>(before), t.alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(handle.object), object);
        const u64 node = AlignUp(object + t.size, 8);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(Cursor()), node + sizeof(Scope::DestructorEntry));
    }

    std::unique_ptr<LocalScope<1 << 16>> m_local;
};

TEST_F(ScriptScopes, EveryTypeGetsItsObjectOneNodeAndAHandle) {
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        SCOPED_TRACE(t->name);
        const std::string name = t->name;
        const bind::ConstructorBinding* byDefault = ConstructorNamed(*t, "[default]");
        ASSERT_NE(byDefault, nullptr);
        u8* before = Cursor();
        if (PushUserdataResult(byDefault->luaScopeNew, "s")) {
            const auto& handle = *static_cast<const LuaPointerHeader*>(lua_touserdata(L, -1));
            ExpectObjectAndNode(*t, before, handle);
            EXPECT_EQ(handle.compatible, nullptr);
            EXPECT_EQ(lua_objlen(L, -1), sizeof(LuaPointerHeader));
            lua_pop(L, 1);
        } else {
            // Refused: the scope is as it was.
            EXPECT_EQ(Cursor(), before);
            EXPECT_TRUE(name == "LuaVehicle" || name == "StartingLine" || name == "ControlIconTracker");
        }

        if (!PushUserdataResult(ValueExpression(*t, "s"))) continue;
        lua_setglobal(L, "source");
        before = Cursor();
        if (!PushUserdataResult("ScopeClone." + name + "(s, source)")) {
            EXPECT_EQ(Cursor(), before);
            EXPECT_EQ(name, "LuaScope");
            continue;
        }
        const auto& copy = *static_cast<const LuaPointerHeader*>(lua_touserdata(L, -1));
        ExpectObjectAndNode(*t, before, copy);
        lua_getglobal(L, "source");
        const auto& box = *static_cast<const LuaBoxHeader*>(lua_touserdata(L, -1));
        EXPECT_EQ(copy.typeHash, box.typeHash);
        EXPECT_EQ(copy.typeName, box.typeName);
        EXPECT_EQ(copy.compatible, nullptr);
        // Owning types copy by their own rules; an empty type's byte is no value.
        if (!t->destroy && t->size > 1) {
            EXPECT_EQ(memcmp(copy.object, box.object, t->size), 0);
        }
        lua_pop(L, 2);
        // A table stands for a source only where a table converts.
        ExpectAssertions expect;  // each member the table leaves out is reported
        const std::string error = Error(("ScopeClone." + name + "(s, {})").c_str());
        EXPECT_EQ(error.find(", received table") != std::string::npos, InNameList(t->name, kScriptRefusingTypes))
            << error;
    }
}

TEST_F(ScriptScopes, FailedCallsLeaveTheScopeAsItWas) {
    Run("icon = GcNew.ControlIcon()");
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"Scope.HudConfig()", "Expected 1 args, received 0"},
        {"Scope.HudConfig(s, 1)", "Expected 1 args, received 2"},
        {"Scope.HudConfig(nil)", "Argument 1 is a NULL reference (class tavik::Scope &)"},
        {"Scope.HudConfig(5)", "Expected class tavik::Scope, received number (5)"},
        {"Scope.HudConfig(icon)", "Expected class tavik::Scope, received struct tavik::ControlIcon"},
        {"ScopeClone.ControlIcon(s)", "Expected 2 args, received 1"},
        {"ScopeClone.ControlIcon(s, icon, icon)", "Expected 2 args, received 3"},
        {"ScopeClone.ControlIcon(nil, icon)", "Argument 1 is a NULL reference (class tavik::Scope &)"},
        {"ScopeClone.ControlIcon(nil, nil)", "Argument 1 is a NULL reference (class tavik::Scope &)"},
        {"ScopeClone.ControlIcon(s, nil)", "Argument 2 is a NULL reference (struct tavik::ControlIcon const &)"},
        {"ScopeClone.Vec4(s, nil)", "Argument 2 is a NULL reference (struct tavik::TVec4<float> const &)"},
        {"ScopeClone.LuaVehicle(s, {})", "Expected class tavik::LuaVehicle, received table"},
        {"ScopeClone.HudConfig(s, icon)", "Expected struct tavik::HudConfig, received struct tavik::ControlIcon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        u8* before = Cursor();
        ExpectAssertions expect;  // the count checks report
        const std::string error = Error(c.source);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(Cursor(), before);
    }
}

TEST_F(ScriptScopes, CountReportsNameTheFunctionWrapper) {
    ExpectAssertions expect;
    Error("Scope.HudConfig()");
    Error("ScopeClone.HudConfig(s)");
    EXPECT_EQ(expect.Functions(), (std::vector<std::string>{"tavik::LuaFnCallWrapper", "tavik::LuaFnCallWrapper"}));
}

TEST_F(ScriptScopes, CopiesOwnTheirStorageAndTheScopeEndsThemNewestFirst) {
    const s64 heap = GetTotalMemoryUsage();
    Run("home = GcNew.HubHomeConfig()"
        "SetMembers.HubHomeConfig(home, {name = string.rep('n', 64), childRMLs = {string.rep('c', 64)}})"
        "copy = ScopeClone.HubHomeConfig(s, home)"
        "fromTable = ScopeClone.HubHomeConfig(s, {name = '', rml = string.rep('r', 64), linkURL = '', childRMLs = {}})"
        "SetMembers.HubHomeConfig(home, {name = 'changed'})"
        "order = ''"
        "for i = 1, 2 do"
        "  local inner = Scope.LuaScope(s)"
        "  inner:GetScope():OnUnwind(function() order = order .. i end)"
        "end");
    lua_getglobal(L, "copy");
    const auto& copy =
        *static_cast<const HubHomeConfig*>(static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->object);
    lua_pop(L, 1);
    // Neither the source's change nor the end of the source or of the
    // handles reaches the copy.
    Run("home, copy, fromTable = nil, nil, nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(copy.name, rde::string(std::string(64, 'n').c_str()));
    ASSERT_EQ(copy.childRMLs.Length(), 1u);
    EXPECT_EQ(copy.childRMLs[0].size(), 64u);
    EXPECT_EQ(Eval("order"), "");
    m_local->Get().Unwind();
    EXPECT_EQ(Eval("order"), "21");
    EXPECT_EQ(GetTotalMemoryUsage(), heap);
}

TEST_F(ScriptScopes, RefusedConstructionsGiveNilAndTouchNothing) {
    ExpectAssertions expect;
    Run("inner = Scope.LuaScope(s)");
    u8* before = Cursor();
    EXPECT_EQ(Eval("Scope.LuaVehicle(s)"), "nil");
    EXPECT_EQ(Eval("ScopeClone.LuaScope(s, inner)"), "nil");
    EXPECT_EQ(Cursor(), before);
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"false", "false"}));
}

// A handle made in a scope that a box owns (or in another handle's object
// there) keeps that box: the script may drop it and collect, and new boxes
// written over the freed memory never reach the handle's object.
TEST_F(ScriptScopes, HandlesMadeInABoxedScopeKeepTheBoxAlive) {
    Run(R"(
        v = Scope.Vec4(GcNew.LuaScope():GetScope())
        SetMembers.Vec4(v, {1, 2, 3, 4})
        w = ScopeClone.Vec4(GcNew.LuaScope():GetScope(), v)
        inner = Scope.LuaScope(GcNew.LuaScope():GetScope()):GetScope()
        u = ScopeClone.Vec4(inner, w)
        collectgarbage()
        collectgarbage()
        for i = 1, 64 do SetMembers.Vec4(Scope.Vec4(GcNew.LuaScope():GetScope()), {9, 9, 9, 9}) end
        collectgarbage()
    )");
    for (const char* name : {"v", "w", "u"}) {
        const TVec4<float>* v = LuaGlobalObject<TVec4<float>>(L, name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_TRUE(v->x == 1 && v->y == 2 && v->z == 3 && v->w == 4) << name;
    }
    // A native scope is the native owner's: its handles hold nothing.
    ASSERT_TRUE(PushUserdataResult("Scope.Vec4(s)"));
    lua_getfenv(L, -1);
    EXPECT_TRUE(lua_rawequal(L, -1, LUA_GLOBALSINDEX));
    lua_pop(L, 2);
}

// An __index that reads the same table again recurses through Lua and the
// reader; the readers stop it with an error rather than run out of stack.
TEST_F(ScriptScopes, ATableThatReadsItselfEndsWithAnErrorAtTheDepthLimit) {
    for (const char* call : {"SetMembers.RaceRules(GcNew.RaceRules(), t)"}) {
        SCOPED_TRACE(call);
        const std::string source = std::string("depth = 0\nt = setmetatable({}, {__index = function(t, k) "
                                               "depth = depth + 1; ") + call + " end})\n" + call;
        const std::string error = LuaRunError(L, source.c_str());
        EXPECT_NE(error.find("more than 200 deep"), std::string::npos) << error;
        EXPECT_EQ(Eval("depth"), "200");
        // The count is back to zero: the next read works.
        EXPECT_EQ(LuaRunError(L, "SetMembers.Vec4(GcNew.Vec4(0, 0, 0, 0), {1, 2})"), "");
    }
}

// A 32-bit member is given only numbers a 32-bit value holds: 2^40 laps
// would wrap to 0, which races 999.
TEST_F(ScriptScopes, NumbersPastThirtyTwoBitsAreRefused) {
    Run("rules = GcNew.RaceRules()");
    for (const char* laps : {"2^40", "2^32", "-2^31 - 1", "1/0", "0/0"}) {
        SCOPED_TRACE(laps);
        const std::string error = LuaRunError(L, (std::string("SetMembers.RaceRules(rules, {numLaps = ") + laps + "})").c_str());
        EXPECT_NE(error.find("Expected unsigned int, received number"), std::string::npos) << error;
        EXPECT_EQ((LuaGlobalObject<RaceRules, LuaBoxHeader>(L, "rules")->numLaps), 3u);
    }
    Run("SetMembers.RaceRules(rules, {numLaps = 2^32 - 1})");
    EXPECT_EQ((LuaGlobalObject<RaceRules, LuaBoxHeader>(L, "rules")->numLaps), 0xFFFFFFFFu);
}

TEST_F(ScriptScopes, CameraConfigStartsAllZero) {
    ASSERT_TRUE(PushUserdataResult("Scope.CameraConfig(s)"));
    const auto* bytes = static_cast<const u8*>(static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->object);
    lua_pop(L, 1);
    const bind::TypeBinding* camera = nullptr;
    for (const bind::TypeBinding* t : ScriptCatalogueRecords())
        if (strcmp(t->name, "CameraConfig") == 0) camera = t;
    ASSERT_NE(camera, nullptr);
    for (u32 i = 0; i < camera->size; ++i) ASSERT_EQ(bytes[i], 0u) << i;
}

}  // namespace
}  // namespace tavik::test
