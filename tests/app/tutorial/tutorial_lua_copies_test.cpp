// Default and copy construction of the tutorial types, through the records'
// entries, the wrapper's scope forms and the scripts' Scope/GcNew/ScopeClone/
// GcClone: which refuse (by name, building nothing), what the ones that build
// hold, and that every copy gives back all it took from the heap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/tutorial/traffic_fixture.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_copies {
namespace {

// The start of the function name that a refusal reports. The type, the template's closing ",0>"
// and the entry follow, as in "class tavik::PopupObjective,0>::AllocCopy".
const char* const kWrapper = "tavik::bind::DefaultConstructorWrapper<";

// Types whose "[default]" builds; every other tutorial record refuses it.
const char* const kDefaultBuilds[] = {"ObjectiveTrack", "StartRaceObjective", "PopupLine", "TargetAngle",
                                      "DismissButton",  "RoadLaneId",         "GameVehicleId"};

// Compares whole names, so a type whose name merely begins like a listed one still counts as
// refusing.
bool DefaultBuilds(const char* name) {
    for (const char* n : kDefaultBuilds)
        if (strcmp(n, name) == 0) return true;
    return false;
}

// Finds a record's constructor by its entry name. A missing name is a failure that does not stop
// the test: the first entry is returned so that the reference stays valid, which means the caller
// goes on with another constructor and later failures may follow from this one.
const bind::ConstructorBinding& Entry(const bind::TypeBinding& t, const char* name) {
    for (const bind::ConstructorBinding& c : t.constructors)
        if (strcmp(c.name, name) == 0) return c;
    ADD_FAILURE() << t.name << " has no " << name;
    return t.constructors[0];
}

// Every record's "[default]" entry builds or refuses as its type says; a
// refusal names its type and entry and leaves the memory as it was.
TEST(TutorialCopies, TheDefaultEntryOfEveryRecordBuildsOrRefusesByName) {
    // The registered types and those that scripts can only write as tables are kept in two lists,
    // so both are joined to cover all records.
    std::vector<GameLuaTypeGetter> records(TutorialLuaTypes().begin(), TutorialLuaTypes().end());
    for (GameLuaTypeGetter g : TutorialTableOnlyTypes()) records.push_back(g);
    for (GameLuaTypeGetter g : records) {
        const bind::TypeBinding& t = g();
        SCOPED_TRACE(t.name);
        alignas(64) unsigned char memory[16384];
        // Checked before anything is built, because the entry constructs straight into this
        // buffer; a record larger than 16384 bytes ends the test here.
        ASSERT_LE(t.size, sizeof memory);
        // The fill pattern makes writes visible. After a refusal each byte of the type's size must
        // still be 0xCD.
        memset(memory, 0xCD, sizeof memory);
        // Created anew for each record, so the counts below belong to that one construction.
        ExpectAssertions expect;
        Entry(t, "[default]").construct(memory, nullptr);
        if (DefaultBuilds(t.name)) {
            EXPECT_EQ(expect.Count(), 0);
            // destroy may be null for a type that has nothing to release, as the
            // StartRaceObjective test further down expects.
            if (t.destroy) t.destroy(memory);
            continue;
        }
        ASSERT_EQ(expect.Count(), 1);
        EXPECT_EQ(expect.Expressions()[0], "false");
        const std::string function = expect.Functions()[0];
        // rfind with position 0 can match only at the start, so this asks whether the name begins
        // with the wrapper's prefix.
        EXPECT_EQ(function.rfind(kWrapper, 0), 0u) << function;
        // The leading blank lets the type be spelled with "class" or "struct", and the ",0>" after
        // the name keeps a longer type name with the same beginning from matching.
        EXPECT_NE(function.find(std::string(" tavik::") + t.name + ",0>::PlacementStatic"), std::string::npos)
            << function;
        bool untouched = true;
        for (u32 i = 0; i < t.size; ++i) untouched = untouched && memory[i] == 0xCD;
        EXPECT_TRUE(untouched);
    }
}

TEST(TutorialCopies, DefaultStructuresAndIdsAreZero) {
    LocalScope<512> scope;
    // The structures and ids are built through the wrapper's scope form, except TargetAngle, which
    // goes through its record's entry.
    const PopupLine* line = bind::DefaultConstructorWrapper<PopupLine>::Alloc(scope.Get());
    EXPECT_EQ(line->message, nullptr);
    EXPECT_TRUE(line->displayDelay == 0.0f && line->invisibleDuration == 0.0f && line->fadeInDuration == 0.0f);
    alignas(TargetAngle) unsigned char angleMemory[sizeof(TargetAngle)];
    // The memory is filled with a pattern first, so the zeros read below must have been written by
    // the constructor and were not there by chance.
    memset(angleMemory, 0xCD, sizeof angleMemory);
    Entry(LuaTypeOf<TargetAngle>(), "[default]").construct(angleMemory, nullptr);
    const TargetAngle& angle = *reinterpret_cast<const TargetAngle*>(angleMemory);
    EXPECT_TRUE(angle.axis == 0 && angle.angle == 0.0f && angle.tolerance == 0.0f);
    const DismissButton* button = bind::DefaultConstructorWrapper<DismissButton>::Alloc(scope.Get());
    EXPECT_TRUE(button->button == nullptr && button->direction == 0.0f);
    EXPECT_EQ(bind::DefaultConstructorWrapper<GameVehicleId>::Alloc(scope.Get())->Value(), 0u);
    EXPECT_EQ(bind::DefaultConstructorWrapper<RoadLaneId>::Alloc(scope.Get())->Value(), 0u);
    const PopupLine source{"hello", 1.0f, 2.0f, 3.0f};
    const PopupLine* copy = bind::DefaultConstructorWrapper<PopupLine>::AllocCopy(scope.Get(), source);
    // The copied line has the same message pointer and not a copy of the text, so the text must
    // outlive both lines.
    EXPECT_TRUE(copy->message == source.message && copy->fadeInDuration == 3.0f);
}

// A track's pointer block is its own, under the source's tag; the
// objectives are shared, and an empty track has no block at all.
TEST(TutorialCopies, TrackCopiesHaveTheirOwnBlockOfTheSameObjectives) {
    // Taken outside the inner block, so that the tracks and the scope have ended by the time the
    // total is compared again.
    const s64 baseline = GetTotalMemoryUsage();
    {
        LocalScope<1024> scope;
        const ObjectiveTrack* fresh = bind::DefaultConstructorWrapper<ObjectiveTrack>::Alloc(scope.Get());
        // A default track has no objectives, no block and tag id 0, unlike the empty track built
        // next, which is given a tag.
        EXPECT_TRUE(fresh->Count() == 0 && fresh->objectives.Data() == nullptr && fresh->objectives.Tag().id == 0);

        const ObjectiveTrack empty(ArrayView<TutorialObjective* const>(), DevFeaturesTag());
        // Measured around the copy alone: the track object itself goes into the scope, and with no
        // objectives to hold there is no block to take.
        const s64 before = GetTotalMemoryUsage();
        const ObjectiveTrack* emptyCopy = bind::DefaultConstructorWrapper<ObjectiveTrack>::AllocCopy(scope.Get(), empty);
        EXPECT_EQ(GetTotalMemoryUsage(), before);
        EXPECT_EQ(emptyCopy->objectives.Data(), nullptr);
        // The tag is copied even though there is no block under it, so it does not depend on the
        // length.
        EXPECT_EQ(emptyCopy->objectives.Tag(), DevFeaturesTag());

        // The test owns these objectives and the tracks just point to them, which is why they are
        // deleted by hand below, before the total is compared.
        auto* objectives = new StartRaceObjective[2];
        TutorialObjective* const list[] = {&objectives[0], &objectives[1]};
        const ObjectiveTrack track(ArrayView<TutorialObjective* const>(list, 2), DevFeaturesTag());
        const ObjectiveTrack* copy = bind::DefaultConstructorWrapper<ObjectiveTrack>::AllocCopy(scope.Get(), track);
        ASSERT_EQ(copy->Count(), 2u);
        EXPECT_NE(copy->objectives.Data(), track.objectives.Data());
        EXPECT_EQ(copy->objectives.Tag(), DevFeaturesTag());
        EXPECT_TRUE(copy->objectives[0] == list[0] && copy->objectives[1] == list[1]);
        // Ends the copy and its block early, while the source is still alive. The pointer "copy"
        // must not be used after this.
        scope.Get().Unwind();
        // The copy's block went with the scope; the objectives and the source's block did not.
        EXPECT_EQ(track.objectives[1], list[1]);
        // Asking an objective for its type name shows that the object itself is still there,
        // beyond the pointer to it compared above.
        EXPECT_EQ(objectives[1].GetTypeName(), list[1]->GetTypeName());
        delete[] objectives;
    }
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
}

TEST(TutorialCopies, ACopiedConfigurationOwnsItsLaneNames) {
    const s64 baseline = GetTotalMemoryUsage();
    {
        const char* lanes[] = {"north", "south"};
        const char* spawn = "spawn";
        const TrafficSpawnerConfig config(spawn, 1, 3, 0.5f, 2.0f, 40.0f, ArrayView<const char* const>(lanes, 2),
                                          true, 4);
        TrafficSpawnerConfig copy(config);
        // The copied name has storage of its own, apart from both the literal and the source's
        // string, while the text stays equal.
        EXPECT_NE(copy.spawnTriggerName.c_str(), spawn);
        EXPECT_NE(copy.spawnTriggerName.c_str(), config.spawnTriggerName.c_str());
        EXPECT_STREQ(copy.spawnTriggerName.c_str(), spawn);
        EXPECT_TRUE(copy.minBurst == 1 && copy.maxBurst == 3 && copy.maxPause == 2.0f && copy.speedKmh == 40.0f &&
                    copy.followWholeCourse && copy.initialCount == 4);
        ASSERT_EQ(copy.laneNames.Length(), 2u);
        // Two levels are checked: the array of names and the characters of a name. Copying just
        // the array would leave both configurations on the same text.
        EXPECT_NE(copy.laneNames.Data(), config.laneNames.Data());
        EXPECT_NE(copy.laneNames[0].c_str(), config.laneNames[0].c_str());
        EXPECT_STREQ(copy.laneNames[0].get_allocator().get_name(), "DEFAULT");
        // Writing to the copy proves the separation: the source keeps "south", and the copy's
        // other name stays "north".
        copy.laneNames[1] = "east";
        EXPECT_STREQ(config.laneNames[1].c_str(), "south");
        EXPECT_STREQ(copy.laneNames[0].c_str(), "north");

        // No lanes and no spawn trigger: its copy takes nothing from the heap.
        TrafficSpawnerConfig none(nullptr, 1, 1, 0, 0, 0, ArrayView<const char* const>(), false, 0);
        // Allocating zero names sets the tag without taking a block, so the copy can be checked
        // for the tag alone.
        none.laneNames.Allocate(0, DevFeaturesTag());
        const s64 before = GetTotalMemoryUsage();
        const TrafficSpawnerConfig noneCopy(none);
        EXPECT_EQ(GetTotalMemoryUsage(), before);
        EXPECT_EQ(noneCopy.laneNames.Data(), nullptr);
        EXPECT_EQ(noneCopy.laneNames.Tag(), DevFeaturesTag());
    }
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
}

TEST(TutorialCopies, AHeldInAirCopySharesItsObjects) {
    HeldInAir source;
    source.m_active = true;
    source.m_targetReached = true;
    // One row with four known values stands for the whole pose in this test; its y, 2.0f, is
    // looked for in the copies.
    source.m_targetPose.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    source.m_rates = {0.5f, 0.25f, 0.125f};
    // Five bytes give five different non-null addresses, so two pointers swapped by a copy would
    // be noticed. The copies are compared by address, without reading through the pointers.
    unsigned char objects[5];
    source.m_streaming = reinterpret_cast<StreamingModelPool*>(&objects[0]);
    source.m_vehicleConfig = reinterpret_cast<VehicleConfig*>(&objects[1]);
    source.m_carConfig = reinterpret_cast<CarConfig*>(&objects[2]);
    source.m_vehicleParts = reinterpret_cast<VehicleParts*>(&objects[3]);
    source.m_ghostModel = reinterpret_cast<GameVehicleModel*>(&objects[4]);
    source.m_acquired = true;

    LocalScope<1024> scope;
    alignas(HeldInAir) unsigned char memory[sizeof(HeldInAir)];
    // The same source is copied by two routes, the record's "[copy]" entry into plain memory and
    // the wrapper into a scope, and both have to give the same result.
    Entry(LuaTypeOf<HeldInAir>(), "[copy]").construct(memory, &source);
    const HeldInAir* copies[] = {reinterpret_cast<const HeldInAir*>(memory),
                                 bind::DefaultConstructorWrapper<HeldInAir>::AllocCopy(scope.Get(), source)};
    for (const HeldInAir* copy : copies) {
        EXPECT_TRUE(copy->m_active && copy->m_targetReached);
        EXPECT_EQ(copy->m_targetPose.rows[3].y, 2.0f);
        EXPECT_EQ(copy->m_rates.z, 0.125f);
        EXPECT_TRUE(copy->m_streaming == source.m_streaming && copy->m_vehicleConfig == source.m_vehicleConfig &&
                    copy->m_carConfig == source.m_carConfig && copy->m_vehicleParts == source.m_vehicleParts &&
                    copy->m_ghostModel == source.m_ghostModel);
        // What the source acquired for the ghost, the source releases.
        EXPECT_FALSE(copy->m_acquired);
    }
}

// Scripts over the traffic of a lane "a": three drivers (the second to think
// next) in room for the table's eight vehicles, a spawner, a track of two
// objectives and a script scope.
class TutorialLuaCopies : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        // The state belongs to the base fixture, so this comes after its SetUp and before anything
        // that uses L, including Run and Eval.
        L = m_lua.L;
        RegisterTutorialLuaTypes(L);
        // The lane comes first: the drivers' courses and the spawner's lane "a" below refer to it.
        m_lane = AddLane("a", {0, 0, 0});
        AddTrigger("spawn", {0, 0, 0}, {2, 1, 5});
        traffic = std::make_unique<TrafficAi>(*m_vehicles, m_triggers);
        for (u32 i = 0; i < 3; ++i) {
            // The drivers get the vehicle indices 1 to 3, so their ids differ and the copy can be
            // matched driver by driver.
            TrafficAiState& s = traffic->AddDriver(GameVehicleId::FromIndex(i + 1), 50.0f);
            // A course of two entries and one avoided vehicle give each driver blocks of its own,
            // which a copy of the drivers has to duplicate.
            SetCourse(s, {m_lane, m_lane});
            s.avoids.push_back({i, {}, 1.0f, TrafficAiState::InFront});
        }
        // A pointer into the drivers' storage, so it is set after the last AddDriver. The copy
        // test expects it to become the second driver of the copy, not to keep this address.
        traffic->m_nextToThink = &traffic->m_vehicleState[1];
        const char* lanes[] = {"a"};
        config = std::make_unique<TrafficSpawnerConfig>("spawn", 1, 2, 0.5f, 0.5f, 36.0f,
                                                        ArrayView<const char* const>(lanes, 1), false, 0);
        // The spawner keeps pointers to the vehicles, the traffic and the triggers, so these must
        // exist first and outlive it.
        spawner = std::make_unique<TrafficSpawner>(*m_vehicles, *traffic, m_triggers, *config);
        TutorialObjective* const list[] = {&m_objectives[0], &m_objectives[1]};
        track = std::make_unique<ObjectiveTrack>(ArrayView<TutorialObjective* const>(list, 2), MemoryTag());
        LuaSetGlobalPointer(L, "ai", traffic.get());
        LuaSetGlobalPointer(L, "spawner", spawner.get());
        LuaSetGlobalPointer(L, "config", config.get());
        LuaSetGlobalPointer(L, "track", track.get());
        LuaSetGlobalPointer(L, "race", &m_objectives[0]);
        LuaSetGlobalPointer(L, "scope", &m_scope.Get());
        // Only read as a handle before the refusal.
        LuaSetGlobalPointer(L, "popup", reinterpret_cast<PopupObjective*>(m_standIn));
    }
    void TearDown() override {
        // Order matters here. Unreachable boxes are collected and the scope is unwound while the
        // objects that the copies share still exist; then the spawner goes before the traffic it
        // points to, and the base fixture ends last.
        lua_settop(L, 0);
        Run("collectgarbage()");
        m_scope.Get().Unwind();
        track.reset();
        spawner.reset();
        config.reset();
        traffic.reset();
        TrafficTest::TearDown();
    }
    std::string Eval(const char* expression) { return LuaEvalText(L, expression); }
    // ASSERT_EQ returns from this function alone, so after a failing script the test that called
    // Run still goes on.
    void Run(const char* source) { ASSERT_EQ(LuaRunError(L, source), "") << source; }

    lua_State* L = nullptr;
    RoadLaneId m_lane;
    StartRaceObjective m_objectives[2];
    std::unique_ptr<TrafficAi> traffic;
    std::unique_ptr<TrafficSpawnerConfig> config;
    std::unique_ptr<TrafficSpawner> spawner;
    std::unique_ptr<ObjectiveTrack> track;
    // The scripts' "scope". It is a member, so objects built in it last until a test or TearDown
    // unwinds it.
    LocalScope<16384> m_scope;
    alignas(16) unsigned char m_standIn[16] = {};
};

