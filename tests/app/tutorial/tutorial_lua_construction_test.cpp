// Every registered tutorial type through the four construction tables a
// script sees ("Scope", "ScopeClone", "GcNew", "GcClone"): what builds, what
// refuses (under its own name, leaving the scope as it was), and the handle
// or box each success gives.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_construction {
namespace {

// Scope.<Name> is the default construction for these; for the rest it is the
// type's constructor with arguments.
const std::set<std::string> kScopeIsDefault = {"ObjectiveTrack", "TutorialActivity", "TutorialObjective",
                                               "PopupLine",      "RoadLaneId",       "GameVehicleId"};
// Built by their default construction (StartRaceObjective's takes no arguments).
const std::set<std::string> kDefaultBuilds = {"ObjectiveTrack", "PopupLine", "RoadLaneId", "GameVehicleId",
                                              "StartRaceObjective"};
// Boxed by GcNew with no arguments.
const std::set<std::string> kGcDefault = {"PopupLine", "RoadLaneId", "GameVehicleId", "StartRaceObjective"};
// Copied from a default-built source here; the traffic and held objects,
// which copy too, need real worlds and are walked by their own tests.
const std::set<std::string> kCopiesFromDefault = {"ObjectiveTrack", "PopupLine", "RoadLaneId", "GameVehicleId"};
const std::set<std::string> kCopiesFromWorld = {"TrafficSpawner", "TrafficAi", "TrafficSpawnerConfig", "HeldInAir"};
const std::set<std::string> kBases = {"TutorialActivity", "TutorialObjective"};
const std::set<std::string> kActivities = {"InstructionalActivity", "SimulationActivity"};

bool IsObjective(const std::string& name) {
    return name.size() > 9 && name.compare(name.size() - 9, 9, "Objective") == 0 && name != "TutorialObjective";
}

class TutorialLuaConstruction : public LuaFixture {
protected:
    TutorialLuaConstruction() {
        RegisterTutorialLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
        // A source the refusals never read.
        lua_pushlightuserdata(L, m_standIn);
        lua_setglobal(L, "standIn");
        // The base list an objective's or an activity's handle carries.
        LuaPushPointer(L, reinterpret_cast<StartRaceObjective*>(m_standIn));
        m_objectiveBases = static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->compatible;
        lua_pop(L, 1);
        LuaPushPointer(L, reinterpret_cast<InstructionalActivity*>(m_standIn));
        m_activityBases = static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->compatible;
        lua_pop(L, 1);
    }
    ~TutorialLuaConstruction() override {
        state.reset();
        m_scope.Get().Unwind();
    }

    // Runs "value = <call>"; the value's kind as Lua names it, or the error.
    std::string Make(const std::string& call) {
        const std::string error = Error(("value = " + call).c_str());
        if (!error.empty()) return "error: " + error;
        lua_getglobal(L, "value");
        const std::string kind = lua_isnil(L, -1) ? "nil" : luaL_typename(L, -1);
        lua_pop(L, 1);
        return kind;
    }
    // A refusal: nil, one report "false" from the named operation, and the
    // scope's next byte where it was.
    void ExpectRefused(const std::string& call, const std::string& typeName, const char* operation) {
        SCOPED_TRACE(call);
        u8* before = m_scope.Get().Alloc<u8>(1);
        {
            ExpectAssertions expect;
            EXPECT_EQ(Make(call), "nil");
            ASSERT_EQ(expect.Count(), 1);
            EXPECT_EQ(expect.Expressions()[0], "false");
            EXPECT_EQ(expect.Functions()[0],
                      "tavik::bind::DefaultConstructorWrapper<" + typeName + ",0>::" + operation);
        }
        EXPECT_EQ(m_scope.Get().Alloc<u8>(1), before + 1);
    }
    // The value's header: its name's hash, and its base's list where it has one.
    template <class Header>
    void ExpectHeader(const std::string& name, const std::string& typeName) {
        lua_getglobal(L, "value");
        const auto* header = static_cast<const Header*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        ASSERT_NE(header, nullptr);
        EXPECT_NE(header->object, nullptr);
        EXPECT_EQ(header->typeName, typeName);
        EXPECT_EQ(header->typeHash, Fnv32a(header->typeName));
        const TypeHashList* bases = IsObjective(name)         ? m_objectiveBases
                                    : kActivities.count(name) ? m_activityBases
                                                              : nullptr;
        EXPECT_EQ(header->compatible, bases);
    }

