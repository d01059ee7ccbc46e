// The state: VM, error callback, the registry of states, the package loader.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/os_window.h"
#include "tavik/core/process_order.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_texts.h"

namespace tavik {

namespace {
tqPROCESS_STAGE(LuaStates) constinit LuaStateRegistry g_luaStates;

#if defined(__SANITIZE_ADDRESS__)
// LuaJIT's own allocator hides its blocks from the sanitizer; through malloc a
// native read of a collected object is reported. The pad covers the word-wide
// reads LuaJIT makes past a string's end.
void* SanitizedLuaAlloc(void*, void* block, size_t, size_t size) {
    constexpr size_t kPad = 16;
    if (size == 0) {
        free(block);
        return nullptr;
    }
    return realloc(block, size + kPad);
}

// What luaL_newstate installs.
int LuaPanic(lua_State* L) {
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}
#endif

lua_State* NewLuaVm() {
#if defined(__SANITIZE_ADDRESS__)
    lua_State* L = lua_newstate(&SanitizedLuaAlloc, nullptr);
    if (L) lua_atpanic(L, &LuaPanic);
    return L;
#else
    return luaL_newstate();
#endif
}

// Registry key of the names package.loaded held after the standard libraries opened.
const char s_standardModulesKey[] = "tavik.stdmodules";

// Keeps only absolute entries of a search path, so neither the working
// directory nor any other relative folder can supply modules or native code.
void KeepAbsoluteSearchPaths(lua_State* L, const char* field) {
    LuaStackBalanceCheck_ balance(L);
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, field);
    const char* path = lua_tostring(L, -1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    bool first = true;
    for (const char* p = path ? path : ""; *p;) {
        const char* end = strchr(p, ';');
        const size_t len = end ? size_t(end - p) : strlen(p);
        if (len > 0 && p[0] == '/') {
            if (!first) luaL_addchar(&b, ';');
            luaL_addlstring(&b, p, len);
            first = false;
        }
        p += len;
        if (*p == ';') ++p;
    }
    luaL_pushresult(&b);
    lua_setfield(L, -3, field);
    lua_pop(L, 2);
}

// Remembers which modules the standard libraries put in package.loaded.
void RecordStandardModules(lua_State* L) {
    LuaStackBalanceCheck_ balance(L);
    lua_pushlightuserdata(L, const_cast<char*>(s_standardModulesKey));
    lua_newtable(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushboolean(L, 1);
            lua_settable(L, -5);
        }
    }
    lua_pop(L, 1);
    lua_settable(L, LUA_REGISTRYINDEX);
}

// Puts the pack loader first in package.loaders.
void InstallPackageLoader(lua_State* L, PackageLoader* loader) {
    LuaStackBalanceCheck_ balance(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (!tqVerify(lua_istable(L, -1))) {
        lua_pop(L, 2);
        return;
    }
    for (int i = int(lua_objlen(L, -1)); i >= 1; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushlightuserdata(L, loader);
    lua_pushcclosure(L, &DefaultPackageLoaderCallback, 1);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 2);
}
}  // namespace

MemoryTag LuaMemoryTag() { return memory_tags::kLua; }
LuaStateRegistry& LuaStates() { return g_luaStates; }

bool LuaStateRegistry::Insert(lua_State* L, LuaState* state) {
    FutexLock lock(m_lock);
    if (!tqVerifyMsg(m_count < kMaxStates, "count < kMaxStates")) return false;
    m_entries[m_count++] = {L, state};
    return true;
}

bool LuaStateRegistry::Remove(lua_State* L) {
    FutexLock lock(m_lock);
    for (u32 i = 0; i < m_count; ++i) {
        if (m_entries[i].L == L) {
            m_entries[i] = m_entries[--m_count];
            return true;
        }
    }
    return false;
}

LuaState* LuaStateRegistry::Find(lua_State* L) {
    FutexLock lock(m_lock);
    for (u32 i = 0; i < m_count; ++i)
        if (m_entries[i].L == L) return m_entries[i].state;
    return nullptr;
}

namespace {
// The frame's poll count when the scripts were asked to stop; kAnyPolls
// when the game asked, whatever the frame did since.
constexpr u64 kAnyPolls = ~u64(0);
std::atomic<u64> s_pollsAtInterrupt{0};
// Serials of outermost calls, unique across states.
std::atomic<s64> s_callSerials{0};
// Registry key of the LuaState a VM belongs to.
const char s_stateKey[] = "tavik.state";

// Runs once, then raises in the script of the call the stop was asked for,
// unless that call has ended (the hook came in a later one) or, when the
// watch asked, the frame has looked for its close request since: then the
// frame was slow, not stuck, and the script it runs now is not the one that
// held it.
void InterruptHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    LuaState* state = LuaState::Of(L);
    if (!state || !state->TakeInterrupt()) return;
    const u64 asked = s_pollsAtInterrupt.load();
    if (asked != kAnyPolls && CloseRequestPolls() != asked) return;
    luaL_error(L, "%s", lua_texts::kInterrupted);
}

void InterruptProcessScripts() { LuaStates().InterruptScripts(); }
}  // namespace

