#pragma once
// Reflection records: one plain, constant record per reflected type, read by
// the replication streams, the Lua layer and the property grid. Records live
// in static storage for the whole run and are shared read-only by all threads.
//
// [SECTION] Declaring a type
// One declaration per type, at global scope beside the type (its header, or
// a .cpp when no other unit names the type), gives everything at once:
//
//   struct Boost { TestVehicleId vehicle; float energy; u8 count; s16 history[8];
//                  Wheel wheels[4]; void Reset(); u32 Add(const char* why, u32 n); };
//
//   tqREFLECT(tavik::Boost, "struct tavik::Boost",
//             tqFIELD(vehicle, bind::DataFormatIntRange(0, 65535, 16)),
//             tqFIELD(energy, bind::DataFormatFraction(0.0f, 4.0f, 9)),
//             tqFIELD(count, bind::DataFormatVarArrayHeader(4)),
//             tqFIELD(history, bind::DataFormatVarArray(bind::DataFormatRaw(16))),
//             tqFIELD(wheels, bind::DataFormatSubObject()),  // Wheel has its own tqREFLECT
//             tqMETHOD(Reset), tqMETHOD(Add),
//             bind::LuaExposed());
//
// It expands to
//   - tqTYPE_NAME: the printable name for TypeName<T> (typeinfo.h);
//   - bind::Reflect<T>::Items(): the compile-time description, an ItemList
//     of items (FieldItem<C, M> with its member pointer, offset and format;
//     MethodItem<&T::f>; FunctionItem; ConstructorItem<T, A...>;
//     EnumeratorItem; options);
//   - bind::kTypeRecord<T>, the constant bind::TypeBinding built from the
//     description by the core builder below (kinds, sizes, format words, the
//     three replicated counts, constructors, deferred-call wrappers), with its
//     tables beside it (kMembersOf<T>, ...); bind::TypeOf<T>() returns it;
//   - an entry in the list bind::RegisteredTypes() walks, whose record one
//     source file builds with tqREGISTER_TYPE(T) (a program check lists the
//     declared types that no linked file registers).
// A member's reflected type is declared before the type that holds it (a
// type may point at itself).
// Faults a reader would trip over (a variable array without its header, a
// float range on an integer, 17 bits in a u8, ...) stop the build inside the
// builder with a call of internal::DeclarationError naming the fault.
//
// Items: tqFIELD(name[, format]) (no format: not replicated), tqFIELD_REF(name)
// (a reference member: kind Reference, no offset, size 0), tqMETHOD(name),
// tqMETHOD_AS(name, R(A...) const) for overloads, tqFUNCTION(name) (static
// member functions), tqCONSTRUCTOR(A...) (listed by its argument text, cut
// at 64 characters, ahead of "[default]" and "[copy]"),
// tqNAMED_CONSTRUCTOR("Create", A...) (listed by its name), tqENUMERATOR(name),
// tqBEFORE_SERIALIZE(name), tqAFTER_DESERIALIZE(name), and the options
// bind::ScriptName("Vec3") (else the declared name's last part),
// bind::LuaExposed(), bind::LuaExposedWithTable(), bind::NotConstructible()
// (or only bind::RefuseDefault() / bind::RefuseCopy()), bind::Opaque(),
// bind::StoredWidth() (an enumeration's record at its own width),
// tqLUA_METHOD(name, fn) for a method scripts reach through a hand-written
// Lua function, tqREFLECT_NAMED(Type, ...) for a type named elsewhere,
// bind::SerializeCustom<&writer>(). Enumerations use the same macro with
// tqENUMERATOR items. A type whose reflected members are private names
// tqREFLECT_FRIEND inside its body. Type names with commas are parenthesised:
// tqREFLECT((tavik::Pair<int, float>), "struct tavik::Pair<int,float> ", ...).
//
// Formats and their words (bits 8-18; numBits in 0-7, arraySize in 19-26):
//   DataFormatRaw(bits)                 0x300    integers, booleans, enumerations
//   DataFormatIntRange(min, max, bits)  0x40300  raw, with a declared range
//   DataFormatFraction(min, max, bits)  0x20500  floats quantised onto the range
//   DataFormatFloatRange(min, max)      0x40500  floats, raw, with a declared range
//   DataFormatSubObject()               0x900    reflected objects; 0x1900 through a pointer
//   DataFormatCustom(&callbacks)        0x4100   custom callbacks; 0x5100 through a pointer
//   DataFormatString()                  0x2100   rde::basic_string<char>, 8-bit characters
//   DataFormatVarArrayHeader(bits)      0x50300  the count of the array after it
//   DataFormatVarArray(Raw | SubObject) 0x8300 / 0x8900
// TVec3<float>/TVec4<float> members are Structure members of 3 or 4 floats;
// an array of them is described element by element and never replicated.
//
// Lua: the hooks (luaRegister, luaBoxGc, luaSetMembers, luaFetch, luaCall,
// the Lua constructors) are null here: the core does not link LuaJIT. The Lua
// area generates its wrappers by visiting the same description
// (bind::VisitItems<T> with the typed items; kMembersOf<T> for the run-time
// form), so declarations do not change when it arrives; LuaTypeId<T>
// (typeinfo.h) gives the two id words. Records are constant data (usable in
// constant expressions, no start-up code), so hooks reach a record through
// its builder, not by writing into it later.
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "tavik/core/array.h"
#include "tavik/core/message.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"

struct lua_State;

