/*
 * Declares small types and, after them, their reflection records: plain structs, a class with
 * private state, an enumeration, a template instance and a node that refers to itself. A tqREFLECT
 * declaration lists members together with their wire formats. A member listed without a format is
 * reflected but not replicated, and one that is left out does not appear in the record at all.
 */
#pragma once
// Reflected types that exercise every part of the declaration scheme; the
// worked example at the top of bind.h is Boost.
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/test_component.h"
#include "tavik/rde/basic_string.h"

namespace tavik::test {

struct Wheel {
    float grip = 0;
    u8 flags = 0;
    u8 pad[3] = {};
};

struct Boost {
    TestVehicleId vehicle;
    float energy = 0;
    // Length header for history; on the wire it takes 4 bits, enough for 0 to 8.
    u8 count = 0;
    u8 pad = 0;
    s16 history[8] = {};
    Wheel wheels[4];
    Wheel* spare = nullptr;
    TVec3<float> aim;
    u32 resets = 0;
    u32 added = 0;
    const char* lastWhy = nullptr;

    void Reset() { ++resets; }
    // Keeps the pointer and not the text, so why must outlive any later read of lastWhy.
    u32 Add(const char* why, u32 n) {
        lastWhy = why;
        added += n;
        return added;
    }
    static s32 Twice(s32 v) { return 2 * v; }
};

enum class Pass : s32 { Disabled = -1, Standard = 0, Fast = 3 };

// Private members, a bound constructor, replication hooks, a string.
class Named {
    tqREFLECT_FRIEND;

public:
    Named() = default;
    Named(const char* text, u32 n) : m_name(text), m_count(n) {}
    u32 Count() const { return m_count; }
    const rde::basic_string<char>& Name() const { return m_name; }
    // Counters for the two hooks below; they are not part of the record.
    u32 before = 0, after = 0;
    void BeforeWrite() { ++before; }
    void AfterRead() { ++after; }

private:
    rde::basic_string<char> m_name;
    u32 m_count = 0;
    Pass m_pass = Pass::Standard;
};

// Built only by its owner.
struct Group {
    Group() = delete;
};

inline void WriteNothing(BitStream<1>&, const void*) {}
// Inline, so the whole program shares one object with one address, and a record can be checked by
// comparing that address.
inline constexpr bind::CustomCallbacks kCountedCallbacks{&WriteNothing, nullptr, nullptr, nullptr,
                                                         nullptr,       nullptr, nullptr};
inline void WriteHolder(BitStream<1>&, const void*, const bind::TypeBinding&) {}
struct Holder {
    Wheel* wheel = nullptr;
    u32 custom = 0;
    Boost* boost = nullptr;  // not replicated
};

// A constructor whose argument list is longer than a record keeps.
struct Wide {
    Wide() = default;
    // 14 names of 3 characters and 13 separators of 2 give a signature of 68 characters, past the
    // 64 that a record keeps.
    Wide(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f, u32 g, u32 h, u32 i, u32 j, u32 k, u32 l, u32 m, u32 n)
        : sum(a + b + c + d + e + f + g + h + i + j + k + l + m + n) {}
    u32 sum = 0;
};

// A list node that replicates the node after it.
struct Node {
    Node* next = nullptr;
    u32 value = 0;
};

// A template instance: its declaration is parenthesised for the comma.
template <class A, class B>
struct Duo {
    A a{};
    B b{};
};

}  // namespace tavik::test

tqREFLECT(tavik::test::Node, "struct tavik::test::Node", tqFIELD(next, bind::DataFormatSubObject()),
          tqFIELD(value, bind::DataFormatRaw(32)));

tqREFLECT((tavik::test::Duo<tavik::u8, tavik::u16>), "struct tavik::test::Duo<unsigned char,unsigned short> ",
          tqFIELD(a, bind::DataFormatRaw(8)), tqFIELD(b, bind::DataFormatRaw(16)));

tqREFLECT(tavik::test::Wide, "struct tavik::test::Wide",
          tqCONSTRUCTOR(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32));

tqREFLECT(tavik::test::Wheel, "struct tavik::test::Wheel", tqFIELD(grip, bind::DataFormatFraction(0.0f, 2.0f, 8)),
          tqFIELD(flags, bind::DataFormatRaw(3)));

// count has to be listed before history, because a variable array needs its header ahead of it.
// resets has no format and is therefore not replicated.
tqREFLECT(tavik::test::Boost, "struct tavik::test::Boost", tqFIELD(vehicle, bind::DataFormatIntRange(0, 65535, 16)),
          tqFIELD(energy, bind::DataFormatFraction(0.0f, 4.0f, 9)), tqFIELD(count, bind::DataFormatVarArrayHeader(4)),
          tqFIELD(history, bind::DataFormatVarArray(bind::DataFormatRaw(16))),
          tqFIELD(wheels, bind::DataFormatSubObject()), tqFIELD(spare, bind::DataFormatSubObject()),
          tqFIELD(aim, bind::DataFormatFraction(-1.0f, 1.0f, 10)), tqFIELD(resets), tqMETHOD(Reset), tqMETHOD(Add),
          tqFUNCTION(Twice), bind::LuaExposed());

// The order of this list, not the numeric order, becomes the order in the record; Standard also
// carries the extra value 7.
tqREFLECT(tavik::test::Pass, "enum tavik::test::Pass", tqENUMERATOR(Disabled), tqENUMERATOR(Fast),
          tqENUMERATOR(Standard, 7));

// m_pass spans -1 to 3, five values, which fit in 3 bits.
tqREFLECT(tavik::test::Named, "class tavik::test::Named", tqFIELD(m_name, bind::DataFormatString()),
          tqFIELD(m_count, bind::DataFormatRaw(32)), tqFIELD(m_pass, bind::DataFormatIntRange(-1, 3, 3)),
          tqCONSTRUCTOR(const char*, u32), tqMETHOD(Count), tqBEFORE_SERIALIZE(BeforeWrite),
          tqAFTER_DESERIALIZE(AfterRead), bind::ScriptName("NamedThing"), bind::LuaExposedWithTable());

tqREFLECT(tavik::test::Group, "struct tavik::test::Group", bind::NotConstructible());

// Custom coding appears at two levels: custom has callbacks for the one member, and WriteHolder is
// attached to the type as a whole.
tqREFLECT(tavik::test::Holder, "struct tavik::test::Holder", tqFIELD(wheel, bind::DataFormatSubObject()),
          tqFIELD(custom, bind::DataFormatCustom(&tavik::test::kCountedCallbacks)), tqFIELD(boost),
          bind::SerializeCustom<&tavik::test::WriteHolder>());
