#pragma once
// TCP listeners for developer tools (debugger link, web host), which bind to
// the loopback address only, and the UDP sockets of network games, bound to
// the address their caller names. Every socket is non-blocking and closed on
// exec; nothing here allocates, so polling a socket is safe on any thread's
// regular path.
#include "tavik/core/types.h"

namespace tavik::os {

struct Socket {
    s32 handle = -1;
    bool IsOpen() const { return handle >= 0; }
};

// Listens on 127.0.0.1:port (0: a free port the system picks). Returns 0, or
// the OS error code with nothing held.
int ListenLoopback(u16 port, Socket* out);
// A UDP socket bound to the IPv4 address a.b.c.d (ipv4[0] = a) and port (0: a
// free port the system picks). Returns 0, or the OS error code with nothing
// held.
int BindUdp(const u8 (&ipv4)[4], u16 port, Socket* out);
// Sends one datagram from a UDP socket to ipv4:port without waiting. Returns
// 0, or the OS error code (EAGAIN when the send buffer is full: the datagram
// is lost, as it could be on any network).
int SendDatagram(const Socket& socket, const u8 (&ipv4)[4], u16 port, const void* data, u32 size);
// Takes the next waiting datagram without waiting, with its sender's address.
// Returns the datagram's full size, which is above size when it was cut to
// fit buffer; 0 when none waits (an empty datagram reads the same); -1 when
// the socket failed.
s32 ReceiveDatagram(const Socket& socket, void* buffer, u32 size, u8 (&fromIpv4)[4], u16* fromPort);
// The IPv4 address a socket is bound to; false when it cannot tell.
bool SocketAddress(const Socket& socket, u8 (&ipv4)[4]);

// The port a socket is bound to; 0 when it cannot tell.
u16 SocketPort(const Socket& socket);
// This machine's IPv4 interface addresses that are up, at most max of them
// into out; the number written (0 when it cannot tell).
u32 LocalAddresses(u8 (*out)[4], u32 max);

enum class AcceptResult : u8 { Accepted, TimedOut, Failed };
// Waits up to timeoutMs (0: only looks) for a connection on listener. A signal
// that interrupts the wait counts as TimedOut, so the caller can look at what
// the signal asked for. Failed leaves the OS error code in *error.
AcceptResult AcceptConnection(const Socket& listener, u32 timeoutMs, Socket* out, int* error = nullptr);

// Non-blocking transfers on a connection: the bytes moved, 0 when none can
// move now, -1 when the connection is closed or failed.
s32 ReadSocket(const Socket& socket, void* buffer, u32 size);
s32 WriteSocket(const Socket& socket, const void* data, u32 size);

// Switches a connection between blocking and non-blocking transfers; false
// when the socket cannot be changed.
bool SetSocketBlocking(const Socket& socket, bool blocking);
// Waits up to timeoutMs for the connection to take bytes (forWrite) or to have
// bytes (or an end) to read: 1 ready, 0 timed out or interrupted, -1 failed.
int WaitSocket(const Socket& socket, bool forWrite, u32 timeoutMs);

// Two connected local stream sockets, non-blocking and closed on exec: a
// connection without a network for tests and fuzzing. Returns 0, or the OS
// error code with nothing held.
int SocketPair(Socket* a, Socket* b);

// Closes and forgets the socket; a closed one is left as it is.
void CloseSocket(Socket* socket);

}  // namespace tavik::os
