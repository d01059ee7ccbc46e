// The server's connections: handshakes, slots, keep-alives and time-outs.
#include <sodium.h>

#include <cstring>
#include <new>

#include "yojimbo/netcode.h"
#include "yojimbo/network_simulator.h"
#include "yojimbo/reliable.h"
#include "yojimbo/yojimbo_connection.h"

namespace yojimbo {

namespace netcode {

namespace {

struct ServerSlot {
    bool connected = false;
    uint64_t clientId = 0;
    Address address;
    uint8_t clientToServerKey[KeyBytes] = {};
    uint8_t serverToClientKey[KeyBytes] = {};
    uint64_t sequence = 0;
    double lastSendTime = 0;
    double lastReceiveTime = 0;
    int timeoutSeconds = 0;
    ReplayProtection replay;
};

// A client between its request and its response: the keys its token gave.
struct PendingClient {
    Address address;  // invalid: a free entry
    uint64_t clientId = 0;
    uint8_t clientToServerKey[KeyBytes] = {};
    uint8_t serverToClientKey[KeyBytes] = {};
    uint8_t userData[kUserDataBytes] = {};
    uint64_t sequence = 0;
    double lastAccessTime = 0;
    int timeoutSeconds = 0;
};

// A token the server has seen, and from where: one token, one client.
struct SeenToken {
    Address address;
    uint8_t mac[kMacBytes] = {};
    double time = 0;
};

// An entry's keys leave memory when it is freed or reused, not only when
// they are overwritten.
template <class Entry>
void Wipe(Entry& entry) {
    sodium_memzero(&entry, sizeof entry);
    entry = Entry();
}

constexpr int kPendingClients = MaxClients * 4;
constexpr int kLocalAddresses = 16;
constexpr double kLocalAddressesLife = 1.0;  // seconds a read of the interfaces is trusted
constexpr int kSeenTokens = MaxClients * 8;

}  // namespace

struct ServerConnections {
    Server& server;
    ServerSlot slots[MaxClients];
    PendingClient pending[kPendingClients];
    SeenToken seen[kSeenTokens];
    reliable::Endpoint endpoints[MaxClients];
    MessageLink links[MaxClients];
    Address localAddresses[kLocalAddresses];
    int numLocalAddresses = 0;
    double localAddressesTime = -1.0;
    uint8_t challengeKey[KeyBytes] = {};
    uint64_t challengeSequence = 0;
    bool endpointsReady = false;

    NetworkSimulator simulator;

    explicit ServerConnections(Server& s)
        : server(s), simulator(*s.m_globalAllocator, s.m_config.maxSimulatorPackets) {}

    void Send(const Address& to, const uint8_t* data, int bytes) {
        if (simulator.IsActive())
            simulator.SendPacket(server.m_socket, to, data, bytes, server.m_time);
        else
            SendPacket(server.m_socket, to, data, bytes);
    }

    bool InitEndpoints() {
        for (int i = 0; i < MaxClients && !endpointsReady; ++i)
            if (!endpoints[i].Init(*server.m_globalAllocator, server.m_config, server.m_time)) return false;
        endpointsReady = true;
        return true;
    }

    struct SlotPacket {
        ServerConnections* connections;
        int index;
    };
    static void TransmitPayload(void* context, const uint8_t* data, int bytes) {
        auto* to = static_cast<SlotPacket*>(context);
        to->connections->SendToSlot(to->index, PACKET_PAYLOAD, data, bytes);
    }
    static bool ProcessPayload(void* context, uint16_t sequence, const uint8_t* payload, int bytes) {
        auto* from = static_cast<SlotPacket*>(context);
        return from->connections->links[from->index].Process(sequence, payload, bytes);
    }

    void SendPayloadPacket(int index) {
        SlotPacket to{this, index};
        const int bytes = links[index].Generate(endpoints[index].NextSequence());
        endpoints[index].SendPacket(links[index].packet, bytes, TransmitPayload, &to);
    }

