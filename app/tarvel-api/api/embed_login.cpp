#include "tarvel-api/api/embed_login.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sodium.h>

#include <cinttypes>
#include <cstdio>

#include "tarvel-api/codec/byte_vectors.h"
#include "tavik/core/json_parse.h"

namespace tavik {
namespace {

// The member's text, or empty when it is absent or no string.
const char* OptionalText(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = JsonMember(object, key);
    return value && value->IsString() ? value->GetString() : "";
}

rde::string PersonaName(const char* playerData) {
    if (!*playerData) return rde::string();
    rapidjson::Document data;
    if (!ParseJson(data, playerData, strlen(playerData)) || !data.IsObject()) return rde::string();
    return rde::string(OptionalText(data, "personaname"));
}

}  // namespace

rde::string LoginRequestBody(u64 steamAppId, const rde::vector<u8>& ticket, const char* nonce) {
    const rde::string hex = EncodeBase16(ticket.data(), s32(ticket.size()));
    rapidjson::StringBuffer text(nullptr, kLoginBodyCapacity);
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartObject();
    writer.Key("app_id");
    writer.Uint64(steamAppId);
    writer.Key("tarvel_nonce");
    writer.String(nonce);
    writer.Key("ticket");
    writer.String(hex.c_str(), rapidjson::SizeType(hex.length()));
    writer.EndObject();
    return rde::string(text.GetString(), rde::string::size_type(text.GetSize()));
}

rde::string LoginNonce() {
    u8 bytes[kLoginNonceBytes];
    randombytes_buf(bytes, sizeof bytes);
    const rde::string nonce = EncodeBytesToBase64(bytes, s32(sizeof bytes));
    sodium_memzero(bytes, sizeof bytes);
    return nonce;
}

bool ReadLoginReply(char* text, Account::LoginResult& login, rde::string& applicationId) {
    if (!text) return false;
    rapidjson::Document reply;
    if (!ParseJsonInsitu(reply, text, JsonLimits{kLoginReplyMaxBytes, kJsonMaxDepth}) || !reply.IsObject())
        return false;
    const rapidjson::Value* userId = JsonMember(reply, "user_id");
    const rapidjson::Value* sessionId = JsonMember(reply, "session_id");
    const rapidjson::Value* secret = JsonMember(reply, "secret");
    const rapidjson::Value* address = JsonMember(reply, "address");
    if (!userId || !(userId->IsString() || userId->IsUint64())) return false;
    if (!sessionId || !sessionId->IsString() || !secret || !secret->IsString() || !address || !address->IsString())
        return false;
    bool badAddress = false;
    const Address parsed = Address::Parse(address->GetString(), s32(address->GetStringLength()), &badAddress);
    if (badAddress) return false;

    // Every check is made: from here on the reply is used.
    Account::LoginResult& result = login;
    if (userId->IsString()) {
        result.userId = userId->GetString();
    } else {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%" PRIu64, userId->GetUint64());
        result.userId = digits;
    }
    result.userName = OptionalText(reply, "user_name");
    result.session.id = sessionId->GetString();
    result.session.secret = LockedBuffer<char>(secret->GetString());
    result.session.address = parsed;
    result.session.signingPrivateKey = LockedBuffer<char>(OptionalText(reply, "kp_sig_private"));
    result.session.signingPublicKey = OptionalText(reply, "kp_sig_public");
    result.session.boxPrivateKey = LockedBuffer<char>(OptionalText(reply, "kp_box_private"));
    result.session.boxPublicKey = OptionalText(reply, "kp_box_public");
    result.steamId = OptionalText(reply, "steam_id");
    result.playerData = OptionalText(reply, "player_data");
    result.extra = OptionalText(reply, "extra");
    const char* nickname = OptionalText(reply, "nickname");
    result.nickname = *nickname ? rde::string(nickname) : PersonaName(result.playerData.c_str());
    const rapidjson::Value* appId = JsonMember(reply, "app_id");
    applicationId = appId && appId->IsString() ? appId->GetString() : kFallbackApplicationId;
    return true;
}

}  // namespace tavik
