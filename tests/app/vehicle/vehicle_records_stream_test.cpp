// The vehicle table's replicated records as framed objects and diffs: image
// sizes, quantisation at the range ends, a row's image bit for bit, the
// saved car state a receiver cannot hold, diffs of some rows, refused
// construction and the check of component handles brought in by a stream.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "support/harness.h"
#include "tavik/core/replication/serialize.h"
#include "thread/support.h"
#include "vehicle/game_vehicle_reflect.h"

namespace tavik {
namespace {

using bind::TypeBinding;
using test::HeapScope;

// Room for 4096 bits; the largest single object written here, a vehicle row with its car state,
// takes 1810.
constexpr u32 kWords = 64;

// The words start at zero, so the space after the last written bit is equal in two images and
// whole arrays can be compared.
struct StreamImage {
    std::array<u64, kWords> words{};
    u64 bits = 0;
};

// Writes one object with its begin and end markers. The returned bit count includes both, 128 bits
// in total.
StreamImage Write(const void* object, const TypeBinding& type) {
    StreamImage image;
    BitStream<1> s(image.words.data(), kWords);
    SerializeObjectFramed(s, object, type);
    EXPECT_FALSE(s.error);
    image.bits = s.BitPosition();
    return image;
}

u64 BitsAt(const StreamImage& image, u64 offset, u32 n) {
    BitStream<0> s(image.words.data(), kWords);
    // Skips in steps of up to 64 bits. For offset 136 it reads 64 and 64, and the line after the
    // loop reads the remaining 8.
    for (; offset >= 64; offset -= 64) s.ReadBits(64);
    s.ReadBits(static_cast<u32>(offset));
    return s.ReadBits(n);
}

// False when the stream is flagged; consumed: the bits the reader took.
bool Read(const StreamImage& image, void* object, const TypeBinding& type, u64* consumed = nullptr) {
    BitStream<0> s(image.words.data(), kWords);
    DeserializeObjectFramed(s, object, type);
    if (consumed) *consumed = s.BitPosition();
    return !s.error;
}

// Sets the handle to 0 without going to a table. The ids in these tests are written by hand or by
// a stream and were never allocated, so there is no row to release.
template <class Id>
void Clear(OwnId<Id>& id) {
    id = Id(0);
}

// Rows own their handles; a stream writes them raw, so tests give them back.
void ClearHandles(GameVehicle& v) {
    // Has to name every handle of the row: fifteen here and five abilities below, the twenty
    // 16-bit ids of a row image. A handle added to the row must be added here too.
    Clear(v.m_energy), Clear(v.m_plasma), Clear(v.m_wind), Clear(v.m_wrongWay), Clear(v.m_booster);
    Clear(v.m_fusion), Clear(v.m_upgrades), Clear(v.m_kers), Clear(v.m_glider), Clear(v.m_checkpoint);
    Clear(v.m_sectorUpgrade), Clear(v.m_sectorCell), Clear(v.m_sectorPad), Clear(v.m_deathzone), Clear(v.m_reset);
    for (auto& ability : v.m_trackAbilities) Clear(ability);
}

// Three rows fill the table and stay for the whole test. The rows are made by member initialisers,
// so m_system must stay declared above them, and their order makes m_a, m_b and m_c rows 0, 1 and
// 2.
class VehicleRecordsTest : public ::testing::Test {
protected:
    // A range fault is logged once and then kept quiet, so without this reset a report made by an
    // earlier test would be missing in a later one.
    void SetUp() override { g_rangeWarnings.Reset(); }
    void TearDown() override {
        for (GameVehicle* v : {m_a, m_b, m_c}) ClearHandles(*v);
    }
    HeapScope m_scope{16u << 20};
    GameVehicleSystem m_system{m_scope, 3, nullptr, nullptr, false};
    GameVehicle* m_a = m_system.At(m_system.CreateVehicle(m_scope));
    GameVehicle* m_b = m_system.At(m_system.CreateVehicle(m_scope));
    GameVehicle* m_c = m_system.At(m_system.CreateVehicle(m_scope));
};

TEST_F(VehicleRecordsTest, ImageSizesAndCounts) {
    WheelState wheel{}, wheelInto{};
    CarState state{}, stateInto{};
    VehiclePhysicsResult bare, withState, resultInto;
    withState.stateBackup = &state;
    // A result that receives a saved car state must already point at storage for it, or the read
    // is refused.
    resultInto.stateBackup = &stateInto;
    GameVehicle& stateless = *m_b;
    CarState* const kept = stateless.m_physicsResult.stateBackup;
    stateless.m_physicsResult.stateBackup = nullptr;
    // The sizes follow from each other. A physics result without a car state is 128 marker bits,
    // 204 bits of values and one presence bit, 333 in all. A bare row adds 128 marker bits, 34 for
    // flags and team, and 320 for handles, 815 in all. A saved car state adds 995 to either,
    // giving 1328 and 1810.
    const struct {
        const char* what;
        const void* object;
        const TypeBinding& type;
        u64 bits;
        u32 values, subObjects;
        void* into;
    } cases[] = {
        {"WheelState", &wheel, bind::TypeOf<WheelState>(), 206, 8, 0, &wheelInto},
        {"CarState", &state, bind::TypeOf<CarState>(), 995, 7, 4, &stateInto},
        {"VehiclePhysicsResult", &withState, bind::TypeOf<VehiclePhysicsResult>(), 1328, 10, 1, &resultInto},
        {"VehiclePhysicsResult", &bare, bind::TypeOf<VehiclePhysicsResult>(), 333, 10, 1, &resultInto},
        {"GameVehicle", m_a, bind::TypeOf<GameVehicle>(), 1810, 23, 1, m_c},
        {"GameVehicle", &stateless, bind::TypeOf<GameVehicle>(), 815, 23, 1, m_c},
        {"GameVehicleSystem", &m_system, bind::TypeOf<GameVehicleSystem>(), 320, 6, 0, &m_system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.bits);
        EXPECT_STREQ(c.type.name, c.what);
        EXPECT_EQ(c.type.replicatedElementCount, c.values);
        // The counts describe the type, so they are the same for an object with and without its
        // car state.
        EXPECT_EQ(c.type.replicatedSubObjectCount, c.subObjects);
        const StreamImage image = Write(c.object, c.type);
        EXPECT_EQ(image.bits, c.bits);
        // The generic reader takes exactly what the writer wrote.
        u64 consumed = 0;
        EXPECT_TRUE(Read(image, c.into, c.type, &consumed));
        EXPECT_EQ(consumed, c.bits);
    }
    // The row gets back the state it was created with; only the test had taken it away.
    stateless.m_physicsResult.stateBackup = kept;
}

// Bit offsets inside the images: after the 64-bit begin marker.
constexpr u64 kPositionAt = 64, kOrientationAt = kPositionAt + 72, kVelocityAt = kOrientationAt + 48,
              kAngularAt = kVelocityAt + 48;
// The same for CarState: the values start at bit 64, accel is at 85 and steer_ang at 98. These
// offsets follow the declared order and widths, so a change to either moves them.
constexpr u64 kDiffAt = 64, kAccelAt = kDiffAt + 21, kSteerAt = kAccelAt + 6 + 7;

TEST_F(VehicleRecordsTest, ASpringAHairBelowItsStopIsZeroAndAFaultIsReportedOnce) {
    WheelState wheel{};
    // Just below the lower limit of 0. Such a small error is rounded to 0 and must not be logged,
    // or a spring resting on its stop would fill the log.
    wheel.cur_spring_len = -0.000005f;
    {
        test::LogCapture log;
        const StreamImage image = Write(&wheel, bind::TypeOf<WheelState>());
        EXPECT_EQ(BitsAt(image, 64, 8), 0u);
        EXPECT_EQ(log.Count("out of declared replication range"), 0);
    }
    wheel.cur_spring_len = 1.5f;
    test::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        const StreamImage image = Write(&wheel, bind::TypeOf<WheelState>());
        // The length is clamped to the top of its 8 bits in each of the three frames, though only
        // the first one logs it.
        EXPECT_EQ(BitsAt(image, 64, 8), 255u);
    }
    EXPECT_EQ(log.Count("Member cur_spring_len (1.500000) out of declared replication range [0.000000, 1.000000]"), 1);
    EXPECT_EQ(log.Count("out of declared replication range"), 1);
}

// Each case sets one member, checks the raw number in the image, then reads the image back.
// Velocity spans -278 to 278 in 65535 steps, so 0 falls at 32767.5, is stored as 32768 and returns
// as half a step, 0.004242. Angular velocity and steer_ang have an even number of codes too, so
// they cannot hold 0 exactly either.
TEST_F(VehicleRecordsTest, QuantisationAtTheRangeEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool carState;  // else the physics result
        std::function<void(VehiclePhysicsResult&, CarState&)> set;
        u64 at;
        u32 bits;
        u64 q;
        std::function<float(const VehiclePhysicsResult&, const CarState&)> get;
        float back;
        float tolerance;
        bool reported;
    };
    const auto velocityX = [](const VehiclePhysicsResult& r, const CarState&) { return r.velocity.x; };
    // Faults are logged once and the reset runs only in SetUp, so another out-of-range case for
    // velocity.x or wDiff may find its report already used up. NaN is stored as code 0 and comes
    // back as the lower limit, -2000.
    const Case cases[] = {
        {"velocity 0", false, [](auto& r, auto&) { r.velocity.x = 0.0f; }, kVelocityAt, 16, 32768, velocityX,
         0.004242f, 1e-6f, false},
        {"velocity -278", false, [](auto& r, auto&) { r.velocity.x = -278.0f; }, kVelocityAt, 16, 0, velocityX,
         -278.0f, 0.0f, false},
        {"velocity 300", false, [](auto& r, auto&) { r.velocity.x = 300.0f; }, kVelocityAt, 16, 65535, velocityX,
         278.0f, 0.0f, true},
        {"avelocity 0", false, [](auto& r, auto&) { r.avelocity.y = 0.0f; }, kAngularAt + 12, 12, 2048,
         [](const auto& r, const auto&) { return r.avelocity.y; }, 0.010256f, 1e-6f, false},
        {"position top", false, [](auto& r, auto&) { r.packedPosition.z = 16777216.0f; }, kPositionAt + 48, 24,
         16777215, [](const auto& r, const auto&) { return r.packedPosition.z; }, 16777216.0f, 0.0f, false},
        {"position 0", false, [](auto& r, auto&) { r.packedPosition.x = 0.0f; }, kPositionAt, 24, 0,
         [](const auto& r, const auto&) { return r.packedPosition.x; }, 0.0f, 0.0f, false},
        {"wDiff NaN", true, [=](auto&, auto& s) { s.wDiff = nan; }, kDiffAt, 7, 0,
         [](const auto&, const auto& s) { return s.wDiff; }, -2000.0f, 0.0f, true},
        {"accel 1", true, [](auto&, auto& s) { s.accel = 1.0f; }, kAccelAt, 6, 63,
         [](const auto&, const auto& s) { return s.accel; }, 1.0f, 0.0f, false},
        {"steer_ang 0", true, [](auto&, auto& s) { s.steer_ang = 0.0f; }, kSteerAt, 6, 32,
         [](const auto&, const auto& s) { return s.steer_ang; }, 0.015873f, 1e-6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarState state{};
        VehiclePhysicsResult result;
        result.stateBackup = &state;
        c.set(result, state);
        test::LogCapture log;
        const StreamImage image =
            c.carState ? Write(&state, bind::TypeOf<CarState>()) : Write(&result, bind::TypeOf<VehiclePhysicsResult>());
        EXPECT_EQ(log.Count("out of declared replication range"), c.reported ? 1 : 0);
        EXPECT_EQ(BitsAt(image, c.at, c.bits), c.q);

        CarState readState{};
        VehiclePhysicsResult read;
        // The written result carries a car state, so the reader needs a place for it even when the
        // case looks only at the physics values.
        read.stateBackup = &readState;
        ASSERT_TRUE(c.carState ? Read(image, &readState, bind::TypeOf<CarState>())
                               : Read(image, &read, bind::TypeOf<VehiclePhysicsResult>()));
        // Zero tolerance asks for exact equality: the range ends must come back without any
        // rounding error.
        if (c.tolerance == 0.0f)
            EXPECT_EQ(c.get(read, readState), c.back);
        else
            EXPECT_NEAR(c.get(read, readState), c.back, c.tolerance);
    }
}

TEST_F(VehicleRecordsTest, OrientationAboveItsBitsIsReportedAndMasked) {
    VehiclePhysicsResult result;
    // Bit 48 makes the value 49 bits wide. Unlike an out-of-range float it is not clamped: the top
    // bit is dropped and the low 48 are written as they are.
    result.packedOrientation = (u64{1} << 48) | 0x123456789ABCull;
    test::LogCapture log;
    const StreamImage image = Write(&result, bind::TypeOf<VehiclePhysicsResult>());
    EXPECT_TRUE(log.Has("Member packedOrientation (1123456789ABC - 49 bits) out of declared replication bit limit 48"));
    EXPECT_EQ(BitsAt(image, kOrientationAt, 48), 0x123456789ABCull);
}

// A row without a saved car state, its image built bit by bit from the
// declared forms.
TEST_F(VehicleRecordsTest, GoldenRowImage) {
    GameVehicle& v = *m_b;
    CarState* const kept = v.m_physicsResult.stateBackup;
    v.m_physicsResult.stateBackup = nullptr;
    v.m_activeVisual = true;
    v.m_activePhysics = false;
    v.m_teamId = 5;
    // Half of the range, the bottom and the top. The first falls at 8388607.5 and is stored as
    // 8388608; the top is stored as 16777215, the highest 24-bit code.
    v.m_physicsResult.packedPosition = {8388608.0f, 0.0f, 16777216.0f};
    v.m_physicsResult.packedOrientation = 0xABCDEF012345ull;
    v.m_physicsResult.velocity = {0.0f, -278.0f, 278.0f};
    v.m_physicsResult.avelocity = {0.0f, 42.0f, -42.0f};
    v.m_energy = EnergyComponentId(2);
    // The largest id that 16 bits hold. Plain reading accepts it, since handles are compared with
    // their tables in a separate step.
    v.m_reset = ResetComponentId(0xFFFF);
    v.m_trackAbilities[4] = TrackAbilityComponentId(3);
    const StreamImage image = Write(&v, bind::TypeOf<GameVehicle>());

    // Written with plain WriteBits calls and no type binding, so a change in field order, width or
    // rounding shows up here even if writer and reader still agree with each other.
    StreamImage golden;
    BitStream<1> g(golden.words.data(), kWords);
    g.WriteBits(0x21215443454A424Full, 64);  // "OBJECT!!"
    g.WriteBits(1, 1);
    g.WriteBits(0, 1);
    g.WriteBits(5, 32);
    // The physics result is a framed object inside the row, with markers of its own.
    g.WriteBits(0x21215443454A424Full, 64);
    for (u64 q : {8388608u, 0u, 16777215u}) g.WriteBits(q, 24);
    g.WriteBits(0xABCDEF012345ull, 48);
    for (u64 q : {32768u, 0u, 65535u}) g.WriteBits(q, 16);
    for (u64 q : {2048u, 4095u, 0u}) g.WriteBits(q, 12);
    g.WriteBits(0, 1);                        // no saved car state
    g.WriteBits(0x54434A424F444E45ull, 64);  // "ENDOBJCT"
    g.WriteBits(2, 16);                       // energy
    // The thirteen unset handles between energy and reset.
    for (int i = 1; i < 14; ++i) g.WriteBits(0, 16);
    g.WriteBits(0xFFFF, 16);  // reset
    for (u64 id : {0u, 0u, 0u, 0u, 3u}) g.WriteBits(id, 16);
    g.WriteBits(0x54434A424F444E45ull, 64);
    // The lengths are compared first, because trailing zero bits would not show in the word
    // comparison.
    ASSERT_EQ(image.bits, g.BitPosition());
    EXPECT_EQ(image.words, golden.words);

    // Read into another row: the values, and the mark for restore.
    GameVehicle& into = *m_c;
    ASSERT_TRUE(Read(image, &into, bind::TypeOf<GameVehicle>()));
    // Reading only fills in the values and leaves this mark; the restore itself is a later step.
    EXPECT_TRUE(into.m_restorePending);
    EXPECT_FALSE(into.m_activePhysics);
    EXPECT_EQ(into.m_teamId, 5);
    EXPECT_EQ(into.m_energy.Get().Value(), 2);
    EXPECT_EQ(into.m_reset.Get().Value(), 0xFFFF);
    EXPECT_EQ(into.m_trackAbilities[4].Get().Value(), 3);
    EXPECT_EQ(into.m_physicsResult.packedOrientation, 0xABCDEF012345ull);
    EXPECT_EQ(into.m_physicsResult.avelocity.z, -42.0f);
    v.m_physicsResult.stateBackup = kept;
}

TEST_F(VehicleRecordsTest, SavedCarStateNeedsAPlaceToGo) {
    CarState sent{};
    sent.accel = 1.0f;
    VehiclePhysicsResult withState;
    withState.stateBackup = &sent;
    const StreamImage carrying = Write(&withState, bind::TypeOf<VehiclePhysicsResult>());
    VehiclePhysicsResult bare;
    // The read does not create a car state to hold the data: it flags the stream and leaves the
    // pointer null.
    EXPECT_FALSE(Read(carrying, &bare, bind::TypeOf<VehiclePhysicsResult>()));
    EXPECT_EQ(bare.stateBackup, nullptr);

    // A stream without one leaves the receiver's state as it was.
    CarState kept{};
    kept.accel = 0.5f;
    VehiclePhysicsResult receiver;
    receiver.stateBackup = &kept;
    // The sender has no car state, so the image holds a 0 presence bit. That means nothing was
    // sent, not that the receiver's state should be cleared.
    const StreamImage without = Write(&bare, bind::TypeOf<VehiclePhysicsResult>());
    EXPECT_TRUE(Read(without, &receiver, bind::TypeOf<VehiclePhysicsResult>()));
    EXPECT_EQ(receiver.stateBackup, &kept);
    EXPECT_EQ(kept.accel, 0.5f);
}

// Rows 0 and 2 change, row 1 does not: only the changed rows are marked.
TEST_F(VehicleRecordsTest, DiffOfSomeRowsMarksExactlyThose) {
    HeapScope receiverScope{16u << 20};
    GameVehicleSystem receiver{receiverScope, 3, nullptr, nullptr, false};
    GameVehicle* sent[] = {m_a, m_b, m_c};
    GameVehicle* got[3];
    StreamImage before[3];
    for (u32 i = 0; i < 3; ++i) {
        got[i] = receiver.At(receiver.CreateVehicle(receiverScope));
        // Different teams give the three rows different starting images.
        sent[i]->m_teamId = static_cast<s32>(i);
        before[i] = Write(sent[i], bind::TypeOf<GameVehicle>());
        // A diff holds only changes, so the receiver has to start from the same image the diff is
        // taken against.
        ASSERT_TRUE(Read(before[i], got[i], bind::TypeOf<GameVehicle>()));
        // The full read above set the mark. It is cleared so that a mark found later can only come
        // from a diff.
        got[i]->m_restorePending = false;
    }
    m_a->m_teamId = 9;  // raw: teams above 7 travel unchanged
    m_c->m_physicsResult.velocity.y = -12.5f;
    // A change deep inside the nested car state must also mark the row as changed.
    m_c->m_physicsResult.stateBackup->wheels[3].w = 3000.0f;

    bool changed[3];
    for (u32 i = 0; i < 3; ++i) {
        const StreamImage after = Write(sent[i], bind::TypeOf<GameVehicle>());
        std::array<u64, kWords> diff{};
        BitStream<1> out(diff.data(), kWords);
        BitStream<0> a(before[i].words.data(), kWords), b(after.words.data(), kWords);
        // Compares the earlier image with the new one and returns whether they differ. An
        // unchanged row still yields a diff that can be applied without error, as row 1 shows.
        changed[i] = WriteSerializedObjectDiffFramed(m_scope, out, a, b, bind::TypeOf<GameVehicle>());
        ASSERT_FALSE(out.error);
        BitStream<0> in(diff.data(), kWords);
        ApplySerializedObjectDiffFramed(m_scope, in, got[i], bind::TypeOf<GameVehicle>());
        EXPECT_FALSE(in.error);
    }
    EXPECT_TRUE(changed[0]);
    EXPECT_FALSE(changed[1]);
    EXPECT_TRUE(changed[2]);
    EXPECT_TRUE(got[0]->m_restorePending);
    EXPECT_FALSE(got[1]->m_restorePending);
    EXPECT_TRUE(got[2]->m_restorePending);
    EXPECT_EQ(got[0]->m_teamId, 9);
    // The values pass through quantisation, so they may be off by at most one step: 556/65535,
    // about 0.0085, for velocity and 12000/255, about 47, for the wheel.
    EXPECT_NEAR(got[2]->m_physicsResult.velocity.y, -12.5f, 556.0f / 65535.0f);
    EXPECT_NEAR(got[2]->m_physicsResult.stateBackup->wheels[3].w, 3000.0f, 12000.0f / 255.0f);
    for (GameVehicle* v : got) ClearHandles(*v);
}

// Rows and tables are made by their owners, so both constructor entries of either type must assert
// and do nothing. The destroy entry is still expected to exist.
TEST_F(VehicleRecordsTest, ReflectionRefusesToBuildRowsAndTables) {
    for (const TypeBinding* type : {&bind::TypeOf<GameVehicle>(), &bind::TypeOf<GameVehicleSystem>()}) {
        ASSERT_EQ(type->constructors.Size(), 2u);
        for (const bind::ConstructorBinding& c : type->constructors) {
            SCOPED_TRACE(testing::Message() << type->name << " " << c.name);
            // Large enough for either type. It is filled with a nonzero pattern so that a write to
            // the first byte would show.
            alignas(16) static u8 memory[sizeof(GameVehicleSystem) + sizeof(GameVehicle)];
            memset(memory, 0xA5, sizeof(memory));
            test::ExpectAssertions asserts;
            c.construct(memory, m_a);
            EXPECT_TRUE(asserts.Saw("false"));
            EXPECT_EQ(memory[0], 0xA5);
        }
        EXPECT_NE(type->destroy, nullptr);
    }
}

// Ids run from 1 to the size of the table: with two energy rows 2 is accepted and 3 refused, with
// four abilities 4 is accepted and 5 refused. Only the range is checked, as no energy or ability
// row is allocated here and the ids still pass. Where the table is absent only 0 is accepted.
TEST_F(VehicleRecordsTest, ComponentHandlesMustLieInsideTheirTables) {
    EnergySystem energy{m_scope, 2};
    TrackAbilitySystem abilities{m_scope, 4};
    GameplayData data;
    data.m_energySystem = &energy;
    data.m_trackAbilitySystem = &abilities;
    const struct {
        const char* what;
        std::function<void(GameVehicle&)> set;
        bool ok;
    } cases[] = {
        {"none", [](GameVehicle&) {}, true},
        {"last energy row", [](GameVehicle& v) { v.m_energy = EnergyComponentId(2); }, true},
        {"past the energy table", [](GameVehicle& v) { v.m_energy = EnergyComponentId(3); }, false},
        {"absent table", [](GameVehicle& v) { v.m_plasma = PlasmaComponentId(1); }, false},
        {"last ability", [](GameVehicle& v) { v.m_trackAbilities[4] = TrackAbilityComponentId(4); }, true},
        {"past the abilities", [](GameVehicle& v) { v.m_trackAbilities[0] = TrackAbilityComponentId(5); }, false},
        {"team above 7", [](GameVehicle& v) { v.m_teamId = 200; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameVehicle& v = *m_a;
        c.set(v);
        // As a stream would bring it in.
        const StreamImage image = Write(&v, bind::TypeOf<GameVehicle>());
        ClearHandles(v);
        BitStream<0> s(image.words.data(), kWords);
        DeserializeObjectFramed(s, m_b, bind::TypeOf<GameVehicle>());
        // Reading alone finds nothing wrong, so the error seen below comes from the handle check.
        ASSERT_FALSE(s.error);
        EXPECT_EQ(CheckComponentHandles(s, *m_b, data), c.ok);
        EXPECT_EQ(s.error != 0, !c.ok);
        ClearHandles(*m_b);
        // The same row serves the next case, so the team of 200 must not stay in it.
        v.m_teamId = 0;
    }
}

// The vehicle table through its owner's callbacks: the system's members
// first, rows marked for restore, handles checked against the receiver's
// gameplay, and no vehicle made by a stream.
TEST_F(VehicleRecordsTest, TableStreamChecksHandlesAndMakesNoVehicles) {
    // One value in the system and one handle in the second row, to show that both parts of the
    // stream arrive.
    m_system.m_minPosition = {1.0f, 2.0f, 3.0f};
    m_b->m_energy = EnergyComponentId(2);
    // Twice the usual buffer: the system's 320 bits and three rows of 1810 already make 5750, more
    // than 64 words hold.
    std::array<u64, 128> words{};
    BitStream<1> out(words.data(), 128);
    GameVehicleTableCallbacks::Serialize(out, &m_system);
    ASSERT_FALSE(out.error);
    EXPECT_EQ(words[0], kObjectBeginMarker);

    HeapScope receiverScope{16u << 20};
    GameVehicleSystem receiver{receiverScope, 3, nullptr, nullptr, false};
    GameVehicle* got[3];
    for (GameVehicle*& v : got) v = receiver.At(receiver.CreateVehicle(receiverScope));
    // Without a gameplay every table is absent.
    BitStream<0> in(words.data(), 128);
    GameVehicleTableCallbacks::Deserialize(in, &receiver);
    // The second row's energy id 2 is what gets refused, as there is no energy table to hold it.
    EXPECT_TRUE(in.error);

    EnergySystem energy{m_scope, 2};
    GameplayData data;
    data.m_energySystem = &energy;
    receiver.m_gameplay = &data;
    for (GameVehicle* v : got) v->m_restorePending = false;
    BitStream<0> again(words.data(), 128);
    GameVehicleTableCallbacks::Deserialize(again, &receiver);
    EXPECT_FALSE(again.error);
    // The reader must stop exactly where the writer stopped, or whatever follows the table in a
    // larger stream would be read from the wrong place.
    EXPECT_EQ(again.BitPosition(), out.BitPosition());
    EXPECT_EQ(got[1]->m_energy.Get().Value(), 2);
    EXPECT_EQ(receiver.m_minPosition.y, 2.0f);
    // Marked by the read, then restored by the post-read step.
    for (GameVehicle* v : got) EXPECT_FALSE(v->m_restorePending);

    // Two vehicles cannot take a third from the stream.
    GameVehicleSystem smaller{receiverScope, 3, nullptr, nullptr, false};
    smaller.CreateVehicle(receiverScope);
    smaller.CreateVehicle(receiverScope);
    smaller.m_gameplay = &data;
    test::LogCapture log;
    BitStream<0> third(words.data(), 128);
    GameVehicleTableCallbacks::Deserialize(third, &smaller);
    EXPECT_TRUE(third.error);
    EXPECT_TRUE(log.Has("Table stream refused: rows of GameVehicle cannot be made"));
    EXPECT_EQ(smaller.Count(), 2u);
    // TearDown clears only the rows of m_system, so the handles read into the other two tables are
    // cleared here.
    for (GameVehicle* v : got) ClearHandles(*v);
    for (GameVehicle& v : smaller) ClearHandles(v);
}

}  // namespace
}  // namespace tavik
