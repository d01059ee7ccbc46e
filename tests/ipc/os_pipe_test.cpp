// The OS layer's message pipes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/os/os_pipe.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

std::string UniquePipeName(const char* tag) { return std::string(os::kPipePrefix) + tag + std::to_string(getpid()); }

TEST(OsPipe, NamesMapToSocketsInTheRuntimeFolder) {
    char path[os::kPipePathMax];
    ASSERT_TRUE(os::PipeSocketPath("\\\\.\\pipe\\motion", path, sizeof(path)));
    EXPECT_EQ(std::string(path), std::string(getenv("XDG_RUNTIME_DIR")) + "/motion");
    for (const char* bad : {"motion", "\\\\.\\pipe\\", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a/b", "\\\\.\\pipe\\a\\b"})
        EXPECT_FALSE(os::PipeSocketPath(bad, path, sizeof(path))) << bad;
    const std::string longName = std::string(os::kPipePrefix) + std::string(120, 'x');
    EXPECT_FALSE(os::PipeSocketPath(longName.c_str(), path, sizeof(path)));
}

// The platform client's requests (item lists, uploads) run to tens of
// kilobytes: the largest message goes whole each way.
TEST(OsPipe, TheLargestMessageGoesWhole) {
    const std::string name = UniquePipeName("large");
    os::Pipe server, client;
    ASSERT_EQ(os::CreatePipe(name.c_str(), false, &server), 0);
    ASSERT_EQ(os::OpenPipeClient(name.c_str(), true, &client), 0);
    ASSERT_EQ(os::ConnectPipe(server), os::PipeResult::Connected);
    std::string message(os::kPipeMessageMax, '\0');
    for (u32 i = 0; i < os::kPipeMessageMax; ++i) message[i] = char('a' + i % 26);
    std::string got(os::kPipeMessageMax + 1, '\0');
    u32 read = 0;
    EXPECT_EQ(os::WritePipe(server, message.data(), u32(message.size())), os::PipeResult::Connected);
    ASSERT_EQ(os::ReadPipe(client, got.data(), u32(got.size()), &read), os::PipeResult::Connected);
    EXPECT_EQ(got.substr(0, read), message);
    EXPECT_EQ(os::WritePipe(client, message.data(), u32(message.size())), os::PipeResult::Connected);
    ASSERT_EQ(os::ReadPipe(server, got.data(), u32(got.size()), &read), os::PipeResult::Connected);
    EXPECT_EQ(got.substr(0, read), message);
    os::ClosePipe(&client);
    os::ClosePipe(&server);
}

TEST(OsPipe, MessagesKeepTheirBoundaries) {
    const std::string name = UniquePipeName("boundaries");
    os::Pipe server, client;
    ASSERT_EQ(os::CreatePipe(name.c_str(), false, &server), 0);
    EXPECT_EQ(os::ConnectPipe(server), os::PipeResult::Listening);
    u32 read = 0;
    u8 buffer[16];
    EXPECT_EQ(os::WritePipe(server, "x", 1), os::PipeResult::Listening);
    ASSERT_EQ(os::OpenPipeClient(name.c_str(), true, &client), 0);
    EXPECT_EQ(os::ConnectPipe(server), os::PipeResult::Connected);
    EXPECT_EQ(os::WritePipe(server, "abc", 3), os::PipeResult::Connected);
    EXPECT_EQ(os::WritePipe(server, "de", 2), os::PipeResult::Connected);
    EXPECT_EQ(os::ReadPipe(client, buffer, sizeof(buffer), &read), os::PipeResult::Connected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "abc");
    EXPECT_EQ(os::ReadPipe(client, buffer, sizeof(buffer), &read), os::PipeResult::Connected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "de");
    // A longer message is cut to what was asked for.
    EXPECT_EQ(os::WritePipe(client, "123456", 6), os::PipeResult::Connected);
    EXPECT_EQ(os::ReadPipe(server, buffer, 4, &read), os::PipeResult::Connected);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(os::ReadPipe(server, buffer, 4, &read), os::PipeResult::Listening);
    os::ClosePipe(&client);
    EXPECT_EQ(os::WritePipe(server, "x", 1), os::PipeResult::Broken);
    os::ClosePipe(&server);
}

// Dropping a client keeps the server listening, and a hung-up peer shows
// in the connection check while its last message still waits.
TEST(OsPipe, ADisconnectedServerTakesTheNextClient) {
    const std::string name = UniquePipeName("next");
    os::Pipe server, first, second;
    ASSERT_EQ(os::CreatePipe(name.c_str(), false, &server), 0);
    ASSERT_EQ(os::OpenPipeClient(name.c_str(), false, &first), 0);
    ASSERT_EQ(os::ConnectPipe(server), os::PipeResult::Connected);
    EXPECT_EQ(os::CheckPipe(first), 0);
    EXPECT_EQ(os::WritePipe(server, "bye", 3), os::PipeResult::Connected);
    os::DisconnectPipe(&server);
    EXPECT_EQ(os::CheckPipe(first), EPIPE);
    EXPECT_EQ(os::CheckPipe(server), EBADF);
    ASSERT_EQ(os::OpenPipeClient(name.c_str(), false, &second), 0);
    EXPECT_EQ(os::WritePipe(server, "hi", 2), os::PipeResult::Connected);
    u8 buffer[8];
    u32 read = 0;
    EXPECT_EQ(os::ReadPipe(second, buffer, sizeof buffer, &read), os::PipeResult::Connected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "hi");
    os::ClosePipe(&first);
    os::ClosePipe(&second);
    os::ClosePipe(&server);
}

TEST(OsPipe, ALiveServerKeepsItsNameAndAStaleSocketIsReplaced) {
    const std::string name = UniquePipeName("stale");
    os::Pipe first, second;
    ASSERT_EQ(os::CreatePipe(name.c_str(), false, &first), 0);
    EXPECT_EQ(os::CreatePipe(name.c_str(), false, &second), EADDRINUSE);
    // Closing the handle without removing the socket leaves a stale file.
    first.path[0] = 0;
    os::ClosePipe(&first);
    ASSERT_EQ(os::CreatePipe(name.c_str(), false, &second), 0);
    os::ClosePipe(&second);
}

// A non-blocking server with one non-blocking client attached.
struct PipePair {
    explicit PipePair(const char* tag) : name(UniquePipeName(tag)) {
        EXPECT_EQ(os::CreatePipe(name.c_str(), false, &server), 0);
        EXPECT_EQ(os::OpenPipeClient(name.c_str(), false, &client), 0);
        EXPECT_EQ(os::ConnectPipe(server), os::PipeResult::Connected);
    }
    ~PipePair() {
        os::ResetPipeRead(&read);
        os::ClosePipe(&client);
        os::ClosePipe(&server);
    }
    std::string name;
    os::Pipe server, client;
    os::PipeReadRecord read;
};

TEST(OsPipe, TheServersProcessIdIsThePeers) {
    PipePair pair("peerpid");
    u32 pid = 0;
    ASSERT_EQ(os::PipePeerProcessId(pair.client, &pid), 0);
    EXPECT_EQ(pid, u32(getpid()));
    os::Pipe closed;
    EXPECT_NE(os::PipePeerProcessId(closed, &pid), 0);
}

TEST(OsPipe, ALongMessageIsHandedOutInPiecesAndNoneOfItIsLost) {
    Watchdog watchdog;
    PipePair pair("pieces");
    std::string message(3000, 0);
    for (size_t i = 0; i < message.size(); ++i) message[i] = char(i * 7);
    ASSERT_EQ(os::WritePipe(pair.server, message.data(), u32(message.size())), os::PipeResult::Connected);
    ASSERT_EQ(os::WritePipe(pair.server, "next", 4), os::PipeResult::Connected);
    std::vector<u8> space(1024);
    std::string got;
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space.data(), 1024), os::PipeIo::MoreData);
    got.append(reinterpret_cast<char*>(space.data()), pair.read.transferred);
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space.data(), 1024), os::PipeIo::MoreData);
    got.append(reinterpret_cast<char*>(space.data()), pair.read.transferred);
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space.data(), 1024), os::PipeIo::Done);
    EXPECT_EQ(pair.read.transferred, 952u);
    got.append(reinterpret_cast<char*>(space.data()), pair.read.transferred);
    EXPECT_EQ(got, message);
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space.data(), 1024), os::PipeIo::Done);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(space.data()), pair.read.transferred), "next");
}