void LuaStateRegistry::InterruptScripts() {
    s_pollsAtInterrupt = CloseRequestPolls();
    HookRunningCalls();
}

void LuaStateRegistry::StopRunningCalls() {
    s_pollsAtInterrupt = kAnyPolls;
    HookRunningCalls();
}

void LuaStateRegistry::HookRunningCalls() {
    // Under the lock: no state is closed while its hook is set.
    FutexLock lock(m_lock);
    for (u32 i = 0; i < m_count; ++i) {
        LuaState* state = m_entries[i].state;
        const s64 running = state->RunningCall();
        if (running == 0) continue;
        state->m_interruptedCall = running;
        lua_sethook(m_entries[i].L, &InterruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    }
}

bool LuaState::TakeInterrupt() {
    const s64 asked = m_interruptedCall.value.exchange(0);
    return asked != 0 && asked == RunningCall();
}

LuaState* LuaState::Of(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(s_stateKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return state;
}

LuaCallMark::LuaCallMark(LuaState* state) : m_state(state) {
    if (m_state && m_state->m_callDepth++ == 0) m_state->m_runningCall = ++s_callSerials;
}

LuaCallMark::~LuaCallMark() {
    if (m_state && --m_state->m_callDepth == 0) m_state->m_runningCall = 0;
}

int LuaProtectedCall(LuaState& state, int nargs, int nresults) {
    LuaCallMark mark(&state);
    return lua_pcall(state.L, nargs, nresults, 0);
}

int LuaProtectedCall(lua_State* L, int nargs, int nresults) {
    LuaCallMark mark(LuaState::Of(L));
    return lua_pcall(L, nargs, nresults, 0);
}

LuaState::LuaState(PackageLoader* loader, const LuaErrorHandler* handler, LuaStateRegistry& registry)
    : L(nullptr), errorUserData(nullptr), onError(nullptr), m_registry(registry) {
    {
        tqPROFILE_ZONE("LuaOpen");
        L = NewLuaVm();
    }
    // Without a VM nothing below can run; every later call checks L too.
    if (!tqVerifyMsg(L, "L")) return;
    if (handler) {
        errorUserData = handler->userData;
        onError = handler->onError;
    }
    {
        LuaStackBalanceCheck_ balance(L);
        luaL_openlibs(L);
    }
    RecordStandardModules(L);
    KeepAbsoluteSearchPaths(L, "path");
    KeepAbsoluteSearchPaths(L, "cpath");
    m_registry.Insert(L, this);
    // Ctrl-C with the frame stuck reaches a running script.
    SetStuckInterruptHook(&InterruptProcessScripts);

    LuaStackBalanceCheck_ balance(L);
    internal::CreateSharedComparisons(L);
    LuaPushTypeMetatable(L, g_luaPtrKind, nullptr, nullptr, g_luaPtrKind, true);
    LuaPushTypeMetatable(L, g_luaBoxKind, nullptr, nullptr, g_luaBoxKind, true);
    lua_pushlightuserdata(L, const_cast<char*>(g_luaTablesKey));
    lua_newtable(L);
    lua_settable(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(g_luaMainThreadKey));
    lua_pushthread(L);
    lua_settable(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<char*>(s_stateKey));
    lua_pushlightuserdata(L, this);
    lua_settable(L, LUA_REGISTRYINDEX);
    if (loader) {
        loader->owner = this;
        InstallPackageLoader(L, loader);
    }
}

LuaState::~LuaState() {
    tqPROFILE_ZONE("LuaClose");
    if (!L) return;
    tqAssertMsg(m_registry.Remove(L), "false");
    lua_close(L);
}

int LuaState::OnError(LuaErrorSink sink, const char* message) {
    if (sink) ++sink->failures;
    if (!onError) return 1;
    const int answer = onError(this, errorUserData, message);
    if (answer == 0) {
        if (sink) throw internal::LuaRetry{sink};
        return 0;
    }
    tqAssertMsg(answer == 1, "false");
    return 1;
}

void LuaState::UnloadAll() {
    tqPROFILE_ZONE("LuaUnloadAll");
    if (!L) return;
    LuaStackBalanceCheck_ balance(L);
    // The standard libraries stay: their modules cannot be loaded again. Every
    // other entry goes, whatever its value: a module that raised leaves a
    // marker that require would take for a loop.
    static const char kSource[] =
        "local keep = ...\n"
        "for key in pairs(package.loaded) do \n"
        "if not keep[key] then package.loaded[key] = nil end \n"
        "end \n";
    bool ok = luaL_loadbuffer(L, kSource, sizeof(kSource) - 1, lua_texts::kUnloadChunk) == 0;
    if (ok) {
        lua_pushlightuserdata(L, const_cast<char*>(s_standardModulesKey));
        lua_gettable(L, LUA_REGISTRYINDEX);
        ok = LuaProtectedCall(*this, 1, 0) == 0;
    }
    if (!ok) {
        LuaLogError(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    tqAssertMsg(ok, "ok");
}

void RaiseLuaError(lua_State* L, LuaErrorSink sink, const char* message) {
    // The registry's lock is held only for the search, never across the callback.
    LuaState* state = LuaStates().Find(L);
    if (state) state->OnError(sink, message);
}

void LuaLogError(const char* message) {
    tqLogError(lua_texts::kChannel, lua_texts::kLogFormat, message ? message : "(null)");
    DebugBreak();
}

lua_State* LuaMainThread(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(g_luaMainThreadKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

namespace {

// Runs a pack module's chunk (upvalue 1, its file name upvalue 2) for
// require. A chunk that returns nil or false has given up (a script cut
// short by "return nil", or "return nil, why"), which require would take as
// loaded and leave every function after it missing: that is an error naming
// the script and what it returned. Nothing here needs unwinding when the
// chunk raises.
int RunPackModule(lua_State* L) {
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    const int results = lua_gettop(L);
    if (results == 0 || lua_toboolean(L, 1)) return results;
    const char* file = lua_tostring(L, lua_upvalueindex(2));
    const char* value = lua_isnil(L, 1) ? "nil" : "false";
    if (results >= 2 && lua_type(L, 2) == LUA_TSTRING)
        return luaL_error(L, lua_texts::kModuleReturnedWhy, file, value, lua_tostring(L, 2));
    return luaL_error(L, lua_texts::kModuleReturned, file, value);
}

}  // namespace

int DefaultPackageLoaderCallback(lua_State* L) {
    tqPROFILE_ZONE("LuaPackageLoader");
    auto* loader = static_cast<PackageLoader*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!loader || !loader->load) {
        lua_pushstring(L, lua_texts::kLoaderInitError);
        return 1;
    }
    const char* name = luaL_checkstring(L, 1);
    LocalScope<256> scratch;
    for (;;) {
        PackageData* data = loader->load(scratch, loader->userData, name);
        if (!data || !data->data) {
            if (data && loader->done) loader->done(loader->userData, data);
            lua_pushstring(L, lua_texts::kFileNotFound);
            return 1;
        }
        if (!tqVerifyMsg(data->numBytes && data->filename, "data.numBytes && data.filename")) {
            if (loader->done) loader->done(loader->userData, data);
            lua_pushstring(L, lua_texts::kFileNotFound);
            return 1;
        }
        const int status = luaL_loadbuffer(L, static_cast<const char*>(data->data), data->numBytes, data->filename);
        if (status == 0) {
            lua_pushstring(L, data->filename);
            lua_pushcclosure(L, &RunPackModule, 2);
            lua_pushstring(L, data->filename);
            // After the file name is copied: done may free it.
            if (loader->done) loader->done(loader->userData, data);
            return 2;
        }
        // The chunk's bytes go back on every path, not only after a success.
        if (loader->done) loader->done(loader->userData, data);
        LuaLogError(lua_tostring(L, -1));
        lua_pop(L, 1);
        scratch->Unwind();
        if (!tqVerifyMsg(loader->owner, "loader->owner")) return 1;
        if (loader->owner->OnError(nullptr, lua_texts::kLoaderError) != 0) return 1;
    }
}

}  // namespace tavik
