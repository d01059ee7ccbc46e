#include "tarvel-api/rpc/rpc_reply.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "tarvel-api/rpc/chain_records.h"

namespace tavik::phantasma::rpc {
namespace {

// An error member: its message when there is one, and the node's code,
// unless that is missing, unreadable or 0, which would pass for success.
void ReadRpcErrorValue(const JsonValue& value, RpcError& error) {
    s32 code = kRpcErrorWithoutCode;
    rde::string message;
    if (value.IsObject()) {
        message = ReadJsonText(value, "message");
        bool unreadable = false;
        const s32 nodeCode = ReadJsonInt32(value, "code", unreadable);
        if (!unreadable && nodeCode != 0) code = nodeCode;
    } else if (value.IsString()) {
        message = rde::string(value.GetString(), value.GetStringLength());
    }
    error.code = code;
    error.message = message;
}

void WriteJsonString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* text) {
    const char* safe = text ? text : "";
    writer.String(safe, rapidjson::SizeType(strlen(safe)));
}

}  // namespace

const JsonValue& CheckResponse(const JsonValue& root, RpcError& error) {
    if (!root.IsObject()) {
        error.code = kRpcMalformedReply;
        return root;
    }
    if (const JsonValue* failure = FindJsonMember(root, "error")) {
        ReadRpcErrorValue(*failure, error);
        return root;
    }
    if (const JsonValue* result = FindJsonMember(root, "result")) {
        if (const JsonValue* failure = FindJsonMember(*result, "error")) ReadRpcErrorValue(*failure, error);
        return *result;
    }
    error.code = kRpcMalformedReply;
    return root;
}

rde::string MakeRpcRequest(const char* method, ArrayView<const char* const> params) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartObject();
    writer.Key("jsonrpc");
    writer.String("2.0");
    writer.Key("method");
    WriteJsonString(writer, method);
    // The nodes take the id as a string in every request.
    writer.Key("id");
    writer.String("1");
    writer.Key("params");
    writer.StartArray();
    for (const char* param : params) WriteJsonString(writer, param);
    writer.EndArray();
    writer.EndObject();
    return rde::string(text.GetString(), u32(text.GetSize()));
}

}  // namespace tavik::phantasma::rpc