    LocalScope<4096> m_scope;
    alignas(16) unsigned char m_standIn[64] = {};
    const TypeHashList* m_objectiveBases = nullptr;
    const TypeHashList* m_activityBases = nullptr;
};

TEST_F(TutorialLuaConstruction, EveryTypeBuildsOrRefusesInEachTable) {
    // The scripts' type names, as a handle of each reports its own.
    for (GameLuaTypeGetter get : TutorialLuaTypes()) {
        const std::string name = get().name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_objectiveBases && m_activityBases);
        // Scope's default construction.
        std::string typeName;
        if (kScopeIsDefault.count(name) || name == "StartRaceObjective") {
            const std::string call = "Scope." + name + "(scope)";
            if (kDefaultBuilds.count(name)) {
                ASSERT_EQ(Make(call), "userdata") << call;
                lua_getglobal(L, "value");
                typeName = static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->typeName;
                lua_pop(L, 1);
                ExpectHeader<LuaPointerHeader>(name, typeName);
                Run("source = value");
            } else {
                typeName = "class tavik::" + name;
                ExpectRefused(call, typeName, "Alloc");
            }
        }
        if (typeName.empty()) {
            // The name as the handles carry it, from the type's own one.
            const bool structure = name == "TrafficSpawnerConfig";
            typeName = std::string(structure ? "struct" : "class") + " tavik::" + name;
        }

        // ScopeClone: copies, or refuses without reading its source.
        const std::string clone =
            "ScopeClone." + name + "(scope, " + (kCopiesFromDefault.count(name) ? "source" : "standIn") + ")";
        if (kCopiesFromDefault.count(name)) {
            ASSERT_EQ(Make(clone), "userdata") << clone;
            ExpectHeader<LuaPointerHeader>(name, typeName);
        } else if (!kCopiesFromWorld.count(name)) {
            ExpectRefused(clone, typeName, "AllocCopy");
        }

        // GcNew and GcClone: boxes of the same type, none for the bases.
        if (kBases.count(name)) {
            EXPECT_EQ(Make("GcNew." + name), "nil");
            EXPECT_EQ(Make("GcClone." + name), "nil");
            continue;
        }
        if (kGcDefault.count(name)) {
            ASSERT_EQ(Make("GcNew." + name + "()"), "userdata");
            ExpectHeader<LuaBoxHeader>(name, typeName);
        }
        if (kCopiesFromDefault.count(name)) {
            ASSERT_EQ(Make("GcClone." + name + "(source)"), "userdata");
            ExpectHeader<LuaBoxHeader>(name, typeName);
        } else if (!kCopiesFromWorld.count(name)) {
            // No box is left whose finaliser would run on unbuilt memory.
            ExpectAssertions expect;
            EXPECT_EQ(Make("GcClone." + name + "(standIn)"), "nil");
            EXPECT_EQ(expect.Count(), 1);
        }
        Run("value = nil; source = nil; collectgarbage()");
    }
}

// Clones count their arguments and refuse a nil source by its reference name.
TEST_F(TutorialLuaConstruction, CloneArgumentsAreCheckedFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {"ScopeClone.ObjectiveTrack(scope)", "Expected 2 args, received 1"},
        {"ScopeClone.ObjectiveTrack(scope, nil)",
         "Argument 2 is a NULL reference (struct tavik::ObjectiveTrack const &)"},
        {"ScopeClone.TimeoutObjective(scope, nil)",
         "Argument 2 is a NULL reference (class tavik::TimeoutObjective const &)"},
        {"ScopeClone.TutorialObjective(scope, GcNew.StartRaceObjective())", "Unknown userdata type"},
        {"ScopeClone.PopupLine(nil, {})", "Argument 1 is a NULL reference (class tavik::Scope &)"},
    };
    for (const auto& [call, expected] : cases) {
        ExpectAssertions expect;  // the count's report
        const std::string got = Error(call);
        EXPECT_NE(got.find(expected), std::string::npos) << call << " gave " << got;
    }
    // Any objective stands in for the base, which then refuses.
    Run("objective = Scope.StartRaceObjective(scope)");
    ExpectRefused("ScopeClone.TutorialObjective(scope, objective)", "class tavik::TutorialObjective", "AllocCopy");
    // A structure's source may be a table, a box or a handle.
    // The line borrows its message: the global keeps it alive.
    Run("message = 'go'; line = ScopeClone.PopupLine(scope, {message = message, displayDelay = 2, invisibleDuration = "
        "0, fadeInDuration = 0})\n"
        "boxed = GcClone.PopupLine(line); again = ScopeClone.PopupLine(scope, boxed)");
    const auto* line = LuaGlobalObject<PopupLine>(L, "again");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->message, "go");
    EXPECT_EQ(line->displayDelay, 2.0f);
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_construction
