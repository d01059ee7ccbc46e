#include "tilde/tilde.h"

#include <cstdlib>
#include <cstring>

#include "core/os/os.h"
#include "core/os/os_error.h"
#include "core/os/os_socket.h"
#include "core/os/os_timer.h"
#include "tavik/core/log.h"

namespace tilde {

namespace {

const char* ErrorName(int code) {
    const char* text = tavik::os::ErrorText(code);
    return text ? text : "unknown error";
}

tavik::os::Socket AsSocket(int handle) { return tavik::os::Socket{handle}; }

}  // namespace

// ---------------------------------------------------------------- LuaDebugger

namespace {
// TAVIK_TILDE_PORT, a port number from 0 to 65535, takes the place of the one
// the game asks for: two copies of the game on one machine (two test runs)
// cannot both listen on the fixed one. 0 takes any free port, as the log line
// of the listener then names.
unsigned short ChosenPort(unsigned short asked) {
    const char* text = std::getenv("TAVIK_TILDE_PORT");
    if (!text || !text[0]) return asked;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port < 0 || port > 65535) {
        tqLogError("Tilde", "TAVIK_TILDE_PORT is not a port number: \"%s\"; listening on %u", text, unsigned(asked));
        return asked;
    }
    return static_cast<unsigned short>(port);
}
}  // namespace

LuaDebugger::LuaDebugger(LuaDebuggerHost* host, unsigned short port) : m_host(host) {
    if (m_host) m_host->Listen(ChosenPort(port));
}

bool LuaDebugger::RegisterState(const char* name, lua_State* L) {
    if (!L || !name || !name[0] || strlen(name) > size_t(kMaxNameLength)) {
        tqLogError("Tilde", "Refused a Lua state without a usable name or state");
        return false;
    }
    if (FindState(name)) {
        tqLogError("Tilde", "A Lua state named \"%s\" is already registered", name);
        return false;
    }
    if (m_stateCount == kMaxStates) {
        tqLogError("Tilde", "No room to register the Lua state \"%s\"", name);
        return false;
    }
    State& state = m_states[m_stateCount++];
    strcpy(state.name, name);
    state.L = L;
    return true;
}

lua_State* LuaDebugger::FindState(const char* name) const {
    for (int i = 0; i < m_stateCount; ++i)
        if (strcmp(m_states[i].name, name) == 0) return m_states[i].L;
    return nullptr;
}

// ---------------------------------------------------------------- LuaHostPosix

LuaHostPosix::~LuaHostPosix() {
    delete m_debugger;
    m_debugger = nullptr;
    tavik::os::Socket connection = AsSocket(m_connection);
    tavik::os::Socket listener = AsSocket(m_listener);
    tavik::os::CloseSocket(&connection);
    tavik::os::CloseSocket(&listener);
    m_connection = m_listener = -1;
}

bool LuaHostPosix::Listen(unsigned short port) {
    if (m_listener >= 0) return false;
    tavik::os::Socket listener;
    if (const int error = tavik::os::ListenLoopback(port, &listener)) {
        tqLogError("Tilde", "Cannot listen for a Lua debugger on port %u: %s", unsigned(port), ErrorName(error));
        return false;
    }
    m_listener = listener.handle;
    tqLogInfo("Tilde", "Listening for a Lua debugger on 127.0.0.1:%u", unsigned(tavik::os::SocketPort(listener)));
    return true;
}

unsigned short LuaHostPosix::ListeningPort() const { return tavik::os::SocketPort(AsSocket(m_listener)); }

bool LuaHostPosix::PollConnection(unsigned timeoutMs) {
    if (IsConnected()) return true;
    tavik::os::Socket connection;
    int error = 0;
    switch (tavik::os::AcceptConnection(AsSocket(m_listener), timeoutMs, &connection, &error)) {
        case tavik::os::AcceptResult::Accepted:
            m_connection = connection.handle;
            tqLogInfo("Tilde", "Debugger connected");
            return true;
        case tavik::os::AcceptResult::TimedOut:
            return false;
        case tavik::os::AcceptResult::Failed:
            break;
    }
    tqLogError("Tilde", "Cannot accept a debugger connection: %s", ErrorName(error));
    return false;
}

bool LuaHostPosix::RegisterState(const char* name, lua_State* L) {
    return m_debugger && m_debugger->RegisterState(name, L);
}

LuaHostPosix::WaitResult LuaHostPosix::WaitForDebuggerConnection(KeepWaiting keepWaiting, void* user,
                                                                 unsigned timeoutMs) {
    if (IsConnected()) return WaitResult::Connected;
    if (m_listener < 0) {
        tqLogError("Tilde", "Not waiting for a debugger: nothing is listening");
        return WaitResult::NotListening;
    }
    tqLogInfo("Tilde", "Waiting for debugger connection");
    const tavik::s64 start = tavik::os::ReadPerformanceCounter();
    const tavik::s64 frequency = tavik::os::PerformanceFrequency();
    for (;;) {
        const tavik::s64 lookStart = tavik::os::ReadPerformanceCounter();
        if (PollConnection(kPollMs)) return WaitResult::Connected;
        if (keepWaiting && !keepWaiting(user)) return WaitResult::Stopped;
        const tavik::s64 now = tavik::os::ReadPerformanceCounter();
        if (timeoutMs && (now - start) * 1000 >= tavik::s64(timeoutMs) * frequency) return WaitResult::TimedOut;
        // A listener that fails at once must not turn the wait into a spin.
        const tavik::s64 lookedMs = (now - lookStart) * 1000 / frequency;
        if (lookedMs < kPollMs) tavik::os::SleepMs(unsigned(kPollMs - lookedMs));
    }
}

}  // namespace tilde
