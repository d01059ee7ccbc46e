/*
 * Tests the diffs between two framed images of the same type. MakeDiff turns images A and B into a
 * diff; applying it to an object read from A must give an object that serializes to B's image. One
 * table runs this round trip over many edits of Outer, while the smaller Small type allows the
 * exact bit layout to be spelled out and damaged diffs to be written by hand. In the layout a 0
 * bit stands for "unchanged", first for the whole object and then for each member, and changed
 * numbers travel as the XOR of their old and new stored bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "support/replication_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {
namespace {

// The base state that the edits start from. Both variable arrays are partly filled, so an edit can
// grow or shrink them, and extra is left for the caller to set.
Outer MakeOuter() {
    Outer o;
    o.count = 3;
    o.values[0] = -1.0f;
    o.values[1] = 0.5f;
    o.values[2] = 1.0f;
    o.raw[0] = 1;
    o.raw[1] = 17;
    o.raw[2] = 31;
    o.innerCount = 2;
    o.inner[0] = {1, 0.5f, 1, {}};
    o.inner[1] = {-1, 1.0f, 0, {}};
    o.name.assign("abc", 3);
    o.custom = 0xBEEF;
    return o;
}

// The length comes from strlen, so the text ends at its first zero byte.
void Assign(rde::string& s, const char* text) { s.assign(text, static_cast<u32>(strlen(text))); }
void SetName(Outer& o, const char* text) { Assign(o.name, text); }

struct Diff {
    // 64 words give room for 4096 bits and start as zeros; bits tells how much of them the diff
    // takes up.
    std::vector<u64> words = std::vector<u64>(64);
    u64 bits = 0;
    bool changed = false;
};

// Expects the writer to finish without an error and to read both images to their last bit, so
// every diff made here checks that as well.
Diff MakeDiff(const Image& a, const Image& b, const TypeBinding& type) {
    LocalScope<65536> scope("diff");
    Diff d;
    BitStream<1> out(d.words.data(), static_cast<u32>(d.words.size()));
    BitStream<0> ra(a.words.data(), static_cast<u32>(a.words.size()));
    BitStream<0> rb(b.words.data(), static_cast<u32>(b.words.size()));
    d.changed = WriteSerializedObjectDiffFramed(scope, out, ra, rb, type);
    EXPECT_FALSE(out.error || ra.error || rb.error);
    EXPECT_EQ(ra.BitPosition(), a.bits);
    EXPECT_EQ(rb.BitPosition(), b.bits);
    d.bits = out.BitPosition();
    return d;
}

// Applying diff(A, B) to an object read from A gives an object whose image is
// B's, bit for bit; the diff says "changed" exactly when the images differ.
TEST(Diff, ApplyingTheDiffOfAToBGivesB) {
    using Edit = void (*)(Outer&);
    const struct {
        const char* name;
        // a edits the old state and b the new one; both start from MakeOuter.
        Edit a, b;
        // Whether the extra pointer has a target, on both sides alike. Edits that go through
        // o.extra need true here.
        bool extra;
    } cases[] = {
        {"same", [](Outer&) {}, [](Outer&) {}, true},
        {"same without extra", [](Outer&) {}, [](Outer&) {}, false},
        {"sub-quantum float", [](Outer&) {}, [](Outer& o) { o.values[1] = 0.5001f; }, true},
        {"float", [](Outer&) {}, [](Outer& o) { o.values[1] = -0.25f; }, true},
        // The absent pointer target is one 0 bit inside a changed object.
        {"float without extra", [](Outer&) {}, [](Outer& o) { o.values[1] = -0.25f; }, false},
        // New elements of a range that does not start at 0, stored as bits 0.
        {"values grow", [](Outer& o) { o.count = 1; },
         [](Outer& o) {
             // The old state has one element, so elements 1 to 3 are new. -1.0 is the bottom of
             // the range and stored as 0, which must still overwrite the receiver's stale 0.3.
             o.count = 4;
             o.values[1] = o.values[2] = -1.0f;
             o.values[3] = 0.75f;
         },
         true},
        {"values grow to min", [](Outer& o) { o.count = 0; }, [](Outer& o) { o.count = 2, o.values[1] = -1.0f; }, true},
        {"values shrink", [](Outer&) {}, [](Outer& o) { o.count = 1; }, true},
        {"values shrink and change", [](Outer&) {}, [](Outer& o) { o.count = 1, o.values[0] = 0.0f; }, true},
        {"raw", [](Outer&) {}, [](Outer& o) { o.raw[2] = 3; }, true},
        {"inner grow", [](Outer& o) { o.innerCount = 1; }, [](Outer& o) { o.innerCount = 3; }, true},
        {"inner grow to default", [](Outer& o) { o.innerCount = 1; },
         [](Outer& o) {
             // The new elements hold default values, which must replace the stale ones that the
             // receiver has in these slots.
             o.innerCount = 3;
             o.inner[1] = o.inner[2] = {};
         },
         true},
        {"inner shrink", [](Outer&) {}, [](Outer& o) { o.innerCount = 0; }, true},
        {"inner element", [](Outer&) {}, [](Outer& o) { o.inner[1].flag = 1; }, true},
        {"extra", [](Outer&) {}, [](Outer& o) { o.extra->gain = 1; }, true},
        {"abc to abd", [](Outer&) {}, [](Outer& o) { SetName(o, "abd"); }, true},
        {"abc to ab", [](Outer&) {}, [](Outer& o) { SetName(o, "ab"); }, true},
        {"abc to a", [](Outer&) {}, [](Outer& o) { SetName(o, "a"); }, true},
        {"ab to abc", [](Outer& o) { SetName(o, "ab"); }, [](Outer&) {}, true},
        {"abc to empty", [](Outer&) {}, [](Outer& o) { SetName(o, ""); }, true},
        {"empty to x", [](Outer& o) { SetName(o, ""); }, [](Outer& o) { SetName(o, "x"); }, true},
        {"abc to xbc", [](Outer&) {}, [](Outer& o) { SetName(o, "xbc"); }, true},
        {"custom", [](Outer&) {}, [](Outer& o) { o.custom = 0x1234; }, true},
        {"everything",
         [](Outer& o) {
             // values grows from 1 to 4 while inner shrinks from 3 to 1, so a single diff carries
             // both directions together with the string, the pointer target and the custom member.
             o.count = 1;
             o.innerCount = 3;
         },
         [](Outer& o) {
             o.count = 4;
             o.raw[0] = 0;
             o.innerCount = 1;
             o.inner[0].level = 0;
             o.extra->flag = 0;
             SetName(o, "hello");
             o.custom = 0;
         },
         true},
    };
    const Records& r = GetRecords();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three separate targets: an edit through b.extra must not reach a, and the receiver gets
        // an object of its own.
        Inner extraA{0, 0.25f, 1, {}}, extraB = extraA, extraT{};
        Outer a = MakeOuter(), b = MakeOuter();
        a.extra = c.extra ? &extraA : nullptr;
        b.extra = c.extra ? &extraB : nullptr;
        // Runs after extra is set, because some edits write through it.
        c.a(a);
        c.b(b);
        const Image imageA = SerializeFramed(&a, r.outer), imageB = SerializeFramed(&b, r.outer);
        ASSERT_FALSE(imageA.error || imageB.error);
        const Diff diff = MakeDiff(imageA, imageB, r.outer);
        EXPECT_EQ(diff.changed, !(imageA == imageB));
        if (!diff.changed) {
            // 64 bits for each marker and a single 0 bit between them.
            EXPECT_EQ(diff.bits, 129u);
        }

        // The receiver holds A as read from its image; slots past the counts hold stale values.
        Outer t;
        // Without stale values here, a reader that left a new element untouched could pass by
        // luck.
        for (float& v : t.values) v = 0.3f;
        for (Inner& e : t.inner) e = {1, 0.75f, 1, {}};
        // An image with a target needs an object on the receiving side too, or reading it sets the
        // error.
        t.extra = c.extra ? &extraT : nullptr;
        BitStream<0> inA(imageA.words.data(), static_cast<u32>(imageA.words.size()));
        DeserializeObjectFramed(inA, &t, r.outer);
        ASSERT_FALSE(inA.error);

        LocalScope<65536> scope("apply");
        BitStream<0> in(diff.words.data(), static_cast<u32>(diff.words.size()));
        ApplySerializedObjectDiffFramed(scope, in, &t, r.outer);
        EXPECT_FALSE(in.error);
        // The stream spans all 64 words, so the position is what shows that the reader stopped
        // where the writer did.
        EXPECT_EQ(in.BitPosition(), diff.bits);
        const Image result = SerializeFramed(&t, r.outer);
        EXPECT_TRUE(result == imageB);
    }
}

// A string member alone, and a count with a variable array of bytes.
struct Small {
    rde::string name;
    // Number of valid entries in bytes. It travels in 3 bits and so can say up to 7, more than the
    // 4 entries there are; the damaged diffs below make use of this.
    u8 count = 0;
    u8 bytes[4] = {};
    float level = 0;
    // Has no entry in the member list, so it is not carried.
    u8 pad[3] = {};
    // Counts the runs of the hook set up in SmallRecords.
    static int s_afterDeserialize;
};
int Small::s_afterDeserialize = 0;

struct SmallRecords {
    std::vector<DataBinding> members;
    TypeBinding type;
    SmallRecords() {
        // The order is the order in the stream, and count has to stand directly before bytes
        // because it is the header that gives the array its length.
        members = {
            Member("name", offsetof(Small, name), sizeof(rde::string), DataBinding::Structure,
                   Format(8, DataFormat::kReplicate | DataFormat::kIsString)),
            Member("count", offsetof(Small, count), 1, DataBinding::U8, Format(3, kHeader)),
            Member("bytes", offsetof(Small, bytes), 1, DataBinding::U8, Format(8, kRaw | DataFormat::kIsVarArray, 4)),
            Member("level", offsetof(Small, level), 4, DataBinding::Float, Format(9, kQuantFloat), FloatRange(0, 4)),
        };
        type = MakeType("Small", sizeof(Small), alignof(Small), members);
        type.afterDeserialize = {+[](void*, const void*, void*) { ++Small::s_afterDeserialize; }, 0, 0};
    }
};
const SmallRecords& GetSmall() {
    // Built on the first call and then shared by the tests that use Small.
    static const SmallRecords s_small;
    return s_small;
}

// Takes at most 4 byte values, the size of the array they are copied into; their number becomes
// the count.
Small MakeSmall(const char* name, std::initializer_list<u8> bytes, float level = 1.0f) {
    Small s;
    Assign(s.name, name);
    s.count = static_cast<u8>(bytes.size());
    u32 i = 0;
    for (u8 v : bytes) s.bytes[i++] = v;
    s.level = level;
    return s;
}

// Reads fields of the given widths after the first marker of a framed diff.
std::vector<u64> Fields(const Diff& d, std::initializer_list<u32> widths) {
    BitStream<0> in(d.words.data(), static_cast<u32>(d.words.size()));
    EXPECT_EQ(in.ReadBits(64), kObjectBeginMarker);
    std::vector<u64> out;
    // Fields are read one after another, so the widths must follow the layout from the first bit
    // after the marker, without gaps.
    for (u32 w : widths) out.push_back(in.ReadBits(w));
    return out;
}

TEST(Diff, ExactLayouts) {
    const TypeBinding& type = GetSmall().type;
    auto diff = [&](const Small& a, const Small& b) {
        Diff d = MakeDiff(SerializeFramed(&a, type), SerializeFramed(&b, type), type);
        d.bits -= 128;  // the markers
        return d;
    };
    // Object bit, then per member: string, header, array, float.
    const Diff abd = diff(MakeSmall("abc", {1}), MakeSmall("abd", {1}));
    EXPECT_TRUE(abd.changed);
    // Object bit, string bit, new length, start of the change, the one character from there on,
    // then three 0 bits for count, bytes and level: 29 bits.
    EXPECT_EQ(abd.bits, 1u + 1 + 8 + 8 + 8 + 1 + 1 + 1);
    EXPECT_EQ(Fields(abd, {1, 1, 8, 8, 8, 1, 1, 1}), (std::vector<u64>{1, 1, 3, 2, 'd', 0, 0, 0}));

    const Diff empty = diff(MakeSmall("abc", {1}), MakeSmall("", {1}));
    // A new length of 0 ends the string's part: neither a start nor characters follow it.
    EXPECT_EQ(empty.bits, 1u + 1 + 8 + 3);
    EXPECT_EQ(Fields(empty, {1, 1, 8}), (std::vector<u64>{1, 1, 0}));

    // "ab" from "abc": the shared part stops one short, so one character goes.
    const Diff prefix = diff(MakeSmall("abc", {1}), MakeSmall("ab", {1}));
    // The new length is 2 and the shared text is also 2 long, but a start must be below the
    // length. It is therefore 1, and 'b' is sent again.
    EXPECT_EQ(Fields(prefix, {1, 1, 8, 8, 8}), (std::vector<u64>{1, 1, 2, 1, 'b'}));

    // Shrinking 3 -> 1: the header's XOR; old elements 1 and 2 add nothing.
    const Diff shrink = diff(MakeSmall("", {5, 6, 7}), MakeSmall("", {5}));
    EXPECT_EQ(shrink.bits, 1u + 1 + 1 + 3 + 1 + 1);
    // The string bit is 0 and the header bit 1, followed by 3 ^ 1 = 2 in three bits. The array bit
    // stays 0 because the element that remains, 5, is the same.
    EXPECT_EQ(Fields(shrink, {1, 1, 1, 3, 1, 1}), (std::vector<u64>{1, 0, 1, 3 ^ 1, 0, 0}));
    const Diff shrinkChanged = diff(MakeSmall("", {5, 6, 7}), MakeSmall("", {9}));
    // One element remains and it changed, so a single XOR of 8 bits follows the array bit: 5 ^ 9 =
    // 12.
    EXPECT_EQ(Fields(shrinkChanged, {1, 1, 1, 3, 1, 8, 1}), (std::vector<u64>{1, 0, 1, 3 ^ 1, 1, 5 ^ 9, 0}));

    // Below the quantisation step nothing changed: one 0 bit.
    const Diff subQuantum = diff(MakeSmall("a", {1}, 1.0f), MakeSmall("a", {1}, 1.0001f));
    // 1.0 and 1.0001 both round to step 128 of 511 over [0, 4].
    EXPECT_FALSE(subQuantum.changed);
    EXPECT_EQ(subQuantum.bits, 1u);
    // No member bits follow the 0 bit; the end marker comes at once.
    EXPECT_EQ(Fields(subQuantum, {1, 64}), (std::vector<u64>{0, kObjectEndMarker}));
}

TEST(Diff, UnchangedObjectSkipsItsHook) {
    const TypeBinding& type = GetSmall().type;
    LocalScope<4096> scope("apply");
    Small s = MakeSmall("abc", {1, 2});
    // The stream starts at the lowest bit, so this word is an object bit of 0.
    u64 zero = 0;
    // The counter is static and other tests apply diffs to the same type, so it has to be reset
    // before use.
    Small::s_afterDeserialize = 0;
    BitStream<0> in(&zero, 1);
    ApplySerializedObjectDiff(scope, in, &s, type);
    EXPECT_EQ(Small::s_afterDeserialize, 0);
    EXPECT_TRUE(s.name == "abc");
    u64 one = 1;  // object bit 1, every member bit 0
    BitStream<0> in2(&one, 1);
    ApplySerializedObjectDiff(scope, in2, &s, type);
    // The object bit alone decides: the hook runs although no member changed.
    EXPECT_EQ(Small::s_afterDeserialize, 1);
    EXPECT_FALSE(in2.error);
}

// Damaged diffs, written by hand: each sets `error` and writes nothing outside the object.
TEST(Diff, DamagedDiffsSetError) {
    const TypeBinding& type = GetSmall().type;
    using Write = void (*)(BitStream<1>&);
    const struct {
        const char* name;
        Write write;
    } cases[] = {
        {"count past the capacity",
         [](BitStream<1>& w) {
             // Written lowest bit first, as are the values below.
             w.WriteBits(0b1'0'1, 3);  // object, string unchanged, header changed
             // The count is sent as an XOR with the receiver's 2, so 5 turns it into 7.
             w.WriteBits(2 ^ 7, 3);    // 2 -> 7, capacity 4
             w.WriteBit(true);
             // Seven elements are supplied in full, 63 bits in all, so the error comes from the
             // count and not from missing data.
             for (int i = 0; i < 7; ++i) w.WriteBits(0xFF, 8);
         }},
        {"start past the current length",
         [](BitStream<1>& w) {
             w.WriteBits(0b11, 2);
             // A length of 6 with a start of 4 announces the two characters that follow. Character
             // 3 would have no value from either side.
             w.WriteBits(6, 8);
             w.WriteBits(4, 8);  // "abc" has 3
             w.WriteBits('x', 8);
             w.WriteBits('y', 8);
         }},
        {"start not below the length",
         [](BitStream<1>& w) {
             w.WriteBits(0b11, 2);
             w.WriteBits(2, 8);
             w.WriteBits(2, 8);
         }},
        {"truncated",
         [](BitStream<1>& w) {
             w.WriteBits(0b11, 2);
             // 58 bits are written into a word of 64, so the sixth character cannot be read.
             w.WriteBits(200, 8);  // 200 characters promised, 5 follow
             w.WriteBits(0, 8);
             for (int i = 0; i < 5; ++i) w.WriteBits('x', 8);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u64 word = 0;
        BitStream<1> w(&word, 1);
        c.write(w);
        Small s = MakeSmall("abc", {1, 2});
        // Marks the two slots past the count of 2, so a write to them shows.
        s.bytes[2] = s.bytes[3] = 0xEE;
        LocalScope<4096> scope("apply");
        // Exactly the bits written, so a read past them is a truncation.
        BitStream<0> in(&word, 1);
        in.end = in.begin + 1;
        ApplySerializedObjectDiff(scope, in, &s, type);
        EXPECT_TRUE(in.error);
        EXPECT_EQ(s.bytes[2], 0xEE);
        EXPECT_EQ(s.bytes[3], 0xEE);
        // True for names that begin with "start". In those cases the string must be left as it
        // was.
        if (std::string(c.name).rfind("start", 0) == 0) {
            EXPECT_TRUE(s.name == "abc");
        }
    }
}

TEST(Diff, DiffForAMissingPointerTargetSetsError) {
    const Records& r = GetRecords();
    // The two differ in gain, so the diff has a change inside the pointer target.
    Inner ea{}, eb{1, 0, 0, {}};
    Outer a = MakeOuter(), b = MakeOuter();
    a.extra = &ea;
    b.extra = &eb;
    const Diff diff = MakeDiff(SerializeFramed(&a, r.outer), SerializeFramed(&b, r.outer), r.outer);
    ASSERT_TRUE(diff.changed);
    Outer t = MakeOuter();  // no extra object on this side
    LocalScope<65536> scope("apply");
    BitStream<0> in(diff.words.data(), static_cast<u32>(diff.words.size()));
    ApplySerializedObjectDiffFramed(scope, in, &t, r.outer);
    EXPECT_TRUE(in.error);

    // Presence that differs between the images is flagged on the diff.
    Outer c = MakeOuter();
    c.extra = nullptr;
    LocalScope<65536> scope2("diff");
    const Image ia = SerializeFramed(&a, r.outer), ic = SerializeFramed(&c, r.outer);
    std::vector<u64> words(64);
    BitStream<1> out(words.data(), 64);
    BitStream<0> ra(ia.words.data(), static_cast<u32>(ia.words.size()));
    BitStream<0> rc(ic.words.data(), static_cast<u32>(ic.words.size()));
    WriteSerializedObjectDiffFramed(scope2, out, ra, rc, r.outer);
    // The error is set on the output, while both images are still read to their ends.
    EXPECT_TRUE(out.error);
    EXPECT_EQ(ra.BitPosition(), ia.bits);
    EXPECT_EQ(rc.BitPosition(), ic.bits);
}

}  // namespace
}  // namespace tavik::test

namespace tavik::test {
namespace {

// More XOR values than the writer keeps on its stack come from the scope.
TEST(Diff, LongArraysTakeTheirXorsFromTheScope) {
    // Plain bytes in raw format, so an applied diff can be checked by comparing the objects
    // themselves.
    struct Long {
        u8 bytes[200];
    };
    static const std::vector<DataBinding> members = {
        Member("bytes", 0, 1, DataBinding::U8, Format(8, kRaw, 200)),
    };
    const TypeBinding type = MakeType("Long", sizeof(Long), 1, members);
    Long a{}, b{};
    // Only two elements differ, yet a changed array sends an XOR for each of its 200 elements:
    // 1600 bits after the object bit and the array bit.
    b.bytes[150] = 5;
    b.bytes[199] = 0xFF;
    const Image ia = SerializeFramed(&a, type), ib = SerializeFramed(&b, type);
    const Diff diff = MakeDiff(ia, ib, type);
    EXPECT_TRUE(diff.changed);
    EXPECT_EQ(diff.bits, 128u + 1 + 1 + 200 * 8);
    LocalScope<65536> scope("apply");
    BitStream<0> in(diff.words.data(), static_cast<u32>(diff.words.size()));
    ApplySerializedObjectDiffFramed(scope, in, &a, type);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(memcmp(&a, &b, sizeof(Long)), 0);
}

}  // namespace
}  // namespace tavik::test
