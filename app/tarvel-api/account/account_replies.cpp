/*
 * Turns JSON replies into plain values for the account's jobs, with a fresh document for each call
 * and no state kept between calls. Small helpers check that a member is there and has the right
 * type, so a missing member and one of the wrong type end the same way. Texts are copied out
 * before the document goes, so results do not depend on the reply's buffer. The session secret
 * takes a longer way: Base64 is decoded, then the sealed box is opened into locked memory.
 */
#include "tarvel-api/account/account_replies.h"

#include <rapidjson/document.h>
#include <sodium.h>

#include <cstring>

#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/web/json_text.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik {
namespace {

constexpr char kBoardNotFound[] = "not found";

// The object test comes before any member is looked up, because rapidjson allows that only on an
// object.
bool ParseObject(const char* text, u64 length, rapidjson::Document& document) {
    return ParseJson(document, text, length) && document.IsObject();
}

// The result points into the document and is valid only as long as that lives.
const rapidjson::Value* StringMember(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = JsonMember(object, key);
    return value && value->IsString() ? value : nullptr;
}

// A number written as 1.0 or as the text "1" does not pass, since rapidjson does not hold either
// as an integer.
bool NonZeroInteger(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = JsonMember(object, key);
    return value && value->IsInt64() && value->GetInt64() != 0;
}

}  // namespace

void ReadNodeList(const char* text, u64 length, rde::vector<NodeEntry>& nodes) {
    // Checked before parsing, so an oversized reply costs no parse.
    if (length > kNodeListReplyCap) {
        tqLogWarn("Account", "Node list refused: %llu bytes", static_cast<unsigned long long>(length));
        return;
    }
    rapidjson::Document document;
    if (!ParseJson(document, text, length) || !document.IsArray()) return;
    for (const rapidjson::Value& element : document.GetArray()) {
        if (!element.IsObject()) return;
        const rapidjson::Value* url = StringMember(element, "url");
        const rapidjson::Value* location = StringMember(element, "location");
        // Nodes already added stay: if the second of three elements has no location, the caller
        // gets one node.
        if (!url || !location) return;
        nodes.push_back(NodeEntry{JsonText(*url), JsonText(*location)});
    }
}

FindReply ReadFindReply(const char* text, u64 length, bool sent, rde::string& id) {
    rapidjson::Document document;
    if (!ParseObject(text, length, document)) return FindReply::Failed;
    const rapidjson::Value* found = StringMember(document, "id");
    // An id in a reply whose post failed is not used; the code falls through to "error" and,
    // without "not found" there, ends as Failed.
    if (sent && found) {
        id = JsonText(*found);
        return FindReply::Id;
    }
    const rapidjson::Value* error = StringMember(document, "error");
    if (error && strcmp(error->GetString(), kBoardNotFound) == 0) return FindReply::NotFound;
    return FindReply::Failed;
}

bool ReadUploadAccepted(const char* text, u64 length) {
    rapidjson::Document document;
    if (!ParseObject(text, length, document)) return false;
    const rapidjson::Value* ok = JsonMember(document, "ok");
    // With "ok" true, "inserted" 0 and "replaced" 1 the upload is accepted; with both at 0 it is
    // not.
    return ok && !ok->IsNull() && (NonZeroInteger(document, "inserted") || NonZeroInteger(document, "replaced"));
}

bool ReadSessionId(const char* text, u64 length, rde::string& id) {
    rapidjson::Document document;
    if (!ParseObject(text, length, document)) return false;
    const rapidjson::Value* found = StringMember(document, "id");
    if (!found) return false;
    id = JsonText(*found);
    return true;
}

bool ReadSessionSecret(const char* text, u64 length, const u8* boxPublic, const u8* boxSecret,
                       LockedBuffer<u8>& secret) {
    // Ties the header's constant to libsodium's, so the header need not include the library.
    static_assert(kSealedSecretOverhead == crypto_box_SEALBYTES);
    rapidjson::Document document;
    if (!ParseObject(text, length, document)) return false;
    const rapidjson::Value* sealed = StringMember(document, "secret");
    if (!sealed) return false;
    const rde::vector<u8> box = DecodeBase64ToBytes(sealed->GetString(), s32(sealed->GetStringLength()));
    // Refuses a box with nothing inside and keeps the unsigned subtraction below from wrapping. A
    // box of 80 bytes gives a secret of 32.
    if (box.size() <= kSealedSecretOverhead) return false;
    if (!secret.Resize(box.size() - kSealedSecretOverhead)) return false;
    // Opening also checks the box's tag, so altered data fails. The buffer already has its size by
    // then; use it only when this returns true.
    return crypto_box_seal_open(secret.Data(), box.data(), box.size(), boxPublic, boxSecret) == 0;
}

}  // namespace tavik
