// The vehicle select's info panel: the two detail panels' swing, their fades,
// the turning background screens, and the scripts' list of numbers.
#include <gtest/gtest.h>

#include "app/menu/menu_time.h"
#include "lua/lua_support.h"
#include "menu/vehicle_select_info.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Wait at 1 rad, rest at 0, leave to -1; half a swing per 0.25 s.
VehicleSelectDetailsData SwingData() {
    // A fresh copy goes to each Update, so the tuning is the same on every frame and state lives
    // only in the two records.
    VehicleSelectDetailsData d;
    d.waitAngle = 1.0f;
    d.shownAngle = 0.0f;
    d.exitAngle = -1.0f;
    // Progress per second: a full swing takes 0.5 s, and a 0.1 s frame adds 0.2.
    d.swingRate = 2.0f;
    // The two delays differ so that a test can tell from a record's delay which of them it was
    // given.
    d.inDelay = 0.25f;
    d.outDelay = 0.5f;
    return d;
}

// Drives the swing alone, without scripts or an info object: record 0 writes node 33 and record 1
// node 34.
class VehicleSelectSwing : public ::testing::Test {
protected:
    VehicleSelectSwing() {
        for (u32 i = 0; i < VehicleSelectInfo::kNodes; ++i) m_nodes[i].index = i;
        // As the info builds them: both records waiting.
        for (s32 row : {33, 34}) {
            VehicleSelectDetails::Details d;
            d.nodeIndex = row;
            // Start, target and current angle are equal, so neither record is in motion before the
            // first Update sees a vehicle.
            d.startAngle = d.targetAngle = d.angle = SwingData().waitAngle;
            m_swing.m_details.push_back(d);
        }
    }
    void Update(float dt, s32 active) {
        m_swing.Update(MenuDt(dt), SwingData(), active, ArrayView<VehicleSelectNodeData>(m_nodes, VehicleSelectInfo::kNodes));
    }
    const VehicleSelectDetails::Details& Record(u32 i) const { return m_swing.m_details[i]; }
    // The offset must match the rows 33 and 34 given to the records in the constructor.
    const VehicleSelectNodeData& Panel(u32 i) const { return m_nodes[33 + i]; }

    VehicleSelectDetails m_swing;
    VehicleSelectNodeData m_nodes[VehicleSelectInfo::kNodes];
};

TEST_F(VehicleSelectSwing, TheFirstVehicleSwingsBothPanelsInPanelZeroAfterItsDelay) {
    // The first vehicle sends both panels from 1 to 0. Panel 1 has no delay: 0.1 s at rate 2 is
    // progress 0.2, so its angle is 0.8. Panel 0 has used 0.1 s of its 0.25 s delay.
    Update(0.1f, 0);
    EXPECT_EQ(m_swing.m_activeVehicle, 0);
    EXPECT_FLOAT_EQ(Record(1).progress, 0.2f) << "panel 1 moves at once";
    EXPECT_FLOAT_EQ(Record(0).progress, 0.0f) << "panel 0 waits";
    EXPECT_FLOAT_EQ(Record(0).delay, 0.15f);
    EXPECT_FALSE(Panel(0).visible) << "at the waiting angle";
    EXPECT_TRUE(Panel(1).visible);
    EXPECT_FLOAT_EQ(Panel(1).angle, 0.8f);
    // 3 s in all, well past the 0.25 s delay and the 0.5 s swing.
    for (int i = 0; i < 60; ++i) Update(0.05f, 0);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(Panel(i).angle, 0.0f) << i;
        EXPECT_TRUE(Panel(i).visible) << i;
        EXPECT_FLOAT_EQ(Panel(i).alpha, 1.0f) << i << ": resting at the shown angle";
    }
}

TEST_F(VehicleSelectSwing, AChangeMidSwingCarriesTheIncomingPanelOnWithoutAJump) {
    // A step of zero time makes the vehicle change without using up any delay.
    Update(0.0f, 0);
    for (int i = 0; i < 8; ++i) Update(0.05f, 0);  // 0.25 s delay, then 0.15 s of swing
    const float h = Record(0).angle;
    // These two asserts guard the premise: at rest the change would take the out delay instead, as
    // the next test shows.
    ASSERT_GT(Record(0).progress, 0.0f);
    ASSERT_LT(Record(0).progress, 1.0f);
    Update(0.0f, 1);
    // On a change record 1 takes over the angle of record 0 and leaves from there, while record 0
    // goes back to the waiting angle for the new vehicle.
    EXPECT_NEAR(Record(1).angle, h, 1e-5f) << "panel 1 goes on from where panel 0 was";
    EXPECT_FLOAT_EQ(Record(1).targetAngle, -1.0f);
    EXPECT_FLOAT_EQ(Record(1).delay, 0.0f);
    EXPECT_FLOAT_EQ(Record(0).angle, 1.0f) << "panel 0 starts over from waiting";
    EXPECT_FLOAT_EQ(Record(0).delay, 0.25f);
    Update(0.05f, 1);
    // Angles fall from 1 through 0 to -1, so a smaller angle is nearer the exit.
    EXPECT_LT(Record(1).angle, h) << "and keeps moving towards the exit";
}

