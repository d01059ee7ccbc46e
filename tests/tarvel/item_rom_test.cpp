// Item ROM records written field by field, and what the decoder makes of
// them: the fixed part, each type's payload, the counter from the bytes
// left, and records that are cut short or claim more than they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel-api/inventory/item_rom.h"

namespace tavik {
namespace {

// Writes a record: the fixed part from the fields set, then whatever the
// case appends.
struct RomWriter {
    u8 version = 1;
    u8 type = 2;
    s64 itemId = 0x0102030405060708;
    u8 romByte = 9;
    u32 romWord = 0xA1A2A3A4;
    u32 season = 3;
    u32 timestamp = 1600000000;
    u64 seed = 0xF1F2F3F4F5F6F7F8;
    std::vector<u8> addressLength{34};
    u32 addressBytes = 34;

    std::vector<u8> bytes;

    template <class T>
    RomWriter& Put(T value) {
        for (u32 i = 0; i < sizeof(T); ++i) bytes.push_back(u8(u64(value) >> (8 * i)));
        return *this;
    }
    RomWriter& Append(std::vector<u8> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    RomWriter& Payload(u32 length, u8 first = 0x10) {
        if (length < 0xFD) {
            bytes.push_back(u8(length));
        } else {
            bytes.push_back(0xFD);
            Put(u16(length));
        }
        for (u32 i = 0; i < length; ++i) bytes.push_back(u8(first + i));
        return *this;
    }
    RomWriter& Fixed() {
        bytes.clear();
        Put(version).Put(type).Put(itemId).Put(romByte).Put(romWord).Put(season).Put(timestamp).Put(seed);
        Append(addressLength);
        bytes.push_back(1);  // kind
        for (u32 i = 1; i < addressBytes; ++i) bytes.push_back(u8(0x40 + i));
        return *this;
    }
};

RomWriter Rom(u8 version, u8 type) {
    RomWriter w;
    w.version = version;
    w.type = type;
    w.Fixed();
    return w;
}

bool Decode(const std::vector<u8>& bytes, ItemData& item) {
    return DecodeItemRom(ArrayView<const u8>(bytes.data(), u32(bytes.size())), item);
}

TEST(TarvelItemRom, ReadsTheFixedFieldsLittleEndian) {
    const RomWriter w = Rom(0, 2);
    ASSERT_EQ(w.bytes.size(), 66u);
    ItemData item;
    ASSERT_TRUE(Decode(w.bytes, item));
    EXPECT_EQ(item.type, 2u);
    EXPECT_EQ(item.itemId, 0x0102030405060708);
    EXPECT_EQ(item.romByte, 9u);
    EXPECT_EQ(item.romWord, 0xA1A2A3A4u);
    EXPECT_EQ(item.season, 3u);
    EXPECT_EQ(item.timestamp, 1600000000u);
    EXPECT_EQ(item.seed, 0xF1F2F3F4F5F6F7F8u);
    EXPECT_EQ(item.mintedFor.Bytes()[0], 1);
    EXPECT_EQ(item.mintedFor.Bytes()[33], 0x40 + 33);
    EXPECT_TRUE(item.extra.empty());
    EXPECT_EQ(item.counter, BigInteger(0));
    EXPECT_EQ(item.timedBegin, 0u);
}

TEST(TarvelItemRom, RecordsByVersionTypeAndPayload) {
    struct RomCase {
        const char* name;
        std::vector<u8> bytes;
        bool valid;
        u32 extraSize = 0;
        u32 timedBegin = 0;
        u32 timedEnd = 0;
        s64 counter = 0;
    };
    auto addressOf = [](std::vector<u8> length, u32 count) {
        RomWriter w;
        w.addressLength = length;
        w.addressBytes = count;
        w.Fixed();
        return w.Payload(0).bytes;
    };
    // Payload of type 5: two little-endian words, then the rest.
    auto timed = [](u8 version, u32 length) {
        RomWriter w = Rom(version, 5);
        w.bytes.push_back(u8(length));
        w.Put(u32(100)).Put(u32(200));
        for (u32 i = 8; i < length; ++i) w.bytes.push_back(0);
        return w.bytes;
    };
    const RomCase cases[] = {
        {"version 3", Rom(3, 2).bytes, false},
        {"type 0", Rom(1, 0).Payload(0).bytes, false},
        {"type 1", Rom(1, 1).Payload(0).bytes, false},
        {"type 6", Rom(1, 6).Payload(0).bytes, false},
        {"type 8", Rom(1, 8).Payload(0).bytes, false},
        {"address length 33", addressOf({33}, 34), false},
        {"address length 35", addressOf({35}, 35), false},
        {"address length 0", addressOf({0}, 34), false},
        {"address length 34 as a long VarInt", addressOf({0xFD, 34, 0}, 34), true},
        {"type 4, payload 10", Rom(1, 4).Payload(10).bytes, true, 104},
        {"type 4, payload 104", Rom(1, 4).Payload(104).bytes, true, 104},
        {"type 4, payload 105", Rom(1, 4).Payload(105).bytes, false},
        {"type 5, version 2, payload 9", timed(2, 9), true, 9, 100, 200},
        {"type 5, version 2, payload 8", timed(2, 8), true, 8},
        {"type 5, version 1, payload 9", timed(1, 9), true, 9},
        {"type 5, payload 68", Rom(2, 5).Payload(68).bytes, true, 68, 0x13121110, 0x17161514},
        {"type 5, payload 69", Rom(2, 5).Payload(69).bytes, false},
        {"type 7, version 1, payload 0", Rom(1, 7).Payload(0).bytes, true, 0},
        {"type 3, version 2, payload 300", Rom(2, 3).Payload(300).bytes, true, 300},
        {"type 2, version 0 takes no payload", Rom(0, 2).Append({5, 0}).bytes, true, 0, 0, 0, 5},
        {"counter 5", Rom(1, 2).Payload(1).Append({5, 0}).bytes, true, 1, 0, 0, 5},
        {"counter -1", Rom(1, 2).Payload(1).Append({0xFF}).bytes, true, 1, 0, 0, -1},
        {"payload longer than the record", Rom(1, 3).Append({3, 1, 2}).bytes, false},
        // A length near 2^64 must be refused before anything is sized from it.
        {"payload length 2^64 - 1", Rom(1, 7).Append({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).bytes,
         false},
        {"payload length cut short", Rom(1, 7).Append({0xFE, 1, 0}).bytes, false},
        {"no payload length", Rom(1, 2).bytes, false},
        {"empty", {}, false},
        {"version only", {1}, false},
    };
    for (const RomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemData item;
        ASSERT_EQ(Decode(c.bytes, item), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(item.extra.size(), c.extraSize);
        EXPECT_EQ(item.timedBegin, c.timedBegin);
        EXPECT_EQ(item.timedEnd, c.timedEnd);
        EXPECT_EQ(item.counter, BigInteger(c.counter));
    }
}

TEST(TarvelItemRom, PayloadsKeepTheirBytes) {
    ItemData item;
    ASSERT_TRUE(Decode(Rom(1, 4).Payload(10, 0x20).bytes, item));
    ASSERT_EQ(item.extra.size(), 104u);
    EXPECT_EQ(item.extra[0], 0x20);
    EXPECT_EQ(item.extra[9], 0x29);
    for (u32 i = 10; i < 104; ++i) EXPECT_EQ(item.extra[i], 0) << i;

    ASSERT_TRUE(Decode(Rom(2, 3).Payload(4, 0x30).Append({7, 0}).bytes, item));
    ASSERT_EQ(item.extra.size(), 4u);
    EXPECT_EQ(item.extra[3], 0x33);
    EXPECT_EQ(item.counter, BigInteger(7));
}

TEST(TarvelItemRom, ARecordCutAnywhereBeforeThePayloadEndIsInvalid) {
    const std::vector<u8> whole = Rom(2, 5).Payload(12).bytes;
    ItemData item;
    ASSERT_TRUE(Decode(whole, item));
    for (size_t size = 0; size < whole.size(); ++size) {
        const std::vector<u8> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(Decode(cut, item)) << size;
    }
}

TEST(TarvelByteReader, NeverReadsPastTheEnd) {
    const u8 data[] = {0xFD, 0x34, 0x12, 0xFE, 1, 2};
    ByteReader reader{ArrayView<const u8>(data)};
    u64 value = 0;
    reader.ReadVarInt(value);
    EXPECT_EQ(value, 0x1234u);
    reader.ReadVarInt(value);
    EXPECT_TRUE(reader.Overflow());
    EXPECT_EQ(value, 0x1234u);

    ByteReader bytes{ArrayView<const u8>(data)};
    u8 out[8] = {};
    bytes.ReadBytes(out, 0);
    bytes.ReadBytes(out, -3);
    EXPECT_EQ(bytes.Position(), 0u);
    EXPECT_FALSE(bytes.Overflow());
    bytes.ReadBytes(out, 8);
    EXPECT_TRUE(bytes.Overflow());
    EXPECT_EQ(out[5], 2);
    u8 last = 0x77;
    bytes.ReadByte(last);
    EXPECT_EQ(last, 0x77);
}

}  // namespace
}  // namespace tavik
