// Full images: writing, reading, skipping and comparing, member by member.
#include "tavik/core/replication/serialize.h"

#include <cstring>

#include "core/replication/members.h"
#include "core/replication/replication_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

using bind::DataBinding;
using bind::TypeBinding;

namespace replication {

const Texts kImageTexts{tqREPLICATION_TEXT_SUB_OBJECT, tqREPLICATION_TEXT_CUSTOM};
const Texts kDiffTexts{tqREPLICATION_TEXT_DIFF_SUB_OBJECT, tqREPLICATION_TEXT_DIFF_CUSTOM};
const Texts kValidateTexts{tqREPLICATION_TEXT_VALIDATE_SUB_OBJECT, tqREPLICATION_TEXT_CUSTOM};

namespace {
// The sum is 64-bit so that it does not wrap: offset 0xFFFFFFFC plus size 8 is 0x100000004 here,
// where 32 bits would give 4 and pass.
bool Fits(const TypeBinding& type, u64 offset, u64 size) {
    return tqVerifyMsg(offset + size <= type.size, tqREPLICATION_TEXT_MEMBER_FITS);
}

// The count lives in the member directly before the array, so that member must exist, be
// replicated and be a header. Kind::None here means no objection, not a final kind.
Kind ClassifyVarArray(const TypeBinding& type, u32 i) {
    if (!tqVerifyMsg(i != 0, tqREPLICATION_TEXT_NO_HEADER)) return Kind::Broken;
    const DataBinding& prev = type.members.Data()[i - 1];
    if (!tqVerifyMsg(prev.format.Replicate() && prev.format.IsVarArrayHeader(), tqREPLICATION_TEXT_PREV_HEADER))
        return Kind::Broken;
    return Kind::None;
}
}  // namespace

// Settles kind and sizes from the descriptor alone, so a writer and a reader given the same type
// reach the same answer. The order matters: a string is settled before the count and element
// checks, custom and sub-object before the bit count, which they do not use.
Member Classify(const TypeBinding& type, u32 i, const Texts& texts) {
    const DataBinding& d = type.members.Data()[i];
    const bind::DataFormat& f = d.format;
    Member m;
    if (!f.Replicate()) return m;
    m.arraySize = f.ArraySize();
    m.numBits = f.NumBits();
    m.pointer = f.IsPointer();
    m.varArray = f.IsVarArray();
    if (f.IsString()) {
        m.kind = Fits(type, d.offset, sizeof(rde::string)) ? Kind::String : Kind::Broken;
        return m;
    }
    // An empty member is reported but stays Kind::None: the walks pass over it without flagging
    // their stream.
    if (!tqVerifyMsg(m.arraySize != 0, tqREPLICATION_TEXT_EMPTY)) return m;
    if (m.varArray && ClassifyVarArray(type, i) == Kind::Broken) {
        m.kind = Kind::Broken;
        return m;
    }
    // Broken from here on, so a failed check can simply return m; the kind is replaced once its
    // branch's checks have passed.
    m.kind = Kind::Broken;
    if (f.IsCustom()) {
        m.custom = f.extra.customCallbacks;
        if (!tqVerifyMsg(m.arraySize == 1 && m.custom, texts.custom)) return m;
        if (m.pointer && !tqVerifyMsg(d.elementSize == sizeof(void*), texts.custom)) return m;
        if (!Fits(type, d.offset, m.pointer ? sizeof(void*) : d.size)) return m;
        m.kind = Kind::Custom;
        return m;
    }
    if (f.IsSubObject()) {
        m.sub = f.extra.subObject;
        if (!tqVerifyMsg(m.sub, texts.subObject)) return m;
        // ElementObject steps by elementSize, so it must be a pointer's size or exactly the
        // sub-type's, and the total must match: three in-place objects of 24 bytes need size 72.
        const u64 element = m.pointer ? sizeof(void*) : m.sub->size;
        if (!tqVerifyMsg(d.elementSize == element && d.size == element * m.arraySize, texts.subObject)) return m;
        if (!Fits(type, d.offset, d.size)) return m;
        m.kind = Kind::SubObject;
        return m;
    }
    // A header with 0 bits ends here too, so an array after it finds no count in the diff, skip
    // and validation walks.
    if (m.numBits == 0) {
        m.kind = Kind::None;
        return m;
    }
    // Values travel through a u64, which limits elements to 64 bits and 8 bytes. Both extents are
    // checked because elementSize * arraySize and size are separate descriptor data.
    if (!tqVerifyMsg(m.numBits <= 64, tqREPLICATION_TEXT_NUM_BITS) ||
        !tqVerifyMsg(d.elementSize <= 8, "elementSize <= 8") ||
        !Fits(type, d.offset, u64{d.elementSize} * m.arraySize) || !Fits(type, d.offset, d.size))
        return m;
    if (f.IsVarArrayHeader()) {
        // A count is one plain unsigned integer.
        if (!tqVerifyMsg(m.arraySize == 1 && !f.IsQuantized() && d.primitive >= DataBinding::S8 &&
                             d.primitive <= DataBinding::U64,
                         tqREPLICATION_TEXT_BAD_HEADER))
            return m;
        m.kind = Kind::Header;
        return m;
    }
    m.kind = Kind::Numbers;
    return m;
}

}  // namespace replication

