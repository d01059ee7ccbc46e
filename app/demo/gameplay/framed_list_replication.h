#pragma once
// A growable list of reflected records as a custom member. Image: a 32-bit
// count, then each element framed. Diff: one bit for a changed count (then
// old ^ new in 32 bits), each common element's framed diff, and each added
// element's diff against the default element image.
//
// Counts come from snapshots and records: one the stream's remaining bits
// cannot hold is refused (error flag, list unchanged) before the list
// grows, and every loop over a count stops once the stream is spent or
// flagged.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/rde/vector.h"

namespace tavik::bind {

// What a list of T needs beyond its record. kElementBits: the fewest bits of
// one framed element image. kResizable false: the list is built by its
// owner and a stream only refills it (a count that differs is refused).
// Accept: false for an element read that does not fit its owner's list.
template <class T>
struct VectorTraits {
    static constexpr u64 kElementBits = 128;
    static constexpr bool kResizable = true;
    static bool Accept(const T&) { return true; }
};

template <class T>
struct VectorReplicationCallbacks {
    using List = rde::vector<T>;
    using Traits = VectorTraits<T>;
    static constexpr u64 kElementDiffBits = 128;  // the two markers

    static const TypeBinding& Element() { return TypeOf<T>(); }

    static bool Stops(const BitStream<0>& in) { return in.error || in.atEnd; }

    // False, with the stream flagged, for a count the stream cannot hold.
    static bool Holds(BitStream<0>& in, u64 count, u64 bitsEach) {
        if (!in.error && count * bitsEach <= in.RemainingBits()) return true;
        in.SetError();
        return false;
    }

    // False, with the stream flagged, for a list that may not take count.
    static bool Resize(BitStream<0>& in, List& list, u64 count) {
        if (count == list.size()) return true;
        if (!Traits::kResizable) {
            in.SetError();
            return false;
        }
        const u32 old = list.size();
        list.resize(u32(count));
        for (u32 i = old; i < list.size(); ++i) list[i] = T();
        return true;
    }

    // One framed element, its markers checked.
    static void SkipElement(BitStream<0>& in) {
        if (in.ReadBits(64) != kObjectBeginMarker) in.SetError();
        SkipSerializedObject(in, Element());
        if (in.ReadBits(64) != kObjectEndMarker) in.SetError();
    }
    static void SkipElements(BitStream<0>& in, u64 count) {
        for (u64 i = 0; i < count && !Stops(in); ++i) SkipElement(in);
    }

    static void VecTSerialize(BitStream<1>& out, const void* object) {
        const List& list = *static_cast<const List*>(object);
        out.WriteBits(list.size(), 32);
        for (const T& e : list) SerializeObjectFramed(out, &e, Element());
    }

    static void VecTDeserialize(BitStream<0>& in, void* object) {
        List& list = *static_cast<List*>(object);
        const u64 count = in.ReadBits(32);
        if (!Holds(in, count, Traits::kElementBits) || !Resize(in, list, count)) return;
        for (T& e : list) {
            if (Stops(in)) return;
            DeserializeObjectFramed(in, &e, Element());
            if (!Traits::Accept(e)) in.SetError();
        }
    }

    static void VecTSkip(BitStream<0>& in) {
        const u64 count = in.ReadBits(32);
        if (Holds(in, count, Traits::kElementBits)) SkipElements(in, count);
    }

    static bool VecTMakeDiff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b) {
        const u64 na = a.ReadBits(32), nb = b.ReadBits(32);
        if (!Holds(a, na, Traits::kElementBits) || !Holds(b, nb, Traits::kElementBits)) return false;
        bool differs = na != nb;
        out.WriteBit(differs);
        if (differs) out.WriteBits(na ^ nb, 32);
        const u64 common = na < nb ? na : nb;
        for (u64 i = 0; i < common && !Stops(a) && !Stops(b); ++i)
            differs = WriteSerializedObjectDiffFramed(scope, out, a, b, Element()) || differs;
        SkipElements(a, na - common);
        if (nb > common) {
            u32 bytes = 0;
            const u64* base = GetDefaultSerializedObject(scope, Element(), bytes);
            if (!tqVerify(base)) {
                b.SetError();
                return differs;
            }
            for (u64 i = common; i < nb && !Stops(b); ++i) {
                BitStream<0> fresh(base, bytes / 8);
                differs = WriteSerializedObjectDiffFramed(scope, out, fresh, b, Element()) || differs;
            }
        }
        return differs;
    }

    static void VecTApplyDiff(Scope& scope, BitStream<0>& in, void* object) {
        List& list = *static_cast<List*>(object);
        u64 count = list.size();
        if (in.ReadBit()) count ^= in.ReadBits(32);
        if (!Holds(in, count, kElementDiffBits) || !Resize(in, list, count)) return;
        for (T& e : list) {
            if (Stops(in)) return;
            ApplySerializedObjectDiffFramed(scope, in, &e, Element());
            if (!Traits::Accept(e)) in.SetError();
        }
    }

    // True when both images hold the same list; element differences also
    // flag x, as the framed comparison reports them.
    static bool VecTValidate(Scope& scope, BitStream<0>& x, BitStream<0>& y) {
        const u64 nx = x.ReadBits(32), ny = y.ReadBits(32);
        if (!Holds(x, nx, Traits::kElementBits) || !Holds(y, ny, Traits::kElementBits)) return false;
        const bool ok = nx == ny;
        tqAssertMsg(ok, "ok");
        bool same = ok;
        const u64 common = nx < ny ? nx : ny;
        for (u64 i = 0; i < common && !x.atEnd && !y.atEnd; ++i)
            same = ValidateSerializedObjectFramed(scope, x, y, Element()) && same;
        SkipElements(x, nx - common);
        SkipElements(y, ny - common);
        return same;
    }
    // The record's form has no result: lists that disagree flag x.
    static void ValidateMember(Scope& scope, BitStream<0>& x, BitStream<0>& y) {
        if (!VecTValidate(scope, x, y)) x.SetError();
    }

    // Each element as a structure row named by its type; the element record
    // comes from T, as the member's own descriptor names none.
    static void VecTDrawPropertyGrid(void* object, const DataBinding&, bool editable) {
        List& list = *static_cast<List*>(object);
        DataBinding d{};
        d.name = Element().name;
        d.type = &Element();
        d.offset = 0;
        d.size = d.elementSize = sizeof(T);
        d.primitive = DataBinding::Structure;
        for (T& e : list) ImGui::PropertyGridFieldEx(&e, d, nullptr, editable);
    }

    static constexpr CustomCallbacks kCallbacks = {&VecTSerialize, &VecTDeserialize, &VecTSkip,
                                                   &VecTMakeDiff,  &VecTApplyDiff,  &ValidateMember,
                                                   &VecTDrawPropertyGrid};
};

}  // namespace tavik::bind
