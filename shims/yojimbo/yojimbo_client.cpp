// The client's connection: its token, the handshake, keep-alives and time-outs.
#include <sodium.h>

#include <cstring>
#include <new>

#include "yojimbo/netcode.h"
#include "yojimbo/network_simulator.h"
#include "yojimbo/reliable.h"
#include "yojimbo/yojimbo_connection.h"

namespace yojimbo {

// The key material goes into two places: the part the client reads, and a part sealed under
// privateKey. connectToken is written only when sealing succeeds, so a false return leaves the
// buffer as it was.
bool GenerateConnectToken(const uint8_t privateKey[KeyBytes], uint64_t protocolId, uint64_t clientId,
                          const Address& publicServerAddress, const Address& serverAddress, int timeoutSeconds,
                          int expireSeconds, uint64_t createTimestamp, uint8_t connectToken[ConnectTokenBytes]) {
    if (!YojimboReady("GenerateConnectToken")) return false;
    const char* fault = nullptr;
    // The checks form one chain, so the first fault found is the one logged. timeoutSeconds is not
    // checked: zero or less is accepted and turns off the silence time-out in
    // ClientConnection::Update.
    if (!privateKey || !connectToken)
        fault = "no key or no token buffer";
    else if (publicServerAddress.GetType() != ADDRESS_IPV4 || serverAddress.GetType() != ADDRESS_IPV4)
        fault = "no IPv4 server address";
    else if (expireSeconds <= 0)
        fault = "a token must live at least a second";
    if (fault) {
        netcode_printf(NETCODE_LOG_LEVEL_ERROR, "GenerateConnectToken: %s", fault);
        return false;
    }
    netcode::ConnectToken token;
    token.protocolId = protocolId;
    token.createTimestamp = createTimestamp;
    // The client uses the difference between the two stamps, not the stamps themselves: created at
    // 1000 with 45 seconds gives 1045, and Update allows 45 seconds from Start.
    token.expireTimestamp = createTimestamp + uint64_t(expireSeconds);
    token.timeoutSeconds = timeoutSeconds;
    // This is the address the client sends to and accepts packets from. The sealed part gets
    // serverAddress, which may differ when the server is reached through another public address.
    token.serverAddress = publicServerAddress;
    yojimbo_random_bytes(token.nonce, netcode::kTokenNonceBytes);
    yojimbo_random_bytes(token.clientToServerKey, KeyBytes);
    yojimbo_random_bytes(token.serverToClientKey, KeyBytes);
    netcode::PrivateToken secret;
    secret.clientId = clientId;
    secret.timeoutSeconds = timeoutSeconds;
    secret.serverAddress = serverAddress;
    // Both parts must carry the same two keys, or the client and whoever opens the sealed part
    // could not read each other's packets.
    std::memcpy(secret.clientToServerKey, token.clientToServerKey, KeyBytes);
    std::memcpy(secret.serverToClientKey, token.serverToClientKey, KeyBytes);
    const bool sealed = netcode::SealPrivateToken(secret, token, privateKey, token.sealedPrivate);
    // sodium_memzero is used because a compiler may drop a plain memset on an object about to go
    // out of scope.
    sodium_memzero(&secret, sizeof secret);
    if (sealed) netcode::WriteConnectToken(token, connectToken);
    sodium_memzero(&token, sizeof token);
    return sealed;
}

namespace netcode {

// The phases run NONE, REQUEST, RESPONSE, CONNECTED. Start begins the request, a challenge moves
// it to RESPONSE and the first keep-alive to CONNECTED; failures and disconnects return it to
// NONE. The owning Client's m_state is set beside these changes and must stay in step with them.
struct ClientConnection {
    enum Phase { PHASE_NONE, PHASE_REQUEST, PHASE_RESPONSE, PHASE_CONNECTED };

