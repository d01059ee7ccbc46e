#include "tavik/core/bind_check.h"

#include <cstring>
#include <iterator>

namespace tavik::bind {

namespace {
constexpr const char* kFaultTexts[] = {
#define X(id, text) text,
    tqRECORD_FAULTS(X)
#undef X
};
static_assert(std::size(kFaultTexts) == u32(RecordFault::Count));

// Bits 8-18 of every combination the readers handle.
constexpr u32 kKnownFormats[] = {
    0x300,    // integers and booleans, raw
    0x40300,  // raw with a declared integer range
    0x20500,  // quantised floats
    0x40500,  // floats over a declared range, raw
    0x900,    // sub-objects
    0x1900,   // sub-object pointers
    0x4100,   // custom values
    0x5100,   // custom pointers
    0x2100,   // strings
    0x8300,   // variable arrays of numbers
    0x8900,   // variable arrays of sub-objects
    0x50300,  // variable-array headers
};

// Words of members that are not replicated: ranges and records the
// developer tools read (bind_formats.h).
constexpr u32 kEditingFormats[] = {
    0x200,    // an integer's editing range
    0x40200,  // an integer offset from its minimum
    0x400,    // a float's editing range
    0x20400,  // a float quantised on its range
    0x800,    // a reflected object
};

struct Checker {
    const TypeBinding& type;
    RecordFaultFn report;
    void* context;
    u32 faults = 0;

