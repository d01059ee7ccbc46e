#pragma once
// The developer connection: what developer tools send to the running game.
// It is held by reference count; the profiler holds it for its lifetime.
//
// Thread ownership: any thread may push console commands; the game scene
// drains them once a frame. The queue exists from the first
// InitDevConnection to the last ReleaseDevConnection.
#include <atomic>

#include "tavik/core/thread/atomic.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class AssetRoot;

template <class T>
class FifoMpmc;

using ConsoleCommandQueue = FifoMpmc<rde::basic_string<char>>;
constexpr u32 kConsoleCommandCapacity = 256;

// Console commands typed in the profiler kit's viewer; null while no
// developer connection exists.
extern std::atomic<ConsoleCommandQueue*> g_consoleCommands;

// The first holder creates the connection; later holders only count.
void InitDevConnection();
// The last holder destroys the connection and its queue.
void ReleaseDevConnection();

// The game's link to the developer tools: messages of the web host's
// "devtool" clients, and frame-debug requests run between two frames.
class DevConnection {
public:
    // Non-zero while a frame-debug request waits for the next interrupt.
    Atomic frameDebugRequest{0};

protected:
    DevConnection() = default;
    ~DevConnection() = default;
};

class DevConnectionImpl : public DevConnection {
public:
    static constexpr const char* kHandlerPrefix = "devtool";

    explicit DevConnectionImpl(AssetRoot& assets);
    DevConnectionImpl(const DevConnectionImpl&) = delete;
    DevConnectionImpl& operator=(const DevConnectionImpl&) = delete;

    // The web host's WebSocket handler record of the link.
    struct HandlerRecord {
        void (*callback)(void* user, const void* message, u32 size);
        const char* prefix;
        void* user;
    };
    const HandlerRecord& Handler() const { return m_handler; }

    // Messages of the developer tools; none asks for anything yet.
    static void OnMessage(void* user, const void* message, u32 size);

private:
    AssetRoot& m_assets;
    HandlerRecord m_handler;
};

}  // namespace tavik
