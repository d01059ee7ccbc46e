/*
 * Decodes the bytes of a token's ROM into an item's fields. DecodeItemRom takes the record
 * strictly in order through one ByteReader, whose position only moves forward and whose overflow
 * flag, once set, stays set. A run of reads can therefore go unchecked and be settled by one test
 * after it. Lengths the record claims pass ReadPayloadLength before a buffer is sized from them.
 */
#include "tarvel-api/inventory/item_rom.h"

#include <cstring>

namespace tavik {
namespace {

// size bytes, least significant first.
template <class T>
T ReadLittleEndian(ByteReader& reader) {
    // Gathered unsigned and cast at the end: bytes 34 12 give 0x1234. A byte past the end counts
    // as 0, so the result means something only while the overflow flag is clear.
    u64 value = 0;
    for (u32 i = 0; i < sizeof(T); ++i) {
        u8 byte = 0;
        reader.ReadByte(byte);
        value |= u64(byte) << (8 * i);
    }
    return T(value);
}

bool IsItemRomType(u32 type) { return type == 2 || type == 3 || type == 4 || type == 5 || type == 7; }

// A payload length checked against its limit and the bytes that remain
// before anything is sized from it: a length may claim up to 2^64.
bool ReadPayloadLength(ByteReader& reader, u64 limit, u32& length) {
    u64 claimed = 0;
    reader.ReadVarInt(claimed);
    if (reader.Overflow() || claimed > limit || !reader.Expect(claimed)) return false;
    // The cast loses nothing: Expect has held the claim to Remaining, a u32.
    length = u32(claimed);
    return true;
}

}  // namespace

void ByteReader::ReadByte(u8& out) {
    if (m_position >= m_data.Size()) {
        m_overflow = true;
        return;
    }
    out = m_data.Data()[m_position++];
}

void ByteReader::ReadBytes(u8* destination, s64 n) {
    if (n <= 0) return;
    if (u64(n) > Remaining()) {
        // As many as there are, then the flag.
        const u32 left = Remaining();
        if (left && destination) memcpy(destination, m_data.Data() + m_position, left);
        m_position = m_data.Size();
        m_overflow = true;
        return;
    }
    if (destination) memcpy(destination, m_data.Data() + m_position, size_t(n));
    m_position += u32(n);
}

void ByteReader::ReadVarInt(u64& out) {
    u8 first = 0;
    ReadByte(first);
    if (m_overflow) return;
    if (first < 0xFD) {
        out = first;
        return;
    }
    // A value need not come in its shortest form: FD 22 00 gives 34, as the single byte 22 does.
    const u64 value = first == 0xFD ? ReadLittleEndian<u16>(*this)
                      : first == 0xFE ? ReadLittleEndian<u32>(*this)
                                      : ReadLittleEndian<u64>(*this);
    if (!m_overflow) out = value;
}

bool ByteReader::Expect(u64 n) {
    if (n > Remaining()) m_overflow = true;
    return !m_overflow;
}

bool DecodeItemRom(ArrayView<const u8> bytes, ItemData& item) {
    ByteReader reader(bytes);
    u8 version = 0;
    u8 type = 0;
    reader.ReadByte(version);
    reader.ReadByte(type);
    if (reader.Overflow() || version > kItemRomMaxVersion || !IsItemRomType(type)) return false;
    item.type = type;

    item.itemId = ReadLittleEndian<s64>(reader);
    item.romByte = ReadLittleEndian<u8>(reader);
    item.romWord = ReadLittleEndian<u32>(reader);
    item.season = ReadLittleEndian<u32>(reader);
    item.timestamp = ReadLittleEndian<u32>(reader);
    item.seed = ReadLittleEndian<u64>(reader);

    u64 addressLength = 0;
    reader.ReadVarInt(addressLength);
    if (reader.Overflow() || addressLength != kItemRomAddressLength) return false;
    u8 address[kItemRomAddressLength] = {};
    reader.ReadBytes(address, kItemRomAddressLength);
    if (reader.Overflow()) return false;

    item.extra.clear();
    item.timedBegin = 0;
    item.timedEnd = 0;
    u32 length = 0;
    if (type == 4) {
        if (!ReadPayloadLength(reader, kItemRomType4ExtraBytes, length)) return false;
        // Zero-filled to the full size: a claimed length of 10 leaves 94 zeros behind the payload,
        // while the reader moves on by 10 only.
        item.extra.resize(kItemRomType4ExtraBytes, 0);
        reader.ReadBytes(item.extra.data(), length);
    } else if (type == 5) {
        if (!ReadPayloadLength(reader, kItemRomType5MaxExtraBytes, length)) return false;
        item.extra.resize(length, 0);
        reader.ReadBytes(item.extra.data(), length);
        if (version == 2 && length > 8) {
            // A reader of its own, since the outer one already stands behind the payload. A length
            // of 8 leaves the window 0; 9 fills it.
            ByteReader window(ArrayView<const u8>(item.extra.data(), 8));
            item.timedBegin = ReadLittleEndian<u32>(window);
            item.timedEnd = ReadLittleEndian<u32>(window);
        }
    } else if (version != 0) {
        if (!ReadPayloadLength(reader, ~u64(0), length)) return false;
        item.extra.resize(length, 0);
        reader.ReadBytes(item.extra.data(), length);
    }
    if (reader.Overflow()) return false;

    // The fixed fields take 31 bytes, a one-byte address length and the address 35 more. A version
    // 0 record of type 2 with 70 bytes thus has a 4-byte counter, and one with 66 has none.
    // Surplus bytes are not refused; they become part of the counter.
    const u32 rest = reader.Remaining();
    item.counter = BigInteger::FromSignedBytes(rest ? bytes.Data() + reader.Position() : nullptr, rest);
    item.mintedFor = Address::FromBytes(address, kItemRomAddressLength);
    return true;
}

}  // namespace tavik