namespace tavik {

class Scope;
class CallBuffer;
template <class T>
class Ptr;
template <class T>
class Owner;
struct LuaRetryPoint;
// Bit streams over 64-bit words: BitStream<0> reads, BitStream<1> writes.
template <int kWrite>
class BitStream;

namespace bind {

struct TypeBinding;
struct DataBinding;

using LuaCFunction = int (*)(lua_State* L);

// Deferred-call executor and packer of a bound method.
using CallWrapperFn = void (*)(void* user, const void* args, void* result);
using PushWrapperFn = u32 (*)(CallBuffer& buffer, void* user, const void* args, u32 size);

// A bound member function in 24 bytes. g++ member-function pointers are 16
// bytes and cannot be stored generically, so the slot holds a generated
// thunk that calls the method with an argument block (message.h);
// `adjustment` is added to the object pointer first. Unset: {null, 0, -1}.
struct MethodSlot {
    CallWrapperFn call = nullptr;
    intptr_t adjustment = 0;
    s64 index = -1;

    constexpr bool IsSet() const { return index >= 0; }
};
static_assert(sizeof(MethodSlot) == 24);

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
    // Calls the function with an argument block (function pointers of other
    // types cannot be stored in a constant record); null when its arguments
    // cannot travel as bytes.
    CallWrapperFn function;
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

// Every record declared with tqREFLECT and registered with tqREGISTER_TYPE,
// each once, in link order.
ArrayView<const TypeBinding* const> RegisteredTypes();

// What a unit that sees a declaration lists in the "tavik_types" section:
// the declared type's text and its record's getter, which only the one unit
// with tqREGISTER_TYPE defines (null in a program that does not link it).
struct TypeEntry {
    const char* declared;
    const TypeBinding* (*record)();
};
// The declared types of this program whose record no linked unit registers.
u32 CountUnregisteredTypes(void (*visit)(const char* declared, void* user), void* user);

// ---------------------------------------------------------------------------
// Constructor wrappers. N = 0: a type that must not be built from reflection;
// every entry point reports "false" and builds nothing.
template <class T, int N = 1>
struct DefaultConstructorWrapper {
    static void PlacementStatic(void* memory, const void* = nullptr) { Placement(memory); }
    static void PlacementCopyStatic(void* memory, const void* source) {
        if (!tqVerifyMsg(source, "source")) return;
        PlacementCopy(memory, *static_cast<const T*>(source));
    }
    static T* Placement(void* memory) {
        if (!tqVerifyMsg(memory, "memory")) return nullptr;
        return new (memory) T();
    }
    static T* Alloc(Scope& scope) { return scope.New<T>(); }
    static T* PlacementCopy(void* memory, const T& source) {
        if (!tqVerifyMsg(memory, "memory")) return nullptr;
        return new (memory) T(source);
    }
    static T* AllocCopy(Scope& scope, const T& source) { return scope.New<T>(source); }
};
namespace internal {
// Reports "false" from "tavik::bind::DefaultConstructorWrapper<typeName,0>::operation".
void ReportRefusedConstruction(const char* typeName, const char* operation, int line, const char* file);
}  // namespace internal

// The report names the refused operation and the type, so a log shows which
// entry a caller reached.
template <class T>
struct DefaultConstructorWrapper<T, 0> {
    static void PlacementStatic(void*, const void* = nullptr) { Refuse("PlacementStatic"); }
    static void PlacementCopyStatic(void*, const void*) { Refuse("PlacementCopyStatic"); }
    static T* Placement(void*) { return Refuse("Placement"); }
    static T* Alloc(Scope&) { return Refuse("Alloc"); }
    static T* PlacementCopy(void*, const T&) { return Refuse("PlacementCopy"); }
    static T* AllocCopy(Scope&, const T&) { return Refuse("AllocCopy"); }

private:
    static T* Refuse(const char* operation) {
        internal::ReportRefusedConstruction(TypeName<T>::Get(), operation, __LINE__, __FILE__);
        return nullptr;
    }
};

// ---------------------------------------------------------------------------
// The declaration scheme: items of a description and the core record builder.

// The items of a description in order. Not std::tuple: its constructors'
// constraints cost the compiler time that grows with the square of the item
// count, in every unit that sees a declaration.
namespace internal {
template <size_t J, class Item>
struct ItemLeaf {
    Item item;
};
template <class Indices, class... Items>
struct ItemListBase;
template <size_t... J, class... Items>
struct ItemListBase<std::index_sequence<J...>, Items...> : ItemLeaf<J, Items>... {
    constexpr explicit ItemListBase(const Items&... items) : ItemLeaf<J, Items>{items}... {}
    template <class F>
    constexpr void Apply(F&& f) const {
        (f(static_cast<const ItemLeaf<J, Items>&>(*this).item), ...);
    }
};
template <size_t J, class Item>
constexpr const Item& LeafItem(const ItemLeaf<J, Item>& leaf) {
    return leaf.item;
}
}  // namespace internal

template <class... Items>
struct ItemList : internal::ItemListBase<std::index_sequence_for<Items...>, Items...> {
    static constexpr size_t kSize = sizeof...(Items);
    constexpr explicit ItemList(const Items&... items)
        : internal::ItemListBase<std::index_sequence_for<Items...>, Items...>(items...) {}
    template <size_t J>
    constexpr const auto& Get() const {
        return internal::LeafItem<J>(*this);
    }
};
template <class... Items>
ItemList(Items...) -> ItemList<Items...>;

template <size_t J, class List>
using ItemAt = std::remove_cvref_t<decltype(std::declval<const List&>().template Get<J>())>;

// Specialised by tqREFLECT: Items() returns the type's description.
template <class T>
struct Reflect;
template <class T>
concept Reflected = requires {
    Reflect<T>::Items();
};

namespace internal {
template <class T>
constexpr auto BuildScriptName();
template <class T>
constexpr auto BuildMembers();
template <class T>
constexpr auto BuildMethods();
template <class T>
constexpr auto BuildFunctions();
template <class T>
constexpr auto BuildSignatures();
template <class T>
constexpr auto BuildConstructors();
template <class T>
constexpr auto BuildEnumMembers();
template <class T>
constexpr TypeBinding BuildType();
}  // namespace internal

// The record of a reflected type and its tables, built at compile time from
// its description. Variables rather than class members, so that records may
// point at themselves or at each other (a list node, two types that hold
// each other).
template <class T>
inline constexpr TypeBinding kTypeRecord = internal::BuildType<T>();
template <class T>
inline constexpr auto kScriptNameOf = internal::BuildScriptName<T>();
template <class T>
inline constexpr auto kMembersOf = internal::BuildMembers<T>();
template <class T>
inline constexpr auto kMethodsOf = internal::BuildMethods<T>();
template <class T>
inline constexpr auto kFunctionsOf = internal::BuildFunctions<T>();
template <class T>
inline constexpr auto kSignaturesOf = internal::BuildSignatures<T>();
template <class T>
inline constexpr auto kConstructorsOf = internal::BuildConstructors<T>();
template <class T>
inline constexpr auto kEnumMembersOf = internal::BuildEnumMembers<T>();

template <class T>
constexpr const TypeBinding& TypeOf() {
    return kTypeRecord<T>;
}

// Replication formats of members: the format word and its extra data.
struct FormatDesc {
    u32 word;
    DataFormat::Extra extra;
};
consteval FormatDesc DataFormatNone() { return {0, {0}}; }
// Integers and booleans, numBits raw, with the default range 0 ... 2^bits - 1
// kept to 32 bits (so 0, -1 for 32 bits); 64-bit members declare none (0 ... 0).
consteval FormatDesc DataFormatRaw(u32 numBits) {
    FormatDesc f{DataFormat::kReplicate | DataFormat::kIsDefaultFormat | numBits, {0}};
    if (numBits < 64) f.extra.irange = {0, s32(u32((u64(1) << numBits) - 1))};
    return f;
}
// Raw, with a declared range.
consteval FormatDesc DataFormatIntRange(s32 min, s32 max, u32 numBits) {
    FormatDesc f{DataFormat::kReplicate | DataFormat::kIsDefaultFormat | DataFormat::kIsOffset | numBits, {0}};
    f.extra.irange = {min, max};
    return f;
}
// Floats quantised onto [min, max] with numBits.
consteval FormatDesc DataFormatFraction(float min, float max, u32 numBits) {
    FormatDesc f{DataFormat::kReplicate | DataFormat::kIsFloatRange | DataFormat::kIsQuantized | numBits, {0}};
    f.extra.frange = {min, max};
    return f;
}
// Floats over a declared range, stored raw.
consteval FormatDesc DataFormatFloatRange(float min, float max) {
    FormatDesc f{DataFormat::kReplicate | DataFormat::kIsFloatRange | DataFormat::kIsOffset | 32, {0}};
    f.extra.frange = {min, max};
    return f;
}
// A reflected object, a pointer to one or an array of them.
consteval FormatDesc DataFormatSubObject() { return {DataFormat::kReplicate | DataFormat::kIsSubObject, {0}}; }
// Written by callbacks (values or pointers).
consteval FormatDesc DataFormatCustom(const CustomCallbacks* callbacks) {
    FormatDesc f{DataFormat::kReplicate | DataFormat::kIsCustom, {0}};
    f.extra.customCallbacks = callbacks;
    return f;
}
// A growable string: 8-bit length, then 8-bit characters.
consteval FormatDesc DataFormatString() { return {DataFormat::kReplicate | DataFormat::kIsString | 8, {0}}; }
// The element count of the variable array declared right after it.
consteval FormatDesc DataFormatVarArrayHeader(u32 numBits) {
    return {DataFormat::kReplicate | DataFormat::kIsDefaultFormat | DataFormat::kIsVarArrayHeader |
                DataFormat::kIsOffset | numBits,
            {0}};
}
// A variable array of numbers or sub-objects; its capacity is the C++ extent.
consteval FormatDesc DataFormatVarArray(FormatDesc element) {
    // The readers know variable arrays of raw numbers and of sub-objects.
    const u32 flags = element.word & DataFormat::kFlagsMask;
    if (flags != (DataFormat::kReplicate | DataFormat::kIsDefaultFormat) &&
        flags != (DataFormat::kReplicate | DataFormat::kIsSubObject))
        element.word = 0;  // refused below: a variable array without a format
    element.word |= DataFormat::kIsVarArray;
    return element;
}

enum class ItemKind : u8 { Field, Method, Function, Constructor, Enumerator, Option };

template <class C, class M>
struct FieldItem {
    static constexpr ItemKind kKind = ItemKind::Field;
    using Class = C;
    using Member = M;  // may be an array type
    M C::*pointer;
    const char* name;
    u32 offset;
    FormatDesc format;
};
template <class C, class M>
consteval FieldItem<C, M> Field(M C::*pointer, const char* name, size_t offset, FormatDesc format = DataFormatNone()) {
    return {pointer, name, static_cast<u32>(offset), format};
}

// A reference member: it has no address inside the object, so its record
// carries the Reference kind, no offset and size 0, and no reader walks
// through it.
template <class C, class M>
struct RefFieldItem {
    static constexpr ItemKind kKind = ItemKind::Field;
    using Class = C;
    using Member = M;  // the referenced type
    const char* name;
};

template <auto M>
struct MethodItem {
    static constexpr ItemKind kKind = ItemKind::Method;
    static constexpr auto kPointer = M;
    const char* name;
};
template <auto F>
struct FunctionItem {
    static constexpr ItemKind kKind = ItemKind::Function;
    static constexpr auto kPointer = F;
    const char* name;
};
// A bound constructor T(A...); signature is its argument list as written,
// or the name of a named constructor ("Create"), which scripts reach through
// "GcNew" only: "Scope" keeps building the default value.
template <class T, class... A>
struct ConstructorItem {
    static constexpr ItemKind kKind = ItemKind::Constructor;
    using Layout = ArgLayout<A...>;
    const char* signature;
    bool named = false;
};
struct EnumeratorItem {
    static constexpr ItemKind kKind = ItemKind::Enumerator;
    const char* name;
    s32 value;
    s32 extra;
};

// Options: the script name when it is not the declared name's last part,
// Lua visibility, hooks around replication.
struct OptionItem {
    static constexpr ItemKind kKind = ItemKind::Option;
    enum Refuse : u8 { kRefuseDefault = 1, kRefuseCopy = 2 };
    const char* scriptName = nullptr;
    u32 luaFlags = 0;
    u8 refuse = 0;        // Refuse bits: entries that report "false" and build nothing
    bool opaque = false;  // scripts only hold references: the record gives size 1
    bool strictSelf = false;
    bool storedWidth = false;  // an enumeration's record gives its own size and alignment
};
consteval OptionItem ScriptName(const char* name) { return {.scriptName = name}; }
// Exposed to Lua; WithTable: its "SetMembers" also takes a table.
consteval OptionItem LuaExposed() { return {.luaFlags = TypeBinding::kLuaExposed}; }
consteval OptionItem LuaExposedWithTable() {
    return {.luaFlags = TypeBinding::kLuaExposed | TypeBinding::kLuaSetMembersTable};
}
// "[default]" and "[copy]" report "false" and build nothing.
consteval OptionItem NotConstructible() {
    return {.refuse = OptionItem::kRefuseDefault | OptionItem::kRefuseCopy};
}
// Only "[default]", or only "[copy]", refuses; the entry exists either way.
consteval OptionItem RefuseDefault() { return {.refuse = OptionItem::kRefuseDefault}; }
consteval OptionItem RefuseCopy() { return {.refuse = OptionItem::kRefuseCopy}; }
// An object scripts only reach by reference (an asset in a pool): declared
// without data, its record gives size and alignment 1.
consteval OptionItem Opaque() { return {.opaque = true}; }
// An enumeration whose record gives its underlying type's size and
// alignment (a byte-wide one) instead of the 4 bytes it travels in.
consteval OptionItem StoredWidth() { return {.storedWidth = true}; }
// Its bound methods take nothing but a userdata as self: nil is a type
// error ("Expected %s, received nil"), not a null object.
consteval OptionItem LuaStrictSelf() { return {.strictSelf = true}; }
// The whole-object writer that replaces the generic framed one.
template <void (*F)(BitStream<1>&, const void*, const TypeBinding&)>
struct SerializeCustomItem {
    static constexpr ItemKind kKind = ItemKind::Option;
};
template <void (*F)(BitStream<1>&, const void*, const TypeBinding&)>
consteval SerializeCustomItem<F> SerializeCustom() {
    return {};
}
template <auto M>
struct BeforeSerializeItem {
    static constexpr ItemKind kKind = ItemKind::Option;
    static constexpr auto kPointer = M;
};
template <auto M>
struct AfterDeserializeItem {
    static constexpr ItemKind kKind = ItemKind::Option;
    static constexpr auto kPointer = M;
};

// A method without a native slot: its script entry is the Lua function F,
// written by hand; it has no deferred-call form.
template <LuaCFunction F>
struct LuaMethodItem {
    static constexpr ItemKind kKind = ItemKind::Method;
    static constexpr LuaCFunction kLuaFunction = F;
    const char* name;
};
// A native method M whose script entry is the Lua function F, written by
// hand: native code still queues M's calls.
template <auto M, LuaCFunction F>
struct NativeLuaMethodItem {
    static constexpr ItemKind kKind = ItemKind::Method;
    static constexpr auto kPointer = M;
    static constexpr LuaCFunction kLuaFunction = F;
    const char* name;
};

template <class C, class Signature>
struct MemberFunctionOf;
template <class C, class R, class... A>
struct MemberFunctionOf<C, R(A...)> {
    using type = R (C::*)(A...);
};
template <class C, class R, class... A>
struct MemberFunctionOf<C, R(A...) const> {
    using type = R (C::*)(A...) const;
};

// Calls f(item) for every item of T's description, in declaration order.
template <class T, class F>
constexpr void VisitItems(F&& f) {
    Reflect<T>::Items().Apply(f);
}

namespace internal {
// Not constexpr: reached during a record's constant evaluation, it stops the
// build and the message names the fault.
inline void DeclarationError(const char*) {}

template <class Items, ItemKind K>
constexpr u32 kItemCount =
    []<class... I>(ItemList<I...>*) { return ((I::kKind == K ? 1u : 0u) + ... + 0u); }(static_cast<Items*>(nullptr));

template <class T>
using ItemsOf = decltype(Reflect<T>::Items());

template <class T, bool OptionItem::*Flag>
constexpr bool kOptionSet = [] {
    bool set = false;
    VisitItems<T>([&](const auto& item) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, OptionItem>) set = set || item.*Flag;
    });
    return set;
}();
template <class T>
constexpr bool kStrictSelf = kOptionSet<T, &OptionItem::strictSelf>;
template <class T>
constexpr bool kOpaque = kOptionSet<T, &OptionItem::opaque>;
template <class T>
constexpr bool kStoredWidth = kOptionSet<T, &OptionItem::storedWidth>;
// Enumerations are read and written as 32-bit values, whatever their underlying type.
template <class T>
constexpr u32 kRecordSize = std::is_enum_v<T> ? (kStoredWidth<T> ? u32(sizeof(T)) : 4) : kOpaque<T> ? 1 : u32(sizeof(T));
template <class T>
constexpr u32 kRecordAlignment = std::is_enum_v<T> ? (kStoredWidth<T> ? u32(alignof(T)) : 4)
                                 : kOpaque<T>      ? 1
                                                   : u32(alignof(T));

template <class E>
constexpr u32 kFloatVectorSize = 0;
template <>
inline constexpr u32 kFloatVectorSize<TVec3<float>> = 3;
template <>
inline constexpr u32 kFloatVectorSize<TVec4<float>> = 4;

// The engine's checked pointer and single owner are pointers to readers.
template <class E>
constexpr bool kPointerLike = std::is_pointer_v<E>;
template <class X>
constexpr bool kPointerLike<Ptr<X>> = true;
template <class X>
constexpr bool kPointerLike<Owner<X>> = true;

template <class E>
constexpr s32 PrimitiveOf() {
    if constexpr (kPointerLike<E>)
        return DataBinding::Pointer;
    else if constexpr (std::is_same_v<E, bool>)
        return DataBinding::Bool;
    else if constexpr (std::is_integral_v<E>) {
        const s32 log2 = sizeof(E) == 1 ? 0 : sizeof(E) == 2 ? 1 : sizeof(E) == 4 ? 2 : 3;
        return (std::is_signed_v<E> ? DataBinding::S8 : DataBinding::U8) + log2;
    } else if constexpr (std::is_same_v<E, float>)
        return DataBinding::Float;
    else if constexpr (std::is_same_v<E, double>)
        return DataBinding::Double;
    else
        return DataBinding::Structure;
}

// Whether E has a record. The float vectors are never asked: their script
// records are declared apart, and a unit that asked before seeing them would
// disagree with one that asked after.
// Typed ids are numbers to every reader, even where they have a script record.
template <class E>
constexpr bool kWrappedId = false;
template <class Int, class Tag, int Base>
constexpr bool kWrappedId<PrimitiveWrap<Int, Tag, Base>> = true;

template <class E>
constexpr bool HasRecord() {
    if constexpr (kFloatVectorSize<E> != 0 || kWrappedId<E>)
        return false;
    else
        return Reflected<E>;
}

// What a pointer member points at: the checked pointer and the single owner
// are pointers to the readers as well.
template <class E>
struct PointeeOf {
    using type = std::remove_pointer_t<E>;
};
template <class X>
struct PointeeOf<Ptr<X>> {
    using type = X;
};
template <class X>
struct PointeeOf<Owner<X>> {
    using type = X;
};

template <class E>
constexpr const TypeBinding* RecordOrNull() {
    using Bare = std::remove_cv_t<typename PointeeOf<E>::type>;
    if constexpr (HasRecord<Bare>())
        return &kTypeRecord<Bare>;
    else
        return nullptr;
}

// An integer with a declared range travels in 32 bits whatever its width:
// a narrower member is zero-extended on the way out and cut on the way in.
constexpr bool DeclaredRangeWord(u32 word) {
    return (word & DataFormat::kFlagsMask) ==
               (DataFormat::kReplicate | DataFormat::kIsDefaultFormat | DataFormat::kIsOffset) &&
           (word & DataFormat::kNumBitsMask) == 32;
}

template <class T, u32 I>
void CopyMember(DataBinding* out) {
    if (tqVerifyMsg(out, "out")) *out = kMembersOf<T>[I];
}

template <class T, u32 I, class C, class M>
constexpr DataBinding MakeMember(const FieldItem<C, M>& f, bool afterHeader) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "a member of another type");
    static_assert(std::rank_v<M> <= 1, "one array dimension at most");
    using E = std::remove_cv_t<std::remove_all_extents_t<M>>;
    u32 arraySize = std::is_array_v<M> ? u32(std::extent_v<M>) : 1;
    DataBinding d{};
    // Vectors are plain floats to every reader, even where they have a script record.
    if constexpr (kFloatVectorSize<E> == 0) d.type = RecordOrNull<E>();
    d.name = f.name;
    d.memberPointer = f.offset;
    d.offset = f.offset;
    d.primitive = PrimitiveOf<E>();
    d.elementSize = sizeof(E);
    if constexpr (kFloatVectorSize<E> != 0) {
        // Vectors replicate as their float components; an array of vectors
        // has no such form and may only be described, not replicated.
        if (arraySize == 1) {
            arraySize = kFloatVectorSize<E>;
            d.elementSize = 4;
        } else if (f.format.word & DataFormat::kReplicate) {
            DeclarationError("a replicated array of vectors");
        }
    }
    d.size = d.elementSize * arraySize;
    d.source = &CopyMember<T, I>;

    DataFormat& fmt = d.format;
    fmt.word = f.format.word;
    fmt.extra = f.format.extra;
    if (arraySize > 255) DeclarationError("more than 255 elements");
    fmt.word |= arraySize << DataFormat::kArraySizeShift;
    if (fmt.IsVarArray() && !fmt.Replicate()) DeclarationError("a variable array holds raw numbers or sub-objects");
    if (!fmt.Replicate()) {
        // Described for the developer tools only; a sub-object still names
        // its record, which the property grid walks.
        if (fmt.IsSubObject()) {
            if (!HasRecord<std::remove_cv_t<E>>()) DeclarationError("a sub-object must be reflected");
            fmt.extra.subObject = d.type;
        }
        return d;
    }

    const u32 bits = fmt.NumBits();
    if (kPointerLike<E>) {
        if (!fmt.IsSubObject() && !fmt.IsCustom())
            DeclarationError("a replicated pointer must be a sub-object or custom");
        fmt.word |= DataFormat::kIsPointer;
    }
    if (fmt.IsVarArray() && !afterHeader) DeclarationError("a variable array must follow its header");
    if (fmt.IsPointer() && arraySize != 1) DeclarationError("a replicated pointer is one pointer");
    if (fmt.IsVarArrayHeader() && (arraySize != 1 || d.primitive > DataBinding::U64))
        DeclarationError("a variable-array header is one integer");
    if (fmt.IsSubObject()) {
        // (Addresses of records are not compared here: g++ does not treat
        // inline variables' addresses as known to be non-null.)
        if (!HasRecord<std::remove_cv_t<typename PointeeOf<E>::type>>()) DeclarationError("a sub-object must be reflected");
        fmt.extra.subObject = d.type;
    } else if (fmt.IsCustom()) {
        if (arraySize != 1) DeclarationError("a custom member has one element");
    } else if (fmt.IsString()) {
        if (d.primitive != DataBinding::Structure || arraySize != 1) DeclarationError("a string member is one string");
    } else {
        if (bits == 0 || bits > 64 || (bits > 8 * d.elementSize && !DeclaredRangeWord(fmt.word)))
            DeclarationError("numBits does not fit the element");
        if (fmt.IsFloatRange()) {
            if (d.elementSize != 4 || (d.primitive != DataBinding::Float && d.primitive != DataBinding::Structure))
                DeclarationError("a float range needs float elements");
            if (!(fmt.extra.frange.min <= fmt.extra.frange.max)) DeclarationError("float range min > max");
        } else if (d.primitive > DataBinding::Bool && d.primitive != DataBinding::Structure &&
                   !((d.primitive == DataBinding::Float || d.primitive == DataBinding::Double) &&
                     bits == 8 * d.elementSize)) {
            // A floating value travels raw only whole: its bits copied exactly.
            DeclarationError("raw formats are for integers, booleans, enumerations and whole floating values");
        }
        if (fmt.Flags() == (DataFormat::kReplicate | DataFormat::kIsDefaultFormat | DataFormat::kIsOffset) &&
            fmt.extra.irange.min > fmt.extra.irange.max)
            DeclarationError("integer range min > max");
    }
    return d;
}

