#pragma once
// The game's layer over the network kit: the process-wide start-up of the
// kit, its log routed into ours, and the server and client objects with
// their message allocation.
//
// Threads: the start-up count is shared between threads; a server or client
// and its messages belong to the thread that runs the game client or server.
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

struct NetConfig;

// The kit's set-up, held by every NetServer and NetClient through
// GlobalInitializer<YojimboInitializer>.
struct YojimboInitializer {
    static void Initialize();
    static void Shutdown();
};
using YojimboGlobal = GlobalInitializer<YojimboInitializer>;

// The print hook of the kit's three layers: one engine log line, without the
// format's trailing newline (a lone "\n" stays).
int NetworkLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A kit message held for sending: send or release it, then clear the handle.
using NetMessageHandle = Owner<yojimbo::Message>;

class NetServer : public Interface<NetServer> {
public:
    static constexpr int kMaxClients = 64;

    // A server in scope, bound to the configuration's address and port (0:
    // a free one) once started; the kit server is built after it, so the
    // scope's unwind ends the kit server first.
    static NetServer* New(Scope& scope, const NetConfig& config, u16 port, double time);

    yojimbo::Server& Kit() const;
    // Binds and runs with kMaxClients slots (the panel's "Start").
    void Start();
    // A message of type for the client slot, with a block of blockSize bytes
    // attached unless 0, into the empty handle out. False, out unchanged,
    // when the kit has no message or block left (nothing is held then).
    bool AllocateMessage(int clientIndex, NetMessageHandle& out, int type, u32 blockSize);

protected:
    NetServer() = default;
    ~NetServer() = default;
};

class NetClient : public Interface<NetClient> {
public:
    // A client in scope with a fresh id, bound to the configuration's
    // address (any port); built before its kit client, as the server.
    static NetClient* New(Scope& scope, const NetConfig& config, double time);

    yojimbo::Client& Kit() const;
    // Never 0: 0 marks the AI drivers' rows.
    u64 GetClientId() const;
    // Connects with the shared key to the server at address.
    void Connect(const yojimbo::Address& address);
    bool AllocateMessage(NetMessageHandle& out, int type, u32 blockSize);

protected:
    NetClient() = default;
    ~NetClient() = default;
};

class YojimboServer final : public NetServer {
public:
    explicit YojimboServer(const NetConfig& config);
    ~YojimboServer() = default;

    YojimboGlobal m_kit;
    u8 m_privateKey[yojimbo::KeyBytes];
    Ptr<yojimbo::Server> m_server;
};

class YojimboClient final : public NetClient {
public:
    explicit YojimboClient(const NetConfig& config);
    ~YojimboClient() = default;

    YojimboGlobal m_kit;
    u8 m_privateKey[yojimbo::KeyBytes];
    Ptr<yojimbo::Client> m_client;
    u64 m_clientId = 0;
};

template <>
struct Implementation<NetServer> {
    using Type = YojimboServer;
};
template <>
struct Implementation<NetClient> {
    using Type = YojimboClient;
};

}  // namespace tavik
