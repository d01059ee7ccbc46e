#include "tarvel-api/rpc/chain_rpc_api.h"

namespace tavik::phantasma::rpc {

template <class Record>
Record ChainRpcApi::Call(const char* method, ArrayView<const char* const> params,
                         Record (*parse)(const JsonValue&, bool&), RpcError* error) {
    const rde::string body = MakeRpcRequest(method, params);
    RpcError local;
    RpcError& outcome = error ? *error : local;
    const JsonValue& root = m_client.Post(kRpcPath, body.c_str(), &outcome);
    Record result;
    if (outcome.code != 0) return result;
    const JsonValue& value = CheckResponse(root, outcome);
    if (outcome.code != 0) return result;
    bool unreadable = false;
    result = parse(value, unreadable);
    if (unreadable) outcome.code = kRpcUnreadableResult;
    return result;
}

AccountData ChainRpcApi::GetAccount(const char* address, RpcError* error) {
    const char* const params[] = {address};
    return Call("getAccount", ArrayView<const char* const>(params, 1), &ParseAccount, error);
}

TokenData ChainRpcApi::GetTokenData(const char* tokenId, RpcError* error) {
    const char* const params[] = {kGameTokenSymbol, tokenId};
    return Call("getTokenData", ArrayView<const char* const>(params, 2), &ParseTokenData, error);
}

}  // namespace tavik::phantasma::rpc
