#pragma once
// The Lua state: one LuaJIT VM, its error callback and its package loader;
// references that keep tables and functions alive across frames; globals,
// script text and protected calls into scripts.
//
// Threads: a state belongs to the Lua logical thread. Only the registry of
// states (looked up by RaiseLuaError) and the reference-key counter are
// shared, the one under a futex, the other atomic.
//
// Errors: a failing call is logged and handed to the state's onError, which
// answers 0 to run the call again from the start or 1 to go on with an empty
// result. The retry is a C++ exception thrown by native code that reads a
// result after lua_pcall returned, and caught by the call's retry loop; it is
// never thrown inside a function Lua called (LuaJIT would turn it into the
// Lua error "C++ exception").
#include <lua.hpp>

#include <array>
#include <type_traits>

#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class Scope;

// The "Lua" heap tag.
MemoryTag LuaMemoryTag();

// A module's bytes as the loader found them; null data when it has none.
struct PackageData {
    const char* filename;  // the chunk name
    const void* data;
    u32 numBytes;
};

struct PackageLoader {
    void* userData;
    PackageData* (*load)(Scope& scratch, void* userData, const char* moduleName);
    // Called once for every PackageData that load gave, compiled or not.
    void (*done)(void* userData, PackageData* data);
    LuaState* owner;  // set when installed
};

using LuaOnError = int (*)(LuaState* state, void* errorUserData, const char* message);
struct LuaErrorHandler {
    void* userData;
    LuaOnError onError;  // 0: retry, 1: go on
};

// The point a protected call restarts from; also the error sink of fetches
// that read a call's result. Its address identifies the call.
struct LuaRetryPoint {
    u32 retries = 0;
    // Errors reported against the call: a reader that was told to go on
    // after one hands back the default rather than a half-read value.
    u32 failures = 0;
};
using LuaErrorSink = LuaRetryPoint*;

namespace internal {
// Thrown to the retry loop of the call that owns `point`.
struct LuaRetry {
    const LuaRetryPoint* point;
};
}  // namespace internal

// Which LuaState runs a lua_State. The process has one (LuaStates()); a test
// may make a fresh one and construct its states over it.
class LuaStateRegistry {
public:
    static constexpr u32 kMaxStates = 64;
    constexpr LuaStateRegistry() = default;
    LuaStateRegistry(const LuaStateRegistry&) = delete;
    LuaStateRegistry& operator=(const LuaStateRegistry&) = delete;

    bool Insert(lua_State* L, LuaState* state);
    bool Remove(lua_State* L);
    LuaState* Find(lua_State* L);
    // Makes the call each state is running end with the error "Script
    // interrupted", raised in its script as that script's own error. A state
    // in no call is left alone, and so is a call that ends before its hook
    // runs: the next one runs as usual. Any thread may ask, while the scripts
    // run; a loop LuaJIT compiled checks no hook and runs on.
    void InterruptScripts();
    // The same, asked by the game itself where it knows a running call holds
    // it (a scene's loading when the player quits): no check of the frame.
    void StopRunningCalls();

private:
    struct Entry {
        lua_State* L;
        LuaState* state;
    };
    void HookRunningCalls();
    Futex m_lock;
    u32 m_count = 0;
    Entry m_entries[kMaxStates] = {};
};
LuaStateRegistry& LuaStates();

class LuaState {
public:
    // loader and handler may be null. The loader must outlive the state.
    LuaState(PackageLoader* loader, const LuaErrorHandler* handler, LuaStateRegistry& registry = LuaStates());
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Asks onError about message: 0 with a sink restarts that sink's call
    // (throws to its loop); otherwise returns the answer (1 when there is no
    // callback or the answer was neither 0 nor 1).
    int OnError(LuaErrorSink sink, const char* message);
    // Lets every module not of the standard libraries load again on its next require.
    void UnloadAll();

    lua_State* L;
    void* errorUserData;
    LuaOnError onError;

    // The outermost protected call running on the state: its serial, 0 when
    // none. Read by the interrupt from another thread.
    s64 RunningCall() const { return m_runningCall; }
    // In the interrupt's hook: whether the call running is the one the stop
    // was asked for; the request is taken.
    bool TakeInterrupt();
    // The state a VM belongs to (any of its threads), read from its own
    // registry without the registry of states' lock; null for a VM no
    // LuaState made.
    static LuaState* Of(lua_State* L);

private:
    friend class LuaCallMark;
    friend class LuaStateRegistry;
    LuaStateRegistry& m_registry;
    u32 m_callDepth = 0;          // the state's thread only
    Atomic64 m_runningCall{0};
    Atomic64 m_interruptedCall{0};  // the call the interrupt was asked for
};

// Marks a protected call of state (nested ones count as the outermost).
class LuaCallMark {
public:
    explicit LuaCallMark(LuaState* state);
    ~LuaCallMark();
    LuaCallMark(const LuaCallMark&) = delete;
    LuaCallMark& operator=(const LuaCallMark&) = delete;

private:
    LuaState* m_state;
};

