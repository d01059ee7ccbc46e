// Loopback listeners of the OS layer, reached only over 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "core/os/os_socket.h"
#include "support/loopback.h"

namespace tavik {
namespace {

// Holds both sockets as members so that TearDown closes them even when an ASSERT ends a test
// early.
class SocketTest : public ::testing::Test {
protected:
    void TearDown() override {
        os::CloseSocket(&m_listener);
        os::CloseSocket(&m_accepted);
    }
    void Listen() {
        // Port 0 lets the system pick a free port, so a fixed number cannot collide with another
        // process.
        ASSERT_EQ(os::ListenLoopback(0, &m_listener), 0);
        ASSERT_TRUE(m_listener.IsOpen());
    }

    os::Socket m_listener;
    os::Socket m_accepted;
};

// The two properties live in different flag sets: O_NONBLOCK is a file status flag read with
// F_GETFL, FD_CLOEXEC a descriptor flag read with F_GETFD.
bool IsNonBlockingAndCloseOnExec(const os::Socket& socket) {
    return (fcntl(socket.handle, F_GETFL) & O_NONBLOCK) && (fcntl(socket.handle, F_GETFD) & FD_CLOEXEC);
}

TEST_F(SocketTest, ListensOnLoopbackOnlyWithoutBlocking) {
    Listen();
    const u16 port = os::SocketPort(m_listener);
    ASSERT_NE(port, 0);
    EXPECT_EQ(test::BoundAddress(m_listener.handle), "127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(IsNonBlockingAndCloseOnExec(m_listener));
}

TEST_F(SocketTest, AcceptWaitsAtMostItsTimeOutAndTakesAWaitingConnection) {
    Listen();
    EXPECT_EQ(os::AcceptConnection(m_listener, 0, &m_accepted), os::AcceptResult::TimedOut);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(os::AcceptConnection(m_listener, 60, &m_accepted), os::AcceptResult::TimedOut);
    // The limit lies 10 ms under the requested 60 ms to leave room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(m_accepted.IsOpen());

    // The kernel completes this connection from the listen queue, so it is already waiting when
    // the accept is made.
    const int client = test::ConnectLoopback(os::SocketPort(m_listener));
    ASSERT_GE(client, 0);
    EXPECT_EQ(os::AcceptConnection(m_listener, 1000, &m_accepted), os::AcceptResult::Accepted);
    EXPECT_TRUE(m_accepted.IsOpen());
    EXPECT_TRUE(IsNonBlockingAndCloseOnExec(m_accepted));
    test::CloseHandle(client);
}

TEST_F(SocketTest, ATakenPortIsRefusedAndNothingIsHeld) {
    Listen();
    os::Socket second;
    // A stale handle value proves that a failed listen resets the socket; left untouched, it would
    // still count as open.
    second.handle = 12345;
    EXPECT_EQ(os::ListenLoopback(os::SocketPort(m_listener), &second), EADDRINUSE);
    EXPECT_FALSE(second.IsOpen());
}

TEST_F(SocketTest, AClosedListenerRefusesConnectionsAndAcceptsNothing) {
    Listen();
    // Read before closing, because a closed listener reports port 0.
    const u16 port = os::SocketPort(m_listener);
    os::CloseSocket(&m_listener);
    // The second close checks that closing twice is harmless, which TearDown relies on.
    os::CloseSocket(&m_listener);
    EXPECT_FALSE(m_listener.IsOpen());
    EXPECT_EQ(os::SocketPort(m_listener), 0);
    EXPECT_EQ(test::ConnectLoopback(port), -1);

    int error = 0;
    EXPECT_EQ(os::AcceptConnection(m_listener, 10, &m_accepted, &error), os::AcceptResult::Failed);
    EXPECT_EQ(error, EBADF);
}

}  // namespace
}  // namespace tavik
