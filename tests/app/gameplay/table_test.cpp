// The component table: rows exist exactly while their slot is enabled, ids
// are slot + 1, the lowest free slot is taken, and faults change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gameplay/table.h"
#include "support/harness.h"

namespace tavik::tabletest {
struct ReflectedRow {
    u32 value = 0;
};
}  // namespace tavik::tabletest

tqREFLECT(tavik::tabletest::ReflectedRow, "struct tavik::tabletest::ReflectedRow", tqFIELD(value));

namespace tavik {
namespace {

struct tag_TestRowId;
using TestRowId = PrimitiveWrap<unsigned short, tag_TestRowId, 1>;

// Counts live rows; a row that was never constructed reads as garbage, so a
// miscount shows a row touched while its slot was free.
struct TestRow {
    static inline int s_live = 0;
    explicit TestRow(int v) : value(v), alive(0x5EED) { ++s_live; }
    ~TestRow() {
        EXPECT_EQ(alive, 0x5EED) << "row destroyed twice or never built";
        alive = 0;
        --s_live;
    }
    int value;
    int alive;
};

class TestSystem : public Table<TestRow, TestRowId, TestSystem> {
public:
    TestSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
};

class TableTest : public ::testing::Test {
protected:
    void SetUp() override { TestRow::s_live = 0; }

    std::vector<u8> m_block = std::vector<u8>(64 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
};

std::vector<u32> EnabledSlots(const TestSystem& t) {
    std::vector<u32> slots;
    for (auto it = t.begin(); it != t.end(); ++it) slots.push_back(it.Index());
    return slots;
}

TEST_F(TableTest, AllocateTakesTheLowestFreeSlotAndReleaseFreesIt) {
    TestSystem t(m_scope, 5);
    EXPECT_EQ(t.Capacity(), 5u);
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(t.Allocate(10).Value(), 1);
    EXPECT_EQ(t.Allocate(11).Value(), 2);
    EXPECT_EQ(t.Allocate(12).Value(), 3);
    EXPECT_EQ(TestRow::s_live, 3);

    t.Release(TestRowId(2));
    EXPECT_EQ(TestRow::s_live, 2);
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(EnabledSlots(t), (std::vector<u32>{0, 2}));
    EXPECT_EQ(t.Find(TestRowId(2)), nullptr);

    // The freed slot is reused before the higher free ones.
    const TestRowId again = t.Allocate(20);
    EXPECT_EQ(again.Value(), 2);
    EXPECT_EQ(t.Find(again)->value, 20);
    EXPECT_EQ(EnabledSlots(t), (std::vector<u32>{0, 1, 2}));
}

TEST_F(TableTest, IterationVisitsEnabledRowsInSlotOrder) {
    TestSystem t(m_scope, 130);  // spans three mask words
    for (int i = 0; i < 130; ++i) t.Allocate(i);
    for (u16 id : {1, 64, 65, 100, 129}) t.Release(TestRowId(id));
    std::vector<int> values;
    for (TestRow& row : t) values.push_back(row.value);
    ASSERT_EQ(values.size(), 125u);
    EXPECT_EQ(values.front(), 1);
    for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]);
    EXPECT_EQ(std::count(values.begin(), values.end(), 63), 0);
    EXPECT_EQ(std::count(values.begin(), values.end(), 64), 0);
}

TEST_F(TableTest, AFullTableGivesIdZeroAndBuildsNothing) {
    TestSystem t(m_scope, 2);
    t.Allocate(1);
    t.Allocate(2);
    test::ExpectAssertions expect;
    EXPECT_EQ(t.Allocate(3).Value(), 0);
    EXPECT_TRUE(expect.Saw("free < (int)size"));
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(TestRow::s_live, 2);
}

TEST_F(TableTest, ReleasingAnIdThatNamesNoRowChangesNothing) {
    TestSystem t(m_scope, 3);
    const TestRowId id = t.Allocate(7);
    t.Release(id);
    for (u16 bad : {u16(0), id.Value(), u16(3), u16(4), u16(0xFFFF)}) {
        test::ExpectAssertions expect;
        t.Release(TestRowId(bad));
        EXPECT_TRUE(expect.Saw("m_data.IndexIsValid(idx)")) << bad;
        EXPECT_EQ(t.Count(), 0u);
        EXPECT_EQ(TestRow::s_live, 0);
    }
}

TEST_F(TableTest, AccessOutsideTheTableIsReportedAndGivesNull) {
    TestSystem t(m_scope, 3);
    t.Allocate(1);
    EXPECT_NE(t.At(2u), nullptr);  // inside, though disabled
    EXPECT_EQ(t.Find(TestRowId(3)), nullptr);
    EXPECT_EQ(t.Find(TestRowId(0)), nullptr);
    test::ExpectAssertions expect;
    EXPECT_EQ(t.At(3u), nullptr);
    EXPECT_TRUE(expect.Saw("i<base.Size()"));
}

TEST_F(TableTest, ValidateSizeReportsACountThatDisagreesWithTheMasks) {
    TestSystem t(m_scope, 4);
    t.Allocate(1);
    t.ValidateSize();  // agrees: no report
    t.SetCount(3);
    test::ExpectAssertions expect;
    t.ValidateSize();
    EXPECT_TRUE(expect.Saw("m_size == count"));
    t.SetCount(1);
}

TEST_F(TableTest, RowsStillEnabledEndWithTheTable) {
    {
        TestSystem t(m_scope, 4);
        t.Allocate(1);
        t.Allocate(2);
        t.Release(TestRowId(1));
        EXPECT_EQ(TestRow::s_live, 1);
    }
    EXPECT_EQ(TestRow::s_live, 0);
}

TEST_F(TableTest, ACapacityBeyondSixteenBitIdsIsCut) {
    test::ExpectAssertions expect;
    std::vector<u8> block(8 * 1024 * 1024);
    StackAlloc alloc(block.data(), block.size());
    Scope scope(alloc, "big");
    TestSystem t(scope, 0x10000);
    EXPECT_TRUE(expect.Saw("capacity <= 0xFFFF"));
    EXPECT_EQ(t.Capacity(), 0xFFFFu);
}

class ReflectedSystem : public Table<tabletest::ReflectedRow, TestRowId, ReflectedSystem> {
public:
    ReflectedSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
};

// The stream needs both records; a type without one has none yet.
TEST_F(TableTest, TheTableHoldsTheRecordsOfItsTypes) {
    ReflectedSystem reflected(m_scope, 2);
    EXPECT_EQ(reflected.ComponentTypeRecord(), &bind::TypeOf<tabletest::ReflectedRow>());
    EXPECT_EQ(reflected.OwnerType(), nullptr);
    TestSystem plain(m_scope, 2);
    EXPECT_EQ(plain.ComponentTypeRecord(), nullptr);
}

}  // namespace
}  // namespace tavik

tqREGISTER_TYPE(tavik::tabletest::ReflectedRow);
