#pragma once
// How native values live in Lua, and the entry points that bound functions
// get. A native object is a full userdata of one of two kinds: a box holds a
// copy owned by the collector, a pointer refers to an object native code
// owns. Each bound type has one metatable per kind, kept in the registry
// under the address of the type's id word for that kind; the kind tag inside
// a metatable tells the two header layouts apart.
//
// Entry points fetch their arguments into a call-local "local" scope. Wrong
// arguments raise Lua errors, which unwind the entry point's frame (its
// destructors run) to the nearest protected call.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>
#include <type_traits>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/array_names.h"
#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/log.h"
#include "tavik/core/typeinfo.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_texts.h"

namespace tavik {

// Kind tags and the reference table's key: one array each, since equal
// literals need not share an address across units.
extern const char g_luaPtrKind[];    // "tavik.ptr"
extern const char g_luaBoxKind[];    // "tavik.box"
extern const char g_luaTablesKey[];  // "tavik.tables"
extern const char g_luaMainThreadKey[];

// The state's main thread, for L or any coroutine of it.
lua_State* LuaMainThread(lua_State* L);

struct LuaBoxHeader {
    u32 typeHash;
    u32 padding;
    const char* typeName;
    const TypeHashList* compatible;
    void* object;  // inside the same userdata, aligned for the type
};
struct LuaPointerHeader {
    void* object;
    const char* typeName;
    const TypeHashList* compatible;
    u32 typeHash;
    u32 scopeTag;  // the generation of the native scope it was made in; 0: none (lua_scope.h)
};
static_assert(sizeof(LuaBoxHeader) == 32 && sizeof(LuaPointerHeader) == 32);

int Userdata_ToPtr(lua_State* L);
int Userdata_eq(lua_State* L);
int Userdata_lt(lua_State* L);
int Userdata_le(lua_State* L);
int DefaultPackageLoaderCallback(lua_State* L);

// Publishes a reflected type: its metatables, its table of methods, functions
// and enumerators, and its entries in the shared constructor tables.
void RegisterType(lua_State* L, const bind::TypeBinding& type);
// Fills output's script-visible members from the table at tableIndex.
void FetchLuaTableToValueViaReflection(lua_State* L, int tableIndex, const bind::TypeBinding& type, void* output,
                                       Scope* scope, bool allowMissing, LuaErrorSink sink);

namespace internal {
// The argument of the running entry whose table the readers are in: the
// entry's frame and the stack top when its read began.
struct LuaTableArgument {
    lua_State* L = nullptr;
    int frame = 0;
    int index = 0;
    int bound = 0;
};
}  // namespace internal

// Held by every native reader while it reads the table at tableIndex: a
// metamethod may call a reader again (an __index that calls SetMembers), so
// past kLimit nested reads on one thread the read ends with a Lua error
// rather than running the C stack out. It also keeps which argument the
// outermost table is, for LuaArgError.
class LuaReaderDepth {
public:
    static constexpr u32 kLimit = 200;
    LuaReaderDepth(lua_State* L, int tableIndex);
    ~LuaReaderDepth();
    LuaReaderDepth(const LuaReaderDepth&) = delete;
    LuaReaderDepth& operator=(const LuaReaderDepth&) = delete;

private:
    internal::LuaTableArgument m_outer;
};

// An argument error for the value at index. A value a reader pushed while it
// read a table argument is reported as that argument, the one the script
// wrote, never as the stack slot it was pushed to.
[[noreturn]] void LuaArgError(lua_State* L, int index, const char* message);

// Gets or creates the metatable at registry[key]; leaves it on the stack unless pop.
void LuaPushTypeMetatable(lua_State* L, const void* key, const char* name, lua_CFunction gc, const char* kind,
                          bool pop);
// "Expected %s, received %s (%s)": a Lua argument error, or with a sink the state's callback.
void LuaArgTypeError(lua_State* L, int index, const char* expected, const char* received, LuaErrorSink sink);
// Raises "Expected %d args, received %d" unless the count matches, after an
// assertion report; function names the entry point in the report.
void LuaCheckArgCount(lua_State* L, int expected, const char* function = "tavik::LuaCheckArgCount");

namespace internal {
// The comparison closures every metatable shares: LuaJIT calls __eq and the
// orderings only when both operands carry the same function value.
void CreateSharedComparisons(lua_State* L);

bool TryLuaTypeCheck(u32 storedHash, const char* storedName, const TypeHashList* storedList, u32 expectedHash,
                     const char* expectedName);

// The object of the userdata at index when its type is the expected one;
// null after a reported mismatch or an unknown userdata.
void* LuaUserdataObject(lua_State* L, int index, u32 expectedHash, const char* expectedName, LuaErrorSink sink);

void* LuaNewBoxMemory(lua_State* L, const void* boxKey, u32 size, u32 alignment, u32 hash, const char* name,
                      const TypeHashList* compatible = nullptr);
void LuaPushPointerUserdata(lua_State* L, const void* ptrKey, void* object, u32 hash, const char* name,
                            const TypeHashList* compatible = nullptr);
}  // namespace internal

// Pointer userdata of a bound type; nil for null.
template <class T>
void LuaPushPointer(lua_State* L, T* object) {
    using U = std::remove_const_t<T>;
    if (!object) {
        lua_pushnil(L);
        return;
    }
    internal::LuaPushPointerUserdata(L, &LuaTypeId<U>::pointerId, const_cast<U*>(object), TypeName<U>::Hash(),
                                     TypeName<U>::Get(), LuaBaseTypes<U>::Get());
}
namespace internal {
template <class T>
void PushArg(lua_State* L, T* p) {
    LuaPushPointer(L, p);
}
}  // namespace internal

// Memory for a boxed T on top of the stack, uninitialised.
template <class T>
void* LuaNewBox(lua_State* L) {
    return internal::LuaNewBoxMemory(L, &LuaTypeId<T>::boxId, sizeof(T), alignof(T), TypeName<T>::Hash(),
                                     TypeName<T>::Get(), LuaBaseTypes<T>::Get());
}

// __gc of a boxed T.
template <class T>
int LuaBoxGc(lua_State* L) {
    auto* header = static_cast<LuaBoxHeader*>(lua_touserdata(L, 1));
    if (header && header->object) {
        static_cast<T*>(header->object)->~T();
        header->object = nullptr;
    }
    return 0;
}

// The metatables of T: pointer kind first, then box kind.
template <class T>
void LuaRegisterTypeMetatables(lua_State* L, const char* name, lua_CFunction boxGc) {
    LuaPushTypeMetatable(L, &LuaTypeId<T>::pointerId, name, nullptr, g_luaPtrKind, true);
    LuaPushTypeMetatable(L, &LuaTypeId<T>::boxId, name, boxGc, g_luaBoxKind, true);
}

// The reflection record of a bound type.
template <class T>
struct LuaRecord;
template <class T>
concept LuaRecorded = requires {
    LuaRecord<T>::Get();
};

// ---- Type checks and fetching --------------------------------------------

template <class T>
bool LuaTypeCheck(lua_State* L, int index, u32 storedHash, const char* storedName, const TypeHashList* storedList,
                  LuaErrorSink sink) {
    if (internal::TryLuaTypeCheck(storedHash, storedName, storedList, TypeName<T>::Hash(), TypeName<T>::Get()))
        return true;
    LuaArgTypeError(L, index, TypeName<T>::Get(), storedName, sink);
    return false;
}

struct LuaArgCursor {
    lua_State* L;
    Scope* scratch;
    u32 index;  // of the next argument
    u8 flags;
};
enum LuaArgCursorFlags : u8 {
    // The first slot of a constructor's argument record is the object being
    // built, which no Lua argument fills: the first step only sets this.
    kLuaFirstSkipped = 1,
};

namespace internal {
// Numbers: the Lua type is tested before any conversion.
template <class X>
void FetchNumber(lua_State* L, int index, int luaType, X& out, LuaErrorSink sink) {
    if (luaType != LUA_TNUMBER) {
        LuaArgTypeError(L, index, TypeName<X>::Get(), lua_typename(L, luaType), sink);
        // Given up on: converted anyway, as a number would be.
    }
    if constexpr (std::is_floating_point_v<X>) {
        out = static_cast<X>(lua_tonumber(L, index));
    } else {
        if constexpr (sizeof(X) <= 4) {
            // Past 32 bits the value would wrap (2^40 laps into 0, which
            // races 999): refused, and the value stays as it was.
            const double value = lua_tonumber(L, index);
            if (luaType == LUA_TNUMBER && !(std::isfinite(value) && value >= -2147483648.0 && value < 4294967296.0)) {
                LuaArgTypeError(L, index, TypeName<X>::Get(), lua_typename(L, luaType), sink);
                return;
            }
        }
        out = static_cast<X>(static_cast<u64>(lua_tointeger(L, index)));
    }
}
const char* FetchString(lua_State* L, int index, int luaType, LuaErrorSink sink);
}  // namespace internal

// Enumerations and 32-bit keys from script numbers. Any 32-bit pattern is kept
// unchecked (scripts may pass values no enumerator names); a number no 32-bit
// value holds (NaN, infinities, past 32 bits) has no defined conversion and
// is refused with the type error.
inline bool FetchLua32BitNumber(lua_State* L, int index, int luaType, const char* expected, u32& out,
                                LuaErrorSink sink) {
    const double value = luaType == LUA_TNUMBER ? lua_tonumber(L, index) : 0.0;
    if (luaType != LUA_TNUMBER || !std::isfinite(value) || value < -2147483648.0 || value >= 4294967296.0) {
        LuaArgTypeError(L, index, expected, lua_typename(L, luaType), sink);
        return false;
    }
    out = static_cast<u32>(static_cast<s64>(value));
    return true;
}

// E is an enumeration or an integer of at most 32 bits; out is left as it
// was when the number is refused.
template <class E>
void FetchLuaEnumeration(lua_State* L, int index, int luaType, const char* expected, E& out, LuaErrorSink sink) {
    static_assert(sizeof(E) <= sizeof(u32));
    u32 bits = 0;
    if (FetchLua32BitNumber(L, index, luaType, expected, bits, sink)) out = static_cast<E>(bits);
}
template <class E>
void FetchLuaEnumeration(lua_State* L, int index, int luaType, E& out, LuaErrorSink sink) {
    FetchLuaEnumeration(L, index, luaType, TypeName<E>::Get(), out, sink);
}

template <class X>
void FetchLuaValue(lua_State* L, int index, int luaType, X& out, Scope* scope, LuaErrorSink sink);
// Set for a value type that has its own FetchLuaValue (beside numbers and
// texts), so that generated entries may take it.
template <class X>
inline constexpr bool kLuaValue = false;

template <>
inline void FetchLuaValue<int>(lua_State* L, int index, int luaType, int& out, Scope*, LuaErrorSink sink) {
    internal::FetchNumber(L, index, luaType, out, sink);
}
template <>
inline void FetchLuaValue<unsigned int>(lua_State* L, int index, int luaType, unsigned int& out, Scope*,
                                        LuaErrorSink sink) {
    internal::FetchNumber(L, index, luaType, out, sink);
}
template <>
inline void FetchLuaValue<float>(lua_State* L, int index, int luaType, float& out, Scope*, LuaErrorSink sink) {
    internal::FetchNumber(L, index, luaType, out, sink);
}
template <>
inline void FetchLuaValue<bool>(lua_State* L, int index, int luaType, bool& out, Scope*, LuaErrorSink sink) {
    if (luaType != LUA_TBOOLEAN) LuaArgTypeError(L, index, TypeName<bool>::Get(), lua_typename(L, luaType), sink);
    out = lua_toboolean(L, index) != 0;
}
template <>
inline void FetchLuaValue<const char*>(lua_State* L, int index, int luaType, const char*& out, Scope*,
                                       LuaErrorSink sink) {
    out = internal::FetchString(L, index, luaType, sink);
}
// A function, or nil for none ("Expected function" otherwise).
template <>
inline void FetchLuaValue<LuaStackSlot>(lua_State* L, int index, int luaType, LuaStackSlot& out, Scope*,
                                        LuaErrorSink) {
    LuaGetFunctionArg(L, index, luaType, out);
}
template <>
inline constexpr bool kLuaValue<LuaStackSlot> = true;
// A list of strings, copied: a table (from key 0 when it holds a value) whose
// nil entries give "" and whose other non-strings are "Expected string", or a
// list object of the type. Declared here, where every binding unit sees it,
// so no unit reads the type by another rule.
template <>
inline constexpr bool kLuaValue<ArrayData<rde::string>> = true;
template <>
void FetchLuaValue<ArrayData<rde::string>>(lua_State* L, int index, int luaType, ArrayData<rde::string>& out,
                                           Scope* scope, LuaErrorSink sink);

// Set for a type that scripts only ever hold as a handle to an object native
// code owns (physics actors and triggers): a box or a table of it is refused.
template <class T>
inline constexpr bool kLuaHandleOnly = false;

namespace internal {
// The object of the handle at index when its type is the expected one; a
// box or any other value is "Unknown userdata type" (an argument error).
void* LuaHandleObject(lua_State* L, int index, u32 expectedHash, const char* expectedName);

// A light userdata as it is (it carries no type); a box or a handle of T
// after the type check; anything else, nil included, is "Unknown userdata
// type". Null after a report through the sink. The stack is left as found.
template <class T>
T* FetchLuaUserdataCore(lua_State* L, int index, int luaType, LuaErrorSink sink) {
    if (luaType == LUA_TLIGHTUSERDATA) return static_cast<T*>(lua_touserdata(L, index));
    if constexpr (kLuaHandleOnly<T>)
        return static_cast<T*>(LuaHandleObject(L, index, TypeName<T>::Hash(), TypeName<T>::Get()));
    else
        return static_cast<T*>(LuaUserdataObject(L, index, TypeName<T>::Hash(), TypeName<T>::Get(), sink));
}
}  // namespace internal

// A userdata of T where nothing else may stand (container members): any
// other Lua type, nil included, is a type error naming the Lua type.
template <class T>
T* FetchLuaStrictPointer(lua_State* L, int index, int luaType, LuaErrorSink sink) {
    if (luaType != LUA_TUSERDATA && luaType != LUA_TLIGHTUSERDATA) {
        LuaArgTypeError(L, index, TypeName<T>::Get(), lua_typename(L, luaType), sink);
        return nullptr;
    }
    return internal::FetchLuaUserdataCore<T>(L, index, luaType, sink);
}

// The nullable form: nil is null, the rest as the strict form.
template <class T>
T* FetchLuaUserdataPointer(lua_State* L, int index, int luaType, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return nullptr;
    return FetchLuaStrictPointer<T>(L, index, luaType, sink);
}

// A typed id (PrimitiveWrap) by value, from a userdata of the id: any other
// Lua type, nil included, is the type error; a null light userdata is
// "NULL reference!". out is left as it was after a report.
template <class W>
void FetchLuaWrappedId(lua_State* L, int index, int luaType, W& out, LuaErrorSink sink);

// Declares a typed id a script value taken by value (at global scope).
#define tqLUA_WRAPPED_ID_VALUE(Type)                                                                       \
    template <>                                                                                           \
    inline constexpr bool tavik::kLuaValue<Type> = true;                                                  \
    template <>                                                                                           \
    inline void tavik::FetchLuaValue<Type>(lua_State * L, int index, int luaType, Type& out, Scope*,      \
                                           LuaErrorSink sink) {                                           \
        FetchLuaWrappedId(L, index, luaType, out, sink);                                                  \
    }                                                                                                     \
    static_assert(true)

// The plain number an id wraps ("Value" of an id's script table): narrower
// ids come back zero-extended, 32-bit ones as the signed number scripts
// compare with (an unset lane, all bits set, reads -1).
template <class W>
auto LuaWrappedIdValue(W id) {
    using V = typename W::ValueType;
    if constexpr (sizeof(V) == 4)
        return static_cast<std::make_signed_t<V>>(id.Value());
    else
        return id.Value();
}

// The nullable form for arguments: every report raises.
template <class T>
T* FetchLuaPointer(lua_State* L, int index, int luaType) {
    return FetchLuaUserdataPointer<T>(L, index, luaType, nullptr);
}

// ---- Float vectors ------------------------------------------------------------

// Array entries first, first + 1, ... of the table at index into the
// components of out (TVec3<float>, TVec4<float>), as many as the vector has
// and no more than the table's length reaches (#t, counted from 1): the
// other components keep their values. Each entry must be a number.
template <class V>
void FetchLuaTableElements(lua_State* L, int index, V& out, LuaErrorSink sink, int first = 1) {
    constexpr int kSize = int(bind::internal::kFloatVectorSize<V>);
    static_assert(kSize != 0, "a float vector");
    LuaReaderDepth depth(L, index);
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const int last = int(lua_objlen(L, index));
    for (int i = 0; i < kSize && first + i <= last; ++i) {
        lua_pushnumber(L, first + i);
        lua_gettable(L, index);
        internal::FetchNumber(L, -1, lua_type(L, -1), out[u32(i)], sink);
        lua_pop(L, 1);
    }
}

namespace internal {
// "Expected table" as an argument error, or through the sink.
void LuaExpectedTableError(lua_State* L, int index, LuaErrorSink sink);
// "NULL reference!" as an argument error, or through the sink.
void LuaNullObjectError(lua_State* L, int index, LuaErrorSink sink);

// A vector from a table (entries from 1) or from a vector object, copied
// whole; anything else is a type error.
template <class V>
void FetchLuaVector(lua_State* L, int index, int luaType, V& out, LuaErrorSink sink) {
    if (luaType == LUA_TTABLE) {
        FetchLuaTableElements(L, index, out, sink);
        return;
    }
    if (luaType != LUA_TUSERDATA && luaType != LUA_TLIGHTUSERDATA) {
        LuaArgTypeError(L, index, TypeName<V>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    const V* source = FetchLuaUserdataPointer<V>(L, index, luaType, sink);
    if (source)
        out = *source;
    else
        LuaNullObjectError(L, index, sink);
}

// The "elements" member of a vector's own record: a table whose entry 0,
// when present, is the first component (then 1, 2, ...); nil leaves the
// vector as it is.
template <class V>
void LuaFetchVectorElements(lua_State* L, int index, int luaType, void* destination, Scope*, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return;
    if (luaType != LUA_TTABLE) {
        LuaExpectedTableError(L, index, sink);
        return;
    }
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    lua_rawgeti(L, index, 0);
    const bool zeroBased = lua_type(L, -1) != LUA_TNIL;
    lua_pop(L, 1);
    FetchLuaTableElements(L, index, *static_cast<V*>(destination), sink, zeroBased ? 0 : 1);
}
}  // namespace internal

template <class W>
void FetchLuaWrappedId(lua_State* L, int index, int luaType, W& out, LuaErrorSink sink) {
    if (luaType != LUA_TUSERDATA && luaType != LUA_TLIGHTUSERDATA) {
        LuaArgTypeError(L, index, TypeName<W>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    const W* id = internal::FetchLuaUserdataCore<W>(L, index, luaType, sink);
    if (id)
        out = *id;
    else if (luaType == LUA_TLIGHTUSERDATA)
        internal::LuaNullObjectError(L, index, sink);
}

// A table of (key, value) pairs into a list of pairs (a KeyValueArray of
// core/key_value_array.h, or a vector of rde::pair): each key is read as a
// member of type K would be (a table or a K object; an enumeration from a
// number), each value likewise as a V; pairs are appended, in the order
// lua_next gives, behind those the list holds.
template <class A>
void FetchLuaKeyValueArray(lua_State* L, int index, int luaType, A& out, Scope* scratch, LuaErrorSink sink);

template <class Ref>
Ref FetchLuaReference(LuaArgCursor& cursor);

namespace internal {
// Raises "Argument %d is a NULL reference (%s)".
[[noreturn]] void LuaNullReferenceError(lua_State* L, int index, const char* typeName);

// A const reference given as a table: a temporary value in the scratch scope.
template <class T>
T* FetchTableAsValue(LuaArgCursor& cursor, int index);
}  // namespace internal

// Set for a value type whose non-const references scripts may also give as
// a table (a configuration the callee copies): the table becomes a scratch value.
template <class T>
inline constexpr bool kLuaTableReference = false;

template <class Ref>
requires std::is_reference_v<Ref> Ref FetchLuaReference(LuaArgCursor& cursor) {
    using T = std::remove_cvref_t<Ref>;
    lua_State* L = cursor.L;
    const int index = int(cursor.index);
    const int luaType = lua_type(L, index);
    T* object = nullptr;
    if constexpr (kLuaHandleOnly<T>) {
        // Never a table: nothing of the kind can be made here.
        object = FetchLuaPointer<T>(L, index, luaType);
    } else if constexpr (std::is_const_v<std::remove_reference_t<Ref>> || kLuaTableReference<T>) {
        if (luaType == LUA_TTABLE)
            object = internal::FetchTableAsValue<T>(cursor, index);
        else
            object = FetchLuaPointer<T>(L, index, luaType);
    } else {
        object = FetchLuaPointer<T>(L, index, luaType);
    }
    // The report names the argument just read; the cursor stays on it.
    if (!object) internal::LuaNullReferenceError(L, index, TypeName<Ref>::Get());
    ++cursor.index;
    return *object;
}

// One argument of an entry point, by the parameter's type.
template <class A>
decltype(auto) FetchLuaArgument(LuaArgCursor& cursor) {
    lua_State* L = cursor.L;
    if constexpr (std::is_reference_v<A>) {
        return FetchLuaReference<A>(cursor);
    } else {
        const int index = int(cursor.index++);
        if constexpr (std::is_pointer_v<A> && !std::is_same_v<A, const char*>) {
            // A pointer to const reads the type's own userdata.
            return FetchLuaPointer<std::remove_cv_t<std::remove_pointer_t<A>>>(L, index, lua_type(L, index));
        } else {
            std::remove_const_t<A> value{};
            FetchLuaValue<std::remove_const_t<A>>(L, index, lua_type(L, index), value, cursor.scratch, nullptr);
            return value;
        }
    }
}

// The argument record of a constructor that builds into a box: the object's
// own slot, which the wrapper provides, then each argument in order.
template <class... A>
std::tuple<decltype(FetchLuaArgument<A>(std::declval<LuaArgCursor&>()))...> FetchLuaGcNewArguments(
    LuaArgCursor& cursor) {
    cursor.flags |= kLuaFirstSkipped;
    return {FetchLuaArgument<A>(cursor)...};
}

// ---- Pushing results --------------------------------------------------------

namespace internal {
template <class V>
constexpr bool kNumberView = false;
template <>
inline constexpr bool kNumberView<ArrayView<int>> = true;
template <>
inline constexpr bool kNumberView<ArrayView<float>> = true;

// A number array as a new table t[1..n].
template <class E>
int PushValue(lua_State* L, ArrayView<E> view) {
    const int depth = lua_gettop(L);
    lua_createtable(L, int(view.Size()), 0);
    for (u32 i = 0; i < view.Size(); ++i) {
        lua_pushinteger(L, lua_Integer(i) + 1);
        if constexpr (std::is_floating_point_v<E>)
            lua_pushnumber(L, lua_Number(view[i]));
        else
            lua_pushinteger(L, lua_Integer(view[i]));
        lua_rawset(L, -3);
    }
    tqAssertMsg(lua_gettop(L) == depth + 1, "stackSize+1 == stackSize2");
    return 1;
}
}  // namespace internal

template <class R>
void LuaPushResult(lua_State* L, R&& value) {
    using V = std::remove_cvref_t<R>;
    if constexpr (internal::kNumberView<V>)
        internal::PushValue(L, value);
    else if constexpr (std::is_same_v<V, bool>)
        lua_pushboolean(L, value);
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
        lua_pushinteger(L, lua_Integer(value));
    else if constexpr (std::is_floating_point_v<V>)
        lua_pushnumber(L, lua_Number(value));
    else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>)
        lua_pushstring(L, value);
    else if constexpr (std::is_pointer_v<V>)
        LuaPushPointer(L, value);
    else if constexpr (std::is_lvalue_reference_v<R>)
        LuaPushPointer(L, &value);
    else
        new (LuaNewBox<V>(L)) V(std::forward<R>(value));
}

// ---- Entry points -----------------------------------------------------------

namespace internal {
template <class F>
struct Signature;
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr int kCount = sizeof...(A);
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {
    using Class = const C;
};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr int kCount = sizeof...(A);
};

// The call-local "local" scope, made only for signatures that can put a
// temporary in it (a const reference of a class, which a table may supply).
template <class A>
constexpr bool kMayConvertTable = std::is_lvalue_reference_v<A>&& std::is_const_v<std::remove_reference_t<A>>&&
    std::is_class_v<std::remove_cvref_t<A>>;
template <class Args>
struct CallScratch;
template <class... A>
struct CallScratch<std::tuple<A...>> {
    static constexpr bool kNeeded = (kMayConvertTable<A> || ...);
    struct Empty {
        Scope* Get() { return nullptr; }
    };
    struct Local {
        LocalScope<256> scope;
        Scope* Get() { return &scope.Get(); }
    };
    std::conditional_t<kNeeded, Local, Empty> m_scratch;
    Scope* Get() { return m_scratch.Get(); }
};

// Fetches every argument in order (a braced list fixes the order), calls
// and pushes the result.
template <class R, class... A, class Call>
int FetchCallPush(LuaArgCursor& cursor, std::tuple<A...>*, Call&& call) {
    std::tuple<decltype(FetchLuaArgument<A>(cursor))...> args{FetchLuaArgument<A>(cursor)...};
    if constexpr (std::is_void_v<R>) {
        // Scripts get nil for nothing, so every entry gives one result.
        std::apply(call, args);
        lua_pushnil(cursor.L);
        return 1;
    } else {
        LuaPushResult<R>(cursor.L, std::apply(call, args));
        return 1;
    }
}
}  // namespace internal

namespace internal {
// Results that reach scripts as handles.
template <class R>
constexpr bool kHandleResult =
    std::is_lvalue_reference_v<R> || (std::is_pointer_v<R> && !std::is_same_v<std::decay_t<R>, const char*> &&
                                      !std::is_same_v<std::decay_t<R>, char*>);
// A handle a method gives may point into its self's box (a box's own scope,
// an element of its object): when the value at index is a box, or a handle
// itself tied to one, the handle on top keeps that box alive as long as the
// handle lives, so a script that drops the box first never reaches freed
// memory through the handle.
void LuaTieResultTo(lua_State* L, int index);
inline void LuaTieResultToSelf(lua_State* L) { LuaTieResultTo(L, 1); }
}  // namespace internal

// Self of a method: a userdata of T, taken as the readers take it; any other
// Lua type, nil included, is the type error, and a null object "NULL reference!".
template <class T>
T* FetchLuaStrictSelf(lua_State* L) {
    const int selfType = lua_type(L, 1);
    if (selfType != LUA_TUSERDATA && selfType != LUA_TLIGHTUSERDATA)
        LuaArgTypeError(L, 1, TypeName<T>::Get(), lua_typename(L, selfType), nullptr);
    T* self = FetchLuaPointer<T>(L, 1, selfType);
    if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    return self;
}

// A bound method: argument 1 is self.
// Self is the bound type, which may be derived from the method's class.
// kStrict: a self that is not a userdata, nil included, is a type error.
template <auto Method, class Self = typename internal::Signature<decltype(Method)>::Class, bool kStrict = false>
int LuaCallWrapper(lua_State* L) {
    using S = internal::Signature<decltype(Method)>;
    LuaCheckArgCount(L, S::kCount + 1, "tavik::LuaCallWrapper");
    Self* self = nullptr;
    if constexpr (kStrict) {
        self = FetchLuaStrictSelf<std::remove_const_t<Self>>(L);
    } else {
        self = FetchLuaPointer<std::remove_const_t<Self>>(L, 1, lua_type(L, 1));
        if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    }
    internal::CallScratch<typename S::Args> scratch;
    LuaArgCursor cursor{L, scratch.Get(), 2, 0};
    const int results = internal::FetchCallPush<typename S::Result>(
        cursor, static_cast<typename S::Args*>(nullptr),
        [self](auto&&... a) -> decltype(auto) { return (self->*Method)(std::forward<decltype(a)>(a)...); });
    if constexpr (internal::kHandleResult<typename S::Result>) internal::LuaTieResultToSelf(L);
    return results;
}

// A static function.
template <auto Function>
int LuaFnCallWrapper(lua_State* L) {
    using S = internal::Signature<decltype(Function)>;
    LuaCheckArgCount(L, S::kCount, "tavik::LuaFnCallWrapper");
    internal::CallScratch<typename S::Args> scratch;
    LuaArgCursor cursor{L, scratch.Get(), 1, 0};
    return internal::FetchCallPush<typename S::Result>(cursor, static_cast<typename S::Args*>(nullptr), Function);
}

// "GcNew": a box holding T built from the arguments (value-initialised without).
template <class T, class... A>
int LuaGcNewWrapper(lua_State* L) {
    LuaCheckArgCount(L, int(sizeof...(A)), "tavik::LuaGcNewWrapper");
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    auto args = FetchLuaGcNewArguments<A...>(cursor);
    void* memory = LuaNewBox<T>(L);
    std::apply([memory](auto&&... a) { new (memory) T(std::forward<decltype(a)>(a)...); }, args);
    return 1;
}

namespace internal {
// The scratch scope a table's temporary goes into; without one (a native
// caller that gave none) the call ends with a Lua error, as nothing may be
// built in a null scope.
inline Scope& LuaScratchFor(LuaArgCursor& cursor) {
    if (!tqVerifyMsg(cursor.scratch, "scratch")) {
        tqLogError(lua_texts::kChannel, "%s\n", lua_texts::kScratchScopeRequired);
        luaL_error(cursor.L, "%s", lua_texts::kScratchScopeRequired);
    }
    return *cursor.scratch;
}

// T made in scope with its destructor node listed, trivial types included:
// scripts see one node per object whatever the type (Scope::New lists none
// for trivial types), and a Lua error while a scratch value is read from a
// table still ends it with the scope.
template <class T, class... A>
T* NewWithNode(Scope& scope, A&&... args) {
    T* value = scope.New<T>(std::forward<A>(args)...);
    if constexpr (std::is_trivially_destructible_v<T>) scope.OnUnwind(value, &Scope::DestructorCallback<T>, sizeof(T));
    return value;
}
template <class T>
T* NewScratchValue(Scope& scratch) {
    return NewWithNode<T>(scratch);
}

template <class T>
T* FetchTableAsValue(LuaArgCursor& cursor, int index) {
    lua_State* L = cursor.L;
    if constexpr (bind::internal::kFloatVectorSize<T> != 0) {
        // A vector given as an array table: the remaining components are 0.
        T* value = NewScratchValue<T>(LuaScratchFor(cursor));
        FetchLuaTableElements(L, index, *value, nullptr);
        return value;
    } else if constexpr (LuaRecorded<T>) {
        // Asked only of recorded types: a reference may name a class that
        // is only declared here, whose traits must not be asked.
        if constexpr (std::is_default_constructible_v<T>) {
            const bind::TypeBinding& record = LuaRecord<T>::Get();
            if (record.luaFlags & bind::TypeBinding::kLuaSetMembersTable) {
                Scope& scratch = LuaScratchFor(cursor);
                T* value = NewScratchValue<T>(scratch);
                // Only the outermost table of a "SetMembers" call may leave
                // members out: here each one missing is reported and keeps its default.
                FetchLuaTableToValueViaReflection(L, index, record, value, &scratch, false, nullptr);
                return value;
            }
        }
    }
    // A type that no table can stand for takes a table as any other wrong type.
    LuaArgTypeError(L, index, TypeName<T>::Get(), lua_typename(L, LUA_TTABLE), nullptr);
    return nullptr;
}
}  // namespace internal

// "GcClone": a box holding a copy of the argument (a table is converted).
template <class T>
int LuaGcCloneWrapper(lua_State* L) {
    LuaCheckArgCount(L, 1, "tavik::LuaGcNewWrapper");
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    const T& source = std::get<0>(FetchLuaGcNewArguments<const T&>(cursor));
    new (LuaNewBox<T>(L)) T(source);
    return 1;
}

// "Scope": T built in the given scope, as a pointer userdata.
template <class T, class... A>
int LuaScopeNewWrapper(lua_State* L) {
    LuaCheckArgCount(L, 1 + int(sizeof...(A)), "tavik::LuaFnCallWrapper");
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    Scope& scope = FetchLuaReference<Scope&>(cursor);
    std::tuple<decltype(FetchLuaArgument<A>(cursor))...> args{FetchLuaArgument<A>(cursor)...};
    T* object = std::apply(
        [&scope](auto&&... a) { return internal::NewWithNode<T>(scope, std::forward<decltype(a)>(a)...); }, args);
    LuaPushPointer(L, object);
    // A script-owned scope ends with its box: the object's handle keeps it.
    internal::LuaTieResultTo(L, 1);
    return 1;
}

// "ScopeClone": a copy of the source in the given scope.
template <class T>
int LuaScopeCloneWrapper(lua_State* L) {
    LuaCheckArgCount(L, 2, "tavik::LuaFnCallWrapper");
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    Scope& scope = FetchLuaReference<Scope&>(cursor);
    const T& source = FetchLuaReference<const T&>(cursor);
    LuaPushPointer(L, internal::NewWithNode<T>(scope, source));
    internal::LuaTieResultTo(L, 1);
    return 1;
}

// The construction entries a type refuses: the arguments are read as the
// entry's would be (a nil scope or source still raises), then the refusing
// slot reports "false", builds nothing, and the script gets nil rather than
// a value that was never built.
template <class T>
int LuaRefusedNew(lua_State* L) {
    LuaCheckArgCount(L, 0, "tavik::LuaGcNewWrapper");
    bind::DefaultConstructorWrapper<T, 0>::Placement(nullptr);
    lua_pushnil(L);
    return 1;
}
template <class T>
int LuaRefusedScopeNew(lua_State* L) {
    LuaCheckArgCount(L, 1, "tavik::LuaFnCallWrapper");
    LuaArgCursor cursor{L, nullptr, 1, 0};
    Scope& scope = FetchLuaReference<Scope&>(cursor);
    LuaPushPointer(L, bind::DefaultConstructorWrapper<T, 0>::Alloc(scope));
    return 1;
}
template <class T>
int LuaRefusedClone(lua_State* L) {
    LuaCheckArgCount(L, 1, "tavik::LuaGcNewWrapper");
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    const T& source = FetchLuaReference<const T&>(cursor);
    bind::DefaultConstructorWrapper<T, 0>::PlacementCopy(nullptr, source);
    lua_pushnil(L);
    return 1;
}
template <class T>
int LuaRefusedScopeClone(lua_State* L) {
    LuaCheckArgCount(L, 2, "tavik::LuaFnCallWrapper");
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    Scope& scope = FetchLuaReference<Scope&>(cursor);
    const T& source = FetchLuaReference<const T&>(cursor);
    LuaPushPointer(L, bind::DefaultConstructorWrapper<T, 0>::AllocCopy(scope, source));
    return 1;
}

namespace internal {
// The entry's name in its argument-count report, built once per type.
template <class T>
const char* LuaSetMembersName() {
    static const auto name = [] {
        std::array<char, 600> text{};  // a type-name text and the frame around it
        snprintf(text.data(), text.size(), "tavik::LuaCopyTable<%s>::ToMembers", TypeName<T>::Get());
        return text;
    }();
    return name.data();
}
}  // namespace internal

// "SetMembers" (object, table): the table's members that are present (a
// vector's elements from 1). A type no table converts to refuses with the
// same text whatever the table.
template <class T>
int LuaSetMembersWrapper(lua_State* L) {
    LuaCheckArgCount(L, 2, internal::LuaSetMembersName<T>());
    constexpr bool kVector = bind::internal::kFloatVectorSize<T> != 0;
    const bind::TypeBinding& record = LuaRecord<T>::Get();
    const bool copying = kVector || (record.luaFlags & bind::TypeBinding::kLuaSetMembersTable);
    if (copying && lua_type(L, 1) == LUA_TTABLE) {
        // A table-made value lives only in a call's scratch scope, which
        // this entry has not: the report, then the call ends.
        LuaArgCursor cursor{L, nullptr, 1, 0};
        internal::LuaScratchFor(cursor);
    }
    // Each refusal names the argument it is about, as the script wrote it.
    T* object = FetchLuaPointer<T>(L, 1, lua_type(L, 1));
    if (!object) luaL_argerror(L, 1, lua_texts::kNullReference);
    if (!copying || lua_type(L, 2) != LUA_TTABLE) luaL_argerror(L, 2, lua_texts::kNoTableConversion);
    if constexpr (kVector)
        FetchLuaTableElements(L, 2, *object, nullptr);
    else
        FetchLuaTableToValueViaReflection(L, 2, record, object, nullptr, true, nullptr);
    return 0;
}

// A member's luaFetch: the Lua value at index into the member at destination.
template <class X>
void LuaFetchMember(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
    X& out = *static_cast<X*>(destination);
    if constexpr (bind::internal::kFloatVectorSize<X> != 0) {
        internal::FetchLuaVector(L, index, luaType, out, sink);
    } else if constexpr (kLuaValue<X>) {
        FetchLuaValue<X>(L, index, luaType, out, scratch, sink);
    } else if constexpr (std::is_same_v<X, const char*>) {
        // Borrowed from the Lua string; nil is null.
        FetchLuaValue<const char*>(L, index, luaType, out, scratch, sink);
    } else if constexpr (std::is_same_v<X, bool>) {
        FetchLuaValue<bool>(L, index, luaType, out, scratch, sink);
    } else if constexpr (std::is_arithmetic_v<X>) {
        internal::FetchNumber(L, index, luaType, out, sink);
    } else if constexpr (std::is_enum_v<X>) {
        using U = std::underlying_type_t<X>;
        // A named enumeration is reported by its own name; any integer is kept.
        if constexpr (internal::NamedByText<X>) {
            if (luaType != LUA_TNUMBER) LuaArgTypeError(L, index, TypeName<X>::Get(), lua_typename(L, luaType), sink);
            out = static_cast<X>(static_cast<U>(static_cast<u64>(lua_tointeger(L, index))));
        } else {
            U value{};
            internal::FetchNumber(L, index, luaType, value, sink);
            out = static_cast<X>(value);
        }
    } else if constexpr (std::is_pointer_v<X>) {
        out = FetchLuaUserdataPointer<std::remove_pointer_t<X>>(L, index, luaType, sink);
    } else {
        const bind::TypeBinding& record = LuaRecord<X>::Get();
        // A table stands only for a record scripts may fill from one; it
        // names every member, as only the outermost table of a "SetMembers"
        // call may leave some out.
        if (luaType == LUA_TTABLE && (record.luaFlags & bind::TypeBinding::kLuaSetMembersTable)) {
            FetchLuaTableToValueViaReflection(L, index, record, &out, scratch, false, sink);
            return;
        }
        // Otherwise only an object of X (a type no table stands for, such as
        // a matrix, an asset name or a zone's place in the race order, takes
        // nothing else): a wrong type or an empty object is reported once and
        // the member stays.
        const u32 before = sink ? sink->failures : 0;
        if (const X* source = FetchLuaStrictPointer<X>(L, index, luaType, sink))
            out = *source;
        else if (!sink || sink->failures == before)
            internal::LuaNullObjectError(L, index, sink);
    }
}

namespace internal {
// One side of a pair: a text only from a string (cut at its first zero
// byte), an enumeration or an id only from a number with a 32-bit value,
// anything else as a member of its type would be read.
template <class X>
void FetchLuaPairPart(lua_State* L, int index, X& out, Scope* scratch, LuaErrorSink sink) {
    if constexpr (requires(const X& x) { x.c_str(); }) {
        if (const char* text = FetchString(L, index, lua_type(L, index), sink)) out = X(text);
    } else if constexpr (std::is_enum_v<X> || (std::is_integral_v<X> && !std::is_same_v<X, bool>)) {
        FetchLuaEnumeration(L, index, lua_type(L, index), out, sink);
    } else {
        LuaFetchMember<X>(L, index, lua_type(L, index), &out, scratch, sink);
    }
}
}  // namespace internal

template <class A>
void FetchLuaKeyValueArray(lua_State* L, int index, int luaType, A& out, Scope* scratch, LuaErrorSink sink) {
    using Pair = typename A::value_type;
    if (luaType != LUA_TTABLE) {
        internal::LuaExpectedTableError(L, index, sink);
        return;
    }
    LuaReaderDepth depth(L, index);
    const int top = lua_gettop(L);
    if (index < 0 && index > LUA_REGISTRYINDEX) index += top + 1;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Keys are read from a copy: lua_next goes on from the key itself.
        lua_pushvalue(L, -2);
        const u32 before = sink ? sink->failures : 0;
        Pair pair = Pair();
        auto& [key, value] = pair;
        internal::FetchLuaPairPart(L, -1, key, scratch, sink);
        // One report per pair; a pair with a report that let the walk go on
        // is left out rather than appended half-read.
        if (!sink || sink->failures == before) internal::FetchLuaPairPart(L, -2, value, scratch, sink);
        if (!sink || sink->failures == before) out.push_back(pair);
        lua_pop(L, 2);
    }
    tqAssertMsg(lua_gettop(L) == top, "stackSize == stackSize2");
}

}  // namespace tavik