TEST_F(TutorialLuaCopies, ScriptConstructionRefusesByNameOrBuilds) {
    struct Case {
        const char* call;
        const char* value;    // tostring of the result, or its type
        // The function name also tells the route: the scope forms refuse in Alloc or AllocCopy,
        // the box forms in PlacementCopy.
        const char* refused;  // the refusing entry after the wrapper's name; null when built
    };
    // A refused construction gives the script nil and one assertion instead of an error. The calls
    // that build are wrapped in type(), as their result is an object whose text would not be
    // fixed.
    const Case cases[] = {
        {"ScopeClone.PopupObjective(scope, popup)", "nil", "class tavik::PopupObjective,0>::AllocCopy"},
        {"Scope.TutorialObjective(scope)", "nil", "class tavik::TutorialObjective,0>::Alloc"},
        {"ScopeClone.TutorialObjective(scope, race)", "nil", "class tavik::TutorialObjective,0>::AllocCopy"},
        {"ScopeClone.StartRaceObjective(scope, race)", "nil", "class tavik::StartRaceObjective,0>::AllocCopy"},
        {"GcClone.StartRaceObjective(race)", "nil", "class tavik::StartRaceObjective,0>::PlacementCopy"},
        {"type(Scope.StartRaceObjective(scope))", "userdata", nullptr},
        {"type(GcNew.StartRaceObjective())", "userdata", nullptr},
        {"type(ScopeClone.TrafficSpawnerConfig(scope, config))", "userdata", nullptr},
        {"type(GcClone.ObjectiveTrack(track))", "userdata", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // One byte is taken before and one after the call. If the call took nothing from the scope
        // in between, the two bytes are neighbours.
        u8* before = m_scope.Get().Alloc<u8>(1);
        ExpectAssertions expect;
        EXPECT_EQ(Eval(c.call), c.value);
        u8* after = m_scope.Get().Alloc<u8>(1);
        // The neighbour check is skipped for calls that build, since an object built in the scope
        // lies between the two bytes.
        if (!c.refused) {
            EXPECT_EQ(expect.Count(), 0);
            continue;
        }
        ASSERT_EQ(expect.Count(), 1);
        EXPECT_EQ(expect.Expressions()[0], "false");
        EXPECT_EQ(expect.Functions()[0], std::string(kWrapper) + c.refused);
        EXPECT_EQ(after, before + 1);  // nothing taken from the scope
    }
    // The record's own entries of the objective without state.
    const bind::TypeBinding& race = LuaTypeOf<StartRaceObjective>();
    alignas(StartRaceObjective) unsigned char memory[sizeof(StartRaceObjective)];
    {
        ExpectAssertions expect;
        Entry(race, "[default]").construct(memory, nullptr);
        EXPECT_EQ(expect.Count(), 0);
        // The type name is asked of the new object and compared with a known objective, which
        // shows that a working object was built.
        EXPECT_STREQ(reinterpret_cast<StartRaceObjective*>(memory)->GetTypeName(), m_objectives[0].GetTypeName());
        EXPECT_EQ(race.destroy, nullptr);  // it holds nothing to release
    }
    // A second counter, opened after the inner block has closed the first, so the refusal below is
    // counted on its own. The refused copy may reuse the memory because it builds nothing there.
    ExpectAssertions expect;
    Entry(race, "[copy]").construct(memory, &m_objectives[0]);
    ASSERT_EQ(expect.Count(), 1);
    // The record's entry reports PlacementCopyStatic, while GcClone in the table above reports
    // PlacementCopy: the same refusal by two routes.
    EXPECT_EQ(expect.Functions()[0], std::string(kWrapper) + "class tavik::StartRaceObjective,0>::PlacementCopyStatic");
}

TEST_F(TutorialLuaCopies, ACopiedTrafficAiHasItsOwnDriversInTheSameRoom) {
    // The rest of the test depends on this: three drivers in room for eight, so a copy sized by
    // its drivers alone would show a different capacity.
    ASSERT_EQ(traffic->m_vehicleState.capacity(), 8u);
    // A source under a name of its own: the copy's is "DEFAULT" all the same.
    const_cast<rde::allocator&>(traffic->m_vehicleState.get_allocator()).set_name("traffic");
    Run("copy = GcClone.TrafficAi(ai)");
    // The global holds a box, so the copy is reached through the box header and stays valid while
    // "copy" refers to it.
    const TrafficAi* copy = LuaGlobalObject<TrafficAi, LuaBoxHeader>(L, "copy");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, traffic.get());
    EXPECT_EQ(copy->m_vehicles, traffic->m_vehicles);
    EXPECT_EQ(copy->m_triggers, traffic->m_triggers);
    EXPECT_EQ(copy->m_vehicleState.size(), 3u);
    // The room is copied along with the drivers. Growing past it would move the storage that
    // m_nextToThink points into.
    EXPECT_EQ(copy->m_vehicleState.capacity(), 8u);
    EXPECT_STREQ(copy->m_vehicleState.get_allocator().get_name(), "DEFAULT");
    EXPECT_NE(copy->m_vehicleState.data(), traffic->m_vehicleState.data());
    // The position is carried over, not the address: the source pointed at its element 1, so the
    // copy points at element 1 of its own drivers.
    EXPECT_EQ(copy->m_nextToThink, copy->m_vehicleState.begin() + 1);
    EXPECT_EQ(copy->m_vehicleState[2].vehicleId, traffic->m_vehicleState[2].vehicleId);
    // A driver's course is an owned block too, so it must differ in address and agree in content.
    EXPECT_NE(copy->m_vehicleState[2].course.Data(), traffic->m_vehicleState[2].course.Data());
    EXPECT_EQ(copy->m_vehicleState[2].course[1], Trigger(m_lane));

    // Null stays null, the end stays the end, and a position outside the
    // source's drivers is reported and never carried over.
    struct Case {
        TrafficAiState* next;
        int assertions;
        s64 expected;  // index in the copy, -1 for null
    };
    // A state that is not among the source's drivers, so no index in the copy corresponds to it.
    TrafficAiState outside;
    // With three drivers the end is position 3, which is valid as a position and raises no
    // assertion, while the state outside gives one assertion and a null pointer.
    const Case cases[] = {{nullptr, 0, -1}, {traffic->m_vehicleState.end(), 0, 3}, {&outside, 1, -1}};
    for (const Case& c : cases) {
        traffic->m_nextToThink = c.next;
        ExpectAssertions expect;
        const TrafficAi copied(*traffic);
        EXPECT_EQ(expect.Count(), c.assertions);
        // The expected pointer is computed from the copy's own begin(), so one still pointing into
        // the source would fail for the end case.
        EXPECT_EQ(copied.m_nextToThink, c.expected < 0 ? nullptr : copied.m_vehicleState.begin() + c.expected);
    }
}

