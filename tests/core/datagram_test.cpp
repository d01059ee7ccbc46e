// UDP datagrams of the OS layer, between sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/os/os_socket.h"

namespace tavik {
namespace {

// Network byte order, the same layout that ReceiveDatagram fills into its four-byte address.
constexpr u8 kLoopback[4] = {127, 0, 0, 1};

// Both sockets ask for port 0, so the system picks free ports and parallel runs do not collide.
// Tests read the chosen port back with SocketPort.
struct DatagramPair {
    os::Socket a, b;
    DatagramPair() {
        EXPECT_EQ(os::BindUdp(kLoopback, 0, &a), 0);
        EXPECT_EQ(os::BindUdp(kLoopback, 0, &b), 0);
    }
    ~DatagramPair() {
        os::CloseSocket(&a);
        os::CloseSocket(&b);
    }
};

TEST(Datagram, CarriesBytesAndTheSendersAddressWithoutWaiting) {
    DatagramPair pair;
    u8 buffer[64];
    // Start values that differ from the real sender's, so the later address and port checks prove
    // that the call wrote them.
    u8 from[4] = {1, 1, 1, 1};
    u16 port = 1;
    // Nothing waits: no block, no failure.
    EXPECT_EQ(os::ReceiveDatagram(pair.b, buffer, sizeof buffer, from, &port), 0);

    // Both datagrams are queued before the first read. They must come back as 5 and then 6 bytes,
    // not joined into 11.
    ASSERT_EQ(os::SendDatagram(pair.a, kLoopback, os::SocketPort(pair.b), "hello", 5), 0);
    ASSERT_EQ(os::SendDatagram(pair.a, kLoopback, os::SocketPort(pair.b), "again!", 6), 0);
    ASSERT_EQ(os::ReceiveDatagram(pair.b, buffer, sizeof buffer, from, &port), 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(std::memcmp(from, kLoopback, 4), 0);
    EXPECT_EQ(port, os::SocketPort(pair.a));
    ASSERT_EQ(os::ReceiveDatagram(pair.b, buffer, sizeof buffer, from, &port), 6);
    EXPECT_EQ(std::memcmp(buffer, "again!", 6), 0);
    EXPECT_EQ(os::ReceiveDatagram(pair.b, buffer, sizeof buffer, from, &port), 0);
}

TEST(Datagram, ACutDatagramReportsItsFullSizeAndIsGone) {
    DatagramPair pair;
    u8 big[300];
    std::memset(big, 0xAB, sizeof big);
    ASSERT_EQ(os::SendDatagram(pair.a, kLoopback, os::SocketPort(pair.b), big, sizeof big), 0);
    ASSERT_EQ(os::SendDatagram(pair.a, kLoopback, os::SocketPort(pair.b), big, 8), 0);
    u8 buffer[16] = {};
    u8 from[4];
    u16 port = 0;
    // Only 16 of the 300 bytes fit. The result is still 300, so a caller detects the cut by
    // comparing it with its buffer size.
    EXPECT_EQ(os::ReceiveDatagram(pair.b, buffer, sizeof buffer, from, &port), 300);
    EXPECT_EQ(buffer[15], 0xAB);
    // The other 284 bytes are dropped, so this read gets the second datagram.
    EXPECT_EQ(os::ReceiveDatagram(pair.b, buffer, sizeof buffer, from, &port), 8);
}

TEST(Datagram, AClosedSocketFailsBothWays) {
    os::Socket closed;
    u8 buffer[8] = {};
    u8 from[4];
    u16 port = 0;
    // Sending returns the errno value itself, but receiving returns -1, since 0 already means that
    // nothing waits.
    EXPECT_EQ(os::SendDatagram(closed, kLoopback, 9, buffer, sizeof buffer), EBADF);
    EXPECT_EQ(os::ReceiveDatagram(closed, buffer, sizeof buffer, from, &port), -1);
}

}  // namespace
}  // namespace tavik
