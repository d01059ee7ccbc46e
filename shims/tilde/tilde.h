#pragma once
// Our stand-in for the tilde Lua debugger kit. LuaHostPosix takes the place of
// the kit's Windows host; both listen through the engine's OS layer.
//
// [x] LuaDebuggerHost            the debugger's link to the platform: one
//                                listener and at most one front end
// [x] LuaHostPosix               listens on 127.0.0.1 only; frees its
//                                debugger and closes its sockets when destroyed
// [x] LuaDebugger(host, port)    asks the host to listen on the port; a port
//                                that cannot be opened is logged and left shut
// [x] RegisterState              up to kMaxStates named states; a null state,
//                                an empty, long or repeated name is refused
// [x] WaitForDebuggerConnection  logs its line once, then looks every 50 ms
//                                until a front end connects or the caller's
//                                probe says stop
// [ ] wire protocol: a front end is accepted and held, but no message is read
//     or sent, so stepping, breakpoints and inspection do nothing.
//
// Thread ownership: everything runs on the thread that made the host.
struct lua_State;

namespace tilde {

class LuaDebugger;

class LuaDebuggerHost {
public:
    LuaDebuggerHost() = default;
    LuaDebuggerHost(const LuaDebuggerHost&) = delete;
    LuaDebuggerHost& operator=(const LuaDebuggerHost&) = delete;
    virtual ~LuaDebuggerHost() = default;

    // Opens the listener; false (logged) when the port cannot be had.
    virtual bool Listen(unsigned short port) = 0;
    // The port listened on; 0 when not listening.
    virtual unsigned short ListeningPort() const = 0;
    // Takes a waiting front end within timeoutMs; true while one is connected.
    virtual bool PollConnection(unsigned timeoutMs) = 0;
    virtual bool IsConnected() const = 0;
    // Hands the state to the debugger; false when it refuses it.
    virtual bool RegisterState(const char* name, lua_State* L) = 0;

    LuaDebugger* Debugger() const { return m_debugger; }

protected:
    // The host frees the debugger when it is destroyed.
    void AdoptDebugger(LuaDebugger* debugger) { m_debugger = debugger; }

    LuaDebugger* m_debugger = nullptr;
};

class LuaDebugger {
public:
    static constexpr int kMaxStates = 8;
    static constexpr int kMaxNameLength = 63;

    LuaDebugger(LuaDebuggerHost* host, unsigned short port);
    LuaDebugger(const LuaDebugger&) = delete;
    LuaDebugger& operator=(const LuaDebugger&) = delete;

    bool RegisterState(const char* name, lua_State* L);
    // The state registered under name, or null.
    lua_State* FindState(const char* name) const;
    int StateCount() const { return m_stateCount; }
    LuaDebuggerHost* Host() const { return m_host; }

private:
    struct State {
        char name[kMaxNameLength + 1];
        lua_State* L;
    };
    LuaDebuggerHost* m_host;
    State m_states[kMaxStates] = {};
    int m_stateCount = 0;
};

class LuaHostPosix : public LuaDebuggerHost {
public:
    static constexpr unsigned kPollMs = 50;

    enum class WaitResult { Connected, Stopped, TimedOut, NotListening };
    // Asked between looks; false ends the wait.
    using KeepWaiting = bool (*)(void* user);

    LuaHostPosix() = default;
    ~LuaHostPosix() override;

    bool Listen(unsigned short port) override;
    unsigned short ListeningPort() const override;
    bool PollConnection(unsigned timeoutMs) override;
    bool IsConnected() const override { return m_connection >= 0; }
    bool RegisterState(const char* name, lua_State* L) override;

    // Blocks until a front end connects, keepWaiting (when given) answers
    // false, or timeoutMs (0: none) has passed. Without a listener it returns
    // at once: nobody could ever connect.
    WaitResult WaitForDebuggerConnection(KeepWaiting keepWaiting, void* user, unsigned timeoutMs);

    // The listener's OS handle, -1 when not listening; for tests and tools.
    int ListenerHandle() const { return m_listener; }

private:
    int m_listener = -1;
    int m_connection = -1;
};

}  // namespace tilde
