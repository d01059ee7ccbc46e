#include "yojimbo/yojimbo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/os/os_socket.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"

namespace yojimbo {

namespace {

constexpr const char* kYojimboChannel = "yojimbo";
// A budget above this is a broken configuration, not a big game.
constexpr int kYojimboMaxMemoryBudget = 1 << 30;

constinit tavik::Atomic s_yojimboInitialized{0};

bool YojimboReady(const char* what) {
    if (int(s_yojimboInitialized) > 0) return true;
    tqLogError(kYojimboChannel, "%s used before InitializeYojimbo", what);
    return false;
}

bool YojimboChannelIsValid(const ChannelConfig& c, int index) {
    const char* fault = nullptr;
    if (c.type != CHANNEL_TYPE_RELIABLE_ORDERED && c.type != CHANNEL_TYPE_UNRELIABLE_UNORDERED)
        fault = "unknown channel type";
    else if (c.sentPacketBufferSize <= 0 || c.messageSendQueueSize <= 0 || c.messageReceiveQueueSize <= 0 ||
             c.maxMessagesPerPacket <= 0)
        fault = "queue sizes must be positive";
    else if (!c.disableBlocks && (c.maxBlockSize <= 0 || c.blockFragmentSize <= 0))
        fault = "block sizes must be positive";
    else if (!c.disableBlocks && c.blockFragmentSize > c.maxBlockSize)
        fault = "block fragment larger than the largest block";
    if (!fault) return true;
    tqLogError(kYojimboChannel, "channel %d: %s", index, fault);
    return false;
}

class YojimboHeapAllocator final : public Allocator {
public:
    void* Allocate(size_t size, const char*, int) override { return std::malloc(size); }
    void Free(void* p, const char*, int) override { std::free(p); }
};

}  // namespace

bool ValidateClientServerConfig(const ClientServerConfig& config) {
    const char* fault = nullptr;
    if (config.numChannels < 1 || config.numChannels > MaxChannels)
        fault = "channel count outside 1..MaxChannels";
    else if (config.maxPacketSize <= 0)
        fault = "largest packet must be positive";
    else if (config.packetFragmentSize <= 0 || config.maxPacketFragments <= 0 ||
             config.maxPacketSize > config.packetFragmentSize * config.maxPacketFragments)
        fault = "largest packet does not fit its fragments";
    else if (config.clientMemory <= 0 || config.serverGlobalMemory <= 0 || config.serverPerClientMemory <= 0 ||
             config.clientMemory > kYojimboMaxMemoryBudget || config.serverGlobalMemory > kYojimboMaxMemoryBudget ||
             config.serverPerClientMemory > kYojimboMaxMemoryBudget)
        fault = "memory budget outside 1 byte..1 GiB";
    if (fault) {
        tqLogError(kYojimboChannel, "invalid configuration: %s", fault);
        return false;
    }
    for (int i = 0; i < config.numChannels; ++i)
        if (!YojimboChannelIsValid(config.channel[i], i)) return false;
    return true;
}

bool InitializeYojimbo() {
    ++s_yojimboInitialized;
    return true;
}

void ShutdownYojimbo() {
    if (int(s_yojimboInitialized) <= 0) {
        tqLogError(kYojimboChannel, "ShutdownYojimbo without InitializeYojimbo");
        return;
    }
    --s_yojimboInitialized;
}

Allocator& GetDefaultAllocator() {
    static YojimboHeapAllocator s_heap;
    return s_heap;
}

// ---------------------------------------------------------------------------
// Address

Address::Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
    : m_type(ADDRESS_IPV4), m_ipv4{a, b, c, d}, m_port(port) {}

Address::Address(const char* address) { Parse(address); }

Address::Address(const char* address, uint16_t port) {
    Parse(address);
    if (IsValid()) m_port = port;
}

void Address::Clear() { *this = Address(); }

void Address::Parse(const char* text) {
    Clear();
    if (!text) return;
    unsigned value[5] = {};
    int parts = 0;
    const char* p = text;
    for (; parts < 5; ++parts) {
        if (*p < '0' || *p > '9') return;
        unsigned v = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
            v = v * 10 + unsigned(*p - '0');
            if (digits > 5) return;
        }
        value[parts] = v;
        const char separator = parts < 3 ? '.' : ':';
        if (*p == '\0' && parts >= 3) {
            ++parts;
            break;
        }
        if (*p != separator) return;
        ++p;
    }
    if (*p != '\0' || parts < 4) return;
    for (int i = 0; i < 4; ++i)
        if (value[i] > 255) return;
    if (parts == 5 && value[4] > 65535) return;
    m_type = ADDRESS_IPV4;
    for (int i = 0; i < 4; ++i) m_ipv4[i] = uint8_t(value[i]);
    m_port = parts == 5 ? uint16_t(value[4]) : 0;
}