    Client& client;
    ConnectToken token;
    Phase phase = PHASE_NONE;
    double connectTime = 0;
    double lastSendTime = 0;
    double lastReceiveTime = 0;
    // Number of the next sealed packet. SendSealed uses one up per call; connection requests do
    // not touch it.
    uint64_t sequence = 0;
    // The server's challenge, kept so that each repeat of the response sends the same bytes back.
    uint8_t challenge[kChallengeBodyBytes] = {};
    ReplayProtection replay;
    reliable::Endpoint endpoint;
    MessageLink link;
    NetworkSimulator simulator;

    // Only the simulator is ready after this. Client's constructor must still run endpoint.Init
    // and link.Create.
    explicit ClientConnection(Client& c) : client(c), simulator(c.m_allocator, c.m_config.maxSimulatorPackets) {}

    void Send(const uint8_t* data, int bytes) {
        if (simulator.IsActive())
            simulator.SendPacket(client.m_socket, token.serverAddress, data, bytes, client.m_time);
        else
            SendPacket(client.m_socket, token.serverAddress, data, bytes);
    }

    static void TransmitPayload(void* context, const uint8_t* data, int bytes) {
        static_cast<ClientConnection*>(context)->SendSealed(PACKET_PAYLOAD, data, bytes);
    }
    static bool ProcessPayload(void* context, uint16_t sequence, const uint8_t* payload, int bytes) {
        return static_cast<ClientConnection*>(context)->link.Process(sequence, payload, bytes);
    }

    // Acks reach the channels; a channel in error ends the connection.
    void AfterReceive() {
        int numAcks = 0;
        const uint16_t* acks = endpoint.GetAcks(&numAcks);
        link.connection.ProcessAcks(acks, numAcks);
        // The acks have been handed to the channels, so they are cleared before the next call can
        // deliver them again.
        endpoint.ClearAcks();
        if (link.Failed() && phase == PHASE_CONNECTED) {
            // Disconnect comes first, while the phase is still CONNECTED, so that the server is
            // told. Fail then replaces the DISCONNECTED state with ERROR.
            Disconnect();
            Fail("message error");
        }
    }
    ~ClientConnection() {
        link.Destroy(client.m_allocator);
        sodium_memzero(&token, sizeof token);
    }

    void Drop(const char* why) {
        ++client.m_droppedPackets;
        netcode_printf(NETCODE_LOG_LEVEL_DEBUG, "client: packet dropped: %s", why);
    }

    // Unlike Disconnect, this sends nothing to the server and leaves the client in the error
    // state.
    void Fail(const char* why) {
        netcode_printf(NETCODE_LOG_LEVEL_INFO, "client: connection failed: %s", why);
        phase = PHASE_NONE;
        client.m_state = CLIENT_STATE_ERROR;
    }

    void SendSealed(PacketType type, const uint8_t* body, int bodyBytes) {
        uint8_t packet[kMaxPacketBytes];
        const int bytes = WriteSealedPacket(type, sequence++, body, bodyBytes, client.m_config.protocolId,
                                            token.clientToServerKey, packet);
        Send(packet, bytes);
        // Payloads count as sends too, so a client that sends steadily has no need of keep-alives.
        lastSendTime = client.m_time;
    }

    void Start(const ConnectToken& t) {
        token = t;
        phase = PHASE_REQUEST;
        connectTime = lastReceiveTime = client.m_time;
        // Backdating by two intervals makes the first request due at the next Update: at time 10
        // with interval i, 10 - 2i + i is below 10, so the wait there is already over.
        lastSendTime = client.m_time - 2 * kPacketSendInterval;
        sequence = 0;
        replay.Reset();
        endpoint.Reset();
        link.connection.Reset();
        simulator.Reset();
        client.m_state = CLIENT_STATE_CONNECTING;
    }

    void Disconnect() {
        // Disconnect packets get no answer and may be lost, so several are sent. They must go
        // before the phase changes, and a second call sends none.
        if (phase == PHASE_CONNECTED)
            for (int i = 0; i < kDisconnectPackets; ++i) SendSealed(PACKET_DISCONNECT, nullptr, 0);
        phase = PHASE_NONE;
        client.m_state = CLIENT_STATE_DISCONNECTED;
        link.connection.Reset();
    }

