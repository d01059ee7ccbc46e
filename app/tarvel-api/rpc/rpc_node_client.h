#pragma once
// The chain's JSON-RPC transport: it posts to one node of its list at a time,
// moving to the next after a failed attempt, so a node that failed is not
// tried first again by later requests and one that answered stays current.
// Its reply body collects in the response buffer, which starts large enough
// for the usual replies. One client belongs to the job that built it.
#include <rapidjson/document.h>

#include "tarvel-api/rpc/rpc_reply.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/web/curl_api.h"

namespace tavik {

// A uniform index in [0, count) from the thread's generator; 0 after the
// "count" report for count 0.
u64 RandomIndex(u64 count);

class RpcNodeClient {
public:
    static constexpr size_t kParseStackBytes = 1024;
    static constexpr u64 kResponseCapacity = 16384;
    // An account's balances with every token id it owns fit many times over.
    static constexpr u64 kReplyMaxBytes = 8ull << 20;
    static constexpr u32 kTries = 3;
    static constexpr long kConnectTimeoutMs = 60000;
    static constexpr long kTransferTimeoutMs = 120000;

    explicit RpcNodeClient(const rde::vector<rde::string>& nodes);
    RpcNodeClient(const RpcNodeClient&) = delete;
    RpcNodeClient& operator=(const RpcNodeClient&) = delete;

    // Posts body to each node's address followed by path (no separator
    // added) until one try succeeds: the transfer completes with a status
    // below 400. The reply's root, valid until the next Post; null when it
    // is not JSON or, with error's code set to -2, when every try failed.
    const rapidjson::Value& Post(const char* path, const char* body, phantasma::rpc::RpcError* error);
    // The node for the next try: "" without nodes, a random one once the
    // index has left the list.
    rde::string CurrentNode() const;

    rapidjson::Document& Document() { return m_document; }
    ReallocBuffer& Response() { return m_response; }
    const rde::vector<rde::string>& Nodes() const { return m_nodes; }
    u32 Current() const { return m_current; }
    void SetCurrent(u32 current) { m_current = current; }
    u32 Tries() const { return m_tries; }
    // 0 counts as one try.
    void SetTries(u32 tries) { m_tries = tries; }

private:
    // Replaces the document with the reply's JSON, or with null.
    void ParseReply(const char* text, u64 length);

    rapidjson::Document m_document;
    ReallocBuffer m_response;
    rde::vector<rde::string> m_nodes;
    u32 m_current = 0;
    u32 m_tries = kTries;
};

}  // namespace tavik
