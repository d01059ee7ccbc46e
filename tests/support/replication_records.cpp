/*
 * Fills the type records of Outer and Inner by hand and serializes an object against such a record
 * into a buffer of 64-bit words. GetRecords builds one Records on first use, and its constructor
 * fills each member list before the type record that points into it. The Custom functions are the
 * callbacks of the member marked kIsCustom.
 */
#include "support/replication_records.h"

#include "tavik/core/replication/serialize.h"

namespace tavik::test {

namespace {
// The custom member: a u16 written whole; its diff is the XOR when it changed.
void CustomSerialize(BitStream<1>& s, const void* object) { s.WriteBits(*static_cast<const u16*>(object), 16); }
void CustomDeserialize(BitStream<0>& s, void* object) { *static_cast<u16*>(object) = static_cast<u16>(s.ReadBits(16)); }
void CustomSkip(BitStream<0>& s) { s.ReadBits(16); }
// Both values are read even when they are equal, so both streams end up past the member. Going
// from 0x1234 to 0x1236 writes 0x0002; equal values write nothing and return false.
bool CustomMakeDiff(Scope&, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b) {
    const u64 x = a.ReadBits(16) ^ b.ReadBits(16);
    if (x) out.WriteBits(x, 16);
    return x != 0;
}
// XOR undoes itself, so the object must still hold the value the diff was made from: 0x1234 ^
// 0x0002 gives 0x1236.
void CustomApplyDiff(Scope&, BitStream<0>& s, void* object) { *static_cast<u16*>(object) ^= s.ReadBits(16); }
void CustomValidate(Scope&, BitStream<0>& x, BitStream<0>& y) {
    if (x.ReadBits(16) != y.ReadBits(16)) x.SetError();
}
}  // namespace

Records::Records() {
    custom = {CustomSerialize, CustomDeserialize, CustomSkip, CustomMakeDiff, CustomApplyDiff, CustomValidate, nullptr};
    innerMembers = {
        Member("gain", offsetof(Inner, gain), 4, DataBinding::S32, Format(32, kRaw | DataFormat::kIsOffset),
               IntRange(-1, 1)),
        Member("level", offsetof(Inner, level), 4, DataBinding::Float, Format(7, kQuantFloat), FloatRange(0, 1)),
        Member("flag", offsetof(Inner, flag), 1, DataBinding::Bool, Format(1, kRaw), IntRange(0, 1)),
    };
    inner = MakeType("Inner", sizeof(Inner), alignof(Inner), innerMembers);

    DataFormat::Extra cc{0};
    cc.customCallbacks = &custom;
    DataBinding name = Member("name", offsetof(Outer, name), sizeof(rde::string), DataBinding::Structure,
                              Format(8, DataFormat::kReplicate | DataFormat::kIsString));
    DataBinding extra = Member("extra", offsetof(Outer, extra), 8, DataBinding::Pointer,
                               Format(0, DataFormat::kReplicate | DataFormat::kIsSubObject | DataFormat::kIsPointer),
                               SubObject(&inner));
    outerMembers = {
        Member("count", offsetof(Outer, count), 1, DataBinding::U8, Format(3, kHeader)),
        Member("values", offsetof(Outer, values), 4, DataBinding::Float,
               Format(8, kQuantFloat | DataFormat::kIsVarArray, 4), FloatRange(-1, 1)),
        Member("raw", offsetof(Outer, raw), 1, DataBinding::U8, Format(5, kRaw, 3)),
        Member("innerCount", offsetof(Outer, innerCount), 1, DataBinding::U8, Format(2, kHeader)),
        Member("inner", offsetof(Outer, inner), sizeof(Inner), DataBinding::Structure,
               Format(0, DataFormat::kReplicate | DataFormat::kIsSubObject | DataFormat::kIsVarArray, 3),
               SubObject(&inner)),
        extra,
        name,
        Member("custom", offsetof(Outer, custom), 2, DataBinding::Structure,
               Format(0, DataFormat::kReplicate | DataFormat::kIsCustom), cc),
        // Not replicated: every routine passes over it.
        Member("pad2", offsetof(Outer, pad2), 1, DataBinding::U8, Format(8, 0, 6)),
    };
    // The indexes follow the order of the list above, 4 for inner and 5 for extra, so a member
    // inserted before them shifts both.
    outerMembers[4].type = &inner;
    outerMembers[5].type = &inner;
    // MakeType counts 6 replicated fields with 1 + 4 + 3 + 1 + 1 + 1 = 11 elements, and 2
    // sub-objects; pad2 adds to neither.
    outer = MakeType("Outer", sizeof(Outer), alignof(Outer), outerMembers);
}

const Records& GetRecords() {
    // The records hold the addresses of their own inner and custom, so callers share this one
    // instance by reference.
    static const Records s_records;
    return s_records;
}

Image SerializeFramed(const void* object, const TypeBinding& type, u32 capacityWords) {
    Image image;
    image.words.assign(capacityWords, 0);
    BitStream<1> s(image.words.data(), capacityWords);
    SerializeObjectFramed(s, object, type);
    image.bits = s.BitPosition();
    image.error = s.error;
    // Rounds up to whole words: 130 bits keep 3 words. Trimming lets images made with different
    // capacities compare equal.
    image.words.resize((image.bits + 63) / 64);
    return image;
}

}  // namespace tavik::test
