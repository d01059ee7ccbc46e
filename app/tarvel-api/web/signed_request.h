#pragma once
// Signed posts to the platform web API: JSON bodies carrying one header line
// per key, "<name>: <128 lower-case hex digits>", the HMAC-SHA512 of the exact
// body bytes. A call succeeds when the transfer completes and the status is
// below 400. Reentrant: all state is the caller's (stack, scope, handle and
// buffer); a handle and its buffer belong to one job at a time.
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class CurlHandle;
class ReallocBuffer;
class Scope;

// A key: any length (keys over 128 bytes are hashed first, per HMAC).
using ByteView = ArrayView<const u8>;

inline constexpr u32 kHmacSha512Bytes = 64;
inline constexpr u32 kSignatureDigits = 2 * kHmacSha512Bytes;
inline constexpr char kHmacHeaderName[] = "HMAC";
inline constexpr char kSessionHmacHeaderName[] = "SESSION_HMAC";

void HmacSha512(u8 (&out)[kHmacSha512Bytes], const void* key, u32 keyLength, const void* message, u32 messageLength);

// Only A to Z change.
rde::string ToLowerText(const rde::string& text);

// "<name>: <digits>" in scope, freed when it unwinds. A length of 0 with a
// body measures the body as NUL-terminated text.
const char* MakeSignatureHeader(Scope& scope, const void* body, u32 length, ByteView key, const char* name);

// A JSON POST signed with key in the "HMAC" header. True iff the transfer
// completed and the status is below 400; the reply bytes stay in response
// either way, for the caller to read. Length 0 as for MakeSignatureHeader.
bool PostSigned(CurlHandle& handle, ReallocBuffer& response, const char* url, const void* body, u32 length,
                ByteView key);
// The same with one header per key, named by position and in key order; the
// surplus of the longer list is ignored. No pair is reported ("!empty()") and
// the post goes out unsigned.
bool PostSignedMulti(CurlHandle& handle, ReallocBuffer& response, const char* url, const void* body, u32 length,
                     ArrayView<const ByteView> keys, ArrayView<const char* const> names);

}  // namespace tavik
