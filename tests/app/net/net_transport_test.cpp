// The kit's process-wide start-up, its log routing, and the game's server
// and client over it on loopback: "Start", the shared key, message
// allocation against the kit's budgets.
#include "net/net_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/yojimbo_net_fixture.h"
#include "net/net_config.h"
#include "net/net_messages.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"

namespace tavik {
namespace {

// A scope of its own for each server or client, so each goes on its own.
struct Owned {
    std::vector<u8> block = std::vector<u8>(1u << 16);
    StackAlloc alloc{block.data(), block.size()};
    std::unique_ptr<Scope> scope = std::make_unique<Scope>(alloc, "net");
};

NetConfig LoopbackConfig() {
    NetConfig config;
    std::snprintf(config.bindAddress, sizeof config.bindAddress, "127.0.0.1");
    return config;
}

int KitCount() { return YojimboGlobal::count; }

TEST(NetTransport, TheKitRunsWhileAServerOrClientHoldsIt) {
    const NetConfig config = LoopbackConfig();
    ASSERT_EQ(KitCount(), 0);
    Owned server, client;
    NetServer::New(*server.scope, config, 0, 1.0);
    EXPECT_EQ(KitCount(), 1);
    NetClient* c = NetClient::New(*client.scope, config, 1.0);
    EXPECT_EQ(KitCount(), 2);
    server.scope.reset();
    EXPECT_EQ(KitCount(), 1);
    // The kit still works for the one left.
    c->Kit().AdvanceTime(1.5);
    EXPECT_FALSE(c->Kit().ConnectionFailed());
    client.scope.reset();
    EXPECT_EQ(KitCount(), 0);

    Owned again;
    c = NetClient::New(*again.scope, config, 2.0);
    EXPECT_EQ(KitCount(), 1);
    EXPECT_FALSE(c->Kit().ConnectionFailed());  // the kit started again
    EXPECT_NE(c->GetClientId(), 0u);
}

// The kit's memory is the engine heap's: a running server's global memory
// counts there, and goes with it.
TEST(NetTransport, TheKitTakesItsMemoryFromTheEngineHeap) {
    const NetConfig config = LoopbackConfig();
    const s64 before = GetTotalMemoryUsage();
    {
        Owned server;
        NetServer* s = NetServer::New(*server.scope, config, 0, 1.0);
        s->Start();
        ASSERT_TRUE(s->Kit().IsRunning());
        EXPECT_GE(GetTotalMemoryUsage() - before, s64(config.serverGlobalMemory));
    }
    EXPECT_EQ(GetTotalMemoryUsage(), before);
}

TEST(NetTransport, FourThreadsShareTheKitCount) {
    const NetConfig config = LoopbackConfig();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                Owned owned;
                NetClient* c = NetClient::New(*owned.scope, config, 0.0);
                EXPECT_GE(KitCount(), 1);
                EXPECT_FALSE(c->Kit().ConnectionFailed());
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(KitCount(), 0);
}

TEST(NetTransport, KitLinesLoseTheirTrailingNewline) {
    // A lone newline is handed on as it is; the log's line end takes it.
    struct Case {
        const char* format;
        const char* logged;
    } cases[] = {{"abc\n", "abc"}, {"\n", ""}, {"x %d\n", "x 7"}, {"no end %d", "no end 7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        test::LogCapture log;
        NetworkLogPrintf(c.format, 7);
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines[0];
        // An empty third field, "INFO" in the fourth, the text, the log's line end.
        const std::string tail = std::string(") :  : INFO : ") + c.logged + "\r\n";
        ASSERT_GE(line.size(), tail.size()) << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        EXPECT_EQ(line.rfind("net_transport.cpp(", 0), 0u) << line;
    }
}

struct Connected : ::testing::Test {
    test::YojimboNet net;
    NetConfig config = LoopbackConfig();
    Owned serverScope, clientScope;
    NetServer* server = nullptr;
    NetClient* client = nullptr;

    void Make(const NetConfig& clientConfig, u16 port = 0) {
        server = NetServer::New(*serverScope.scope, config, port, net.time);
        client = NetClient::New(*clientScope.scope, clientConfig, net.time);
        net.servers.push_back(&server->Kit());
        net.clients.push_back(&client->Kit());
    }
    bool Joined() { return client->Kit().IsConnected() && server->Kit().IsClientConnected(0); }
};

TEST_F(Connected, NoConnectionBeforeStart) {
    const u16 port = test::FreeLoopbackPort();
    Make(config, port);
    EXPECT_FALSE(server->Kit().IsRunning());
    client->Connect(test::Loopback(port));
    net.Run(1.0);
    EXPECT_FALSE(client->Kit().IsConnected());
    EXPECT_EQ(server->Kit().GetNumConnectedClients(), 0);

    server->Start();
    ASSERT_TRUE(server->Kit().IsRunning());
    EXPECT_EQ(server->Kit().GetMaxClients(), NetServer::kMaxClients);
    client->Kit().Disconnect();
    client->Connect(server->Kit().GetAddress());
    EXPECT_TRUE(net.RunUntil(2.0, [&] { return Joined(); }));
    EXPECT_EQ(server->Kit().GetClientId(0), client->GetClientId());
}

TEST_F(Connected, AnotherKeyIsRefused) {
    NetConfig other = config;
    other.privateKey[0] ^= 0xFF;
    Make(other);
    server->Start();
    client->Connect(server->Kit().GetAddress());
    net.Run(2.0);
    EXPECT_FALSE(client->Kit().IsConnected());
    EXPECT_EQ(server->Kit().GetNumConnectedClients(), 0);
}

TEST_F(Connected, AllocationWithinTheBudget) {
    NetConfig small = config;
    small.clientMemory = 2 << 20;
    config.serverPerClientMemory = 2 << 20;
    Make(small);
    server->Start();
    client->Connect(server->Kit().GetAddress());
    ASSERT_TRUE(net.RunUntil(2.0, [&] { return Joined(); }));

    NetMessageHandle out;
    // A block past the budget: the message goes back, nothing is held.
    EXPECT_FALSE(client->AllocateMessage(out, NetMessage::UserInput, 4u << 20));
    EXPECT_FALSE(out);
    EXPECT_FALSE(server->AllocateMessage(0, out, NetMessage::SceneConfig, 4u << 20));
    EXPECT_FALSE(out);
    EXPECT_FALSE(client->AllocateMessage(out, NetMessage::COUNT, 0));

    ASSERT_TRUE(client->AllocateMessage(out, NetMessage::UserInput, 64));
    ASSERT_TRUE(out);
    EXPECT_EQ(GetMessageBlock<ImplUserInputMessage>(out.Get()).size, 64u);
    {
        // A held handle takes nothing more; the new message goes back.
        test::ExpectAssertions expect;
        EXPECT_FALSE(client->AllocateMessage(out, NetMessage::LoadingProgress, 0));
        EXPECT_TRUE(expect.Saw("p == 0"));
    }
    client->Kit().SendMessage(NetConfig::kUnreliableChannel, out.Get());
    out = nullptr;

    // A block on a message without one is refused and released.
    {
        test::ExpectAssertions expect;
        EXPECT_FALSE(server->AllocateMessage(0, out, NetMessage::LoadingProgress, 16));
        EXPECT_TRUE(expect.Saw("message->IsBlockMessage()"));
        EXPECT_FALSE(out);
    }
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

TEST(NetTransport, TheConfigurationsScopeEntryWantsAnObject) {
    NetConfig config;
    test::ExpectAssertions expect;
    NetConfig::Instance_Destruct(&config);
    EXPECT_EQ(expect.Count(), 0);
    NetConfig::Instance_Destruct(nullptr);
    EXPECT_TRUE(expect.Saw("p"));
    // Both ends hold the same built-in key unless a setting changes it; the
    // server listens on every interface.
    EXPECT_EQ(std::memcmp(config.privateKey, NetConfig::kDefaultPrivateKey, yojimbo::KeyBytes), 0);
    EXPECT_STREQ(config.bindAddress, "0.0.0.0");
}

}  // namespace
}  // namespace tavik
