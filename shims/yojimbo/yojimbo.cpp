/*
 * Provides the ground the network layers stand on: a counted start-up, configuration checks,
 * random bytes, log routing, the default heap and IPv4 addresses. InitializeYojimbo raises a
 * counter that YojimboReady tests and ShutdownYojimbo lowers. The three layers' printf functions
 * share one routine, YojimboLogV, which filters by that layer's level and then writes to its hook
 * or to the engine log. Addresses are parsed completely before any field is set, so unusable text
 * leaves an invalid address.
 */
#include "yojimbo/yojimbo.h"

#include <sodium.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"
#include "yojimbo/netcode.h"
#include "yojimbo/reliable.h"

namespace yojimbo {

namespace {

constexpr const char* kYojimboChannel = "yojimbo";
// A budget above this is a broken configuration, not a big game.
constexpr int kYojimboMaxMemoryBudget = 1 << 30;
constexpr int kYojimboMaxDatagramPayload = netcode::kMaxPayloadBytes;
constexpr int kYojimboFragmentHeader = reliable::kFragmentHeaderBytes;

// Counts initialisations not yet matched by a shutdown. Constant initialisation gives it its zero
// before any run-time initialiser can read it.
constinit tavik::Atomic s_yojimboInitialized{0};

}  // namespace

// The caller passes its own name in what, which appears in the log when the count is zero.
bool YojimboReady(const char* what) {
    if (int(s_yojimboInitialized) > 0) return true;
    tqLogError(kYojimboChannel, "%s used before InitializeYojimbo", what);
    return false;
}

namespace {

// Reports the first fault found, with index used only in the message. Block sizes are not examined
// when blocks are disabled, so a channel without blocks may leave them at zero.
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

// Ignores the file and line arguments. A failed malloc comes back as null, which AllocateArray and
// NewInAllocator pass on to their callers.
class YojimboHeapAllocator final : public Allocator {
public:
    void* Allocate(size_t size, const char*, int) override { return std::malloc(size); }
    void Free(void* p, const char*, int) override { std::free(p); }
};

}  // namespace

// The tests form one chain, so only the first fault is logged even when several settings are
// wrong.
bool ValidateClientServerConfig(const ClientServerConfig& config) {
    const char* fault = nullptr;
    if (config.numChannels < 1 || config.numChannels > MaxChannels)
        fault = "channel count outside 1..MaxChannels";
    else if (config.maxPacketSize <= 0)
        fault = "largest packet must be positive";
    else if (config.packetFragmentSize <= 0 || config.maxPacketFragments <= 0 ||
             config.maxPacketSize > config.packetFragmentSize * config.maxPacketFragments)
        fault = "largest packet does not fit its fragments";
    // A whole packet or a fragment with its header rides in one sealed datagram.
    else if (config.fragmentPacketsAbove <= 0 || config.fragmentPacketsAbove > kYojimboMaxDatagramPayload ||
             config.packetFragmentSize + kYojimboFragmentHeader > kYojimboMaxDatagramPayload ||
             config.maxPacketFragments > 256)
        fault = "packets or fragments too large for a datagram";
    else if (config.packetReassemblyBufferSize <= 0 || config.acksBufferSize <= 0 ||
             config.receivedPacketsBufferSize <= 0)
        fault = "packet buffer sizes must be positive";
    else if (config.clientMemory <= 0 || config.serverGlobalMemory <= 0 || config.serverPerClientMemory <= 0 ||
             config.clientMemory > kYojimboMaxMemoryBudget || config.serverGlobalMemory > kYojimboMaxMemoryBudget ||
             config.serverPerClientMemory > kYojimboMaxMemoryBudget)
        fault = "memory budget outside 1 byte..1 GiB";
    if (fault) {
        tqLogError(kYojimboChannel, "invalid configuration: %s", fault);
        return false;
    }
    // Reached only once numChannels is known to lie within 1..MaxChannels, which keeps the index
    // inside the channel array.
    for (int i = 0; i < config.numChannels; ++i)
        if (!YojimboChannelIsValid(config.channel[i], i)) return false;
    return true;
}

bool InitializeYojimbo() {
    // sodium_init is safe to repeat: 1 means it already ran.
    if (sodium_init() < 0) {
        tqLogError(kYojimboChannel, "InitializeYojimbo: the crypto library failed to start");
        return false;
    }
    // Counted only after the crypto library has started, so a failed call needs no matching
    // shutdown.
    ++s_yojimboInitialized;
    return true;
}

void ShutdownYojimbo() {
    // An unmatched call must not take the count below zero, or the next InitializeYojimbo would
    // bring it only back to zero and the kit would still count as not ready.
    if (int(s_yojimboInitialized) <= 0) {
        tqLogError(kYojimboChannel, "ShutdownYojimbo without InitializeYojimbo");
        return;
    }
    // Only the count changes; the crypto library is left running.
    --s_yojimboInitialized;
}

void yojimbo_random_bytes(uint8_t* data, int bytes) {
    // A negative count would become a huge size in the cast below, so it is turned away here and
    // data stays untouched.
    if (!data || bytes <= 0) return;
    randombytes_buf(data, size_t(bytes));
}

// ---------------------------------------------------------------------------
// Log levels and printf hooks

namespace {

// One layer's log settings. The hook is atomic, so it can be replaced while another thread is
// logging.
struct YojimboLogLayer {
    const char* channel;
    tavik::Atomic level{YOJIMBO_LOG_LEVEL_ERROR};
    // The format attribute does not carry into a template argument.
    std::atomic<int (*)(const char*, ...)> function{nullptr};
};

constinit YojimboLogLayer s_yojimboLog{"yojimbo"};
constinit YojimboLogLayer s_netcodeLog{"netcode"};
constinit YojimboLogLayer s_reliableLog{"reliable"};

// A message passes when its level is above NONE and no higher than the layer's: at INFO, errors
// and info pass and debug does not. The filter runs before formatting, so suppressed messages cost
// little.
void YojimboLogV(YojimboLogLayer& layer, int level, const char* format, va_list args) {
    if (level <= YOJIMBO_LOG_LEVEL_NONE || level > int(layer.level)) return;
    // Longer messages are cut to 1023 characters; vsnprintf still ends them with a null.
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    // Loaded once, so the pointer tested is the pointer called even if the hook is cleared in
    // between.
    if (auto function = layer.function.load()) {
        // The text is already formatted. Passing it as an argument keeps a percent sign in it from
        // being read as a new conversion.
        function("%s", line);
        return;
    }
    static constexpr const char* kLevelNames[] = {"", "ERROR", "INFO", "DEBUG"};
    // A layer's level can be set above DEBUG, so larger message levels are clamped to the last
    // name instead of reading past the table.
    tavik::LogPrintf(__LINE__, __FILE__, kLevelNames[level > 3 ? 3 : level], layer.channel, "%s", line);
}

}  // namespace

void yojimbo_log_level(int level) { s_yojimboLog.level = level; }
void yojimbo_set_printf_function(PrintfFunction function) { s_yojimboLog.function = function; }
void yojimbo_printf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    YojimboLogV(s_yojimboLog, level, format, args);
    va_end(args);
}

}  // namespace yojimbo

