#include "tavik/core/dev/dev_connection.h"

#include <new>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/fifo_mpmc.h"

namespace tavik {

constinit std::atomic<ConsoleCommandQueue*> g_consoleCommands{nullptr};

namespace {

// 0: none, -1: being created or destroyed, n > 0: n holders.
constinit Atomic s_holders{0};

constexpr u32 kConnectionMemory = 32 * 1024;

// The connection's own static scope.
struct Connection {
    alignas(16) u8 memory[kConnectionMemory];
    StackAlloc alloc{memory, kConnectionMemory};
    Scope scope{alloc, "DevConnection"};
};
alignas(Connection) u8 s_connectionStorage[sizeof(Connection)];
Connection* s_connection = nullptr;

void CreateConnection() {
    s_connection = new (s_connectionStorage) Connection();
    tqAssertMsg(g_consoleCommands.load() == nullptr, "g_consoleCommands == 0");
    g_consoleCommands = s_connection->scope.New<ConsoleCommandQueue>(s_connection->scope, kConsoleCommandCapacity);
}

void DestroyConnection() {
    tqAssertMsg(g_consoleCommands.load() != nullptr, "g_consoleCommands != 0");
    g_consoleCommands = nullptr;
    s_connection->~Connection();
    s_connection = nullptr;
}

}  // namespace

void InitDevConnection() {
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const int holders = s_holders;
        if (holders == 0 && s_holders.SetIfEqual(-1, 0)) {
            CreateConnection();
            s_holders = 1;
            return;
        }
        if (holders >= 1 && s_holders.SetIfEqual(holders + 1, holders)) return;
        wait.Wait(150);
    }
}

void ReleaseDevConnection() {
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const int holders = s_holders;
        // Releasing more than was taken: leave the count alone.
        if (holders == 0 && !tqVerifyMsg(false, "count > 0")) return;
        if (holders > 1 && s_holders.SetIfEqual(holders - 1, holders)) return;
        if (holders == 1 && s_holders.SetIfEqual(-1, 1)) {
            DestroyConnection();
            s_holders = 0;
            return;
        }
        // Another holder is creating or destroying the connection.
        wait.Wait(150);
    }
}

}  // namespace tavik

namespace tavik {

DevConnectionImpl::DevConnectionImpl(AssetRoot& assets)
    : m_assets(assets), m_handler{&DevConnectionImpl::OnMessage, kHandlerPrefix, this} {}

void DevConnectionImpl::OnMessage(void* user, const void*, u32) { tqAssertMsg(user, "user"); }

}  // namespace tavik
