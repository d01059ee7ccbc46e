#pragma once
// Reflection records: one plain, constant record per reflected type, read by
// the replication streams, the Lua layer and the property grid. Records live
// in static storage for the whole run and are shared read-only by all threads.
#include "tavik/core/array.h"
#include "tavik/core/types.h"

struct lua_State;

namespace tavik {

class Scope;
class CallBuffer;
struct LuaRetryPoint;
// Bit streams over 64-bit words: BitStream<0> reads, BitStream<1> writes.
template <int kWrite>
class BitStream;

namespace bind {

struct TypeBinding;
struct DataBinding;

using LuaCFunction = int (*)(lua_State* L);

// A bound member function in 24 bytes. g++ member-function pointers are 16
// bytes and cannot be stored generically, so the slot holds a generated
// thunk; `adjustment` is added to the object pointer before the call.
// Unset: {null, 0, -1}.
struct MethodSlot {
    using Thunk = void (*)();  // the real type is fixed by whoever stores it
    Thunk thunk = nullptr;
    intptr_t adjustment = 0;
    s64 index = -1;

    constexpr bool IsSet() const { return thunk != nullptr && index >= 0; }
};
static_assert(sizeof(MethodSlot) == 24);

// Deferred-call executor and packer of a bound method.
using CallWrapperFn = void (*)(void* user, const void* args, void* result);
using PushWrapperFn = u16 (*)(CallBuffer& buffer, void* user, const void* args, u32 size);

struct CustomCallbacks {
    void (*fnSerialize)(BitStream<1>& stream, const void* object);
    void (*fnDeserialize)(BitStream<0>& stream, void* object);
    void (*fnSkip)(BitStream<0>& stream);
    bool (*fnMakeDiff)(Scope& scope, BitStream<1>& out, BitStream<0>& oldStream, BitStream<0>& newStream);
    void (*fnApplyDiff)(Scope& scope, BitStream<0>& stream, void* object);
    void (*fnValidate)(Scope& scope, BitStream<0>& x, BitStream<0>& y);
    // Property-grid editor of the member.
    void (*fnPropertyGrid)(void* object, const DataBinding& member, bool flag);
};

// The replication format of a member: the format word and its extra data.
struct DataFormat {
    enum : u32 {
        kNumBitsMask = 0xFFu,
        kReplicate = 1u << 8,
        kIsDefaultFormat = 1u << 9,
        kIsFloatRange = 1u << 10,
        kIsSubObject = 1u << 11,
        kIsPointer = 1u << 12,
        kIsString = 1u << 13,
        kIsCustom = 1u << 14,
        kIsVarArray = 1u << 15,
        kIsVarArrayHeader = 1u << 16,
        kIsQuantized = 1u << 17,
        kIsOffset = 1u << 18,
        kArraySizeShift = 19,
        kArraySizeMask = 0xFFu << kArraySizeShift,
        // Bits 8-18: what a format combination is judged by.
        kFlagsMask = 0x7FF00u,
    };

    struct IntRange {
        s32 min, max;
    };
    struct FloatRange {
        float min, max;
    };
    union Extra {
        u64 raw;
        IntRange irange;
        FloatRange frange;
        const TypeBinding* subObject;
        const CustomCallbacks* customCallbacks;
    };

    u32 word = 0;
    u32 reserved = 0;
    Extra extra{0};

    constexpr u32 NumBits() const { return word & kNumBitsMask; }
    constexpr bool Replicate() const { return word & kReplicate; }
    constexpr bool IsDefaultFormat() const { return word & kIsDefaultFormat; }
    constexpr bool IsFloatRange() const { return word & kIsFloatRange; }
    constexpr bool IsSubObject() const { return word & kIsSubObject; }
    constexpr bool IsPointer() const { return word & kIsPointer; }
    constexpr bool IsString() const { return word & kIsString; }
    constexpr bool IsCustom() const { return word & kIsCustom; }
    constexpr bool IsVarArray() const { return word & kIsVarArray; }
    constexpr bool IsVarArrayHeader() const { return word & kIsVarArrayHeader; }
    constexpr bool IsQuantized() const { return word & kIsQuantized; }
    constexpr bool IsOffset() const { return word & kIsOffset; }
    constexpr u32 ArraySize() const { return (word & kArraySizeMask) >> kArraySizeShift; }
    constexpr u32 Flags() const { return word & kFlagsMask; }
};
static_assert(sizeof(DataFormat) == 16);

using LuaFetchFn = void (*)(lua_State* L, int index, int luaType, void* destination, Scope* scratch,
                            LuaRetryPoint* sink);

// One data member.
struct DataBinding {
    enum Primitive : s32 {
        S8 = 0,
        S16 = 1,
        S32 = 2,
        S64 = 3,
        U8 = 4,
        U16 = 5,
        U32 = 6,
        U64 = 7,
        Bool = 8,
        Float = 9,
        Double = 10,
        Pointer = 11,
        Reference = 12,
        Structure = 13,
    };
    // Offset of a member that has none (references).
    static constexpr u32 kNoOffset = 0xFFFFFFFFu;

