// The tutorial's records as the registration hands them to Lua: walked over
// the very lists RegisterTutorialLuaTypes registers from, and what a fresh
// Lua state holds afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/bind.h"
#include "tavik/core/bind_check.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_records {
namespace {

// Compared whole against the getters' list, so position matters as much as presence: a type
// registered in a new place, or registered twice, needs the same change here. TargetAngle and
// DismissButton are absent because only the table-only list returns them.
const char* const kRegistrationOrder[] = {
    "TutorialModule", "TrafficSpawner", "TrafficAi", "TrafficSpawnerConfig", "ObjectiveTrack", "TutorialActivity",
    "InstructionalActivity", "SimulationActivity", "TutorialObjective", "ObjectiveUiOverlay", "HeldInAir",
    "PopupObjective", "NoInputPopupObjective", "TargetAnglePopupObjective", "PopupLine", "DisableInputObjective",
    "SetRangeInputObjective", "SetActionInputObjective", "StartRaceObjective", "StartSectorObjective",
    "FillEnergyObjective", "FillPlasmaObjective", "FillUpgradesObjective", "SetSpeedObjective",
    "ResetVehicleObjective", "HideHUDNodesObjective", "HideHUDGroupsObjective", "FinishLapObjective",
    "ShowHUDGroupsObjective", "WrongWayObjective", "EnableNotificationsObjective", "PastTrackPointObjective",
    "TeleportToTrackPointObjective", "TimeoutObjective", "StartHeldInAirObjective", "EndHeldInAirObjective",
    "EnableSectorHUDObjective", "EnableLapTimeHUDObjective", "SpawnBillboardIconObjective",
    "RemoveBillboardIconObjective", "RoadLaneId", "GameVehicleId"};

// The types whose values own something: their destructor runs when a box is collected.
const std::set<std::string> kOwning = {
    "TutorialModule", "TrafficSpawner", "TrafficAi", "TrafficSpawnerConfig", "ObjectiveTrack", "SimulationActivity",
    "ObjectiveUiOverlay", "PopupObjective", "NoInputPopupObjective", "TargetAnglePopupObjective",
    "DisableInputObjective", "HideHUDNodesObjective", "HideHUDGroupsObjective", "ShowHUDGroupsObjective",
    "WrongWayObjective", "PastTrackPointObjective", "TeleportToTrackPointObjective", "StartHeldInAirObjective",
    "SpawnBillboardIconObjective", "RemoveBillboardIconObjective"};

// Values scripts may copy.
const std::set<std::string> kCopying = {"TrafficSpawner", "TrafficAi", "TrafficSpawnerConfig", "ObjectiveTrack",
                                        "HeldInAir", "PopupLine", "RoadLaneId", "GameVehicleId", "TargetAngle",
                                        "DismissButton"};

// Structures whose records carry member lists and the higher luaFlags value. PopupLine is also
// registered as a type of its own, while the other two come from the table-only list, so this set
// cuts across both getter lists.
const std::set<std::string> kMemberStructures = {"PopupLine", "TargetAngle", "DismissButton"};
// For these two the constructor entries leave the garbage-collected slots null but still fill the
// scope slots. Calling a scope slot reports and yields nil instead of an object.
const std::set<std::string> kHandleOnly = {"TutorialObjective", "TutorialActivity"};

// Argument lists holding containers: they cannot travel as bytes.
const std::set<std::string> kContainerLists = {
    "TutorialModule", "TrafficSpawnerConfig", "ObjectiveTrack", "SimulationActivity", "ObjectiveUiOverlay",
    "PopupObjective", "NoInputPopupObjective", "TargetAnglePopupObjective", "DisableInputObjective",
    "HideHUDNodesObjective", "HideHUDGroupsObjective", "ShowHUDGroupsObjective", "WrongWayObjective",
    "StartHeldInAirObjective"};

// Joins both getter lists, registered types first. Checks that loop over this therefore cover
// TargetAngle and DismissButton too, and totals such as the finaliser count include them. The
// pointers refer to the records the getters return by reference, so nothing is copied.
std::vector<const bind::TypeBinding*> AllRecords() {
    std::vector<const bind::TypeBinding*> out;
    for (GameLuaTypeGetter g : TutorialLuaTypes()) out.push_back(&g());
    for (GameLuaTypeGetter g : TutorialTableOnlyTypes()) out.push_back(&g());
    return out;
}

// Whether the placement reports instead of building (a zero block as source).
bool Refuses(const bind::ConstructorBinding& c, const bind::TypeBinding& t) {
    // Rounds the size up to a multiple of the alignment, which aligned_alloc expects of its size
    // argument. A 20-byte type aligned to 8 gives (20 + 7) / 8 * 8 = 24, and a size that is
    // already a multiple stays as it is.
    const size_t size = (t.size + t.alignment - 1) / t.alignment * t.alignment;
    void* source = std::aligned_alloc(t.alignment, size);
    void* target = std::aligned_alloc(t.alignment, size);
    memset(source, 0, size);
    bool refused = false;
    {
        // Takes the reports made during the construction so that they can be examined by function
        // name. The block closes before the destructor runs, so only what the construct call
        // reports can count as a refusal.
        ExpectAssertions expect;
        c.construct(target, source);
        // A copy of zeros may report about its own members: only the wrapper's report is a refusal.
        for (const std::string& f : expect.Functions())
            refused = refused || f.find("DefaultConstructorWrapper<") != std::string::npos;
    }
    // A refusal leaves the target as raw memory, so the destructor may run only on a target that
    // was really built. The source is just zeroed bytes that no constructor touched, and is freed
    // without being destroyed.
    if (!refused && t.destroy) t.destroy(target);
    std::free(source);
    std::free(target);
    return refused;
}

TEST(TutorialLuaRecords, TheListIsTheRegistrationOrderAndTheTwoTableOnlyTypesStayOut) {
    std::vector<std::string> listed;
    for (GameLuaTypeGetter g : TutorialLuaTypes()) listed.push_back(g().name);
    // Vector equality compares length and order together, so a missing, additional or swapped name
    // each fails. The names are held as std::string, which makes this a comparison of text and not
    // of pointers.
    EXPECT_EQ(listed, std::vector<std::string>(std::begin(kRegistrationOrder), std::end(kRegistrationOrder)));
    std::vector<std::string> tableOnly;
    for (GameLuaTypeGetter g : TutorialTableOnlyTypes()) tableOnly.push_back(g().name);
    EXPECT_EQ(tableOnly, (std::vector<std::string>{"TargetAngle", "DismissButton"}));
}

// Runs over registered and table-only records alike. What differs between them is derived from the
// name sets at the top, so a new type has to be entered in the sets that apply to it or its record
// fails here.
TEST(TutorialLuaRecords, EveryRecordPassesTheRecordCheckAndCarriesItsHooks) {
    u32 finalisers = 0;
    for (const bind::TypeBinding* t : AllRecords()) {
        SCOPED_TRACE(t->name);
        EXPECT_EQ(bind::CheckTypeBinding(*t), 0u);
        EXPECT_GT(t->size, 0u);
        EXPECT_TRUE(t->replicatedFieldCount == 0 && t->replicatedElementCount == 0 &&
                    t->replicatedSubObjectCount == 0 && t->reserved0 == 0);
        const bool structure = kMemberStructures.count(t->name) > 0;
        // 10 is 2 with the bit of value 8 added, and only the three member structures have that
        // bit. The next check ties the same three to a non-empty member list.
        EXPECT_EQ(t->luaFlags, structure ? 10u : 2u);
        EXPECT_EQ(t->members.Empty(), !structure);
        EXPECT_TRUE(t->functions.Empty());
        // strcmp gives 0 only for TutorialObjective, so the right side is false for it alone: that
        // record must have enum members, and the others must have none.
        EXPECT_EQ(t->enumMembers.Empty(), strcmp(t->name, "TutorialObjective") != 0);
        EXPECT_NE(t->luaRegister, nullptr);
        EXPECT_NE(t->luaSetMembers, nullptr);
        EXPECT_EQ(t->invokeMethod, &bind::InvokeMethod);
        EXPECT_FALSE(t->beforeSerialize.IsSet() || t->afterDeserialize.IsSet());
        // A finaliser exactly where a destructor is.
        EXPECT_EQ(t->destroy != nullptr, t->luaBoxGc != nullptr);
        if (t->luaBoxGc) ++finalisers;
        EXPECT_EQ(t->luaBoxGc != nullptr, kOwning.count(t->name) > 0);
    }
    // The loop can't notice a name in kOwning that matches no record. Such a name, for instance a
    // misspelt one, makes the set larger than the number of finalisers counted and fails here.
    EXPECT_EQ(finalisers, kOwning.size());
}

TEST(TutorialLuaRecords, MembersOfTheThreeStructuresInDeclarationOrder) {
    struct Member {
        const char* name;
        s32 kind;
        u32 size;
    };
    const struct {
        const bind::TypeBinding& type;
        std::vector<Member> members;
    } cases[] = {
        {LuaTypeOf<PopupLine>(), {{"message", 11, 8}, {"displayDelay", 9, 4}, {"invisibleDuration", 9, 4},
                                  {"fadeInDuration", 9, 4}}},
        {LuaTypeOf<DismissButton>(), {{"button", 11, 8}, {"direction", 9, 4}}},
        {LuaTypeOf<TargetAngle>(), {{"axis", 6, 4}, {"angle", 9, 4}, {"tolerance", 9, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.name);
        // Has to be an ASSERT: the loop below indexes the record's members by the expected count,
        // and would run past the list if the record had fewer.
        ASSERT_EQ(c.type.members.Size(), c.members.size());
        u32 previousEnd = 0;
        for (u32 i = 0; i < c.members.size(); ++i) {
            const bind::DataBinding& d = c.type.members[i];
            EXPECT_STREQ(d.name, c.members[i].name);
            EXPECT_EQ(d.primitive, c.members[i].kind) << d.name;
            EXPECT_EQ(d.size, c.members[i].size) << d.name;
            EXPECT_EQ(d.elementSize, c.members[i].size) << d.name;
            // Members may leave padding between them but may not overlap or go backwards. If
            // message sits at offset 0 with size 8, previousEnd becomes 8, and displayDelay must
            // start at 8 or later.
            EXPECT_GE(d.offset, previousEnd) << d.name;
            previousEnd = d.offset + d.size;
            EXPECT_EQ(d.type, nullptr) << d.name;
            EXPECT_FALSE(d.format.Replicate()) << d.name;
            EXPECT_NE(d.luaFetch, nullptr) << d.name;
            ASSERT_NE(d.source, nullptr) << d.name;
            // The source function fills in a binding of its own. Starting from a zeroed one means
            // the offset and name compared below were written by that call, and both must agree
            // with what the record stores.
            bind::DataBinding copy{};
            d.source(&copy);
            EXPECT_EQ(copy.offset, d.offset) << d.name;
            EXPECT_STREQ(copy.name, d.name);
        }
    }
    // One reader per member type, shared by the three structures.
    EXPECT_EQ(LuaTypeOf<PopupLine>().members[0].luaFetch, LuaTypeOf<DismissButton>().members[0].luaFetch);
    // displayDelay and tolerance belong to different structures but share kind 9 and size 4, so
    // they must have the same reader. The line above asks the same of message and button, both of
    // kind 11.
    EXPECT_EQ(LuaTypeOf<PopupLine>().members[1].luaFetch, LuaTypeOf<TargetAngle>().members[2].luaFetch);
}

// The default and copy entries are the last two of a record, and an entry for an argument list,
// where there is one, comes before them. A record thus has two or three entries, and the checks
// find them by counting from the end.
TEST(TutorialLuaRecords, ConstructorEntriesByTheRules) {
    u32 cutTexts = 0;
    for (const bind::TypeBinding* t : AllRecords()) {
        SCOPED_TRACE(t->name);
        const auto& cs = t->constructors;
        ASSERT_GE(cs.Size(), 2u);
        ASSERT_LE(cs.Size(), 3u);
        // With three entries this is 1: the argument list is at 0, the default at 1 and the copy
        // at 2. With two it is 0. The subtraction is unsigned, so the size assertion above must
        // come first; a single entry would wrap to a huge index.
        const u32 d = cs.Size() - 2;
        const bind::ConstructorBinding& byDefault = cs[d];
        const bind::ConstructorBinding& byCopy = cs[d + 1];
        EXPECT_STREQ(byDefault.name, "[default]");
        EXPECT_STREQ(byCopy.name, "[copy]");
        // Stops the test before Refuses calls the copy entry's construct, which it does without a
        // null check.
        ASSERT_TRUE(byDefault.construct && byCopy.construct);
        const bool handleOnly = kHandleOnly.count(t->name) > 0;
        // Boxes of the two bases never exist.
        EXPECT_EQ(byDefault.luaGcNew == nullptr, handleOnly);
        EXPECT_EQ(byCopy.luaGcClone == nullptr, handleOnly);
        EXPECT_TRUE(byDefault.luaScopeNew && byCopy.luaScopeClone);
        // The copy entry holds one function in both its new and clone slots, and the default entry
        // repeats the clone functions. Registration takes the first entry that has a slot, so the
        // clone tables are already served by the default entry.
        EXPECT_EQ(byCopy.luaGcNew, byCopy.luaGcClone);
        EXPECT_EQ(byCopy.luaScopeNew, byCopy.luaScopeClone);
        EXPECT_EQ(byDefault.luaGcClone, byCopy.luaGcClone);
        EXPECT_EQ(byDefault.luaScopeClone, byCopy.luaScopeClone);
        // Types outside kCopying still have a copy entry with a construct function, but calling it
        // must only report. The set therefore decides whether a copy is built, not whether the
        // entry exists.
        EXPECT_EQ(Refuses(byCopy, *t), kCopying.count(t->name) == 0);
        // Without an argument list, entry 0 is the default entry already checked, and the rules
        // below would be wrong for it: it does have clone slots.
        if (d == 0) continue;
        const bind::ConstructorBinding& first = cs[0];
        const size_t length = strlen(first.name);
        EXPECT_LE(length, 64u);
        // A text of exactly 64 characters is counted as cut. TutorialModule's ends inside a word,
        // at "BillboardQua", while TimeoutObjective's "float" is stored whole.
        if (length == 64) ++cutTexts;
        EXPECT_TRUE(!first.luaGcClone && !first.luaScopeClone);
        // An entry called Init stores that name in place of its argument types and has no scope
        // slot. It can still be made through GcNew, which the check two lines further down
        // requires.
        const bool named = strcmp(first.name, "Init") == 0;
        const bool containers = kContainerLists.count(t->name) > 0;
        EXPECT_EQ(first.construct != nullptr, !containers);
        EXPECT_NE(first.luaGcNew, nullptr);
        EXPECT_EQ(first.luaScopeNew == nullptr, named);
    }
    // Nine argument lists are longer than a stored text.
    EXPECT_EQ(cutTexts, 9u);
}

TEST(TutorialLuaRecords, StoredSignatureTextsAsTheBindingWroteThem) {
    const std::pair<const bind::TypeBinding&, const char*> cases[] = {
        {LuaTypeOf<TutorialModule>(), "Scope&, ArrayData<TutorialActivity*>, const char *, BillboardQua"},
        {LuaTypeOf<TrafficSpawner>(), "GameVehicleSystem&, TrafficAi&, const TriggerCollection&, const "},
        {LuaTypeOf<TrafficAi>(), "GameVehicleSystem&, const TriggerCollection&"},
        {LuaTypeOf<TrafficSpawnerConfig>(), "const char*, int, int, float, float, float, ArrayData<const char"},
        {LuaTypeOf<ObjectiveTrack>(), "Init"},
        {LuaTypeOf<InstructionalActivity>(), "Scope&, uint, ObjectiveUiOverlay*, uint, uint, bool"},
        {LuaTypeOf<SimulationActivity>(), "Scope&, uint, const char*, LuaFunctionTemporary, LuaFunctionTemp"},
        {LuaTypeOf<ObjectiveUiOverlay>(), "Scope&, KeyValueArray<uint, const char*>, uint, uint, ObjectiveU"},
        {LuaTypeOf<HeldInAir>(), "Scope&, StreamingModelPool*, VehicleConfig&, CarConfig&, Vehicle"},
        {LuaTypeOf<PopupObjective>(), "GameVehicleId, bool, bool, bool, float, ArrayData<PopupLine>, Ar"},
        {LuaTypeOf<NoInputPopupObjective>(), "GameVehicleId, const char*, float, bool, bool, bool, float, Arra"},
        {LuaTypeOf<TargetAnglePopupObjective>(), "GameVehicleId, bool, bool, bool, float, ArrayData<PopupLine>, co"},
        {LuaTypeOf<StartRaceObjective>(), "Nil"},
        {LuaTypeOf<StartSectorObjective>(), "GameVehicleId, uint, uint, uint"},
        {LuaTypeOf<ShowHUDGroupsObjective>(), "const ArrayData<rde::string>, bool, float"},
        {LuaTypeOf<StartHeldInAirObjective>(), "GameVehicleId, ArrayData<const char*>, const char*, const Vec3&"},
        {LuaTypeOf<SpawnBillboardIconObjective>(), "const char*, const char*, const Vec4&, const char*, float"},
        {LuaTypeOf<TimeoutObjective>(), "float"},
    };
    // Entry 0 is the argument list only for types that have one, so a type with just the default
    // and copy entries would show "[default]" here and doesn't belong in the table.
    for (const auto& [type, text] : cases) EXPECT_STREQ(type.constructors[0].name, text) << type.name;
    // The entry without arguments holds the default construction's functions.
    const bind::TypeBinding& race = LuaTypeOf<StartRaceObjective>();
    // "Nil" stands where an argument list would, yet both slots must be the very functions of the
    // default entry next to it. Scripts thus reach the same construction whichever of the two
    // entries is registered.
    EXPECT_EQ(race.constructors[0].luaGcNew, race.constructors[1].luaGcNew);
    EXPECT_EQ(race.constructors[0].luaScopeNew, race.constructors[1].luaScopeNew);
}

TEST(TutorialLuaRecords, MethodsAndTheirDeferredPairs) {
    struct Method {
        const char* name;
        bool deferred;
    };
    const struct {
        const bind::TypeBinding& type;
        std::vector<Method> methods;
    } cases[] = {
        {LuaTypeOf<TutorialObjective>(), {{"DisplayResults", true}}},
        {LuaTypeOf<SimulationActivity>(), {{"OnDeveloperDraw", true}}},
        {LuaTypeOf<TrafficSpawner>(), {{"Update", true}, {"Start", true}, {"Stop", true}}},
        {LuaTypeOf<TrafficAi>(), {{"Update", true}, {"Clear", true}, {"DeveloperDraw", true}}},
        {LuaTypeOf<RoadLaneId>(), {{"Value", false}}},
        {LuaTypeOf<GameVehicleId>(), {{"Value", false}}},
    };
    u32 withMethods = 0;
    for (const bind::TypeBinding* t : AllRecords()) withMethods += t->methods.Empty() ? 0 : 1;
    // Closes the gap the table leaves: a type that gains its first method without a row in cases
    // makes this count differ, even though no row would fail.
    EXPECT_EQ(withMethods, std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.name);
        ASSERT_EQ(c.type.methods.Size(), c.methods.size());
        for (u32 i = 0; i < c.methods.size(); ++i) {
            const bind::MethodBinding& m = c.type.methods[i];
            EXPECT_STREQ(m.name, c.methods[i].name);
            // The method, its call wrapper and its push wrapper are set together or not at all.
            // Value on the two id types has none of them and is reachable only through luaCall,
            // which every listed method must have.
            EXPECT_EQ(m.method.IsSet(), c.methods[i].deferred) << m.name;
            EXPECT_EQ(m.callWrapper != nullptr, c.methods[i].deferred) << m.name;
            EXPECT_EQ(m.pushWrapper != nullptr, c.methods[i].deferred) << m.name;
            EXPECT_NE(m.luaCall, nullptr) << m.name;
            EXPECT_EQ(m.luaPush, nullptr) << m.name;
        }
    }
}

// The published order is not the numeric one: Pass with value 2 comes before TransientPass with
// value 1. Comparing index by index means that sorting the entries by value would fail.
TEST(TutorialLuaRecords, CheckResultsInTheirPublishedOrder) {
    const bind::TypeBinding& t = LuaTypeOf<TutorialObjective>();
    const std::pair<const char*, s32> expected[] = {{"None", 0}, {"Pass", 2}, {"TransientPass", 1}, {"Fail", 3}};
    ASSERT_EQ(t.enumMembers.Size(), std::size(expected));
    for (u32 i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(t.enumMembers[i].name, expected[i].first);
        EXPECT_EQ(t.enumMembers[i].value, expected[i].second);
    }
}

class TutorialLuaRegistration : public LuaFixture {
protected:
    TutorialLuaRegistration() { RegisterTutorialLuaTypes(L); }
    // Lua is given this object's address as a handle, so it is a member and not a temporary: it
    // has to stay alive while the scripts of a test use it.
    GameVehicleId m_vehicle{3};
    alignas(16) unsigned char m_standIn[16] = {};  // read as a handle only, never built
    int TypeOf(const char* table, const char* key) { return LuaGlobalFieldType(L, table, key); }
};

// The expected types are worked out from the records themselves, so a newly registered type is
// covered without a change here. What the records should contain is settled by the tests above.
TEST_F(TutorialLuaRegistration, EveryTypeHasItsTableAndEntries) {
    for (GameLuaTypeGetter g : TutorialLuaTypes()) {
        const bind::TypeBinding& t = g();
        SCOPED_TRACE(t.name);
        EXPECT_EQ(TypeOf(t.name, "RawPointer"), LUA_TFUNCTION);
        for (const bind::MethodBinding& m : t.methods)
            EXPECT_EQ(TypeOf(t.name, m.name), m.luaCall ? LUA_TFUNCTION : LUA_TNIL) << m.name;
        for (const bind::EnumMemberBinding& e : t.enumMembers) EXPECT_EQ(TypeOf(t.name, e.name), LUA_TNUMBER);
        EXPECT_EQ(TypeOf("SetMembers", t.name), LUA_TFUNCTION);
        // Each table takes the first entry, in record order, that has the slot.
        const struct {
            const char* table;
            bind::LuaCFunction bind::ConstructorBinding::*slot;
        } tables[] = {{"GcNew", &bind::ConstructorBinding::luaGcNew},
                      {"Scope", &bind::ConstructorBinding::luaScopeNew},
                      {"GcClone", &bind::ConstructorBinding::luaGcClone},
                      {"ScopeClone", &bind::ConstructorBinding::luaScopeClone}};
        // The slot is a pointer to member, so one loop can read a different field of each entry
        // for each table. For TutorialObjective no entry has luaGcNew, so GcNew must hold nil
        // under its name, while Scope holds a function. This proves that a function is present,
        // not which entry it came from.
        for (const auto& [table, slot] : tables) {
            bool any = false;
            for (const bind::ConstructorBinding& c : t.constructors) any = any || c.*slot;
            EXPECT_EQ(TypeOf(table, t.name), any ? LUA_TFUNCTION : LUA_TNIL) << table;
        }
        const std::string push = std::string(t.name) + "_Push";
        // The table, such as TrafficAi_Push, must exist but be empty, which agrees with luaPush
        // being null on the methods listed above.
        EXPECT_TRUE(IsEmptyGlobalTable(L, push.c_str())) << push;
    }
}

TEST_F(TutorialLuaRegistration, TheBasesAndTheTableOnlyTypes) {
    EXPECT_EQ(Eval("TutorialObjective.None"), "0");
    EXPECT_EQ(Eval("TutorialObjective.TransientPass"), "1");
    EXPECT_EQ(Eval("TutorialObjective.Pass"), "2");
    EXPECT_EQ(Eval("TutorialObjective.Fail"), "3");
    for (const char* base : {"TutorialObjective", "TutorialActivity"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(TypeOf("GcNew", base), LUA_TNIL);
        EXPECT_EQ(TypeOf("GcClone", base), LUA_TNIL);
        EXPECT_EQ(TypeOf("Scope", base), LUA_TFUNCTION);
        EXPECT_EQ(TypeOf("ScopeClone", base), LUA_TFUNCTION);
    }
    for (const char* name : {"TargetAngle", "DismissButton"}) {
        SCOPED_TRACE(name);
        lua_getglobal(L, name);
        // Table-only types get no global of their own, and the loop below finds nothing under
        // their names in the shared tables either. Their records exist without being registered
        // for scripts.
        EXPECT_TRUE(lua_isnil(L, -1));
        lua_pop(L, 1);
        for (const char* table : {"GcNew", "Scope", "GcClone", "ScopeClone", "SetMembers"})
            EXPECT_EQ(TypeOf(table, name), LUA_TNIL) << table;
    }
    // GcNew has no such field, so the script calls nil and Lua raises an error. This differs from
    // the scope entries of the same base, which exist and return nil.
    EXPECT_NE(Error("GcNew.TutorialObjective()"), "");
}

// The bases' scope entries exist and refuse: the report, then nil.
TEST_F(TutorialLuaRegistration, TheBasesRefuseToBeBuiltInAScope) {
    LocalScope<256> target;
    LuaPushPointer(L, &target.Get());
    lua_setglobal(L, "scope");
    LuaPushPointer(L, reinterpret_cast<PopupObjective*>(m_standIn));
    lua_setglobal(L, "popup");
    const char* const calls[] = {"Scope.TutorialObjective(scope)", "Scope.TutorialActivity(scope)",
                                 "ScopeClone.TutorialObjective(scope, popup)"};
    for (const char* call : calls) {
        // Made anew for each call, so the count of 1 below belongs to that call alone and doesn't
        // build up over the loop.
        ExpectAssertions expect;
        const std::string value = Eval(call);
        // Eval gives a failed script back as text starting with "error: ", so a plain "nil" shows
        // that the call returned normally after its report.
        EXPECT_EQ(value, "nil") << call;
        EXPECT_EQ(expect.Count(), 1) << call;
    }
    // A value type builds there, every field zero.
    EXPECT_EQ(Eval("RoadLaneId.Value(Scope.RoadLaneId(scope))"), "0");
}

TEST_F(TutorialLuaRegistration, IdsGiveTheNumberTheyWrapAndDefaultsAreZero) {
    // LuaNewBox leaves the new box on top of the stack and hands back its storage, in which the id
    // is constructed. lua_setglobal then pops the box. The vehicle below is a handle to an
    // existing object instead, so Value is tried on both forms.
    new (LuaNewBox<RoadLaneId>(L)) RoadLaneId(7);
    lua_setglobal(L, "lane");
    LuaPushPointer(L, &m_vehicle);
    lua_setglobal(L, "vehicle");
    EXPECT_EQ(Eval("RoadLaneId.Value(lane)"), "7");
    EXPECT_EQ(Eval("GameVehicleId.Value(vehicle)"), "3");
    EXPECT_EQ(Eval("GameVehicleId.Value(GcNew.GameVehicleId())"), "0");
    EXPECT_EQ(Eval("RoadLaneId.Value(GcClone.RoadLaneId(lane))"), "7");
    // Both ids wrap a number, but the lane's box is of another wrapped type. The method must
    // refuse it with a type error and not read 7 as a vehicle number.
    EXPECT_NE(Eval("GameVehicleId.Value(lane)").find("Expected struct tavik::PrimitiveWrap<unsigned short"),
              std::string::npos);
    EXPECT_EQ(Eval("type(GcNew.StartRaceObjective())"), "userdata");
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_records
