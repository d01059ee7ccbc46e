// The vehicle table: what a fresh row holds, how the queries answer for
// enabled, disabled, hidden and outside slots, releasing a vehicle's
// component rows, listing configured vehicles and the correction offset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/vehicle/component_tables_fixture.h"
#include "gameplay/gameplay_data.h"
#include "vehicle/vehicle_disintegration.h"
#include "vehicle/vehicle_trail.h"
#include "support/harness.h"
#include "tavik/core/math/quat.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/model/car_body.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

// The value of the collision timer's two gap fields before any contact. Infinity equals itself, so
// exact comparison works.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The members are built in the order they are declared and destroyed in reverse, so the memory
// block outlives the allocator and the scope that use it. The table is created in m_scope and
// outlives the body of a test. Tests that point a row at a local object therefore mostly clear
// that pointer before they end.
class GameVehicleTest : public ::testing::Test {
protected:
    GameVehicleSystem& MakeSystem(u32 capacity, bool probeLighting = true) {
        m_system = m_scope.New<GameVehicleSystem>(m_scope, capacity, nullptr, nullptr, probeLighting);
        return *m_system;
    }
    // Dereferences the result of Find without a check, so the id must belong to a row that is
    // currently in use.
    GameVehicle& Vehicle(GameVehicleId id) { return *m_system->Find(id); }

    std::vector<u8> m_block = std::vector<u8>(4 * 1024 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    GameVehicleSystem* m_system = nullptr;
};

TEST_F(GameVehicleTest, AFreshRowHoldsItsInitialValues) {
    GameVehicleSystem& system = MakeSystem(3, true);
    const GameVehicleId id = system.CreateVehicle(m_scope);
    // Ids are the slot plus one, so the first row, in slot 0, has id 1 and the value 0 is left to
    // mean no vehicle.
    ASSERT_EQ(id.Value(), 1);
    const GameVehicle& v = Vehicle(id);

    EXPECT_TRUE(v.m_activeVisual);
    EXPECT_TRUE(v.m_activePhysics);
    EXPECT_EQ(v.m_teamId, 0);
    EXPECT_EQ(v.m_resetFlags, 3);
    EXPECT_TRUE(v.m_scriptFlag);
    EXPECT_FALSE(v.m_configLoaded);
    EXPECT_TRUE(v.m_script.Empty());
    // The row's model takes this setting from the system, not from the CreateVehicle call.
    EXPECT_TRUE(v.m_model.m_probeLighting);
    for (float f : {v.m_kersFitted, v.m_boostFitted, v.m_aeroFitted, v.m_wingsFitted}) EXPECT_EQ(f, 1.0f);
    // A component id of 0 means the vehicle holds no row in that component's table, so a fresh
    // vehicle owns no component rows at all.
    const u16 ids[] = {v.m_energy.Get().Value(),     v.m_plasma.Get().Value(),   v.m_wind.Get().Value(),
                       v.m_wrongWay.Get().Value(),   v.m_booster.Get().Value(),  v.m_fusion.Get().Value(),
                       v.m_upgrades.Get().Value(),   v.m_kers.Get().Value(),     v.m_glider.Get().Value(),
                       v.m_checkpoint.Get().Value(), v.m_sectorUpgrade.Get().Value(), v.m_sectorCell.Get().Value(),
                       v.m_sectorPad.Get().Value(),  v.m_deathzone.Get().Value(),  v.m_reset.Get().Value()};
    for (u16 c : ids) EXPECT_EQ(c, 0);
    for (const auto& a : v.m_trackAbilities) EXPECT_EQ(a.Get().Value(), 0);

    // Fatal, because the lines after it read through the timer. The same holds for the two pointer
    // checks on the result below.
    ASSERT_TRUE(v.m_collisionTimer);
    EXPECT_EQ(v.m_collisionTimer->sinceContact, kInf);
    EXPECT_EQ(v.m_collisionTimer->lastGap, kInf);
    EXPECT_EQ(v.m_collisionTimer->contactTime, 0.0f);

    const TVec4<float> q = v.m_visualRotationOffset;
    // (0, 0, 0, 1) is the identity quaternion, so a fresh row's offset turns nothing.
    EXPECT_EQ((std::vector<float>{q.x, q.y, q.z, q.w}), (std::vector<float>{0, 0, 0, 1}));

    // The result: identity transform, a zeroed car state and a 656-byte
    // internal block, both from the scene scope.
    const VehiclePhysicsResult& r = v.m_physicsResult;
    EXPECT_FALSE(r.valid);
    const Mat4 identity = Mat4Identity();
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(r.transform[i].x, identity[i].x);
        EXPECT_EQ(r.transform[i].y, identity[i].y);
        EXPECT_EQ(r.transform[i].z, identity[i].z);
        EXPECT_EQ(r.transform[i].w, identity[i].w);
    }
    ASSERT_NE(r.stateBackup, nullptr);
    const auto* bytes = reinterpret_cast<const u8*>(r.stateBackup);
    // Looks at the raw bytes instead of named fields, so a field added to CarState later is
    // covered without a change here.
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(CarState), [](u8 b) { return b == 0; }));
    ASSERT_NE(r.stateInternal, nullptr);
    EXPECT_EQ(sizeof(*r.stateInternal), 656u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.stateInternal) % 4, 0u);
    // The two blocks must be separate allocations, or writing one state would overwrite the other.
    EXPECT_NE(static_cast<void*>(r.stateInternal), static_cast<void*>(r.stateBackup));
}

