#pragma once
// What each replicated member carries, checked once per member for every
// routine that walks an image, so all of them agree on where a member ends.
#include <cstring>

#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"

namespace tavik::replication {

enum class Kind : u8 {
    None,    // carries nothing
    Broken,  // a broken record, reported; the routine flags its stream
    Numbers,
    Header,  // a variable array's element count
    String,
    Custom,
    SubObject,
};

// The image routines, the diff routines and validation name faults apart.
struct Texts {
    const char* subObject;
    const char* custom;
};
extern const Texts kImageTexts;
extern const Texts kDiffTexts;
extern const Texts kValidateTexts;

struct Member {
    Kind kind = Kind::None;
    bool varArray = false;  // its count is the value of the header before it
    bool pointer = false;
    u32 numBits = 0;
    u32 arraySize = 0;
    const bind::TypeBinding* sub = nullptr;
    const bind::CustomCallbacks* custom = nullptr;
};

// Member i of type, after the checks that keep every access inside the object.
Member Classify(const bind::TypeBinding& type, u32 i, const Texts& texts);

inline bool CarriesNothing(const bind::TypeBinding& type) {
    return type.replicatedElementCount == 0 && type.replicatedSubObjectCount == 0;
}

inline void RunHook(void* object, const bind::MethodSlot& slot, const bind::TypeBinding& type) {
    if (!slot.IsSet()) return;
    if (type.invokeMethod)
        type.invokeMethod(object, slot);
    else
        bind::InvokeMethod(object, slot);
}

inline u8* MemberAddress(const void* object, const bind::DataBinding& d) {
    return static_cast<u8*>(const_cast<void*>(object)) + d.offset;
}

// Element j of a sub-object or custom member: the pointed-to object for
// pointer members (may be null), else the element in place.
inline void* ElementObject(const void* object, const bind::DataBinding& d, const Member& m, u32 j) {
    u8* at = MemberAddress(object, d) + u64{j} * d.elementSize;
    if (!m.pointer) return at;
    void* target;
    memcpy(&target, at, sizeof(target));
    return target;
}

// The stored bits of a whole member: arrays one element after the other.
inline void SkipBits(BitStream<0>& s, u64 bits) {
    while (bits) {
        const u32 n = bits < 64 ? static_cast<u32>(bits) : 64;
        s.ReadBits(n);
        bits -= n;
        if (s.atEnd && bits) {
            s.SetError();
            return;
        }
    }
}

// Reads the framing marker and flags the stream unless it is the one expected.
inline void ExpectMarker(BitStream<0>& s, u64 marker) {
    if (s.ReadBits(64) != marker) s.SetError();
}

// The image routines' walk: visit(d, m, i) for each member that goes into
// the stream, in order; a broken member fails the stream and is passed over.
template <class Visit>
void ForEachImageMember(BitStreamBase& s, const bind::TypeBinding& type, Visit&& visit) {
    const bind::DataBinding* members = type.members.Data();
    for (u32 i = 0; i < type.members.Size(); ++i) {
        const Member m = Classify(type, i, kImageTexts);
        if (m.kind == Kind::None) continue;
        if (m.kind == Kind::Broken) {
            s.SetError();
            continue;
        }
        visit(members[i], m, i);
    }
}

// A count read from a stream may exceed what the member holds.
inline bool CountFits(BitStreamBase& s, u64 count, const Member& m) {
    if (count <= m.arraySize) return true;
    s.SetError();
    return false;
}

}  // namespace tavik::replication