    // Acks reach the channels; a channel in error ends the client's connection.
    void AfterReceive(int index) {
        int numAcks = 0;
        const uint16_t* acks = endpoints[index].GetAcks(&numAcks);
        links[index].connection.ProcessAcks(acks, numAcks);
        endpoints[index].ClearAcks();
        if (links[index].Failed() && slots[index].connected) {
            yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "server: client %d disconnected for a message error", index);
            Disconnect(index, true);
        }
    }

    bool CreateLinks() {
        for (int i = 0; i < server.m_maxClients; ++i)
            if (!links[i].Create(server.m_adapter, server.m_allocator, size_t(server.m_config.serverPerClientMemory),
                                 server.m_config, server.m_time))
                return false;
        return true;
    }
    void DestroyLinks() {
        for (MessageLink& link : links) link.Destroy(server.m_allocator);
    }
    ~ServerConnections() {
        sodium_memzero(challengeKey, sizeof challengeKey);
        for (ServerSlot& slot : slots) Wipe(slot);
        for (PendingClient& p : pending) Wipe(p);
    }

    void Reset() {
        for (ServerSlot& slot : slots) Wipe(slot);
        for (PendingClient& p : pending) Wipe(p);
        for (SeenToken& t : seen) t = SeenToken();
        yojimbo_random_bytes(challengeKey, KeyBytes);
        challengeSequence = 0;
        localAddressesTime = -1.0;
    }

    void Drop(const Address& from, const char* why) {
        ++server.m_droppedPackets;
        char text[MaxAddressLength];
        netcode_printf(NETCODE_LOG_LEVEL_DEBUG, "server: packet from %s dropped: %s", from.ToString(text, sizeof text),
                       why);
    }

    int NumConnected() const {
        int n = 0;
        for (int i = 0; i < server.m_maxClients; ++i) n += slots[i].connected;
        return n;
    }

    int FindSlot(const Address& address) const {
        for (int i = 0; i < server.m_maxClients; ++i)
            if (slots[i].connected && slots[i].address == address) return i;
        return -1;
    }

    bool ClientIdConnected(uint64_t clientId) const {
        for (int i = 0; i < server.m_maxClients; ++i)
            if (slots[i].connected && slots[i].clientId == clientId) return true;
        return false;
    }

    PendingClient* FindPending(const Address& address) {
        for (PendingClient& p : pending)
            if (p.address.IsValid() && p.address == address) {
                if (p.timeoutSeconds > 0 && p.lastAccessTime + p.timeoutSeconds < server.m_time) {
                    Wipe(p);
                    return nullptr;
                }
                return &p;
            }
        return nullptr;
    }

    // The entry for address, else a free one, else the least recently used.
    PendingClient& TakePending(const Address& address) {
        if (PendingClient* p = FindPending(address)) return *p;
        PendingClient* oldest = &pending[0];
        for (PendingClient& p : pending) {
            if (!p.address.IsValid()) return p;
            if (p.lastAccessTime < oldest->lastAccessTime) oldest = &p;
        }
        return *oldest;
    }

    // False when the token was seen from another address.
    bool NoteToken(const uint8_t mac[kMacBytes], const Address& address) {
        SeenToken* oldest = &seen[0];
        for (SeenToken& t : seen) {
            if (t.address.IsValid() && sodium_memcmp(t.mac, mac, kMacBytes) == 0) {
                if (t.address != address) return false;
                t.time = server.m_time;
                return true;
            }
            if (!t.address.IsValid() || t.time < oldest->time) oldest = &t;
        }
        oldest->address = address;
        std::memcpy(oldest->mac, mac, kMacBytes);
        oldest->time = server.m_time;
        return true;
    }

    void SendSealed(const Address& to, PacketType type, uint64_t& sequence, const uint8_t key[KeyBytes],
                    const uint8_t* body, int bodyBytes) {
        uint8_t packet[kMaxPacketBytes];
        const int bytes = WriteSealedPacket(type, sequence++, body, bodyBytes, server.m_config.protocolId, key, packet);
        Send(to, packet, bytes);
    }

