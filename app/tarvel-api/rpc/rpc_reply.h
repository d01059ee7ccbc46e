#pragma once
// The chain's JSON-RPC texts: the request the library sends, and the check
// of a node's reply that finds its result or its error.
#include <rapidjson/document.h>

#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik::phantasma::rpc {

// The outcome of a call: 0, a client code below, or the node's own code.
struct RpcError {
    s32 code = 0;
    rde::string message;  // empty unless the node sent an error text
};

inline constexpr s32 kRpcUnreadableResult = -1;  // a number the record needs could not be read
inline constexpr s32 kRpcAllTriesFailed = -2;    // transfer error, time-out or status 400 or above each time
inline constexpr s32 kRpcMalformedReply = -3;    // no JSON object, or neither "error" nor "result"
inline constexpr s32 kRpcErrorWithoutCode = -4;  // an "error" that is no object, or one without a usable code

// The value to read the result from, or, when the reply reports an error or
// is malformed, the root with error filled in.
const rapidjson::Value& CheckResponse(const rapidjson::Value& root, RpcError& error);

// The compact JSON-RPC 2.0 request of method with its string parameters.
rde::string MakeRpcRequest(const char* method, ArrayView<const char* const> params);

}  // namespace tavik::phantasma::rpc