template <class T, u32 I, class C, class M>
constexpr DataBinding MakeMember(const RefFieldItem<C, M>& f, bool) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "a member of another type");
    DataBinding d{};
    d.type = RecordOrNull<M>();
    d.name = f.name;
    d.memberPointer = -1;
    d.offset = DataBinding::kNoOffset;
    d.primitive = DataBinding::Reference;
    d.elementSize = sizeof(M);
    d.size = 0;
    d.format.word = 1u << DataFormat::kArraySizeShift;
    d.source = &CopyMember<T, I>;
    return d;
}

template <class Items, ItemKind K, size_t J>
constexpr u32 kCountBefore = []<size_t... X>(std::index_sequence<X...>) {
    return ((ItemAt<X, Items>::kKind == K ? 1u : 0u) + ... + 0u);
}
(std::make_index_sequence<J>());

template <class T, size_t N>
using Table = std::array<T, (N ? N : 1)>;  // an empty table still has an address

// Calls f.template operator()<J, position among items of K>(item) for every
// item of kind K.
template <class T, ItemKind K, class F>
constexpr void ForEachItemOf(F&& f) {
    constexpr auto items = Reflect<T>::Items();
    [&]<size_t... J>(std::index_sequence<J...>) {
        (
            [&] {
                using Item = ItemAt<J, ItemsOf<T>>;
                if constexpr (Item::kKind == K)
                    f.template operator()<kCountBefore<ItemsOf<T>, K, J>>(items.template Get<J>());
            }(),
            ...);
    }
    (std::make_index_sequence<ItemsOf<T>::kSize>());
}

