#include "tarvel-api/rpc/rpc_node_client.h"

namespace tavik {

RpcNodeClient::RpcNodeClient(const rde::vector<rde::string>& nodes)
    : m_document(nullptr, kParseStackBytes), m_nodes(nodes) {
    m_response.SetCapacity(kResponseCapacity);
    m_response.Clear();
}

}  // namespace tavik
