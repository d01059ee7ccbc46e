/*
 * Parses the bytes as JSON and compares what CheckResponse returns with the members found directly
 * in the document. Only a reply with a "result" and no "error" goes on to the account and token
 * readers.
 */
#include "fuzz/chain_reply_fuzz_driver.h"

#include "tarvel-api/rpc/chain_records.h"
#include "tarvel-api/rpc/rpc_reply.h"
#include "tavik/core/json_parse.h"

namespace tavik::fuzz {

bool RunChainReplyInput(const u8* data, size_t size) {
    using namespace phantasma::rpc;
    rapidjson::Document document;
    // As the client reads a reply; a refused text reads as null.
    ParseJson(document, reinterpret_cast<const char*>(data), size);

    RpcError error;
    const JsonValue& value = CheckResponse(document, error);
    const bool object = document.IsObject();
    const JsonValue* failure = FindJsonMember(document, "error");
    const JsonValue* result = FindJsonMember(document, "result");
    if (!object || (!failure && !result)) return error.code == kRpcMalformedReply;
    // Compared by address: a failed reply must give back the document itself, a good one its
    // "result" member.
    if (failure) return error.code != 0 && &value == &document;
    if (&value != result) return false;
    if (FindJsonMember(*result, "error") && error.code == 0) return false;

    bool accountFlag = false;
    const AccountData account = ParseAccount(value, accountFlag);
    if (!value.IsObject() && (!accountFlag || !account.name.empty())) return false;
    bool tokenFlag = false;
    const TokenData token = ParseTokenData(value, tokenFlag);
    // Unlike the account reader, the token reader must not raise its flag even for a value that is
    // no object; its rom just stays empty.
    return !tokenFlag && (value.IsObject() || token.rom.empty());
}

}  // namespace tavik::fuzz
