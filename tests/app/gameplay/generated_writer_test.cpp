// The compile-time writers of the gameplay records against the member walk
// they stand in for: seeded objects of every type, the corrections and their
// reports, strings, arrays and pointers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/gameplay/gameplay_image_fixture.h"
#include "app/gameplay/written_image.h"
#include "core/replication/replication_warnings.h"
#include "gameplay/generated_writer.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Compares the image written by bind::TSerializeObject, bit for bit, with one written by
// SerializeObject between the same two markers. A typed test runs over a list of record types: the
// fixture builds an object, Seeder fills its members from their bindings, and both images are
// compared. The other tests pin down bits, log lines and error flags for chosen values, which also
// catches a mistake that both writers share. Reports pass through the global
// g_replicationWarnings, so a case that expects a line resets it first.
template <class T>
Image Generated(const T& object) {
    return WrittenImage([&](BitStream<1>& out) { bind::TSerializeObject<T>(out, object); });
}
// The member walk, the reference the writers must match.
template <class T>
Image Walked(const T& object) {
    return WrittenImage([&](BitStream<1>& out) {
        out.WriteBits(kObjectBeginMarker, 64);
        SerializeObject(out, &object, bind::TypeOf<T>());
        out.WriteBits(kObjectEndMarker, 64);
    });
}

// Deterministic values: inside the range, at its ends, outside it, not a
// number; booleans 0, 1 and 2; strings up to the longest that travels.
struct Seeder {
    u64 state;
    // Steps a linear congruential generator modulo 2^64 and drops the low 17 bits, which repeat
    // with short periods and would make the small remainders taken below follow a pattern.
    u64 Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 17;
    }
    // Picks one of seven outcomes: five edge values and, for the other two, a fraction of the
    // range. With min 0 and max 4 the edges are 0, 4, -1, 9 and not a number.
    float Fraction(float min, float max) {
        switch (Next() % 7) {
            case 0: return min;
            case 1: return max;
            case 2: return min - 1.0f;
            case 3: return max * 2.0f + 1.0f;
            case 4: return std::numeric_limits<float>::quiet_NaN();
            default: return min + (max - min) * float(Next() % 10007) / 10007.0f;
        }
    }
    // Overwrites members in place through their byte offsets and calls itself for sub-objects, so
    // object must really be of the type described. Pointers, custom formats and members without an
    // offset keep what the constructor gave them.
    void Fill(void* object, const bind::TypeBinding& type) {
        u8* base = static_cast<u8*>(object);
        for (const bind::DataBinding& d : type.members) {
            const bind::DataFormat& f = d.format;
            if (!f.Replicate() || f.IsCustom() || f.IsPointer() || d.offset == bind::DataBinding::kNoOffset) continue;
            u8* at = base + d.offset;
            if (f.IsString()) {
                const u32 length = Next() % 3 == 0 ? 255 : u32(Next() % 24);
                std::string text;
                // Characters run from 1 to 255: a zero would end the text early for code that
                // reads it as a C string.
                for (u32 k = 0; k < length; ++k) text.push_back(char(1 + Next() % 255));
                reinterpret_cast<rde::string*>(at)->assign(text.c_str(), length);
                continue;
            }
            for (u32 j = 0; j < f.ArraySize(); ++j) {
                u8* element = at + u64(j) * d.elementSize;
                if (f.IsSubObject()) {
                    Fill(element, *f.extra.subObject);
                } else if (f.IsVarArrayHeader()) {
                    // The binding after a variable array's header describes the array itself, so
                    // its size is the capacity. The count drawn next runs from 0 to the capacity
                    // inclusive; a capacity of 4 gives 0 to 4.
                    const u32 capacity = (&d + 1)->format.ArraySize();
                    const u64 count = Next() % (capacity + 1);
                    memcpy(element, &count, d.elementSize);
                } else if (f.IsQuantized() && f.IsFloatRange()) {
                    const float v = Fraction(f.extra.frange.min, f.extra.frange.max);
                    memcpy(element, &v, 4);
                } else if (d.primitive == bind::DataBinding::Bool) {
                    *element = u8(Next() % 3);
                } else {
                    // Next yields 47 bits; the multiplication spreads them upwards, so eight-byte
                    // members are not left with zeros on top. elementSize must not exceed the 8
                    // bytes of v.
                    const u64 v = Next() * 0x9E3779B97F4A7C15ull;
                    memcpy(element, &v, d.elementSize);
                }
            }
        }
    }
};

