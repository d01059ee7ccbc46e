#pragma once
// The chain's JSON-RPC client: it posts to one node of its list at a time,
// moving to the next after a failed attempt. Its reply body collects in the
// response buffer, which starts large enough for the usual replies.
#include <rapidjson/document.h>

#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/web/curl_api.h"

namespace tavik {

class RpcNodeClient {
public:
    static constexpr size_t kParseStackBytes = 1024;
    static constexpr u64 kResponseCapacity = 16384;
    static constexpr u32 kTries = 3;

    explicit RpcNodeClient(const rde::vector<rde::string>& nodes);
    RpcNodeClient(const RpcNodeClient&) = delete;
    RpcNodeClient& operator=(const RpcNodeClient&) = delete;

    rapidjson::Document& Document() { return m_document; }
    ReallocBuffer& Response() { return m_response; }
    const rde::vector<rde::string>& Nodes() const { return m_nodes; }
    u32 CurrentNode() const { return m_current; }
    u32 Tries() const { return m_tries; }

private:
    rapidjson::Document m_document;
    ReallocBuffer m_response;
    rde::vector<rde::string> m_nodes;
    u32 m_current = 0;
    u32 m_tries = kTries;
};

}  // namespace tavik
