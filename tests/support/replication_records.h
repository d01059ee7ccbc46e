#pragma once
// Hand-filled type records for the bit stream and diff tests and the
// replication fuzzer (no test framework here): a record with
// every kind of member (variable arrays of numbers and sub-objects, a
// sub-object pointer, a string, a custom member), and helpers to build more.
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/rde/basic_string.h"

namespace tavik::test {

using bind::DataBinding;
using bind::DataFormat;
using bind::TypeBinding;

constexpr u32 kRaw = DataFormat::kReplicate | DataFormat::kIsDefaultFormat;
constexpr u32 kQuantFloat = DataFormat::kReplicate | DataFormat::kIsFloatRange | DataFormat::kIsQuantized;
constexpr u32 kQuantInt = DataFormat::kReplicate | DataFormat::kIsQuantized;
// A variable array's element count, as the declarations write it.
constexpr u32 kHeader = kRaw | DataFormat::kIsVarArrayHeader | DataFormat::kIsOffset;

constexpr u32 Format(u32 numBits, u32 flags, u32 arraySize = 1) {
    return numBits | flags | (arraySize << DataFormat::kArraySizeShift);
}
inline DataFormat::Extra IntRange(s32 min, s32 max) {
    DataFormat::Extra e{0};
    e.irange = {min, max};
    return e;
}
inline DataFormat::Extra FloatRange(float min, float max) {
    DataFormat::Extra e{0};
    e.frange = {min, max};
    return e;
}
inline DataFormat::Extra SubObject(const TypeBinding* type) {
    DataFormat::Extra e{0};
    e.subObject = type;
    return e;
}

inline DataBinding Member(const char* name, u32 offset, u32 elementSize, s32 primitive, u32 word,
                          DataFormat::Extra extra = DataFormat::Extra{0}) {
    DataBinding d{};
    d.name = name;
    d.memberPointer = offset;
    d.offset = offset;
    d.elementSize = elementSize;
    d.size = elementSize * ((word & DataFormat::kArraySizeMask) >> DataFormat::kArraySizeShift);
    d.primitive = primitive;
    d.format.word = word;
    d.format.extra = extra;
    return d;
}

// A type record over members, with the counts the generator would compute.
inline TypeBinding MakeType(const char* name, u32 size, u32 alignment, const std::vector<DataBinding>& members) {
    TypeBinding t{};
    t.name = name;
    t.size = size;
    t.alignment = alignment;
    for (const DataBinding& d : members) {
        if (!d.format.Replicate()) continue;
        if (d.format.IsSubObject()) {
            ++t.replicatedSubObjectCount;
        } else {
            ++t.replicatedFieldCount;
            t.replicatedElementCount += d.format.ArraySize();
        }
    }
    t.members = ArrayView<const DataBinding>(members.data(), static_cast<u32>(members.size()));
    // Empty arrays still point somewhere, as generated records do.
    static const bind::MethodBinding s_noMethod{};
    static const bind::FunctionBinding s_noFunction{};
    static const bind::ConstructorBinding s_noConstructor{};
    static const bind::EnumMemberBinding s_noEnumerator{};
    t.methods = ArrayView<const bind::MethodBinding>(&s_noMethod, 0);
    t.functions = ArrayView<const bind::FunctionBinding>(&s_noFunction, 0);
    t.constructors = ArrayView<const bind::ConstructorBinding>(&s_noConstructor, 0);
    t.enumMembers = ArrayView<const bind::EnumMemberBinding>(&s_noEnumerator, 0);
    return t;
}

struct Inner {
    s32 gain;
    float level;
    u8 flag;
    u8 pad[3];
};

struct Outer {
    u8 count = 0;  // elements of values
    u8 raw[3] = {};
    float values[4] = {};
    u8 innerCount = 0;  // elements of inner
    u8 pad[3] = {};
    Inner inner[3] = {};
    Inner* extra = nullptr;
    rde::string name;
    u16 custom = 0;
    u8 pad2[6] = {};
};

// The records of Inner and Outer, built once.
struct Records {
    std::vector<DataBinding> innerMembers, outerMembers;
    TypeBinding inner, outer;
    bind::CustomCallbacks custom;
    Records();
};
const Records& GetRecords();

// Bits written and the words holding them.
struct Image {
    std::vector<u64> words;
    u64 bits = 0;
    bool error = false;
    bool operator==(const Image& o) const { return bits == o.bits && words == o.words; }
};
Image SerializeFramed(const void* object, const TypeBinding& type, u32 capacityWords = 64);

}  // namespace tavik::test