    void Fault(const DataBinding* member, RecordFault fault) {
        ++faults;
        if (report) report(context, type, member, fault);
    }
    void Check(bool ok, const DataBinding* member, RecordFault fault) {
        if (!ok) Fault(member, fault);
    }
};

u32 KindSize(s32 primitive) {
    switch (primitive) {
        case DataBinding::S8:
        case DataBinding::U8:
        case DataBinding::Bool:
            return 1;
        case DataBinding::S16:
        case DataBinding::U16:
            return 2;
        case DataBinding::S32:
        case DataBinding::U32:
        case DataBinding::Float:
            return 4;
        case DataBinding::S64:
        case DataBinding::U64:
        case DataBinding::Double:
        case DataBinding::Pointer:
            return 8;
        default:
            return 0;  // any size
    }
}

void CheckMember(Checker& c, const DataBinding& d, const DataBinding* previous) {
    const TypeBinding& type = c.type;
    const DataFormat& f = d.format;
    c.Check(d.name != nullptr, &d, RecordFault::MemberNoName);
    if (d.primitive < DataBinding::S8 || d.primitive > DataBinding::Structure) {
        c.Fault(&d, RecordFault::BadPrimitive);
        return;
    }
    if (d.primitive == DataBinding::Reference) {
        // A reference has no address inside the object.
        c.Check(d.size == 0 && d.offset == DataBinding::kNoOffset && d.memberPointer == -1 && !f.Replicate(), &d,
                RecordFault::BadReference);
        return;
    }
    const u32 kindSize = KindSize(d.primitive);
    c.Check(kindSize == 0 || d.elementSize == kindSize, &d, RecordFault::BadElementSize);
    c.Check(u64(d.elementSize) * f.ArraySize() == d.size, &d, RecordFault::BadSize);
    c.Check(u64(d.offset) + d.size <= type.size, &d, RecordFault::OutsideType);
    c.Check(d.memberPointer == s64(d.offset), &d, RecordFault::BadMemberPointer);
    if (!f.Replicate()) {
        const u32 flags = f.Flags();
        if (flags == 0) return;
        bool editing = false;
        for (u32 known : kEditingFormats) editing = editing || flags == known;
        if (!editing) {
            c.Fault(&d, RecordFault::UnknownFormat);
        } else if (f.IsSubObject()) {
            const TypeBinding* sub = f.extra.subObject;
            c.Check(sub && d.elementSize == sub->size, &d, RecordFault::BadSubObject);
        } else if (f.IsFloatRange()) {
            c.Check(f.extra.frange.min <= f.extra.frange.max, &d, RecordFault::BadFloatRange);
        } else {
            c.Check(f.extra.irange.min <= f.extra.irange.max, &d, RecordFault::BadIntRange);
        }
        return;
    }
    if (!IsKnownFormat(f.word)) {
        c.Fault(&d, RecordFault::UnknownFormat);
        return;
    }
    c.Check(f.ArraySize() != 0, &d, RecordFault::BadArraySize);
    if (f.IsPointer())
        c.Check(d.primitive == DataBinding::Pointer && d.size == 8 && f.ArraySize() == 1, &d, RecordFault::BadPointer);
    if (f.IsVarArray()) {
        const bool headed = previous && previous->format.Replicate() && previous->format.IsVarArrayHeader();
        c.Check(headed, &d, RecordFault::VarArrayWithoutHeader);
    }
    if (f.IsVarArrayHeader())
        c.Check(f.ArraySize() == 1 && d.primitive <= DataBinding::U64, &d, RecordFault::BadVarArrayHeader);

    const u32 bits = f.NumBits();
    if (f.IsSubObject()) {
        const TypeBinding* sub = f.extra.subObject;
        c.Check(sub && bits == 0 && (f.IsPointer() || d.elementSize == sub->size), &d, RecordFault::BadSubObject);
    } else if (f.IsCustom()) {
        c.Check(f.extra.customCallbacks && f.extra.customCallbacks->fnSerialize && f.ArraySize() == 1 && bits == 0, &d,
                RecordFault::BadCustom);
    } else if (f.IsString()) {
        c.Check(bits == 8 && f.ArraySize() == 1 && d.primitive == DataBinding::Structure, &d, RecordFault::BadString);
    } else {
        c.Check(bits >= 1 && bits <= 64 && (bits <= 8 * d.elementSize || bind::internal::DeclaredRangeWord(f.word)), &d,
                RecordFault::BadNumBits);
        if (f.IsFloatRange()) {
            const bool floats =
                d.elementSize == 4 && (d.primitive == DataBinding::Float || d.primitive == DataBinding::Structure);
            c.Check(floats && f.extra.frange.min <= f.extra.frange.max, &d, RecordFault::BadFloatRange);
        } else if (f.IsOffset()) {
            c.Check(f.extra.irange.min <= f.extra.irange.max, &d, RecordFault::BadIntRange);
        }
    }
}

template <class Entry>
void CheckNames(Checker& c, ArrayView<const Entry> entries) {
    c.Check(entries.Data() != nullptr, nullptr, RecordFault::NullArray);
    if (!entries.Data()) return;
    for (const Entry& e : entries) c.Check(e.name != nullptr, nullptr, RecordFault::UnnamedEntry);
}
}  // namespace

const char* RecordFaultText(RecordFault fault) {
    const u32 i = static_cast<u32>(fault);
    return i < std::size(kFaultTexts) ? kFaultTexts[i] : "unknown fault";
}

bool IsKnownFormat(u32 word) {
    const u32 flags = word & DataFormat::kFlagsMask;
    for (u32 known : kKnownFormats)
        if (flags == known) return true;
    return false;
}

u32 CheckTypeBinding(const TypeBinding& type, RecordFaultFn report, void* context) {
    Checker c{type, report, context};
    c.Check(type.name != nullptr, nullptr, RecordFault::NoName);
    c.Check(type.alignment != 0 && (type.alignment & (type.alignment - 1)) == 0, nullptr, RecordFault::BadAlignment);
    CheckNames(c, type.methods);
    CheckNames(c, type.functions);
    CheckNames(c, type.constructors);
    CheckNames(c, type.enumMembers);
    // Bound constructors whose arguments cannot travel as bytes are built
    // only by the Lua glue; the two standard ones always have a function.
    if (type.constructors.Data())
        for (const ConstructorBinding& k : type.constructors)
            if (k.name && (!strcmp(k.name, "[default]") || !strcmp(k.name, "[copy]")))
                c.Check(k.construct != nullptr, nullptr, RecordFault::NoConstruct);
    c.Check(!type.beforeSerialize.IsSet() || type.beforeSerialize.call, nullptr, RecordFault::BadHook);
    c.Check(!type.afterDeserialize.IsSet() || type.afterDeserialize.call, nullptr, RecordFault::BadHook);

    c.Check(type.members.Data() != nullptr, nullptr, RecordFault::NullArray);
    if (!type.members.Data()) return c.faults;
    u32 fields = 0, elements = 0, subObjects = 0;
    const DataBinding* previous = nullptr;
    for (const DataBinding& d : type.members) {
        CheckMember(c, d, previous);
        previous = &d;
        if (!d.format.Replicate()) continue;
        if (d.format.IsSubObject()) {
            ++subObjects;
        } else {
            ++fields;
            elements += d.format.ArraySize();
        }
    }
    c.Check(fields == type.replicatedFieldCount && elements == type.replicatedElementCount &&
                subObjects == type.replicatedSubObjectCount,
            nullptr, RecordFault::BadCounts);
    return c.faults;
}

}  // namespace tavik::bind
