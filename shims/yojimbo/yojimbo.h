#pragma once
// Our stand-in for the yojimbo network kit, with the kit's names, defaults
// and failure results.
//
// [x] ChannelConfig, ConnectionConfig, ClientServerConfig   records, validated
// [x] InitializeYojimbo / ShutdownYojimbo                   required before use
// [x] Address                                               IPv4 text and bytes
// [x] yojimbo_random_bytes, log levels and printf hooks     the three layers'
// [x] GenerateConnectToken                                  sealed private half
// [x] Server                                                slots, handshake, keep-alives, time-outs
// [x] Client                                                InsecureConnect/Connect, states, time-outs
// [x] SendPackets / ReceivePackets / GetNetworkInfo          acks, fragments, RTT, loss, bandwidth
// [x] Message, BlockMessage, MessageFactory, the three streams
// [x] reliable-ordered and unreliable-unordered channels, blocks, budgets
// [x] SetLatency / SetJitter / SetPacketLoss / SetDuplicates seeded simulator on what each end sends
#include <cstddef>
#include <cstdint>

namespace yojimbo {

constexpr int MaxChannels = 64;
constexpr int MaxClients = 64;
constexpr int KeyBytes = 32;
constexpr int MaxAddressLength = 256;

enum ChannelType {
    CHANNEL_TYPE_RELIABLE_ORDERED,
    CHANNEL_TYPE_UNRELIABLE_UNORDERED,
};

struct ChannelConfig {
    ChannelType type = CHANNEL_TYPE_RELIABLE_ORDERED;
    bool disableBlocks = false;
    int sentPacketBufferSize = 1024;
    int messageSendQueueSize = 1024;
    int messageReceiveQueueSize = 1024;
    int maxMessagesPerPacket = 256;
    int packetBudget = -1;  // bytes per packet, -1: no budget
    int maxBlockSize = 256 * 1024;
    int blockFragmentSize = 1024;
    float messageResendTime = 0.1f;
    float blockFragmentResendTime = 0.25f;
};

struct ConnectionConfig {
    int numChannels = 1;
    int maxPacketSize = 8 * 1024;
    ChannelConfig channel[MaxChannels];
};

struct ClientServerConfig : ConnectionConfig {
    uint64_t protocolId = 0;
    int timeout = 5;  // seconds
    int clientMemory = 10 * 1024 * 1024;
    int serverGlobalMemory = 10 * 1024 * 1024;
    int serverPerClientMemory = 10 * 1024 * 1024;
    bool networkSimulator = true;
    int maxSimulatorPackets = 4 * 1024;
    int fragmentPacketsAbove = 1024;
    int packetFragmentSize = 1024;
    int maxPacketFragments = 16;
    int packetReassemblyBufferSize = 64;
    int acksBufferSize = 256;
    int receivedPacketsBufferSize = 256;
    float rttSmoothingFactor = 0.0025f;
    float packetLossSmoothingFactor = 0.1f;
    float bandwidthSmoothingFactor = 0.1f;
};

// A configuration both ends can run on: 1 to MaxChannels channels of a known
// type, block fragments no larger than their blocks, positive queue sizes and
// memory budgets, and a largest packet its fragments can carry. Logs the first
// fault it finds.
bool ValidateClientServerConfig(const ClientServerConfig& config);

// The kit must be initialised before a client or server works; both are
// counted, so nested users pair their calls. False (logged) when the crypto
// library cannot start: the kit stays unusable and nothing is counted.
bool InitializeYojimbo();
void ShutdownYojimbo();

// Fills data with bytes from the crypto library's random source.
void yojimbo_random_bytes(uint8_t* data, int bytes);

// Log levels and printf hooks of the kit's three layers: yojimbo (messages
// and channels), reliable (packets) and netcode (connections). Each starts at
// the error level, printing into the engine log; a null function restores
// that.
#define YOJIMBO_LOG_LEVEL_NONE 0
#define YOJIMBO_LOG_LEVEL_ERROR 1
#define YOJIMBO_LOG_LEVEL_INFO 2
#define YOJIMBO_LOG_LEVEL_DEBUG 3
#define NETCODE_LOG_LEVEL_NONE 0
#define NETCODE_LOG_LEVEL_ERROR 1
#define NETCODE_LOG_LEVEL_INFO 2
#define NETCODE_LOG_LEVEL_DEBUG 3
#define RELIABLE_LOG_LEVEL_NONE 0
#define RELIABLE_LOG_LEVEL_ERROR 1
#define RELIABLE_LOG_LEVEL_INFO 2
#define RELIABLE_LOG_LEVEL_DEBUG 3

typedef int (*PrintfFunction)(const char* format, ...) __attribute__((format(printf, 1, 2)));
void yojimbo_log_level(int level);
void yojimbo_set_printf_function(PrintfFunction function);
void yojimbo_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace yojimbo

void netcode_log_level(int level);
void netcode_set_printf_function(yojimbo::PrintfFunction function);
void netcode_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void reliable_log_level(int level);
void reliable_set_printf_function(yojimbo::PrintfFunction function);
void reliable_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace yojimbo {

enum AddressType {
    ADDRESS_NONE,
    ADDRESS_IPV4,
    ADDRESS_IPV6,
};

// A network address. Only IPv4 is carried; other texts give an invalid
// (ADDRESS_NONE) address.
class Address {
public:
    Address() = default;
    Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port = 0);
    // "a.b.c.d" or "a.b.c.d:port".
    explicit Address(const char* address);
    Address(const char* address, uint16_t port);

    void Clear();
    const uint8_t* GetAddress4() const { return m_ipv4; }
    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }
    AddressType GetType() const { return m_type; }
    bool IsValid() const { return m_type != ADDRESS_NONE; }
    bool IsLoopback() const { return m_type == ADDRESS_IPV4 && m_ipv4[0] == 127; }
    // "a.b.c.d:port" (or "NONE"), cut to bufferSize; returns buffer.
    const char* ToString(char buffer[], int bufferSize) const;

