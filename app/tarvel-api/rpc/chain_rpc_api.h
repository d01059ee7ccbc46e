#pragma once
// The two chain calls the library makes, over one RpcNodeClient: an
// account's state and one token of the game's symbol. A call blocks until a
// node answered or every try failed; read its record only while the error
// record's code is still 0 afterwards.
#include "tarvel-api/rpc/chain_records.h"
#include "tarvel-api/rpc/rpc_node_client.h"

namespace tavik::phantasma::rpc {

inline constexpr char kRpcPath[] = "/rpc";
inline constexpr char kGameTokenSymbol[] = "QOVA";

class ChainRpcApi {
public:
    explicit ChainRpcApi(RpcNodeClient& client) : m_client(client) {}

    // error may be null. An error record that arrives with a non-zero code
    // still sends the request, but the reply is left unread.
    AccountData GetAccount(const char* address, RpcError* error);
    TokenData GetTokenData(const char* tokenId, RpcError* error);

private:
    template <class Record>
    Record Call(const char* method, ArrayView<const char* const> params, Record (*parse)(const JsonValue&, bool&),
                RpcError* error);

    RpcNodeClient& m_client;
};

}  // namespace tavik::phantasma::rpc