template <class T>
class GeneratedWriterTypes : public ::testing::Test {
protected:
    // A fresh object of T in the test's scope.
    T* Make() {
        // Types whose constructors take arguments get them here; if constexpr keeps a call that T
        // could not accept from being compiled.
        if constexpr (std::is_same_v<T, SectorUpgradeSystem>)
            return m_scope.Get().New<T>(m_scope.Get(), 4u);
        else if constexpr (std::is_same_v<T, RaceState>)
            return m_scope.Get().New<T>(nullptr, nullptr, nullptr, nullptr, nullptr);
        else
            return m_scope.Get().New<T>();
    }
    HeapScope m_scope{4u << 20};
};

using WrittenTypes = ::testing::Types<
    GameplayData, RaceState, DeathzoneComponent, TrackAbilityComponent, AreaOfEffectComponent, AreaOfEffectShape,
    TrackEffectComponent, TrackEffectDescription, checkpoint_result, trackposition, CheckpointComponent,
    GliderComponent, KersComponent, SectorPadComponent, SectorCellComponent, SectorUpgradeSystem, BestSectorTime,
    SectorUpgradeComponent, CaptureData, UpgradesComponent, UpgradableComponents, VehicleUpgrade, FusionComponent,
    BoosterComponent, WrongWayComponent, WindComponent, Player, PlasmaComponent, EnergyComponent>;
TYPED_TEST_SUITE(GeneratedWriterTypes, WrittenTypes);

TYPED_TEST(GeneratedWriterTypes, RecordHoldsTheWriterAndItWritesTheWalkedImage) {
    const bind::TypeBinding& type = bind::TypeOf<TypeParam>();
    using Writer = void (*)(BitStream<1>&, const void*, const bind::TypeBinding&);
    EXPECT_EQ(type.serializeCustom, static_cast<Writer>(&bind::TSerializeObject<TypeParam>));
    for (u64 seed = 0; seed < 64; ++seed) {
        SCOPED_TRACE(seed);
        TypeParam& object = *this->Make();
        // Fill appends nothing to a list, so crossings are added by hand, 0, 1 or 2 by turns. Seed
        // 5 gives two.
        if constexpr (std::is_same_v<TypeParam, CheckpointComponent>)
            for (u32 i = 0; i < seed % 3; ++i) object.checkpoints_crossed.push_back({{1, 2, 1}, 3.5 * i, s32(i)});
        // Seed 0 leaves the object as constructed, which covers the default values.
        if (seed) Seeder{seed}.Fill(&object, type);
        const Image generated = Generated(object), walked = Walked(object);
        EXPECT_EQ(generated.error, walked.error);
        if (generated == walked) continue;
        // Two ranges are not exact in single precision: there a value on a
        // half-step tie may round one step apart, nowhere else.
        ASSERT_TRUE((std::is_same_v<TypeParam, KersComponent>));
        // Other types need not have the members named inside, so the block has to be discarded at
        // compile time; the assertion above acts at run time.
        if constexpr (std::is_same_v<TypeParam, KersComponent>) {
            ASSERT_EQ(generated.bits, walked.bits);
            // markers, two ids, four tyre heats: then the two members.
            const u64 at = 64 + 32 + 36;
            // Both members take nine bits, at 132 and 141. The bounds below must equal their
            // declared ranges, or the tie test measures the wrong place.
            for (u32 m = 0; m < 2; ++m) {
                const float value = m == 0 ? object.brakingGenerationRate : object.skidGeneration;
                const float min = m == 0 ? 0.00000002f : 0.05f, max = m == 0 ? 0.0000004f : 0.3f;
                const s64 g = s64(ImageBitsAt(generated, at + 9 * m, 9)), w = s64(ImageBitsAt(walked, at + 9 * m, 9));
                if (g == w) continue;
                EXPECT_EQ(std::llabs(g - w), 1);
                // Recomputes the position in double precision, where nine bits give 511 steps. A
                // skid value of 0.175 between 0.05 and 0.3 lands at 255.5, a tie that may become
                // 255 or 256.
                const double steps = (double(value) - double(min)) * 511.0 / (double(max) - double(min));
                EXPECT_NEAR(steps - std::floor(steps), 0.5, 1e-4) << value;
            }
            EXPECT_EQ(ImageBitsAt(generated, at + 18, 9), ImageBitsAt(walked, at + 18, 9));
        }
    }
}

