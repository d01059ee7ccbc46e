// The OS layer's message pipes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "core/os/os_pipe.h"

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

}  // namespace
}  // namespace tavik::test
