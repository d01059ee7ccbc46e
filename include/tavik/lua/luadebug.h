#pragma once
// The link between the game's Lua state and an external Lua debugger. Level 1
// (start-up setting `tilde`) listens for a debugger on 127.0.0.1; level 2 also
// blocks, before any script runs, until one connects or the window is asked
// to close. Level 0 opens nothing.
//
// Threads: creation, registration and the wait run on the thread that builds
// the game systems, which is also the window thread.
#include "tavik/core/interface.h"
#include "tavik/core/types.h"

struct lua_State;

namespace tavik {

class OsWindow;
class Scope;

class Tilde : public Interface<Tilde> {
public:
    static constexpr u16 kPort = 10000;

    // Made in scope and destroyed by its unwind; null when level is 0 or less.
    static Tilde* New(Scope& scope, s32 level, u16 port = kPort);

protected:
    Tilde() = default;
    ~Tilde() = default;
};

class TildeImpl;
template <>
struct Implementation<Tilde> {
    using Type = TildeImpl;
};

// Lets the debugger inspect and step L; false when it refused the state.
bool TildeRegisterState(Tilde* tilde, const char* name, lua_State* L);

enum class TildeWait : u8 {
    NotRequested,    // no link, or a level below 2
    Connected,       // a debugger is attached
    CloseRequested,  // the window was asked to close; the caller quits
    NotListening,    // the port could not be opened, so nobody can attach
    TimedOut,        // tests only
};

// With a link at level 2 or more: blocks until a debugger connects. The
// window, when given, is polled meanwhile, and its close request (SIGINT and
// SIGTERM headless) ends the wait.
TildeWait TildeWaitForConnection(Tilde* tilde, s32 level, OsWindow* window);

namespace internal {
// The same wait, given up after timeoutMs (0: never).
TildeWait TildeWaitForConnection(Tilde* tilde, s32 level, OsWindow* window, u32 timeoutMs);
}  // namespace internal

}  // namespace tavik
