// 1 KiB reliable-ordered messages per second through the network kit's
// stand-in on loopback, beside raw 1 KiB datagrams through the same OS-layer
// socket (the limit): sealing, acks, channels and the message factory are
// what the first pays above the second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/os/os_socket.h"
#include "yojimbo/yojimbo.h"

namespace tavik {
namespace {

constexpr int kMessageBytes = 1024;
constexpr u8 kLoopback[4] = {127, 0, 0, 1};

struct KibMessage : yojimbo::Message {
    uint8_t data[kMessageBytes] = {};
    // One template serves writing, reading and measuring: the macro below makes the virtual
    // functions that call it, so both ends share one layout.
    template <typename Stream>
    bool Serialize(Stream& stream) {
        serialize_bytes(stream, data, kMessageBytes);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
};

YOJIMBO_MESSAGE_FACTORY_START(KibFactory, 1);
// Type 0 is the id that CreateMessage(0) asks for; the 1 above is the number of types and must
// grow with each one added.
YOJIMBO_DECLARE_MESSAGE_TYPE(0, KibMessage);
YOJIMBO_MESSAGE_FACTORY_FINISH();

struct KibAdapter : yojimbo::Adapter {
    yojimbo::MessageFactory* CreateMessageFactory(yojimbo::Allocator& allocator) override {
        return YOJIMBO_NEW(allocator, KibFactory, allocator);
    }
};

void YojimboReliableMessages(benchmark::State& state) {
    yojimbo::InitializeYojimbo();
    yojimbo::ClientServerConfig config;
    config.protocolId = 0xBE4C;
    config.networkSimulator = false;
    KibAdapter adapter;
    // Both ends need the same key: with InsecureConnect the client builds its own connect token
    // from it, which the server then has to open.
    const u8 key[yojimbo::KeyBytes] = {3, 1, 4, 1, 5};
    double time = 1.0;
    auto server = std::make_unique<yojimbo::Server>(yojimbo::GetDefaultAllocator(), key, yojimbo::Address(127, 0, 0, 1),
                                                    config, adapter, time);
    // One client slot, so the connected client has index 0 in ReceiveMessage and ReleaseMessage.
    server->Start(1);
    auto client = std::make_unique<yojimbo::Client>(yojimbo::GetDefaultAllocator(), yojimbo::Address(127, 0, 0, 1),
                                                    config, adapter, time);
    client->InsecureConnect(key, 1, server->GetAddress());
    // Time is a variable stepped by hand: 200 steps of 0.01 give the handshake 2 simulated seconds
    // without a sleep.
    for (int i = 0; i < 200 && !client->IsConnected(); ++i) {
        time += 0.01;
        client->AdvanceTime(time);
        server->AdvanceTime(time);
    }
    if (!client->IsConnected()) {
        state.SkipWithError("no loopback connection");
        yojimbo::ShutdownYojimbo();
        return;
    }
    int64_t delivered = 0;
    for (auto _ : state) {
        // One frame: fill the send queue, one packet each way, read all.
        while (client->CanSendMessage(0))
            if (yojimbo::Message* m = client->CreateMessage(0)) {
                client->SendMessage(0, m);
            } else {
                // A failed creation queues nothing, so CanSendMessage would stay true and the loop
                // would spin without this exit.
                break;
            }
        client->SendPackets();
        // Carries the acks for what the server received in earlier iterations; they free places in
        // the client's send queue for the next fill.
        server->SendPackets();
        time += 0.001;
        server->AdvanceTime(time);
        client->AdvanceTime(time);
        server->ReceivePackets();
        client->ReceivePackets();
        while (yojimbo::Message* m = server->ReceiveMessage(0, 0)) {
            benchmark::DoNotOptimize(m);
            server->ReleaseMessage(0, m);
            // Counted on arrival, so messages still queued or in flight when the run ends add
            // nothing to the rate.
            ++delivered;
        }
    }
    state.SetItemsProcessed(delivered);
    state.SetBytesProcessed(delivered * kMessageBytes);
    // Both ends go before the library shuts down, since they were built on its default allocator.
    client.reset();
    server.reset();
    yojimbo::ShutdownYojimbo();
}
BENCHMARK(YojimboReliableMessages)->Unit(benchmark::kMicrosecond);

void RawDatagrams(benchmark::State& state) {
    os::Socket a, b;
    // Port 0 lets the system pick a free port, which is why b's port is read back below.
    if (os::BindUdp(kLoopback, 0, &a) != 0 || os::BindUdp(kLoopback, 0, &b) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const u16 port = os::SocketPort(b);
    u8 out[kMessageBytes] = {}, in[2048];
    u8 from[4];
    u16 fromPort = 0;
    int64_t delivered = 0;
    for (auto _ : state) {
        os::SendDatagram(a, kLoopback, port, out, sizeof out);
        // The comparison adds 1 for a full 1024-byte datagram and 0 for a failed or shorter
        // receive. Only one datagram is under way at a time, where the benchmark above sends a
        // filled queue.
        delivered += os::ReceiveDatagram(b, in, sizeof in, from, &fromPort) == kMessageBytes;
    }
    state.SetItemsProcessed(delivered);
    state.SetBytesProcessed(delivered * kMessageBytes);
    os::CloseSocket(&a);
    os::CloseSocket(&b);
}
BENCHMARK(RawDatagrams);

}  // namespace
}  // namespace tavik