template <class T>
constexpr auto BuildMembers() {
    Table<DataBinding, kItemCount<ItemsOf<T>, ItemKind::Field>> out{};
    bool afterHeader = false;
    ForEachItemOf<T, ItemKind::Field>([&]<u32 I>(const auto& item) {
        out[I] = MakeMember<T, I>(item, afterHeader);
        afterHeader = out[I].format.Replicate() && out[I].format.IsVarArrayHeader();
    });
    return out;
}

template <class T>
constexpr auto BuildMethods() {
    Table<MethodBinding, kItemCount<ItemsOf<T>, ItemKind::Method>> out{};
    ForEachItemOf<T, ItemKind::Method>([&]<u32 I, class Item>(const Item& item) {
        out[I].name = item.name;
        if constexpr (requires { Item::kPointer; }) {
            constexpr auto M = Item::kPointer;
            using Traits = MethodTraits<decltype(M)>;
            static_assert(std::is_base_of_v<typename Traits::Class, T>, "a method of another type");
            out[I].method.index = I;
            // Deferred calls copy their arguments as bytes.
            if constexpr (Traits::Layout::kStorable) {
                out[I].method.call = &CallWrapper<M>;
                out[I].callWrapper = &CallWrapper<M>;
                out[I].pushWrapper = &PushWrapper<M, u16(kRecordSize<T> < 0xFFFFu ? kRecordSize<T> : 0xFFFFu)>;
            }
        }
    });
    return out;
}

