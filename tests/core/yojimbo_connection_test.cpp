// Connections of the yojimbo stand-in: the handshake and client states,
// slots, refused tokens, tampered and replayed packets, time-outs and
// disconnects, all over real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/os/os_socket.h"
#include "yojimbo/netcode.h"
#include "yojimbo_net_fixture.h"

namespace tavik {
namespace {

using test::Loopback;

// Part of what client and server must agree on: a client whose value is one higher is refused
// further down.
constexpr u64 kProtocolId = 0x1122334455667788ull;

// Members are destroyed in reverse order, so relays, clients and the server go before the net,
// adapter and config declared above them. The net holds plain pointers to objects owned here, so
// its lists must be cleared before an object they name is replaced and the net is stepped again.
struct ConnectionTest : ::testing::Test {
    test::YojimboKit kit;
    yojimbo::ClientServerConfig config;
    test::CountingAdapter adapter;
    u8 key[yojimbo::KeyBytes];
    test::YojimboNet net;
    std::unique_ptr<yojimbo::Server> server;
    std::vector<std::unique_ptr<yojimbo::Client>> clients;
    std::vector<std::unique_ptr<test::YojimboRelay>> relays;

    ConnectionTest() {
        config.protocolId = kProtocolId;
        // In seconds. Waits below are written relative to it, such as 0.1 s short of it to find a
        // connection still alive.
        config.timeout = 2;
        for (int i = 0; i < yojimbo::KeyBytes; ++i) key[i] = u8(i * 7 + 1);
    }
    void StartServer(int maxClients, const yojimbo::Address& bind = Loopback()) {
        // Assigning destroys a server from an earlier call. The default address has port 0, so the
        // system picks a port and callers must ask GetAddress for the real one.
        server = std::make_unique<yojimbo::Server>(yojimbo::GetDefaultAllocator(), key, bind, config, adapter,
                                                   net.time);
        server->Start(maxClients);
        // A fatal assertion leaves just this helper, not the calling test; a server that failed to
        // start is then not added to the net.
        ASSERT_TRUE(server->IsRunning());
        net.servers.push_back(server.get());
    }
    yojimbo::Client& AddClient(const yojimbo::ClientServerConfig& c) {
        // Clients are held by pointer, so the reference returned here stays valid when later calls
        // make the vector grow.
        clients.push_back(
            std::make_unique<yojimbo::Client>(yojimbo::GetDefaultAllocator(), Loopback(), c, adapter, net.time));
        net.clients.push_back(clients.back().get());
        return *clients.back();
    }
    yojimbo::Client& AddClient() { return AddClient(config); }
    // A server for 4 and one client connected to it through a relay.
    yojimbo::Client& ConnectThroughRelay() {
        StartServer(4);
        relays.push_back(std::make_unique<test::YojimboRelay>(server->GetAddress()));
        net.relays.push_back(relays.back().get());
        yojimbo::Client& client = AddClient();
        u8 token[yojimbo::ConnectTokenBytes];
        // The client is told to send to the relay's front, while the address sealed for the
        // server's own check remains the server's. That lets a relay sit in between without the
        // token being refused.
        MakeToken(3, relays.back()->Front(), token);
        client.Connect(3, token);
        // The result is not passed on: the client is returned even when the second runs out, so
        // callers assert the connection themselves.
        net.RunUntil(1.0, [&] { return client.IsConnected() && server->GetNumConnectedClients() == 1; });
        return client;
    }
    // Waits for the end of the connecting state, which a refusal reaches too, and then tells the
    // two outcomes apart. A denied client therefore gives false early instead of using up the
    // whole second.
    bool Connect(yojimbo::Client& client, u64 clientId) {
        client.InsecureConnect(key, clientId, server->GetAddress());
        return net.RunUntil(1.0, [&] { return !client.IsConnecting(); }) && client.IsConnected();
    }
    // A token whose client sends to where (the server or a relay).
    void MakeToken(u64 clientId, const yojimbo::Address& where, u8 (&token)[yojimbo::ConnectTokenBytes],
                   u64 created = 0) {
        // A created of 0 stands for the present time; another value is taken as the creation time
        // in Unix seconds. The token lives 30 s from then, so one created 100 s ago ran out 70 s
        // ago.
        ASSERT_TRUE(yojimbo::GenerateConnectToken(key, kProtocolId, clientId, where, server->GetAddress(),
                                                  config.timeout, 30,
                                                  created ? created : yojimbo::netcode::UnixSeconds(), token));
    }
};

TEST_F(ConnectionTest, HandshakeConnectsAndDisconnectEndsBothSides) {
    StartServer(4);
    yojimbo::Client& client = AddClient();
    EXPECT_EQ(client.GetClientIndex(), -1);
    client.InsecureConnect(key, 77, server->GetAddress());
    // The state changes inside InsecureConnect, before the net has moved a packet.
    EXPECT_EQ(client.GetClientState(), yojimbo::CLIENT_STATE_CONNECTING);
    ASSERT_TRUE(net.RunUntil(1.0, [&] { return client.IsConnected(); }));
    EXPECT_EQ(client.GetClientState(), yojimbo::CLIENT_STATE_CONNECTED);
    EXPECT_EQ(client.GetClientIndex(), 0);
    EXPECT_EQ(client.GetMaxClients(), 4);
    EXPECT_EQ(client.GetClientId(), 77u);
    EXPECT_EQ(server->GetNumConnectedClients(), 1);
    EXPECT_TRUE(server->IsClientConnected(0));
    EXPECT_FALSE(server->IsClientConnected(1));
    // An index out of range has to give a plain false.
    EXPECT_FALSE(server->IsClientConnected(-1));
    EXPECT_EQ(server->GetClientId(0), 77u);
    EXPECT_EQ(server->GetClientAddress(0), client.GetAddress());
    EXPECT_EQ(adapter.connected, 1);

    // Keep-alives hold the connection well past the time-out.
    net.Run(3 * config.timeout);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(server->GetNumConnectedClients(), 1);
    // Keep-alives must not be mistaken for replays or bad packets, so both counters are still zero
    // after 6 s of them.
    EXPECT_EQ(server->GetNumDroppedPackets(), 0u);
    EXPECT_EQ(client.GetNumDroppedPackets(), 0u);

    client.Disconnect();
    EXPECT_EQ(client.GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
    // The client's side ends at once, but the server learns of it from a packet, which needs a
    // step to arrive.
    net.Step();
    EXPECT_EQ(server->GetNumConnectedClients(), 0);
    EXPECT_EQ(adapter.disconnected, 1);
}

TEST_F(ConnectionTest, PacketsBothWaysAreAckedAndMeasured) {
    StartServer(2);
    yojimbo::Client& client = AddClient();
    ASSERT_TRUE(Connect(client, 4));
    // Both ends send before the clock moves and read after it, so packet n of one side can be
    // acknowledged at the earliest by packet n + 1 of the other.
    for (int i = 0; i < 100; ++i) {
        client.SendPackets();
        server->SendPackets();
        net.Step();
        client.ReceivePackets();
        server->ReceivePackets();
    }
    yojimbo::NetworkInfo fromClient, fromServer, none;
    client.GetNetworkInfo(fromClient);
    server->GetNetworkInfo(0, fromServer);
    // The server has two slots and one client, so index 1 is an empty slot and has to report
    // nothing sent.
    server->GetNetworkInfo(1, none);
    for (const yojimbo::NetworkInfo* info : {&fromClient, &fromServer}) {
        EXPECT_EQ(info->numPacketsSent, 100u);
        EXPECT_EQ(info->numPacketsReceived, 100u);
        // The hundredth packets cross each other, and no later packet comes back to acknowledge
        // them, which leaves 99.
        EXPECT_GE(info->numPacketsAcked, 99u);
        // One 10 ms step each way at most.
        EXPECT_GT(info->RTT, 0.0f);
        // A step out and a step back make 20 ms; the extra millisecond leaves room for rounding.
        EXPECT_LE(info->RTT, 21.0f);
        EXPECT_LT(info->packetLoss, 1.0f);
        EXPECT_GT(info->sentBandwidth, 0.0f);
    }
    EXPECT_EQ(none.numPacketsSent, 0u);
}

TEST_F(ConnectionTest, AServerNotStartedIgnoresRequestsUntilTheClientTimesOut) {
    StartServer(4);
    // Taken while the server runs, so the client dials the port it really had.
    const yojimbo::Address address = server->GetAddress();
    server->Stop();
    yojimbo::Client& client = AddClient();
    client.InsecureConnect(key, 1, address);
    // Brackets the 2 s time-out: still connecting at 1.9 s, failed at 2.1 s.
    net.Run(config.timeout - 0.1);
    EXPECT_TRUE(client.IsConnecting());
    net.Run(0.2);
    EXPECT_TRUE(client.ConnectionFailed());
    EXPECT_EQ(client.GetClientState(), yojimbo::CLIENT_STATE_ERROR);
}

TEST_F(ConnectionTest, SixtyFourClientsConnectAndTheNextIsDenied) {
    StartServer(yojimbo::MaxClients);
    // The ids run up from 1000 without repeats, because one id can hold just one slot. The net is
    // not stepped in between, so the handshakes run side by side.
    for (int i = 0; i < yojimbo::MaxClients; ++i) AddClient().InsecureConnect(key, 1000 + u64(i), server->GetAddress());
    const auto allConnected = [&] {
        for (auto& c : clients)
            if (!c->IsConnected()) return false;
        return true;
    };
    ASSERT_TRUE(net.RunUntil(2.0, allConnected));
    EXPECT_EQ(server->GetNumConnectedClients(), yojimbo::MaxClients);
    // Marks slots as they are seen; a slot given to two clients would be found already taken.
    // Looking the id up by the client's index also shows that both ends agree on who sits where.
    std::vector<bool> taken(yojimbo::MaxClients);
    for (auto& c : clients) {
        ASSERT_TRUE(c->IsConnected());
        ASSERT_GE(c->GetClientIndex(), 0);
        EXPECT_FALSE(taken[size_t(c->GetClientIndex())]);
        taken[size_t(c->GetClientIndex())] = true;
        EXPECT_EQ(server->GetClientId(c->GetClientIndex()), c->GetClientId());
    }
    yojimbo::Client& late = AddClient();
    late.InsecureConnect(key, 5000, server->GetAddress());
    // Denied at once, not after a time-out.
    EXPECT_TRUE(net.RunUntil(0.5, [&] { return late.ConnectionFailed(); }));
    EXPECT_EQ(server->GetNumConnectedClients(), yojimbo::MaxClients);
}

TEST_F(ConnectionTest, OneClientIdHoldsOneSlot) {
    StartServer(4);
    ASSERT_TRUE(Connect(AddClient(), 9));
    yojimbo::Client& twin = AddClient();
    twin.InsecureConnect(key, 9, server->GetAddress());
    // Runs half a second past the time-out, so the twin has failed by then whether it was refused
    // or merely ignored.
    net.Run(config.timeout + 0.5);
    EXPECT_TRUE(twin.ConnectionFailed());
    EXPECT_EQ(server->GetNumConnectedClients(), 1);
}

TEST_F(ConnectionTest, RefusedTokensNeverConnect) {
    // A case just starts a connection; the loop below supplies a fresh server and client and makes
    // the same checks for each. The lambdas capture nothing, so the fixture is passed in for its
    // key and server.
    struct Case {
        const char* name;
        std::function<void(ConnectionTest&, yojimbo::Client&)> connect;
    };
    const Case cases[] = {
        {"a wrong private key",
         [](ConnectionTest& t, yojimbo::Client& c) {
             u8 wrong[yojimbo::KeyBytes];
             std::memcpy(wrong, t.key, sizeof wrong);
             // A single flipped bit is enough: the server cannot open a token sealed under a
             // different key.
             wrong[5] ^= 1;
             c.InsecureConnect(wrong, 1, t.server->GetAddress());
         }},
        {"an expired token",
         [](ConnectionTest& t, yojimbo::Client& c) {
             u8 token[yojimbo::ConnectTokenBytes];
             t.MakeToken(1, t.server->GetAddress(), token, yojimbo::netcode::UnixSeconds() - 100);
             c.Connect(1, token);
         }},
        {"a token for another server",
         [](ConnectionTest& t, yojimbo::Client& c) {
             u8 token[yojimbo::ConnectTokenBytes];
             // The client is sent to the real server, so its requests do arrive; the sealed
             // address names port 9, and the server has to refuse it for that.
             ASSERT_TRUE(yojimbo::GenerateConnectToken(t.key, kProtocolId, 1, t.server->GetAddress(), Loopback(9), 2,
                                                       30, yojimbo::netcode::UnixSeconds(), token));
             c.Connect(1, token);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(4);
        yojimbo::Client& client = AddClient();
        c.connect(*this, client);
        // The client sees nothing wrong with these tokens. The refusal is the server's, which the
        // dropped-packet count confirms, since it shows that requests came in.
        ASSERT_TRUE(client.IsConnecting());
        net.Run(config.timeout + 0.5);
        EXPECT_TRUE(client.ConnectionFailed());
        EXPECT_EQ(server->GetNumConnectedClients(), 0);
        EXPECT_GT(server->GetNumDroppedPackets(), 0u);
        // The next round replaces the server, so the net must let go of its pointer first. The old
        // client stays alive in clients but is no longer stepped.
        net.servers.clear();
        net.clients.clear();
    }

    // Another protocol's client: its requests are dropped as well.
    StartServer(4);
    yojimbo::ClientServerConfig other = config;
    other.protocolId = kProtocolId + 1;
    yojimbo::Client& stranger = AddClient(other);
    stranger.InsecureConnect(key, 1, server->GetAddress());
    net.Run(config.timeout + 0.5);
    EXPECT_TRUE(stranger.ConnectionFailed());
    EXPECT_GT(server->GetNumDroppedPackets(), 0u);

    // A malformed token fails at once.
    u8 junk[yojimbo::ConnectTokenBytes] = {};
    // The failure is visible without a step of the net, so it comes from Connect itself and not
    // from the server or a time-out.
    AddClient().Connect(1, junk);
    EXPECT_TRUE(clients.back()->ConnectionFailed());
}

// Bound to any address, the server takes a token for one of this
// machine's addresses with its port, and no other.
TEST_F(ConnectionTest, AServerOnEveryInterfaceTakesTokensForThisMachinesAddresses) {
    struct Case {
        const char* name;
        yojimbo::Address sealed;  // port 0: the server's
        bool connects;
    };
    // The last address comes from a range reserved for documentation, so no interface of the
    // machine is expected to have it.
    const Case cases[] = {
        {"the loopback address the client dials", Loopback(), true},
        {"this machine's address with another port", Loopback(9), false},
        {"an address of no interface here", yojimbo::Address(192, 0, 2, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartServer(4, yojimbo::Address(0, 0, 0, 0));
        const yojimbo::Address dialled = Loopback(server->GetAddress().GetPort());
        yojimbo::Address sealed = c.sealed;
        // The port is known just after the server has started, so the table leaves 0 and it is
        // filled in here. The case with port 9 keeps its mismatch.
        if (sealed.GetPort() == 0) sealed.SetPort(server->GetAddress().GetPort());
        u8 token[yojimbo::ConnectTokenBytes];
        ASSERT_TRUE(yojimbo::GenerateConnectToken(key, kProtocolId, 1, dialled, sealed, config.timeout, 30,
                                                  yojimbo::netcode::UnixSeconds(), token));
        yojimbo::Client& client = AddClient();
        client.Connect(1, token);
        // Ends as soon as the outcome is known: the accepted case does not sit out the time-out,
        // and a refused one has 2.5 s to fail.
        net.RunUntil(config.timeout + 0.5, [&] { return !client.IsConnecting(); });
        EXPECT_EQ(client.IsConnected(), c.connects);
        EXPECT_EQ(server->GetNumConnectedClients(), c.connects ? 1 : 0);
        net.servers.clear();
        net.clients.clear();
    }
}

TEST_F(ConnectionTest, ATokenCountsForOneClientOnly) {
    StartServer(4);
    u8 token[yojimbo::ConnectTokenBytes];
    MakeToken(5, server->GetAddress(), token);
    yojimbo::Client& first = AddClient();
    first.Connect(5, token);
    ASSERT_TRUE(net.RunUntil(1.0, [&] { return first.IsConnected(); }));
    // Frees the slot and the client id first. Otherwise the second attempt could be refused
    // because id 5 is still connected, and the test would say nothing about the token.
    first.Disconnect();
    net.Step();
    // Read after the step that handles the disconnect, so what is added later belongs to the
    // second client.
    const u64 dropped = server->GetNumDroppedPackets();
    // The same token from another address is a replay.
    yojimbo::Client& thief = AddClient();
    thief.Connect(5, token);
    net.Run(config.timeout + 0.5);
    EXPECT_TRUE(thief.ConnectionFailed());
    EXPECT_GT(server->GetNumDroppedPackets(), dropped);
}

TEST_F(ConnectionTest, TamperedAndReplayedPacketsAreDroppedAndCounted) {
    yojimbo::Client& client = ConnectThroughRelay();
    ASSERT_TRUE(client.IsConnected() && server->GetNumConnectedClients() == 1);
    test::YojimboRelay& relay = *relays.back();

    struct Case {
        const char* name;
        bool toServer;
        std::function<void(std::vector<u8>&)> change;  // of a copy sent after the real packet
    };
    // The prefix case keeps the upper four bits and replaces the lower four, which hold the packet
    // type. The two replay cases change nothing: their copy is well formed and has to be refused
    // for having been seen before.
    const Case cases[] = {
        {"a byte of the sealed body flipped", true, [](auto& p) { p[p.size() / 2] ^= 0x20; }},
        {"a byte of the tag flipped", false, [](auto& p) { p.back() ^= 1; }},
        {"the prefix byte changed", true, [](auto& p) { p[0] = u8((p[0] & 0xF0) | yojimbo::netcode::PACKET_PAYLOAD); }},
        {"an unknown prefix", false, [](auto& p) { p[0] = 0x0F; }},
        {"truncated", true, [](auto& p) { p.resize(5); }},
        {"replayed as it was", true, [](auto&) {}},
        {"replayed to the client", false, [](auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> copy;
        // Lets the traffic through and keeps the first packet going the wanted way. The real one
        // still reaches its receiver, so the copy is a repeat by the time it is sent.
        relay.filter = [&](u8* data, int& bytes, bool toServer) {
            if (toServer == c.toServer && copy.empty()) copy.assign(data, data + bytes);
            return true;
        };
        net.RunUntil(1.0, [&] { return !copy.empty(); });
        ASSERT_FALSE(copy.empty());
        relay.filter = nullptr;
        c.change(copy);
        const u64 before = c.toServer ? server->GetNumDroppedPackets() : client.GetNumDroppedPackets();
        // Sent again by hand, through the relay's sockets via a filter that injects it once.
        bool injected = false;
        relay.filter = [&](u8* data, int& bytes, bool toServer) {
            if (!injected && toServer == c.toServer) {
                // Overwrites a later packet in passing instead of adding one, so the relay's
                // buffer needs room for the whole copy, and bytes has to follow its size. The
                // packet replaced is lost, which the connection must survive.
                std::memcpy(data, copy.data(), copy.size());
                bytes = int(copy.size());
                injected = true;
            }
            return true;
        };
        net.RunUntil(1.0, [&] { return injected; });
        // The filter refers to locals of this round, so the relay must not keep it once they are
        // gone.
        relay.filter = nullptr;
        // Gives the receiver time to read the injected packet before the counter is compared.
        net.Step();
        const u64 after = c.toServer ? server->GetNumDroppedPackets() : client.GetNumDroppedPackets();
        // Exactly one more: the bad packet is counted once, and the ordinary packets around it are
        // not.
        EXPECT_EQ(after, before + 1);
        EXPECT_TRUE(client.IsConnected());
        EXPECT_EQ(server->GetNumConnectedClients(), 1);
    }
}

TEST_F(ConnectionTest, SilenceTimesOutBothSides) {
    yojimbo::Client& client = ConnectThroughRelay();
    ASSERT_TRUE(client.IsConnected() && server->GetNumConnectedClients() == 1);
    test::YojimboRelay& relay = *relays.back();
    // Returning false drops the packet, here in both directions, so neither end hears a disconnect
    // and each has to notice the silence by itself.
    relay.filter = [](u8*, int&, bool) { return false; };
    net.Run(config.timeout - 0.1);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(server->GetNumConnectedClients(), 1);
    // Brings the silence to 2.2 s, past the time-out of 2 s.
    net.Run(0.3);
    EXPECT_TRUE(client.ConnectionFailed());
    EXPECT_EQ(server->GetNumConnectedClients(), 0);
    EXPECT_EQ(adapter.disconnected, 1);
}

TEST_F(ConnectionTest, DisconnectClientFreesTheSlotForANewClient) {
    StartServer(1);
    yojimbo::Client& first = AddClient();
    ASSERT_TRUE(Connect(first, 1));
    yojimbo::Client& second = AddClient();
    second.InsecureConnect(key, 2, server->GetAddress());
    // The single slot is taken, so the second client is turned away well before the 2 s time-out
    // could end it.
    EXPECT_TRUE(net.RunUntil(0.5, [&] { return second.ConnectionFailed(); }));

    // The slot is free on return, while the client concerned learns of it with the next step.
    server->DisconnectClient(0);
    EXPECT_EQ(server->GetNumConnectedClients(), 0);
    net.Step();
    EXPECT_EQ(first.GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
    // The client object that was denied above is used again: a failed attempt does not prevent a
    // new one.
    EXPECT_TRUE(Connect(second, 2));
    EXPECT_EQ(second.GetClientIndex(), 0);

    // Stop sends every client its disconnect.
    server->Stop();
    net.Step();
    EXPECT_EQ(second.GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
}

// The server runs in a child process on its own clock; two clients connect
// from this one.
TEST_F(ConnectionTest, ClientsReachAServerInAnotherProcess) {
    // One pipe brings the child's port to the parent. No data goes through the other: closing its
    // write end is the signal to stop.
    int portPipe[2], stopPipe[2];
    ASSERT_EQ(pipe(portPipe), 0);
    ASSERT_EQ(pipe(stopPipe), 0);
    // The child gets copies of key and config, so both sides agree on them without sending them
    // over. This comes before the test creates a server or client, so no such socket is shared.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const auto seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    if (child == 0) {
        close(portPipe[0]);
        // The child must drop its own copy of the write end; while it were open, the parent's
        // close would not show up as a hang-up.
        close(stopPipe[1]);
        yojimbo::Adapter plain;
        yojimbo::Server remote(yojimbo::GetDefaultAllocator(), key, Loopback(), config, plain, seconds());
        remote.Start(4);
        // Port 0 tells the parent that the server did not start.
        const u16 port = remote.IsRunning() ? remote.GetAddress().GetPort() : 0;
        // Leaving through _exit keeps the child from running the test program's exit handlers or
        // flushing output buffers copied from the parent.
        if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(2);
        // Runs until the test closes its end, at most 20 s.
        const double end = seconds() + 20;
        // A hang-up is reported even though just POLLIN is asked for. In the loop condition, a
        // poll result of 0 means 5 ms passed without one, so the server is advanced about every 5
        // ms.
        pollfd stop = {stopPipe[0], POLLIN, 0};
        while (seconds() < end && poll(&stop, 1, 5) == 0) remote.AdvanceTime(seconds());
        // Needed here because _exit skips the server's destructor, and the disconnects must go out
        // before the process ends.
        remote.Stop();
        _exit(0);
    }
    // With the parent's copy closed, a child that dies early makes the read below return 0 instead
    // of blocking it for good.
    close(portPipe[1]);
    close(stopPipe[0]);
    u16 port = 0;
    ASSERT_EQ(read(portPipe[0], &port, sizeof port), ssize_t(sizeof port));
    close(portPipe[0]);
    ASSERT_NE(port, 0);
    yojimbo::Client& a = AddClient();
    yojimbo::Client& b = AddClient();
    // The clients were created on the net's clock. Moving them to the steady clock before
    // connecting makes the time-out count from the present.
    a.AdvanceTime(seconds());
    b.AdvanceTime(seconds());
    a.InsecureConnect(key, 1, Loopback(port));
    b.InsecureConnect(key, 2, Loopback(port));
    const double end = seconds() + 5;
    while (seconds() < end && !(a.IsConnected() && b.IsConnected())) {
        a.AdvanceTime(seconds());
        b.AdvanceTime(seconds());
        // With no descriptors this is a 2 ms pause between rounds.
        poll(nullptr, 0, 2);
    }
    EXPECT_TRUE(a.IsConnected());
    EXPECT_TRUE(b.IsConnected());
    EXPECT_NE(a.GetClientIndex(), b.GetClientIndex());
    close(stopPipe[1]);
    int status = 0;
    // Waiting for the child's exit means its disconnects have been sent before the clients look
    // for them.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The stopped server's disconnects reach both clients.
    a.AdvanceTime(seconds());
    b.AdvanceTime(seconds());
    EXPECT_EQ(a.GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
    EXPECT_EQ(b.GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
}

// 100,000 datagrams a second at the server's port, in real time: a sender
// thread floods, the server's loop keeps its 20 ms packet pace, and its
// client stays connected.
TEST_F(ConnectionTest, AFloodLeavesTheServersSendsOnPace) {
    using Clock = std::chrono::steady_clock;
    StartServer(2);
    yojimbo::Client& client = AddClient();
    ASSERT_TRUE(Connect(client, 5));
    os::Socket flooder;
    ASSERT_EQ(os::BindUdp({127, 0, 0, 1}, 0, &flooder), 0);
    // Read before the thread starts, so the flooder does not touch the server object, which the
    // main thread keeps using.
    const u16 port = server->GetAddress().GetPort();
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        u8 junk[200];
        for (int i = 0; i < int(sizeof junk); ++i) junk[i] = u8(i * 37 + 11);
        const Clock::time_point start = Clock::now();
        // 100 datagrams each millisecond, caught up after a late wake.
        for (long due = 0; !stop.load();) {
            const long now = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            // due is the running total. At millisecond 0 it goes up to 100; a thread that wakes at
            // millisecond 7 with 300 sent goes on to 800, which restores the average rate.
            for (; due < 100 * (now + 1); ++due) {
                // The first byte cycles through all 256 values, so the server meets junk under
                // every possible prefix.
                junk[0] = u8(due);
                os::SendDatagram(flooder, {127, 0, 0, 1}, port, junk, sizeof junk);
            }
            sent = due;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const Clock::time_point start = Clock::now();
    // Real time is added to where the net's clock stood after connecting, so neither end sees time
    // jump or run backwards.
    const double base = net.time;
    double worst = 0.0, previous = -1.0;
    // At least 1.5 s, and on a loaded machine, whose flooder falls behind its
    // pace, until the flood has reached its size (6 s at the most).
    for (int frame = 0; frame < 150 || (sent.load() <= 100000 && frame < 600); ++frame) {
        // Measured from the fixed start, so a late frame does not push back those after it.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * frame));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        net.time = base + now;
        client.AdvanceTime(net.time);
        client.ReceivePackets();
        server->AdvanceTime(net.time);
        server->ReceivePackets();
        if (frame % 2 != 0) continue;
        // Taken after both ends have received, so time spent on the flood widens the measured gap.
        // Sending on even frames gives the 20 ms pace.
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        server->SendPackets();
        client.SendPackets();
        if (previous >= 0.0) worst = std::max(worst, at - previous);
        previous = at;
    }
    stop = true;
    // The thread must have ended before its socket is closed.
    flood.join();
    os::CloseSocket(&flooder);
    EXPECT_GT(sent.load(), 100000);
    // Far below the number sent, since the system may discard UDP datagrams when a socket's buffer
    // is full.
    EXPECT_GT(server->GetNumDroppedPackets(), 1000u);
    // Twice the 20 ms pace, which leaves room for an uneven scheduler.
    EXPECT_LT(worst, 0.040) << "the longest time between two of the server's sends";
    EXPECT_TRUE(client.IsConnected());
}

TEST(YojimboReplay, DropsRepeatsAndSequencesOlderThanItsWindow) {
    yojimbo::netcode::ReplayProtection replay;
    // Asking does not record anything; Advance does. A fresh object must not take sequence 0 for
    // one it has seen.
    EXPECT_FALSE(replay.AlreadyReceived(0));
    replay.Advance(0);
    EXPECT_TRUE(replay.AlreadyReceived(0));
    replay.Advance(1000);
    EXPECT_FALSE(replay.AlreadyReceived(999));
    // With a window of W, the oldest sequence still judged on its own record is 1000 - W + 1. The
    // one before it counts as received although it never came, because nothing is remembered that
    // far back.
    EXPECT_FALSE(replay.AlreadyReceived(1000 - yojimbo::netcode::kReplayWindow + 1));
    EXPECT_TRUE(replay.AlreadyReceived(1000 - yojimbo::netcode::kReplayWindow));
    EXPECT_TRUE(replay.AlreadyReceived(1000));
    // Recording an older sequence marks it without moving the newest one back, so 1000 stays the
    // upper end and 1001 is still new.
    replay.Advance(999);
    EXPECT_TRUE(replay.AlreadyReceived(999));
    EXPECT_FALSE(replay.AlreadyReceived(1001));
}

}  // namespace
}  // namespace tavik