    bool operator==(const Address& other) const;
    bool operator!=(const Address& other) const { return !(*this == other); }

private:
    void Parse(const char* text);

    AddressType m_type = ADDRESS_NONE;
    uint8_t m_ipv4[4] = {};
    uint16_t m_port = 0;
};

// The kit's memory source for its clients and servers.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(size_t size, const char* file, int line) = 0;
    virtual void Free(void* p, const char* file, int line) = 0;
};
// The process heap.
Allocator& GetDefaultAllocator();

}  // namespace yojimbo

#include "yojimbo/yojimbo_message.h"

namespace yojimbo {

// An object in an allocator's memory (null when it has none), and its end.
template <typename T, typename... Args>
T* NewInAllocator(Allocator& allocator, const char* file, int line, Args&&... args) {
    void* memory = allocator.Allocate(sizeof(T), file, line);
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
#define YOJIMBO_NEW(a, T, ...) (::yojimbo::NewInAllocator<T>((a), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__))
#define YOJIMBO_DELETE(a, T, p)                \
    do {                                       \
        if (p) {                               \
            (p)->~T();                         \
            (a).Free((p), __FILE__, __LINE__); \
            (p) = nullptr;                     \
        }                                      \
    } while (0)

template <typename T>
T* MessageFactory::NewMessage() {
    void* memory = m_allocator->Allocate(sizeof(T), __FILE__, __LINE__);
    return memory ? new (memory) T() : nullptr;
}

// A factory class for the game's message types, one case per type:
//   YOJIMBO_MESSAGE_FACTORY_START(GameFactory, NumTypes);
//       YOJIMBO_DECLARE_MESSAGE_TYPE(TYPE_A, MessageA);
//   YOJIMBO_MESSAGE_FACTORY_FINISH();
#define YOJIMBO_MESSAGE_FACTORY_START(factory_class, num_message_types) \
    class factory_class : public yojimbo::MessageFactory {              \
    public:                                                             \
        explicit factory_class(yojimbo::Allocator& allocator)           \
            : yojimbo::MessageFactory(allocator, num_message_types) {}  \
                                                                        \
    protected:                                                          \
        yojimbo::Message* CreateMessageInternal(int type) override {    \
            switch (type) {
#define YOJIMBO_DECLARE_MESSAGE_TYPE(message_type, message_class) \
    case message_type:                                            \
        return NewMessage<message_class>()
#define YOJIMBO_MESSAGE_FACTORY_FINISH() \
    default:                             \
        return nullptr;                  \
        }                                \
        }                                \
        }

// The game's hooks into its client or server.
class Adapter {
public:
    virtual ~Adapter() = default;
    // The memory a client, or each of a server's clients, and the server
    // itself draw from: by default the given allocator, counted against a
    // budget of bytes, past which allocations give null. Made in and freed
    // to allocator.
    virtual Allocator* CreateAllocator(Allocator& allocator, size_t budget);
    // The game's messages, made from allocator; null (the default) leaves
    // the connection without messages.
    virtual MessageFactory* CreateMessageFactory(Allocator& allocator) {
        (void)allocator;
        return nullptr;
    }
    // A client took slot clientIndex, or left it (disconnected, timed out).
    virtual void OnServerClientConnected(int clientIndex) { (void)clientIndex; }
    virtual void OnServerClientDisconnected(int clientIndex) { (void)clientIndex; }
};

constexpr int ConnectTokenBytes = 2048;
// Token life and silence time-out of InsecureConnect's tokens.
constexpr int DefaultTokenExpirySeconds = 30;

// A connect token for clientId to the server at serverAddress, which the
// server's privateKey opens. publicServerAddress is where the client sends
// (the server's address, or a relay's); the server checks its own address
// against serverAddress. Made at createTimestamp (Unix seconds), it expires
// expireSeconds later. False (logged) when the kit is not initialised or an
// argument is unusable.
bool GenerateConnectToken(const uint8_t privateKey[KeyBytes], uint64_t protocolId, uint64_t clientId,
                          const Address& publicServerAddress, const Address& serverAddress, int timeoutSeconds,
                          int expireSeconds, uint64_t createTimestamp, uint8_t connectToken[ConnectTokenBytes]);

// A connection's measures, from its packet layer.
struct NetworkInfo {
    float RTT = 0;                // ms, smoothed
    float packetLoss = 0;         // percent of packets not acked
    float sentBandwidth = 0;      // kbps
    float receivedBandwidth = 0;  // kbps
    float ackedBandwidth = 0;     // kbps
    uint64_t numPacketsSent = 0;
    uint64_t numPacketsReceived = 0;
    uint64_t numPacketsAcked = 0;
};

namespace netcode {
struct ServerConnections;
struct ClientConnection;
}  // namespace netcode

// Threads: a server or client belongs to the thread that calls it.
class Server {
public:
    Server(Allocator& allocator, const uint8_t privateKey[], const Address& address, const ClientServerConfig& config,
           Adapter& adapter, double time);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the server's UDP socket for 1 to MaxClients clients. Nothing runs
    // when the kit is not initialised, the configuration or the client count
    // is invalid or the address cannot be bound (logged).
    void Start(int maxClients);
    // Disconnects every client and frees the socket; a stopped server stays
    // as it is.
    void Stop();
    bool IsRunning() const { return m_running; }
    int GetMaxClients() const { return m_running ? m_maxClients : 0; }
    // While running, with the port the system picked for port 0.
    const Address& GetAddress() const { return m_address; }

    // Moves the server's clock on and runs its connections: reads waiting
    // datagrams (at most kMaxDatagramsPerReceive a call, as ReceivePackets),
    // answers handshakes, sends keep-alives, times out silent clients.
    void AdvanceTime(double time);
    double GetTime() const { return m_time; }

    // One packet to every connected client, and the waiting packets read.
    void SendPackets();
    void ReceivePackets();
    // Zeros for a free slot.
    void GetNetworkInfo(int clientIndex, NetworkInfo& info) const;

    // Messages to and from one client, from that client's allocator; as on
    // the client. A channel error disconnects the client.
    Message* CreateMessage(int clientIndex, int type);
    uint8_t* AllocateBlock(int clientIndex, int bytes);
    void AttachBlockToMessage(int clientIndex, Message* message, uint8_t* block, int bytes);
    void FreeBlock(int clientIndex, uint8_t* block);
    bool CanSendMessage(int clientIndex, int channelIndex) const;
    bool HasMessagesToSend(int clientIndex, int channelIndex) const;
    void SendMessage(int clientIndex, int channelIndex, Message* message);
    Message* ReceiveMessage(int clientIndex, int channelIndex);
    void ReleaseMessage(int clientIndex, Message* message);

    // The network simulator on what the server; after Start sends (the configuration's
    // networkSimulator on): latency and jitter in ms, loss and duplicates in
    // percent. Seeded, so a run repeats.
    void SetLatency(float milliseconds);
    void SetJitter(float milliseconds);
    void SetPacketLoss(float percent);
    void SetDuplicates(float percent);

    int GetNumConnectedClients() const;
    bool IsClientConnected(int clientIndex) const;
    // 0 and an invalid address for a free or out-of-range slot.
    uint64_t GetClientId(int clientIndex) const;
    Address GetClientAddress(int clientIndex) const;
    // Sends the client disconnect packets and frees its slot.
    void DisconnectClient(int clientIndex);
    void DisconnectAllClients();
    // Datagrams refused as malformed, forged, replayed or unexpected.
    uint64_t GetNumDroppedPackets() const { return m_droppedPackets; }

private:
    friend struct netcode::ServerConnections;

    Allocator& m_allocator;
    Adapter& m_adapter;
    ClientServerConfig m_config;
    uint8_t m_privateKey[KeyBytes];
    Address m_address;
    double m_time;
    Allocator* m_globalAllocator = nullptr;  // the server's own, within serverGlobalMemory
    netcode::ServerConnections* m_connections = nullptr;
    uint64_t m_droppedPackets = 0;
    int m_maxClients = 0;
    int m_socket = -1;
    bool m_running = false;
};

enum ClientState {
    CLIENT_STATE_ERROR = -1,
    CLIENT_STATE_DISCONNECTED = 0,
    CLIENT_STATE_CONNECTING,
    CLIENT_STATE_CONNECTED,
};

class Client {
public:
    // Binds the client's UDP socket at address (port 0: any free one). A
    // client that cannot (kit not initialised, invalid configuration or
    // address, bind refused) is in CLIENT_STATE_ERROR.
    Client(Allocator& allocator, const Address& address, const ClientServerConfig& config, Adapter& adapter,
           double time);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Makes its own connect token with the server's private key (a game
    // without a token service) and connects with it.
    void InsecureConnect(const uint8_t privateKey[], uint64_t clientId, const Address& address);
    // Connects with a token from GenerateConnectToken; a malformed token
    // leaves the client in CLIENT_STATE_ERROR.
    void Connect(uint64_t clientId, const uint8_t connectToken[ConnectTokenBytes]);
    // Sends the server disconnect packets when connected.
    void Disconnect();

    // Moves the client's clock on and runs its connection: reads waiting
    // datagrams, sends requests, responses and keep-alives, times out.
    void AdvanceTime(double time);
    double GetTime() const { return m_time; }
    // One packet to the server when connected, and the waiting packets read
    // (at most kMaxDatagramsPerReceive a call).
    void SendPackets();
    void ReceivePackets();
    void GetNetworkInfo(NetworkInfo& info) const;

    // Messages, from the client's allocator. Null when the adapter gave no
    // factory, the type is unknown or the budget is spent.
    Message* CreateMessage(int type);
    uint8_t* AllocateBlock(int bytes);
    void AttachBlockToMessage(Message* message, uint8_t* block, int bytes);
    void FreeBlock(uint8_t* block);
    // Room in the channel's send queue.
    bool CanSendMessage(int channelIndex) const;
    bool HasMessagesToSend(int channelIndex) const;
    // Takes the message's reference. A message the channel cannot take (a
    // full queue, a block above its largest) is a channel error: the client
    // disconnects.
    void SendMessage(int channelIndex, Message* message);
    // The next message in the channel, or null; release it when done.
    Message* ReceiveMessage(int channelIndex);
    void ReleaseMessage(Message* message);

    // The network simulator on what this end sends (the configuration's
    // networkSimulator on): latency and jitter in ms, loss and duplicates in
    // percent. Seeded, so a run repeats.
    void SetLatency(float milliseconds);
    void SetJitter(float milliseconds);
    void SetPacketLoss(float percent);
    void SetDuplicates(float percent);

    ClientState GetClientState() const { return m_state; }
    bool IsConnecting() const { return m_state == CLIENT_STATE_CONNECTING; }
    bool IsConnected() const { return m_state == CLIENT_STATE_CONNECTED; }
    bool IsDisconnected() const { return m_state <= CLIENT_STATE_DISCONNECTED; }
    // Denied, timed out, refused token, or no socket.
    bool ConnectionFailed() const { return m_state == CLIENT_STATE_ERROR; }
    // The bound address, with the port the system picked.
    const Address& GetAddress() const { return m_address; }
    uint64_t GetClientId() const { return m_clientId; }
    // The slot the server gave; -1 until connected.
    int GetClientIndex() const { return m_state == CLIENT_STATE_CONNECTED ? m_clientIndex : -1; }
    int GetMaxClients() const { return m_state == CLIENT_STATE_CONNECTED ? m_maxClients : 0; }
    uint64_t GetNumDroppedPackets() const { return m_droppedPackets; }

private:
    friend struct netcode::ClientConnection;

    Allocator& m_allocator;
    Adapter& m_adapter;
    ClientServerConfig m_config;
    Address m_address;
    double m_time;
    netcode::ClientConnection* m_connection = nullptr;
    uint64_t m_clientId = 0;
    uint64_t m_droppedPackets = 0;
    int m_clientIndex = -1;
    int m_maxClients = 0;
    int m_socket = -1;
    ClientState m_state = CLIENT_STATE_DISCONNECTED;
};

}  // namespace yojimbo