using namespace replication;

namespace {

// A text of 256 characters or more fails the stream but keeps it readable:
// its length's low 8 bits go out, then that many characters.
void WriteString(BitStream<1>& s, const rde::string& text) {
    u32 length = text.length();
    if (length >= 256) {
        s.SetError();
        // A text of 300 characters goes out as length 44 and its first 44 characters; one of 256
        // goes out empty.
        length &= 0xFFu;
    }
    s.WriteBits(length, 8);
    for (u32 k = 0; k < length; ++k) s.WriteBits(static_cast<u8>(text.c_str()[k]), 8);
}

// Length and characters into a 256-byte buffer; returns the length.
u32 ReadString(BitStream<0>& s, char (&buffer)[256]) {
    // Eight bits give at most 255, so the buffer cannot overrun. No terminator is stored; callers
    // must use the returned length.
    const u32 length = static_cast<u32>(s.ReadBits(8));
    for (u32 k = 0; k < length; ++k) buffer[k] = static_cast<char>(s.ReadBits(8));
    return length;
}

}  // namespace

namespace {
thread_local bool t_keepMatchingValues = false;

// Whether element j of d already writes bits. A value outside its range is
// never kept: it reads back clamped, as the writer stored it.
bool WritesBits(const DataBinding& d, const void* object, u32 j, u64 bits) {
    const u64 value = d.ReadUnsigned(object, j);
    if (d.format.IsFloatRange()) {
        const u32 word = static_cast<u32>(value);
        float v;
        memcpy(&v, &word, 4);
        const bind::DataFormat::FloatRange r = d.format.extra.frange;
        if (!(v >= r.min && v <= r.max)) return false;
    } else {
        const bind::DataFormat::IntRange r = d.format.extra.irange;
        // The value arrives zero-extended, so the cast restores the sign: an S8 of 0xFB is -5, not
        // 251.
        const s32 i = d.primitive == DataBinding::S8    ? static_cast<s8>(value)
                      : d.primitive == DataBinding::S16 ? static_cast<s16>(value)
                                                        : static_cast<s32>(static_cast<u32>(value));
        if (d.format.NumBits() > 32 || i < r.min || i > r.max) return false;
    }
    return d.Quantize(value) == bits;
}
}  // namespace

// The previous state is remembered so that these objects nest: an inner one ending does not switch
// the outer one off. They must end in reverse order, on the thread that made them.
KeepMatchingValues::KeepMatchingValues() : m_previous(t_keepMatchingValues) { t_keepMatchingValues = true; }
KeepMatchingValues::~KeepMatchingValues() { t_keepMatchingValues = m_previous; }
bool KeepMatchingValues::Active() { return t_keepMatchingValues; }

// Writes the members in descriptor order with no names or types, so a reader needs the same type
// description. Values and counts are read only after the hook, which may change them.
void SerializeObject(BitStream<1>& s, const void* object, const TypeBinding& type) {
    if (CarriesNothing(type)) return;
    // The hook may pack derived state into the object before it is written.
    RunHook(const_cast<void*>(object), type.beforeSerialize, type);
    const DataBinding* members = type.members.Data();
    ForEachImageMember(s, type, [&](const DataBinding& d, const Member& m, u32 i) {
        u32 n = m.arraySize;
        if (m.varArray) {
            const DataBinding& header = members[i - 1];
            // A 4-bit header holding 17 went out as 1; the stream is flagged, but if 17 elements
            // fit the member they are still written.
            const u64 count = header.ReadUnsigned(object, 0);
            // The header went out masked to its bit count: a reader would see another count.
            if ((count & BitMask(header.format.NumBits())) != count) s.SetError();
            // An excessive count falls back to the declared size, which keeps the reads inside the
            // member.
            n = CountFits(s, count, m) ? static_cast<u32>(count) : m.arraySize;
        }
        switch (m.kind) {
            case Kind::String:
                WriteString(s, *reinterpret_cast<const rde::string*>(MemberAddress(object, d)));
                break;
            case Kind::Custom: {
                if (!tqVerifyMsg(m.custom->fnSerialize, tqREPLICATION_TEXT_CUSTOM)) {
                    s.SetError();
                    break;
                }
                const void* target = ElementObject(object, d, m, 0);
                if (m.pointer) s.WriteBit(target != nullptr);
                if (target) m.custom->fnSerialize(s, target);
                break;
            }
            case Kind::SubObject:
                for (u32 j = 0; j < n; ++j) {
                    const void* target = ElementObject(object, d, m, j);
                    if (m.pointer) s.WriteBit(target != nullptr);
                    if (target) SerializeObjectFramed(s, target, *m.sub);
                }
                break;
            default:
                for (u32 j = 0; j < n; ++j) s.WriteBits(d.Quantize(d.ReadUnsigned(object, j)), m.numBits);
                break;
        }
    });
}

