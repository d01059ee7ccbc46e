#pragma once
// The developer connection: what developer tools send to the running game.
// The console-command queue is held by reference count; the profiler and the
// DevConnection each hold it for their lifetime.
//
// Thread ownership: any thread may push console commands; the game scene
// drains them once a frame. The queue exists from the first
// InitDevConnection to the last ReleaseDevConnection. The "devtool"
// endpoint's callbacks run on the web host's polling worker inside a frame;
// the frame-debug operation runs between frames.
#include <atomic>

#include "tavik/core/asset_name.h"
#include "tavik/core/interface.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/rde/basic_string.h"
#include "tavik/web/websocket_endpoint.h"

namespace tavik {

class DevConnectionImpl;
namespace internal {
struct ThreadId;
}

template <class T>
class FifoMpmc;

using ConsoleCommandQueue = FifoMpmc<rde::basic_string<char>>;
// Commands that may wait at once; the queue keeps one cell free.
constexpr u32 kConsoleCommandRoom = 32;
constexpr u32 kConsoleCommandCapacity = kConsoleCommandRoom + 1;

// Console commands typed in the profiler kit's viewer; null while no
// developer connection exists.
extern std::atomic<ConsoleCommandQueue*> g_consoleCommands;

// The first holder creates the queue; later holders only count.
void InitDevConnection();
// The last holder destroys the queue and its commands.
void ReleaseDevConnection();
// The oldest waiting command; false when none waits (or no queue exists).
bool PopConsoleCommand(rde::basic_string<char>& command);

// The game's link to the developer tools: the web host's "devtool"
// endpoint, whose refresh requests raise the frame-debug interrupt that
// holds every worker together once between two frames.
class DevConnection : public Interface<DevConnection> {
protected:
    DevConnection() = default;
    ~DevConnection() = default;
};

template <>
struct Implementation<DevConnection> {
    using Type = DevConnectionImpl;
};

class DevConnectionImpl : public DevConnection {
public:
    static constexpr const char* kHandlerName = "devtool";
    // More files than a content build touches at once, and the text they
    // take: a longer message is refused before it is parsed, so it costs the
    // frame nothing.
    static constexpr u32 kMaxRefreshFiles = 4096;
    static constexpr u32 kMaxRefreshText = kMaxRefreshFiles * 256;

    // Takes a reference on the console-command queue; the destructor (the
    // scope's entry) drops it.
    DevConnectionImpl();
    ~DevConnectionImpl();

    // One message of the endpoint: a text JSON object {"type": "refresh",
    // "files": [{"name": ..., "hash": ...}, ...]}. False (nothing stored,
    // nothing raised) for anything else.
    bool RefreshFiles(const char* text, u32 length, bool isText);
    // Every main worker between two frames while m_interrupt is set: they
    // meet once, then worker 0 drops the list and clears the interrupt.
    void PerformFrameDebugOperation(internal::ThreadId& worker);

    // 0: idle; 1: a refresh is pending; 1 + arrivals while the interrupt runs.
    Atomic m_interrupt{0};
    AssetName* m_refreshFiles = nullptr;
    u32 m_refreshFileCount = 0;
    // The "devtool" endpoint the game systems copy into the web host.
    WebsocketHandlerType m_handler;

private:
    void DropRefreshFiles();
};

}  // namespace tavik
