#include <gtest/gtest.h>

#include <cstring>

#include "support/harness.h"
#include "tavik/core/bind.h"
#include "tavik/core/test_component.h"

namespace tavik {
namespace {

using bind::DataBinding;
using bind::DataFormat;

TEST(BindTest, TestComponentRecordMatchesItsDeclaration) {
    const bind::TypeBinding& t = bind::TypeOf<TestComponent>();
    EXPECT_STREQ(t.name, "TestComponent");
    EXPECT_EQ(t.size, 28u);
    EXPECT_EQ(t.alignment, 4u);
    EXPECT_EQ(t.replicatedFieldCount, 7u);
    EXPECT_EQ(t.replicatedElementCount, 7u);
    EXPECT_EQ(t.replicatedSubObjectCount, 0u);
    EXPECT_EQ(t.luaFlags, 0u);
    EXPECT_EQ(t.destroy, nullptr);
    EXPECT_FALSE(t.beforeSerialize.IsSet());
    EXPECT_EQ(t.beforeSerialize.index, -1);

    constexpr u32 kOne = 1u << DataFormat::kArraySizeShift;
    struct Row {
        const char* name;
        u32 offset, size;
        s32 primitive;
        u32 word;
        double min, max;
    } rows[] = {
        {"vehicle", 0, 4, DataBinding::Structure, kOne | 0x40300 | 16, 0, 65535},
        {"energystore", 4, 4, DataBinding::Float, kOne | 0x20500 | 9, 0, 4},
        {"maxEnergy", 24, 4, DataBinding::Float, kOne | 0x20500 | 3, 0, 4},
        {"gain", 8, 4, DataBinding::S32, kOne | 0x40300 | 32, -1, 1},
        {"recentSectorGain", 12, 4, DataBinding::Float, kOne | 0x20500 | 7, 0, 1},
        {"recentKersGain", 20, 4, DataBinding::Float, kOne | 0x20500 | 7, 0, 1},
        {"kers", 16, 1, DataBinding::Bool, kOne | 0x40300 | 1, 0, 1},
    };
    ASSERT_EQ(t.members.Size(), std::size(rows));
    for (u32 i = 0; i < t.members.Size(); ++i) {
        const DataBinding& d = t.members[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.offset, r.offset);
        EXPECT_EQ(d.memberPointer, s64(r.offset));
        EXPECT_EQ(d.size, r.size);
        EXPECT_EQ(d.elementSize, r.size);
        EXPECT_EQ(d.primitive, r.primitive);
        EXPECT_EQ(d.format.word, r.word);
        if (d.format.IsFloatRange()) {
            EXPECT_EQ(d.format.extra.frange.min, float(r.min));
            EXPECT_EQ(d.format.extra.frange.max, float(r.max));
        } else {
            EXPECT_EQ(d.format.extra.irange.min, s32(r.min));
            EXPECT_EQ(d.format.extra.irange.max, s32(r.max));
        }
        // The source copy is the descriptor itself.
        DataBinding copy{};
        d.source(&copy);
        EXPECT_EQ(memcmp(&copy, &d, sizeof(d)), 0);
    }

    ASSERT_EQ(t.constructors.Size(), 2u);
    EXPECT_STREQ(t.constructors[0].name, "[default]");
    EXPECT_STREQ(t.constructors[1].name, "[copy]");
    TestComponent made;
    memset(static_cast<void*>(&made), 0xAB, sizeof(made));
    t.constructors[0].construct(&made, nullptr);
    const u8 zeros[sizeof(TestComponent)] = {};
    EXPECT_EQ(memcmp(&made, zeros, sizeof(made)), 0);
    TestComponent source;
    source.gain = -1;
    source.energystore = 2.5f;
    t.constructors[1].construct(&made, &source);
    EXPECT_EQ(made.gain, -1);
    EXPECT_EQ(made.energystore, 2.5f);
}

TEST(BindTest, RecordsAreRegisteredOnce) {
    int seen = 0;
    for (const bind::TypeBinding* t : bind::RegisteredTypes()) seen += t == &bind::TypeOf<TestComponent>();
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace tavik
