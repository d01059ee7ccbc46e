#pragma once
// A chain identity: 34 bytes (a kind byte, then key bytes) and its text, a
// prefix letter and the Base58 of all 34 bytes. A plain value copied into
// every record that needs one; Text fills the cache of the address it is
// called on, so an address shared between threads stays under its record's
// lock.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Address {
public:
    static constexpr u32 kSize = 34;

    // The null address: 34 zero bytes.
    Address() = default;
    // The null address unless count is kSize.
    static Address FromBytes(const u8* bytes, u32 count);
    // A user's own address: kind 1 with a 32-byte public key in bytes 2-33,
    // or a 33-byte key in bytes 1-33; any other key gives the null address.
    static Address FromPublicKey(const u8* key, u32 count);
    // The address of "P", "S" or "X" and the Base58 of 34 bytes whose kind
    // matches the letter; the null address otherwise, with *error set when
    // given (a success leaves it as it was). A length of 0 means up to the NUL.
    static Address Parse(const char* text, s32 length, bool* error);

    const u8* Bytes() const { return m_bytes; }
    // Bytes 1 to 32 all zero (byte 0 and byte 33 are not looked at).
    bool IsNull() const;
    // Byte 0, or 2 for a null address.
    u8 Kind() const;
    // "P" for kind 1, "X" for kind 3, else "S", then the Base58; made once.
    const rde::string& Text() const;
    // "[Null address]" for a null address, else the text.
    rde::string DisplayText() const;

private:
    u8 m_bytes[kSize] = {};
    mutable rde::string m_text;
};

}  // namespace tavik