// lua_pcall, marked as a call of its state so that the interrupt can tell a
// state that runs a script from one that waits. The lua_State form finds
// its state in the registry.
int LuaProtectedCall(LuaState& state, int nargs, int nresults);
int LuaProtectedCall(lua_State* L, int nargs, int nresults);

// Checks that the stack ends `change` values deeper than it started; reports
// and repairs it otherwise.
class LuaStackBalanceCheck_ {
public:
    LuaStackBalanceCheck_(lua_State* L, int change = 0);
    ~LuaStackBalanceCheck_();
    LuaStackBalanceCheck_(const LuaStackBalanceCheck_&) = delete;
    LuaStackBalanceCheck_& operator=(const LuaStackBalanceCheck_&) = delete;

private:
    lua_State* m_L;
    int m_expected;
};

struct LuaStackSlot {
    lua_State* L = nullptr;
    int index = 0;
    u8 flags = 0;
};

// A table or function kept in the reference table ("tavik.tables"). Keys are
// never reused. Release before destruction.
class LuaReference {
public:
    LuaReference() = default;
    ~LuaReference();
    LuaReference(const LuaReference&) = delete;
    LuaReference& operator=(const LuaReference&) = delete;

    void Acquire(lua_State* L, const LuaStackSlot& input);
    void Release(lua_State* L);
    bool Empty() const { return m_registryKey == 0; }
    u32 Key() const { return m_registryKey; }

protected:
    void ConsumeKey(LuaReference& source);
    u32 m_registryKey = 0;
};
class LuaTableReference : public LuaReference {
public:
    void Consume(LuaTableReference& source) { ConsumeKey(source); }
};
class LuaFunctionReference : public LuaReference {};

// A global configuration table; direct reads the global itself rather than
// asking the script's TryGetGlobal.
struct LuaGlobalKey {
    LuaGlobalKey(const char* n, bool d = false) : name(n), direct(d) {}
    const char* name;
    bool direct;
};
// A function stored in a referenced table.
struct LuaTableKey {
    LuaTableKey(const LuaTableReference* t, const char* f) : table(t), field(f) {}
    const LuaTableReference* table;
    const char* field;
};

namespace internal {
int PushValue(lua_State* L, const LuaReference& reference);
bool PushFunction(lua_State* L, const LuaTableKey& key);
bool PushFunction(lua_State* L, const LuaGlobalKey& key);
bool PushFunction(lua_State* L, const LuaFunctionReference& function);
}  // namespace internal

void LuaGetFunctionArg(lua_State* L, int index, int luaType, LuaStackSlot& out);
void LuaGetTableArg(lua_State* L, int luaType, LuaTableReference& out, LuaErrorSink sink);

// Log a script error and enter an attached debugger.
void LuaLogError(const char* message);

bool LuaRequire(LuaState& state, const char* moduleName);
// Runs script text. Console text reaches it only from loopback listeners.
bool LuaDoString(LuaState& state, const char* source, const char* chunkName);
void TryGetGlobal(LuaTableReference& out, lua_State* L, const LuaGlobalKey& key);
void LuaSetProjectGlobal(lua_State* L, const char* name);
void LuaSetHeadlessGlobal(lua_State* L);
void LuaGetOrCreateGlobalTable(lua_State* L, const char* name, int length = 0);

// Reports an error through the state of L: a 0 answer restarts the sink's
// call, anything else returns.
void RaiseLuaError(lua_State* L, LuaErrorSink sink, const char* message);

void LuaPCallNoResult(LuaState& state, int n, LuaErrorSink retry);
void LuaPCallTableResult(LuaTableReference* out, LuaState& state, int n, LuaErrorSink retry);
// The call's one result as a number, narrowed to f32; 0 after an error the
// callback gave up on (a result that is not a number is a type error).
float LuaPCallFloatResult(LuaState& state, int n, LuaErrorSink retry);
void PCallFailure(lua_State* L, int n);

