// The energy store: every change goes through Apply, which clamps to the
// capacity, counts waste and spending, and freezes statistics at the finish.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "gameplay/energy_system.h"
#include "support/harness.h"

namespace tavik {
namespace {

constexpr float kEnergyNaN = std::numeric_limits<float>::quiet_NaN();

class EnergySystemTest : public ::testing::Test {
protected:
    // Sets just the three inputs that tests vary. Statistics, ramps and flags are taken as a new
    // row has them, so a row allocated after a Release has to start clean too.
    EnergyComponentId Row(float store, float max, u16 vehicle = 1) {
        const EnergyComponentId id = m_energy.Allocate();
        EnergyComponent& c = *m_energy.Find(id);
        c.vehicle = GameVehicleId(vehicle);
        c.energystore = store;
        c.maxEnergy = max;
        return id;
    }
    // The result of Find is dereferenced unchecked, so the id must belong to a row that has not
    // been released.
    EnergyComponent& At(EnergyComponentId id) { return *m_energy.Find(id); }
    // The pre-tick's resets, then the post-tick's ramp rule.
    void BeginTick() {
        m_energy.ResetKersFlags();
        m_energy.ResetGain();
    }
    // Runs after the tick's requests, because it reads the marks they leave. A ramp whose mark is
    // missing drops to zero, so it builds up only over consecutive ticks. A gain of -1 counts as a
    // mark just as 1 does.
    void EndTick() {
        for (EnergyComponent& c : m_energy) {
            if (!c.kers) c.recentKersGain = 0.0f;
            if (c.gain == 0) c.recentSectorGain = 0.0f;
        }
    }