TEST_F(GameVehicleTest, ANewSystemStartsEmptyWithItsSharedDefaults) {
    GameVehicleSystem& system = MakeSystem(4, false);
    EXPECT_EQ(system.Count(), 0u);
    EXPECT_EQ(system.Capacity(), 4u);
    EXPECT_EQ(system.m_minPosition.x + system.m_maxPosition.z, 0.0f);
    EXPECT_EQ(system.m_correctionSmoothing, 0.0f);
    EXPECT_EQ(system.m_spoilerRotation.innerAeroGroundRotation, 0.25f);
    EXPECT_EQ(system.m_spoilerRotation.rearSpoilerGroundRotation, 0.25f);
    EXPECT_FALSE(system.m_customPhysicsEnabled);
    EXPECT_EQ(system.m_trackType, 0);
    EXPECT_STREQ(system.m_tickScope->Name(), "local");
    // The tick scope's block is sized from the table's capacity, which the next test relies on
    // when it fills a whole field.
    EXPECT_EQ(system.m_tickScope.BlockSize(), GameVehicleSystem::TickScopeSize(4));
    // Counterpart of the fresh row test: a system made without probe lighting passes that on to
    // its rows.
    EXPECT_FALSE(Vehicle(system.CreateVehicle(m_scope)).m_model.m_probeLighting);
}

// A full field's tick results fit the tick scope's block: no overflow block.
TEST_F(GameVehicleTest, AFullFieldsTickFitsTheTickScope) {
    GameVehicleSystem& system = MakeSystem(320);
    Scope& tick = system.m_tickScope;
    // The second round starts after Unwind and must fit again, which shows that the block is
    // reused and does not keep filling up from tick to tick.
    for (int tickNo = 0; tickNo < 2; ++tickNo) {
        tick.Unwind();
        const u8* first = nullptr;
        const u8* last = nullptr;
        for (u32 row = 0; row < 320; ++row) {
            // Each row takes three allocations: contacts for four wheels, four floats and a list
            // of trigger pointers. The 16-byte alignment can add padding between them, and the
            // block has to hold that as well.
            const u8* a = static_cast<const u8*>(tick.Alloc(4 * sizeof(WheelContact), 16));
            const u8* b = static_cast<const u8*>(tick.Alloc(4 * sizeof(float), 16));
            const u8* c = static_cast<const u8*>(
                tick.Alloc(GameVehicleSystem::kTickTriggersPerRow * sizeof(PhysicsTrigger*), 16));
            if (!first) first = a;
            last = c + GameVehicleSystem::kTickTriggersPerRow * sizeof(PhysicsTrigger*);
            // Rising addresses within a row are what a single block gives. Together with the span
            // checked after the loop, they show that all 320 rows lie in the tick scope's own
            // block.
            ASSERT_TRUE(a < b && b < c) << row;
        }
        EXPECT_LE(u64(last - first), system.m_tickScope.BlockSize());
    }
}

