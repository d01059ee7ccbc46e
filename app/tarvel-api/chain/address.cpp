/*
 * Builds 34-byte chain identities from raw bytes, a public key or text, and turns them back into
 * text. The factories start from the null address and copy bytes only once the input fits, so a
 * refused input never leaves a half-filled value. Parse decodes what follows the prefix letter,
 * then checks the kind byte against that letter; Text goes the other way and keeps its result in
 * m_text.
 */
#include "tarvel-api/chain/address.h"

#include <cstring>

#include "tarvel-api/chain/base58.h"
#include "tarvel-api/tarvel_texts.h"

namespace tavik {
namespace {

// EncodeBase58 takes no length and reads kBase58InputBytes from m_bytes, so the two sizes must
// agree.
static_assert(Address::kSize == u32(kBase58InputBytes));

char PrefixOfKind(u8 kind) { return kind == 1 ? 'P' : kind == 3 ? 'X' : 'S'; }

// Whether decoded bytes may stand behind the prefix letter.
bool PrefixAccepts(char prefix, const Address& address) {
    const u8 kind = address.Bytes()[0];
    switch (prefix) {
        case 'P':
            return !address.IsNull() && kind == 1;
        case 'S':
            // A null address passes whatever its byte 0 holds, matching Kind, which reports 2 for
            // it.
            return address.IsNull() || kind == 2;
        case 'X':
            return !address.IsNull() && kind >= 3;
        default:
            return false;
    }
}

}  // namespace

Address Address::FromBytes(const u8* bytes, u32 count) {
    Address address;
    if (bytes && count == kSize) memcpy(address.m_bytes, bytes, kSize);
    return address;
}

Address Address::FromPublicKey(const u8* key, u32 count) {
    Address address;
    if (!key || (count != 32 && count != 33)) return address;
    address.m_bytes[0] = 1;
    memcpy(address.m_bytes + kSize - count, key, count);
    return address;
}

Address Address::Parse(const char* text, s32 length, bool* error) {
    const size_t n = !text || length < 0 ? 0 : length > 0 ? size_t(length) : strlen(text);
    // A prefix alone fails here: a Base58 length of 0 would read on to a NUL.
    if (n >= 2) {
        u8 decoded[kBase58BufferBytes];
        const s32 count = n - 1 > 0x7FFFFFFF ? -1 : DecodeBase58(decoded, text + 1, s32(n - 1));
        // The buffer has room for 35 bytes, so a decode can succeed with the wrong size.
        if (count == s32(kSize)) {
            const Address address = FromBytes(decoded, kSize);
            if (PrefixAccepts(text[0], address)) return address;
        }
    }
    if (error) *error = true;
    return Address();
}

bool Address::IsNull() const {
    for (u32 i = 1; i <= 32; ++i)
        if (m_bytes[i] != 0) return false;
    return true;
}

u8 Address::Kind() const { return IsNull() ? 2 : m_bytes[0]; }

const rde::string& Address::Text() const {
    // A made text has at least its prefix letter, so empty can only mean not made yet.
    if (m_text.empty()) {
        const char prefix[2] = {PrefixOfKind(Kind()), 0};
        m_text = prefix;
        m_text.append(EncodeBase58(m_bytes).c_str());
    }
    return m_text;
}

rde::string Address::DisplayText() const { return IsNull() ? rde::string(kNullAddressText) : Text(); }

}  // namespace tavik
