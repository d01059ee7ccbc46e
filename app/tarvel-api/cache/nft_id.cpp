#include "tarvel-api/cache/nft_id.h"

#include <cstring>

#include "tarvel-api/chain/big_integer.h"
#include "tarvel-api/codec/byte_vectors.h"
#include "tavik/core/assert.h"

namespace tavik {

bool NftId::SetFromPhantasmaId(const char* text) {
    // The text comes from a node, and reading a long number costs the square
    // of its length: no more digits than 2^256 has.
    if (!text || strnlen(text, kMaxIdDigits + 1) > kMaxIdDigits) return false;
    bool error = false;
    const BigInteger i(text, &error);
    if (error) return false;
    // Leading zeros, a sign or line breaks would give a second text for one
    // id, and so a second cache entry.
    if (!tqVerifyMsg(0 == i.ToString().compare(text), "0==i.ToString().compare(text)")) return false;
    // The bytes hold the magnitude: a negative number fails the second check.
    const rde::vector<u8> bytes = i.ToBytes();
    NftId parsed;
    if (!parsed.SetFromBytes(bytes.data(), bytes.size())) return false;
    if (!tqVerifyMsg(0 == parsed.PhantasmaId().compare(text), "0==PhantasmaId().compare(text)")) return false;
    *this = parsed;
    return true;
}

NftId NftId::FromPhantasmaId(const char* text) {
    NftId result;
    const bool ok = result.SetFromPhantasmaId(text);
    tqAssertMsg(ok, "ok");
    tqAssertMsg(result.PhantasmaId() == text, "result.PhantasmaId() == text");
    return result;
}

bool NftId::SetFromBytes(const u8* bytes, u32 count) {
    if (count > kBytes) return false;
    memset(m_bytes, 0, kBytes);
    if (bytes && count) memcpy(m_bytes, bytes, count);
    return true;
}

rde::string NftId::PhantasmaId() const {
    u32 limbs[kBytes / 4];
    for (u32 i = 0; i < kBytes / 4; ++i)
        limbs[i] = u32(m_bytes[4 * i]) | u32(m_bytes[4 * i + 1]) << 8 | u32(m_bytes[4 * i + 2]) << 16 |
                   u32(m_bytes[4 * i + 3]) << 24;
    return BigInteger::FromLimbs(limbs, kBytes / 4).ToString();
}

rde::string NftId::Base64() const { return EncodeBytesToBase64(m_bytes, s32(kBytes)); }

}  // namespace tavik
