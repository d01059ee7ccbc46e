#include "tarvel-api/web/signed_request.h"

#include <sodium.h>

#include <cctype>
#include <cstring>

#include "tarvel-api/codec/byte_vectors.h"
#include "tavik/core/string.h"
#include "tavik/rde/vector.h"

namespace tavik {
namespace {

u32 BodyLength(const void* body, u32 length) {
    return length == 0 && body ? u32(strlen(static_cast<const char*>(body))) : length;
}

}  // namespace

void HmacSha512(u8 (&out)[kHmacSha512Bytes], const void* key, u32 keyLength, const void* message, u32 messageLength) {
    crypto_auth_hmacsha512_state state;
    static const u8 kNothing = 0;
    crypto_auth_hmacsha512_init(&state, key ? static_cast<const u8*>(key) : &kNothing, key ? keyLength : 0);
    if (message && messageLength != 0) crypto_auth_hmacsha512_update(&state, static_cast<const u8*>(message), messageLength);
    crypto_auth_hmacsha512_final(&state, out);
    // The state holds the keyed pads and the inner digest.
    sodium_memzero(&state, sizeof state);
}

rde::string ToLowerText(const rde::string& text) {
    if (text.empty()) return rde::string();
    rde::vector<char> lower;
    lower.resize(text.length(), 0);
    for (u32 i = 0; i < text.length(); ++i) lower[i] = char(tolower(static_cast<unsigned char>(text.c_str()[i])));
    return rde::string(lower.data(), lower.size());
}

const char* MakeSignatureHeader(Scope& scope, const void* body, u32 length, ByteView key, const char* name) {
    length = BodyLength(body, length);
    u8 digest[kHmacSha512Bytes];
    HmacSha512(digest, key.Data(), key.Size(), body, length);
    const rde::string digits = ToLowerText(EncodeBase16(digest, s32(sizeof digest)));
    sodium_memzero(digest, sizeof digest);
    return ScopePrintf(scope, "%s: %s", name ? name : "", digits.c_str());
}

}  // namespace tavik