// Pushing protected-call arguments.
namespace internal {
inline void PushArg(lua_State* L, const LuaReference& r) { PushValue(L, r); }
inline void PushArg(lua_State* L, const char* s) { lua_pushstring(L, s); }
inline void PushArg(lua_State* L, bool b) { lua_pushboolean(L, b); }
template <class T>
requires std::is_integral_v<T>
void PushArg(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
template <class T>
requires std::is_floating_point_v<T>
void PushArg(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
// Pointers of bound types: bindlua.h.
template <class T>
void PushArg(lua_State* L, T* p);
// A fixed array: a new table holding the values at 1..N.
template <class T, size_t N>
void PushArg(lua_State* L, const std::array<T, N>& values) {
    lua_createtable(L, int(N), 0);
    for (size_t i = 0; i < N; ++i) {
        const int stackSize = lua_gettop(L);
        PushArg(L, values[i]);
        const int stackSize2 = lua_gettop(L);
        if (!tqVerifyMsg(stackSize + 1 == stackSize2, "stackSize+1 == stackSize2")) {
            lua_settop(L, stackSize);
            continue;
        }
        lua_rawseti(L, -2, int(i + 1));
    }
}

// The function "New" of a global table, called as a method: the key pushes
// the function and the table as its self.
struct LuaGlobalNewKey {
    const char* table;
};
bool PushFunction(lua_State* L, const LuaGlobalNewKey& key);
// How many values a key pushes after its function (a self).
template <class Key>
inline constexpr int kKeySelfValues = 0;
template <>
inline constexpr int kKeySelfValues<LuaGlobalNewKey> = 1;

// "LuaPCall<N>" as a static text.
template <u32 N>
struct PCallZoneName {
    static constexpr auto Make() {
        struct Text {
            char text[16];
        } t{};
        const char prefix[] = "LuaPCall";
        u32 i = 0;
        for (; prefix[i]; ++i) t.text[i] = prefix[i];
        if (N >= 10) t.text[i++] = char('0' + N / 10);
        t.text[i] = char('0' + N % 10);
        return t;
    }
    static constexpr auto value = Make();
};

// The retry loop of every protected call: pushes key's function and args,
// then call(top, retry) makes the call; each time the error callback asks
// for a retry it runs again from the stack it started on. A missing function
// is reported and gives false, as does a state whose VM could not be made.
template <u32 N, class Key, class Call, class... A>
bool LuaRetryCall(LuaState& state, const Key& key, Call&& call, const A&... args) {
    static_assert(sizeof...(A) == N, "the arity names the number of Lua arguments");
    tqPROFILE_ZONE(PCallZoneName<N>::value.text);
    lua_State* L = state.L;
    if (!tqVerifyMsg(L, "L")) return false;
    LuaStackBalanceCheck_ balance(L);
    LuaRetryPoint retry;
    const int top = lua_gettop(L);
    for (;;) {
        try {
            if (!PushFunction(L, key)) {
                PCallFailure(L, 0);
                return false;
            }
            (PushArg(L, args), ...);
            return call(top, &retry);
        } catch (const LuaRetry& r) {
            if (r.point != &retry) throw;
            lua_settop(L, top);
            ++retry.retries;
        }
    }
}

template <u32 N, class Key, class... A>
void LuaPCall(LuaTableReference* out, LuaState& state, const Key& key, const A&... args) {
    LuaRetryCall<N>(
        state, key,
        [&](int, LuaErrorSink retry) {
            const int n = int(N) + kKeySelfValues<Key>;
            if (out)
                LuaPCallTableResult(out, state, n, retry);
            else
                LuaPCallNoResult(state, n, retry);
            return true;
        },
        args...);
}
}  // namespace internal

namespace internal {
// The protected call of LuaPCallAndReport with n arguments pushed after the
// function; false after an error, which it reported and popped.
bool LuaCallAndReport(LuaState& state, int n);
}  // namespace internal

// Calls a referenced function in protected mode under the zone "LuaPCall<N>".
// An error is logged ("Lua: %s\n" on "Lua"), breaks into an attached
// debugger and goes to the state's error hook; it is never retried. False
// after an error, or when the reference holds no function.
template <class... A>
bool LuaPCallAndReport(LuaState& state, const LuaFunctionReference& function, const A&... args) {
    tqPROFILE_ZONE(internal::PCallZoneName<u32(sizeof...(A))>::value.text);
    lua_State* L = state.L;
    if (!L) return false;
    LuaStackBalanceCheck_ balance(L);
    if (!internal::PushFunction(L, function)) return false;
    (internal::PushArg(L, args), ...);
    return internal::LuaCallAndReport(state, int(sizeof...(A)));
}

// The protected-call family, named after the number of Lua arguments (a
// referenced table passed first is the function's self). With an out
// reference the call's table result is kept there.
#define tqLUA_PCALL_FAMILY(n)                                                                     \
    template <class Key, class... A>                                                              \
    void LuaPCall##n(LuaState& state, const Key& key, const A&... args) {                         \
        internal::LuaPCall<n>(nullptr, state, key, args...);                                      \
    }                                                                                             \
    template <class Key, class... A>                                                              \
    void LuaPCall##n(LuaTableReference& out, LuaState& state, const Key& key, const A&... args) { \
        internal::LuaPCall<n>(&out, state, key, args...);                                         \
    }
tqLUA_PCALL_FAMILY(0) tqLUA_PCALL_FAMILY(1) tqLUA_PCALL_FAMILY(2) tqLUA_PCALL_FAMILY(3) tqLUA_PCALL_FAMILY(4)
    tqLUA_PCALL_FAMILY(5) tqLUA_PCALL_FAMILY(6) tqLUA_PCALL_FAMILY(7) tqLUA_PCALL_FAMILY(8) tqLUA_PCALL_FAMILY(9)
        tqLUA_PCALL_FAMILY(10) tqLUA_PCALL_FAMILY(11) tqLUA_PCALL_FAMILY(12) tqLUA_PCALL_FAMILY(13)
            tqLUA_PCALL_FAMILY(14) tqLUA_PCALL_FAMILY(15) tqLUA_PCALL_FAMILY(16)
#undef tqLUA_PCALL_FAMILY

}  // namespace tavik
