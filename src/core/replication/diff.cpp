// Diffs of two images of one type: one bit for an unchanged object or member,
// changed numbers as the exclusive-or of old and new stored bits. The writer
// writes optimistically and rewinds to a saved position when a member or the
// object turned out unchanged.
#include "core/replication/members.h"
#include "core/replication/replication_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

using bind::DataBinding;
using bind::TypeBinding;
using namespace replication;

namespace {

constexpr u32 kStackXors = 128;

// Two 64-bit markers round a single 0 bit, 129 bits: the framed reader steps over it without
// touching its target.
void WriteUnchangedElement(BitStream<1>& out) {
    out.WriteBits(kObjectBeginMarker, 64);
    out.WriteBit(false);
    out.WriteBits(kObjectEndMarker, 64);
}

// Compares one member at a time, a being the old image and b the new one. Short of a failure, both
// are read to the member's end even when nothing is written, because the next member starts there.
struct DiffWriter {
    Scope& scope;
    BitStream<1>& out;
    BitStream<0>& a;
    BitStream<0>& b;

    // The change flag precedes the values, so the xors are collected first. Elements past the old
    // count are compared with 0: old {5, 7} and new {5, 6, 9} give 0, 1, 9 behind a 1 bit. Old
    // elements past the new count are only read, to move a forward.
    bool Numbers(const Member& m, u32 na, u32 nb) {
        const u32 n = na > nb ? na : nb;
        u64 stack[kStackXors];
        u64* x = nb <= kStackXors ? stack : scope.Alloc<u64>(nb);
        bool changed = false;
        for (u32 j = 0; j < n; ++j) {
            const u64 va = j < na ? a.ReadBits(m.numBits) : 0;
            const u64 vb = j < nb ? b.ReadBits(m.numBits) : 0;
            if (j >= nb) continue;
            x[j] = va ^ vb;
            changed |= x[j] != 0;
        }
        out.WriteBit(changed);
        if (changed)
            for (u32 j = 0; j < nb; ++j) out.WriteBits(x[j], m.numBits);
        return changed;
    }

    // An 8-bit length is at most 255, so both buffers suffice. For "health" to "heart" the output
    // is a 1 bit, length 5, start 3 and "rt"; a new empty text ends after its length 0, with no
    // start.
    bool String() {
        char va[256], vb[256];
        const u32 la = static_cast<u32>(a.ReadBits(8));
        for (u32 k = 0; k < la; ++k) va[k] = static_cast<char>(a.ReadBits(8));
        const u32 lb = static_cast<u32>(b.ReadBits(8));
        for (u32 k = 0; k < lb; ++k) vb[k] = static_cast<char>(b.ReadBits(8));
        const bool changed = la != lb || memcmp(va, vb, lb) != 0;
        out.WriteBit(changed);
        if (!changed) return false;
        out.WriteBits(lb, 8);
        if (lb == 0) return true;
        // At least one character follows the shared part, so a value that is
        // a proper prefix of the old one ("abc" -> "ab") is sent too.
        u32 start = 0;
        while (start < la && start + 1 < lb && va[start] == vb[start]) ++start;
        out.WriteBits(start, 8);
        for (u32 k = start; k < lb; ++k) out.WriteBits(static_cast<u8>(vb[k]), 8);
        return true;
    }

    // False (after flagging out) when the diff cannot go on in step.
    bool Custom(const DataBinding& d, const Member& m, bool& changed) {
        const bind::CustomCallbacks& cc = *m.custom;
        if (!tqVerifyMsg(cc.fnMakeDiff, tqREPLICATION_TEXT_DIFF_CUSTOM)) return false;
        const bool inA = !m.pointer || a.ReadBit();
        const bool inB = !m.pointer || b.ReadBit();
        if (inA != inB) out.SetError();
        const BitStreamBase::Position at = out.SaveState();
        out.WriteBit(true);
        changed = false;
        if (inB) {
            if (inA) {
                changed = cc.fnMakeDiff(scope, out, a, b);
            } else {
                if (!tqVerifyMsg(d.type, tqREPLICATION_TEXT_D_TYPE)) return false;
                u32 bytes = 0;
                const u64* image = GetDefaultSerializedObject(scope, *d.type, bytes);
                BitStream<0> old(image, bytes / 8);
                changed = cc.fnMakeDiff(scope, out, old, b);
            }
        } else if (inA) {
            // The old object has no counterpart in b, yet its data must be passed over to keep a
            // in step; changed stays false and the member goes out as a 0 bit.
            if (!tqVerifyMsg(cc.fnSkip, tqREPLICATION_TEXT_DIFF_CUSTOM)) return false;
            cc.fnSkip(a);
        }
        if (!changed) {
            out.RestoreState(at);
            out.WriteBit(false);
        }
        return true;
    }

