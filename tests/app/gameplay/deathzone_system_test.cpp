// Death zones: the altitude band, the match against the track's death
// triggers, rows without a physics result, and the band read from the rules
// script.
#include "gameplay/deathzone_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/gameplay/race_fixture.h"
#include "lua/lua_support.h"
#include "track/track.h"

namespace tavik::test {
namespace {

// Runs DeathzoneSystem::PreTick on hand-made vehicles and checks the two flags it leaves in a row:
// despawn for the height and hitDeathzone for the touched triggers. A row names its vehicle by id,
// so motion and touched triggers are set on the vehicle before the tick. A second fixture runs
// small Lua scripts and checks the limits ReadAltitudeBand takes from the Rules table, with the
// error messages, assertions and Lua stack depth it leaves.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class DeathzoneTest : public RaceTest {
protected:
    // The base set-up comes first, since Zones() reaches through m_tables. The system keeps a
    // pointer to m_track, so a test changes the death triggers by editing the track in place.
    void SetUp() override {
        RaceTest::SetUp();
        Zones().m_track = &m_track;
    }

    DeathzoneSystem& Zones() { return m_tables->deathzone; }
    // A vehicle with its death-zone row, as the vehicle set-up makes it.
    GameVehicleId AddRacer() {
        const GameVehicleId id = AddVehicle();
        Vehicle(id).m_deathzone = Zones().Allocate();
        Row(id).vehicle = id;
        return id;
    }
    // Works just for vehicles from AddRacer: the result of Find is dereferenced unchecked, and a
    // plain AddVehicle gives the vehicle no row in this system.
    DeathzoneComponent& Row(GameVehicleId id) { return *Zones().Find(Vehicle(id).m_deathzone.Get()); }
    // Only y differs between calls. The fixed x of 3 would despawn the case where both the height
    // and the upper limit are 0, so a check of the wrong axis shows up.
    void SetHeight(GameVehicleId id, float y) {
        SetMotion(id, {0.0f, 0.0f, 0.0f}, Mat4Translation(TVec3<float>{3.0f, y, -4.0f}));
    }
    // Stand-in triggers: only their addresses are compared.
    const PhysicsTrigger* Trigger(int i) { return reinterpret_cast<const PhysicsTrigger*>(&m_triggerBytes[i]); }
    void SetDeathTriggers(const std::vector<int>& which) {
        m_track.m_deathTriggers.clear();
        for (int i : which) m_track.m_deathTriggers.push_back(const_cast<PhysicsTrigger*>(Trigger(i)));
    }
    // The triggers the vehicle touched in the last step, kept until the test ends.
    void SetTouched(GameVehicleId id, const std::vector<int>& which) {
        // The physics result gets a view into this list, so the list must outlive the tick. When
        // m_touched grows, the inner vectors are moved and keep their heap buffers, which leaves
        // the views of earlier calls valid.
        std::vector<const PhysicsTrigger*>& kept = m_touched.emplace_back();
        for (int i : which) kept.push_back(Trigger(i));
        Physics(id).triggers = ArrayView<const PhysicsTrigger* const>(kept.data(), u32(kept.size()));
    }

    Track m_track;
    alignas(16) u8 m_triggerBytes[4][16] = {};
    std::vector<std::vector<const PhysicsTrigger*>> m_touched;
};

struct AltitudeCase {
    const char* name;
    bool defaultBand;  // else tooHigh and tooLow below
    float tooHigh;
    float tooLow;
    float y;
    bool despawn;
};

TEST_F(DeathzoneTest, DespawnsOutsideTheAltitudeBandAndOnNaN) {
    const AltitudeCase cases[] = {
        {"high, default band", true, 0, 0, 99999.0f, false},
        {"low, default band", true, 0, 0, -99999.0f, false},
        {"above the default band", true, 0, 0, 100001.0f, true},
        {"below the default band", true, 0, 0, -100001.0f, true},
        {"not a number, default band", true, 0, 0, kNaN, true},
        {"on the lower limit", false, 100000.0f, -50.0f, -50.0f, false},
        {"just below the lower limit", false, 100000.0f, -50.0f, -50.5f, true},
        {"no upper limit from the script: above 0", false, 0.0f, -100000.0f, 0.5f, true},
        {"no upper limit from the script: at 0", false, 0.0f, -100000.0f, 0.0f, false},
        {"infinitely high", false, 100000.0f, -100000.0f, std::numeric_limits<float>::infinity(), true},
    };
    const GameVehicleId id = AddVehicle();
    for (const AltitudeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A system of its own per case, so the default band is the constructor's.
        DeathzoneSystem zones(m_scope, 2, &m_track);
        if (!c.defaultBand) {
            zones.m_tooHigh = c.tooHigh;
            zones.m_tooLow = c.tooLow;
        }
        DeathzoneComponent& row = *zones.Find(zones.Allocate());
        row.vehicle = id;
        // Starts at the opposite of the expected value, so a tick that skips the row fails. At
        // height -50 with a lower limit of -50 the flag begins true and must turn false.
        row.despawn = !c.despawn;
        SetHeight(id, c.y);
        // Both limits belong to the band: with a lower limit of -50, -50 stays and -50.5 goes. NaN
        // compares false with either limit, so testing only for "above" or "below" would let it
        // stay.
        zones.PreTick(*m_vehicles);
        EXPECT_EQ(row.despawn, c.despawn);
        EXPECT_FALSE(row.hitDeathzone);
    }
}

struct TriggerCase {
    const char* name;
    std::vector<int> deathTriggers;
    std::vector<int> touched;
    bool hit;
};

// One row through consecutive ticks: each tick's flag stands alone.
TEST_F(DeathzoneTest, HitWhenAnyTouchedTriggerIsADeathTrigger) {
    const TriggerCase cases[] = {
        {"the only death trigger", {0}, {0}, true},
        {"a track without death triggers", {}, {0, 1}, false},
        {"the second death trigger behind another trigger", {0, 1}, {2, 1}, true},
        {"touched nothing", {0, 1}, {}, false},
        {"the first of several", {0, 1, 3}, {0}, true},
        {"only other triggers", {0, 1}, {2, 3}, false},
    };
    const GameVehicleId id = AddRacer();
    SetHeight(id, 10.0f);
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetDeathTriggers(c.deathTriggers);
        SetTouched(id, c.touched);
        // The expected hits alternate between true and false, so a flag carried over from the tick
        // before fails the next case. In the third case trigger 2 comes first and matches nothing,
        // and the search must go on to trigger 1.
        Zones().PreTick(*m_vehicles);
        EXPECT_EQ(Row(id).hitDeathzone, c.hit);
        EXPECT_FALSE(Row(id).despawn);
    }
}

