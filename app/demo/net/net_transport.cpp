/*
 * Wraps yojimbo's server and client in engine objects, which hold the kit's start-up, a copy of
 * the private key and a pointer to the kit object built in the same scope. The kit objects draw
 * their memory from the engine heap, and the kit's log lines go to the engine log. Server and
 * client share one routine for making a message with its block, and hand it their own kit calls as
 * lambdas. Start-up has to come before a kit object is built, since the allocator passed to it is
 * made there.
 */
#include "net/net_transport.h"

#include <cstdarg>
#include <cstring>

#include "net/net_config.h"
#include "net/net_messages.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/core/heap_object.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

// The kit's memory from the engine heap, where its use is counted.
class KitHeapAllocator final : public yojimbo::Allocator {
public:
    // Blocks come from AlignedMalloc, so Free has to return them through AlignedFree.
    void* Allocate(size_t size, const char*, int) override { return AlignedMalloc(size, 16, GlobalHeapTag()); }
    void Free(void* p, const char*, int) override { AlignedFree(p); }
};

// Made by the first holder of the kit, freed with the kit.
KitHeapAllocator* s_kitAllocator = nullptr;

yojimbo::Allocator& KitAllocator() {
    // Before Initialize and after Shutdown the pointer is null and yojimbo's default allocator is
    // returned instead.
    return s_kitAllocator ? *s_kitAllocator : yojimbo::GetDefaultAllocator();
}

}  // namespace

void YojimboInitializer::Initialize() {
    s_kitAllocator = HeapNew<KitHeapAllocator>();
    // A failed start is not acted on here: the kit's own calls then fail.
    yojimbo::InitializeYojimbo();
    // The three libraries keep separate log levels and print hooks, so each one is set here and
    // put back in Shutdown.
    yojimbo::yojimbo_log_level(YOJIMBO_LOG_LEVEL_INFO);
    netcode_log_level(NETCODE_LOG_LEVEL_INFO);
    reliable_log_level(RELIABLE_LOG_LEVEL_INFO);
    yojimbo::yojimbo_set_printf_function(&NetworkLogPrintf);
    netcode_set_printf_function(&NetworkLogPrintf);
    reliable_set_printf_function(&NetworkLogPrintf);
}

void YojimboInitializer::Shutdown() {
    // The kit's own defaults again, so a later user of the bare kit sees them.
    yojimbo::yojimbo_set_printf_function(nullptr);
    netcode_set_printf_function(nullptr);
    reliable_set_printf_function(nullptr);
    yojimbo::yojimbo_log_level(YOJIMBO_LOG_LEVEL_ERROR);
    netcode_log_level(NETCODE_LOG_LEVEL_ERROR);
    reliable_log_level(RELIABLE_LOG_LEVEL_ERROR);
    yojimbo::ShutdownYojimbo();
    // Freed only after the kit has shut down, then cleared so that KitAllocator() does not return
    // a dead object.
    HeapDelete(s_kitAllocator);
    s_kitAllocator = nullptr;
}

int NetworkLogPrintf(const char* format, ...) {
    if (!format) return 0;
    const size_t length = std::strlen(format);
    LocalScope<128> scope("NetworkLogPrintf");
    const char* text = format;
    // For "abc\n" the length is 4: three characters are copied and the terminator takes the
    // newline's place, so length bytes are enough. The copy lives in scope and is read by the
    // output call below.
    if (length > 1 && format[length - 1] == '\n') {
        char* copy = static_cast<char*>(scope->Alloc(length, 1));
        std::memcpy(copy, format, length - 1);
        copy[length - 1] = 0;
        text = copy;
    }
    va_list args;
    // va_start must name the last declared parameter, so it takes format even when text is the
    // copy.
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The kit's lines have no level of ours: the third field stays empty.
    DebugOutputV(__LINE__, __FILE__, "", "INFO", text, args);
#pragma GCC diagnostic pop
    va_end(args);
    // The length of the format, newline included, not the number of characters printed as with
    // printf.
    return int(length);
}

// --- server ---

static const YojimboServer& Impl(const NetServer* s) { return *static_cast<const YojimboServer*>(s); }
// The downcast holds because New builds a YojimboClient and the base constructor is protected.
static YojimboClient& Impl(NetClient* c) { return *static_cast<YojimboClient*>(c); }
static const YojimboClient& Impl(const NetClient* c) { return *static_cast<const YojimboClient*>(c); }