    // Writes one entry per new element: a framed diff, or a lone 0 bit for a pointer absent in
    // both images. Above one element a leading change bit covers the array, so three unchanged
    // elements take 1 bit instead of 1 + 3 * 129 = 388. DiffApplier::SubObject relies on this
    // layout.
    bool SubObject(const Member& m, u32 na, u32 nb) {
        const u32 n = nb;
        const u32 count = m.varArray ? (na > nb ? na : nb) : m.arraySize;
        const BitStreamBase::Position at = out.SaveState();
        if (n > 1) out.WriteBit(true);
        const u64* image = nullptr;
        u32 imageBytes = 0;
        bool changed = false;
        bool firstInB = false;
        for (u32 j = 0; j < count; ++j) {
            const bool inA = j < na && (!m.pointer || a.ReadBit());
            const bool inB = j < nb && (!m.pointer || b.ReadBit());
            if (j == 0) firstInB = inB;
            if (m.pointer && j < na && j < nb && inA != inB) out.SetError();
            // Past the new count nothing is written, as the reader stops there. A pointer that
            // became null inside it, flagged above, still fills its place with an unchanged
            // element.
            if (j >= n || (inA && !inB)) {
                if (inA) SkipSerializedObjectFramed(a, *m.sub);
                if (j < n) WriteUnchangedElement(out);
                continue;
            }
            if (!inB) {
                out.WriteBit(false);
                continue;
            }
            const BitStreamBase::Position element = out.SaveState();
            bool changedJ;
            if (inA) {
                changedJ = WriteSerializedObjectDiffFramed(scope, out, a, b, *m.sub);
            } else {
                if (!image) image = GetDefaultSerializedObject(scope, *m.sub, imageBytes);
                BitStream<0> old(image, imageBytes / 8);
                changedJ = WriteSerializedObjectDiffFramed(scope, out, old, b, *m.sub);
            }
            if (!changedJ) {
                out.RestoreState(element);
                WriteUnchangedElement(out);
            }
            changed |= changedJ;
        }
        // Rewinding to at also drops the leading bit, so the array's 0 bit is written anew. A new
        // count of 0 writes nothing.
        if (!changed) {
            out.RestoreState(at);
            // A single absent pointer target is one 0 bit, as the reader
            // expects for it, not an unchanged framed element.
            if (n == 1 && firstInB)
                WriteUnchangedElement(out);
            else if (n >= 1)
                out.WriteBit(false);
        }
        return changed;
    }
};

}  // namespace

