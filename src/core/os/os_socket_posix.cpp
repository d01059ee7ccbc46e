/*
 * Wraps IPv4 TCP listeners, UDP sockets and local socket pairs in plain handles over the POSIX
 * calls. The functions that open a socket clear the caller's Socket first and fill in the handle
 * only after the last step has succeeded, so an error leaves nothing to close. A listener goes to
 * AcceptConnection, whose connections are then served by ReadSocket and WriteSocket, with
 * WaitSocket to sleep between transfers. The transfers pass MSG_DONTWAIT themselves, and no state
 * is kept outside the handle.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/os/os_socket.h"

namespace tavik::os {

namespace {
// Connections the kernel holds until the next update accepts them: a
// browser or a tool opens several at once.
constexpr int kListenBacklog = 16;
}  // namespace

int ListenLoopback(u16 port, Socket* out) {
    *out = Socket{};
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // A restarted game takes its port back while old connections linger.
    const int on = 1;
    // The result is not looked at: without the option, the bind below still decides whether the
    // port can be had.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, kListenBacklog) != 0) {
        // close may overwrite errno, so the cause is saved before the descriptor goes.
        const int error = errno;
        close(fd);
        return error;
    }
    out->handle = fd;
    return 0;
}

int BindUdp(const u8 (&ipv4)[4], u16 port, Socket* out) {
    *out = Socket{};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The four bytes already stand in network order and are copied as they are; only the port
    // needs htons.
    std::memcpy(&address.sin_addr.s_addr, ipv4, 4);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    out->handle = fd;
    return 0;
}

int SendDatagram(const Socket& socket, const u8 (&ipv4)[4], u16 port, const void* data, u32 size) {
    if (!socket.IsOpen()) return EBADF;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    std::memcpy(&address.sin_addr.s_addr, ipv4, 4);
    const ssize_t n = sendto(socket.handle, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // An interrupted send is not retried: EINTR goes to the caller like any other error.
    if (n < 0) return errno;
    return n == ssize_t(size) ? 0 : EMSGSIZE;
}

// A 1500-byte datagram read with size 512 puts 512 bytes in buffer and returns 1500, so the caller
// must limit the result to size before using it as a length. The sender's address and port are
// zeroed first and stay zero unless a datagram arrived.
s32 ReceiveDatagram(const Socket& socket, void* buffer, u32 size, u8 (&fromIpv4)[4], u16* fromPort) {
    std::memset(fromIpv4, 0, 4);
    *fromPort = 0;
    if (!socket.IsOpen()) return -1;
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    // MSG_TRUNC reports the datagram's real size, so a cut one is told apart.
    ssize_t n;
    do {
        n = recvfrom(socket.handle, buffer, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&address),
                     &length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // An earlier datagram's "port unreachable" is reported here; it says
        // nothing about this socket.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED ? 0 : -1;
    }
    if (address.sin_family == AF_INET) {
        std::memcpy(fromIpv4, &address.sin_addr.s_addr, 4);
        *fromPort = ntohs(address.sin_port);
    }
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : s32(n);
}

bool SocketAddress(const Socket& socket, u8 (&ipv4)[4]) {
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    if (!socket.IsOpen() || getsockname(socket.handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
        return false;
    std::memcpy(ipv4, &address.sin_addr.s_addr, 4);
    return true;
}

u32 LocalAddresses(u8 (*out)[4], u32 max) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    u32 n = 0;
    for (const ifaddrs* i = list; i && n < max; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        std::memcpy(out[n++], &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr, 4);
    }
    freeifaddrs(list);
    return n;
}

// After a bind to port 0, this tells which port the system picked. The ends of a SocketPair are
// not AF_INET and give 0.
u16 SocketPort(const Socket& socket) {
    sockaddr_in address = {};
    socklen_t length = sizeof(address);
    if (!socket.IsOpen() || getsockname(socket.handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
        return 0;
    return ntohs(address.sin_port);
}

AcceptResult AcceptConnection(const Socket& listener, u32 timeoutMs, Socket* out, int* error) {
    *out = Socket{};
    if (error) *error = 0;
    if (!listener.IsOpen()) {
        if (error) *error = EBADF;
        return AcceptResult::Failed;
    }
    pollfd entry = {listener.handle, POLLIN, 0};
    // poll takes a negative time-out as "wait for ever". Without the cap, 0xFFFFFFFF would become
    // -1 and never time out; with it, the longest wait is about 24.8 days.
    const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    const int ready = poll(&entry, 1, timeout);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return AcceptResult::TimedOut;
    if (ready < 0) {
        if (error) *error = errno;
        return AcceptResult::Failed;
    }
    // An accepted socket does not inherit the listener's non-blocking flag on Linux, so both flags
    // are asked for again here.
    const int fd = accept4(listener.handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        out->handle = fd;
        return AcceptResult::Accepted;
    }
    // The peer may have given up between poll and accept.
    switch (errno) {
        // These errors concern one connection, not the listener, so the caller may simply ask
        // again. The rest of timeoutMs is not waited out.
        case EAGAIN:
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            return AcceptResult::TimedOut;
        default:
            if (error) *error = errno;
            return AcceptResult::Failed;
    }
}

s32 ReadSocket(const Socket& socket, void* buffer, u32 size) {
    if (!socket.IsOpen()) return -1;
    const ssize_t n = recv(socket.handle, buffer, size, MSG_DONTWAIT);
    if (n > 0) return s32(n);
    // recv gives 0 both at the end of the stream and for a request of zero bytes; only the first
    // counts as closed.
    if (n == 0) return size == 0 ? 0 : -1;  // the peer closed
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

s32 WriteSocket(const Socket& socket, const void* data, u32 size) {
    if (!socket.IsOpen()) return -1;
    // A peer gone away must not raise SIGPIPE.
    const ssize_t n = send(socket.handle, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return s32(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// Only the O_NONBLOCK bit changes; the other status flags are read first and written back.
// ReadSocket and WriteSocket do not wait in either mode, so the switch matters to calls that use
// the handle without MSG_DONTWAIT.
bool SetSocketBlocking(const Socket& socket, bool blocking) {
    if (!socket.IsOpen()) return false;
    const int flags = fcntl(socket.handle, F_GETFL);
    if (flags < 0) return false;
    return fcntl(socket.handle, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

int WaitSocket(const Socket& socket, bool forWrite, u32 timeoutMs) {
    if (!socket.IsOpen()) return -1;
    pollfd entry = {socket.handle, short(forWrite ? POLLOUT : POLLIN), 0};
    const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    const int ready = poll(&entry, 1, timeout);
    // A hang-up or socket error also counts as ready, so that the next transfer reports it.
    // POLLNVAL means the handle is no open descriptor, and no transfer could succeed.
    if (ready > 0) return (entry.revents & POLLNVAL) ? -1 : 1;
    return ready == 0 || errno == EINTR ? 0 : -1;
}

int SocketPair(Socket* a, Socket* b) {
    *a = *b = Socket{};
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return errno;
    a->handle = fds[0];
    b->handle = fds[1];
    return 0;
}

// Only this Socket forgets the handle. A copy made earlier keeps the number, which the kernel may
// give to the next file opened, so copies must not be used or closed afterwards.
void CloseSocket(Socket* socket) {
    if (!socket->IsOpen()) return;
    close(socket->handle);
    socket->handle = -1;
}

}  // namespace tavik::os
