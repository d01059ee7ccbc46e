#pragma once
// The hexadecimal text of an item ROM record, as the chain and the caches
// hold it, for tests that feed tokens to an inventory read.
#include <string>
#include <vector>

#include "tarvel-api/codec/byte_vectors.h"
#include "tarvel/tarvel_text.h"

namespace tavik::test {

// A record with the given kind, id and payload; the fixed fields are the
// same for every record.
inline std::string RomHex(u8 version, u8 type, s64 itemId, const std::vector<u8>& payload,
                          const std::vector<u8>& counter = {5}) {
    std::vector<u8> bytes{version, type};
    auto put = [&](u64 value, u32 size) {
        for (u32 i = 0; i < size; ++i) bytes.push_back(u8(value >> (8 * i)));
    };
    put(u64(itemId), 8);
    put(9, 1);           // ROM byte
    put(0, 4);           // ROM word
    put(3, 4);           // season
    put(1600000000, 4);  // timestamp
    put(42, 8);          // seed
    bytes.push_back(34);
    bytes.push_back(1);
    for (u32 i = 1; i < 34; ++i) bytes.push_back(u8(0x40 + i));
    bytes.push_back(u8(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.insert(bytes.end(), counter.begin(), counter.end());
    return Str(EncodeBase16(bytes.data(), s32(bytes.size())));
}

}  // namespace tavik::test
