// The death-zone, wind and wrong-way rows on the wire: each row's writer
// against the member walk of its reflection, and the table stream refusing
// a row that names no vehicle.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gameplay/deathzone_system.h"
#include "gameplay/wind_system.h"
#include "gameplay/wrong_way_system.h"
#include "support/harness.h"
#include "support/replication_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {
namespace {

// Runs three hazard systems through one set of typed tests, with each specialisation supplying a
// row's expected bit count, a filler driven by a vehicle number and a member-wise comparison. A
// single row is serialised in a frame and compared with the same members written between the
// markers by hand. Whole tables go out and back through the replication callbacks, with a freed
// slot in the middle. A last test covers the deathzone row alone.
template <class System>
struct HazardRow;
template <>
struct HazardRow<DeathzoneSystem> {
    // The id takes 16 bits and each bool one, so this row is 18 bits, or 146 with its two 64-bit
    // markers.
    static constexpr u64 kBits = 16 + 1 + 1;
    static void Fill(DeathzoneComponent& r, u16 vehicle) {
        r.vehicle = GameVehicleId(vehicle);
        r.hitDeathzone = vehicle % 2 != 0;
        r.despawn = true;
    }
    static bool Same(const DeathzoneComponent& a, const DeathzoneComponent& b) {
        return a.vehicle == b.vehicle && a.hitDeathzone == b.hitDeathzone && a.despawn == b.despawn;
    }
};
template <>
struct HazardRow<WindSystem> {
    static constexpr u64 kBits = 16 + 16;
    static void Fill(WindComponent& r, u16 vehicle) {
        r.vehicle = GameVehicleId(vehicle);
        // The cast wraps at 16 bits: vehicle 1 gives 0xFF01 and vehicle 0xFFFF gives 0xFEFF, so
        // the two ids differ and a swap of them would show.
        r.energyComponent = EnergyComponentId(u16(0xFF00 + vehicle));
    }
    static bool Same(const WindComponent& a, const WindComponent& b) {
        return a.vehicle == b.vehicle && a.energyComponent == b.energyComponent;
    }
};
template <>
struct HazardRow<WrongWaySystem> {
    static constexpr u64 kBits = 16 + 16 + 1;
    static void Fill(WrongWayComponent& r, u16 vehicle) {
        r.vehicle = GameVehicleId(vehicle);
        r.checkpointId = CheckpointComponentId(u16(vehicle + 7));
        r.wrongWay = vehicle % 2 != 0;
    }
    static bool Same(const WrongWayComponent& a, const WrongWayComponent& b) {
        return a.vehicle == b.vehicle && a.checkpointId == b.checkpointId && a.wrongWay == b.wrongWay;
    }
};

template <class System>
class HazardRowsTest : public ::testing::Test {
protected:
    using Row = typename System::ComponentType;
    using Id = typename System::IdType;
    using Callbacks = TableReplicationCallbacks<Row, Id, System>;

    // The table's image read into a fresh table; the read's error flag.
    bool RoundTrip(const System& from, System& to) {
        std::array<u64, 64> words{};
        BitStream<1> out(words.data(), u32(words.size()));
        Callbacks::Serialize(out, &from);
        // A write error fails the test here, while a read error is returned for the caller to
        // judge.
        EXPECT_FALSE(out.error);
        BitStream<0> in(words.data(), u32(words.size()));
        Callbacks::Deserialize(in, &to);
        return in.error;
    }

    LocalScope<16384> m_scope;
};

using HazardSystems = ::testing::Types<DeathzoneSystem, WindSystem, WrongWaySystem>;
TYPED_TEST_SUITE(HazardRowsTest, HazardSystems);

TYPED_TEST(HazardRowsTest, TheWriterMatchesTheMemberWalk) {
    using Row = typename TestFixture::Row;
    const bind::TypeBinding& type = bind::TypeOf<Row>();
    for (u16 vehicle : {u16(1), u16(2), u16(0xFFFF)}) {
        SCOPED_TRACE(vehicle);
        Row row;
        HazardRow<TypeParam>::Fill(row, vehicle);
        const Image custom = SerializeFramed(&row, type);
        ASSERT_FALSE(custom.error);
        EXPECT_EQ(custom.bits, 128 + HazardRow<TypeParam>::kBits);

        // Zeroed because the comparison below covers whole words, including bits past the end of
        // the image.
        std::array<u64, 64> walked{};
        BitStream<1> w(walked.data(), u32(walked.size()));
        w.WriteBits(kObjectBeginMarker, 64);
        SerializeObject(w, &row, type);
        w.WriteBits(kObjectEndMarker, 64);
        ASSERT_EQ(w.BitPosition(), custom.bits);
        EXPECT_EQ(memcmp(walked.data(), custom.words.data(), custom.words.size() * sizeof(u64)), 0);

        Row back;
        BitStream<0> r(custom.words.data(), u32(custom.words.size()));
        DeserializeObjectFramed(r, &back, type);
        EXPECT_FALSE(r.error);
        EXPECT_TRUE(HazardRow<TypeParam>::Same(back, row));
    }
}

TYPED_TEST(HazardRowsTest, AStreamedRowWithoutAVehicleIsRefused) {
    TypeParam from(this->m_scope, 4);
    for (u16 v = 1; v <= 3; ++v) HazardRow<TypeParam>::Fill(*from.Find(from.Allocate()), v);
    // Leaves a hole between slots 0 and 2, so the rows of vehicles 1 and 3 must come back in their
    // own slots, not packed together.
    from.Release(TypeParam::IdType::FromIndex(1));

    TypeParam to(this->m_scope, 4);
    EXPECT_FALSE(this->RoundTrip(from, to));
    ASSERT_EQ(to.Count(), 2u);
    for (u32 slot : {0u, 2u}) {
        ASSERT_TRUE(to.Enabled(slot));
        EXPECT_TRUE(HazardRow<TypeParam>::Same(*to.At(slot), *from.At(slot))) << slot;
    }

    // The slot stays enabled while its row loses its vehicle. The write inside RoundTrip must
    // still succeed; it is the read that reports the error.
    from.At(2u)->vehicle = GameVehicleId();
    TypeParam refused(this->m_scope, 4);
    EXPECT_TRUE(this->RoundTrip(from, refused));
}

// A flag byte beyond one bit is reported and its lowest bit travels.
TEST(DeathzoneRow, AStrayFlagByteIsReportedAndMasked) {
    DeathzoneComponent row;
    row.vehicle = GameVehicleId(4);
    const u8 stray = 2;
    // Assigning 2 to a bool would store true, so the byte is copied in directly.
    memcpy(&row.despawn, &stray, 1);
    LogCapture log;
    const Image image = SerializeFramed(&row, bind::TypeOf<DeathzoneComponent>());
    EXPECT_TRUE(log.Has("Member despawn (2 - 2 bits) out of declared replication bit limit 1"));
    DeathzoneComponent back;
    // Preset to true so that false below can only come from the stream: 2 is binary 10, whose
    // lowest bit is 0.
    back.despawn = true;
    BitStream<0> r(image.words.data(), u32(image.words.size()));
    DeserializeObjectFramed(r, &back, bind::TypeOf<DeathzoneComponent>());
    // A clean read of the frame shows that the stray value took up no extra bit.
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(back.despawn);
    EXPECT_EQ(back.vehicle, GameVehicleId(4));
}

}  // namespace
}  // namespace tavik::test