    // Members are built in this order and destroyed in reverse: the block backs the allocator, the
    // allocator backs the scope, and the energy system lives in the scope. Reordering them would
    // use memory that is not there yet.
    std::vector<u8> m_block = std::vector<u8>(16 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    EnergySystem m_energy{m_scope, 4};
};

TEST_F(EnergySystemTest, ApplyClampsCountsAndUpdatesRampsBeforeAffordability) {
    using K = EnergySystem::RequestKind;
    // The fields run from the starting row through the request to the expected result. A true
    // partial lets a loss take what is there, while false refuses a loss the store cannot cover.
    // The applied amount is signed, so a taking is negative.
    struct Case {
        const char* name;
        float store, max;
        bool finished;
        float sectorRamp, kersRamp;
        float amount;
        K kind;
        bool partial;
        float applied, wantStore, wasted, spent, wantSectorRamp, wantKersRamp;
        s32 gain;
        bool kers;
    };
    // Ramps move by the requested amount, held between 0 and 1, even if the request is then
    // refused: 0.5 - 1.5 ends at 0, and 0.8 + 0.5 ends at 1. A sector gain that meets a full store
    // drops its ramp to 0. With a store of 3 over a capacity of 1, the store is cut to 1, but just
    // the requested 0.5 counts as wasted, not the 2 cut off. Zero and NaN leave no mark either, so
    // gain and kers stay unset.
    const Case cases[] = {
        {"gain that fits", 0.5f, 2, false, 0, 0, 0.5f, K::Plain, true, 0.5f, 1.0f, 0, 0, 0, 0, 0, false},
        {"gain on a full store is wasted", 2, 2, false, 0, 0, 1, K::Plain, true, 0, 2, 1, 0, 0, 0, 0, false},
        {"gain that overflows", 1.5f, 2, false, 0, 0, 1, K::Plain, true, 0.5f, 2, 0.5f, 0, 0, 0, 0, false},
        {"overflow after the finish not counted", 2, 2, true, 0, 0, 1, K::Plain, true, 0, 2, 0, 0, 0, 0, 0, false},
        {"unaffordable whole cost refused", 1, 2, false, 0, 0, -1.5f, K::Spend, false, 0, 1, 0, 0, 0, 0, 0, false},
        {"unaffordable spend takes what is there", 0.5f, 2, false, 0, 0, -2, K::Spend, true, -0.5f, 0, 0, 0.5f, 0, 0,
         0, false},
        {"plain taking is not spending", 0.5f, 2, false, 0, 0, -2, K::Plain, true, -0.5f, 0, 0, 0, 0, 0, 0, false},
        {"spend after the finish not counted", 1, 2, true, 0, 0, -0.5f, K::Spend, false, -0.5f, 0.5f, 0, 0, 0, 0, 0,
         false},
        {"sector gain ramps and marks", 1, 2, false, 0.5f, 0, 0.25f, K::Sector, true, 0.25f, 1.25f, 0, 0, 0.75f, 0, 1,
         false},
        {"refused sector loss still ramps", 1, 2, false, 0.5f, 0, -1.5f, K::Sector, false, 0, 1, 0, 0, 0, 0, -1,
         false},
        {"sector ramp on a full store drops", 2, 2, false, 0.5f, 0, 0.5f, K::Sector, true, 0, 2, 0.5f, 0, 0, 0, 1,
         false},
        {"kers ramp clamps at 1", 1, 2, false, 0, 0.8f, 0.5f, K::Kers, true, 0.5f, 1.5f, 0, 0, 0, 1, 0, true},
        {"refused kers request still flags", 0.25f, 2, false, 0, 0.5f, -1, K::Kers, false, 0, 0.25f, 0, 0, 0, 0, 0,
         true},
        {"store above a lowered capacity", 3, 1, false, 0, 0, 0.5f, K::Plain, true, 0, 1, 0.5f, 0, 0, 0, 0, false},
        {"zero changes nothing", 1, 2, false, 0.5f, 0.5f, 0, K::Sector, true, 0, 1, 0, 0, 0.5f, 0.5f, 0, false},
        {"NaN changes nothing", 1, 2, false, 0.5f, 0.5f, kEnergyNaN, K::Kers, true, 0, 1, 0, 0, 0.5f, 0.5f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnergyComponentId id = Row(c.store, c.max);
        // These are set after Row, which does not touch them, and before Apply, which reads them.
        At(id).finished = c.finished;
        At(id).recentSectorGain = c.sectorRamp;
        At(id).recentKersGain = c.kersRamp;
        const float applied = m_energy.Apply(id, c.amount, c.kind, c.partial);
        const EnergyComponent& r = At(id);
        EXPECT_FLOAT_EQ(applied, c.applied);
        EXPECT_FLOAT_EQ(r.energystore, c.wantStore);
        EXPECT_FLOAT_EQ(r.wasted, c.wasted);
        EXPECT_FLOAT_EQ(r.spent, c.spent);
        EXPECT_FLOAT_EQ(r.recentSectorGain, c.wantSectorRamp);
        EXPECT_FLOAT_EQ(r.recentKersGain, c.wantKersRamp);
        EXPECT_EQ(r.gain, c.gain);
        EXPECT_EQ(r.kers, c.kers);
        // Each case releases its row, so one row is live at a time however long the table grows.
        m_energy.Release(id);
    }
}

TEST_F(EnergySystemTest, NoRowAppliesNothing) {
    const EnergyComponentId kept = Row(1, 2);
    const EnergyComponentId gone = Row(1, 2, 2);
    m_energy.Release(gone);
    // A released id is an ordinary outcome and yields zero without an assertion. The default id
    // below also yields zero but does assert.
    EXPECT_EQ(m_energy.Apply(gone, 1, EnergySystem::Plain, true), 0.0f);
    EXPECT_FALSE(m_energy.ApplySpending(gone, 0.5f));
    {
        // The inner braces limit the expected assertion to the one call with the default id.
        test::ExpectAssertions asserts;
        EXPECT_EQ(m_energy.Apply(EnergyComponentId(), 1, EnergySystem::Sector, true), 0.0f);
        EXPECT_TRUE(asserts.Saw("energyComponent"));
    }
    EXPECT_FLOAT_EQ(At(kept).energystore, 1.0f);
    EXPECT_EQ(At(kept).gain, 0);
}

TEST_F(EnergySystemTest, ListFormsWalkInOrderAndReportPerRequest) {
    const EnergyComponentId a = Row(0.5f, 2);
    const EnergyComponentId b = Row(1.0f, 1, 2);
    const EnergyRequest spends[] = {{a, -0.25f}, {a, -2}, {b, 0.5f}};
    // Starting from 9, a value that no request here can produce, shows up a slot that was never
    // written.
    float applied[3] = {9, 9, 9};
    // Requests run one after another on the live store. a goes 0.5, 0.25, 0: the second request
    // asks for 2 and gets the 0.25 that is left. A positive amount is accepted in a spend list as
    // well, and on the full b it is all wasted.
    m_energy.ApplySpendRequests(spends, applied);
    EXPECT_FLOAT_EQ(applied[0], -0.25f);
    EXPECT_FLOAT_EQ(applied[1], -0.25f);  // only what the first left
    EXPECT_FLOAT_EQ(applied[2], 0.0f);    // b is full
    EXPECT_FLOAT_EQ(At(a).spent, 0.5f);
    EXPECT_FLOAT_EQ(At(b).wasted, 0.5f);

    const EnergyRequest sector[] = {{a, 0.5f}, {b, -0.25f}};
    // This form has no output array, so the outcome is read from the rows. a rises to 0.5 and b
    // falls to 0.75.
    m_energy.ApplySectorRequests(sector);
    EXPECT_EQ(At(a).gain, 1);
    EXPECT_EQ(At(b).gain, -1);
    EXPECT_FLOAT_EQ(At(a).spent, 0.5f);  // sector losses are not spending

    const EnergyRequest kers[] = {{a, 0.25f}};
    m_energy.ApplyKersRequests(kers);
    EXPECT_TRUE(At(a).kers);
    EXPECT_FALSE(At(b).kers);

    const EnergyRequest plain[] = {{a, 0.25f}};
    float plainApplied[1] = {};
    m_energy.ApplyRequests(plain, plainApplied);
    EXPECT_FLOAT_EQ(plainApplied[0], 0.25f);
    // The sector, KERS and plain gains add up on the emptied store: 0.5 + 0.25 + 0.25 = 1. That
    // leaves room for 1 of the 5 added next, which is what AddEnergy returns.
    EXPECT_FLOAT_EQ(At(a).energystore, 1.0f);
    EXPECT_FLOAT_EQ(m_energy.AddEnergy(a, 5), 1.0f);
}

TEST_F(EnergySystemTest, PurchasesAndSpendingArePaidWholeOrNotAtAll) {
    const EnergyComponentId id = Row(1, 2);
    At(id).recentSectorGain = 0.5f;
    // ApplySpending takes the cost as a positive number, whereas the request lists carry costs as
    // negative energy.
    EXPECT_FALSE(m_energy.ApplySpending(id, 1.5f));
    EXPECT_FLOAT_EQ(At(id).energystore, 1.0f);
    EXPECT_FLOAT_EQ(At(id).spent, 0.0f);
    // Spending leaves the sector ramp alone, whether or not it is paid.
    EXPECT_FLOAT_EQ(At(id).recentSectorGain, 0.5f);
    EXPECT_TRUE(m_energy.ApplySpending(id, 0.5f));
    EXPECT_FLOAT_EQ(At(id).energystore, 0.5f);
    EXPECT_FLOAT_EQ(At(id).spent, 0.5f);

    // The second cost no longer fits after the first; the third does.
    At(id).energystore = 1.0f;
    const EnergyRequest costs[] = {{id, -0.75f}, {id, -0.5f}, {id, -0.25f}};
    // Each entry starts as the opposite of its expected result, so a slot left unwritten fails the
    // test.
    bool paid[3] = {false, true, false};
    m_energy.ApplyPurchases(costs, paid);
    EXPECT_TRUE(paid[0]);
    EXPECT_FALSE(paid[1]);
    EXPECT_TRUE(paid[2]);
    EXPECT_FLOAT_EQ(At(id).energystore, 0.0f);
    // The total carries on from the 0.5 spent earlier: 0.5 + 0.75 + 0.25 = 1.5. The refused 0.5 is
    // not in it.
    EXPECT_FLOAT_EQ(At(id).spent, 1.5f);
}

TEST_F(EnergySystemTest, TransfersMoveWhatTheGiverHolds) {
    struct Case {
        const char* name;
        float giver, receiver, amount;
        float wantGiver, wantReceiver, receiverWasted;
        s32 giverGain, receiverGain;
    };
    // The receiver is offered what the giver really gave. In the second case the giver holds 0.25
    // of the 1 asked for, and 3.9 + 0.25 overflows the capacity of 4 by 0.15, which the receiver
    // wastes and the giver does not get back. An empty giver is still marked with a loss, but the
    // receiver, offered zero, gets no mark.
    const Case cases[] = {
        {"whole amount", 2, 1, 0.5f, 1.5f, 1.5f, 0, -1, 1},
        {"giver short, receiver nearly full", 0.25f, 3.9f, 1, 0, 4, 0.15f, -1, 1},
        {"empty giver gives nothing", 0, 1, 1, 0, 1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnergyComponentId from = Row(c.giver, 4, 1);
        const EnergyComponentId to = Row(c.receiver, 4, 2);
        // The receiver comes first in a transfer and the giver second.
        const EnergyTransfer t[] = {{to, from, c.amount}};
        m_energy.ApplyTransfers(t);
        EXPECT_FLOAT_EQ(At(from).energystore, c.wantGiver);
        EXPECT_NEAR(At(to).energystore, c.wantReceiver, 1e-6f);
        // A tolerance is needed because 0.15 is the small difference of two values near 4, whose
        // rounding error is large beside the result.
        EXPECT_NEAR(At(to).wasted, c.receiverWasted, 1e-6f);
        EXPECT_EQ(At(from).gain, c.giverGain);
        EXPECT_EQ(At(to).gain, c.receiverGain);
        EXPECT_EQ(At(from).spent + At(to).spent, 0.0f);
        m_energy.Release(from);
        m_energy.Release(to);
    }
}

TEST_F(EnergySystemTest, BrokenTransfersMoveNothing) {
    const EnergyComponentId from = Row(1, 4, 1);
    const EnergyComponentId to = Row(1, 4, 2);
    const EnergyComponentId gone = Row(1, 4, 3);
    m_energy.Release(gone);
    {
        test::ExpectAssertions asserts;
        const EnergyTransfer negative[] = {{to, from, -0.5f}};
        // A negative amount would turn the transfer round, so it is refused with an assertion; the
        // store checks further down cover this call too.
        m_energy.ApplyTransfers(negative);
        EXPECT_TRUE(asserts.Saw("r.energy >= 0"));
    }
    // A vanished receiver must not cost the giver.
    const EnergyTransfer toNobody[] = {{gone, from, 0.5f}};
    m_energy.ApplyTransfers(toNobody);
    EXPECT_FLOAT_EQ(At(from).energystore, 1.0f);
    EXPECT_FLOAT_EQ(At(to).energystore, 1.0f);
    // The giver is not even marked, unlike an empty giver paired with a live receiver.
    EXPECT_EQ(At(from).gain, 0);
}

TEST_F(EnergySystemTest, TickResetsKeepRampsOnlyThroughConsecutiveArrivals) {
    // Capacity 4 leaves room for every gain below. On a full store the sector ramp would drop for
    // a reason this test is not about.
    const EnergyComponentId id = Row(0, 4);
    const EnergyRequest gain[] = {{id, 0.25f}};
    const EnergyRequest loss[] = {{id, -0.25f}};
    for (int tick = 0; tick < 2; ++tick) {
        BeginTick();
        m_energy.ApplySectorRequests(gain);
        m_energy.ApplyKersRequests(gain);
        EndTick();
    }
    // Two ticks of 0.25 each. The resets between them clear the marks and not the ramps.
    EXPECT_FLOAT_EQ(At(id).recentSectorGain, 0.5f);
    EXPECT_FLOAT_EQ(At(id).recentKersGain, 0.5f);

    BeginTick();
    EXPECT_EQ(At(id).gain, 0);
    EXPECT_FALSE(At(id).kers);
    m_energy.ApplyKersRequests(gain);
    EndTick();
    // No sector request came this tick, so EndTick dropped that ramp, while the KERS ramp went on
    // from 0.5 to 0.75.
    EXPECT_FLOAT_EQ(At(id).recentSectorGain, 0.0f);
    EXPECT_FLOAT_EQ(At(id).recentKersGain, 0.75f);

    // A loss wins over a gain in the same tick, in either order.
    for (bool lossFirst : {false, true}) {
        // The reset is needed in each pass: a -1 left by the first order would make the second
        // pass prove nothing.
        BeginTick();
        m_energy.ApplySectorRequests(lossFirst ? loss : gain);
        m_energy.ApplySectorRequests(lossFirst ? gain : loss);
        EXPECT_EQ(At(id).gain, -1) << lossFirst;
    }
}

TEST_F(EnergySystemTest, FillAllFillsEachRowToItsOwnCapacity) {
    const EnergyComponentId a = Row(0, 1);
    const EnergyComponentId b = Row(0.5f, 4, 2);
    m_energy.FillAll();
    EXPECT_FLOAT_EQ(At(a).energystore, 1.0f);
    EXPECT_FLOAT_EQ(At(b).energystore, 4.0f);
    // b gains 3.5 without waste, since filling stops exactly at the capacity.
    EXPECT_FLOAT_EQ(At(b).wasted, 0.0f);
}

TEST_F(EnergySystemTest, FinishFreezesStatisticsWhileTheStoreMoves) {
    // The first row gets vehicle 2 and the second vehicle 1, so records placed by row order
    // instead of by vehicle would fail.
    const EnergyComponentId a = Row(1, 2, 2);
    const EnergyComponentId b = Row(0.5f, 1, 1);
    EnergyData records[2] = {};
    EXPECT_TRUE(m_energy.ApplySpending(a, 0.5f));
    // 0.5 + 2 is 0.5 over the capacity of 2.
    m_energy.AddEnergy(a, 2);  // 0.5 wasted
    m_energy.ExportVisualData(records);
    EXPECT_FLOAT_EQ(records[1].held, 2.0f);

    EXPECT_EQ(m_energy.Finish(a), &At(a));
    EXPECT_TRUE(m_energy.ApplySpending(a, 1));
    m_energy.AddEnergy(a, 2);
    const EnergyRequest sector[] = {{a, -0.5f}};
    m_energy.ApplySectorRequests(sector);
    m_energy.ExportVisualData(records);
    // The store still obeys every request after the finish: 2 - 1 = 1, then up to the capacity of
    // 2, then 2 - 0.5 = 1.5. The exported held, wasted and spent stay as they were at the finish,
    // while gain goes on being live.
    EXPECT_FLOAT_EQ(At(a).energystore, 1.5f);
    EXPECT_FLOAT_EQ(records[1].held, 2.0f);
    EXPECT_FLOAT_EQ(records[1].wasted, 0.5f);
    EXPECT_FLOAT_EQ(records[1].spent, 0.5f);
    EXPECT_EQ(records[1].gain, -1);
    // The other vehicle's record is its own, at its vehicle index.
    EXPECT_FLOAT_EQ(records[0].held, 0.5f);
    EXPECT_EQ(records[0].gain, 0);
    (void)b;
}

TEST_F(EnergySystemTest, ExportSkipsRowsItCannotPlace) {
    const EnergyComponentId inside = Row(1, 2, 1);
    // Vehicle 3 would go to index 2, one past the end of the two records.
    const EnergyComponentId outside = Row(2, 2, 3);
    const EnergyComponentId noVehicle = Row(2, 2, 1);
    At(noVehicle).vehicle = GameVehicleId();
    EnergyData records[2] = {};
    test::ExpectAssertions asserts;
    m_energy.ExportVisualData(records);
    EXPECT_TRUE(asserts.Saw("c->vehicle"));
    // One assertion for the row without a vehicle and one for the row outside the records.
    EXPECT_EQ(asserts.Count(), 2);
    // The row without a vehicle holds 2, so a 1 here shows that it did not land on the first
    // record.
    EXPECT_FLOAT_EQ(records[0].held, 1.0f);
    EXPECT_FLOAT_EQ(records[1].held, 0.0f);
    (void)inside;
    (void)outside;
}

}  // namespace
}  // namespace tavik
