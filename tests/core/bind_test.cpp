/*
 * Compares reflection records with hand-written tables of names, offsets, sizes and format words,
 * and then uses the records the way a caller without the static type would. Constructors, methods
 * and hooks are run through the record's function pointers, with arguments packed into blocks and
 * passed as untyped pointers. The last tests leave the records aside and let hand-made DataBinding
 * objects read, write and quantise raw bytes. Calls that must be refused run under
 * ExpectAssertions, which counts the assertions they raise.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "core/bind_fixture.h"
#include "support/harness.h"
#include "tavik/core/bind.h"
#include "tavik/core/bind_formats.h"
#include "tavik/core/test_component.h"

namespace tavik {
namespace {

using bind::DataBinding;
using bind::DataFormat;

// The rows follow the order of the record, not the offsets: maxEnergy comes third although it lies
// at 24.
TEST(BindTest, TestComponentRecordMatchesItsDeclaration) {
    const bind::TypeBinding& t = bind::TypeOf<TestComponent>();
    EXPECT_STREQ(t.name, "TestComponent");
    EXPECT_EQ(t.size, 28u);
    EXPECT_EQ(t.alignment, 4u);
    EXPECT_EQ(t.replicatedFieldCount, 7u);
    EXPECT_EQ(t.replicatedElementCount, 7u);
    EXPECT_EQ(t.replicatedSubObjectCount, 0u);
    EXPECT_EQ(t.luaFlags, 0u);
    // Null when there is nothing to destroy; Named, which owns a string, has an entry here.
    EXPECT_EQ(t.destroy, nullptr);
    EXPECT_FALSE(t.beforeSerialize.IsSet());
    EXPECT_EQ(t.beforeSerialize.index, -1);

    // A single value has array size 1 in its format word, not 0.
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
        // extra holds the range either as floats or as integers, and the format word tells which
        // pair to read.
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
    // The fill makes sure that zeros can only come from the constructor. All 28 bytes are
    // compared, including the padding at 17 to 19 between kers and recentKersGain.
    memset(static_cast<void*>(&made), 0xAB, sizeof(made));
    t.constructors[0].construct(&made, nullptr);
    const u8 zeros[sizeof(TestComponent)] = {};
    EXPECT_EQ(memcmp(&made, zeros, sizeof(made)), 0);
    TestComponent source;
    source.gain = -1;
    source.energystore = 2.5f;
    // The second argument depends on the entry: null for the default constructor, the source
    // object for the copy, a packed argument block for a bound one.
    t.constructors[1].construct(&made, &source);
    EXPECT_EQ(made.gain, -1);
    EXPECT_EQ(made.energystore, 2.5f);
}

TEST(BindTest, RecordsAreRegisteredOnce) {
    const bind::TypeBinding* expected[] = {&bind::TypeOf<TestComponent>(), &bind::TypeOf<test::Boost>(),
                                           &bind::TypeOf<test::Wheel>(),   &bind::TypeOf<test::Pass>(),
                                           &bind::TypeOf<test::Named>(),   &bind::TypeOf<test::Group>(),
                                           &bind::TypeOf<test::Holder>(),  &bind::TypeOf<test::Wide>(),
                                           &bind::TypeOf<test::Node>(),    &bind::TypeOf<test::Duo<u8, u16>>()};
    for (const bind::TypeBinding* e : expected) {
        int seen = 0;
        // Adds 1 for each match, so a duplicate gives 2 and a missing record 0.
        for (const bind::TypeBinding* t : bind::RegisteredTypes()) seen += t == e;
        EXPECT_EQ(seen, 1) << e->name;
    }
    // The same list on every call.
    EXPECT_EQ(bind::RegisteredTypes().Data(), bind::RegisteredTypes().Data());
}

// Records are constant data: usable in constant expressions, so they need no
// start-up code and no order among them.
static_assert(bind::TypeOf<test::Boost>().replicatedSubObjectCount == 2);
// Index 4 is wheels. The comparison compiles only if both addresses are constants.
static_assert(bind::kMembersOf<test::Boost>[4].format.extra.subObject == &bind::TypeOf<test::Wheel>());

constexpr u32 kArray1 = 1u << DataFormat::kArraySizeShift;

// One expected member. type is null where the member refers to no record, as for plain numbers.
struct MemberRow {
    const char* name;
    s32 primitive;
    u32 elementSize, arraySize, flags, numBits;
    const bind::TypeBinding* type;
};

// An ASSERT here leaves only this function, and the calling test goes on. The size check comes
// first because the loop indexes the members by row.
void ExpectMembers(const bind::TypeBinding& t, std::initializer_list<MemberRow> rows) {
    ASSERT_EQ(t.members.Size(), rows.size()) << t.name;
    u32 i = 0;
    for (const MemberRow& r : rows) {
        const DataBinding& d = t.members[i++];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.primitive, r.primitive);
        EXPECT_EQ(d.elementSize, r.elementSize);
        EXPECT_EQ(d.format.ArraySize(), r.arraySize);
        // For history this is 2 x 8 = 16 bytes, for aim 4 x 3 = 12.
        EXPECT_EQ(d.size, r.elementSize * r.arraySize);
        EXPECT_EQ(d.format.Flags(), r.flags);
        EXPECT_EQ(d.format.NumBits(), r.numBits);
        EXPECT_EQ(d.type, r.type);
    }
}

TEST(BindSchemeTest, MembersTakeKindsSizesAndFormatsFromTheirTypes) {
    const bind::TypeBinding& wheel = bind::TypeOf<test::Wheel>();
    const bind::TypeBinding& boost = bind::TypeOf<test::Boost>();
    // aim is a Structure, yet it is described as 3 elements of 4 bytes, one per coordinate, with a
    // float range for them. wheels has the element size of a whole Wheel and points to the record
    // of Wheel instead.
    ExpectMembers(boost, {
                             {"vehicle", DataBinding::Structure, 4, 1, 0x40300, 16, nullptr},
                             {"energy", DataBinding::Float, 4, 1, 0x20500, 9, nullptr},
                             {"count", DataBinding::U8, 1, 1, 0x50300, 4, nullptr},
                             {"history", DataBinding::S16, 2, 8, 0x8300, 16, nullptr},
                             {"wheels", DataBinding::Structure, sizeof(test::Wheel), 4, 0x900, 0, &wheel},
                             {"spare", DataBinding::Pointer, 8, 1, 0x1900, 0, &wheel},
                             {"aim", DataBinding::Structure, 4, 3, 0x20500, 10, nullptr},
                             {"resets", DataBinding::U32, 4, 1, 0, 0, nullptr},
                         });
    EXPECT_EQ(boost.members[4].format.extra.subObject, &wheel);
    EXPECT_EQ(boost.members[6].format.extra.frange.min, -1.0f);
    // Counts: numbers and their elements, sub-objects apart; "resets" is not replicated.
    EXPECT_EQ(boost.replicatedFieldCount, 5u);
    // vehicle, energy and count give 1 each, history 8 and aim 3, together 14.
    EXPECT_EQ(boost.replicatedElementCount, 1u + 1 + 1 + 8 + 3);
    EXPECT_EQ(boost.replicatedSubObjectCount, 2u);
    // Exposure to Lua shows here only as a flag; the function entries checked next stay null.
    EXPECT_EQ(boost.luaFlags, 2u);
    EXPECT_EQ(boost.luaRegister, nullptr);
    EXPECT_EQ(boost.luaBoxGc, nullptr);
    EXPECT_EQ(boost.luaSetMembers, nullptr);
    for (const DataBinding& d : boost.members) EXPECT_EQ(d.luaFetch, nullptr);

    const bind::TypeBinding& holder = bind::TypeOf<test::Holder>();
    ExpectMembers(holder, {
                              {"wheel", DataBinding::Pointer, 8, 1, 0x1900, 0, &wheel},
                              {"custom", DataBinding::U32, 4, 1, 0x4100, 0, nullptr},
                              {"boost", DataBinding::Pointer, 8, 1, 0, 0, &boost},
                          });
    EXPECT_EQ(holder.members[1].format.extra.customCallbacks, &test::kCountedCallbacks);
    EXPECT_EQ(holder.serializeCustom, &test::WriteHolder);
    EXPECT_EQ(boost.serializeCustom, nullptr);
    // Only custom counts as a field: wheel is a sub-object and boost has no format.
    EXPECT_EQ(holder.replicatedFieldCount, 1u);
    EXPECT_EQ(holder.replicatedSubObjectCount, 1u);

    const bind::TypeBinding& named = bind::TypeOf<test::Named>();
    // The 8 bits of m_name are the width of one character, not of the whole string.
    ExpectMembers(named, {
                             {"m_name", DataBinding::Structure, sizeof(rde::basic_string<char>), 1, 0x2100, 8, nullptr},
                             {"m_count", DataBinding::U32, 4, 1, 0x300, 32, nullptr},
                             {"m_pass", DataBinding::Structure, 4, 1, 0x40300, 3, &bind::TypeOf<test::Pass>()},
                         });
    EXPECT_STREQ(named.members[2].GetTypeName(), "Pass");
    EXPECT_EQ(named.members[0].format.word & DataFormat::kArraySizeMask, kArray1);

    // A record may point at itself.
    const bind::TypeBinding& node = bind::TypeOf<test::Node>();
    ExpectMembers(node, {
                            {"next", DataBinding::Pointer, 8, 1, 0x1900, 0, &node},
                            {"value", DataBinding::U32, 4, 1, 0x300, 32, nullptr},
                        });

    using Duo = test::Duo<u8, u16>;
    const bind::TypeBinding& duo = bind::TypeOf<Duo>();
    // The record has the short name, while TypeName returns the full text of the declaration,
    // trailing space included.
    EXPECT_STREQ(duo.name, "Duo");
    EXPECT_STREQ(TypeName<Duo>::Get(), "struct tavik::test::Duo<unsigned char,unsigned short> ");
    ExpectMembers(duo, {
                           {"a", DataBinding::U8, 1, 1, 0x300, 8, nullptr},
                           {"b", DataBinding::U16, 2, 1, 0x300, 16, nullptr},
                       });
}

TEST(BindSchemeTest, MethodsFunctionsAndHooksAreCallableFromTheRecord) {
    const bind::TypeBinding& t = bind::TypeOf<test::Boost>();
    ASSERT_EQ(t.methods.Size(), 2u);
    EXPECT_STREQ(t.methods[0].name, "Reset");
    EXPECT_STREQ(t.methods[1].name, "Add");
    EXPECT_EQ(t.methods[1].method.index, 1);
    EXPECT_EQ(t.methods[0].luaCall, nullptr);
    EXPECT_EQ(t.methods[0].luaPush, nullptr);

    test::Boost boost;
    // Reset takes no arguments and returns nothing, so the object and the slot are enough.
    t.invokeMethod(&boost, t.methods[0].method);
    EXPECT_EQ(boost.resets, 1u);
    // The block must have the layout of Add's own parameters, because the wrapper gets it as an
    // untyped pointer and takes why and n from it. The return value comes back through the third
    // argument.
    auto block = bind::PackMethodArgs<&test::Boost::Add>("record", 4u);
    u32 result = 0;
    t.methods[1].callWrapper(&boost, &block, &result);
    EXPECT_EQ(result, 4u);
    EXPECT_STREQ(boost.lastWhy, "record");

    ASSERT_EQ(t.functions.Size(), 1u);
    EXPECT_STREQ(t.functions[0].name, "Twice");
    auto args = bind::PackArgs<bind::ArgLayout<s32>>(-21);
    s32 twice = 0;
    // A static function has no object, hence the null first argument.
    t.functions[0].function(nullptr, &args, &twice);
    EXPECT_EQ(twice, -42);

    // Replication hooks are method slots.
    const bind::TypeBinding& named = bind::TypeOf<test::Named>();
    test::Named n;
    ASSERT_TRUE(named.beforeSerialize.IsSet());
    ASSERT_TRUE(named.afterDeserialize.IsSet());
    // Running one hook once and the other twice gives different counts, so swapped slots would
    // show.
    named.invokeMethod(&n, named.beforeSerialize);
    named.invokeMethod(&n, named.afterDeserialize);
    named.invokeMethod(&n, named.afterDeserialize);
    EXPECT_EQ(n.before, 1u);
    EXPECT_EQ(n.after, 2u);
    // An unset slot calls nothing.
    t.invokeMethod(&boost, t.beforeSerialize);
}

TEST(BindSchemeTest, ConstructorsListBoundOnesThenDefaultAndCopy) {
    const bind::TypeBinding& named = bind::TypeOf<test::Named>();
    EXPECT_STREQ(named.name, "NamedThing");
    // 10 is 8 + 2: the 2 that Boost has as well, and 8 more.
    EXPECT_EQ(named.luaFlags, 10u);
    EXPECT_NE(named.destroy, nullptr);
    ASSERT_EQ(named.constructors.Size(), 3u);
    EXPECT_STREQ(named.constructors[0].name, "const char*, u32");
    EXPECT_STREQ(named.constructors[1].name, "[default]");
    EXPECT_STREQ(named.constructors[2].name, "[copy]");

    // construct builds the object in memory that the caller provides, which must have the
    // alignment of the type. A byte array runs no destructor for what was built in it, so each
    // object needs its own destroy call.
    alignas(test::Named) u8 memory[sizeof(test::Named)];
    auto args = bind::PackArgs<bind::ArgLayout<const char*, u32>>("built", 3u);
    named.constructors[0].construct(memory, &args);
    auto* built = reinterpret_cast<test::Named*>(memory);
    EXPECT_STREQ(built->Name().c_str(), "built");
    EXPECT_EQ(built->Count(), 3u);
    alignas(test::Named) u8 copyMemory[sizeof(test::Named)];
    named.constructors[2].construct(copyMemory, built);
    auto* copy = reinterpret_cast<test::Named*>(copyMemory);
    EXPECT_STREQ(copy->Name().c_str(), "built");
    named.destroy(copy);
    named.destroy(built);

    // Signatures longer than 64 characters are cut.
    const bind::TypeBinding& wide = bind::TypeOf<test::Wide>();
    // 12 full entries of 5 characters make 60, and the 13th name with its comma fills up to 64, so
    // the cut falls just before a space.
    EXPECT_EQ(strlen(wide.constructors[0].name), 64u);
    EXPECT_STREQ(wide.constructors[0].name, "u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32,");
    EXPECT_EQ(wide.destroy, nullptr);

    // A type built only by its owner keeps both entries, and they refuse.
    const bind::TypeBinding& group = bind::TypeOf<test::Group>();
    ASSERT_EQ(group.constructors.Size(), 2u);
    u8 scratch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Has to exist before the two calls; each refused call raises one assertion and leaves the
    // memory alone.
    test::ExpectAssertions expect;
    group.constructors[0].construct(scratch, nullptr);
    group.constructors[1].construct(scratch, scratch);
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("false"));
    EXPECT_EQ(scratch[0], 1);
}

TEST(BindSchemeTest, EnumerationsKeepTheirValuesInDeclarationOrder) {
    const bind::TypeBinding& t = bind::TypeOf<test::Pass>();
    EXPECT_STREQ(t.name, "Pass");
    EXPECT_EQ(t.size, 4u);
    EXPECT_EQ(t.alignment, 4u);
    // An enumeration gets no default or copy entry, unlike the structs.
    EXPECT_EQ(t.constructors.Size(), 0u);
    // Empty tables still have an address.
    EXPECT_NE(t.members.Data(), nullptr);
    EXPECT_NE(t.methods.Data(), nullptr);
    // The rows are in the order of the tqREFLECT list, where Fast comes before Standard. extra is
    // 0 unless the enumerator gives one.
    struct {
        const char* name;
        s32 value, extra;
    } rows[] = {{"Disabled", -1, 0}, {"Fast", 3, 0}, {"Standard", 0, 7}};
    ASSERT_EQ(t.enumMembers.Size(), std::size(rows));
    for (u32 i = 0; i < std::size(rows); ++i) {
        EXPECT_STREQ(t.enumMembers[i].name, rows[i].name);
        EXPECT_EQ(t.enumMembers[i].value, rows[i].value);
        EXPECT_EQ(t.enumMembers[i].extra, rows[i].extra);
    }
    EXPECT_STREQ(TypeName<test::Pass>::Get(), "enum tavik::test::Pass");
}

// Each phrase a record table uses for a member's replication reads as one
// constructor; the word and the range it stands for.
TEST(BindSchemeTest, FormatPhrasesGiveTheirWordsAndRanges) {
    // A phrase gives flags, a bit count and a range, but no array size; the record adds that from
    // the member's type. The words here therefore lack the size part that kOne supplies in the
    // TestComponent table.
    constexpr u32 kRep = DataFormat::kReplicate, kInt = DataFormat::kIsDefaultFormat;
    constexpr u32 kFloat = DataFormat::kIsFloatRange, kQ = DataFormat::kIsQuantized, kOff = DataFormat::kIsOffset;
    const struct {
        const char* phrase;
        bind::FormatDesc format;
        u32 word;
        s32 min, max;
    } cases[] = {
        {"1 bit", bind::DataFormatBit(), kRep | kInt | 1, 0, 1},
        {"32 bits raw", bind::DataFormatRaw(32), kRep | kInt | 32, 0, -1},
        {"32 bits raw; declared range [0, 999]", bind::DataFormatIntRange(0, 999, 32), kRep | kInt | kOff | 32, 0, 999},
        {"element count; declared range [0, 64]", bind::DataFormatVarArrayHeader(32, 0, 64),
         kRep | kInt | kOff | DataFormat::kIsVarArrayHeader | 32, 0, 64},
        {"integer quantised to 4 bits over [-3, 12]", bind::DataFormatIntQuantized(-3, 12, 4), kRep | kInt | kQ | 4, -3,
         12},
        {"integer as offset from 5 in 3 bits", bind::DataFormatIntOffset(5, 12, 3), kRep | kInt | kQ | kOff | 3, 5, 12},
        {"not replicated; editing range [1, 8]", bind::DataFormatEditIntRange(1, 8), kInt, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phrase);
        EXPECT_EQ(c.format.word, c.word);
        EXPECT_EQ(c.format.extra.irange.min, c.min);
        EXPECT_EQ(c.format.extra.irange.max, c.max);
    }
    // An editing range lacks the replicate flag, and its word has no bit count either.
    const bind::FormatDesc edit = bind::DataFormatEditFloatRange(10.0f, 180.0f);
    EXPECT_EQ(edit.word, kFloat);
    EXPECT_EQ(edit.extra.frange.min, 10.0f);
    EXPECT_EQ(edit.extra.frange.max, 180.0f);

    // The two integer codings differ on the wire: scaled onto the bits, or moved by min.
    DataBinding d{};
    d.name = "n";
    d.elementSize = 4;
    d.primitive = DataBinding::S32;
    d.format.word = bind::DataFormatIntQuantized(-3, 12, 4).word;
    d.format.extra = bind::DataFormatIntQuantized(-3, 12, 4).extra;
    EXPECT_EQ(d.Quantize(u32(-3)), 0u);
    // The range -3 to 12 spans 15, which is also the top code of 4 bits, so the scale is 1 and 12
    // maps to 12 + 3 = 15.
    EXPECT_EQ(d.Quantize(12), 15u);
    d.format.word = bind::DataFormatIntOffset(5, 12, 3).word;
    d.format.extra = bind::DataFormatIntOffset(5, 12, 3).extra;
    // 9 - 5 = 4 on the way out and 4 + 5 = 9 on the way back; 5 to 12 are 8 values and just fill
    // the 3 bits.
    EXPECT_EQ(d.Quantize(9), 4u);
    bool clamped = false;
    EXPECT_EQ(d.Unquantize(4, clamped), 9u);
    EXPECT_FALSE(clamped);
}

TEST(DataBindingTest, UnsignedElementsOfEverySize) {
    // Element 1 of a two-element member at offset 3: its bytes start at 3 + size.
    for (u32 size = 0; size <= 8; ++size) {
        SCOPED_TRACE(size);
        DataBinding d{};
        d.offset = 3;
        d.elementSize = size;
        u8 object[32] = {};
        u64 value = 0;
        // Byte b holds 0x11 x (b + 1), so size 3 gives 0x332211, and a swapped or lost byte shows.
        for (u32 b = 0; b < size; ++b) value |= u64(0x11 * (b + 1)) << (8 * b);
        d.WriteUnsigned(object, 1, value);
        EXPECT_EQ(d.ReadUnsigned(object, 1), value);
        for (u32 b = 0; b < 32; ++b) {
            // For size 3 these are bytes 6 to 8; element 0 at 3 to 5 and the rest must stay 0. For
            // size 0 no byte is inside.
            const bool inside = b >= 3 + size && b < 3 + 2 * size;
            EXPECT_EQ(object[b], inside ? u8(0x11 * (b - 3 - size + 1)) : 0) << b;
        }
        // Only the element's own bytes are read.
        memset(object, 0xFF, sizeof(object));
        // With ones all around, a read that took in a neighbouring byte would return too large a
        // value.
        d.WriteUnsigned(object, 1, value);
        EXPECT_EQ(d.ReadUnsigned(object, 1), value);
    }
    // The 3-byte case, little-endian.
    DataBinding three{};
    three.elementSize = 3;
    const u8 bytes[3] = {0x01, 0x02, 0x03};
    // The first byte is the lowest: 0x01 + (0x02 << 8) + (0x03 << 16).
    EXPECT_EQ(three.ReadUnsigned(bytes, 0), 0x030201u);
    u8 back[3] = {};
    three.WriteUnsigned(back, 0, 0x030201);
    EXPECT_EQ(memcmp(back, bytes, 3), 0);
}

// Nine bytes do not fit the u64 that carries a value. Read and write each raise one assertion; the
// read returns 0 and the write touches nothing.
TEST(DataBindingTest, ElementsWiderThanEightBytesAreRefused) {
    DataBinding d{};
    d.elementSize = 9;
    u8 object[9];
    memset(object, 0x5A, sizeof(object));
    test::ExpectAssertions expect;
    EXPECT_EQ(d.ReadUnsigned(object, 0), 0u);
    d.WriteUnsigned(object, 0, ~0ull);
    EXPECT_EQ(expect.Count(), 2);
    for (u8 b : object) EXPECT_EQ(b, 0x5A);
}

TEST(DataBindingTest, TypeNameIsTheRecordNameOrTheKindText) {
    DataBinding d{};
    d.primitive = DataBinding::Float;
    EXPECT_STREQ(d.GetTypeName(), "float");
    d.primitive = DataBinding::U64;
    EXPECT_STREQ(d.GetTypeName(), "u64");
    d.primitive = DataBinding::Structure;
    EXPECT_STREQ(d.GetTypeName(), "Structure");
    // 14 is no named kind and -1 lies below the range, so a lookup by kind has to check both ends.
    d.primitive = 14;
    EXPECT_STREQ(d.GetTypeName(), "Unknown");
    d.primitive = -1;
    EXPECT_STREQ(d.GetTypeName(), "Unknown");
    // The kind is still -1 here: the name of a record takes precedence over the kind text.
    d.type = &bind::TypeOf<TestComponent>();
    EXPECT_STREQ(d.GetTypeName(), "TestComponent");
}

}  // namespace
}  // namespace tavik
