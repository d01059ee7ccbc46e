// Publishing reflected types to Lua, and filling objects from tables.
#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/log.h"
#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {
// The shared tables keyed by type name, in the order they are pushed.
constexpr const char* kSharedTables[] = {"SetMembers", "ScopeClone", "GcClone", "Scope", "GcNew"};
enum SharedTable { kSetMembers, kScopeClone, kGcClone, kScope, kGcNew, kSharedCount };
static_assert(std::size(kSharedTables) == kSharedCount);
constexpr u32 kPushNameBuffer = 128;

// table[name] = fn for the table `depth` values below the top.
void SetFunction(lua_State* L, int tableIndex, const char* name, lua_CFunction fn) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, tableIndex, name);
}
}  // namespace

void RegisterType(lua_State* L, const bind::TypeBinding& type) {
    tqPROFILE_ZONE("LuaRegisterType");
    if (!tqVerifyMsg(L && type.name, "L && type.name")) return;
    LuaStackBalanceCheck_ balance(L);
    if (type.luaRegister) type.luaRegister(L, type.name, type.luaBoxGc);

    // A name too long for the buffer gets no push table, rather than a cut one
    // that could collide with another type's.
    char pushName[kPushNameBuffer];
    const size_t nameLen = strlen(type.name);
    const size_t suffixSize = strlen(lua_texts::kPushSuffix) + 1;
    const bool hasPushTable = tqVerifyMsg(nameLen + suffixSize <= kPushNameBuffer, "nameLen+sizeof(pushSuffix) <= 128");
    if (hasPushTable) {
        memcpy(pushName, type.name, nameLen);
        memcpy(pushName + nameLen, lua_texts::kPushSuffix, suffixSize);
    }

    const int base = lua_gettop(L);
    for (const char* shared : kSharedTables) LuaGetOrCreateGlobalTable(L, shared);
    LuaGetOrCreateGlobalTable(L, type.name);
    const int own = lua_gettop(L);
    int push = 0;
    if (hasPushTable) {
        LuaGetOrCreateGlobalTable(L, pushName);
        push = lua_gettop(L);
    }
    auto shared = [base](SharedTable t) { return base + 1 + int(t); };

    if (type.luaSetMembers) SetFunction(L, shared(kSetMembers), type.name, type.luaSetMembers);
    SetFunction(L, own, "RawPointer", &Userdata_ToPtr);
    for (const bind::MethodBinding& method : type.methods) {
        if (!tqVerifyMsg(method.name, "method.name")) continue;
        if (method.luaCall) SetFunction(L, own, method.name, method.luaCall);
        if (method.luaPush && push) SetFunction(L, push, method.name, method.luaPush);
    }
    for (const bind::FunctionBinding& function : type.functions) {
        if (!tqVerifyMsg(function.name, "function.name")) continue;
        if (function.luaCall) SetFunction(L, own, function.name, function.luaCall);
    }
    // The first constructor offering each entry wins.
    lua_CFunction gcNew = nullptr, scopeNew = nullptr, gcClone = nullptr, scopeClone = nullptr;
    for (const bind::ConstructorBinding& c : type.constructors) {
        if (!gcNew) gcNew = c.luaGcNew;
        if (!scopeNew) scopeNew = c.luaScopeNew;
        if (!gcClone) gcClone = c.luaGcClone;
        if (!scopeClone) scopeClone = c.luaScopeClone;
    }
    if (gcNew) SetFunction(L, shared(kGcNew), type.name, gcNew);
    if (scopeNew) SetFunction(L, shared(kScope), type.name, scopeNew);
    if (gcClone) SetFunction(L, shared(kGcClone), type.name, gcClone);
    if (scopeClone) SetFunction(L, shared(kScopeClone), type.name, scopeClone);
    for (const bind::EnumMemberBinding& e : type.enumMembers) {
        lua_pushinteger(L, e.value);
        lua_setfield(L, own, e.name);
    }
    lua_settop(L, base);
}

void FetchLuaTableToValueViaReflection(lua_State* L, int tableIndex, const bind::TypeBinding& type, void* output,
                                       Scope* scope, bool allowMissing, LuaErrorSink sink) {
    if (!tqVerifyMsg(output, "output")) return;
    LuaReaderDepth depth(L, tableIndex);
    // Checked by hand: a fetch may raise a Lua error, and nothing may touch
    // the stack while that unwinds.
    const int top = lua_gettop(L);
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex += lua_gettop(L) + 1;
    const u32 failures = sink ? sink->failures : 0;
    for (const bind::DataBinding& member : type.members) {
        // One report per value: the rest of a table the caller gave up on is not read.
        if (sink && sink->failures != failures) break;
        if (!member.luaFetch) continue;
        // Members outside the object would be written out of bounds.
        if (!tqVerifyMsg(member.offset != bind::DataBinding::kNoOffset && member.offset + member.size <= type.size,
                         "d.offset + d.size <= type.size"))
            continue;
        lua_getfield(L, tableIndex, member.name);
        const int luaType = lua_type(L, -1);
        if (luaType != LUA_TNIL || member.primitive == bind::DataBinding::Pointer) {
            member.luaFetch(L, -1, luaType, static_cast<u8*>(output) + member.offset, scope, sink);
        } else if (!allowMissing) {
            tqAssertMsg(false, "false");
            char text[256];
            snprintf(text, sizeof(text), lua_texts::kMissingMember, member.GetTypeName(), type.name, member.name);
            tqLogError(lua_texts::kChannel, "%s\n", text);
        }
        lua_pop(L, 1);
    }
    if (!tqVerifyMsg(lua_gettop(L) == top, "false")) lua_settop(L, top);
}

}  // namespace tavik