TEST_F(TutorialLuaCopies, ACopiedSpawnerHasItsOwnNamesAndCourseOverTheSameTriggers) {
    // Set away from a plain start so that the comparison at the end shows the running state being
    // copied along with the setup.
    spawner->m_burstCount = 2;
    spawner->m_enabled = true;
    const TrafficSpawner copy(*spawner);
    EXPECT_TRUE(copy.m_vehicles == spawner->m_vehicles && copy.m_traffic == traffic.get() &&
                copy.m_triggers == spawner->m_triggers);
    EXPECT_NE(copy.m_spawnTriggerName.c_str(), spawner->m_spawnTriggerName.c_str());
    // The trigger is the same one in both spawners, although the name it was found by is stored
    // twice.
    EXPECT_EQ(copy.m_spawnTrigger, spawner->m_spawnTrigger);
    ASSERT_EQ(copy.m_laneNames.Length(), 1u);
    EXPECT_NE(copy.m_laneNames[0].c_str(), spawner->m_laneNames[0].c_str());
    EXPECT_STREQ(copy.m_laneNames[0].c_str(), "a");
    // The lane list has one name and the course one entry, the lane's trigger, held in a block of
    // the copy's own.
    ASSERT_EQ(copy.m_course.Length(), 1u);
    EXPECT_NE(copy.m_course.Data(), spawner->m_course.Data());
    EXPECT_EQ(copy.m_course[0], Trigger(m_lane));
    EXPECT_TRUE(copy.m_burstCount == 2 && copy.m_enabled && copy.m_speedKmh == 36.0f);
}