// Returns whether b differs from a; an unchanged object is a single 0 bit. True also comes back
// after a broken member or a bad count, so a caller must look at out's error flag as well.
bool WriteSerializedObjectDiff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b,
                               const TypeBinding& type) {
    // No bit at all is written here; ApplySerializedObjectDiff makes the same test and reads none.
    if (CarriesNothing(type)) return false;
    const BitStreamBase::Position start = out.SaveState();
    out.WriteBit(true);
    DiffWriter w{scope, out, a, b};
    bool changed = false;
    s64 headerA = -1, headerB = -1;
    for (u32 i = 0; i < type.members.Size(); ++i) {
        const DataBinding& d = type.members.Data()[i];
        const Member m = Classify(type, i, kDiffTexts);
        // Taken over and cleared before the kind is looked at, so a count reaches only the member
        // directly after its header.
        const s64 countA = headerA, countB = headerB;
        headerA = headerB = -1;
        if (m.kind == Kind::None) continue;
        // The images cannot be read in step past a broken member.
        if (m.kind == Kind::Broken) {
            out.SetError();
            return true;
        }
        u32 na = m.arraySize, nb = m.arraySize;
        if (m.varArray) {
            // A header of 0 bits passes Classify but carries nothing, which leaves the counts at
            // -1. A 64-bit count with its top bit set turns negative and is refused here too.
            if (!tqVerifyMsg(countA >= 0 && countB >= 0, tqREPLICATION_TEXT_COUNTS_KNOWN)) {
                out.SetError();
                return true;
            }
            const bool fitA = CountFits(a, static_cast<u64>(countA), m);
            const bool fitB = CountFits(b, static_cast<u64>(countB), m);
            if (!fitA || !fitB) {
                out.SetError();
                return true;
            }
            na = static_cast<u32>(countA);
            nb = static_cast<u32>(countB);
        }
        switch (m.kind) {
            case Kind::Header: {
                const u64 va = a.ReadBits(m.numBits);
                const u64 vb = b.ReadBits(m.numBits);
                out.WriteBit(va != vb);
                if (va != vb) out.WriteBits(va ^ vb, m.numBits);
                changed |= va != vb;
                headerA = static_cast<s64>(va);
                headerB = static_cast<s64>(vb);
                break;
            }
            case Kind::String:
                changed |= w.String();
                break;
            case Kind::Custom: {
                bool changedM = false;
                if (!w.Custom(d, m, changedM)) {
                    out.SetError();
                    return true;
                }
                changed |= changedM;
                break;
            }
            case Kind::SubObject:
                changed |= w.SubObject(m, na, nb);
                break;
            default:
                changed |= w.Numbers(m, na, nb);
                break;
        }
    }
    if (!changed) {
        out.RestoreState(start);
        out.WriteBit(false);
    }
    return changed;
}

// Writes its own pair of markers even when nothing changed. The end checks on a and b tell whether
// the walk consumed exactly one object from them.
bool WriteSerializedObjectDiffFramed(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b,
                                     const TypeBinding& type) {
    ExpectMarker(a, kObjectBeginMarker);
    ExpectMarker(b, kObjectBeginMarker);
    out.WriteBits(kObjectBeginMarker, 64);
    const bool changed = WriteSerializedObjectDiff(scope, out, a, b, type);
    ExpectMarker(a, kObjectEndMarker);
    ExpectMarker(b, kObjectEndMarker);
    out.WriteBits(kObjectEndMarker, 64);
    return changed;
}

namespace {

// Replays a diff onto a live object in place, so members applied before a failure keep their new
// values. The object must still hold the old values, as numbers arrive as xors.
struct DiffApplier {
    Scope& scope;
    BitStream<0>& in;
    void* object;
    bool clamped = false;

    // Elements at or past the old count start from stored bits 0.
    void Number(const DataBinding& d, u32 j, u64 x, bool fresh) {
        if (!d.format.IsQuantized()) {
            d.WriteUnsigned(object, j, (fresh ? 0 : d.ReadUnsigned(object, j)) ^ x);
            return;
        }
        // The xor works on stored bits, so the live value is quantised first. In an offset format
        // with minimum 10, a live 15 is stored as 5; x = 3 gives 6, which reads back as 16.
        const u64 old = fresh ? 0 : d.Quantize(d.ReadUnsigned(object, j));
        d.WriteUnsigned(object, j, d.Unquantize(x ^ old, clamped));
    }

    // Gives elements brought into use by a grown count the baseline the writer compared them with.
    // Without it old {5} to new {5, 0} would leave a stale second element, because both xors are 0
    // and the array sends only a 0 bit.
    void ResetElements(const DataBinding& d, const Member& m, u32 from, u32 to) {
        if (from >= to) return;
        if (m.kind == Kind::SubObject) {
            u32 bytes = 0;
            const u64* image = GetDefaultSerializedObject(scope, *m.sub, bytes);
            for (u32 j = from; j < to; ++j) {
                void* target = ElementObject(object, d, m, j);
                if (!target) continue;
                BitStream<0> reset(image, bytes / 8);
                DeserializeObjectFramed(reset, target, *m.sub);
            }
            return;
        }
        bool ignored = false;
        // Stored 0 need not be the value 0: with a declared minimum of 10 it means 10. A clamp
        // here says nothing about the incoming stream, so it is not recorded.
        const u64 zero = d.Unquantize(0, ignored);
        for (u32 j = from; j < to; ++j) d.WriteUnsigned(object, j, zero);
    }

