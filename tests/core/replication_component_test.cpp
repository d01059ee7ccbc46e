// The reference record through the bit streams and diffs: its framed image is
// a fixed format that peers and game records rely on.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/replication_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/core/test_component.h"

namespace tavik::test {
namespace {

TestComponent MakeComponent() {
    TestComponent c;
    c.vehicle = TestVehicleId(0x1234);
    c.energystore = 2.0f;
    c.maxEnergy = 4.0f;
    c.gain = -1;
    c.recentSectorGain = 0.5f;
    c.recentKersGain = 1.0f;
    c.kers = true;
    return c;
}

TEST(TestComponentImage, GoldenFramedImage) {
    const TypeBinding& type = bind::TypeOf<TestComponent>();
    const TestComponent c = MakeComponent();
    const Image image = SerializeFramed(&c, type);
    ASSERT_FALSE(image.error);
    // Marker; vehicle 16, energystore 9 (2.0 -> 256), maxEnergy 3, gain 32,
    // recentSectorGain 7, recentKersGain 7, kers 1; marker.
    EXPECT_EQ(image.bits, 203u);
    // Fields fill each word from its lowest bit up and may cross into the next. In the second word
    // the low 16 bits are the vehicle 0x1234, bit 24 is the top bit of energystore's 256, bits 25
    // to 27 are maxEnergy at its maximum 7, and bits 28 to 59 are gain, all ones for -1.
    // recentSectorGain starts at bit 60 and ends in the third word, where the end marker begins at
    // bit 11.
    EXPECT_EQ(image.words,
              (std::vector<u64>{0x21215443454A424Full, 0x0FFFFFFFFF001234ull, 0x1A52127A22722FFCull, 0x2A2ull}));
    EXPECT_EQ(memcmp(image.words.data(), "OBJECT!!", 8), 0);

    TestComponent back;
    BitStream<0> in(image.words.data(), static_cast<u32>(image.words.size()));
    DeserializeObjectFramed(in, &back, type);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(back.vehicle.Value(), 0x1234u);
    // Nine bits over [0, 4] give 511 steps: 256 * 4 / 511 = 2.0039. The exact 2.0 lies between two
    // steps and cannot come back.
    EXPECT_NEAR(back.energystore, 2.0039f, 1e-4f);
    EXPECT_EQ(back.maxEnergy, 4.0f);
    EXPECT_EQ(back.gain, -1);
    EXPECT_TRUE(back.kers);

    BitStream<0> skip(image.words.data(), static_cast<u32>(image.words.size()));
    // Skipping has only the type to go by, with no object to fill, and must consume the same
    // number of bits as reading.
    SkipSerializedObjectFramed(skip, type);
    EXPECT_FALSE(skip.error);
    EXPECT_EQ(skip.BitPosition(), in.BitPosition());
}

TEST(TestComponentImage, DiffsApplyBitForBit) {
    const TypeBinding& type = bind::TypeOf<TestComponent>();
    using Edit = void (*)(TestComponent&);
    const Edit edits[] = {
        [](TestComponent&) {},
        [](TestComponent& c) { c.energystore = 2.001f; },  // below the step: unchanged
        [](TestComponent& c) { c.energystore = 0.5f; },
        [](TestComponent& c) { c.vehicle = TestVehicleId(7); },
        [](TestComponent& c) { c.gain = 1; },
        [](TestComponent& c) { c.kers = false; },
        [](TestComponent& c) {
            c.maxEnergy = 0;
            c.recentKersGain = 0;
            c.recentSectorGain = 0.9f;
        },
    };
    for (Edit edit : edits) {
        const TestComponent a = MakeComponent();
        TestComponent b = MakeComponent();
        edit(b);
        const Image ia = SerializeFramed(&a, type), ib = SerializeFramed(&b, type);
        LocalScope<65536> scope("diff");
        std::vector<u64> words(16);
        BitStream<1> out(words.data(), 16);
        // The diff is made from the two images, not from the objects, so it sees quantised values
        // only.
        BitStream<0> ra(ia.words.data(), static_cast<u32>(ia.words.size()));
        BitStream<0> rb(ib.words.data(), static_cast<u32>(ib.words.size()));
        const bool changed = WriteSerializedObjectDiffFramed(scope, out, ra, rb, type);
        EXPECT_FALSE(out.error);
        EXPECT_EQ(changed, !(ia == ib));
        // Unchanged: "OBJECT!!", one 0 bit, "ENDOBJCT".
        if (!changed) {
            EXPECT_EQ(out.BitPosition(), 129u);
        }

        TestComponent t;
        // The receiver starts from what A's image holds, as a peer would, and not from a copy of A
        // with its unquantised floats.
        BitStream<0> inA(ia.words.data(), static_cast<u32>(ia.words.size()));
        DeserializeObjectFramed(inA, &t, type);
        BitStream<0> in(words.data(), 16);
        ApplySerializedObjectDiffFramed(scope, in, &t, type);
        EXPECT_FALSE(in.error);
        // Images are compared because the floats in t are the quantised ones and may differ from
        // those in b.
        EXPECT_TRUE(SerializeFramed(&t, type) == ib);
    }
}

}  // namespace
}  // namespace tavik::test