// Slots: 0 shown with a valid result, 1 hidden with a valid result, 2
// released, 3 never used, 4 outside the table.
class VehicleQueryTest : public GameVehicleTest {
protected:
    // Ids 1, 2 and 3 land in slots 0, 1 and 2. Both remaining rows get a valid result, so a
    // missing answer for the hidden one can only come from its visibility.
    void SetUp() override {
        GameVehicleSystem& system = MakeSystem(4);
        for (int i = 0; i < 3; ++i) system.CreateVehicle(m_scope);
        Vehicle(GameVehicleId(1)).m_physicsResult.valid = true;
        Vehicle(GameVehicleId(2)).m_physicsResult.valid = true;
        Vehicle(GameVehicleId(2)).m_activeVisual = false;
        system.Release(GameVehicleId(3));
    }
};

TEST_F(VehicleQueryTest, SlotQueriesTestTheEnableBitAndVisibility) {
    struct Case {
        u32 slot;
        u16 visible, id;
        bool isVisible, hasResult;
    } cases[] = {
        {0, 1, 1, true, true},      {1, 0, 2, false, false}, {2, 0, 0, false, false},
        {3, 0, 0, false, false},    {4, 0, 0, false, false}, {0xFFFF, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const GameVehicleId id = GameVehicleId::FromIndex(c.slot);
        EXPECT_EQ(m_system->GetVisibleVehicle(c.slot).Value(), c.visible) << c.slot;
        EXPECT_EQ(m_system->GetVehicleId(c.slot).Value(), c.id) << c.slot;
        EXPECT_EQ(m_system->IsVehicleVisible(id), c.isVisible) << c.slot;
        EXPECT_EQ(m_system->GetPhysicsResult(id) != nullptr, c.hasResult) << c.slot;
    }
    // The pointer leads to the row's own result and not to a copy, so a caller sees later changes
    // to it.
    EXPECT_EQ(m_system->GetPhysicsResult(GameVehicleId(1)), &Vehicle(GameVehicleId(1)).m_physicsResult);
}

TEST_F(VehicleQueryTest, RowAccessorsAnswerEmptyWhereThereIsNoRow) {
    GameVehicle& shown = Vehicle(GameVehicleId(1));
    shown.m_configName = "racer";
    shown.m_teamId = 5;
    VehicleDriverWidgets widgets;
    shown.m_driverWidgets = &widgets;

    // An enabled row, hidden or not, answers from the row.
    EXPECT_STREQ(m_system->GetConfigName(GameVehicleId(1)), "racer");
    EXPECT_EQ(m_system->GetConfig(GameVehicleId(1)), &shown.m_carConfig);
    EXPECT_EQ(m_system->GetTeamId(GameVehicleId(1)), 5);
    EXPECT_EQ(m_system->GetScript(GameVehicleId(1)).second, &shown.m_scriptFlag);
    EXPECT_EQ(m_system->GetWheelTopPositions(GameVehicleId(1)), shown.m_wheelTopPositions);
    EXPECT_EQ(m_system->GetDriverWidgets(GameVehicleId(1)), &widgets);
    // Id 2 is hidden. Its configuration is still answered, unlike its physics result, which needs
    // a visible row.
    EXPECT_NE(m_system->GetConfig(GameVehicleId(2)), nullptr);

    // A released or unused slot holds no row; an id outside the table is
    // reported as well. Either way nothing is read or written.
    GameplayData data;
    // Four ways to have no row: 3 was released, 4 was never used, 5 lies one past a table of four,
    // and 0 is the empty id.
    for (u16 raw : {3, 4, 5, 0}) {
        const GameVehicleId id(raw);
        // Created anew for each id, so an assertion seen for one id does not count for the next.
        test::ExpectAssertions expect;
        EXPECT_STREQ(m_system->GetConfigName(id), "") << raw;
        EXPECT_EQ(m_system->GetConfig(id), nullptr);
        EXPECT_EQ(m_system->GetTeamId(id), 0);
        EXPECT_EQ(m_system->GetScript(id).first, nullptr);
        EXPECT_EQ(m_system->GetScript(id).second, nullptr);
        EXPECT_EQ(m_system->GetPhysicsVehicle(id), nullptr);
        EXPECT_EQ(m_system->GetDynamicActor(id), nullptr);
        EXPECT_EQ(m_system->GetWheelTopPositions(id), nullptr);
        EXPECT_EQ(m_system->GetDriverWidgets(id), nullptr);
        EXPECT_EQ(m_system->GetLoadout(id), nullptr);
        m_system->SetTeamId(data, id, 2);
        m_system->SetTrailEnabled(id, false);
        m_system->SetVehicleActive(id, true, true);
        // The 7 is a marker: if GetTransform wrote anything for a missing row, the first element
        // would change.
        Mat4 out(TVec4<float>{7, 7, 7, 7}, {}, {}, {});
        m_system->GetTransform(id, out);
        EXPECT_EQ(out[0].x, 7.0f);
        // The bounds assertion is expected for 5 and 0 alone. Ids 3 and 4 lie inside the table, so
        // a missing row there is an ordinary answer and not reported.
        EXPECT_EQ(expect.Saw("i<base.Size()"), raw == 5 || raw == 0) << raw;
        // The loadout complaint belongs to a row that exists without a configuration. With no row,
        // GetLoadout must return before it gets that far.
        EXPECT_FALSE(expect.Saw("loadout")) << raw;
    }
    // SetVehicleActive was called for each of the four ids, yet none may enter the list of
    // changes, and the count stays at the two rows left by SetUp.
    EXPECT_EQ(m_system->m_activityChanged.size(), 0u);
    EXPECT_EQ(m_system->Count(), 2u);
}

// The row exists here, so a missing loadout is reported as well as answered with null. This
// differs from the missing rows above, which give null without that report.
TEST_F(VehicleQueryTest, AnUnconfiguredVehicleHasNoLoadoutAndNoBody) {
    test::ExpectAssertions expect;
    EXPECT_EQ(m_system->GetLoadout(GameVehicleId(1)), nullptr);
    EXPECT_TRUE(expect.Saw("loadout"));
    Mat4 out(TVec4<float>{7, 7, 7, 7}, {}, {}, {});
    // Smoothing is switched on so that the correction offset would have a chance to act. Without a
    // body the output must still be left alone.
    m_system->m_correctionSmoothing = 0.5f;
    m_system->GetTransform(GameVehicleId(1), out);  // no body: untouched
    EXPECT_EQ(out[0].x, 7.0f);
}

TEST_F(GameVehicleTest, TeamIdReachesTheVehiclesSectorRows) {
    GameVehicleSystem& system = MakeSystem(2);
    SectorUpgradeSystem upgrades(m_scope, 2);
    SectorPadSystem pads(m_scope, 2);
    GameplayData data;
    data.m_sectorUpgradeSystem = &upgrades;
    data.m_sectorPadSystem = &pads;
    GameVehicle& withRows = Vehicle(system.CreateVehicle(m_scope));
    GameVehicle& without = Vehicle(system.CreateVehicle(m_scope));
    // Taking pad row 1 first gives the vehicle with id 1 pad row 2, so code that used the
    // vehicle's id as the pad's id would write to the wrong row.
    pads.Allocate();  // the other vehicle's pad row stays as it is
    withRows.m_sectorUpgrade = upgrades.Allocate();
    withRows.m_sectorPad = pads.Allocate();

    system.SetTeamId(data, GameVehicleId(1), 4);
    system.SetTeamId(data, GameVehicleId(2), 6);
    EXPECT_EQ(withRows.m_teamId, 4);
    EXPECT_EQ(upgrades.Find(withRows.m_sectorUpgrade)->teamId, 4);
    EXPECT_EQ(pads.Find(withRows.m_sectorPad)->teamId, 4);
    EXPECT_EQ(without.m_teamId, 6);
    // Neither call may reach this row: vehicle 1 owns another pad, and vehicle 2 owns none, its
    // ids being 0.
    EXPECT_EQ(pads.Find(SectorPadComponentId(1))->teamId, 0);

    // Both component systems are locals and go before the table does, so the row gives up its ids
    // while they still mean something.
    withRows.m_sectorUpgrade = SectorUpgradeComponentId(0);
    withRows.m_sectorPad = SectorPadComponentId(0);
}

TEST_F(GameVehicleTest, ActivityCallsAreRecordedEachTime) {
    GameVehicleSystem& system = MakeSystem(3);
    const GameVehicleId a = system.CreateVehicle(m_scope);
    const GameVehicleId b = system.CreateVehicle(m_scope);
    // The effect is given nonzero times so that the zero sum checked later shows it was reset by
    // hiding the vehicle.
    VehicleDisintegrationEffect effect;
    effect.startTime = 1.0;
    effect.endTime = 2.0;
    Vehicle(b).m_disintegration = &effect;

    system.SetVehicleActive(a, false, false);
    system.SetVehicleActive(a, false, false);  // unchanged, still recorded
    system.SetVehicleActive(b, false, true);
    EXPECT_FALSE(Vehicle(a).m_activeVisual);
    EXPECT_FALSE(Vehicle(a).m_activePhysics);
    EXPECT_FALSE(Vehicle(b).m_activeVisual);
    EXPECT_TRUE(Vehicle(b).m_activePhysics);
    EXPECT_EQ(effect.startTime + effect.endTime, 0.0);  // hiding stops the dissolve

    system.SpawnVehicle(a, Mat4Identity());
    EXPECT_TRUE(Vehicle(a).m_activeVisual && Vehicle(a).m_activePhysics);
    // Shows vehicle b again but adds no entry to the list, unlike SpawnVehicle, which records a
    // once more.
    system.ActivateAllVehicles();
    EXPECT_TRUE(Vehicle(b).m_activeVisual && Vehicle(b).m_activePhysics);

    std::vector<u16> recorded;
    for (GameVehicleId id : system.m_activityChanged) recorded.push_back(id.Value());
    // Two calls for a, one for b, then the spawn of a. Repeats are kept and the order is that of
    // the calls.
    EXPECT_EQ(recorded, (std::vector<u16>{1, 1, 2, 1}));
    Vehicle(b).m_disintegration = nullptr;
}

TEST_F(GameVehicleTest, TrailSwitchOnlyWithATrail) {
    GameVehicleSystem& system = MakeSystem(2);
    const GameVehicleId a = system.CreateVehicle(m_scope);
    system.SetTrailEnabled(a, false);  // no trail: nothing to switch
    VehicleTrail trail;
    EXPECT_TRUE(trail.enabled);
    Vehicle(a).m_trail = &trail;
    system.SetTrailEnabled(a, false);
    EXPECT_FALSE(trail.enabled);
    // The trail is a local of this test while the row lives on in the fixture's scope, so the
    // pointer must not stay behind.
    Vehicle(a).m_trail = nullptr;
}

// Each field starts away from its reset value, so a field that ResetDriverState skipped would be
// noticed in the checks. The widgets and the head pan are reached through pointers and are changed
// in place.
TEST_F(GameVehicleTest, ResetDriverStateClearsWidgetsTimerAndFlags) {
    GameVehicleSystem& system = MakeSystem(1);
    GameVehicle& v = Vehicle(system.CreateVehicle(m_scope));
    DriverHeadPan pan{0.7f};
    VehicleDriverWidgets w;
    w.indicator = -1;
    w.lastIndicatorSign = 1;
    w.mode = 2;
    w.previousModeButton = 1;
    w.heldButton = 1;
    w.armedIndicator = -1;
    w.headPan = &pan;
    v.m_driverWidgets = &w;
    *v.m_collisionTimer = {0.0f, 3.0f, 9.0f};
    v.m_resetFlags = 0;
    v.ResetDriverState();
    EXPECT_EQ((std::vector<s32>{w.indicator, w.lastIndicatorSign, w.mode, w.armedIndicator}),
              (std::vector<s32>{0, 0, 0, 0}));
    EXPECT_EQ(pan.headPan, 0.0f);
    // Back to infinity, the state of a fresh row, so the driver starts over as if no contact had
    // happened.
    EXPECT_EQ(v.m_collisionTimer->sinceContact, kInf);
    EXPECT_EQ(v.m_collisionTimer->lastGap, kInf);
    EXPECT_EQ(v.m_collisionTimer->contactTime, 0.0f);
    EXPECT_EQ(v.m_resetFlags, 3);
    v.m_driverWidgets = nullptr;
}

TEST_F(GameVehicleTest, ListVehiclesGivesTheConfiguredRowsInSlotOrder) {
    struct Case {
        const char* name;
        // Lists slots, while ids below lists the expected ids, each one higher: configured slots
        // 0, 2 and 4 must come back as 1, 3 and 5.
        std::vector<u32> configured;  // of five rows
        std::vector<u32> released;
        std::vector<u16> ids;
    } cases[] = {
        {"first three", {0, 1, 2}, {}, {1, 2, 3}},
        {"none", {}, {}, {}},
        {"unconfigured gap", {0, 2, 4}, {}, {1, 3, 5}},
        {"released gap", {0, 2, 3}, {1}, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own block, scope and table, so the ids start from 1 again and no row
        // carries over from the case before.
        std::vector<u8> block(1024 * 1024);
        StackAlloc alloc(block.data(), block.size());
        Scope sceneScope(alloc, "scene");
        auto* system = sceneScope.New<GameVehicleSystem>(sceneScope, 5, nullptr, nullptr, false);
        for (u32 i = 0; i < 5; ++i) system->CreateVehicle(sceneScope);
        // Setting the flag is enough here, since the list asks whether a row is configured and
        // does not need a real configuration.
        for (u32 slot : c.configured) system->Find(GameVehicleId::FromIndex(slot))->m_configLoaded = true;
        for (u32 slot : c.released) system->Release(GameVehicleId::FromIndex(slot));

        // The list's memory comes from this scope, so the ids have to be read while it is still
        // alive.
        LocalScope<256> out;
        ArrayView<GameVehicleId> list;
        system->ListVehicles(list, out);
        std::vector<u16> ids;
        for (u32 i = 0; i < list.Size(); ++i) ids.push_back(list[i].Value());
        EXPECT_EQ(ids, c.ids);
    }
}

using test::ComponentTables;

// Lua calls a plain C function that cannot carry captured state, so the tables under test are
// reached through this pointer. It is set for one test and cleared at its end.
const ComponentTables* g_tables = nullptr;

// Dispose runs after every row went: the script sees how many are left.
int LiveRows(lua_State* L) {
    // Answers -1 when no tables are set, a value that no real row count can match.
    lua_pushnumber(L, g_tables ? g_tables->Rows() : -1);
    return 1;
}

TEST_F(GameVehicleTest, ReleaseComponentsFreesEveryRowThenDisposesTheScriptOnce) {
    GameVehicleSystem& system = MakeSystem(2);
    ComponentTables tables(m_scope);
    g_tables = &tables;
    GameVehicle& v = Vehicle(system.CreateVehicle(m_scope));
    GameVehicle& other = Vehicle(system.CreateVehicle(m_scope));
    // The other vehicle is filled first and so gets the first row in each table. Its energy id of
    // 1 is checked again after the release, to show that the neighbour's ids were left alone.
    tables.Fill(other);
    tables.Fill(v);
    // Both vehicles hold the same rows, so half of the total is what must be left once v has let
    // go of its own.
    const u32 otherRows = tables.Rows() / 2;

    LuaState lua(nullptr, nullptr);
    lua_State* L = lua.L;
    lua_pushcfunction(L, &LiveRows);
    lua_setglobal(L, "LiveRows");
    // The method records what it sees: how often it ran, how many arguments came besides self,
    // whether self is the car table, and how many rows were live at that moment.
    ASSERT_TRUE(LuaDoString(lua,
                            "calls = 0 car = {} "
                            "function car:Dispose(...) calls = calls + 1 args = select('#', ...) "
                            "isSelf = (self == car) live = LiveRows() end",
                            "test"));
    TryGetGlobal(v.m_script, L, LuaGlobalKey("car", true));
    ASSERT_FALSE(v.m_script.Empty());
    // Taken after the global was fetched, so an unchanged height below means that
    // ReleaseComponents leaves nothing on the Lua stack, whether or not there is a script to
    // dispose.
    const int top = lua_gettop(L);

    // The second run meets an emptied row. It must free nothing more and must not call Dispose
    // again, which the count of calls checks afterwards.
    for (int run = 0; run < 2; ++run) {
        v.ReleaseComponents(tables.data, lua);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_TRUE(v.m_script.Empty());
        EXPECT_EQ(tables.Rows(), otherRows);
        EXPECT_EQ(v.m_energy.Get().Value() + v.m_reset.Get().Value() + v.m_trackAbilities[4].Get().Value(), 0);
        EXPECT_EQ(other.m_energy.Get().Value(), 1);
    }
    ASSERT_TRUE(LuaDoString(lua, "assert(calls == 1 and args == 0 and isSelf)", "check"));
    lua_getglobal(L, "live");
    // The count taken inside Dispose already equals the other vehicle's rows. So all rows of v
    // were gone before the script ran, and a release in the opposite order would fail here.
    EXPECT_EQ(lua_tonumber(L, -1), otherRows);
    lua_pop(L, 1);

    other.ReleaseComponents(tables.data, lua);  // no script: the rows alone
    EXPECT_EQ(tables.Rows(), 0u);
    // The tables are a local of this test, so the global pointer is cleared before they go.
    g_tables = nullptr;
}

TEST_F(GameVehicleTest, ReleaseComponentsWithNothingHeldDoesNothing) {
    GameVehicleSystem& system = MakeSystem(1);
    GameVehicle& v = Vehicle(system.CreateVehicle(m_scope));
    // Holds no component systems. That is enough because each id in the row is 0, so no table has
    // to be looked up.
    GameplayData none;
    LuaState lua(nullptr, nullptr);
    v.ReleaseComponents(none, lua);
    v.ReleaseComponents(none, lua);
    EXPECT_TRUE(v.m_script.Empty());
    // Releasing the components does not release the vehicle: its row still counts as in use.
    EXPECT_EQ(system.Count(), 1u);
}

// Gives the largest absolute difference over all sixteen elements, so one comparison with a
// tolerance covers the whole matrix.
float MaxDiff(const Mat4& a, const Mat4& b) {
    float d = 0.0f;
    for (u32 i = 0; i < 4; ++i) {
        d = std::fmax(d, std::fabs(a[i].x - b[i].x));
        d = std::fmax(d, std::fabs(a[i].y - b[i].y));
        d = std::fmax(d, std::fabs(a[i].z - b[i].z));
        d = std::fmax(d, std::fabs(a[i].w - b[i].w));
    }
    return d;
}

TEST_F(GameVehicleTest, VisualOffsetTurnsInTheBodyFrameAndMovesInTheWorld) {
    GameVehicleSystem& system = MakeSystem(1);
    GameVehicle& v = Vehicle(system.CreateVehicle(m_scope));
    // The pose is tilted about x so that the order matters: a turn about y before this tilt gives
    // a different matrix from one after it. With an upright pose the two could not be told apart.
    Mat4 pose = Mat4RotationX(0.5f);
    pose[3] = {10.0f, 2.0f, -3.0f, 1.0f};

    // No offset: the pose stays.
    Mat4 m = pose;
    v.ApplyVisualOffset(m);
    EXPECT_LT(MaxDiff(m, pose), 1e-6f);

    // A rotation offset applies before the pose's own rotation (in the
    // body's frame); the position offset adds to the translation.
    const float h = std::sqrt(0.5f);
    v.m_visualRotationOffset = {0.0f, h, 0.0f, h};  // 90 degrees about y
    v.m_visualPositionOffset = {1.0f, -2.0f, 0.5f};
    m = pose;
    v.ApplyVisualOffset(m);
    // The offset is the right-hand factor and so applies first, in the body's frame.
    Mat4 expected = MulMat4(pose, Mat4::FromQuat(v.m_visualRotationOffset));
    // The position is added in world axes, untouched by either rotation: 10 + 1 = 11, 2 - 2 = 0
    // and -3 + 0.5 = -2.5.
    expected[3] = {11.0f, 0.0f, -2.5f, 1.0f};
    EXPECT_LT(MaxDiff(m, expected), 1e-5f);

    // The last element is kept as it was.
    m = pose;
    // A value other than 1 shows whether the element is really kept, since writing a fixed 1 would
    // go unnoticed with an ordinary pose.
    m[3].w = 0.25f;
    v.ApplyVisualOffset(m);
    EXPECT_EQ(m[3].w, 0.25f);
}

}  // namespace
}  // namespace tavik