    // False when the diff cannot be followed further.
    bool String(const DataBinding& d) {
        rde::string& value = *reinterpret_cast<rde::string*>(MemberAddress(object, d));
        const u32 length = static_cast<u32>(in.ReadBits(8));
        // The writer sends no start for an empty text; reading one would eat the next member's
        // bits.
        if (length == 0) {
            value.assign("", 0);
            return true;
        }
        const u32 start = static_cast<u32>(in.ReadBits(8));
        // The shared part must exist on this side too.
        if (start >= length || start > value.length()) {
            in.SetError();
            return false;
        }
        char buffer[256];
        memcpy(buffer, value.c_str(), start);
        for (u32 k = start; k < length; ++k) buffer[k] = static_cast<char>(in.ReadBits(8));
        value.assign(buffer, length);
        return true;
    }

    bool SubObject(const DataBinding& d, const Member& m, u32 n) {
        // The leading bit exists only for two or more elements, and a 0 there leaves the whole
        // array as it is.
        if (n > 1 && !in.ReadBit()) return true;
        for (u32 j = 0; j < n; ++j) {
            void* target = ElementObject(object, d, m, j);
            if (target) {
                ApplySerializedObjectDiffFramed(scope, in, target, *m.sub);
            } else if (in.ReadBit()) {
                // A diff for an object this side does not have.
                in.SetError();
                return false;
            }
        }
        return true;
    }
};

}  // namespace

void ApplySerializedObjectDiff(Scope& scope, BitStream<0>& in, void* object, const TypeBinding& type) {
    if (CarriesNothing(type) || in.atEnd) return;
    // A 0 bit leaves the object untouched, and the afterDeserialize hook is not run for it.
    if (!in.ReadBit()) return;
    DiffApplier apply{scope, in, object};
    // Both counts are needed: the old one tells which elements are fresh, the new one how many the
    // stream covers.
    u64 oldCount = 0, newCount = 0;
    for (u32 i = 0; i < type.members.Size(); ++i) {
        const DataBinding& d = type.members.Data()[i];
        const Member m = Classify(type, i, kDiffTexts);
        if (m.kind == Kind::None) continue;
        if (m.kind == Kind::Broken) {
            in.SetError();
            break;
        }
        u32 n = m.arraySize, old = m.arraySize;
        if (m.varArray) {
            // Checked before any element is touched.
            if (!CountFits(in, newCount, m)) break;
            n = static_cast<u32>(newCount);
            // Going from 2 to 5 elements resets 2, 3 and 4; going from 5 to 2 resets none and
            // leaves the elements past the count as they were.
            old = oldCount < n ? static_cast<u32>(oldCount) : n;
            apply.ResetElements(d, m, old, n);
        }
        if (m.kind == Kind::Header) oldCount = newCount = d.ReadUnsigned(object, 0);
        // Sub-objects handle their own flag, because a single one has none ahead of its frame.
        if (m.kind != Kind::SubObject && !in.ReadBit()) continue;
        bool inStep = true;
        switch (m.kind) {
            case Kind::String:
                inStep = apply.String(d);
                break;
            case Kind::Custom: {
                void* target = ElementObject(object, d, m, 0);
                inStep = tqVerifyMsg(m.custom->fnApplyDiff, tqREPLICATION_TEXT_DIFF_CUSTOM) && target;
                if (inStep)
                    m.custom->fnApplyDiff(scope, in, target);
                else
                    in.SetError();
                break;
            }
            case Kind::SubObject:
                inStep = apply.SubObject(d, m, n);
                break;
            default:
                for (u32 j = 0; j < n; ++j) apply.Number(d, j, in.ReadBits(m.numBits), j >= old);
                if (m.kind == Kind::Header) newCount = d.ReadUnsigned(object, 0);
                break;
        }
        if (!inStep) break;
    }
    if (apply.clamped) in.SetError();
    // Reached after a break as well, so the hook may meet an object updated only up to the failing
    // member.
    RunHook(object, type.afterDeserialize, type);
}

void ApplySerializedObjectDiffFramed(Scope& scope, BitStream<0>& in, void* object, const TypeBinding& type) {
    ExpectMarker(in, kObjectBeginMarker);
    ApplySerializedObjectDiff(scope, in, object, type);
    ExpectMarker(in, kObjectEndMarker);
}

}  // namespace tavik
