#include "tarvel-api/rpc/rpc_node_client.h"

#include <cstring>
#include <limits>

#include "tarvel-api/web/service_log.h"
#include "tavik/core/assert.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"

namespace tavik {

u64 RandomIndex(u64 count) {
    if (!tqVerifyMsg(count != 0, "count")) return 0;
    std::mt19937& random = GetThreadRandom();
    constexpr u64 kMax = std::numeric_limits<u64>::max();
    // Below the last whole multiple of count every index is equally likely.
    const u64 rest = kMax % count;
    u64 value = 0;
    do {
        const u64 low = random();
        const u64 high = random();
        value = low | high << 32;
    } while (value >= kMax - rest);
    return value % count;
}

RpcNodeClient::RpcNodeClient(const rde::vector<rde::string>& nodes)
    : m_document(nullptr, kParseStackBytes), m_nodes(nodes) {
    m_response.SetCapacity(kResponseCapacity);
    m_response.Clear();
}

rde::string RpcNodeClient::CurrentNode() const {
    const u32 count = u32(m_nodes.size());
    if (count == 0) return rde::string();
    if (m_current < count) return m_nodes[m_current];
    return m_nodes[u32(RandomIndex(count))];
}

const rapidjson::Value& RpcNodeClient::Post(const char* path, const char* body, phantasma::rpc::RpcError* error) {
    CurlHandle handle(false, kConnectTimeoutMs, kTransferTimeoutMs);
    handle.SetReplyLimit(kReplyMaxBytes);
    const Atomic* cancel = CurlCancelScope::Current();
    const u32 tries = m_tries ? m_tries : 1;
    const u32 length = body ? u32(strlen(body)) : 0;
    const u32 count = u32(m_nodes.size());
    bool done = false;
    for (u32 i = 0; i < tries && !done && !(cancel && *cancel != 0); ++i) {
        rde::string url = CurrentNode();
        if (path) url.append(path);
        m_response.Clear();
        const s32 result = handle.Post(m_response, body, length, url.c_str(), ContentType::Json);
        const s32 status = result == 0 ? handle.Status() : 0;
        GetServiceLog().Note(url.c_str(), result, status);
        done = result == 0 && status < 400;
        if (!done && m_current < count) m_current = (m_current + 1) % count;
    }
    if (!done) {
        if (error) error->code = phantasma::rpc::kRpcAllTriesFailed;
        ParseReply("", 0);
        return m_document;
    }
    ParseReply(m_response.Text(), m_response.Size());
    return m_document;
}

void RpcNodeClient::ParseReply(const char* text, u64 length) {
    // The previous reply's values go with their pool: nothing may point
    // into them past this call.
    m_document.SetNull();
    m_document.GetAllocator().Clear();
    // The reply is outside data: the capped iterative reader, so its depth
    // costs no stack. What it refuses reads as null.
    const JsonParseResult parsed = ParseJson(m_document, text, length);
    if (!parsed && length != 0)
        tqLogWarn("Rpc", "Node reply refused at byte %llu: %s", static_cast<unsigned long long>(parsed.offset),
                  parsed.error);
}

}  // namespace tavik