template <class T>
constexpr auto BuildFunctions() {
    Table<FunctionBinding, kItemCount<ItemsOf<T>, ItemKind::Function>> out{};
    ForEachItemOf<T, ItemKind::Function>([&]<u32 I, class Item>(const Item& item) {
        constexpr auto F = Item::kPointer;
        out[I].name = item.name;
        if constexpr (FunctionTraits<decltype(F)>::Layout::kStorable) {
            out[I].function = &FunctionCallWrapper<F>;
            out[I].callWrapper = &FunctionCallWrapper<F>;
        }
    });
    return out;
}

constexpr u32 kSignatureLength = 64;  // longer argument lists are cut
using SignatureText = std::array<char, kSignatureLength + 1>;

constexpr SignatureText CutSignature(const char* text) {
    SignatureText out{};
    for (u32 i = 0; i < kSignatureLength && text[i]; ++i) out[i] = text[i];
    return out;
}

template <class T, class... A>
void ConstructFromBlock(void* memory, const void* block) {
    if (!tqVerifyMsg(memory, "memory")) return;
    internal::CallWithBlock<ArgLayout<A...>, void>(
        block, nullptr, [memory](auto&&... a) { new (memory) T(static_cast<decltype(a)&&>(a)...); });
}

template <class T>
constexpr u8 kRefused = [] {
    u8 bits = 0;
    VisitItems<T>([&](const auto& item) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, OptionItem>) bits |= item.refuse;
    });
    return bits;
}();
template <class T>
constexpr bool kRefuseDefault = kRefused<T> & OptionItem::kRefuseDefault;
template <class T>
constexpr bool kRefuseCopy = kRefused<T> & OptionItem::kRefuseCopy;
template <class T>
constexpr bool kNotConstructible = kRefuseDefault<T> && kRefuseCopy<T>;
template <class T>
constexpr bool kHasDefaultEntry = kRefuseDefault<T> || std::is_default_constructible_v<T>;
template <class T>
constexpr bool kHasCopyEntry = kRefuseCopy<T> || std::is_copy_constructible_v<T>;