TEST_F(VehicleSelectSwing, APanelAtRestWaitsItsOutDelayBeforeLeaving) {
    for (int i = 0; i < 60; ++i) Update(0.05f, 0);
    ASSERT_FLOAT_EQ(Record(0).progress, 1.0f);
    Update(0.0f, 1);
    EXPECT_FLOAT_EQ(Record(1).delay, 0.5f);
    EXPECT_FLOAT_EQ(Record(1).startAngle, 0.0f);
    // One step short of the 0.5 s delay, which keeps rounding at the boundary out of the result.
    for (int i = 0; i < 9; ++i) Update(0.05f, 1);  // 0.45 s
    EXPECT_FLOAT_EQ(Panel(1).angle, 0.0f) << "still resting";
    for (int i = 0; i < 40; ++i) Update(0.05f, 1);
    EXPECT_FLOAT_EQ(Panel(1).angle, -1.0f);
    EXPECT_FALSE(Panel(1).visible) << "at the exit angle";
}

TEST_F(VehicleSelectSwing, FadesFollowTheProgressTowardsAndAwayFromTheShownAngle) {
    // Incoming half way: v = p = 0.5, alpha = (3 - 1) * 0.25.
    m_swing.m_activeVehicle = 0;
    // Start, target and delay in that order. The active vehicle is set beforehand so that Update
    // sees no change and leaves this record as it is.
    m_swing.SetDetails(0, 1.0f, 0.0f, 0.0f);
    Update(0.25f, 0);
    EXPECT_FLOAT_EQ(Panel(0).alpha, 0.5f);
    // Outgoing (target below the shown angle) a quarter of the way: v = 0.75.
    m_swing.SetDetails(0, 0.0f, -1.0f, 0.0f);
    Update(0.125f, 0);
    // 0.125 s at rate 2 gives p = 0.25, counted from zero again after SetDetails, and alpha 1.5 *
    // 0.5625 = 0.84375.
    EXPECT_FLOAT_EQ(Panel(0).alpha, (3.0f - 1.5f) * 0.75f * 0.75f);
    ExpectAssertions expect;
    // There are two records, so index 2 is the first one out of range.
    m_swing.SetDetails(2, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(expect.Saw("i < size()"));
}

class VehicleSelectInfoLua : public LuaFixture {};

TEST_F(VehicleSelectInfoLua, BuildsItsPanelsFromTheScriptsAndKeepsTheSwingRunningWhileClosed) {
    // The script gives its angles in degrees and the code keeps radians: 90 is read as 1.5707964.
    Run("function GetVehicleSelectDetails() return { 90, 0, -90, 1, 0, 0 } end");
    HeapScope scope;
    VehicleSelectInfo info(scope, state.get());
    ASSERT_EQ(info.m_vehicleSelectDetails->m_details.size(), 2u);
    EXPECT_GE(info.m_vehicleSelectDetails->m_details.capacity(), 16u);
    EXPECT_NEAR(info.m_vehicleSelectDetails->m_details[0].angle, 1.5707964f, 1e-6f);
    EXPECT_EQ(info.m_vehicleSelectDetails->m_details[1].nodeIndex, 34);
    EXPECT_TRUE(info.m_nodes[2].visible);
    EXPECT_FALSE(info.m_nodes[3].visible);
    EXPECT_EQ(info.m_nodes[13].hologram, 0u);
    EXPECT_EQ(info.m_nodes[17].hologram, 1u);

    HeapScope frame;
    VehicleSelectInfoVisual visual;
    const struct {
        u32 mode;
        float progress;
        bool active;
    } cases[] = {{0, 0.5f, true}, {1, 0.0f, false}, {2, 0.25f, true}, {3, 0.75f, true}};
    float lastSwing = 0.0f;
    for (const auto& c : cases) {
        info.Update(visual, frame, MenuDt(0.1f), state.get(), 0, c.mode, c.progress);
        EXPECT_EQ(visual.active, c.active) << c.mode;
        ASSERT_EQ(visual.nodes.Size(), VehicleSelectInfo::kNodes);
        EXPECT_FALSE(info.m_nodes[33].visible) << "the panels are never drawn as nodes";
        const float swing = info.m_vehicleSelectDetails->m_details[1].progress;
        // At rate 1 and without delays each case adds 0.1, ending near 0.4. That is short of 1,
        // where the progress would stop growing.
        EXPECT_GT(swing, lastSwing) << c.mode << ": the swing runs in every mode";
        lastSwing = swing;
    }
    // Mode 0 lifts the panels from below; the background screens turn apart.
    info.Update(visual, frame, MenuDt(0.0f), state.get(), 0, 0, 0.0f);
    EXPECT_FLOAT_EQ(visual.nodes[33].height, -0.3f);
    EXPECT_FLOAT_EQ(visual.nodes[33].alpha, 0.0f);
    // The four 0.1 s updates add up to 0.04 rad, the closed mode 1 included. Screen 2 turns the
    // other way and is wrapped into 0 to 2 pi, hence 2 pi - 0.04.
    EXPECT_NEAR(visual.nodes[1].angle, 0.04f, 1e-5f);
    EXPECT_NEAR(visual.nodes[2].angle, 6.2831855f - 0.04f, 1e-5f);
}

TEST_F(VehicleSelectInfoLua, AShortListReadsZeroForTheMissingNumbers) {
    Run("function GetVehicleSelectDetails() return { 90, 45 } end");
    ExpectAssertions expect;
    ArrayData<float> list;
    const VehicleSelectDetailsData d = ReadVehicleSelectDetails(state.get(), list);
    // Reading past the end asserts but goes on with zero, so the two numbers that are there still
    // count: 45 degrees is 0.7853982.
    EXPECT_TRUE(expect.Saw("i<length"));
    EXPECT_NEAR(d.shownAngle, 0.7853982f, 1e-6f);
    EXPECT_EQ(d.swingRate, 0.0f);
    EXPECT_EQ(d.outDelay, 0.0f);
}

}  // namespace
}  // namespace tavik::test