    void SendToSlot(int index, PacketType type, const uint8_t* body, int bodyBytes) {
        ServerSlot& slot = slots[index];
        SendSealed(slot.address, type, slot.sequence, slot.serverToClientKey, body, bodyBytes);
        slot.lastSendTime = server.m_time;
    }

    void SendKeepAlive(int index) {
        uint8_t body[kKeepAliveBodyBytes];
        const uint32_t values[2] = {uint32_t(index), uint32_t(server.m_maxClients)};
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < 4; ++i) body[v * 4 + i] = uint8_t(values[v] >> (8 * i));
        SendToSlot(index, PACKET_KEEP_ALIVE, body, sizeof body);
    }

    void Disconnect(int index, bool sendPackets) {
        if (sendPackets)
            for (int i = 0; i < kDisconnectPackets; ++i) SendToSlot(index, PACKET_DISCONNECT, nullptr, 0);
        char text[MaxAddressLength];
        netcode_printf(NETCODE_LOG_LEVEL_INFO, "server: client %d (%s) disconnected", index,
                       slots[index].address.ToString(text, sizeof text));
        Wipe(slots[index]);
        links[index].connection.Reset();
        server.m_adapter.OnServerClientDisconnected(index);
    }

    // A token names the address its client dials: the bound one, or, bound
    // to any address, one of this machine's with the bound port.
    bool Serves(const Address& named) {
        const Address& bound = server.m_address;
        if (named == bound) return true;
        const uint8_t* b = bound.GetAddress4();
        const bool any = bound.GetType() == ADDRESS_IPV4 && (b[0] | b[1] | b[2] | b[3]) == 0;
        if (!any || named.GetType() != ADDRESS_IPV4 || named.GetPort() != bound.GetPort()) return false;
        if (localAddressesTime < 0 || server.m_time - localAddressesTime >= kLocalAddressesLife ||
            server.m_time < localAddressesTime) {
            numLocalAddresses = LocalAddresses(bound.GetPort(), localAddresses, kLocalAddresses);
            localAddressesTime = server.m_time;
        }
        for (int i = 0; i < numLocalAddresses; ++i)
            if (localAddresses[i] == named) return true;
        return false;
    }

    void ProcessRequest(const Address& from, const uint8_t* data, int bytes) {
        ConnectToken token;
        if (!ReadRequestPacket(data, bytes, &token)) return Drop(from, "malformed connection request");
        if (token.protocolId != server.m_config.protocolId) return Drop(from, "wrong protocol id");
        if (token.expireTimestamp <= UnixSeconds()) return Drop(from, "connect token expired");
        PrivateToken secret;
        if (!OpenPrivateToken(token, server.m_privateKey, &secret)) return Drop(from, "connect token does not open");
        if (!Serves(secret.serverAddress)) return Drop(from, "connect token for another server");
        // A connected client resends its request until its first keep-alive.
        if (FindSlot(from) >= 0 || ClientIdConnected(secret.clientId)) return;
        if (!NoteToken(token.sealedPrivate + kPrivateTokenBytes - kMacBytes, from))
            return Drop(from, "connect token already used from another address");
        PendingClient& p = TakePending(from);
        if (!(p.address == from) || p.clientId != secret.clientId) {
            Wipe(p);
            p.address = from;
            p.clientId = secret.clientId;
        }
        std::memcpy(p.clientToServerKey, secret.clientToServerKey, KeyBytes);
        std::memcpy(p.serverToClientKey, secret.serverToClientKey, KeyBytes);
        std::memcpy(p.userData, secret.userData, kUserDataBytes);
        p.timeoutSeconds = secret.timeoutSeconds;
        p.lastAccessTime = server.m_time;
        sodium_memzero(&secret, sizeof secret);
        if (NumConnected() >= server.m_maxClients)
            return SendSealed(from, PACKET_DENIED, p.sequence, p.serverToClientKey, nullptr, 0);
        ChallengeToken challenge;
        challenge.clientId = p.clientId;
        std::memcpy(challenge.userData, p.userData, kUserDataBytes);
        uint8_t body[kChallengeBodyBytes];
        const uint64_t sequence = challengeSequence++;
        for (int i = 0; i < 8; ++i) body[i] = uint8_t(sequence >> (8 * i));
        SealChallengeToken(challenge, sequence, challengeKey, body + 8);
        SendSealed(from, PACKET_CHALLENGE, p.sequence, p.serverToClientKey, body, sizeof body);
    }

