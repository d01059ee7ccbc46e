#pragma once
// Expected member descriptors of gameplay records, one row per member in
// stream order, and the images the generic writer makes from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tavik/core/bind.h"
#include "support/harness.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {

struct MemberRow {
    const char* name;
    s32 kind;
    u32 elementBytes, count;
    u32 word;
    // The integer range of raw members, the float range of quantised ones
    // (compared as the nearest floats).
    double min, max;
    const bind::TypeBinding* refersTo;
};

namespace member_rows {
using bind::DataBinding;
constexpr u32 kRawId = 0x80310, kRawFlag = 0x80301, kRaw32 = 0x80320, kRaw64 = 0x80340;

inline MemberRow Id(const char* name) { return {name, DataBinding::Structure, 2, 1, kRawId, 0, 65535, nullptr}; }
inline MemberRow Flag(const char* name) { return {name, DataBinding::Bool, 1, 1, kRawFlag, 0, 1, nullptr}; }
inline MemberRow Time(const char* name) { return {name, DataBinding::Double, 8, 1, kRaw64, 0, 0, nullptr}; }
// 32-bit values written whole: the default range 0 .. 2^32 - 1 reads as 0, -1.
inline MemberRow Whole(const char* name, s32 kind) { return {name, kind, 4, 1, kRaw32, 0, -1, nullptr}; }
inline MemberRow Ranged(const char* name, s32 kind, u32 bytes, double min, double max, u32 count = 1) {
    return {name, kind, bytes, count, 0x40320 | (count << 19), min, max, nullptr};
}
inline MemberRow Quantised(const char* name, double min, double max, u32 bits, u32 count = 1) {
    return {name, DataBinding::Float, 4, count, 0x20500 | bits | (count << 19), min, max, nullptr};
}
inline MemberRow Object(const char* name, const bind::TypeBinding& type, u32 count = 1) {
    return {name, DataBinding::Structure, type.size, count, 0x900 | (count << 19), 0, 0, &type};
}
}  // namespace member_rows

// Checks every descriptor of t against rows, in order.
inline void ExpectMemberRows(const bind::TypeBinding& t, const std::vector<MemberRow>& rows) {
    ASSERT_EQ(t.members.Size(), rows.size()) << t.name;
    for (u32 i = 0; i < rows.size(); ++i) {
        const MemberRow& r = rows[i];
        const bind::DataBinding& d = t.members[i];
        SCOPED_TRACE(testing::Message() << t.name << "::" << r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.primitive, r.kind);
        EXPECT_EQ(d.elementSize, r.elementBytes);
        EXPECT_EQ(d.format.ArraySize(), r.count);
        EXPECT_EQ(d.size, r.elementBytes * r.count);
        EXPECT_EQ(d.format.word, r.word);
        EXPECT_EQ(d.memberPointer, s64(d.offset));
        EXPECT_EQ(d.type, r.refersTo);
        if (d.format.IsSubObject()) {
            EXPECT_EQ(d.format.extra.subObject, r.refersTo);
        }
        if (d.format.IsFloatRange()) {
            EXPECT_EQ(d.format.extra.frange.min, float(r.min));
            EXPECT_EQ(d.format.extra.frange.max, float(r.max));
        } else if (d.format.IsDefaultFormat()) {
            EXPECT_EQ(d.format.extra.irange.min, s32(r.min));
            EXPECT_EQ(d.format.extra.irange.max, s32(r.max));
        }
        ASSERT_NE(d.source, nullptr);
        bind::DataBinding copy;
        memset(static_cast<void*>(&copy), 0x5A, sizeof copy);
        d.source(&copy);
        EXPECT_EQ(memcmp(&copy, &t.members[i], sizeof copy), 0) << "the member's function gives its descriptor";
    }
}

// The member image of one object (no markers) and its length in bits.
struct MemberImage {
    u64 words[64] = {};
    u64 bits = 0;
    bool failed = false;
    MemberImage(const void* object, const bind::TypeBinding& type) {
        BitStream<1> out(words, 64);
        SerializeObject(out, object, type);
        failed = out.error;
        bits = out.BitPosition();
    }
    BitStream<0> Reader() const { return BitStream<0>(words, 64); }
};

// The member image of a zero object of the record: for records of plain
// data, zero bytes are a valid object.
inline u64 ZeroImageBits(const bind::TypeBinding& t) {
    alignas(16) unsigned char zero[4096] = {};
    if (t.size > sizeof zero) {
        ADD_FAILURE() << t.name << " does not fit the buffer";
        return 0;
    }
    const MemberImage image(zero, t);
    EXPECT_FALSE(image.failed) << t.name;
    return image.bits;
}

// The record seen through one of its members alone: its image is that
// member's bits.
inline bind::TypeBinding OneMemberOf(const bind::TypeBinding& t, const char* name) {
    bind::TypeBinding one = t;
    one.serializeCustom = nullptr;
    one.beforeSerialize = {};
    one.afterDeserialize = {};
    for (const bind::DataBinding& d : t.members)
        if (strcmp(d.name, name) == 0) one.members = ArrayView<const bind::DataBinding>(&d, 1);
    EXPECT_EQ(one.members.Size(), 1u) << name;
    return one;
}

// One quantised float: what it is written as, what it reads back as, and
// whether the writer warned that it was outside the range.
struct QuantisedCase {
    const bind::TypeBinding* record;
    const char* member;
    float value;
    u64 code;
    float readBack;
    bool warns;
};

// Writes value into a zero object of the record (element 0), then the
// member alone out and back in.
inline void ExpectQuantisedCase(const QuantisedCase& c) {
    SCOPED_TRACE(testing::Message() << c.record->name << "::" << c.member << " = " << c.value);
    const bind::TypeBinding one = OneMemberOf(*c.record, c.member);
    ASSERT_EQ(one.members.Size(), 1u);
    const bind::DataBinding& d = one.members[0];
    alignas(16) unsigned char object[1024] = {}, back[1024] = {};
    ASSERT_LE(c.record->size, sizeof object) << "the buffer holds the record";
    memcpy(object + d.offset, &c.value, 4);
    LogCapture log;
    const MemberImage image(object, one);
    EXPECT_EQ(image.bits, u64(d.format.NumBits()) * d.format.ArraySize());
    BitStream<0> in = image.Reader();
    EXPECT_EQ(in.ReadBits(d.format.NumBits()), c.code);
    EXPECT_EQ(log.Count("out of declared replication range"), c.warns ? 1 : 0);
    BitStream<0> reread = image.Reader();
    DeserializeObject(reread, back, one);
    float got;
    memcpy(&got, back + d.offset, 4);
    EXPECT_NEAR(got, c.readBack, std::fabs(c.readBack) * 1e-5);
}

}  // namespace tavik::test
