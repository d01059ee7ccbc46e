// The plasma charge: requests clamp to [0, 1], consumption counts as spent
// only through ApplyRequests, and statistics freeze at the finish.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "gameplay/plasma_system.h"
#include "support/harness.h"

namespace tavik {
namespace {

class PlasmaSystemTest : public ::testing::Test {
protected:
    // Allocates a row and sets only its vehicle and charge, leaving the statistics as Allocate
    // made them.
    PlasmaComponentId Row(float plasma, u16 vehicle = 1) {
        const PlasmaComponentId id = m_plasma.Allocate();
        PlasmaComponent& c = *m_plasma.Find(id);
        c.vehicle = GameVehicleId(vehicle);
        c.plasma = plasma;
        return id;
    }
    PlasmaComponent& At(PlasmaComponentId id) { return *m_plasma.Find(id); }

    // Declared in this order because each member is built from the one before: the block backs the
    // allocator, the allocator the scope, the scope the table. Destruction runs the other way.
    std::vector<u8> m_block = std::vector<u8>(16 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    PlasmaSystem m_plasma{m_scope, 4};
};

TEST_F(PlasmaSystemTest, RequestsAndGainsClampAndOnlyRequestsCountSpending) {
    struct Case {
        const char* name;
        float plasma;
        bool finished;
        float add;
        float applied, wantPlasma, wasted, spentByRequests;
    };
    // The second row traced: 0.75 + 0.5 = 1.25 is cut to 1, so 0.25 is applied and the other 0.25
    // wasted. In the third, 0.2 - 0.5 stops at 0, so -0.2 is applied and 0.2, not 0.5, counts as
    // spent.
    const Case cases[] = {
        {"gift that fits", 0.25f, false, 0.5f, 0.5f, 0.75f, 0, 0},
        {"gift beyond a full charge", 0.75f, false, 0.5f, 0.25f, 1, 0.25f, 0},
        {"taking larger than the charge", 0.2f, false, -0.5f, -0.2f, 0, 0, 0.2f},
        {"taking that fits", 0.5f, false, -0.25f, -0.25f, 0.25f, 0, 0.25f},
        {"after the finish nothing is counted", 0.75f, true, 0.5f, 0.25f, 1, 0, 0},
        {"spending after the finish", 0.5f, true, -0.25f, -0.25f, 0.25f, 0, 0},
        {"zero", 0.5f, false, 0, 0, 0.5f, 0, 0},
        {"NaN", 0.5f, false, std::numeric_limits<float>::quiet_NaN(), 0, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlasmaComponentId viaRequests = Row(c.plasma);
        const PlasmaComponentId viaGains = Row(c.plasma);
        At(viaRequests).finished = At(viaGains).finished = c.finished;
        const PlasmaRequest request[] = {{viaRequests, c.add}};
        // Starts at a value no case expects, so a call that leaves its result unwritten fails,
        // above all for zero and NaN, where 0 is due.
        float applied = 9;
        m_plasma.ApplyRequests(request, ArrayView<float>(&applied, 1));
        const PlasmaRequest gain[] = {{viaGains, c.add}};
        m_plasma.ApplyGains(gain);
        EXPECT_FLOAT_EQ(applied, c.applied);
        for (PlasmaComponentId id : {viaRequests, viaGains}) {
            EXPECT_FLOAT_EQ(At(id).plasma, c.wantPlasma);
            EXPECT_FLOAT_EQ(At(id).wasted, c.wasted);
        }
        EXPECT_FLOAT_EQ(At(viaRequests).spent, c.spentByRequests);
        EXPECT_FLOAT_EQ(At(viaGains).spent, 0.0f);
        // Eight cases take two rows each from a table made for four, so both go back before the
        // next case.
        m_plasma.Release(viaRequests);
        m_plasma.Release(viaGains);
    }
}

TEST_F(PlasmaSystemTest, RequestsWalkInOrderAndNoRowAppliesNothing) {
    const PlasmaComponentId a = Row(0.5f);
    const PlasmaComponentId gone = Row(0.5f, 2);
    m_plasma.Release(gone);
    float applied[4] = {9, 9, 9, 9};
    test::ExpectAssertions asserts;
    // Row a falls from 0.5 to 0.125 on the first request; the last asks for 0.375 again and gets
    // only the 0.125 left. The released id and the empty id between them apply 0 and do not stop
    // the walk.
    const PlasmaRequest requests[] = {{a, -0.375f}, {gone, -0.5f}, {PlasmaComponentId(), 1}, {a, -0.375f}};
    m_plasma.ApplyRequests(requests, applied);
    EXPECT_TRUE(asserts.Saw("plasmaComponent"));
    EXPECT_FLOAT_EQ(applied[0], -0.375f);
    EXPECT_FLOAT_EQ(applied[1], 0.0f);
    EXPECT_FLOAT_EQ(applied[2], 0.0f);
    EXPECT_FLOAT_EQ(applied[3], -0.125f);
    EXPECT_FLOAT_EQ(At(a).plasma, 0.0f);
    EXPECT_FLOAT_EQ(At(a).spent, 0.5f);
}

TEST_F(PlasmaSystemTest, FillAndEmptyTouchOnlyTheirRow) {
    const PlasmaComponentId a = Row(0.5f);
    const PlasmaComponentId b = Row(0.5f, 2);
    m_plasma.Fill(a);
    EXPECT_FLOAT_EQ(At(a).plasma, 1.0f);
    EXPECT_FLOAT_EQ(At(b).plasma, 0.5f);
    m_plasma.Empty(b);
    EXPECT_FLOAT_EQ(At(b).plasma, 0.0f);
    EXPECT_FLOAT_EQ(At(a).plasma, 1.0f);
    // Neither call is booked: a rose by 0.5 and b fell by 0.5 with no waste or spending recorded.
    EXPECT_FLOAT_EQ(At(a).wasted + At(b).spent, 0.0f);
}

TEST_F(PlasmaSystemTest, FinishFreezesTheExportedStatistics) {
    const PlasmaComponentId a = Row(0.5f, 2);
    const PlasmaComponentId b = Row(0.25f, 1);
    // Records are indexed by vehicle id minus one: a, vehicle 2, fills records[1] and b, vehicle
    // 1, fills records[0].
    PlasmaData records[2] = {};
    const PlasmaRequest burn[] = {{a, -0.25f}};
    m_plasma.ApplyRequests(burn);
    m_plasma.ExportVisualData(records);
    EXPECT_FLOAT_EQ(records[1].held, 0.25f);

    EXPECT_EQ(m_plasma.Finish(a), &At(a));
    // The charge still moves after Finish, from 0.25 to 0 and then, with the gift of 2, to the
    // limit of 1. The record keeps the values it had at the finish.
    m_plasma.ApplyRequests(burn);
    const PlasmaRequest gift[] = {{a, 2}};
    m_plasma.ApplyGains(gift);
    m_plasma.ExportVisualData(records);
    EXPECT_FLOAT_EQ(At(a).plasma, 1.0f);
    EXPECT_FLOAT_EQ(records[1].held, 0.25f);
    EXPECT_FLOAT_EQ(records[1].spent, 0.25f);
    EXPECT_FLOAT_EQ(records[1].wasted, 0.0f);
    EXPECT_FLOAT_EQ(records[0].held, 0.25f);
    (void)b;

    test::ExpectAssertions asserts;
    // Vehicle 3 would need records[2], past the two given: that raises one assertion and leaves
    // the frozen record as it was.
    const PlasmaComponentId outside = Row(1, 3);
    m_plasma.ExportVisualData(records);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_FLOAT_EQ(records[1].held, 0.25f);
    (void)outside;
}

}  // namespace
}  // namespace tavik
