/*
 * Runs one input through each reply reader in turn and stops at the first broken rule. Refusing an
 * input is a normal result; only what a reader accepts or leaves behind is checked.
 */
#include "fuzz/account_replies_fuzz_driver.h"

#include <sodium.h>

#include <cstring>

#include "tarvel-api/account/account_replies.h"

namespace tavik::fuzz {

bool RunAccountRepliesInput(const u8* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    rde::vector<NodeEntry> nodes;
    ReadNodeList(text, size, nodes);

    rde::string id;
    const FindReply unsent = ReadFindReply(text, size, false, id);
    // With the flag false, no input may yield an id.
    if (unsent == FindReply::Id || !id.empty()) return false;
    const FindReply sent = ReadFindReply(text, size, true, id);
    if (sent != FindReply::Id && !id.empty()) return false;

    if (ReadUploadAccepted(text, size) && !memmem(data, size, "\"ok\"", 4)) return false;

    rde::string sessionId;
    ReadSessionId(text, size, sessionId);

    u8 boxSecret[crypto_box_SECRETKEYBYTES];
    // Fixed bytes make runs repeatable: the same input meets the same key.
    for (u32 i = 0; i < sizeof boxSecret; ++i) boxSecret[i] = u8(0x90 + i);
    u8 boxPublic[crypto_box_PUBLICKEYBYTES];
    crypto_scalarmult_base(boxPublic, boxSecret);
    LockedBuffer<u8> secret;
    if (ReadSessionSecret(text, size, boxPublic, boxSecret, secret) && secret.Empty()) return false;
    return true;
}

}  // namespace tavik::fuzz
