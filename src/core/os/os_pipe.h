#pragma once
// Message pipes: the engine's form of a Windows named pipe "\\.\pipe\name",
// one SOCK_SEQPACKET Unix socket "name" in $XDG_RUNTIME_DIR (else the user
// folder). A server instance listens for one client of the same user (a
// client of another user is refused) and then carries whole messages both
// ways, each up to kPipeMessageMax bytes.
//
// Threads: one thread uses a pipe at a time, except ShutdownPipe, which may
// be called from another thread to end a wait in it; the caller keeps the
// handles from being closed meanwhile.
#include "tavik/core/types.h"

namespace tavik::os {

constexpr const char* kPipePrefix = "\\\\.\\pipe\\";
constexpr u32 kPipePathMax = 108;  // sockaddr_un's sun_path
constexpr u32 kPipeMessageMax = 64u << 10;  // larger writes fail (Broken)

struct Pipe {
    s32 listener = -1;    // the server instance, until closed
    s32 connection = -1;  // the attached client (or, client side, the server)
    bool blocking = false;
    char path[kPipePathMax] = {};  // the listener's socket, unlinked on close
    bool IsOpen() const { return listener >= 0 || connection >= 0; }
};

// The outcomes of a pipe operation.
enum class PipeResult : u8 {
    Connected,  // a client is attached; the message went (or came) whole
    Listening,  // no client yet (or nothing to read on a non-blocking pipe)
    NoRoom,     // a non-blocking pipe had no room: nothing was written
    Broken,     // the peer is gone or the pipe failed
};

// The socket path of a pipe name with the prefix; false (nothing written)
// when the name lacks the prefix, is no plain file name, or the path does
// not fit in kPipePathMax.
bool PipeSocketPath(const char* pipeName, char* out, u32 capacity);

// A new server instance, listening; 0, or the OS error code with nothing
// held (EINVAL for a name PipeSocketPath refuses, EADDRINUSE while another
// live server holds the name).
int CreatePipe(const char* pipeName, bool blocking, Pipe* out);
// Takes a client: a blocking pipe waits for one, a non-blocking one looks.
// Connected, Listening (none yet) or Broken.
PipeResult ConnectPipe(Pipe& pipe);
// One message. A server without a client looks for one first (Listening when
// none is there).
PipeResult WritePipe(Pipe& pipe, const void* data, u32 size);
// One message cut to size; *read is its bytes here. Listening: nothing yet
// on a non-blocking pipe (or no client); Broken: the peer is gone.
PipeResult ReadPipe(Pipe& pipe, void* buffer, u32 size, u32* read);
// Ends any wait in the pipe's calls; later calls on it fail.
void ShutdownPipe(const Pipe& pipe);
// Closes both ends and removes the listener's socket.
void ClosePipe(Pipe* pipe);
// A server drops its client and goes on listening for the next.
void DisconnectPipe(Pipe* pipe);

// The client side: attaches to a listening server; 0, or the OS error code.
// A non-blocking client never waits in the connect: EAGAIN while the
// server's queue of clients is full.
int OpenPipeClient(const char* pipeName, bool blocking, Pipe* out);

// The process id of the pipe's peer (the server, on a client's pipe); 0, or
// the OS error code with *pid untouched.
int PipePeerProcessId(const Pipe& pipe, u32* pid);

// Whether the connection still stands: 0, or EBADF (none) or EPIPE (the
// peer hung up or the socket failed). Waiting messages do not count.
int CheckPipe(const Pipe& pipe);

// Reads and writes that never wait: started once, then asked about until
// they end.
enum class PipeIo : u8 {
    Done,      // the read's message (or its rest) is in the space; the write's went whole
    Pending,   // nothing yet: ask again later
    MoreData,  // the space is full and the message goes on
    Broken,    // the peer is gone or the pipe failed (error holds the code)
};

// A read under way. A message longer than the space is taken whole into the
// record's own buffer and handed out over the next reads, so none of it is
// lost.
struct PipeReadRecord {
    u8* space = nullptr;  // where the read under way puts its bytes
    u32 spaceSize = 0;
    u32 transferred = 0;  // the bytes the last read put there
    int error = 0;
    u8* held = nullptr;  // the message being handed out, heap
    u32 heldCapacity = 0;
    u32 heldSize = 0;
    u32 heldOffset = 0;
};

// A read into the given space; Pending leaves the space to the record.
PipeIo BeginPipeRead(Pipe& pipe, PipeReadRecord& record, void* space, u32 size);
// The outcome of a pending read, retrying it into the same space.
PipeIo PipeReadResult(Pipe& pipe, PipeReadRecord& record);
// Drops the message under way and frees the record's buffer.
void ResetPipeRead(PipeReadRecord* record);

// A write under way: the message goes whole or stays pending; the caller
// keeps its bytes alive until it ends.
struct PipeWriteRecord {
    const u8* data = nullptr;
    u32 size = 0;
    u32 transferred = 0;
    int error = 0;
};

PipeIo BeginPipeWrite(Pipe& pipe, PipeWriteRecord& record, const void* data, u32 size);
// The outcome of a pending write, retrying it.
PipeIo PipeWriteResult(Pipe& pipe, PipeWriteRecord& record);

}  // namespace tavik::os
