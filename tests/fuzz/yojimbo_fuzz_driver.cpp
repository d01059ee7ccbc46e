#include "fuzz/yojimbo_fuzz_driver.h"

#include <cstring>
#include <memory>

#include "core/os/os_socket.h"
#include "yojimbo/netcode.h"
#include "yojimbo/reliable.h"
#include "yojimbo/yojimbo.h"
#include "yojimbo/yojimbo_connection.h"

namespace tavik::fuzz {

namespace {

enum FuzzMessageType { FUZZ_MESSAGE, FUZZ_BLOCK_MESSAGE, NUM_FUZZ_MESSAGE_TYPES };

struct FuzzMessage : yojimbo::Message {
    int32_t number = 0;
    bool flag = false;
    int bytes = 0;
    uint8_t data[64] = {};
    template <typename Stream>
    bool Serialize(Stream& stream) {
        serialize_int(stream, number, -1000, 1000);
        serialize_bool(stream, flag);
        serialize_int(stream, bytes, 0, 64);
        serialize_bytes(stream, data, bytes);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
};

struct FuzzBlockMessage : yojimbo::BlockMessage {
    uint16_t tag = 0;
    template <typename Stream>
    bool Serialize(Stream& stream) {
        serialize_uint16(stream, tag);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
};

YOJIMBO_MESSAGE_FACTORY_START(FuzzMessageFactory, NUM_FUZZ_MESSAGE_TYPES);
YOJIMBO_DECLARE_MESSAGE_TYPE(FUZZ_MESSAGE, FuzzMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(FUZZ_BLOCK_MESSAGE, FuzzBlockMessage);
YOJIMBO_MESSAGE_FACTORY_FINISH();

struct FuzzAdapter : yojimbo::Adapter {
    yojimbo::MessageFactory* CreateMessageFactory(yojimbo::Allocator& allocator) override {
        return YOJIMBO_NEW(allocator, FuzzMessageFactory, allocator);
    }
};

// Small queues, so an input fills them.
yojimbo::ClientServerConfig FuzzConfig() {
    yojimbo::ClientServerConfig c;
    c.protocolId = 0xF022;
    c.timeout = -1;  // frozen clocks anyway
    c.numChannels = 2;
    for (int i = 0; i < 2; ++i) {
        yojimbo::ChannelConfig& ch = c.channel[i];
        ch.type = i == 0 ? yojimbo::CHANNEL_TYPE_RELIABLE_ORDERED : yojimbo::CHANNEL_TYPE_UNRELIABLE_UNORDERED;
        ch.sentPacketBufferSize = 32;
        ch.messageSendQueueSize = 32;
        ch.messageReceiveQueueSize = 32;
        ch.maxMessagesPerPacket = 8;
        ch.maxBlockSize = 4096;
        ch.blockFragmentSize = 256;
    }
    c.maxPacketSize = 4096;
    c.fragmentPacketsAbove = 512;
    c.packetFragmentSize = 512;
    c.maxPacketFragments = 8;
    c.packetReassemblyBufferSize = 8;
    c.acksBufferSize = 64;
    c.receivedPacketsBufferSize = 64;
    return c;
}

constexpr u8 kLoopback[4] = {127, 0, 0, 1};

// A started server, a client connected to it through a relay socket (so
// datagrams can reach the client from its server's address) and a stranger.
struct Network {
    u8 key[yojimbo::KeyBytes] = {1, 2, 3, 4, 5, 6, 7, 8};
    yojimbo::ClientServerConfig config = FuzzConfig();
    FuzzAdapter adapter;
    std::unique_ptr<yojimbo::Server> server;
    std::unique_ptr<yojimbo::Client> client;
    os::Socket relay, stranger;
    double time = 10.0;

    Network() {
        yojimbo::InitializeYojimbo();
        yojimbo::yojimbo_log_level(YOJIMBO_LOG_LEVEL_NONE);
        netcode_log_level(NETCODE_LOG_LEVEL_NONE);
        reliable_log_level(RELIABLE_LOG_LEVEL_NONE);
        server = std::make_unique<yojimbo::Server>(yojimbo::GetDefaultAllocator(), key, yojimbo::Address(127, 0, 0, 1),
                                                   config, adapter, time);
        server->Start(4);
        client = std::make_unique<yojimbo::Client>(yojimbo::GetDefaultAllocator(), yojimbo::Address(127, 0, 0, 1),
                                                   config, adapter, time);
        if (os::BindUdp(kLoopback, 0, &relay) != 0 || os::BindUdp(kLoopback, 0, &stranger) != 0) return;
        u8 token[yojimbo::ConnectTokenBytes];
        if (!yojimbo::GenerateConnectToken(key, config.protocolId, 77,
                                           yojimbo::Address(127, 0, 0, 1, os::SocketPort(relay)), server->GetAddress(),
                                           -1, 3600, yojimbo::netcode::UnixSeconds(), token))
            return;
        client->Connect(77, token);
        for (int i = 0; i < 100 && !client->IsConnected(); ++i) {
            time += 0.01;
            client->AdvanceTime(time);
            Relay();
            server->AdvanceTime(time);
            Relay();
        }
    }
    // Passes datagrams between the client and the server.
    void Relay() {
        u8 data[2048], from[4];
        u16 port = 0;
        for (int n; (n = os::ReceiveDatagram(relay, data, sizeof data, from, &port)) > 0;) {
            const bool fromServer = port == server->GetAddress().GetPort();
            os::SendDatagram(relay, kLoopback,
                             fromServer ? client->GetAddress().GetPort() : server->GetAddress().GetPort(), data,
                             u32(n));
        }
    }
    bool Ready() const { return client->IsConnected() && server->GetNumConnectedClients() == 1; }
};

Network& TheNetwork() {
    static Network network;
    return network;
}

// Calls each(chunk, bytes) for every 2-byte-length-prefixed chunk.
template <class Each>
void ForEachChunk(const u8* data, size_t size, Each&& each) {
    while (size >= 2) {
        size_t n = size_t(data[0] | data[1] << 8);
        data += 2;
        size -= 2;
        if (n > size) n = size;
        each(data, int(n));
        data += n;
        size -= n;
    }
}

bool RunDatagrams(const u8* data, size_t size) {
    Network& net = TheNetwork();
    if (!net.Ready()) return true;  // no loopback here: nothing to test
    int index = 0;
    ForEachChunk(data, size, [&](const u8* chunk, int bytes) {
        if (index++ % 2 == 0)
            os::SendDatagram(net.stranger, kLoopback, net.server->GetAddress().GetPort(), chunk, u32(bytes));
        else
            os::SendDatagram(net.relay, kLoopback, net.client->GetAddress().GetPort(), chunk, u32(bytes));
    });
    net.server->AdvanceTime(net.time);
    net.client->AdvanceTime(net.time);
    // Forged datagrams never end the real connection.
    return net.Ready() && net.server->GetNumConnectedClients() <= net.server->GetMaxClients();
}

struct PastTheCipher {
    yojimbo::Connection* connection;
    bool typesGood = true;
    static bool Process(void* context, uint16_t sequence, const uint8_t* payload, int bytes) {
        return static_cast<PastTheCipher*>(context)->connection->ProcessPacket(sequence, payload, bytes);
    }
};

bool DrainMessages(yojimbo::Connection& connection, yojimbo::MessageFactory& factory) {
    bool good = true;
    for (int channel = 0; channel < 2; ++channel)
        while (yojimbo::Message* m = connection.ReceiveMessage(channel)) {
            good = good && m->GetType() >= 0 && m->GetType() < NUM_FUZZ_MESSAGE_TYPES;
            factory.ReleaseMessage(m);
        }
    return good;
}

bool RunPackets(const u8* data, size_t size) {
    const yojimbo::ClientServerConfig config = FuzzConfig();
    yojimbo::Allocator& heap = yojimbo::GetDefaultAllocator();
    FuzzMessageFactory factory(heap);
    yojimbo::reliable::Endpoint endpoint;
    yojimbo::Connection behindEndpoint, direct;
    if (!endpoint.Init(heap, config, 0.0) || !behindEndpoint.Init(heap, factory, config, 0.0) ||
        !direct.Init(heap, factory, config, 0.0))
        return true;
    PastTheCipher context{&behindEndpoint};
    uint16_t sequence = 0;
    bool good = true;
    ForEachChunk(data, size, [&](const u8* chunk, int bytes) {
        endpoint.ReceivePacket(chunk, bytes, PastTheCipher::Process, &context);
        direct.ProcessPacket(sequence++, chunk, bytes);
        int numAcks = 0;
        const uint16_t* acks = endpoint.GetAcks(&numAcks);
        behindEndpoint.ProcessAcks(acks, numAcks);
        endpoint.ClearAcks();
        good = good && DrainMessages(behindEndpoint, factory) && DrainMessages(direct, factory);
    });
    // What arrived must not break what goes out.
    uint8_t packet[4096];
    behindEndpoint.GeneratePacket(sequence, packet, sizeof packet);
    behindEndpoint.Shutdown();
    direct.Shutdown();
    return good;
}

bool RunParsers(const u8* data, size_t size) {
    const int bytes = size > 4096 ? 4096 : int(size);
    u8 token[yojimbo::ConnectTokenBytes] = {};
    std::memcpy(token, data, size_t(bytes < yojimbo::ConnectTokenBytes ? bytes : yojimbo::ConnectTokenBytes));
    yojimbo::netcode::ConnectToken parsed;
    yojimbo::netcode::ReadConnectToken(token, &parsed);
    yojimbo::netcode::ReadRequestPacket(data, bytes, &parsed);
    const u8 key[yojimbo::KeyBytes] = {};
    yojimbo::netcode::SealedPacket packet;
    u8 body[yojimbo::netcode::kMaxPayloadBytes];
    const char* why = "";
    if (bytes <= yojimbo::netcode::kMaxPacketBytes &&
        yojimbo::netcode::OpenSealedPacket(data, bytes, 0xF022, key, &packet, body, &why))
        return packet.bodyBytes >= 0 && packet.bodyBytes <= yojimbo::netcode::kMaxPayloadBytes;
    return true;
}

}  // namespace

bool RunYojimboInput(const u8* data, size_t size) {
    if (size == 0) return true;
    switch (data[0] % 3) {
        case 0:
            return RunDatagrams(data + 1, size - 1);
        case 1:
            return RunPackets(data + 1, size - 1);
        default:
            return RunParsers(data + 1, size - 1);
    }
}

}  // namespace tavik::fuzz