YojimboServer::YojimboServer(const NetConfig& config) {
    // Reads sizeof m_privateKey bytes, so the configuration's key must be at least that long.
    std::memcpy(m_privateKey, config.privateKey, sizeof m_privateKey);
}

NetServer* NetServer::New(Scope& scope, const NetConfig& config, u16 port, double time) {
    YojimboServer* server = scope.New<YojimboServer>(config);
    server->m_server = scope.New<yojimbo::Server>(KitAllocator(), server->m_privateKey,
                                                  yojimbo::Address(config.bindAddress, port), config,
                                                  GetNetAdapter(), time);
    return server;
}

yojimbo::Server& NetServer::Kit() const { return *Impl(this).m_server; }

void NetServer::Start() { Kit().Start(kMaxClients); }

// The kit's message, its block attached, into out; anything not handed over
// goes back to release.
template <class Create, class Block, class Attach, class Release>
static bool FillHandle(NetMessageHandle& out, u32 blockSize, Create create, Block block, Attach attach,
                       Release release) {
    yojimbo::Message* message = create();
    if (!message) return false;
    // A size of 0 skips the block calls, so a block message can also be made without a block.
    if (blockSize != 0) {
        u8* data = message->IsBlockMessage() ? block(int(blockSize)) : nullptr;
        // A block asked for on a type that carries none is reported; a failed block allocation is
        // not, and just returns false. Both give the message back.
        if (!tqVerifyMsg(message->IsBlockMessage(), "message->IsBlockMessage()") || !data) {
            release(message);
            return false;
        }
        // From here the message owns its block, so releasing the message is enough to free both.
        attach(message, data, int(blockSize));
    }
    // The handle must be empty: storing over a held message would lose the only reference to it.
    if (!tqVerifyMsgBreakLog(!out, "p == 0", "Leak detected")) {
        release(message);
        return false;
    }
    out = message;
    return true;
}

bool NetServer::AllocateMessage(int clientIndex, NetMessageHandle& out, int type, u32 blockSize) {
    tqPROFILE_ZONE("YojimboServer_AllocateMessage");
    yojimbo::Server& kit = Kit();
    // Every lambda uses the same clientIndex, because yojimbo keeps messages and blocks per client
    // slot and they must go back to the slot they came from.
    return FillHandle(
        out, blockSize, [&] { return kit.CreateMessage(clientIndex, type); },
        [&](int bytes) { return kit.AllocateBlock(clientIndex, bytes); },
        [&](yojimbo::Message* m, u8* data, int bytes) { kit.AttachBlockToMessage(clientIndex, m, data, bytes); },
        [&](yojimbo::Message* m) { kit.ReleaseMessage(clientIndex, m); });
}

// --- client ---

YojimboClient::YojimboClient(const NetConfig& config) {
    std::memcpy(m_privateKey, config.privateKey, sizeof m_privateKey);
    while (m_clientId == 0) yojimbo::yojimbo_random_bytes(reinterpret_cast<u8*>(&m_clientId), sizeof m_clientId);
}

NetClient* NetClient::New(Scope& scope, const NetConfig& config, double time) {
    YojimboClient* client = scope.New<YojimboClient>(config);
    client->m_client = scope.New<yojimbo::Client>(KitAllocator(),
                                                  yojimbo::Address(config.bindAddress, 0), config, GetNetAdapter(),
                                                  time);
    return client;
}

yojimbo::Client& NetClient::Kit() const { return *Impl(this).m_client; }
u64 NetClient::GetClientId() const { return Impl(this).m_clientId; }

void NetClient::Connect(const yojimbo::Address& address) {
    Kit().InsecureConnect(Impl(this).m_privateKey, Impl(this).m_clientId, address);
}

bool NetClient::AllocateMessage(NetMessageHandle& out, int type, u32 blockSize) {
    tqPROFILE_ZONE("YojimboClient_AllocateMessage");
    yojimbo::Client& kit = Kit();
    return FillHandle(
        out, blockSize, [&] { return kit.CreateMessage(type); }, [&](int bytes) { return kit.AllocateBlock(bytes); },
        [&](yojimbo::Message* m, u8* data, int bytes) { kit.AttachBlockToMessage(m, data, bytes); },
        [&](yojimbo::Message* m) { kit.ReleaseMessage(m); });
}

}  // namespace tavik