template <class T>
constexpr u32 kConstructorCount = std::is_enum_v<T> ? 0
                                                    : kItemCount<ItemsOf<T>, ItemKind::Constructor> +
                                                          u32(kHasDefaultEntry<T>) + u32(kHasCopyEntry<T>);

template <class T>
constexpr auto BuildSignatures() {
    Table<SignatureText, kItemCount<ItemsOf<T>, ItemKind::Constructor>> out{};
    ForEachItemOf<T, ItemKind::Constructor>([&]<u32 I>(const auto& item) { out[I] = CutSignature(item.signature); });
    return out;
}

template <class T>
constexpr auto BuildConstructors() {
    Table<ConstructorBinding, kConstructorCount<T>> out{};
    if constexpr (!std::is_enum_v<T>) {
        ForEachItemOf<T, ItemKind::Constructor>([&]<u32 I, class Item>(const Item&) {
            out[I].name = kSignaturesOf<T>[I].data();
            if constexpr (Item::Layout::kStorable)
                out[I].construct = []<class... A>(ConstructorItem<T, A...>*) {
                    return &ConstructFromBlock<T, A...>;
                }(static_cast<Item*>(nullptr));
        });
        u32 k = kItemCount<ItemsOf<T>, ItemKind::Constructor>;
        if constexpr (kHasDefaultEntry<T>)
            out[k++] = {"[default]", &DefaultConstructorWrapper<T, kRefuseDefault<T> ? 0 : 1>::PlacementStatic,
                        nullptr, nullptr, nullptr, nullptr};
        if constexpr (kHasCopyEntry<T>)
            out[k++] = {"[copy]", &DefaultConstructorWrapper<T, kRefuseCopy<T> ? 0 : 1>::PlacementCopyStatic,
                        nullptr, nullptr, nullptr, nullptr};
    }
    return out;
}