// The rows whose writers were written out by hand keep their images: ids
// in 16 bits, flags in one, between the markers.
TEST(GeneratedWriter, RowsOnceWrittenByHandKeepTheirImages) {
    // The flag ahead of despawn is left alone and written as 0, so the fields end at bit 64 + 16 +
    // 1 + 1 = 82.
    DeathzoneComponent deathzone;
    deathzone.vehicle = GameVehicleId(3);
    deathzone.despawn = true;
    WrongWayComponent wrongWay;
    wrongWay.vehicle = GameVehicleId(2);
    wrongWay.checkpointId = CheckpointComponentId(5);
    wrongWay.wrongWay = true;
    WindComponent wind;
    wind.vehicle = GameVehicleId(4);
    wind.energyComponent = EnergyComponentId(6);
    Player player;
    player.ready = true;
    const struct {
        const char* what;
        Image image;
        std::vector<std::pair<u32, u64>> fields;  // width, value
    } cases[] = {
        {"deathzone", Generated(deathzone), {{16, 3}, {1, 0}, {1, 1}}},
        {"wrong way", Generated(wrongWay), {{16, 2}, {16, 5}, {1, 1}}},
        {"wind", Generated(wind), {{16, 4}, {16, 6}}},
        {"player", Generated(player), {{1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImageBitsAt(c.image, 0, 64), kObjectBeginMarker);
        u64 at = 64;
        for (const auto& [bits, value] : c.fields) {
            EXPECT_EQ(ImageBitsAt(c.image, at, bits), value);
            at += bits;
        }
        EXPECT_EQ(ImageBitsAt(c.image, at, 64), kObjectEndMarker);
        EXPECT_EQ(c.image.bits, at + 64);
    }
}

// Bits of one member: where it starts in its type's image and its width.
struct MemberCase {
    const char* what;
    u64 offset;
    u32 bits;
    u64 expected;
    const char* report;  // the line logged, or null for none
};

// Each case is a run of its own; its value written in a second image is
// not reported again.
void ExpectCases(const std::vector<MemberCase>& cases, const std::function<Image(u32)>& write) {
    for (u32 i = 0; i < cases.size(); ++i) {
        const MemberCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // The warnings already given are remembered globally; without the reset a report from an
        // earlier case could silence this one's.
        g_replicationWarnings.Reset();
        LogCapture log;
        const Image image = write(i);
        EXPECT_FALSE(image.error);
        EXPECT_EQ(ImageBitsAt(image, c.offset, c.bits), c.expected);
        // Writes again before the counts below are taken, so a repeated report would show up as 2.
        EXPECT_EQ(write(i), image);
        if (c.report) {
            EXPECT_EQ(log.Count(c.report), 1) << c.report;
        }
        EXPECT_EQ(log.Count("out of declared replication"), c.report ? 1 : 0);
    }
}

TEST(GeneratedWriter, QuantisedValuesAreClampedReportedAndRounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Runs parallel to plasmaCases: the case index picks the value, so both lists must keep the
    // same order.
    const float plasma[] = {4.0f, 2.0f, 4.5f, -1.0f, nan};
    // The range 0 to 4 maps to 511 steps, 127.75 per unit. Values outside it are clamped to the
    // nearer end and reported, and not a number becomes step 0.
    const std::vector<MemberCase> plasmaCases = {
        {"full", 80, 9, 511, nullptr},
        {"half: 2 x 127.75 + 0.5", 80, 9, 256, nullptr},
        {"above", 80, 9, 511, "Member plasma (4.500000) out of declared replication range [0.000000, 4.000000]"},
        {"below", 80, 9, 0, "Member plasma (-1.000000) out of declared replication range [0.000000, 4.000000]"},
        {"not a number", 80, 9, 0, "Member plasma (nan) out of declared replication range [0.000000, 4.000000]"},
    };
    ExpectCases(plasmaCases, [&](u32 i) {
        PlasmaComponent c;
        c.plasma = plasma[i];
        return Generated(c);
    });

    // An empty list, two vectors, then the members ahead of the position.
    const u64 sectorPos = 64 + 32 + 128 + 128 + 16 + 64 + 16 + 32 + 16 + 32;
    // Seven bits over -0.5 to 1.5 give 63.5 steps per unit, so 0.5 lies at 63.5 and rounds up to
    // 64.
    const float pos[] = {-0.5f, 1.5f, 0.5f};
    ExpectCases({{"lower end", sectorPos, 7, 0, nullptr},
                 {"upper end", sectorPos, 7, 127, nullptr},
                 {"middle: 63.5 + 0.5", sectorPos, 7, 64, nullptr}},
                [&](u32 i) {
                    CheckpointComponent c;
                    c.lastKnownSectorPos = pos[i];
                    return Generated(c);
                });
}

TEST(GeneratedWriter, IntegersBeyondTheirBitLimitAreCutAndReported) {
    // Integers are not clamped as ranges are: the low bits are kept, so 0x100 in eight bits
    // becomes 0, while 0xFF just fits. The report prints the value in hexadecimal.
    const u32 shader[] = {0x100, 0xFF};
    ExpectCases({{"nine bits", 288, 8, 0, "Member shaderData (100 - 9 bits) out of declared replication bit limit 8"},
                 {"eight bits", 288, 8, 255, nullptr}},
                [&](u32 i) {
                    AreaOfEffectShape s;
                    s.shaderData = shader[i];
                    return Generated(s);
                });
    const u8 bytes[] = {2, 1};
    ExpectCases({{"byte 2", 64, 1, 0, "Member ready (2 - 2 bits) out of declared replication bit limit 1"},
                 {"byte 1", 64, 1, 1, nullptr}},
                [&](u32 i) {
                    Player p;
                    // Copies the raw byte, because assigning 2 to a bool would store 1. Cut to one
                    // bit, the byte 2 is written as 0.
                    memcpy(&p.ready, &bytes[i], 1);
                    return Generated(p);
                });
}

TEST(GeneratedWriter, StringsTravelWholeUpTo255Characters) {
    TrackEffectDescription d;
    const u64 at = 64 + 32 + 32;  // after the two enumerations
    std::string text(255, 'a');
    // A byte above 127 must come out as 233; sign extension of a plain char would spoil the bits
    // beside it.
    text[3] = char(0xE9);
    d.iconTexture = text.c_str();
    Image image = Generated(d);
    EXPECT_FALSE(image.error);
    EXPECT_EQ(ImageBitsAt(image, at, 8), 255u);
    EXPECT_EQ(ImageBitsAt(image, at + 8 + 3 * 8, 8), 233u);
    EXPECT_EQ(image, Walked(d));
    text.push_back('b');
    d.iconTexture = text.c_str();
    image = Generated(d);
    EXPECT_TRUE(image.error);
    EXPECT_TRUE(Walked(d).error);
}

TEST(GeneratedWriter, VariableArraysWriteTheirCountAndNoMoreThanTheirCapacity) {
    TrackEffectComponent e;
    e.billboardInstance = BillboardInstanceId{2, 5};
    // Serves as the base length: with a count of 0 the header is written but no shape, so later
    // images grow by 16 bits per shape.
    const Image none = Generated(e);
    EXPECT_FALSE(none.error);
    e.numShapes = 2;
    const Image two = Generated(e);
    EXPECT_EQ(two.bits, none.bits + 2 * 16);
    // The billboard id closes the image either way.
    EXPECT_EQ(ImageBitsAt(none, none.bits - 128, 64), kObjectEndMarker);
    const struct {
        const char* what;
        u32 count;
        bool error;
    } cases[] = {{"full", TrackEffectComponent::kMaxShapes, false}, {"one over", TrackEffectComponent::kMaxShapes + 1, true},
                 {"far over", 200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e.numShapes = c.count;
        const Image image = Generated(e);
        EXPECT_EQ(image.error, c.error);
        // A count beyond the capacity raises the error, but the elements stop at the capacity, so
        // the length is equal in the three cases.
        EXPECT_EQ(image.bits, none.bits + TrackEffectComponent::kMaxShapes * 16);
        EXPECT_EQ(image, Walked(e));
    }
    TrackAbilityComponent a;
    a.numInstances = TrackAbilityComponent::MAX_INSTANCES + 8;
    const Image over = Generated(a);
    EXPECT_TRUE(over.error);
    EXPECT_EQ(over, Walked(a));
}

TEST(GeneratedWriter, NullPointersWriteTheirPresenceBitAlone) {
    GameplayData data;
    data.m_state = GameSceneState::Outro;
    const Image image = Generated(data);
    // A null pointer is a single 0 bit with nothing behind it, so the state follows directly at
    // bit 65.
    EXPECT_EQ(ImageBitsAt(image, 64, 1), 0u);
    EXPECT_EQ(ImageBitsAt(image, 65, 32), u64(GameSceneState::Outro));
    // Then one bit for each system and one for the billboards.
    EXPECT_EQ(image.bits, 64 + 1 + 32 + 19 + 1 + 64u);
    EXPECT_EQ(image, Walked(data));
}

// The populated race through its writers and through the walk.
TEST_F(GameplayImageTest, PopulatedRaceWritesTheWalkedImage) {
    Populate();
    const Image generated = Generated(Data());
    EXPECT_FALSE(generated.error);
    EXPECT_EQ(generated, Walked(Data()));
    Image framed = Write();  // through the record, as every caller writes it
    // Gives both word arrays the same length before the comparison; the bit count is left as
    // written.
    framed.words.resize(generated.words.size());
    EXPECT_EQ(generated, framed);
}

}  // namespace
}  // namespace tavik::test