TEST(OsPipe, APendingReadEndsWithTheMessageOrTheBrokenPipe) {
    Watchdog watchdog;
    PipePair pair("pending");
    u8 space[16];
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space, sizeof(space)), os::PipeIo::Pending);
    EXPECT_EQ(os::PipeReadResult(pair.client, pair.read), os::PipeIo::Pending);
    ASSERT_EQ(os::WritePipe(pair.server, "abc", 3), os::PipeResult::Connected);
    // An empty message is a message, not the end.
    ASSERT_EQ(os::WritePipe(pair.server, "", 0), os::PipeResult::Connected);
    EXPECT_EQ(os::PipeReadResult(pair.client, pair.read), os::PipeIo::Done);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(space), pair.read.transferred), "abc");
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space, sizeof(space)), os::PipeIo::Done);
    EXPECT_EQ(pair.read.transferred, 0u);
    EXPECT_EQ(os::BeginPipeRead(pair.client, pair.read, space, sizeof(space)), os::PipeIo::Pending);
    os::ClosePipe(&pair.server);
    EXPECT_EQ(os::PipeReadResult(pair.client, pair.read), os::PipeIo::Broken);
    EXPECT_EQ(pair.read.error, EPIPE);
}

TEST(OsPipe, AWriteToAPeerThatDoesNotReadGoesPendingUntilItReads) {
    Watchdog watchdog;
    PipePair pair("writes");
    const std::string message(1000, 'w');
    os::PipeWriteRecord write;
    os::PipeIo io = os::PipeIo::Done;
    int sent = 0;
    for (; sent < 1000 && io == os::PipeIo::Done; ++sent)
        io = os::BeginPipeWrite(pair.client, write, message.data(), u32(message.size()));
    ASSERT_EQ(io, os::PipeIo::Pending);
    EXPECT_EQ(os::PipeWriteResult(pair.client, write), os::PipeIo::Pending);
    u8 space[1000];
    u32 read = 0;
    for (int i = 0; i + 1 < sent; ++i)
        ASSERT_EQ(os::ReadPipe(pair.server, space, sizeof(space), &read), os::PipeResult::Connected);
    EXPECT_EQ(os::PipeWriteResult(pair.client, write), os::PipeIo::Done);
    EXPECT_EQ(write.transferred, 1000u);
    os::ClosePipe(&pair.server);
    EXPECT_EQ(os::BeginPipeWrite(pair.client, write, "x", 1), os::PipeIo::Broken);
}

TEST(OsPipe, ANonBlockingClientDoesNotWaitForABusyServer) {
    Watchdog watchdog;
    const std::string name = UniquePipeName("busy");
    os::Pipe server;
    ASSERT_EQ(os::CreatePipe(name.c_str(), false, &server), 0);
    std::vector<os::Pipe> clients(16);
    int refused = 0;
    for (os::Pipe& client : clients)
        if (os::OpenPipeClient(name.c_str(), false, &client) == EAGAIN) ++refused;
    EXPECT_GT(refused, 0);
    for (os::Pipe& client : clients) os::ClosePipe(&client);
    os::ClosePipe(&server);
    os::Pipe none;
    EXPECT_NE(os::OpenPipeClient(name.c_str(), false, &none), 0);
}

}  // namespace
}  // namespace tavik::test
