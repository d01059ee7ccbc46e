#pragma once
// Our stand-in for the yojimbo network kit, with the kit's names, defaults
// and failure results.
//
// [x] ChannelConfig, ConnectionConfig, ClientServerConfig   records, validated
// [x] InitializeYojimbo / ShutdownYojimbo                   required before use
// [x] Address                                               IPv4 text and bytes
// [x] Server                                                Start binds a UDP socket, Stop frees it
// [x] Client                                                binds its UDP socket
// [ ] connections, packets, messages, adapters' factories: later.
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
// counted, so nested users pair their calls.
bool InitializeYojimbo();
void ShutdownYojimbo();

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

// The game's hooks into its client or server. Connections and messages
// (later) ask it for their factories.
class Adapter {
public:
    virtual ~Adapter() = default;
};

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
    // Frees the socket; a stopped server stays as it is.
    void Stop();
    bool IsRunning() const { return m_running; }
    int GetMaxClients() const { return m_running ? m_maxClients : 0; }
    // While running, with the port the system picked for port 0.
    const Address& GetAddress() const { return m_address; }
    int GetNumConnectedClients() const { return 0; }

    void AdvanceTime(double time) { m_time = time; }
    double GetTime() const { return m_time; }

private:
    Allocator& m_allocator;
    Adapter& m_adapter;
    ClientServerConfig m_config;
    uint8_t m_privateKey[KeyBytes];
    Address m_address;
    double m_time;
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

    ClientState GetClientState() const { return m_state; }
    bool IsConnecting() const { return m_state == CLIENT_STATE_CONNECTING; }
    bool IsConnected() const { return m_state == CLIENT_STATE_CONNECTED; }
    bool IsDisconnected() const { return m_state <= CLIENT_STATE_DISCONNECTED; }
    bool ConnectionFailed() const { return m_state == CLIENT_STATE_ERROR; }
    // The bound address, with the port the system picked.
    const Address& GetAddress() const { return m_address; }

    void AdvanceTime(double time) { m_time = time; }
    double GetTime() const { return m_time; }

private:
    Allocator& m_allocator;
    Adapter& m_adapter;
    ClientServerConfig m_config;
    Address m_address;
    double m_time;
    int m_socket = -1;
    ClientState m_state = CLIENT_STATE_DISCONNECTED;
};

}  // namespace yojimbo