const char* Address::ToString(char buffer[], int bufferSize) const {
    if (!buffer || bufferSize <= 0) return buffer;
    if (m_type == ADDRESS_IPV4)
        std::snprintf(buffer, size_t(bufferSize), "%u.%u.%u.%u:%u", m_ipv4[0], m_ipv4[1], m_ipv4[2], m_ipv4[3],
                      unsigned(m_port));
    else
        std::snprintf(buffer, size_t(bufferSize), "NONE");
    return buffer;
}

bool Address::operator==(const Address& other) const {
    if (m_type != other.m_type) return false;
    if (m_type == ADDRESS_NONE) return true;
    return m_port == other.m_port && std::memcmp(m_ipv4, other.m_ipv4, 4) == 0;
}

// ---------------------------------------------------------------------------
// Sockets of the client and the server

namespace {

// Binds a UDP socket at address; the port the system picked goes back into
// it. -1 when it cannot, logged.
int BindYojimboSocket(Address& address, const char* who) {
    char text[MaxAddressLength];
    if (address.GetType() != ADDRESS_IPV4) {
        tqLogError(kYojimboChannel, "%s: no IPv4 address to bind", who);
        return -1;
    }
    const uint8_t* bytes = address.GetAddress4();
    const tavik::u8 ipv4[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    tavik::os::Socket socket;
    const int error = tavik::os::BindUdp(ipv4, address.GetPort(), &socket);
    if (error != 0) {
        tqLogError(kYojimboChannel, "%s: cannot bind %s (error %d)", who, address.ToString(text, sizeof text), error);
        return -1;
    }
    address.SetPort(tavik::os::SocketPort(socket));
    return socket.handle;
}

void CloseYojimboSocket(int& handle) {
    tavik::os::Socket socket{handle};
    tavik::os::CloseSocket(&socket);
    handle = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Server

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
    // The key must not outlive the server in freed memory.
    std::memset(m_privateKey, 0, KeyBytes);
}

void Server::Start(int maxClients) {
    if (m_running) Stop();
    if (!YojimboReady("Server::Start")) return;
    if (maxClients < 1 || maxClients > MaxClients) {
        tqLogError(kYojimboChannel, "Server::Start: %d clients outside 1..MaxClients", maxClients);
        return;
    }
    if (!ValidateClientServerConfig(m_config)) return;
    m_socket = BindYojimboSocket(m_address, "Server::Start");
    if (m_socket < 0) return;
    m_maxClients = maxClients;
    m_running = true;
}

void Server::Stop() {
    if (!m_running) return;
    CloseYojimboSocket(m_socket);
    m_maxClients = 0;
    m_running = false;
}

// ---------------------------------------------------------------------------
// Client

Client::Client(Allocator& allocator, const Address& address, const ClientServerConfig& config, Adapter& adapter,
               double time)
    : m_allocator(allocator), m_adapter(adapter), m_config(config), m_address(address), m_time(time) {
    if (!YojimboReady("Client") || !ValidateClientServerConfig(m_config)) {
        m_state = CLIENT_STATE_ERROR;
        return;
    }
    m_socket = BindYojimboSocket(m_address, "Client");
    if (m_socket < 0) m_state = CLIENT_STATE_ERROR;
}

Client::~Client() { CloseYojimboSocket(m_socket); }

}  // namespace yojimbo
