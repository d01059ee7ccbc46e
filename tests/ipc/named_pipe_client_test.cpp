// The named-pipe client against a test server stepped by the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/os/os_error.h"
#include "core/os/os_pipe.h"
#include "ipc/named_pipe_client_posix.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

std::string ClientPipeName(const char* tag) { return std::string(tag) + "_" + std::to_string(getpid()); }

// A non-blocking test server and a client in a scope of their own.
struct ClientRig {
    explicit ClientRig(const char* tag, bool serve = true) : name(ClientPipeName(tag)) {
        if (serve) Serve();
        client = static_cast<NamedPipeClientPosix*>(NamedPipeClient::New(scope, name.c_str()));
        Accept();
    }
    ~ClientRig() { os::ClosePipe(&server); }
    void Serve() { EXPECT_EQ(os::CreatePipe((os::kPipePrefix + name).c_str(), false, &server), 0); }
    void Accept() {
        if (server.IsOpen()) os::ConnectPipe(server);
    }
    void Send(const std::string& message) {
        ASSERT_EQ(os::WritePipe(server, message.data(), u32(message.size())), os::PipeResult::Connected);
    }
    // The next poll's outcome: the message it delivered, or "-" for none.
    std::string Poll() {
        ArrayView<const u8> view;
        if (!client->Poll(&view)) return "-";
        return std::string(reinterpret_cast<const char*>(view.Data()), view.Size());
    }

    std::string name;
    os::Pipe server;
    LocalScope<4096> scope{"NamedPipeClientTest"};
    NamedPipeClientPosix* client = nullptr;
};

std::string Pattern(size_t size) {
    std::string text(size, 0);
    for (size_t i = 0; i < size; ++i) text[i] = char('a' + i % 23);
    return text;
}

TEST(NamedPipeClient, LearnsTheServersProcessIdAndRefusesASecondConnect) {
    Watchdog watchdog;
    ClientRig rig("pid");
    ASSERT_TRUE(rig.client->m_pipe.IsOpen());
    EXPECT_EQ(rig.client->GetServerProcessId(), u32(getpid()));
    const s32 connection = rig.client->m_pipe.connection;
    {
        ExpectAssertions expect;
        EXPECT_FALSE(rig.client->Connect());
        EXPECT_TRUE(expect.Saw("m_pipe == ((HANDLE)(LONG_PTR)-1)"));
        Interface<NamedPipeClient>::Instance_Destruct(nullptr);
        EXPECT_TRUE(expect.Saw("p"));
        // Only its scope may end a client.
        { NamedPipeClientPosix outside("absent"); }
        EXPECT_TRUE(expect.Saw("false"));
    }
    EXPECT_EQ(rig.client->m_pipe.connection, connection);
    rig.client->Close();
    EXPECT_FALSE(rig.client->m_pipe.IsOpen());
    EXPECT_EQ(rig.client->GetServerProcessId(), 0u);
}

TEST(NamedPipeClient, AFailedProcessIdQueryLogsAtEveryTry) {
    ClientRig rig("pidfails", false);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    // Not a socket: the peer's credentials cannot be asked for.
    rig.client->m_pipe.connection = fds[0];
    LogCapture log;
    rig.client->UpdateServerProcessId();
    rig.client->UpdateServerProcessId();
    const std::string line = "58 " + std::string(os::ErrorText(ENOTSOCK));
    EXPECT_EQ(log.Count(line), 2);
    EXPECT_EQ(log.Count("NamedPipeClient"), 2);
    EXPECT_EQ(rig.client->m_serverProcessId, 0u);
    rig.client->Close();
}