    const TypeBinding* type;  // the member type's record, when it has one
    const char* name;
    // The member pointer as g++ represents a pointer to data member: the
    // offset, or -1 for a member that has none.
    s64 memberPointer;
    u32 offset;
    u32 size;         // elementSize x arraySize; a pointer's size for pointers
    u32 elementSize;  // of the pointer, for pointers
    s32 primitive;
    LuaFetchFn luaFetch;
    DataFormat format;
    // Writes a copy of this descriptor into out.
    void (*source)(DataBinding* out);

    // Element i as an unsigned value of elementSize bytes (little-endian);
    // 0, after a report, for sizes above 8.
    u64 ReadUnsigned(const void* object, u32 i) const;
    // The inverse; sizes above 8 write nothing, after a report.
    void WriteUnsigned(void* object, u32 i, u64 value) const;
    // The member type's record name, else the kind text ("float", "Unknown").
    const char* GetTypeName() const;

    // Stored bits of a value, and back; defined with the bit streams.
    u64 Quantize(u64 value) const;
    u64 Unquantize(u64 bits, bool& clamped) const;
};
static_assert(sizeof(DataBinding) == 72);

struct MethodBinding {
    const char* name;
    MethodSlot method;
    CallWrapperFn callWrapper;
    PushWrapperFn pushWrapper;
    LuaCFunction luaCall;
    LuaCFunction luaPush;  // null for every bound method today
};

struct FunctionBinding {
    const char* name;
    void (*function)();  // the function's address; its type is the binding's
    CallWrapperFn callWrapper;
    LuaCFunction luaCall;
};

// construct builds the object in memory: "[default]" ignores source, "[copy]"
// copies *source, a bound constructor reads its arguments from the argument
// block at source (the deferred-call layout).
struct ConstructorBinding {
    const char* name;
    void (*construct)(void* memory, const void* source);
    LuaCFunction luaGcNew;
    LuaCFunction luaScopeNew;
    LuaCFunction luaGcClone;
    LuaCFunction luaScopeClone;
};

struct EnumMemberBinding {
    const char* name;
    s32 value;
    s32 extra;
};

struct TypeBinding {
    enum LuaFlags : u32 {
        kLuaHidden = 0,
        kLuaExposed = 2,
        kLuaSetMembersTable = 8,  // with kLuaExposed: 10
    };

    const char* name;  // script name, without namespace
    u32 size;
    u32 alignment;
    u32 replicatedFieldCount;      // replicated members that are not sub-objects
    u32 replicatedElementCount;    // sum of their arraySize
    u32 replicatedSubObjectCount;  // replicated sub-object members
    u32 reserved0;
    ArrayView<const DataBinding> members;  // declaration order: the order of every bit stream
    ArrayView<const MethodBinding> methods;
    ArrayView<const FunctionBinding> functions;
    ArrayView<const ConstructorBinding> constructors;
    ArrayView<const EnumMemberBinding> enumMembers;
    void (*destroy)(void* object);  // null when trivial
    void (*invokeMethod)(void* object, const MethodSlot& slot);
    MethodSlot beforeSerialize;
    MethodSlot afterDeserialize;
    void (*luaRegister)(lua_State* L, const char* name, LuaCFunction boxGc);
    LuaCFunction luaBoxGc;
    LuaCFunction luaSetMembers;
    void (*reserved)();
    // Replaces the generic framed writer for the whole object.
    void (*serializeCustom)(BitStream<1>& stream, const void* object, const TypeBinding& type);
    u32 luaFlags;
    u32 reserved1;
};

// Calls a no-argument method held in a slot; unset slots call nothing.
void InvokeMethod(void* object, const MethodSlot& slot);

}  // namespace bind
}  // namespace tavik
