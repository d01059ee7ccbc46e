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

constexpr int kBufferBytes = 128;

bool MakeAddress(const char* path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    const size_t n = strlen(path);
    if (n == 0 || n >= sizeof(address->sun_path)) return false;
    memcpy(address->sun_path, path, n + 1);
    return true;
}

int NewSocket(bool blocking) {
    return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
}

void SetBuffers(int fd) {
    const int size = kBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

// Only a client of the user that runs the game may attach.
bool SameUser(int fd) {
    ucred peer = {};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == geteuid();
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

bool PipeSocketPath(const char* pipeName, char* out, u32 capacity) {
    const size_t prefix = strlen(kPipePrefix);
    if (!pipeName || strncmp(pipeName, kPipePrefix, prefix) != 0) return false;
    const char* name = pipeName + prefix;
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strchr(name, '/') || strchr(name, '\\'))
        return false;
    char folder[kUserFolderMax];
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        snprintf(folder, sizeof(folder), "%s/", runtime);
    } else {
        GetUserFolder(folder);
        if (!folder[0]) return false;
    }
    const int n = snprintf(out, capacity, "%s%s", folder, name);
    if (n < 0 || u32(n) >= capacity || u32(n) >= kPipePathMax) {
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
    if (result != 0 && errno == EADDRINUSE && !Served(address)) {
        unlink(path);
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    if (result != 0 || chmod(path, S_IRUSR | S_IWUSR) != 0 || listen(fd, 1) != 0) {
        const int error = errno;
        if (result == 0) unlink(path);
        close(fd);
        return error;
    }
    out->listener = fd;
    out->blocking = blocking;
    memcpy(out->path, path, sizeof(path));
    return 0;
}

PipeResult ConnectPipe(Pipe& pipe) {
    if (pipe.connection >= 0) return PipeResult::Connected;
    if (pipe.listener < 0) return PipeResult::Broken;
    for (;;) {
        const int fd = accept4(pipe.listener, nullptr, nullptr, SOCK_CLOEXEC | (pipe.blocking ? 0 : SOCK_NONBLOCK));
        if (fd >= 0) {
            if (!SameUser(fd)) {
                tqLogWarn("Pipe", "Refused a client of another user on %s", pipe.path);
                close(fd);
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
        if (pipe->path[0]) unlink(pipe->path);
    }
    *pipe = Pipe{};
}

int OpenPipeClient(const char* pipeName, bool blocking, Pipe* out) {
    *out = Pipe{};
    char path[kPipePathMax];
    sockaddr_un address;
    if (!PipeSocketPath(pipeName, path, sizeof(path)) || !MakeAddress(path, &address)) return EINVAL;
    const int fd = NewSocket(true);
    if (fd < 0) return errno;
    SetBuffers(fd);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    if (!blocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    out->connection = fd;
    out->blocking = blocking;
    return 0;
}

}  // namespace tavik::os