    // The checks run from sender to seal, replay, phase and contents. A packet that fails one is
    // counted as dropped and does not refresh lastReceiveTime, so it cannot hold off the time-out.
    void ProcessPacket(const Address& from, const uint8_t* data, int bytes) {
        if (from != token.serverAddress) return Drop("not from the server");
        SealedPacket packet;
        uint8_t body[kMaxPayloadBytes];
        const char* why = "";
        if (!OpenSealedPacket(data, bytes, client.m_config.protocolId, token.serverToClientKey, &packet, body, &why))
            return Drop(why);
        const bool replayed = packet.type >= PACKET_KEEP_ALIVE && replay.AlreadyReceived(packet.sequence);
        if (replayed) return Drop("replayed or too old");
        switch (packet.type) {
            case PACKET_DENIED:
                // A denial counts only during the handshake; once connected, a late one is
                // dropped.
                if (phase != PHASE_REQUEST && phase != PHASE_RESPONSE) return Drop("denial while not connecting");
                return Fail("denied: the server is full");
            case PACKET_CHALLENGE:
                if (phase != PHASE_REQUEST) return Drop("challenge while not requesting");
                std::memcpy(challenge, body, kChallengeBodyBytes);
                phase = PHASE_RESPONSE;
                lastReceiveTime = client.m_time;
                // Backdated as in Start, so the response leaves at the next Update instead of
                // waiting out the interval.
                lastSendTime = client.m_time - 2 * kPacketSendInterval;
                return;
            case PACKET_KEEP_ALIVE: {
                if (phase != PHASE_RESPONSE && phase != PHASE_CONNECTED) return Drop("keep-alive while requesting");
                // Both numbers are little-endian: bytes 3, 0, 0, 0 give index 3, and 4, 0, 0, 0
                // give maxClients 4.
                const uint32_t index =
                    uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16 | uint32_t(body[3]) << 24;
                const uint32_t maxClients =
                    uint32_t(body[4]) | uint32_t(body[5]) << 8 | uint32_t(body[6]) << 16 | uint32_t(body[7]) << 24;
                // Checked while still unsigned, before the casts to int. With maxClients 4, index
                // 3 passes and index 4 is dropped.
                if (maxClients < 1 || maxClients > uint32_t(MaxClients) || index >= maxClients)
                    return Drop("keep-alive with a slot out of range");
                replay.Advance(packet.sequence);
                lastReceiveTime = client.m_time;
                // The first keep-alive completes the handshake and fixes the slot. Later ones just
                // refresh lastReceiveTime and the replay window.
                if (phase == PHASE_RESPONSE) {
                    phase = PHASE_CONNECTED;
                    client.m_clientIndex = int(index);
                    client.m_maxClients = int(maxClients);
                    client.m_state = CLIENT_STATE_CONNECTED;
                    netcode_printf(NETCODE_LOG_LEVEL_INFO, "client: connected as client %u of %u", index, maxClients);
                }
                return;
            }
            case PACKET_PAYLOAD:
                if (phase != PHASE_CONNECTED) return Drop("payload while not connected");
                replay.Advance(packet.sequence);
                lastReceiveTime = client.m_time;
                endpoint.ReceivePacket(body, packet.bodyBytes, ProcessPayload, this);
                return;
            case PACKET_DISCONNECT:
                if (phase != PHASE_CONNECTED) return Drop("disconnect while not connected");
                netcode_printf(NETCODE_LOG_LEVEL_INFO, "client: the server disconnected us");
                phase = PHASE_NONE;
                client.m_state = CLIENT_STATE_DISCONNECTED;
                return;
            default:
                return Drop("unexpected packet type");
        }
    }

    void ReceiveAll() {
        uint8_t data[kMaxPacketBytes];
        // The cap bounds the work of one call. The phase is tested again for each datagram because
        // the one before may have ended the connection.
        for (int read = 0; phase != PHASE_NONE && read < kMaxDatagramsPerReceive; ++read) {
            Address from;
            const int bytes = ReceivePacket(client.m_socket, data, sizeof data, &from);
            // An oversized datagram is skipped and reading goes on, whereas the other results of
            // zero or less end the loop.
            if (bytes == -2) {
                Drop("oversized");
                continue;
            }
            if (bytes <= 0) break;
            ProcessPacket(from, data, bytes);
        }
        AfterReceive();
    }