template <class T>
constexpr auto BuildEnumMembers() {
    Table<EnumMemberBinding, kItemCount<ItemsOf<T>, ItemKind::Enumerator>> out{};
    ForEachItemOf<T, ItemKind::Enumerator>([&]<u32 I>(const EnumeratorItem& item) {
        out[I] = {item.name, item.value, item.extra};
    });
    return out;
}

constexpr u32 kScriptNameSize = 128;

// The declared name's last part: "struct tavik::TestComponent" -> "TestComponent".
template <class T>
constexpr auto BuildScriptName() {
    const char* given = nullptr;
    VisitItems<T>([&](const auto& item) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, OptionItem>)
            if (item.scriptName) given = item.scriptName;
    });
    std::array<char, kScriptNameSize> out{};
    const char* text = given;
    if constexpr (requires { TypeNameText<T>::text; })
        if (!text) text = TypeNameText<T>::text;
    if (!text) DeclarationError("a type named by a writer needs bind::ScriptName");
    u32 begin = 0, end = 0;
    for (u32 i = 0; text[i] && text[i] != '<'; ++i) {
        if (!given && (text[i] == ' ' || text[i] == ':')) begin = i + 1;
        end = i + 1;
    }
    if (end - begin >= kScriptNameSize) DeclarationError("a script name has at most 127 characters");
    for (u32 i = begin; i < end && i - begin < kScriptNameSize - 1; ++i) out[i - begin] = text[i];
    return out;
}

template <class T>
void Destroy(void* object) {
    if (tqVerifyMsg(object, "object")) static_cast<T*>(object)->~T();
}

template <class T>
constexpr TypeBinding BuildType() {
    static_assert(Reflected<T>, "declare the type with tqREFLECT");
    TypeBinding t{};
    t.name = kScriptNameOf<T>.data();
    t.size = kRecordSize<T>;
    t.alignment = kRecordAlignment<T>;
    constexpr u32 nMembers = kItemCount<ItemsOf<T>, ItemKind::Field>;
    for (u32 i = 0; i < nMembers; ++i) {
        const DataFormat& f = kMembersOf<T>[i].format;
        if (!f.Replicate()) continue;
        if (f.IsSubObject()) {
            ++t.replicatedSubObjectCount;
        } else {
            ++t.replicatedFieldCount;
            t.replicatedElementCount += f.ArraySize();
        }
    }
    t.members = ArrayView<const DataBinding>(kMembersOf<T>.data(), nMembers);
    t.methods = ArrayView<const MethodBinding>(kMethodsOf<T>.data(), kItemCount<ItemsOf<T>, ItemKind::Method>);
    t.functions = ArrayView<const FunctionBinding>(kFunctionsOf<T>.data(), kItemCount<ItemsOf<T>, ItemKind::Function>);
    t.constructors = ArrayView<const ConstructorBinding>(kConstructorsOf<T>.data(), kConstructorCount<T>);
    t.enumMembers =
        ArrayView<const EnumMemberBinding>(kEnumMembersOf<T>.data(), kItemCount<ItemsOf<T>, ItemKind::Enumerator>);
    // A type whose destructor is not public (an abstract base) is never destroyed through its record.
    if constexpr (std::is_destructible_v<T> && !std::is_trivially_destructible_v<T>) t.destroy = &Destroy<T>;
    // Enumerations have no hooks to call.
    if constexpr (!std::is_enum_v<T>) t.invokeMethod = &InvokeMethod;
    VisitItems<T>([&]<class Item>(const Item& item) {
        if constexpr (std::is_same_v<Item, OptionItem>) {
            t.luaFlags |= item.luaFlags;
        } else if constexpr (requires { []<auto F>(SerializeCustomItem<F>*){}(static_cast<Item*>(nullptr)); }) {
            t.serializeCustom = []<auto F>(SerializeCustomItem<F>*) { return F; }
            (static_cast<Item*>(nullptr));
        } else if constexpr (requires { Item::kPointer; } && Item::kKind == ItemKind::Option) {
            static_assert(MethodTraits<decltype(Item::kPointer)>::Layout::kCount == 0,
                          "a replication hook takes no arguments");
            constexpr MethodSlot slot{&CallWrapper<Item::kPointer>, 0, 0};
            if constexpr (std::is_same_v<Item, BeforeSerializeItem<Item::kPointer>>)
                t.beforeSerialize = slot;
            else
                t.afterDeserialize = slot;
        }
    });
    return t;
}
}  // namespace internal

}  // namespace bind
}  // namespace tavik

