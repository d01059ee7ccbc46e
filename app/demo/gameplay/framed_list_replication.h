#pragma once
// A growable list of reflected records as a custom member: a 32-bit count,
// then each element as a framed object. The count is checked against what
// the stream can still hold and against kMaxElements before the list grows,
// so a damaged stream cannot make it allocate without bound.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/rde/vector.h"

namespace tavik {

template <class E, u32 kMaxElements>
struct FramedListReplication {
    using List = rde::vector<E>;
    static constexpr u64 kFramedMinBits = 128;  // the two markers

    static const bind::TypeBinding& Element() { return bind::TypeOf<E>(); }

    static bool CountFits(BitStream<0>& in, u64 count) {
        if (count <= kMaxElements && count * kFramedMinBits <= in.RemainingBits()) return true;
        in.SetError();
        return false;
    }

    static void Write(BitStream<1>& out, const void* object) {
        const List& list = *static_cast<const List*>(object);
        out.WriteBits(list.size(), 32);
        for (const E& e : list) SerializeObjectFramed(out, &e, Element());
    }

    static void Read(BitStream<0>& in, void* object) {
        List& list = *static_cast<List*>(object);
        const u64 count = in.ReadBits(32);
        if (!CountFits(in, count)) return;
        list.resize(u32(count));
        for (E& e : list) {
            e = E{};
            DeserializeObjectFramed(in, &e, Element());
            if (in.error) return;
        }
    }

    static void Skip(BitStream<0>& in) {
        const u64 count = in.ReadBits(32);
        if (!CountFits(in, count)) return;
        for (u64 i = 0; i < count && !in.error; ++i) SkipSerializedObjectFramed(in, Element());
    }

    // One bit for a changed count (then old ^ new in 32 bits), then each new
    // element against the old one, or against the default past the old count.
    static bool Diff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b) {
        const u64 na = a.ReadBits(32), nb = b.ReadBits(32);
        if (!CountFits(a, na) || !CountFits(b, nb)) return false;
        bool differs = na != nb;
        out.WriteBit(differs);
        if (differs) out.WriteBits(na ^ nb, 32);
        u32 defaultBytes = 0;
        const u64* defaultImage = nb > na ? GetDefaultSerializedObject(scope, Element(), defaultBytes) : nullptr;
        for (u64 i = 0; i < nb && !a.error && !b.error; ++i) {
            if (i < na) {
                differs = WriteSerializedObjectDiffFramed(scope, out, a, b, Element()) || differs;
                continue;
            }
            if (!defaultImage) {
                b.SetError();
                break;
            }
            BitStream<0> base(defaultImage, defaultBytes / 8);
            differs = WriteSerializedObjectDiffFramed(scope, out, base, b, Element()) || differs;
        }
        for (u64 i = nb; i < na && !a.error; ++i) SkipSerializedObjectFramed(a, Element());
        return differs;
    }

    static void ApplyDiff(Scope& scope, BitStream<0>& in, void* object) {
        List& list = *static_cast<List*>(object);
        u64 count = list.size();
        if (in.ReadBit()) count ^= in.ReadBits(32);
        if (count > kMaxElements) {
            in.SetError();
            return;
        }
        const u32 old = list.size();
        list.resize(u32(count));
        for (u32 i = old; i < list.size(); ++i) list[i] = E{};
        for (E& e : list) {
            ApplySerializedObjectDiffFramed(scope, in, &e, Element());
            if (in.error) return;
        }
    }

    static void Validate(Scope& scope, BitStream<0>& x, BitStream<0>& y) {
        const u64 nx = x.ReadBits(32), ny = y.ReadBits(32);
        if (nx != ny) x.SetError();
        if (!CountFits(x, nx) || !CountFits(y, ny)) return;
        for (u64 i = 0; i < nx && !x.atEnd; ++i) {
            if (i < ny)
                ValidateSerializedObjectFramed(scope, x, y, Element());
            else
                SkipSerializedObjectFramed(x, Element());
        }
        for (u64 i = nx; i < ny && !y.atEnd; ++i) SkipSerializedObjectFramed(y, Element());
    }

    static constexpr bind::CustomCallbacks kCallbacks = {&Write, &Read, &Skip, &Diff, &ApplyDiff, &Validate, nullptr};
};

}  // namespace tavik
