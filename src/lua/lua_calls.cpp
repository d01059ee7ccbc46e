// Stack balance, references, globals, script text and protected calls.
#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_texts.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

namespace {
// Shared by every state: a key is never handed out twice in a process.
constinit Atomic g_referenceKeys{0};

void PushReferenceTable(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(g_luaTablesKey));
    lua_gettable(L, LUA_REGISTRYINDEX);
}

// Logs and pops the message on top; the text stays valid until the pop.
void LogAndPopError(lua_State* L) {
    LuaLogError(lua_tostring(L, -1));
    lua_pop(L, 1);
}
}  // namespace

LuaStackBalanceCheck_::LuaStackBalanceCheck_(lua_State* L, int change) : m_L(L), m_expected(0) {
    if (tqVerifyMsg(L, "L")) m_expected = lua_gettop(L) + change;
}

LuaStackBalanceCheck_::~LuaStackBalanceCheck_() {
    if (!m_L) return;
    const int depth = lua_gettop(m_L);
    if (depth == m_expected) return;
    tqAssertMsg(depth == m_expected, "false");
    char text[96];
    snprintf(text, sizeof(text), lua_texts::kStackMismatch, depth, m_expected);
    tqLogError(lua_texts::kChannel, "%s\n", text);
    lua_settop(m_L, m_expected);
}

LuaReference::~LuaReference() {
    if (!tqVerifyMsg(m_registryKey == 0, "m_registryKey == 0"))
        tqLogError(lua_texts::kChannel, "%s\n", lua_texts::kReleaseReferences);
}

void LuaReference::Acquire(lua_State* L, const LuaStackSlot& input) {
    if (!tqVerifyMsg(input.L, "input.L")) return;
    if (!tqVerifyMsg(m_registryKey == 0, "m_registryKey == 0")) return;
    LuaStackBalanceCheck_ balance(L);
    int index = input.index;
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const u32 key = u32(++g_referenceKeys);
    PushReferenceTable(L);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, int(key));
    lua_pop(L, 1);
    m_registryKey = key;
}

void LuaReference::Release(lua_State* L) {
    if (!tqVerifyMsg(m_registryKey != 0, "m_registryKey != 0")) return;
    LuaStackBalanceCheck_ balance(L);
    PushReferenceTable(L);
    lua_pushnil(L);
    lua_rawseti(L, -2, int(m_registryKey));
    lua_pop(L, 1);
    m_registryKey = 0;
}

void LuaReference::ConsumeKey(LuaReference& source) {
    if (!tqVerifyMsg(m_registryKey == 0, "m_registryKey == 0")) return;
    m_registryKey = source.m_registryKey;
    source.m_registryKey = 0;
}