// clang-format off
#define tqBIND_CAT2(a, b) a##b
#define tqBIND_CAT(a, b) tqBIND_CAT2(a, b)
#define tqBIND_UNPAREN(Type) typename ::tavik::internal::UnparenType<void(Type)>::type

// The one declaration of a reflected type; see the top of this file. Every
// unit that sees it lists an entry in the "tavik_types" section, and
// RegisteredTypes() drops the repeats (g++ cannot keep one copy per type in
// a named section). The entry names the record's getter, defined once by
// tqREGISTER_TYPE in one source file: a unit that only sees the declaration
// builds no record and emits none of the record's functions.
#define tqREFLECT(Type, Text, ...) \
    tqTYPE_NAME(Type, Text);       \
    tqREFLECT_NAMED(Type, __VA_ARGS__)
// The same for a type whose printable name is declared elsewhere (tqTYPE_NAME).
#define tqREFLECT_NAMED(Type, ...) tqREFLECT_AS_(tqBIND_UNPAREN(Type), #Type, __VA_ARGS__)
// The same for an abstract class: unparenthesising passes the type as a
// function parameter, which clang refuses for one (its name has no comma).
#define tqREFLECT_ABSTRACT(Type, ...) tqREFLECT_AS_(Type, #Type, __VA_ARGS__)
#define tqREFLECT_AS_(T, Text, ...)                                                              \
    _Pragma("GCC diagnostic push")                                                               \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                                     \
    template <>                                                                                  \
    struct tavik::bind::Reflect<T> {                                                             \
        using Self = T;                                                                          \
        static consteval auto Items() { return ::tavik::bind::ItemList(__VA_ARGS__); }           \
        __attribute__((weak)) static const ::tavik::bind::TypeBinding* Record();                 \
    };                                                                                           \
    _Pragma("GCC diagnostic pop")                                                                \
    tqTYPE_ENTRY_AS_(T, Text)
// The section entry of a declared type (tqREFLECT writes it).
#define tqTYPE_ENTRY(Type) tqTYPE_ENTRY_AS_(tqBIND_UNPAREN(Type), #Type)
#define tqTYPE_ENTRY_AS_(T, Text)                                                                \
    namespace {                                                                                  \
    __attribute__((used, section("tavik_types"))) const ::tavik::bind::TypeEntry                 \
        tqBIND_CAT(tq_typeEntry_, __COUNTER__) = {Text, &::tavik::bind::Reflect<T>::Record};      \
    }                                                                                            \
    static_assert(true)
// In one source file of the program per reflected type, after its
// declaration: builds the record there.
#define tqREGISTER_TYPE(Type) tqREGISTER_TYPE_AS_(tqBIND_UNPAREN(Type))
#define tqREGISTER_ABSTRACT_TYPE(Type) tqREGISTER_TYPE_AS_(Type)
#define tqREGISTER_TYPE_AS_(T)                                                                    \
    const ::tavik::bind::TypeBinding* tavik::bind::Reflect<T>::Record() {                         \
        return &::tavik::bind::kTypeRecord<T>;                                                    \
    }                                                                                             \
    static_assert(true)

// Items of a declaration.
#define tqFIELD(name, ...) \
    ::tavik::bind::Field(&Self::name, #name, offsetof(Self, name) __VA_OPT__(, ) __VA_ARGS__)
// A reference member (it has no member pointer).
#define tqFIELD_REF(name) \
    ::tavik::bind::RefFieldItem<Self, std::remove_cvref_t<decltype(Self::name)>>{#name}
#define tqMETHOD(name) ::tavik::bind::MethodItem<&Self::name>{#name}
// An overloaded method: tqMETHOD_AS(Set, void(int) const).
#define tqMETHOD_AS(name, Signature) \
    ::tavik::bind::MethodItem<static_cast<typename ::tavik::bind::MemberFunctionOf<Self, Signature>::type>(&Self::name)>{#name}
#define tqFUNCTION(name) ::tavik::bind::FunctionItem<&Self::name>{#name}
// A method whose script entry is the Lua function fn (no native slot).
#define tqLUA_METHOD(name, fn) ::tavik::bind::LuaMethodItem<fn>{name}
// Method name with the hand-written script entry fn.
#define tqMETHOD_LUA(name, fn) ::tavik::bind::NativeLuaMethodItem<&Self::name, fn>{#name}
#define tqCONSTRUCTOR(...) ::tavik::bind::ConstructorItem<Self __VA_OPT__(, ) __VA_ARGS__>{#__VA_ARGS__}
#define tqNAMED_CONSTRUCTOR(name, ...) ::tavik::bind::ConstructorItem<Self __VA_OPT__(, ) __VA_ARGS__>{name, true}
#define tqENUMERATOR(name, ...) \
    ::tavik::bind::EnumeratorItem{#name, static_cast<::tavik::s32>(Self::name), __VA_OPT__(__VA_ARGS__) + 0}
#define tqBEFORE_SERIALIZE(name) ::tavik::bind::BeforeSerializeItem<&Self::name>{}
#define tqAFTER_DESERIALIZE(name) ::tavik::bind::AfterDeserializeItem<&Self::name>{}
// Inside a class whose reflected members are private.
#define tqREFLECT_FRIEND template <class> friend struct ::tavik::bind::Reflect
// clang-format on
