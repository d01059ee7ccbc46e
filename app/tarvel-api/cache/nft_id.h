#pragma once
// A game token's id on the chain: an unsigned 256-bit number as 32 bytes,
// least significant first. Its decimal form is the chain's id text (cache
// keys, file names, chain requests); its Base64 form, 44 characters, serves
// the web API and the inventory documents.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class NftId {
public:
    static constexpr u32 kBytes = 32;
    // 2^256 - 1 has 78 decimal digits.
    static constexpr size_t kMaxIdDigits = 78;

    // From the exact decimal text of a number below 2^256. Any other text
    // is reported and refused, leaving the id as it was.
    bool SetFromPhantasmaId(const char* text);
    // The same for texts known to be ids; a refusal is reported and leaves 0.
    static NftId FromPhantasmaId(const char* text);
    // At most 32 bytes, the rest zero; false (and nothing copied) for more.
    bool SetFromBytes(const u8* bytes, u32 count);

    rde::string PhantasmaId() const;
    rde::string Base64() const;
    const u8* Bytes() const { return m_bytes; }

private:
    u8 m_bytes[kBytes] = {};
};
static_assert(sizeof(NftId) == NftId::kBytes);

}  // namespace tavik
