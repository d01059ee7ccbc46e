// Userdata kinds, metatables, identity comparisons and type checks.
#include <cstdio>
#include <cstring>
#include <utility>

#include "tavik/core/assert.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_scope.h"

namespace tavik {

const char g_luaPtrKind[] = "tavik.ptr";
const char g_luaBoxKind[] = "tavik.box";
const char g_luaTablesKey[] = "tavik.tables";
const char g_luaMainThreadKey[] = "tavik.main";

namespace {
// Registry keys of the three shared comparison closures.
const char s_eqKey[] = "tavik.eq";
const char s_ltKey[] = "tavik.lt";
const char s_leKey[] = "tavik.le";

void* Key(const char* k) { return const_cast<char*>(k); }

// Pushes registry[key], creating it from fn the first time.
void PushSharedFunction(lua_State* L, const char* key, lua_CFunction fn) {
    lua_pushlightuserdata(L, Key(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, Key(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// 0: no kind, 1: box, 2: pointer. A metatable holds one kind tag; pointers
// are the common case, so theirs is looked up first.
int UserdataKind(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) return 0;
    for (const auto& [tag, kind] : {std::pair{g_luaPtrKind, 2}, std::pair{g_luaBoxKind, 1}}) {
        lua_pushlightuserdata(L, Key(tag));
        lua_rawget(L, -2);
        const bool found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (found) {
            lua_pop(L, 1);
            return kind;
        }
    }
    lua_pop(L, 1);
    return 0;
}

// A box is itself; a pointer is the object it refers to.
const void* Identity(lua_State* L, int index) {
    void* ud = lua_touserdata(L, index);
    if (!ud || lua_type(L, index) != LUA_TUSERDATA) return ud;
    switch (UserdataKind(L, index)) {
        case 1:
            return &static_cast<LuaBoxHeader*>(ud)->object;
        case 2:
            return static_cast<LuaPointerHeader*>(ud)->object;
        default:
            return ud;
    }
}

// Both arguments full userdata; false (nothing pushed) otherwise.
bool CheckTwoUserdata(lua_State* L) {
    if (!tqVerifyMsg(2 == lua_gettop(L), "2 == lua_gettop(L)")) return false;
    if (!tqVerifyMsg(lua_type(L, 1) == LUA_TUSERDATA, "lua_type(L, 1) == 7")) return false;
    return tqVerifyMsg(lua_type(L, 2) == LUA_TUSERDATA, "lua_type(L, 2) == 7");
}

template <class Compare>
int CompareIdentities(lua_State* L, Compare compare) {
    if (!CheckTwoUserdata(L)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const auto a = reinterpret_cast<uintptr_t>(Identity(L, 1));
    const auto b = reinterpret_cast<uintptr_t>(Identity(L, 2));
    lua_pushboolean(L, compare(a, b));
    return 1;
}

// The argument's text without touching the stack slot (lua_tolstring would
// turn a number there into a string).
void ArgumentText(lua_State* L, int index, char* out, size_t size) {
    lua_pushvalue(L, index);
    const char* text = lua_tolstring(L, -1, nullptr);
    snprintf(out, size, "%s", text ? text : "(null)");
    lua_pop(L, 1);
}
}  // namespace

namespace {
// Whether the handle at index is tied to a box: its environment holds one at
// 1 (an untied handle's environment is the globals table).
bool BoxTied(lua_State* L, int index) {
    lua_getfenv(L, index);
    bool tied = lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_GLOBALSINDEX);
    if (tied) {
        lua_rawgeti(L, -1, 1);
        tied = lua_type(L, -1) == LUA_TUSERDATA && UserdataKind(L, -1) == 1;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return tied;
}

// A handle kept past its scope: the script's error, or the sink's report.
void EndedScopeError(lua_State* L, int index, const char* typeName, LuaErrorSink sink) {
    char message[256];
    snprintf(message, sizeof(message), lua_texts::kEndedScope, typeName ? typeName : "(null)");
    if (!sink) LuaArgError(L, index, message);
    RaiseLuaError(L, sink, message);
}
}  // namespace

namespace {
thread_local u32 t_readerDepth = 0;
thread_local internal::LuaTableArgument t_tableArgument;

// The running native function's frame: a metamethod that calls another
// entry during a read runs in a frame of its own.
int RunningFrame(lua_State* L) {
    lua_Debug ar;
    return lua_getstack(L, 0, &ar) ? ar.i_ci : -1;
}

int AbsoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? index + lua_gettop(L) + 1 : index;
}
}  // namespace

LuaReaderDepth::LuaReaderDepth(lua_State* L, int tableIndex) : m_outer(t_tableArgument) {
    // Raised before counting: a constructor that throws runs no destructor.
    if (t_readerDepth >= kLimit) luaL_error(L, lua_texts::kReaderDepth, int(kLimit));
    ++t_readerDepth;
    const int at = AbsoluteIndex(L, tableIndex);
    const int frame = RunningFrame(L);
    // A table pushed while another table of this frame is read lies inside it.
    const internal::LuaTableArgument& outer = t_tableArgument;
    if (outer.L != L || outer.frame != frame || at <= outer.bound) t_tableArgument = {L, frame, at, lua_gettop(L)};
}
LuaReaderDepth::~LuaReaderDepth() {
    --t_readerDepth;
    t_tableArgument = m_outer;
}

void LuaArgError(lua_State* L, int index, const char* message) {
    const internal::LuaTableArgument& read = t_tableArgument;
    if (read.L == L && AbsoluteIndex(L, index) > read.bound && read.frame == RunningFrame(L)) index = read.index;
    luaL_argerror(L, index, message);
    __builtin_unreachable();
}

int Userdata_ToPtr(lua_State* L) {
    // A script's wrong argument is its own error, not the engine's.
    LuaCheckArgCount(L, 1, "tavik::Userdata_ToPtr");
    if (lua_type(L, 1) != LUA_TUSERDATA) luaL_argerror(L, 1, lua_texts::kUnknownUserdata);
    lua_pushlightuserdata(L, const_cast<void*>(Identity(L, 1)));
    return 1;
}
int Userdata_eq(lua_State* L) {
    return CompareIdentities(L, [](uintptr_t a, uintptr_t b) { return a == b; });
}
int Userdata_lt(lua_State* L) {
    return CompareIdentities(L, [](uintptr_t a, uintptr_t b) { return a < b; });
}
int Userdata_le(lua_State* L) {
    return CompareIdentities(L, [](uintptr_t a, uintptr_t b) { return a <= b; });
}

namespace internal {
void CreateSharedComparisons(lua_State* L) {
    PushSharedFunction(L, s_eqKey, &Userdata_eq);
    PushSharedFunction(L, s_ltKey, &Userdata_lt);
    PushSharedFunction(L, s_leKey, &Userdata_le);
    lua_pop(L, 3);
}
}  // namespace internal

void LuaPushTypeMetatable(lua_State* L, const void* key, const char* name, lua_CFunction gc, const char* kind,
                          bool pop) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<void*>(key));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, const_cast<char*>(kind));
    lua_pushlightuserdata(L, const_cast<char*>(kind));
    lua_rawset(L, -3);
    lua_pushstring(L, lua_texts::kPrivate);
    lua_setfield(L, -2, "__metatable");
    if (name) {
        LuaGetOrCreateGlobalTable(L, name);
        lua_setfield(L, -2, "__index");
    }
    if (gc) {
        lua_pushcfunction(L, gc);
        lua_setfield(L, -2, "__gc");
    }
    PushSharedFunction(L, s_eqKey, &Userdata_eq);
    lua_setfield(L, -2, "__eq");
    PushSharedFunction(L, s_ltKey, &Userdata_lt);
    lua_setfield(L, -2, "__lt");
    PushSharedFunction(L, s_leKey, &Userdata_le);
    lua_setfield(L, -2, "__le");
    if (pop) lua_pop(L, 1);
}

void LuaArgTypeError(lua_State* L, int index, const char* expected, const char* received, LuaErrorSink sink) {
    char text[128];
    ArgumentText(L, index, text, sizeof(text));
    char message[512];
    snprintf(message, sizeof(message), lua_texts::kTypeError, expected, received ? received : "(null)", text);
    DebugBreak();
    if (!sink) LuaArgError(L, index, message);
    RaiseLuaError(L, sink, message);
}

void LuaCheckArgCount(lua_State* L, int expected, const char* function) {
    const int received = lua_gettop(L);
    if (received == expected) return;
    if (ReportAssertionFailure("false", __LINE__, __FILE__, function)) DebugBreak();
    luaL_error(L, lua_texts::kArgCount, expected, received);
}

namespace internal {
bool TryLuaTypeCheck(u32 storedHash, const char* storedName, const TypeHashList* storedList, u32 expectedHash,
                     const char* expectedName) {
    if (storedHash != expectedHash) {
        if (!storedList) return false;
        for (u32 i = 0; i < storedList->count; ++i)
            if (storedList->hashes[i] == expectedHash) return true;
        return false;
    }
    // A hash collision between two names is a different type, not the same one.
    return tqVerifyMsg(storedName && expectedName && 0 == strcmp(storedName, expectedName),
                       "0==strcmp(typeName,expectedName)");
}

void* LuaUserdataObject(lua_State* L, int index, u32 expectedHash, const char* expectedName, LuaErrorSink sink) {
    void* ud = lua_touserdata(L, index);
    u32 hash;
    const char* name;
    const TypeHashList* list;
    void* object;
    switch (UserdataKind(L, index)) {
        case 1: {
            const auto* box = static_cast<const LuaBoxHeader*>(ud);
            hash = box->typeHash, name = box->typeName, list = box->compatible, object = box->object;
            break;
        }
        case 2: {
            const auto* ptr = static_cast<const LuaPointerHeader*>(ud);
            hash = ptr->typeHash, name = ptr->typeName, list = ptr->compatible, object = ptr->object;
            if (!internal::LuaScopeGenerationAlive(ptr->scopeTag)) {
                EndedScopeError(L, index, name, sink);
                return nullptr;
            }
            break;
        }
        default:
            if (!sink) LuaArgError(L, index, lua_texts::kUnknownUserdata);
            RaiseLuaError(L, sink, lua_texts::kUnknownUserdata);
            return nullptr;
    }
    if (TryLuaTypeCheck(hash, name, list, expectedHash, expectedName)) return object;
    LuaArgTypeError(L, index, expectedName, name, sink);
    // Given up on: never the wrong object taken as the expected type.
    return nullptr;
}

void* LuaHandleObject(lua_State* L, int index, u32 expectedHash, const char* expectedName) {
    if (UserdataKind(L, index) != 2) LuaArgError(L, index, lua_texts::kUnknownUserdata);
    const auto* ptr = static_cast<const LuaPointerHeader*>(lua_touserdata(L, index));
    if (!internal::LuaScopeGenerationAlive(ptr->scopeTag)) {
        EndedScopeError(L, index, ptr->typeName, nullptr);
        return nullptr;
    }
    if (TryLuaTypeCheck(ptr->typeHash, ptr->typeName, ptr->compatible, expectedHash, expectedName))
        return ptr->object;
    LuaArgTypeError(L, index, expectedName, ptr->typeName, nullptr);
    return nullptr;
}

void* LuaNewBoxMemory(lua_State* L, const void* boxKey, u32 size, u32 alignment, u32 hash, const char* name,
                      const TypeHashList* compatible) {
    if (alignment == 0) alignment = 1;
    const size_t total = sizeof(LuaBoxHeader) + size_t(size) + alignment;
    u8* data = static_cast<u8*>(lua_newuserdata(L, total));
    auto* header = reinterpret_cast<LuaBoxHeader*>(data);
    const uintptr_t first = reinterpret_cast<uintptr_t>(data + sizeof(LuaBoxHeader));
    u8* object = reinterpret_cast<u8*>((first + alignment - 1) / alignment * alignment);
    tqAssertMsg(object + size <= data + total, "(u8*)(allocation+1) <= ((u8*)data)+size");
    *header = {hash, 0, name, compatible, object};
    lua_pushlightuserdata(L, const_cast<void*>(boxKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        LuaPushTypeMetatable(L, boxKey, nullptr, nullptr, g_luaBoxKind, false);
    }
    lua_setmetatable(L, -2);
    return object;
}

void LuaPushPointerUserdata(lua_State* L, const void* ptrKey, void* object, u32 hash, const char* name,
                            const TypeHashList* compatible) {
    auto* header = static_cast<LuaPointerHeader*>(lua_newuserdata(L, sizeof(LuaPointerHeader)));
    *header = {object, name, compatible, hash, 0};
    lua_pushlightuserdata(L, const_cast<void*>(ptrKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        LuaPushTypeMetatable(L, ptrKey, nullptr, nullptr, g_luaPtrKind, false);
    }
    lua_setmetatable(L, -2);
}

void LuaTieResultTo(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    if (lua_type(L, -1) != LUA_TUSERDATA || lua_type(L, index) != LUA_TUSERDATA) return;
    switch (UserdataKind(L, index)) {
        case 1:
            // The handle's environment table holds the box.
            lua_createtable(L, 1, 0);
            lua_pushvalue(L, index);
            lua_rawseti(L, -2, 1);
            lua_setfenv(L, -2);
            return;
        case 2: {
            // A handle made in a native scope, or from a handle made there,
            // carries that scope's generation.
            if (UserdataKind(L, -1) == 2) {
                const auto* from = static_cast<const LuaPointerHeader*>(lua_touserdata(L, index));
                auto* result = static_cast<LuaPointerHeader*>(lua_touserdata(L, -1));
                if (from->scopeTag != 0)
                    result->scopeTag = from->scopeTag;
                else if (TryLuaTypeCheck(from->typeHash, from->typeName, nullptr, TypeName<Scope>::Hash(),
                                         TypeName<Scope>::Get()) &&
                         from->object && !BoxTied(L, index))
                    result->scopeTag = internal::LuaScopeGenerationTag(*static_cast<Scope*>(from->object));
            }
            // A handle tied to a box passes the tie on.
            if (BoxTied(L, index)) {
                lua_getfenv(L, index);
                lua_setfenv(L, -2);
            }
            return;
        }
        default:
            return;
    }
}

void LuaNullReferenceError(lua_State* L, int index, const char* typeName) {
    luaL_error(L, lua_texts::kNullArgument, index, typeName);
    __builtin_unreachable();
}

const char* FetchString(lua_State* L, int index, int luaType, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return nullptr;
    if (luaType != LUA_TSTRING) {
        if (!sink) LuaArgError(L, index, lua_texts::kExpectedString);
        RaiseLuaError(L, sink, lua_texts::kExpectedString);
        return nullptr;
    }
    return lua_tostring(L, index);
}
}  // namespace internal

}  // namespace tavik
