#pragma once
// The item ROM record a game token carries, as bytes (the token's ROM text
// is their hexadecimal form). Little-endian throughout:
//   version (0-2), type (2, 3, 4, 5, 7), item id (8), ROM byte (1),
//   ROM word (4), season (4), timestamp (4), seed (8),
//   address length (VarInt, exactly 34), the minted-for address (34),
//   the payload of the type, then the counter: every byte left, a signed
//   number whose last byte carries the sign.
// Payloads: type 4 a VarInt length up to 104 and its bytes, held as 104
// bytes; type 5 a length up to 68 and its bytes, whose first two words are
// the timed window in version 2 when there are more than 8; types 2, 3 and 7
// from version 1 a length and its bytes, nothing in version 0.
#include "tarvel-api/inventory/item_data.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

// Reads bytes in order and never past the end: a read that would sets the
// overflow flag and leaves its output as it was.
class ByteReader {
public:
    explicit ByteReader(ArrayView<const u8> data) : m_data(data) {}

    void ReadByte(u8& out);
    // n of 0 or less reads nothing.
    void ReadBytes(u8* destination, s64 n);
    // CompactSize: a byte below 0xFD is the value; 0xFD, 0xFE and 0xFF are
    // followed by a 16-, 32- and 64-bit value.
    void ReadVarInt(u64& out);
    // Sets the flag unless n bytes remain.
    bool Expect(u64 n);

    u32 Position() const { return m_position; }
    u32 Remaining() const { return m_data.Size() - m_position; }
    bool Overflow() const { return m_overflow; }

private:
    ArrayView<const u8> m_data;
    u32 m_position = 0;
    bool m_overflow = false;
};

inline constexpr u32 kItemRomMaxVersion = 2;
inline constexpr u32 kItemRomAddressLength = 34;
inline constexpr u32 kItemRomType4ExtraBytes = 104;
inline constexpr u32 kItemRomType5MaxExtraBytes = 68;

// True with item's ROM fields filled; false when the record is invalid, with
// item then partly written.
bool DecodeItemRom(ArrayView<const u8> bytes, ItemData& item);

}  // namespace tavik
