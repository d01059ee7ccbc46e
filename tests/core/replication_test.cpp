/*
 * Tests how objects are written to and read from bit streams by way of their type bindings. It
 * starts with single members, where Quantize turns a value into stored bits and Unquantize turns
 * them back, and goes on to whole objects that are written, read, skipped and compared. The later
 * tests feed in damaged images, streams that are too short and faulty records, and expect the
 * stream's error flag to be set. Most of them use the Outer record from the support code, with
 * MakeOuter giving the base state. Warnings and assertions are gathered by LogCapture and
 * ExpectAssertions, which have to exist before the call they observe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/replication/replication_warnings.h"
#include "support/harness.h"
#include "support/replication_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind_check.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {
// Times and speeds that travel whole: raw over the full width of the value.
struct WholeFloats {
    double time = 0.0;
    float speed = 0.0f;
};
}  // namespace tavik::test

tqREFLECT(tavik::test::WholeFloats, "struct tavik::test::WholeFloats", tqFIELD(time, bind::DataFormatRaw(64)),
          tqFIELD(speed, bind::DataFormatRaw(32)));

namespace tavik::test {
namespace {

// Gives a float in the form Quantize takes it: its 32-bit pattern, zero-extended to 64 bits.
u64 Bits(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}
// The reverse of Bits; the upper 32 bits are dropped.
float Float(u64 bits) {
    const u32 w = static_cast<u32>(bits);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

TEST(Quantize, StoredBitsAndWarnings) {
    // Nine bits over [0, 4] make 511 steps: 2.0 falls on 255.5 and is stored as 256. Values
    // outside clamp to an end, so 5.0 gives 511, and NaN gives 0.
    const DataBinding energy =
        Member("energystore", 0, 4, DataBinding::Float, Format(9, kQuantFloat), FloatRange(0, 4));
    // Raw members are cut to their width and not clamped: 0x12345 needs 17 bits and keeps the
    // lower 16, 0x2345.
    const DataBinding raw16 = Member("raw", 0, 4, DataBinding::U32, Format(16, kRaw));
    // Offset format stores the distance from the minimum, so -1, 0 and 1 become 0, 1 and 2, and 7
    // clamps to 1 and is stored as 2.
    const DataBinding gain =
        Member("gain", 0, 4, DataBinding::S32, Format(2, kQuantInt | DataFormat::kIsOffset), IntRange(-1, 1));
    // Four bits over [-10, 10] make 15 steps, with 0 at 7.5, stored as 8. 0xF6 is -10 in eight
    // bits; taken as 246 it would clamp to the other end.
    const DataBinding signed8 = Member("s8", 0, 1, DataBinding::S8, Format(4, kQuantInt), IntRange(-10, 10));
    const struct {
        const DataBinding& d;
        u64 value;
        u64 bits;
        const char* warning;  // null: no line
    } cases[] = {
        {energy, Bits(0.0f), 0, nullptr},
        {energy, Bits(4.0f), 511, nullptr},
        {energy, Bits(2.0f), 256, nullptr},
        {energy, Bits(5.0f), 511,
         "Member energystore (5.000000) out of declared replication range [0.000000, 4.000000]"},
        {energy, Bits(std::numeric_limits<float>::quiet_NaN()), 0, "out of declared replication range"},
        {energy, Bits(-1.0f), 0, "out of declared replication range"},
        {raw16, 0x12345, 0x2345, "Member raw (12345 - 17 bits) out of declared replication bit limit 16"},
        {raw16, 0xFFFF, 0xFFFF, nullptr},
        {gain, static_cast<u32>(-1), 0, nullptr},
        {gain, 1, 2, nullptr},
        {gain, 7, 2, "Member gain (7) out of declared replication range [-1, 1]"},
        // Narrow signed members come in zero-extended and still count as negative.
        {signed8, 0xF6, 0, nullptr},
        {signed8, 10, 15, nullptr},
        {signed8, 0, 8, nullptr},
    };
    // Each case is a run of its own: the value written again, as every image
    // of a state that stays out of range writes it, adds no line.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d.name << " " << c.value);
        // A warning already given is not repeated, so earlier cases have to be forgotten before
        // this one can log its line.
        g_replicationWarnings.Reset();
        LogCapture log;
        EXPECT_EQ(c.d.Quantize(c.value), c.bits);
        EXPECT_EQ(c.d.Quantize(c.value), c.bits);
        if (c.warning) {
            EXPECT_EQ(log.Count(c.warning), 1) << c.warning;
        }
        // Counts lines for any member, so a case without a warning must log none and the others
        // exactly one.
        EXPECT_EQ(log.Count("out of declared"), c.warning ? 1 : 0);
    }
}

TEST(Quantize, ReadBack) {
    const DataBinding energy =
        Member("energystore", 0, 4, DataBinding::Float, Format(9, kQuantFloat), FloatRange(0, 4));
    bool clamped = false;
    // 256 * 4 / 511 is about 2.0039; only the two ends of the range are certain to come back
    // exactly.
    EXPECT_NEAR(Float(energy.Unquantize(256, clamped)), 2.0039f, 1e-4f);
    EXPECT_EQ(Float(energy.Unquantize(511, clamped)), 4.0f);
    EXPECT_EQ(Float(energy.Unquantize(0, clamped)), 0.0f);
    EXPECT_FALSE(clamped);

    // An offset integer can carry more than its range: clamped, flagged, logged.
    const DataBinding gain =
        Member("gain", 0, 4, DataBinding::S32, Format(3, kQuantInt | DataFormat::kIsOffset), IntRange(-1, 1));
    EXPECT_EQ(static_cast<s32>(gain.Unquantize(0, clamped)), -1);
    EXPECT_FALSE(clamped);
    LogCapture log;
    // 5 is -1 + 5 = 4 before clamping. The log line names this 4, while the caller gets the
    // maximum, 1.
    EXPECT_EQ(static_cast<s32>(gain.Unquantize(5, clamped)), 1);
    EXPECT_TRUE(clamped);
    EXPECT_TRUE(log.Has("Member gain (4) out of declared replication range [-1, 1]"));

    // Raw members pass through.
    const DataBinding raw = Member("raw", 0, 8, DataBinding::U64, Format(64, kRaw));
    // All 64 bits set must come back unchanged, since a raw member has no range to clamp to.
    EXPECT_EQ(raw.Unquantize(~u64{0}, clamped), ~u64{0});
}

TEST(Quantize, EmptyRangeStoresZeroAndReadsMin) {
    // With equal ends there is no span to divide into steps, so the minimum is the one value that
    // can be stored.
    const DataBinding f = Member("f", 0, 4, DataBinding::Float, Format(5, kQuantFloat), FloatRange(3, 3));
    const DataBinding i = Member("i", 0, 4, DataBinding::S32, Format(5, kQuantInt), IntRange(7, 7));
    bool clamped = false;
    EXPECT_EQ(f.Quantize(Bits(3.0f)), 0u);
    EXPECT_EQ(Float(f.Unquantize(0, clamped)), 3.0f);
    // A nonzero code also reads as the minimum, and the flag stays false.
    EXPECT_EQ(f.Unquantize(9, clamped), Bits(3.0f));
    EXPECT_EQ(i.Quantize(7), 0u);
    EXPECT_EQ(i.Unquantize(0, clamped), 7u);
    EXPECT_FALSE(clamped);
}

// The hand-filled records hold to the rules generated ones are checked
// against, but for the variable array of quantised floats, a combination no
// generated record uses yet.
TEST(Serialize, HandFilledRecordsPassTheRecordCheck) {
    const Records& r = GetRecords();
    std::vector<std::string> faults;
    // A lambda without captures, so it can serve as a plain callback; the list it fills comes in
    // through the untyped first argument.
    auto report = [](void* out, const TypeBinding& type, const DataBinding* member, bind::RecordFault fault) {
        static_cast<std::vector<std::string>*>(out)->push_back(
            std::string(type.name) + "::" + (member ? member->name : "") + ": " + bind::RecordFaultText(fault));
    };
    bind::CheckTypeBinding(r.inner, report, &faults);
    bind::CheckTypeBinding(r.outer, report, &faults);
    // Compares the whole list, so a further fault in either record fails the test too.
    EXPECT_EQ(faults, (std::vector<std::string>{"Outer::values: unknown format combination"}));
}

// extra may be null, which stands for an absent pointer target.
Outer MakeOuter(Inner* extra) {
    Outer o;
    o.count = 3;
    o.values[0] = -1.0f;
    o.values[1] = 0.5f;
    o.values[2] = 1.0f;
    o.values[3] = 0.25f;  // past the count: not carried
    o.raw[0] = 1;
    o.raw[1] = 17;
    o.raw[2] = 31;
    o.innerCount = 2;
    o.inner[0] = {1, 0.5f, 1, {}};
    o.inner[1] = {-1, 1.0f, 0, {}};
    o.extra = extra;
    o.name.assign("abc", 3);
    o.custom = 0xBEEF;
    return o;
}

TEST(Serialize, WholeFloatingValuesTravelBitForBit) {
    const TypeBinding& type = bind::TypeOf<WholeFloats>();
    EXPECT_EQ(bind::CheckTypeBinding(type), 0u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Includes values that == would misjudge: 0.0 equals -0.0, and NaN does not equal itself. For
    // this reason the results are compared by their bytes.
    for (const double time : {0.0, -0.0, 62.0004, 1e300, std::numeric_limits<double>::denorm_min(), nan}) {
        WholeFloats a{time, static_cast<float>(time)}, b;
        std::vector<u64> words(4);
        BitStream<1> out(words.data(), 4);
        SerializeObject(out, &a, type);
        ASSERT_FALSE(out.error);
        // 64 bits for time and 32 for speed. SerializeObject adds no markers, unlike the framed
        // calls.
        EXPECT_EQ(out.BitPosition(), 96u);
        BitStream<0> in(words.data(), 4);
        DeserializeObject(in, &b, type);
        ASSERT_FALSE(in.error);
        EXPECT_EQ(memcmp(&a.time, &b.time, sizeof(double)), 0) << time;
        EXPECT_EQ(Bits(a.speed), Bits(b.speed)) << time;
    }
}

TEST(Serialize, RoundTripSkipAndValidate) {
    const Records& r = GetRecords();
    Inner extraA{0, 0.25f, 1, {}}, extraB{};
    // One pass with a pointer target and one without.
    for (Inner* extra : {&extraA, static_cast<Inner*>(nullptr)}) {
        const Outer a = MakeOuter(extra);
        const Image image = SerializeFramed(&a, r.outer);
        ASSERT_FALSE(image.error);

        Outer b;
        // The reader does not create the target: b needs an object of its own whenever the image
        // holds one.
        b.extra = extra ? &extraB : nullptr;
        BitStream<0> in(image.words.data(), static_cast<u32>(image.words.size()));
        DeserializeObjectFramed(in, &b, r.outer);
        EXPECT_FALSE(in.error);
        EXPECT_EQ(in.BitPosition(), image.bits);
        EXPECT_EQ(b.count, 3);
        // Eight bits over [-1, 1] have steps of 2/255, so rounding moves a value by at most half
        // of that, 1/255. Here 0.5 falls on 191.25 and comes back from 191 as about 0.498.
        EXPECT_NEAR(b.values[1], 0.5f, 1.0f / 255);
        EXPECT_EQ(b.values[0], -1.0f);
        // The source has 0.25 here, but its count is 3, so b keeps its initial value.
        EXPECT_EQ(b.values[3], 0.0f);
        EXPECT_EQ(b.raw[1], 17);
        EXPECT_EQ(b.innerCount, 2);
        EXPECT_EQ(b.inner[1].gain, -1);
        EXPECT_TRUE(b.name == "abc");
        EXPECT_EQ(b.custom, 0xBEEF);
        if (extra) {
            EXPECT_NEAR(extraB.level, 0.25f, 1.0f / 127);
        }
        // Writing the object just read gives the same image, so quantising a second time causes no
        // drift.
        EXPECT_EQ(SerializeFramed(&b, r.outer), image);

        BitStream<0> skip(image.words.data(), static_cast<u32>(image.words.size()));
        SkipSerializedObjectFramed(skip, r.outer);
        EXPECT_FALSE(skip.error);
        EXPECT_EQ(skip.BitPosition(), image.bits);

        LocalScope<4096> scope("validate");
        // Two cursors over one image: it must match itself, and the first cursor must end at its
        // last bit.
        BitStream<0> x(image.words.data(), static_cast<u32>(image.words.size()));
        BitStream<0> y(image.words.data(), static_cast<u32>(image.words.size()));
        EXPECT_TRUE(ValidateSerializedObjectFramed(scope, x, y, r.outer));
        EXPECT_FALSE(x.error);
        EXPECT_EQ(x.BitPosition(), image.bits);
    }
}

// A read that keeps matching values leaves each quantised member whose
// value already writes the bits read as it is; any other, one outside its
// range among them, takes the stream's value.
TEST(Serialize, AReadKeepingMatchingValuesLeavesThemAsTheyAre) {
    const Records& r = GetRecords();
    const Outer a = MakeOuter(nullptr);
    const Image image = SerializeFramed(&a, r.outer);
    Outer streamed;
    BitStream<0> plain(image.words.data(), static_cast<u32>(image.words.size()));
    DeserializeObjectFramed(plain, &streamed, r.outer);
    // The case table relies on this: if 0.5 came back exactly, the value read could not be told
    // from the original.
    ASSERT_NE(streamed.values[1], 0.5f);

    // 0.501 falls on 191.4 and 0.5 on 191.25, so both are stored as 191. The 0.6 used below falls
    // on 204.
    const float sameStep = 0.501f;  // 8 bits over [-1, 1]: the step of 0.5
    struct Case {
        const char* name;
        bool keep;
        float before, after;
    };
    const Case cases[] = {
        {"a plain read", false, sameStep, streamed.values[1]},
        {"kept: it writes the bits read", true, sameStep, sameStep},
        {"another step", true, 0.6f, streamed.values[1]},
        {"outside its range", true, 7.0f, streamed.values[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outer b;
        b.values[1] = c.before;
        BitStream<0> in(image.words.data(), static_cast<u32>(image.words.size()));
        if (c.keep) {
            // Works by existing: reads keep matching values as long as this object lives, so it
            // needs a name and must share the block with the read.
            KeepMatchingValues keep;
            DeserializeObjectFramed(in, &b, r.outer);
        } else {
            DeserializeObjectFramed(in, &b, r.outer);
        }
        EXPECT_FALSE(in.error);
        EXPECT_EQ(b.values[1], c.after);
        EXPECT_EQ(b.values[0], -1.0f);
        // Once its block has ended, the mode must be off again for later reads.
        EXPECT_FALSE(KeepMatchingValues::Active());
    }
}

TEST(Serialize, ValidateFlagsEveryKindOfDifference) {
    const Records& r = GetRecords();
    // Equal contents at different addresses: a comparison of the pointers would find a difference
    // in every case below.
    Inner e1{}, e2{};
    const Outer base = MakeOuter(&e1);
    const Image baseImage = SerializeFramed(&base, r.outer);
    // Each entry changes one thing. Lowering a count also makes that image shorter, so the two
    // streams get out of step with each other.
    void (*const changes[])(Outer&) = {
        [](Outer& o) { o.values[1] = 0.0f; },
        [](Outer& o) { o.count = 2; },
        [](Outer& o) { o.raw[2] = 0; },
        [](Outer& o) { o.innerCount = 1; },
        [](Outer& o) { o.inner[0].flag = 0; },
        [](Outer& o) { o.extra = nullptr; },
        [](Outer& o) { o.name.assign("abd", 3); },
        [](Outer& o) { o.custom = 1; },
    };
    for (auto change : changes) {
        Outer other = MakeOuter(&e2);
        change(other);
        const Image image = SerializeFramed(&other, r.outer);
        LocalScope<4096> scope("validate");
        BitStream<0> x(baseImage.words.data(), static_cast<u32>(baseImage.words.size()));
        BitStream<0> y(image.words.data(), static_cast<u32>(image.words.size()));
        ValidateSerializedObjectFramed(scope, x, y, r.outer);
        // The difference is reported through the error flag of the first stream.
        EXPECT_TRUE(x.error);
        // Both images were read to their ends.
        EXPECT_EQ(x.BitPosition(), baseImage.bits);
        EXPECT_EQ(y.BitPosition(), image.bits);
    }
}

TEST(Serialize, DamagedImagesSetError) {
    const Records& r = GetRecords();
    const Outer a = MakeOuter(nullptr);
    const Image image = SerializeFramed(&a, r.outer);

    // The count follows the 64-bit marker: 7 is past the capacity of 4.
    std::vector<u64> oversized = image.words;
    // Word 1 starts with the 3-bit count, so clearing and setting its low three bits replaces the
    // count alone.
    oversized[1] = (oversized[1] & ~u64{7}) | 7;
    Outer b;
    // A value that no read could produce here, so any write to the last slot would show.
    b.values[3] = 42.0f;
    BitStream<0> in(oversized.data(), static_cast<u32>(oversized.size()));
    DeserializeObjectFramed(in, &b, r.outer);
    EXPECT_TRUE(in.error);
    EXPECT_EQ(b.values[3], 42.0f);  // no element was written
    // Skipping uses the count to find the next member, so it must refuse the same damage.
    BitStream<0> skip(oversized.data(), static_cast<u32>(oversized.size()));
    SkipSerializedObjectFramed(skip, r.outer);
    EXPECT_TRUE(skip.error);

    // A wrong first marker is flagged; the members are still read.
    std::vector<u64> marker = image.words;
    marker[0] ^= 1;
    Outer c;
    BitStream<0> in2(marker.data(), static_cast<u32>(marker.size()));
    DeserializeObjectFramed(in2, &c, r.outer);
    EXPECT_TRUE(in2.error);
    EXPECT_TRUE(c.name == "abc");

    // Every truncation is flagged, whatever the cut.
    for (size_t words = 0; words < image.words.size(); ++words) {
        Outer d;
        BitStream<0> cut(image.words.data(), static_cast<u32>(words));
        DeserializeObjectFramed(cut, &d, r.outer);
        EXPECT_TRUE(cut.error) << words;
        BitStream<0> cutSkip(image.words.data(), static_cast<u32>(words));
        SkipSerializedObjectFramed(cutSkip, r.outer);
        EXPECT_TRUE(cutSkip.error) << words;
    }

    // A presence bit for an object this side does not have.
    Inner e{};
    const Outer withExtra = MakeOuter(&e);
    const Image present = SerializeFramed(&withExtra, r.outer);
    // extra is not set here, though the image carries its contents.
    Outer f;
    BitStream<0> in3(present.words.data(), static_cast<u32>(present.words.size()));
    DeserializeObjectFramed(in3, &f, r.outer);
    EXPECT_TRUE(in3.error);
    // The bits of the unwanted object are still consumed. Otherwise name, which is checked next,
    // would be read from the wrong position.
    EXPECT_EQ(in3.BitPosition(), present.bits);
    EXPECT_TRUE(f.name == "abc");
}

TEST(Serialize, WriterOutOfRoomAndLongStringsSetError) {
    const Records& r = GetRecords();
    const Outer a = MakeOuter(nullptr);
    const Image full = SerializeFramed(&a, r.outer);
    // The last argument is the room in words, here one less than the image needs.
    EXPECT_TRUE(SerializeFramed(&a, r.outer, static_cast<u32>(full.words.size() - 1)).error);

    Outer b = MakeOuter(nullptr);
    // A length of 255 is the most that can be written; 256 must fail and not be shortened.
    std::string text(256, 'x');
    b.name.assign(text.c_str(), 256);
    EXPECT_TRUE(SerializeFramed(&b, r.outer).error);
    b.name.assign(text.c_str(), 255);
    EXPECT_FALSE(SerializeFramed(&b, r.outer).error);
}

TEST(Serialize, BrokenRecordsAreReportedAndSkipped) {
    struct Two {
        u32 a, b;
    };
    const struct {
        std::vector<DataBinding> members;
        // Text that must appear among the reported assertions.
        const char* report;
    } cases[] = {
        {{Member("a", 0, 4, DataBinding::U32, Format(8, kRaw | DataFormat::kIsVarArray))}, "VarArray without header"},
        {{Member("a", 0, 4, DataBinding::U32, Format(8, kRaw)),
          Member("b", 4, 4, DataBinding::U32, Format(8, kRaw | DataFormat::kIsVarArray))},
         "prev.format.isVarArrayHeader"},
        {{Member("a", 4, 4, DataBinding::U32, Format(8, kRaw, 2))}, "d.offset + d.size <= type.size"},
        {{Member("a", 0, 4, DataBinding::U32, Format(80, kRaw))}, "numBits <= 64"},
        {{Member("a", 0, 8, DataBinding::Pointer, Format(0, DataFormat::kReplicate | DataFormat::kIsSubObject))},
         "Bad sub-object"},
        {{Member("a", 0, 8, DataBinding::Pointer, Format(0, DataFormat::kReplicate | DataFormat::kIsCustom))},
         "Bad custom"},
        {{Member("a", 0, 4, DataBinding::U32, Format(8, kRaw | DataFormat::kIsVarArrayHeader, 2))},
         "bad var array header"},
    };
    // The type has 8 bytes. In the third case, for instance, two 4-byte elements from offset 4
    // would end at byte 12, so the member is refused before anything is copied.
    for (const auto& c : cases) {
        const TypeBinding type = MakeType("Two", sizeof(Two), 4, c.members);
        Two object{1, 2};
        ExpectAssertions expect;
        std::vector<u64> words(8);
        BitStream<1> out(words.data(), 8);
        SerializeObject(out, &object, type);
        EXPECT_TRUE(out.error) << c.report;
        BitStream<0> in(words.data(), 8);
        // The reader checks the record by itself, as it has no knowledge of the failed write.
        DeserializeObject(in, &object, type);
        EXPECT_TRUE(in.error) << c.report;
        EXPECT_TRUE(expect.Saw(c.report)) << c.report;
        // A refused member leaves the object alone: both values are those it was created with.
        EXPECT_EQ(object.a, 1u);
        EXPECT_EQ(object.b, 2u);
    }
}

struct Counted {
    u32 value;
    u32 pad;
    // Counts calls of the destroy function set in the test below.
    static int s_destroyed;
};
int Counted::s_destroyed = 0;

TEST(Serialize, DefaultImageIsBuiltFromTheDefaultConstructorAndDestroyed) {
    static const std::vector<DataBinding> members = {Member("value", 0, 4, DataBinding::U32, Format(12, kRaw))};
    static const bind::ConstructorBinding constructors[] = {
        {"[default]",
         [](void* p, const void*) {
             // A value that cannot be mistaken for zeroed memory, which shows that this
             // constructor was run.
             new (p) Counted{0x123, 0};
         },
         nullptr, nullptr, nullptr, nullptr},
        {"[copy]", [](void* p, const void* s) { new (p) Counted(*static_cast<const Counted*>(s)); }, nullptr, nullptr,
         nullptr, nullptr},
    };
    TypeBinding type = MakeType("Counted", sizeof(Counted), 4, members);
    // Entry 0 is the default constructor and entry 1 the copy constructor; the second half of the
    // test passes entry 1 alone.
    type.constructors = ArrayView<const bind::ConstructorBinding>(constructors, 2);
    type.destroy = [](void*) { ++Counted::s_destroyed; };
    Counted::s_destroyed = 0;

    LocalScope<65536> scope("default");
    u32 bytes = 0;
    const u64* image = GetDefaultSerializedObject(scope, type, bytes);
    ASSERT_NE(image, nullptr);
    // The size is that of the whole buffer, 129 words, and not of the 140 bits used by the two
    // markers and the 12-bit value.
    EXPECT_EQ(bytes, 129u * 8);
    // The object serves only to be written out and must be destroyed once the image exists.
    EXPECT_EQ(Counted::s_destroyed, 1);
    // The size is in bytes, while the stream counts words of 8 bytes.
    BitStream<0> in(image, bytes / 8);
    EXPECT_EQ(in.ReadBits(64), kObjectBeginMarker);
    EXPECT_EQ(in.ReadBits(12), 0x123u);
    EXPECT_EQ(in.ReadBits(64), kObjectEndMarker);

    // Without a default constructor the object is zeros.
    type.constructors = ArrayView<const bind::ConstructorBinding>(constructors + 1, 1);
    image = GetDefaultSerializedObject(scope, type, bytes);
    BitStream<0> zero(image, bytes / 8);
    // Steps over the begin marker to reach the value.
    zero.ReadBits(64);
    EXPECT_EQ(zero.ReadBits(12), 0u);
    // The counter was not reset, so 2 means that the zeroed object was destroyed as well.
    EXPECT_EQ(Counted::s_destroyed, 2);
}

}  // namespace
}  // namespace tavik::test

tqREGISTER_TYPE(tavik::test::WholeFloats);