TEST(NamedPipeClient, AServerInAnotherProcessIsKnownByItsProcessId) {
    Watchdog watchdog;
    const std::string name = ClientPipeName("child");
    const std::string full = os::kPipePrefix + name;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        os::Pipe server;
        const char ok = os::CreatePipe(full.c_str(), true, &server) == 0;
        if (write(ready[1], &ok, 1) != 1 || !ok) _exit(1);
        if (os::ConnectPipe(server) != os::PipeResult::Connected) _exit(2);
        u8 byte;
        u32 read = 0;
        // Serves until the client goes.
        while (os::ReadPipe(server, &byte, 1, &read) == os::PipeResult::Connected) {
        }
        os::ClosePipe(&server);
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    {
        LocalScope<4096> scope;
        NamedPipeClient* client = NamedPipeClient::New(scope, name.c_str());
        EXPECT_EQ(client->GetServerProcessId(), u32(child));
    }
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(NamedPipeClient, NoServerFailsQuietlyAndRefusedNamesNeverConnect) {
    Watchdog watchdog;
    LogCapture log;
    ClientRig rig("absent", false);
    EXPECT_FALSE(rig.client->m_pipe.IsOpen());
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_EQ(log.Lines().size(), 0u);

    const std::string longest(247, 'n');
    struct Case {
        std::string name;
        bool kept;  // whether the full name holds it
    };
    const Case cases[] = {{"", true}, {"..", true}, {"a/b", true}, {"a\\b", true}, {longest, true},
                          {longest + "n", false}, {std::string(4000, 'n'), false}};
    for (const Case& c : cases) {
        LocalScope<4096> scope;
        auto* client = static_cast<NamedPipeClientPosix*>(NamedPipeClient::New(scope, c.name.c_str()));
        EXPECT_EQ(std::string(client->m_name), c.kept ? os::kPipePrefix + c.name : "") << c.name.size();
        EXPECT_FALSE(client->Connect()) << c.name;
        ArrayView<const u8> view;
        EXPECT_FALSE(client->Poll(&view)) << c.name;
    }
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST(NamedPipeClient, AWaitingLongMessageTakesThreePolls) {
    Watchdog watchdog;
    ClientRig rig("waiting");
    const std::string message = Pattern(3000);
    rig.Send(message);
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_EQ(rig.client->m_responseBuffer.size(), 1024u);
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_EQ(rig.client->m_responseBuffer.size(), 2048u);
    EXPECT_EQ(rig.Poll(), message);
    EXPECT_EQ(rig.client->m_responseBuffer.size(), 3072u);
    // A short message after it keeps the grown buffer.
    rig.Send("short");
    EXPECT_EQ(rig.Poll(), "short");
    EXPECT_EQ(rig.client->m_responseBuffer.size(), 3072u);
}

TEST(NamedPipeClient, APendingReadDeliversWhatTheServerWritesOnePerPoll) {
    Watchdog watchdog;
    ClientRig rig("pending");
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_TRUE(rig.client->m_readPending);
    EXPECT_GT(rig.client->m_pendingSince, 0);
    EXPECT_EQ(rig.Poll(), "-");
    rig.Send("first");
    rig.Send("second");
    EXPECT_EQ(rig.Poll(), "first");
    EXPECT_EQ(rig.Poll(), "second");
    EXPECT_EQ(rig.Poll(), "-");

    // A long message ending a pending read: the poll that meets the rest
    // reads on at once.
    const std::string message = Pattern(3000);
    rig.Send(message);
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_FALSE(rig.client->m_readPending);
    EXPECT_EQ(rig.client->m_responseSize, 2048u);
    EXPECT_EQ(rig.Poll(), message);
}

TEST(NamedPipeClient, AClosedServerClosesTheClientWhichReconnectsToTheNext) {
    Watchdog watchdog;
    ClientRig rig("reconnect");
    // What the server wrote before it went still comes whole.
    const std::string message = Pattern(3000);
    rig.Send(message);
    EXPECT_EQ(rig.Poll(), "-");
    os::ClosePipe(&rig.server);
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_EQ(rig.Poll(), message);
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_FALSE(rig.client->m_pipe.IsOpen());
    EXPECT_EQ(rig.client->GetServerProcessId(), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.Poll(), "-");
    EXPECT_FALSE(rig.client->m_pipe.IsOpen());

    rig.Serve();
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_TRUE(rig.client->m_pipe.IsOpen());
    rig.Accept();
    rig.Send("again");
    EXPECT_EQ(rig.Poll(), "again");
    EXPECT_EQ(rig.client->GetServerProcessId(), u32(getpid()));

    // Closing drops a message under way (longer than the grown buffer).
    rig.Send(Pattern(4000));
    EXPECT_EQ(rig.Poll(), "-");
    rig.client->Close();
    EXPECT_EQ(rig.client->m_responseSize, 0u);
    EXPECT_EQ(rig.client->m_readOverlapped.heldSize, 0u);
}

TEST(NamedPipeClient, APendingWriteHoldsBackTheNextRead) {
    Watchdog watchdog;
    ClientRig rig("writes");
    const std::string request(1000, 'q');
    // The server reads nothing, so its small buffer fills.
    int sent = 0;
    while (sent < 1000 && !rig.client->m_writePending) {
        ASSERT_TRUE(rig.client->BeginWrite(request.data(), u32(request.size())));
        ++sent;
    }
    ASSERT_TRUE(rig.client->m_writePending);
    EXPECT_GT(rig.client->m_pendingSince, 0);
    {
        ExpectAssertions expect;
        EXPECT_FALSE(rig.client->BeginWrite("x", 1));
        EXPECT_TRUE(expect.Saw("!m_writePending"));
    }
    rig.Send("reply");
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_EQ(rig.Poll(), "-");
    EXPECT_FALSE(rig.client->m_readPending);
    EXPECT_EQ(rig.client->m_responseSize, 0u);

    u8 space[1000];
    u32 read = 0;
    for (int i = 0; i + 1 < sent; ++i) {
        ASSERT_EQ(os::ReadPipe(rig.server, space, sizeof(space), &read), os::PipeResult::Connected);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(space), read), request);
    }
    EXPECT_EQ(rig.Poll(), "reply");
    EXPECT_FALSE(rig.client->m_writePending);
    ASSERT_EQ(os::ReadPipe(rig.server, space, sizeof(space), &read), os::PipeResult::Connected);
    EXPECT_EQ(read, 1000u);

    // A write to a server that went closes the client; a closed one writes nothing.
    os::ClosePipe(&rig.server);
    EXPECT_FALSE(rig.client->BeginWrite("x", 1));
    EXPECT_FALSE(rig.client->m_pipe.IsOpen());
    EXPECT_FALSE(rig.client->BeginWrite("x", 1));
}

}  // namespace
}  // namespace tavik::test
