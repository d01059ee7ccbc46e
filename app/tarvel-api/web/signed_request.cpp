/*
 * Signs a JSON body with HMAC-SHA512 and posts it with the resulting header lines. Both post
 * functions settle the body's length, format their lines into a local scope and end in PostJson,
 * which sends, judges and logs the outcome. The lines are passed on as pointers, so the scope has
 * to stay open until the post returns.
 */
#include "tarvel-api/web/signed_request.h"

#include <sodium.h>

#include <cctype>
#include <cstring>

#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel-api/web/service_log.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/string.h"
#include "tavik/rde/vector.h"
#include "tavik/web/curl_api.h"

namespace tavik {
namespace {

// No body is the empty one, whatever length came with it.
u32 BodyLength(const void* body, u32 length) {
    if (!body) return 0;
    // Length 0 asks for strlen, so such a body must end in a NUL; binary data needs its real
    // length.
    return length == 0 ? u32(strlen(static_cast<const char*>(body))) : length;
}

// The success rule of every web-API call; its outcome goes to the service
// log under the call's name.
bool PostJson(CurlHandle& handle, ReallocBuffer& response, const char* url, const void* body, u32 length,
              CurlHeaders lines) {
    const s32 result = handle.Post(response, body, length, url, ContentType::Json, lines);
    // The handle's status is read only after a completed transfer. Otherwise 0 is noted, and the
    // curl code alone describes the failure.
    const s32 status = result == 0 ? handle.Status() : 0;
    GetServiceLog().Note(EndpointOfUrl(url).c_str(), result, status);
    return result == 0 && status < 400;
}

}  // namespace

void HmacSha512(u8 (&out)[kHmacSha512Bytes], const void* key, u32 keyLength, const void* message, u32 messageLength) {
    crypto_auth_hmacsha512_state state;
    static const u8 kNothing = 0;
    // A null key becomes a key of length 0 with a valid pointer, so the digest is still defined
    // and no null reaches the library.
    crypto_auth_hmacsha512_init(&state, key ? static_cast<const u8*>(key) : &kNothing, key ? keyLength : 0);
    if (message && messageLength != 0)
        crypto_auth_hmacsha512_update(&state, static_cast<const u8*>(message), messageLength);
    crypto_auth_hmacsha512_final(&state, out);
    // The state holds the keyed pads and the inner digest.
    sodium_memzero(&state, sizeof state);
}

rde::string ToLowerText(const rde::string& text) {
    if (text.empty()) return rde::string();
    rde::vector<char> lower;
    lower.resize(text.length(), 0);
    // The cast matters: tolower is undefined for negative values, which a signed char gives for
    // bytes above 127.
    for (u32 i = 0; i < text.length(); ++i) lower[i] = char(tolower(static_cast<unsigned char>(text.c_str()[i])));
    return rde::string(lower.data(), lower.size());
}

const char* MakeSignatureHeader(Scope& scope, const void* body, u32 length, ByteView key, const char* name) {
    // Settling the length again is harmless for callers that already did: a nonzero length passes
    // through, and an empty text measures 0 again.
    length = BodyLength(body, length);
    u8 digest[kHmacSha512Bytes];
    HmacSha512(digest, key.Data(), key.Size(), body, length);
    const rde::string digits = ToLowerText(EncodeBase16(digest, s32(sizeof digest)));
    sodium_memzero(digest, sizeof digest);
    return ScopePrintf(scope, "%s: %s", name ? name : "", digits.c_str());
}

bool PostSigned(CurlHandle& handle, ReallocBuffer& response, const char* url, const void* body, u32 length,
                ByteView key) {
    // Signer and post get this one length, so the digest covers the same bytes that are handed to
    // the post.
    length = BodyLength(body, length);
    LocalScope<512> scope("local");
    // The line takes 6 + 128 + 1 = 135 characters: name and separator, digits, terminator.
    const char* line = MakeSignatureHeader(scope, body, length, key, kHmacHeaderName);
    return PostJson(handle, response, url, body, length, CurlHeaders(&line, 1));
}

bool PostSignedMulti(CurlHandle& handle, ReallocBuffer& response, const char* url, const void* body, u32 length,
                     ArrayView<const ByteView> keys, ArrayView<const char* const> names) {
    length = BodyLength(body, length);
    // Three keys and two names make two lines; the third key is not used.
    const u32 n = keys.Size() < names.Size() ? keys.Size() : names.Size();
    tqAssertMsg(n != 0, "!empty()");
    LocalScope<1024> scope("local");
    const char** lines = n ? scope->Alloc<const char*>(n) : nullptr;
    for (u32 i = 0; i < n; ++i) lines[i] = MakeSignatureHeader(scope, body, length, keys[i], names[i]);
    return PostJson(handle, response, url, body, length, CurlHeaders(lines, n));
}

}  // namespace tavik