    void ProcessResponse(PendingClient& p, const uint8_t* body) {
        uint64_t sequence = 0;
        for (int i = 0; i < 8; ++i) sequence |= uint64_t(body[i]) << (8 * i);
        ChallengeToken challenge;
        if (!OpenChallengeToken(body + 8, sequence, challengeKey, &challenge))
            return Drop(p.address, "challenge token does not open");
        if (challenge.clientId != p.clientId) return Drop(p.address, "challenge token of another client");
        if (ClientIdConnected(p.clientId)) return;
        int index = -1;
        for (int i = 0; i < server.m_maxClients && index < 0; ++i)
            if (!slots[i].connected) index = i;
        if (index < 0) return SendSealed(p.address, PACKET_DENIED, p.sequence, p.serverToClientKey, nullptr, 0);
        ServerSlot& slot = slots[index];
        slot.connected = true;
        slot.clientId = p.clientId;
        slot.address = p.address;
        std::memcpy(slot.clientToServerKey, p.clientToServerKey, KeyBytes);
        std::memcpy(slot.serverToClientKey, p.serverToClientKey, KeyBytes);
        slot.sequence = p.sequence;
        slot.timeoutSeconds = p.timeoutSeconds;
        slot.lastReceiveTime = server.m_time;
        slot.replay.Reset();
        endpoints[index].Reset();
        links[index].connection.Reset();
        Wipe(p);
        char text[MaxAddressLength];
        netcode_printf(NETCODE_LOG_LEVEL_INFO, "server: client %d (%s) connected", index,
                       slot.address.ToString(text, sizeof text));
        SendKeepAlive(index);
        server.m_adapter.OnServerClientConnected(index);
    }

    void ProcessPacket(const Address& from, const uint8_t* data, int bytes) {
        if (data[0] == PACKET_REQUEST) return ProcessRequest(from, data, bytes);
        PacketType type;
        if (!PeekSealedPacket(data, bytes, &type)) return Drop(from, "short packet or unknown prefix");
        const int index = FindSlot(from);
        PendingClient* p = index < 0 ? FindPending(from) : nullptr;
        if (index < 0 && !p) return Drop(from, "no connection from this address");
        const uint8_t* key = index >= 0 ? slots[index].clientToServerKey : p->clientToServerKey;
        SealedPacket packet;
        uint8_t body[kMaxPayloadBytes];
        const char* why = "";
        if (!OpenSealedPacket(data, bytes, server.m_config.protocolId, key, &packet, body, &why))
            return Drop(from, why);
        if (index < 0) {
            if (packet.type != PACKET_RESPONSE) return Drop(from, "unexpected before the handshake ends");
            p->lastAccessTime = server.m_time;
            return ProcessResponse(*p, body);
        }
        ServerSlot& slot = slots[index];
        if (slot.replay.AlreadyReceived(packet.sequence)) return Drop(from, "replayed or too old");
        slot.replay.Advance(packet.sequence);
        switch (packet.type) {
            case PACKET_KEEP_ALIVE:
                slot.lastReceiveTime = server.m_time;
                return;
            case PACKET_PAYLOAD: {
                slot.lastReceiveTime = server.m_time;
                SlotPacket from{this, index};
                endpoints[index].ReceivePacket(body, packet.bodyBytes, ProcessPayload, &from);
                return AfterReceive(index);
            }
            case PACKET_RESPONSE:
                return;  // sent before the client saw its keep-alive
            case PACKET_DISCONNECT:
                return Disconnect(index, false);
            default:
                return Drop(from, "unexpected packet type");
        }
    }