TEST_F(DeathzoneTest, ARowWithoutAPhysicsResultKeepsBothFlags) {
    const GameVehicleId cleared = AddRacer();
    const GameVehicleId hidden = AddRacer();
    const GameVehicleId driving = AddRacer();
    SetDeathTriggers({0});
    for (GameVehicleId id : {cleared, hidden, driving}) {
        SetHeight(id, 10.0f);
        // At height 10 with nothing touched, a processed row would have both flags cleared.
        // Starting them true makes a skipped row visible.
        Row(id).hitDeathzone = Row(id).despawn = true;
    }
    // Two separate ways to be skipped: one vehicle loses its physics result, the other is only
    // marked as not visually active.
    ClearPhysics(cleared);
    Vehicle(hidden).m_activeVisual = false;
    Zones().PreTick(*m_vehicles);
    for (GameVehicleId id : {cleared, hidden}) {
        EXPECT_TRUE(Row(id).hitDeathzone);
        EXPECT_TRUE(Row(id).despawn);
    }
    // The control row: it proves that the tick ran and does clear the flags of a vehicle with a
    // result.
    EXPECT_FALSE(Row(driving).hitDeathzone);
    EXPECT_FALSE(Row(driving).despawn);
}

// The band as the scene set-up reads it from the rules object.
class DeathzoneBandTest : public LuaFixture {};

// The answers are what the error callback returns, in order. In the cases below 0 runs the failed
// method again, 1 gives up quietly, and 2 gives up with one assertion.
struct BandCase {
    const char* name;
    const char* rules;  // defines Rules
    std::vector<int> callbackAnswers;
    float tooHigh;
    float tooLow;
    std::vector<std::string> messageParts;  // in the messages the callback got
    int assertions;
};

TEST_F(DeathzoneBandTest, EachLimitFallsBackToZeroOnItsOwn) {
    const BandCase cases[] = {
        {"methods of the rules object",
         "Rules = { top = 250 }"
         "function Rules:GetDeathTooHigh() return self.top end "
         "function Rules:GetDeathTooLow() return -self.top / 5 end",
         {}, 250.0f, -50.0f, {}, 0},
        {"no upper limit",
         "Rules = { GetDeathTooLow = function() return -50 end }",
         {}, 0.0f, -50.0f, {}, 1},
        {"an error run again",
         "local n = 0 "
         "Rules = { GetDeathTooHigh = function() n = n + 1 if n == 1 then error('first') end return 7 end, "
         "GetDeathTooLow = function() return -7 end }",
         {0}, 7.0f, -7.0f, {":1: first"}, 0},
        {"an error given up on",
         "Rules = { GetDeathTooHigh = function() return 7 end, GetDeathTooLow = function() error('low') end }",
         {1}, 7.0f, 0.0f, {":1: low"}, 0},
        {"an error answered with neither",
         "Rules = { GetDeathTooHigh = function() error('high') end, GetDeathTooLow = function() return -7 end }",
         {2}, 0.0f, -7.0f, {":1: high"}, 1},
        {"not a number",
         "Rules = { GetDeathTooHigh = function() return 'up' end, GetDeathTooLow = function() return -7 end }",
         {1}, 0.0f, -7.0f, {"Expected float, received string"}, 0},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.rules);
        LuaTableReference rules;
        TryGetGlobal(rules, L, LuaGlobalKey("Rules", true));
        ASSERT_FALSE(rules.Empty());
        // Messages and answers start afresh for each case, so the call count below belongs to this
        // script alone.
        errors = {};
        errors.answers = c.callbackAnswers;
        LocalScope<4096> scene;
        DeathzoneSystem zones(scene, 2);
        const int top = lua_gettop(L);
        {
            // The inner block limits the assertion count to the one call. A missing method costs
            // one assertion without reaching the callback.
            ExpectAssertions expect;
            zones.ReadAltitudeBand(*state, rules);
            EXPECT_EQ(expect.Count(), c.assertions);
        }
        // The first script gives 250 and -250 / 5 = -50. In the retry script the first call raises
        // an error, answer 0 calls again, and the second call returns 7.
        EXPECT_EQ(zones.m_tooHigh, c.tooHigh);
        EXPECT_EQ(zones.m_tooLow, c.tooLow);
        // Fatal on a mismatch, because the loop below indexes the messages by the expected count.
        ASSERT_EQ(errors.Calls(), int(c.messageParts.size())) << ::testing::PrintToString(errors.messages);
        for (size_t i = 0; i < c.messageParts.size(); ++i)
            EXPECT_NE(errors.messages[i].find(c.messageParts[i]), std::string::npos) << errors.messages[i];
        EXPECT_EQ(lua_gettop(L), top);
        rules.Release(L);
    }
}

}  // namespace
}  // namespace tavik::test
