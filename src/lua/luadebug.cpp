#include <new>

#include "lua/luadebug_posix.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/os_window.h"

namespace tavik {

namespace {

TildeImpl* Impl(Tilde* tilde) { return static_cast<TildeImpl*>(tilde); }

// Between looks for a debugger: the window's pump, so its close request is seen.
bool WindowStaysOpen(void* user) { return !static_cast<OsWindow*>(user)->PollEvents(0, nullptr); }

}  // namespace

TildeImpl::TildeImpl(u16 port) {
    // The engine's heap; the host frees it when it is destroyed.
    AdoptDebugger(new tilde::LuaDebugger(this, port));
}

Tilde* Tilde::New(Scope& scope, s32 level, u16 port) {
    if (level <= 0) return nullptr;
    auto* tilde = new (scope.Alloc<TildeImpl>()) TildeImpl(port);
    scope.OnUnwind(tilde, &Interface<Tilde>::Instance_Destruct, sizeof(TildeImpl));
    return tilde;
}

bool TildeRegisterState(Tilde* tilde, const char* name, lua_State* L) {
    if (!tqVerifyMsg(tilde, "tilde")) return false;
    return Impl(tilde)->RegisterState(name, L);
}

TildeWait TildeWaitForConnection(Tilde* tilde, s32 level, OsWindow* window) {
    return internal::TildeWaitForConnection(tilde, level, window, 0);
}

TildeWait internal::TildeWaitForConnection(Tilde* tilde, s32 level, OsWindow* window, u32 timeoutMs) {
    if (!tilde || level <= 1) return TildeWait::NotRequested;
    using Result = tilde::LuaHostPosix::WaitResult;
    switch (Impl(tilde)->WaitForDebuggerConnection(window ? &WindowStaysOpen : nullptr, window, timeoutMs)) {
        case Result::Connected:
            return TildeWait::Connected;
        case Result::Stopped:
            return TildeWait::CloseRequested;
        case Result::TimedOut:
            return TildeWait::TimedOut;
        case Result::NotListening:
            break;
    }
    return TildeWait::NotListening;
}

}  // namespace tavik