// Each copy's blocks go with its scope or its box, and only its own.
TEST_F(TutorialLuaCopies, CopiesGiveBackWhatTheyTookWhenTheirScopeOrBoxEnds) {
    // The placeholder takes "scope," or nothing, so one form serves both routes: "c =
    // ScopeClone.TrafficAi(scope, ai)" and "c = GcClone.TrafficAi( ai)".
    const char* const copies[] = {"TrafficAi(%s ai)", "TrafficSpawner(%s spawner)",
                                  "TrafficSpawnerConfig(%s config)", "ObjectiveTrack(%s track)"};
    for (const char* form : copies) {
        for (const bool inScope : {true, false}) {
            char call[128];
            snprintf(call, sizeof call, form, inScope ? "scope," : "");
            const std::string source = std::string("c = ") + (inScope ? "ScopeClone." : "GcClone.") + call;
            SCOPED_TRACE(source);
            const s64 baseline = GetTotalMemoryUsage();
            Run(source.c_str());
            // Without this check, a copy that took nothing from the heap would pass the final
            // comparison and prove nothing.
            EXPECT_GT(GetTotalMemoryUsage(), baseline);
            // The global is cleared before the memory goes. For a box this already ends the copy;
            // a scope's copy lasts until the unwinding on the next line.
            Run("c = nil; collectgarbage()");
            if (inScope) m_scope.Get().Unwind();
            EXPECT_EQ(GetTotalMemoryUsage(), baseline);
        }
    }
    // The sources lost nothing.
    ASSERT_EQ(traffic->m_vehicleState.size(), 3u);
    EXPECT_EQ(traffic->m_vehicleState[0].course[0], Trigger(m_lane));
    EXPECT_EQ(traffic->m_vehicleState[2].avoids.size(), 1u);
    EXPECT_STREQ(spawner->m_laneNames[0].c_str(), "a");
    EXPECT_STREQ(config->laneNames[0].c_str(), "a");
    EXPECT_EQ(track->objectives[1], &m_objectives[1]);
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_copies