    // Packets are received before the time-outs are judged, so one already waiting on the socket
    // still counts. The phase is tested twice because ReceiveAll and AfterReceive can each end the
    // connection.
    void Update() {
        simulator.Update(client.m_time);
        ReceiveAll();
        if (phase == PHASE_NONE) return;
        endpoint.Update(client.m_time);
        link.connection.AdvanceTime(client.m_time);
        AfterReceive();
        if (phase == PHASE_NONE) return;
        const double now = client.m_time;
        // The token's lifetime limits the handshake alone; an established connection outlives it.
        if (phase != PHASE_CONNECTED && now - connectTime >= double(token.expireTimestamp - token.createTimestamp))
            return Fail("connect token expired");
        // With a time-out of 5 and the last packet at 10, time 15 still passes and anything later
        // fails.
        if (token.timeoutSeconds > 0 && lastReceiveTime + token.timeoutSeconds < now)
            return Fail(phase == PHASE_REQUEST    ? "no answer to the connection request"
                        : phase == PHASE_RESPONSE ? "no answer to the challenge response"
                                                  : "the server went silent");
        if (lastSendTime + kPacketSendInterval > now) return;
        if (phase == PHASE_REQUEST) {
            uint8_t packet[kMaxPacketBytes];
            const int bytes = WriteRequestPacket(token, packet);
            Send(packet, bytes);
            lastSendTime = now;
        } else if (phase == PHASE_RESPONSE) {
            SendSealed(PACKET_RESPONSE, challenge, kChallengeBodyBytes);
        } else {
            const uint8_t body[kKeepAliveBodyBytes] = {};
            SendSealed(PACKET_KEEP_ALIVE, body, sizeof body);
        }
    }
};

}  // namespace netcode

Client::Client(Allocator& allocator, const Address& address, const ClientServerConfig& config, Adapter& adapter,
               double time)
    : m_allocator(allocator), m_adapter(adapter), m_config(config), m_address(address), m_time(time) {
    if (!YojimboReady("Client") || !ValidateClientServerConfig(m_config)) {
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    void* memory = m_allocator.Allocate(sizeof(netcode::ClientConnection), __FILE__, __LINE__);
    if (!memory) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "Client: out of memory for the connection");
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    // Placement new on the allocator's memory means the destructor must call ~ClientConnection
    // itself before Free.
    m_connection = new (memory) netcode::ClientConnection(*this);
    if (!m_connection->endpoint.Init(m_allocator, m_config, m_time) ||
        !m_connection->link.Create(m_adapter, m_allocator, size_t(m_config.clientMemory), m_config, m_time)) {
        // m_connection stays set after a failure here, so the destructor still releases whatever
        // was built.
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    m_socket = netcode::BindSocket(m_address, "Client");
    if (m_socket < 0) m_state = CLIENT_STATE_ERROR;
}

// The order matters: disconnects need both the connection and the socket, and held packets must
// leave before the socket closes.
Client::~Client() {
    Disconnect();
    // The disconnects the simulator holds go out before the socket closes.
    if (m_connection) m_connection->simulator.Update(1e300);
    netcode::CloseSocket(m_socket);
    if (m_connection) {
        m_connection->~ClientConnection();
        m_allocator.Free(m_connection, __FILE__, __LINE__);
    }
}

void Client::InsecureConnect(const uint8_t privateKey[], uint64_t clientId, const Address& address) {
    uint8_t token[ConnectTokenBytes];
    if (!GenerateConnectToken(privateKey, m_config.protocolId, clientId, address, address, m_config.timeout,
                              DefaultTokenExpirySeconds, netcode::UnixSeconds(), token)) {
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    Connect(clientId, token);
    sodium_memzero(token, sizeof token);
}

// The old connection ends before the new token is even looked at. Nothing is sent to the new
// server here; the request leaves from a later AdvanceTime.
void Client::Connect(uint64_t clientId, const uint8_t connectToken[ConnectTokenBytes]) {
    Disconnect();
    netcode::ConnectToken token;
    if (m_socket < 0 || !m_connection) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "Client::Connect: the client has no socket");
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    if (!connectToken || !netcode::ReadConnectToken(connectToken, &token)) {
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    m_clientId = clientId;
    m_clientIndex = -1;
    m_maxClients = 0;
    m_connection->Start(token);
    sodium_memzero(&token, sizeof token);
}

void Client::Disconnect() {
    if (!m_connection || m_socket < 0) return;
    m_connection->Disconnect();
}

void Client::SendPackets() {
    if (!IsConnected()) return;
    netcode::ClientConnection& c = *m_connection;
    // The channels file what they write under this sequence, so it must be the number the endpoint
    // gives the very next packet; otherwise acks would release the wrong messages.
    const int bytes = c.link.Generate(c.endpoint.NextSequence());
    c.endpoint.SendPacket(c.link.packet, bytes, netcode::ClientConnection::TransmitPayload, m_connection);
}

Message* Client::CreateMessage(int type) { return m_connection ? m_connection->link.CreateMessage(type) : nullptr; }

uint8_t* Client::AllocateBlock(int bytes) { return m_connection ? m_connection->link.AllocateBlock(bytes) : nullptr; }

void Client::AttachBlockToMessage(Message* message, uint8_t* block, int bytes) {
    if (m_connection) m_connection->link.AttachBlock(message, block, bytes);
}

void Client::FreeBlock(uint8_t* block) {
    if (m_connection) m_connection->link.FreeBlock(block);
}

bool Client::CanSendMessage(int channelIndex) const {
    return IsConnected() && m_connection->link.connection.CanSendMessage(channelIndex);
}

bool Client::HasMessagesToSend(int channelIndex) const {
    return IsConnected() && m_connection->link.connection.HasMessagesToSend(channelIndex);
}

// The message passes to the client whatever happens: it is released when there is no connection to
// carry it.
void Client::SendMessage(int channelIndex, Message* message) {
    if (!message || !m_connection) return;
    if (!IsConnected()) {
        m_connection->link.ReleaseMessage(message);
        return;
    }
    m_connection->link.connection.SendMessage(channelIndex, message);
    // A channel error caused by this send ends the connection now, not at the next Update.
    m_connection->AfterReceive();
}

Message* Client::ReceiveMessage(int channelIndex) {
    return IsConnected() ? m_connection->link.connection.ReceiveMessage(channelIndex) : nullptr;
}

void Client::ReleaseMessage(Message* message) {
    if (m_connection) m_connection->link.ReleaseMessage(message);
}

void Client::ReceivePackets() {
    if (m_connection && m_socket >= 0) m_connection->ReceiveAll();
}

void Client::GetNetworkInfo(NetworkInfo& info) const {
    info = NetworkInfo();
    if (IsConnected()) m_connection->endpoint.GetNetworkInfo(info);
}

void Client::AdvanceTime(double time) {
    // Set before Update, since the connection reads its clock from m_time.
    m_time = time;
    if (m_connection && m_socket >= 0) m_connection->Update();
}

}  // namespace yojimbo

namespace yojimbo {

void Client::SetLatency(float milliseconds) {
    // When no usable simulator comes back the setting is ignored, and it is not kept for later.
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connection ? &m_connection->simulator : nullptr))
        s->SetLatency(milliseconds);
}
void Client::SetJitter(float milliseconds) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connection ? &m_connection->simulator : nullptr))
        s->SetJitter(milliseconds);
}
void Client::SetPacketLoss(float percent) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connection ? &m_connection->simulator : nullptr))
        s->SetPacketLoss(percent);
}
void Client::SetDuplicates(float percent) {
    if (NetworkSimulator* s = UsableSimulator(m_config, m_connection ? &m_connection->simulator : nullptr))
        s->SetDuplicates(percent);
}

}  // namespace yojimbo