namespace internal {
int PushValue(lua_State* L, const LuaReference& reference) {
    const int stackSize = lua_gettop(L);
    PushReferenceTable(L);
    lua_rawgeti(L, -1, int(reference.Key()));
    lua_replace(L, -2);
    tqAssertMsg(stackSize + 1 == lua_gettop(L), "stackSize+1 == stackSize2");
    return 1;
}

bool PushFunction(lua_State* L, const LuaTableKey& key) {
    if (!key.table) return false;
    PushValue(L, *key.table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, key.field);
    lua_replace(L, -2);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

bool PushFunction(lua_State* L, const LuaGlobalNewKey& key) {
    lua_getglobal(L, key.table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, "New");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return false;
    }
    lua_insert(L, -2);  // the function, then the table as its self
    return true;
}

bool PushFunction(lua_State* L, const LuaFunctionReference& function) {
    if (function.Empty()) return false;
    PushValue(L, function);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

bool PushFunction(lua_State* L, const LuaGlobalKey& key) {
    lua_getglobal(L, key.name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}
}  // namespace internal

void LuaGetFunctionArg(lua_State* L, int index, int luaType, LuaStackSlot& out) {
    if (luaType == LUA_TNIL) {
        out = {};
        return;
    }
    if (luaType != LUA_TFUNCTION) LuaArgError(L, index, lua_texts::kExpectedFunction);
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    out = {L, index, 0};
}

void LuaGetTableArg(lua_State* L, int luaType, LuaTableReference& out, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return;
    if (luaType != LUA_TTABLE) {
        if (!sink) LuaArgError(L, -1, lua_texts::kExpectedTable);
        RaiseLuaError(L, sink, lua_texts::kExpectedTable);
        // Given up: the reference stays empty rather than holding a non-table.
        return;
    }
    out.Acquire(L, {L, lua_gettop(L), 0});
}

void PCallFailure(lua_State* L, int n) {
    if (n) lua_pop(L, n);
    if (!tqVerifyMsg(false, "false")) tqLogError(lua_texts::kChannel, "%s\n", lua_texts::kFailedToCall);
}

namespace internal {
void LuaCallError(LuaState& state, LuaErrorSink sink) {
    lua_State* L = state.L;
    LuaLogError(lua_tostring(L, -1));
    // The message stays on the stack while the callback reads it; a retry
    // restores the stack anyway.
    state.OnError(sink, lua_tostring(L, -1));
    lua_pop(L, 1);
}
}  // namespace internal

bool internal::LuaCallAndReport(LuaState& state, int n) {
    lua_State* L = state.L;
    if (LuaProtectedCall(state, n, 0) == 0) return true;
    const char* text = lua_tostring(L, -1);
    // The hook may run Lua: the message is copied before it leaves the stack.
    const rde::string message(text ? text : "(error object is not a string)");
    LuaLogError(message.c_str());
    lua_pop(L, 1);
    state.OnError(nullptr, message.c_str());
    return false;
}

void LuaPCallNoResult(LuaState& state, int n, LuaErrorSink retry) {
    if (LuaProtectedCall(state, n, 0) != 0) internal::LuaCallError(state, retry);
}

void LuaPCallTableResult(LuaTableReference* out, LuaState& state, int n, LuaErrorSink retry) {
    lua_State* L = state.L;
    if (LuaProtectedCall(state, n, 1) != 0) {
        internal::LuaCallError(state, retry);
        return;
    }
    LuaTableReference result;
    LuaGetTableArg(L, lua_type(L, -1), result, retry);
    lua_pop(L, 1);
    if (out && !result.Empty())
        out->Consume(result);
    else if (!result.Empty())
        result.Release(L);
}

float LuaPCallFloatResult(LuaState& state, int n, LuaErrorSink retry) {
    lua_State* L = state.L;
    if (LuaProtectedCall(state, n, 1) != 0) {
        internal::LuaCallError(state, retry);
        return 0.0f;
    }
    const int luaType = lua_type(L, -1);
    float result = 0.0f;
    if (luaType == LUA_TNUMBER)
        result = float(lua_tonumber(L, -1));
    else
        LuaArgTypeError(L, -1, TypeName<float>::Get(), lua_typename(L, luaType), retry);
    lua_pop(L, 1);
    return result;
}

void FetchLuaResult(lua_State* L, int index, rde::string& out, LuaErrorSink sink) {
    const char* text = internal::FetchString(L, index, lua_type(L, index), sink);
    out = text ? text : "";
}

template <>
void FetchLuaValue<ArrayData<rde::string>>(lua_State* L, int index, int, ArrayData<rde::string>& out, Scope*,
                                           LuaErrorSink sink) {
    FetchLuaArray(L, index, out, sink, [](lua_State* S, int at, rde::string& element, LuaErrorSink s) {
        FetchLuaResult(S, at, element, s);
    });
}

void FetchLuaResult(lua_State* L, int index, bool& out, LuaErrorSink sink) {
    FetchLuaValue<bool>(L, index, lua_type(L, index), out, nullptr, sink);
}

void LuaRaiseArgError(lua_State* L, int index, const char* message, LuaErrorSink sink) {
    if (!sink) LuaArgError(L, index, message);
    RaiseLuaError(L, sink, message);
}

bool FetchLuaInteger(lua_State* L, int index, int luaType, const char* expected, s64& out, LuaErrorSink sink) {
    if (luaType == LUA_TNUMBER) {
        const lua_Number v = lua_tonumber(L, index);
        // Converting a value outside the range is undefined.
        if (v >= -0x1p63 && v < 0x1p63) {
            out = s64(v);
            return true;
        }
    }
    LuaArgTypeError(L, index, expected, lua_typename(L, luaType), sink);
    return false;
}

void FetchLuaNameList(lua_State* L, int index, rde::vector<rde::string>& out, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA) {
        FetchLuaUserdataCopy(L, index, luaType, out, sink);
        return;
    }
    if (luaType != LUA_TTABLE) {
        LuaArgTypeError(L, index, TypeName<rde::vector<rde::string>>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const u32 before = sink ? sink->failures : 0;
    const int length = int(lua_objlen(L, index));
    lua_rawgeti(L, index, 0);
    const int first = lua_isnil(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    out.clear();
    for (int key = first; key <= length; ++key) {
        lua_rawgeti(L, index, key);
        rde::string name;
        FetchLuaResult(L, -1, name, sink);
        lua_pop(L, 1);
        if (sink && sink->failures != before) return;
        out.push_back(name);
    }
}

bool LuaRequire(LuaState& state, const char* moduleName) {
    tqPROFILE_ZONE("LuaRequire");
    lua_State* L = state.L;
    if (!L) return false;
    LuaStackBalanceCheck_ balance(L);
    // The name goes in as a value, never as source text.
    lua_getglobal(L, "require");
    lua_pushstring(L, moduleName);
    if (LuaProtectedCall(state, 1, 0) != 0) {
        LogAndPopError(L);
        return false;
    }
    return true;
}

bool LuaDoString(LuaState& state, const char* source, const char* chunkName) {
    lua_State* L = state.L;
    if (!L || !source) return false;
    LuaStackBalanceCheck_ balance(L);
    int status = luaL_loadbuffer(L, source, strlen(source), chunkName);
    if (status == 0) status = LuaProtectedCall(state, 0, 0);
    if (status == 0) return true;
    LogAndPopError(L);
    return false;
}

void TryGetGlobal(LuaTableReference& out, lua_State* L, const LuaGlobalKey& key) {
    LuaStackBalanceCheck_ balance(L);
    if (!out.Empty()) out.Release(L);
    if (key.direct) {
        lua_getglobal(L, key.name);
        if (lua_istable(L, -1)) out.Acquire(L, {L, lua_gettop(L), 0});
        lua_pop(L, 1);
        return;
    }
    LuaState* state = LuaStates().Find(L);
    if (!tqVerify(state)) return;
    LuaPCall1(out, *state, LuaGlobalKey("TryGetGlobal"), key.name);
}

void LuaSetProjectGlobal(lua_State* L, const char* name) {
    lua_pushstring(L, lua_texts::kProject);
    lua_setglobal(L, name);
}

void LuaSetHeadlessGlobal(lua_State* L) {
    lua_pushboolean(L, 0);
    lua_setglobal(L, "g_headless");
}

void LuaGetOrCreateGlobalTable(lua_State* L, const char* name, int length) {
    lua_getglobal(L, name);
    if (lua_istable(L, -1)) return;
    const bool missing = lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_createtable(L, 0, length);
    // A global of another type stays; the caller fills a table nobody keeps
    // rather than indexing a non-table outside any protected call.
    if (!tqVerifyMsg(missing, "lua_istable(L, -1)")) return;
    lua_pushvalue(L, -1);
    lua_setglobal(L, name);
}

}  // namespace tavik
