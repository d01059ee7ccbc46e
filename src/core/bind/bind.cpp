#include "tavik/core/bind.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "tavik/core/assert.h"

// Entries that tqREFLECT places in one section; the linker provides the
// bounds.
extern "C" const tavik::bind::TypeEntry __start_tavik_types[] __attribute__((weak));
extern "C" const tavik::bind::TypeEntry __stop_tavik_types[] __attribute__((weak));

namespace tavik::bind {

namespace {
// Element i of a member, or null (after a report) when its size cannot be
// handled as one unsigned value.
u8* ElementAddress(const DataBinding& d, const void* object, u32 i) {
    if (!tqVerifyMsg(d.elementSize <= 8, "elementSize <= 8")) return nullptr;
    if (!tqVerifyMsg(object, "object")) return nullptr;
    return static_cast<u8*>(const_cast<void*>(object)) + d.offset + u64(i) * d.elementSize;
}
}  // namespace

u64 DataBinding::ReadUnsigned(const void* object, u32 i) const {
    if (elementSize == 0) return 0;
    const u8* p = ElementAddress(*this, object, i);
    if (!p) return 0;
    switch (elementSize) {
        case 1:
            return *p;
        case 2: {
            u16 v;
            memcpy(&v, p, 2);
            return v;
        }
        case 4: {
            u32 v;
            memcpy(&v, p, 4);
            return v;
        }
        case 8: {
            u64 v;
            memcpy(&v, p, 8);
            return v;
        }
        default: {
            u64 v = 0;
            for (u32 b = 0; b < elementSize; ++b) v |= u64(p[b]) << (8 * b);
            return v;
        }
    }
}

void DataBinding::WriteUnsigned(void* object, u32 i, u64 value) const {
    if (elementSize == 0) return;
    u8* p = ElementAddress(*this, object, i);
    if (!p) return;
    switch (elementSize) {
        case 1:
            *p = u8(value);
            break;
        case 2: {
            u16 v = u16(value);
            memcpy(p, &v, 2);
            break;
        }
        case 4: {
            u32 v = u32(value);
            memcpy(p, &v, 4);
            break;
        }
        case 8:
            memcpy(p, &value, 8);
            break;
        default:
            for (u32 b = 0; b < elementSize; ++b) p[b] = u8(value >> (8 * b));
            break;
    }
}

const char* DataBinding::GetTypeName() const {
    if (type) return type->name;
    static constexpr const char* kTexts[] = {"s8",  "s16",  "s32",   "s64",    "u8",      "u16",       "u32",
                                             "u64", "bool", "float", "double", "Pointer", "Reference", "Structure"};
    static_assert(std::size(kTexts) == Structure + 1);
    if (primitive < 0 || primitive > Structure) return "Unknown";
    return kTexts[primitive];
}

void internal::ReportRefusedConstruction(const char* typeName, const char* operation, int line, const char* file) {
    char function[::tavik::internal::kTypeNameBufferSize + 64];
    snprintf(function, sizeof function, "tavik::bind::DefaultConstructorWrapper<%s,0>::%s", typeName, operation);
    if (ReportAssertionFailure("false", line, file, function)) DebugBreak();
}

void InvokeMethod(void* object, const MethodSlot& slot) {
    if (!slot.IsSet() || !slot.call) return;
    if (!tqVerifyMsg(object, "object")) return;
    slot.call(static_cast<u8*>(object) + slot.adjustment, nullptr, nullptr);
}

namespace {
// The section's entries without repeats, in the order of first appearance.
struct TypeList {
    TypeList() {
        const TypeEntry* begin = __start_tavik_types;
        const TypeEntry* end = __stop_tavik_types;
        if (!begin || !end || end <= begin) return;
        const u64 n = u64(end - begin);
        // Open addressing over twice the entries keeps the pass linear.
        u64 slots = 16;
        while (slots < 2 * n) slots *= 2;
        const TypeBinding** seen = new const TypeBinding*[slots]();
        types = new const TypeBinding*[n];
        for (const TypeEntry* it = begin; it != end; ++it) {
            const TypeBinding* t = it->record ? it->record() : nullptr;
            if (!t) continue;
            u64 h = (reinterpret_cast<uintptr_t>(t) >> 3) & (slots - 1);
            while (seen[h] && seen[h] != t) h = (h + 1) & (slots - 1);
            if (seen[h]) continue;
            seen[h] = t;
            types[count++] = t;
        }
        delete[] seen;
    }
    const TypeBinding** types = nullptr;
    u32 count = 0;
};
}  // namespace

ArrayView<const TypeBinding* const> RegisteredTypes() {
    static const TypeList s_list;
    return {s_list.types, s_list.count};
}

u32 CountUnregisteredTypes(void (*visit)(const char* declared, void* user), void* user) {
    const TypeEntry* begin = __start_tavik_types;
    const TypeEntry* end = __stop_tavik_types;
    if (!begin || !end || end <= begin) return 0;
    u32 missing = 0;
    for (const TypeEntry* it = begin; it != end; ++it) {
        if (it->record) continue;
        ++missing;
        if (visit) visit(it->declared, user);
    }
    return missing;
}

}  // namespace tavik::bind
