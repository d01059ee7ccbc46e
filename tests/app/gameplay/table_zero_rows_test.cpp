// Rows whose "[default]" is refused, enabled by a stream: built from zeros
// (strings and vectors valid and empty) without a report, on both ends of a
// diff.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gameplay/glider_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/table_replication.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
class ZeroGliderTable : public Table<GliderComponent, GliderComponentId, ZeroGliderTable> {
public:
    ZeroGliderTable(Scope& scope, u32 capacity) : Table(scope, capacity) {}
};
class ZeroPlasmaTable : public Table<PlasmaComponent, PlasmaComponentId, ZeroPlasmaTable> {
public:
    ZeroPlasmaTable(Scope& scope, u32 capacity) : Table(scope, capacity) {}
};
}  // namespace tavik::test
tqREFLECT(tavik::test::ZeroGliderTable, "class tavik::test::ZeroGliderTable", ::tavik::bind::NotConstructible());
tqREFLECT(tavik::test::ZeroPlasmaTable, "class tavik::test::ZeroPlasmaTable", ::tavik::bind::NotConstructible());
tqREGISTER_TYPE(tavik::test::ZeroGliderTable);
tqREGISTER_TYPE(tavik::test::ZeroPlasmaTable);

namespace tavik::test {
namespace {

template <class T>
using ZeroCallbacks = TableReplicationCallbacks<typename T::ComponentType, typename T::IdType, T>;

template <class T>
std::vector<u64> ZeroTableImage(const T& table) {
    std::vector<u64> words(256, 0);
    BitStream<1> out(words.data(), u32(words.size()));
    ZeroCallbacks<T>::Serialize(out, &table);
    EXPECT_FALSE(out.error);
    words.resize((out.BitPosition() + 63) / 64);
    return words;
}

// The sender holds two rows, the first with some values; an empty table
// reads the image, and another applies the diff from an empty image.
template <class T>
void ExpectRowsMadeFromZeros(const std::function<void(typename T::ComponentType&)>& fill,
                             const std::function<void(const typename T::ComponentType&)>& expectZero) {
    HeapScope heap{1u << 20};
    Scope& scope = heap;
    T empty(scope, 4), sender(scope, 4);
    fill(*sender.Find(sender.Allocate()));
    const auto second = sender.Allocate();
    const std::vector<u64> before = ZeroTableImage(empty), after = ZeroTableImage(sender);

    T read(scope, 4);
    BitStream<0> in(after.data(), u32(after.size()));
    ZeroCallbacks<T>::Deserialize(in, &read);
    EXPECT_FALSE(in.error);
    ASSERT_EQ(read.Count(), 2u);
    ASSERT_TRUE(read.IsLive(second));
    expectZero(*read.Find(second));
    EXPECT_EQ(ZeroTableImage(read), after);

    std::vector<u64> diff(256, 0);
    BitStream<1> out(diff.data(), u32(diff.size()));
    BitStream<0> a(before.data(), u32(before.size())), b(after.data(), u32(after.size()));
    EXPECT_TRUE(ZeroCallbacks<T>::MakeDiff(scope, out, a, b));
    T patched(scope, 4);
    BitStream<0> patch(diff.data(), u32(diff.size()));
    ZeroCallbacks<T>::ApplyDiff(scope, patch, &patched);
    EXPECT_FALSE(patch.error);
    EXPECT_EQ(ZeroTableImage(patched), after);
}

TEST(TableZeroRows, GliderRowsOwnEmptyStringsAndArrays) {
    EXPECT_EQ(TableBase::NewRowOf(bind::TypeOf<GliderComponent>(), true, kTableZeroRowMend<GliderComponent>).mode,
              TableNewRow::kZero);
    ExpectRowsMadeFromZeros<ZeroGliderTable>(
        [](GliderComponent& g) {
            g.controllerId = 7;
            g.isAirmode = true;
            g.aeroConfigName.assign("wings");
        },
        [](const GliderComponent& g) {
            EXPECT_EQ(g.controllerId, 0);
            EXPECT_FALSE(g.isAirmode);
            EXPECT_STREQ(g.aeroConfigName.c_str(), "");
            EXPECT_EQ(g.aeroConfigName.capacity(), 0u);
            EXPECT_TRUE(g.jumpDrag.empty() && g.groundWings.empty());
        });
}

TEST(TableZeroRows, PlasmaRowsAreZeros) {
    ExpectRowsMadeFromZeros<ZeroPlasmaTable>([](PlasmaComponent& p) { p.plasma = 1.5f; },
                                             [](const PlasmaComponent& p) {
                                                 EXPECT_EQ(p.plasma, 0.0f);
                                                 EXPECT_FALSE(p.vehicle.IsValid());
                                             });
}

}  // namespace
}  // namespace tavik::test