    void ReceiveAll() {
        uint8_t data[kMaxPacketBytes];
        for (int read = 0; read < kMaxDatagramsPerReceive; ++read) {
            Address from;
            const int bytes = ReceivePacket(server.m_socket, data, sizeof data, &from);
            if (bytes == -2) {
                Drop(from, "oversized");
                continue;
            }
            if (bytes <= 0) break;
            ProcessPacket(from, data, bytes);
        }
    }

    void Update() {
        simulator.Update(server.m_time);
        ReceiveAll();
        for (int i = 0; i < server.m_maxClients; ++i) {
            ServerSlot& slot = slots[i];
            if (!slot.connected) continue;
            if (slot.timeoutSeconds > 0 && slot.lastReceiveTime + slot.timeoutSeconds < server.m_time) {
                netcode_printf(NETCODE_LOG_LEVEL_INFO, "server: client %d timed out", i);
                Disconnect(i, false);
                continue;
            }
            endpoints[i].Update(server.m_time);
            links[i].connection.AdvanceTime(server.m_time);
            AfterReceive(i);
            if (!slot.connected) continue;
            if (slot.lastSendTime + kPacketSendInterval <= server.m_time) SendKeepAlive(i);
        }
    }
};

}  // namespace netcode

Server::Server(Allocator& allocator, const uint8_t privateKey[], const Address& address,
               const ClientServerConfig& config, Adapter& adapter, double time)
    : m_allocator(allocator), m_adapter(adapter), m_config(config), m_address(address), m_time(time) {
    if (privateKey)
        std::memcpy(m_privateKey, privateKey, KeyBytes);
    else
        std::memset(m_privateKey, 0, KeyBytes);
}

Server::~Server() {
    Stop();
    if (m_connections) YOJIMBO_DELETE(*m_globalAllocator, ServerConnections, m_connections);
    YOJIMBO_DELETE(m_allocator, Allocator, m_globalAllocator);
    // The key must not outlive the server in freed memory.
    sodium_memzero(m_privateKey, KeyBytes);
}

void Server::Start(int maxClients) {
    if (m_running) Stop();
    if (!YojimboReady("Server::Start")) return;
    if (maxClients < 1 || maxClients > MaxClients) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "Server::Start: %d clients outside 1..MaxClients", maxClients);
        return;
    }
    if (!ValidateClientServerConfig(m_config)) return;
    if (!m_globalAllocator)
        m_globalAllocator = m_adapter.CreateAllocator(m_allocator, size_t(m_config.serverGlobalMemory));
    if (m_globalAllocator && !m_connections)
        m_connections = YOJIMBO_NEW(*m_globalAllocator, netcode::ServerConnections, *this);
    if (!m_connections) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "Server::Start: out of memory for the connections");
        return;
    }
    if (!m_connections->InitEndpoints()) return;
    m_maxClients = maxClients;
    if (!m_connections->CreateLinks()) {
        m_connections->DestroyLinks();
        m_maxClients = 0;
        return;
    }
    m_socket = netcode::BindSocket(m_address, "Server::Start");
    if (m_socket < 0) {
        m_connections->DestroyLinks();
        m_maxClients = 0;
        return;
    }
    m_connections->Reset();
    m_droppedPackets = 0;
    m_running = true;
}

void Server::Stop() {
    if (!m_running) return;
    DisconnectAllClients();
    m_connections->DestroyLinks();
    m_connections->simulator.Update(1e300);  // the last disconnects go out
    m_connections->simulator.Reset();
    netcode::CloseSocket(m_socket);
    m_maxClients = 0;
    m_running = false;
}

void Server::AdvanceTime(double time) {
    m_time = time;
    if (m_running) m_connections->Update();
}

void Server::SendPackets() {
    for (int i = 0; i < m_maxClients; ++i)
        if (IsClientConnected(i)) m_connections->SendPayloadPacket(i);
}

void Server::ReceivePackets() {
    if (m_running) m_connections->ReceiveAll();
}