// Reads into an existing object: pointer targets are not created, and a clear presence bit leaves
// the object's own target alone. Errors flag s without stopping the walk, so the caller has to
// check s before relying on the object.
void DeserializeObject(BitStream<0>& s, void* object, const TypeBinding& type) {
    if (CarriesNothing(type)) return;
    const DataBinding* members = type.members.Data();
    u64 numbers = 0;
    bool clamped = false;
    const bool keep = t_keepMatchingValues;
    ForEachImageMember(s, type, [&](const DataBinding& d, const Member& m, u32 i) {
        u32 n = m.arraySize;
        // Checked before any element is written.
        if (m.varArray) {
            const u64 count = members[i - 1].ReadUnsigned(object, 0);
            // The return leaves only this visit: the array's bits stay unread and later members
            // are still walked on the flagged stream.
            if (!CountFits(s, count, m)) return;
            n = static_cast<u32>(count);
        }
        switch (m.kind) {
            case Kind::String: {
                char buffer[256];
                const u32 length = ReadString(s, buffer);
                reinterpret_cast<rde::string*>(MemberAddress(object, d))->assign(buffer, length);
                break;
            }
            case Kind::Custom: {
                if (!tqVerifyMsg(m.custom->fnDeserialize, tqREPLICATION_TEXT_CUSTOM)) {
                    s.SetError();
                    break;
                }
                if (m.pointer && !s.ReadBit()) break;
                void* target = ElementObject(object, d, m, 0);
                if (target)
                    m.custom->fnDeserialize(s, target);
                else
                    s.SetError();
                break;
            }
            case Kind::SubObject:
                for (u32 j = 0; j < n; ++j) {
                    if (m.pointer && !s.ReadBit()) continue;
                    void* target = ElementObject(object, d, m, j);
                    if (target) {
                        DeserializeObjectFramed(s, target, *m.sub);
                    } else {
                        // Nothing to read into: stay in step.
                        s.SetError();
                        SkipSerializedObjectFramed(s, *m.sub);
                    }
                }
                break;
            default:
                for (u32 j = 0; j < n; ++j) {
                    const u64 bits = s.ReadBits(m.numBits);
                    // The bits were read first, so keeping a value does not put the stream out of
                    // step. With a range of 0 to 1 in 8 bits, a live 0.5 is stored as 128, which
                    // would read back as about 0.502.
                    if (keep && d.format.IsQuantized() && WritesBits(d, object, j, bits)) continue;
                    d.WriteUnsigned(object, j, d.Unquantize(bits, clamped));
                    // A count that does not survive its member's width would
                    // make Skip and Deserialize part ways.
                    if (m.kind == Kind::Header && d.ReadUnsigned(object, 0) != bits) s.SetError();
                }
                numbers += n;
                break;
        }
    });
    if (numbers > type.replicatedElementCount || clamped) s.SetError();
    // Runs on a flagged stream too, so the hook may meet partly read data.
    RunHook(object, type.afterDeserialize, type);
}

