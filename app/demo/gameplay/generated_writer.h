#pragma once
// Whole-object writers expanded at compile time from a type's own member
// descriptions, so the writer and the descriptors cannot drift: every bit
// count, offset, range and scale below is a constant of the declaration,
// and only arrays keep a loop. The image is the member walk's, bit for bit
// (SerializeObjectFramed stays the reference); a value outside its declared
// format is reported on "Replication" and written corrected. No hooks run.
//
// A type takes it with bind::SerializeCustom<&bind::TSerializeObject<T>>().
#include <cstring>
#include <utility>

#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// value cut to its low `bits` bits, reported when that loses any: once per
// key (the member's description) and run.
u64 ReplicationBitLimit(const void* key, const char* name, u64 value, u32 bits);
inline u64 ReplicationBitLimit(const char* name, u64 value, u32 bits) {
    return ReplicationBitLimit(name, name, value, bits);
}
// value clamped into [min, max] (not a number becomes min, both reported
// once per key and run), then (y - min) x scale + 0.5 truncated, capped at
// 2^bits - 1.
u64 ReplicationFraction(const void* key, const char* name, double min, double max, double scale, u32 bits,
                        double value);

namespace bind {

namespace internal {

template <class T>
struct GeneratedWriter {
    static constexpr u32 kMembers = kItemCount<ItemsOf<T>, ItemKind::Field>;

    static u64 Load(const u8* at, u32 size) {
        u64 v = 0;
        memcpy(&v, at, size);  // little-endian: the low bytes
        return v;
    }
    static const void* LoadPointer(const u8* at) {
        const void* p;
        memcpy(&p, at, sizeof p);
        return p;
    }

    // One number element as the member walk encodes it.
    template <u32 I>
    static void Number(BitStream<1>& out, const u8* at) {
        constexpr DataBinding d = kMembersOf<T>[I];
        constexpr u32 bits = d.format.NumBits();
        const u64 value = Load(at, d.elementSize);
        if constexpr (d.format.IsQuantized() && d.format.IsFloatRange()) {
            constexpr double min = d.format.extra.frange.min;
            constexpr double max = d.format.extra.frange.max;
            static_assert(max > min, "a quantised range is not empty");
            constexpr double scale = static_cast<double>(BitMask(bits)) / (max - min);
            float f;
            const u32 low = static_cast<u32>(value);
            memcpy(&f, &low, 4);
            out.WriteBits(ReplicationFraction(&kMembersOf<T>[I], d.name, min, max, scale, bits, f), bits);
        } else {
            static_assert(!d.format.IsQuantized(), "quantised integers have no writer form");
            if constexpr (bits >= 8 * sizeof(u64) || bits >= 8 * d.elementSize)
                out.WriteBits(value, bits);  // every stored value fits
            else
                out.WriteBits(ReplicationBitLimit(&kMembersOf<T>[I], d.name, value, bits), bits);
        }
    }

    template <u32 I>
    static void Member(BitStream<1>& out, const u8* object) {
        constexpr DataBinding d = kMembersOf<T>[I];
        constexpr DataFormat f = d.format;
        const u8* at = object + d.offset;
        if constexpr (!f.Replicate()) {
            return;
        } else if constexpr (f.IsString()) {
            const rde::string& text = *reinterpret_cast<const rde::string*>(at);
            const u32 length = text.length();
            if (length >= 256) {
                // The owner drops the image; the member walk writes the same.
                out.SetError();
                out.WriteBits(0, 8);
                return;
            }
            out.WriteBits(length, 8);
            for (u32 k = 0; k < length; ++k) out.WriteBits(static_cast<u8>(text.c_str()[k]), 8);
        } else if constexpr (f.IsCustom()) {
            constexpr const CustomCallbacks* callbacks = f.extra.customCallbacks;
            const void* target = f.IsPointer() ? LoadPointer(at) : at;
            if constexpr (f.IsPointer()) out.WriteBit(target != nullptr);
            if (target) callbacks->fnSerialize(out, target);
        } else {
            constexpr u32 capacity = f.ArraySize();
            u32 n = capacity;
            if constexpr (f.IsVarArray()) {
                // The count went out as stored (masked to its width); at most
                // the capacity's elements follow, and either overflow flags the
                // stream, as the reader refuses such a count.
                constexpr DataBinding header = kMembersOf<T>[I - 1];
                const u64 count = Load(object + header.offset, header.elementSize);
                if ((count & BitMask(header.format.NumBits())) != count) out.SetError();
                if (count > capacity)
                    out.SetError();
                else
                    n = static_cast<u32>(count);
            }
            for (u32 j = 0; j < n; ++j) {
                const u8* element = at + u64(j) * d.elementSize;
                if constexpr (f.IsSubObject()) {
                    const void* target = f.IsPointer() ? LoadPointer(element) : element;
                    if constexpr (f.IsPointer()) out.WriteBit(target != nullptr);
                    if (target) SerializeObjectFramed(out, target, *f.extra.subObject);
                } else {
                    Number<I>(out, element);
                }
            }
        }
    }

    template <u32... I>
    static void Members(BitStream<1>& out, const u8* object, std::integer_sequence<u32, I...>) {
        (Member<I>(out, object), ...);
    }

    static void Write(BitStream<1>& out, const void* object) {
        out.WriteBits(kObjectBeginMarker, 64);
        Members(out, static_cast<const u8*>(object), std::make_integer_sequence<u32, kMembers>());
        out.WriteBits(kObjectEndMarker, 64);
    }
};

}  // namespace internal

// The writer of T as its record holds it.
template <class T>
void TSerializeObject(BitStream<1>& out, const void* object, const TypeBinding&) {
    internal::GeneratedWriter<T>::Write(out, object);
}
// The same, called by name.
template <class T>
void TSerializeObject(BitStream<1>& out, const T& object) {
    internal::GeneratedWriter<T>::Write(out, &object);
}

}  // namespace bind

}  // namespace tavik