void Server::GetNetworkInfo(int clientIndex, NetworkInfo& info) const {
    info = NetworkInfo();
    if (IsClientConnected(clientIndex)) m_connections->endpoints[clientIndex].GetNetworkInfo(info);
}

Message* Server::CreateMessage(int clientIndex, int type) {
    return IsClientConnected(clientIndex) ? m_connections->links[clientIndex].CreateMessage(type) : nullptr;
}

uint8_t* Server::AllocateBlock(int clientIndex, int bytes) {
    return IsClientConnected(clientIndex) ? m_connections->links[clientIndex].AllocateBlock(bytes) : nullptr;
}

void Server::AttachBlockToMessage(int clientIndex, Message* message, uint8_t* block, int bytes) {
    if (IsClientConnected(clientIndex)) m_connections->links[clientIndex].AttachBlock(message, block, bytes);
}

void Server::FreeBlock(int clientIndex, uint8_t* block) {
    if (m_running && clientIndex >= 0 && clientIndex < m_maxClients) m_connections->links[clientIndex].FreeBlock(block);
}

bool Server::CanSendMessage(int clientIndex, int channelIndex) const {
    return IsClientConnected(clientIndex) && m_connections->links[clientIndex].connection.CanSendMessage(channelIndex);
}

bool Server::HasMessagesToSend(int clientIndex, int channelIndex) const {
    return IsClientConnected(clientIndex) &&
           m_connections->links[clientIndex].connection.HasMessagesToSend(channelIndex);
}

void Server::SendMessage(int clientIndex, int channelIndex, Message* message) {
    if (!message) return;
    if (!m_running || clientIndex < 0 || clientIndex >= m_maxClients) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "Server::SendMessage: no client slot %d", clientIndex);
        return;
    }
    MessageLink& link = m_connections->links[clientIndex];
    if (!IsClientConnected(clientIndex)) {
        link.ReleaseMessage(message);
        return;
    }
    link.connection.SendMessage(channelIndex, message);
    m_connections->AfterReceive(clientIndex);
}

Message* Server::ReceiveMessage(int clientIndex, int channelIndex) {
    return IsClientConnected(clientIndex) ? m_connections->links[clientIndex].connection.ReceiveMessage(channelIndex)
                                          : nullptr;
}

void Server::ReleaseMessage(int clientIndex, Message* message) {
    if (m_running && clientIndex >= 0 && clientIndex < m_maxClients)
        m_connections->links[clientIndex].ReleaseMessage(message);
}

int Server::GetNumConnectedClients() const { return m_running ? m_connections->NumConnected() : 0; }

bool Server::IsClientConnected(int clientIndex) const {
    return m_running && clientIndex >= 0 && clientIndex < m_maxClients && m_connections->slots[clientIndex].connected;
}

uint64_t Server::GetClientId(int clientIndex) const {
    return IsClientConnected(clientIndex) ? m_connections->slots[clientIndex].clientId : 0;
}

Address Server::GetClientAddress(int clientIndex) const {
    return IsClientConnected(clientIndex) ? m_connections->slots[clientIndex].address : Address();
}

void Server::DisconnectClient(int clientIndex) {
    if (!IsClientConnected(clientIndex)) return;
    m_connections->Disconnect(clientIndex, true);
}

void Server::DisconnectAllClients() {
    for (int i = 0; i < m_maxClients; ++i) DisconnectClient(i);
}

}  // namespace yojimbo

namespace yojimbo {

void Server::SetLatency(float milliseconds) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connections ? &m_connections->simulator : nullptr))
        s->SetLatency(milliseconds);
}
void Server::SetJitter(float milliseconds) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connections ? &m_connections->simulator : nullptr))
        s->SetJitter(milliseconds);
}
void Server::SetPacketLoss(float percent) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connections ? &m_connections->simulator : nullptr))
        s->SetPacketLoss(percent);
}
void Server::SetDuplicates(float percent) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connections ? &m_connections->simulator : nullptr))
        s->SetDuplicates(percent);
}

}  // namespace yojimbo