// Moves s past one object without having one, so counts come from the stream, where
// DeserializeObject takes them from the object. It has to consume exactly the bits SerializeObject
// wrote.
void SkipSerializedObject(BitStream<0>& s, const TypeBinding& type) {
    if (CarriesNothing(type)) return;
    // A variable array's count is the header read just before it.
    u64 header = 0;
    u32 headerAt = ~0u;
    ForEachImageMember(s, type, [&](const DataBinding&, const Member& m, u32 i) {
        u32 n = m.arraySize;
        if (m.varArray) {
            // For i = 0, i - 1 wraps to ~0u, the initial value of headerAt, so index 0 needs its
            // own test.
            if (i == 0 || headerAt != i - 1 || !CountFits(s, header, m)) {
                s.SetError();
                return;
            }
            n = static_cast<u32>(header);
        }
        switch (m.kind) {
            case Kind::String:
                SkipBits(s, 8 * s.ReadBits(8));
                break;
            case Kind::Custom:
                if (!tqVerifyMsg(m.custom->fnSkip, tqREPLICATION_TEXT_CUSTOM)) {
                    s.SetError();
                    break;
                }
                if (!m.pointer || s.ReadBit()) m.custom->fnSkip(s);
                break;
            case Kind::SubObject:
                for (u32 j = 0; j < n; ++j)
                    if (!m.pointer || s.ReadBit()) SkipSerializedObjectFramed(s, *m.sub);
                break;
            case Kind::Header:
                header = s.ReadBits(m.numBits);
                headerAt = i;
                break;
            default:
                // The product is 64-bit and the array is skipped as one run: 100 elements of 12
                // bits are 1200 bits, 18 reads of 64 and one of 48.
                SkipBits(s, u64{n} * m.numBits);
                break;
        }
    });
}

namespace {

// One element of x and of y, or of the one that holds it: the streams stay in step.
void ValidateElements(Scope& scope, BitStream<0>& x, BitStream<0>& y, const Member& m, u32 nx, u32 ny) {
    // Walks to the larger count, so the surplus of the longer side is skipped and both streams end
    // behind the array. A difference is recorded on x.
    const u32 n = nx > ny ? nx : ny;
    for (u32 j = 0; j < n; ++j) {
        const bool inX = j < nx && (!m.pointer || x.ReadBit());
        const bool inY = j < ny && (!m.pointer || y.ReadBit());
        if (inX != inY) x.SetError();
        if (inX && inY)
            ValidateSerializedObjectFramed(scope, x, y, *m.sub);
        else if (inX)
            SkipSerializedObjectFramed(x, *m.sub);
        else if (inY)
            SkipSerializedObjectFramed(y, *m.sub);
    }
}

// fnValidate is called only with data on both sides. When one side is absent, the other's data is
// skipped to keep its stream in step.
void ValidateCustom(Scope& scope, BitStream<0>& x, BitStream<0>& y, const Member& m) {
    const bind::CustomCallbacks& cc = *m.custom;
    const bool inX = !m.pointer || x.ReadBit();
    const bool inY = !m.pointer || y.ReadBit();
    if (inX != inY) x.SetError();
    if (inX && inY) {
        if (tqVerifyMsg(cc.fnValidate, tqREPLICATION_TEXT_CUSTOM))
            cc.fnValidate(scope, x, y);
        else
            x.SetError();
        return;
    }
    for (BitStream<0>* s : {inX ? &x : nullptr, inY ? &y : nullptr}) {
        if (!s) continue;
        if (tqVerifyMsg(cc.fnSkip, tqREPLICATION_TEXT_CUSTOM))
            cc.fnSkip(*s);
        else
            x.SetError();
    }
}

}  // namespace

// The verdict is x's error flag; the return value is true on every path, so a caller has to look
// at x. Differences do not stop the walk, only a broken member or an unusable count does.
bool ValidateSerializedObject(Scope& scope, BitStream<0>& x, BitStream<0>& y, const TypeBinding& type) {
    if (CarriesNothing(type)) return true;
    s64 headerX = -1, headerY = -1;
    for (u32 i = 0; i < type.members.Size(); ++i) {
        const Member m = Classify(type, i, kValidateTexts);
        const s64 countX = headerX, countY = headerY;
        headerX = headerY = -1;
        if (m.kind == Kind::None) continue;
        // Out of step from here: nothing further can be compared.
        if (m.kind == Kind::Broken) {
            x.SetError();
            return true;
        }
        u32 nx = m.arraySize, ny = m.arraySize;
        if (m.varArray) {
            // A negative count means that no header was read just before, or that a 64-bit count
            // had its top bit set, so it is refused ahead of the unsigned conversion.
            if (countX < 0 || countY < 0 || !CountFits(x, static_cast<u64>(countX), m) ||
                !CountFits(y, static_cast<u64>(countY), m)) {
                x.SetError();
                return true;
            }
            nx = static_cast<u32>(countX);
            ny = static_cast<u32>(countY);
        }
        switch (m.kind) {
            case Kind::String: {
                char bx[256], by[256];
                const u32 lx = ReadString(x, bx);
                const u32 ly = ReadString(y, by);
                if (lx != ly || memcmp(bx, by, lx) != 0) x.SetError();
                break;
            }
            case Kind::Custom:
                ValidateCustom(scope, x, y, m);
                break;
            case Kind::SubObject:
                ValidateElements(scope, x, y, m, nx, ny);
                break;
            case Kind::Header:
                headerX = static_cast<s64>(x.ReadBits(m.numBits));
                headerY = static_cast<s64>(y.ReadBits(m.numBits));
                // Unequal counts are flagged but both are kept, because x and y still have to be
                // read by their own numbers of elements.
                if (headerX != headerY) x.SetError();
                break;
            default:
                for (u32 j = 0; j < (nx > ny ? nx : ny); ++j) {
                    const u64 vx = j < nx ? x.ReadBits(m.numBits) : 0;
                    const u64 vy = j < ny ? y.ReadBits(m.numBits) : 0;
                    if (vx != vy || nx != ny) x.SetError();
                }
                break;
        }
    }
    return true;
}