void netcode_log_level(int level) { yojimbo::s_netcodeLog.level = level; }
void netcode_set_printf_function(yojimbo::PrintfFunction function) { yojimbo::s_netcodeLog.function = function; }
void netcode_printf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    yojimbo::YojimboLogV(yojimbo::s_netcodeLog, level, format, args);
    va_end(args);
}
// The packet endpoint logs its drops at DEBUG, so they stay silent until this raises the level
// from its ERROR default.
void reliable_log_level(int level) { yojimbo::s_reliableLog.level = level; }
void reliable_set_printf_function(yojimbo::PrintfFunction function) { yojimbo::s_reliableLog.function = function; }
void reliable_printf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    yojimbo::YojimboLogV(yojimbo::s_reliableLog, level, format, args);
    va_end(args);
}

namespace yojimbo {

// Built on the first call and shared by all callers, so memory obtained through one reference can
// be freed through another.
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

// Clears first and assigns only at the end, so each early return leaves ADDRESS_NONE. The value
// array holds four address numbers and an optional port.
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
            // Stops at the seventh digit, long before v could overflow. Shorter numbers that are
            // still too large, such as 256 or 70000, fail the range checks further down.
            if (digits > 5) return;
        }
        value[parts] = v;
        // Dots follow the first three numbers and a colon the fourth, so "1.2.3" fails for want of
        // a fourth number.
        const char separator = parts < 3 ? '.' : ':';
        // The text may end after the fourth number or the port. The break skips the loop's own
        // increment, so the number just read is counted here.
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
    // The port's limit applies only when one was given; without it the port becomes 0.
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
    // Two invalid addresses are equal whatever their ports, since SetPort can store a port in an
    // address that has no type.
    if (m_type == ADDRESS_NONE) return true;
    return m_port == other.m_port && std::memcmp(m_ipv4, other.m_ipv4, 4) == 0;
}

}  // namespace yojimbo
