/*
 * Carries whole messages between two processes over Unix packet sockets. A server goes from
 * CreatePipe to ConnectPipe, which ReadPipe and WritePipe also call when no client is attached; a
 * client starts with OpenPipeClient. The record-based calls take another path: they never wait,
 * even on a blocking pipe, and need a connection already in place. They all return to TryRead or
 * TryWrite, which start over from the record on each call.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/os/os_pipe.h"
#include "tavik/core/log.h"

namespace tavik::os {

namespace {

// A Windows pipe takes messages larger than its buffer; a packet socket
// takes none larger than its send buffer, so the buffers hold the largest.
constexpr int kBufferBytes = int(kPipeMessageMax);

bool MakeAddress(const char* path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    const size_t n = strlen(path);
    // The terminator has to fit too, so the longest path is one byte shorter than sun_path.
    if (n == 0 || n >= sizeof(address->sun_path)) return false;
    memcpy(address->sun_path, path, n + 1);
    return true;
}

int NewSocket(bool blocking) {
    return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
}

// Done for the listener, for each accepted client and for the client's own socket, since either
// side may send. The results are not checked: the system may grant another size.
void SetBuffers(int fd) {
    const int size = kBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

int PeerCredentials(int fd, ucred* peer) {
    *peer = {};
    socklen_t length = sizeof(*peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, peer, &length) == 0 ? 0 : errno;
}

// Only a client of the user that runs the game may attach.
bool SameUser(int fd) {
    ucred peer;
    // When the credentials cannot be read, the client is refused.
    return PeerCredentials(fd, &peer) == 0 && peer.uid == geteuid();
}

// Whether a server answers at the path; a socket file nobody serves is stale.
bool Served(const sockaddr_un& address) {
    const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool served = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(probe);
    return served;
}

}  // namespace

// With XDG_RUNTIME_DIR set to "/run/user/1000", the name "\\.\pipe\foo" becomes
// "/run/user/1000/foo".
bool PipeSocketPath(const char* pipeName, char* out, u32 capacity) {
    const size_t prefix = strlen(kPipePrefix);
    if (!pipeName || strncmp(pipeName, kPipePrefix, prefix) != 0) return false;
    const char* name = pipeName + prefix;
    // Without separators or dot names, the result stays directly inside the chosen folder.
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strchr(name, '/') || strchr(name, '\\'))
        return false;
    char folder[kUserFolderMax];
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, since it would make the path depend on the current folder of
    // each process.
    if (runtime && runtime[0] == '/') {
        snprintf(folder, sizeof(folder), "%s/", runtime);
    } else {
        GetUserFolder(folder);
        if (!folder[0]) return false;
    }
    // No separator is added here, so both branches must leave a folder ending in '/'.
    const int n = snprintf(out, capacity, "%s%s", folder, name);
    if (n < 0 || u32(n) >= capacity || u32(n) >= kPipePathMax) {
        // A path that was cut could name some other file, so it is replaced by an empty text. The
        // earlier refusals leave out untouched.
        if (capacity) out[0] = 0;
        return false;
    }
    return true;
}

int CreatePipe(const char* pipeName, bool blocking, Pipe* out) {
    *out = Pipe{};
    char path[kPipePathMax];
    sockaddr_un address;
    if (!PipeSocketPath(pipeName, path, sizeof(path)) || !MakeAddress(path, &address)) return EINVAL;
    const int fd = NewSocket(blocking);
    if (fd < 0) return errno;
    SetBuffers(fd);
    int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A socket file outlives the process that bound it, so one left by a crashed server still
    // gives EADDRINUSE. It is removed, and the bind tried again, when nothing answers there.
    if (result != 0 && errno == EADDRINUSE && !Served(address)) {
        unlink(path);
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    // The mode is narrowed before listen, because no client can connect until the socket listens.
    if (result != 0 || chmod(path, S_IRUSR | S_IWUSR) != 0 || listen(fd, 1) != 0) {
        // Saved first, as unlink and close may change errno.
        const int error = errno;
        // The file is removed only if the bind here made it; otherwise it may belong to a live
        // server.
        if (result == 0) unlink(path);
        close(fd);
        return error;
    }
    out->listener = fd;
    out->blocking = blocking;
    memcpy(out->path, path, sizeof(path));
    return 0;
}

// Does nothing when a client is already attached, so the read and write calls can use it freely.
// After ShutdownPipe the accept fails with an error that is not retried, which ends a blocking
// wait as Broken.
PipeResult ConnectPipe(Pipe& pipe) {
    if (pipe.connection >= 0) return PipeResult::Connected;
    if (pipe.listener < 0) return PipeResult::Broken;
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
        // asked for again.
        const int fd = accept4(pipe.listener, nullptr, nullptr, SOCK_CLOEXEC | (pipe.blocking ? 0 : SOCK_NONBLOCK));
        if (fd >= 0) {
            if (!SameUser(fd)) {
                tqLogWarn("Pipe", "Refused a client of another user on %s", pipe.path);
                close(fd);
                // A non-blocking pipe reports "none yet" and looks at the next client in a later
                // call; a blocking one goes on waiting.
                if (!pipe.blocking) return PipeResult::Listening;
                continue;
            }
            SetBuffers(fd);
            pipe.connection = fd;
            return PipeResult::Connected;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PipeResult::Listening : PipeResult::Broken;
    }
}

PipeResult WritePipe(Pipe& pipe, const void* data, u32 size) {
    if (pipe.connection < 0) {
        const PipeResult attached = ConnectPipe(pipe);
        if (attached != PipeResult::Connected) return attached;
    }
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which ends
        // the process by default; with it, the send fails with EPIPE and the result is Broken.
        const ssize_t n = send(pipe.connection, data, size, MSG_NOSIGNAL | (pipe.blocking ? 0 : MSG_DONTWAIT));
        if (n == ssize_t(size)) return PipeResult::Connected;
        if (n >= 0) return PipeResult::Broken;  // a message goes whole or not at all
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PipeResult::NoRoom : PipeResult::Broken;
    }
}

PipeResult ReadPipe(Pipe& pipe, void* buffer, u32 size, u32* read) {
    *read = 0;
    if (pipe.connection < 0) {
        const PipeResult attached = ConnectPipe(pipe);
        if (attached != PipeResult::Connected) return attached;
    }
    for (;;) {
        const ssize_t n = recv(pipe.connection, buffer, size, pipe.blocking ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            *read = u32(n);
            return PipeResult::Connected;
        }
        if (n == 0) return size == 0 ? PipeResult::Connected : PipeResult::Broken;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PipeResult::Listening : PipeResult::Broken;
    }
}

void ShutdownPipe(const Pipe& pipe) {
    if (pipe.connection >= 0) shutdown(pipe.connection, SHUT_RDWR);
    if (pipe.listener >= 0) shutdown(pipe.listener, SHUT_RDWR);
}

void ClosePipe(Pipe* pipe) {
    if (pipe->connection >= 0) close(pipe->connection);
    if (pipe->listener >= 0) {
        close(pipe->listener);
        // Only CreatePipe fills in path, so closing a client's pipe removes no file.
        if (pipe->path[0]) unlink(pipe->path);
    }
    *pipe = Pipe{};
}

// The listener stays open, so the next ReadPipe, WritePipe or ConnectPipe takes the next client.
// On a client's pipe nothing is left, and those calls return Broken.
void DisconnectPipe(Pipe* pipe) {
    if (pipe->connection >= 0) close(pipe->connection);
    pipe->connection = -1;
}

int OpenPipeClient(const char* pipeName, bool blocking, Pipe* out) {
    *out = Pipe{};
    char path[kPipePathMax];
    sockaddr_un address;
    if (!PipeSocketPath(pipeName, path, sizeof(path)) || !MakeAddress(path, &address)) return EINVAL;
    const int fd = NewSocket(blocking);
    if (fd < 0) return errno;
    SetBuffers(fd);
    int result;
    do {
        // This succeeds once the connection is in the listener's queue, before ConnectPipe accepts
        // it. A client refused for its user therefore finds out only in a later read or write.
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    out->connection = fd;
    out->blocking = blocking;
    return 0;
}

int PipePeerProcessId(const Pipe& pipe, u32* pid) {
    if (pipe.connection < 0) return EBADF;
    ucred peer;
    const int error = PeerCredentials(pipe.connection, &peer);
    if (error != 0) return error;
    // The kernel reports pid 0 for a peer in a process namespace that is not visible from here.
    if (peer.pid <= 0) return ESRCH;
    *pid = u32(peer.pid);
    return 0;
}

int CheckPipe(const Pipe& pipe) {
    if (pipe.connection < 0) return EBADF;
    // No events are asked for: poll reports hang-up and error regardless, and so waiting messages
    // do not show.
    pollfd state = {pipe.connection, 0, 0};
    if (::poll(&state, 1, 0) < 0) return errno;
    return state.revents & (POLLHUP | POLLERR | POLLNVAL) ? EPIPE : 0;
}

namespace {

PipeIo IoFailed(int* error, int code) {
    *error = code;
    return PipeIo::Broken;
}

// Hands out the next piece of the held message.
PipeIo HandOut(PipeReadRecord& record) {
    // A 10-byte message read into a space of 4 comes out as 4 and 4 with MoreData, then 2 with
    // Done. When the last piece fills the space exactly, the result is Done as well.
    const u32 left = record.heldSize - record.heldOffset;
    const u32 n = left < record.spaceSize ? left : record.spaceSize;
    if (n) memcpy(record.space, record.held + record.heldOffset, n);
    record.heldOffset += n;
    record.transferred = n;
    if (record.heldOffset < record.heldSize) return PipeIo::MoreData;
    // Equal size and offset mean that nothing is held, which sends the next TryRead to the socket.
    // The buffer is kept for reuse.
    record.heldSize = record.heldOffset = 0;
    return PipeIo::Done;
}

PipeIo TryRead(Pipe& pipe, PipeReadRecord& record) {
    record.transferred = 0;
    // Held bytes come before the connection check, so the rest of a message can still be read
    // after the pipe has lost its connection.
    if (record.heldOffset < record.heldSize) return HandOut(record);
    if (pipe.connection < 0) return IoFailed(&record.error, EBADF);
    for (;;) {
        // The next message's whole length, whatever the space.
        const ssize_t length = recv(pipe.connection, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return PipeIo::Pending;
            return IoFailed(&record.error, errno);
        }
        if (length == 0) {
            // An empty message, or the peer's close.
            pollfd hangup = {pipe.connection, POLLIN | POLLRDHUP, 0};
            // A length of 0 fits both cases, so the socket has to be readable with no sign of
            // hang-up to count as an empty message. That one goes on to the recv below and ends as
            // Done with 0 bytes.
            if (::poll(&hangup, 1, 0) != 1 || (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                return IoFailed(&record.error, EPIPE);
        }
        u8* into = record.space;
        if (u64(length) > record.spaceSize) {
            if (u64(length) > record.heldCapacity) {
                void* grown = realloc(record.held, size_t(length));
                // On failure realloc leaves the old buffer valid, and the record still owns it.
                if (!grown) return IoFailed(&record.error, ENOMEM);
                record.held = static_cast<u8*>(grown);
                record.heldCapacity = u32(length);
            }
            into = record.held;
        }
        // Takes the message off the queue. One thread at a time uses the pipe, so this is the
        // message just measured, and a different count is treated as a failure.
        const ssize_t n = recv(pipe.connection, into, size_t(length), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoFailed(&record.error, errno);
        }
        if (n != length) return IoFailed(&record.error, EIO);
        if (into == record.space) {
            record.transferred = u32(n);
            return PipeIo::Done;
        }
        record.heldSize = u32(n);
        record.heldOffset = 0;
        return HandOut(record);
    }
}

PipeIo TryWrite(Pipe& pipe, PipeWriteRecord& record) {
    record.transferred = 0;
    if (pipe.connection < 0) return IoFailed(&record.error, EBADF);
    for (;;) {
        const ssize_t n = send(pipe.connection, record.data, record.size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(record.size)) {
            record.transferred = record.size;
            return PipeIo::Done;
        }
        if (n >= 0) return IoFailed(&record.error, EIO);  // a message goes whole or not at all
        if (errno == EINTR) continue;
        // Nothing was sent, so the record needs no progress mark; the retry sends the same bytes
        // from the start.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return PipeIo::Pending;
        return IoFailed(&record.error, errno);
    }
}

}  // namespace

// Sets a new space but keeps any held bytes, so after MoreData the next call goes on with the same
// message. ResetPipeRead is the way to drop the rest.
PipeIo BeginPipeRead(Pipe& pipe, PipeReadRecord& record, void* space, u32 size) {
    record.space = static_cast<u8*>(space);
    // A null space counts as size 0: a waiting message is then moved into the held buffer and
    // reported as MoreData with 0 bytes.
    record.spaceSize = space ? size : 0;
    record.error = 0;
    return TryRead(pipe, record);
}

// Meant for a Pending read. After MoreData it would put the next piece over the last one, in the
// same space.
PipeIo PipeReadResult(Pipe& pipe, PipeReadRecord& record) { return TryRead(pipe, record); }

void ResetPipeRead(PipeReadRecord* record) {
    // The record owns this buffer, so it has to be reset before it is discarded; freeing null is
    // harmless.
    free(record->held);
    *record = PipeReadRecord{};
}

PipeIo BeginPipeWrite(Pipe& pipe, PipeWriteRecord& record, const void* data, u32 size) {
    record.data = static_cast<const u8*>(data);
    // Null data is sent as an empty message, whatever the size given.
    record.size = data ? size : 0;
    record.error = 0;
    return TryWrite(pipe, record);
}

PipeIo PipeWriteResult(Pipe& pipe, PipeWriteRecord& record) { return TryWrite(pipe, record); }

}  // namespace tavik::os
