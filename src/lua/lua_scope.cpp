// scope:OnUnwind(fn) from scripts.
#include "tavik/lua/lua_scope.h"

#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {
// Lives in the scope: the function's reference and the state it belongs to.
struct UnwindHolder {
    LuaFunctionReference function;
    lua_State* L;  // the main thread, valid while the state is registered
};
static_assert(sizeof(UnwindHolder) == 16);

// A scope may outlive its state; then there is nothing left to call or release.
bool StateAlive(const UnwindHolder* holder) { return LuaStates().Find(holder->L) != nullptr; }

void ReleaseFunction(void* p) {
    auto* holder = static_cast<UnwindHolder*>(p);
    // With the state gone its reference table went too: nothing to release.
    if (!StateAlive(holder)) return;
    if (!holder->function.Empty()) holder->function.Release(holder->L);
    holder->~UnwindHolder();
}

void CallFunction(void* p) {
    auto* holder = static_cast<UnwindHolder*>(p);
    if (!StateAlive(holder) || holder->function.Empty()) return;
    lua_State* L = holder->L;
    LuaStackBalanceCheck_ balance(L);
    internal::PushValue(L, holder->function);
    if (LuaProtectedCall(L, 0, 0) != 0) {
        LuaLogError(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}
}  // namespace

namespace {
// Scopes whose handles scripts hold, a slot each while a generation runs. A
// tag is the slot + 1 in its top 12 bits and the slot's generation in the
// low 20: a slot used again for another scope has moved on.
class ScopeGenerations {
public:
    static constexpr u32 kSlots = 4095;
    static constexpr u32 kGenerationBits = 20;
    static constexpr u32 kGenerationMask = (1u << kGenerationBits) - 1;

    u32 Tag(Scope& scope) {
        FutexLock lock(m_lock);
        for (u32 i = 0; i < m_used; ++i)
            if (m_slots[m_inUse[i]].scope == &scope) return TagOf(m_inUse[i]);
        if (m_used == kSlots) {
            if (!m_reportedFull) tqLogError(lua_texts::kChannel, "%s\n", lua_texts::kScopeSlotsFull);
            m_reportedFull = true;
            return 0;
        }
        const u32 slot = m_next < kSlots ? m_next++ : m_free[--m_freeCount];
        m_slots[slot].scope = &scope;
        m_slots[slot].position = m_used;
        m_inUse[m_used++] = slot;
        // The slot's own entry: the scope's memory holds only what scripts build.
        Slot& s = m_slots[slot];
        s.index = slot;
        scope.AddDestructor(&s.unwind, &s.index, &ScopeGenerations::End, 0);
        return TagOf(slot);
    }

    bool Alive(u32 tag) const {
        if (tag == 0) return true;
        const u32 slot = (tag >> kGenerationBits) - 1;
        if (slot >= kSlots) return false;
        return (u32(int(m_slots[slot].generation)) & kGenerationMask) == (tag & kGenerationMask);
    }

private:
    struct Slot {
        const Scope* scope = nullptr;
        Atomic generation{1};
        u32 position = 0;  // in m_inUse
        u32 index = 0;     // its own, for the unwind entry
        Scope::DestructorEntry unwind{};
    };

    u32 TagOf(u32 slot) const {
        return ((slot + 1) << kGenerationBits) | (u32(int(m_slots[slot].generation)) & kGenerationMask);
    }

    static void End(void* p);
    void Release(u32 slot) {
        FutexLock lock(m_lock);
        Slot& s = m_slots[slot];
        if (!tqVerifyMsg(s.scope, "s.scope")) return;
        s.generation = int(u32(int(s.generation)) + 1);
        s.scope = nullptr;
        const u32 last = m_inUse[--m_used];
        m_inUse[s.position] = last;
        m_slots[last].position = s.position;
        m_free[m_freeCount++] = slot;
    }

    Futex m_lock;
    Slot m_slots[kSlots];
    u32 m_inUse[kSlots] = {};
    u32 m_free[kSlots] = {};
    u32 m_used = 0;
    u32 m_next = 0;
    u32 m_freeCount = 0;
    bool m_reportedFull = false;
};
constinit ScopeGenerations g_scopeGenerations;

void ScopeGenerations::End(void* p) { g_scopeGenerations.Release(*static_cast<const u32*>(p)); }
}  // namespace

namespace internal {
u32 LuaScopeGenerationTag(Scope& scope) { return g_scopeGenerations.Tag(scope); }
bool LuaScopeGenerationAlive(u32 tag) { return g_scopeGenerations.Alive(tag); }
}  // namespace internal

int LuaScopeOnUnwind(lua_State* L) {
    LuaCheckArgCount(L, 2);
    Scope* scope = FetchLuaPointer<Scope>(L, 1, lua_type(L, 1));
    if (!scope) luaL_argerror(L, 1, lua_texts::kNullSelf);
    LuaStackSlot slot;
    LuaGetFunctionArg(L, 2, lua_type(L, 2), slot);
    if (!slot.L) luaL_argerror(L, 2, lua_texts::kExpectedFunction);
    auto* holder = new (scope->Alloc(sizeof(UnwindHolder), alignof(UnwindHolder))) UnwindHolder();
    holder->L = LuaMainThread(L);
    holder->function.Acquire(L, slot);
    // Entries run in reverse: the function is called first, then released.
    scope->OnUnwind(holder, &ReleaseFunction, sizeof(UnwindHolder));
    scope->OnUnwind(holder, &CallFunction, 0);
    return 0;
}

}  // namespace tavik