void SerializeObjectFramed(BitStream<1>& s, const void* object, const TypeBinding& type) {
    // The callback replaces the markers as well as the contents, so it has to write both in the
    // layout DeserializeObjectFramed reads.
    if (type.serializeCustom) {
        type.serializeCustom(s, object, type);
        return;
    }
    s.WriteBits(kObjectBeginMarker, 64);
    SerializeObject(s, object, type);
    s.WriteBits(kObjectEndMarker, 64);
}

// The generic reader also reads what a type's serializeCustom wrote.
void DeserializeObjectFramed(BitStream<0>& s, void* object, const TypeBinding& type) {
    ExpectMarker(s, kObjectBeginMarker);
    DeserializeObject(s, object, type);
    ExpectMarker(s, kObjectEndMarker);
}

void SkipSerializedObjectFramed(BitStream<0>& s, const TypeBinding& type) {
    ExpectMarker(s, kObjectBeginMarker);
    SkipSerializedObject(s, type);
    ExpectMarker(s, kObjectEndMarker);
}

bool ValidateSerializedObjectFramed(Scope& scope, BitStream<0>& x, BitStream<0>& y, const TypeBinding& type) {
    // Two passes: the begin markers, then the contents followed by the end markers. A wrong marker
    // on either side flags x, which carries the verdict, while y is flagged only for its own.
    for (u64 marker : {kObjectBeginMarker, kObjectEndMarker}) {
        if (marker == kObjectEndMarker) ValidateSerializedObject(scope, x, y, type);
        const u64 mx = x.ReadBits(64);
        const u64 my = y.ReadBits(64);
        if (mx != marker || my != marker) x.SetError();
        if (my != marker) y.SetError();
    }
    return true;
}

// Serialises a freshly made object, framed; the diff routines use the image as the old side of
// elements that did not exist before. The memory comes from scope, so the image must not outlive
// it. On failure the result is null with bytesOut 0.
u64* GetDefaultSerializedObject(Scope& scope, const TypeBinding& type, u32& bytesOut) {
    tqPROFILE_ZONE("GetDefaultSerializedObject");
    bytesOut = 0;
    void* object = scope.Alloc(type.size ? type.size : 1, type.alignment);
    const bind::ConstructorBinding* construct = nullptr;
    // Searched from the end, so of several usable [default] constructors the last one is taken.
    // With none, the object is zeroed memory.
    for (u32 k = type.constructors.Size(); k-- > 0 && !construct;) {
        const bind::ConstructorBinding& c = type.constructors.Data()[k];
        if (c.construct && c.name && strcmp(c.name, "[default]") == 0) construct = &c;
    }
    if (construct)
        construct->construct(object, nullptr);
    else
        memset(object, 0, type.size);

    // Reserves 64 words per started 8 bytes of the object plus 64 more, at least 129: size 20
    // gives 64 * 4 = 256 words, size 8 gives 128 and so 129.
    const u32 words = 64 * ((type.size + 7) / 8 + 1) > 129 ? 64 * ((type.size + 7) / 8 + 1) : 129;
    u64* buffer = scope.Alloc<u64>(words);
    BitStream<1> s(buffer, words);
    SerializeObjectFramed(s, object, type);
    // The object owned nothing past this call.
    if (type.destroy) type.destroy(object);
    if (!tqVerifyMsg(!s.error, tqREPLICATION_TEXT_DEFAULT_IMAGE)) return nullptr;
    // The whole buffer's size, not the bits written; callers divide by 8 to get the word count
    // back.
    bytesOut = words * 8;
    return buffer;
}

}  // namespace tavik
