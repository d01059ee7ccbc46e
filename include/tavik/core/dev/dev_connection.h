#pragma once
// The developer connection: what developer tools send to the running game.
// It is held by reference count; the profiler holds it for its lifetime.
//
// Thread ownership: any thread may push console commands; the game scene
// drains them once a frame. The queue exists from the first
// InitDevConnection to the last ReleaseDevConnection.
#include <atomic>

#include "tavik/rde/basic_string.h"

namespace tavik {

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

}  // namespace tavik
